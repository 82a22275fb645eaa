// The sound device: a stream of 44 100 Hz signed 16-bit stereo that the
// platform pulls from a plain callback on its own thread.
#pragma once

#include <cstdint>

// Fills len bytes of interleaved signed 16-bit stereo at stream.
typedef void (*sound_fill)(void *userdata, uint8_t *stream, int len);

// Opens the device at 44 100 Hz stereo, asking fill for samples frames at
// a time; it starts paused. 1, or 0 (platform_error says why).
int open_sound(int samples, sound_fill fill);

// Pauses (true) or resumes the device's calls.
void pause_sound(bool paused);

// While locked, the callback is not running and does not start.
void lock_sound();
void unlock_sound();
