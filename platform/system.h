// What the program needs of the platform besides the screen: starting and
// stopping it, its error text, a millisecond clock, a repeating timer, the
// title and the pointer. SDL 1.2 serves the desktop and the browser alike
// (platform/sdl12.cpp).
#pragma once

#include <cstdint>

// Starts the platform's video, audio and timer (timer and video only when
// with_audio is false); 1, or 0 (platform_error says why).
int platform_start(bool with_audio);

// Stops what platform_start started, the screen and the audio included.
void platform_stop();

// The platform's last error, one line without a newline.
const char *platform_error();

// Milliseconds since platform_start, wrapping.
uint32_t platform_ticks();

// Waits ms milliseconds.
void platform_delay(int ms);

// Calls tick(interval, nullptr) every ms milliseconds on a thread of the
// platform's until platform_stop; tick returns the next interval. 1, or 0.
int start_timer(int ms, uint32_t (*tick)(uint32_t interval, void *param));

// Sets the window's title.
void set_window_title(const char *title);

// Shows or hides the pointer over the screen.
void show_pointer(bool shown);
