// The program shell: the key and pointer state that the event loop keeps,
// the option parser, the handling of one drained batch of events and the
// timer callback. main.cpp only calls shell_main.
#pragma once

#include "platform/screen.h"
#include "scene/render.h"

#include <atomic>
#include <cstdint>

// The shell's state: the volume it sets, pause, and what the event loop
// saw of the pointer (pointer_state: the fields the compositor is handed).
struct shell_state : pointer_state {
  // Shared with the timer and audio threads: single words, hence atomics.
  // Relaxed access is enough: a stale read only delays a change by one tick.
  std::atomic<int> volume{16};   // output volume 0..16
  std::atomic<int> voltimer{0};  // ticks left to show the volume bar (90 on a key)
  std::atomic<int> paused{0};    // 1 while the listener has paused
};
extern shell_state shell;

// The mixer still reads the output volume by this name until it takes the
// volume as a setting of its own.
inline std::atomic<int> &volume = shell.volume;

// Returns the shell's state to its start-up values.
void shell_reset();

// Reads -r<w>x<h> and -w from the command line into sw and sh; returns the
// video flags (SDL_FULLSCREEN unless -w). Prints the usage line for a bad -r.
uint32_t parse_options(int argc, char **argv);

// What one drained batch of events asks of the loop.
struct event_batch_result {
  int quit;   // Escape or window close was seen
  int frame;  // at least one timer event was seen
};

// Applies one event to the key and pointer state (keys may toggle pause,
// change volume or toggle full screen) and notes quit and frame requests.
void handle_event(const SDL_Event &ev, event_batch_result &res);

// Handles every event of a batch, in order.
event_batch_result handle_event_batch(const SDL_Event *events, int count);

// Ends a drained batch: draws one frame if the batch held a timer event
// (however many it held); returns non-zero when the loop is to end (quit
// seen, or draw asked to end).
int finish_batch(const event_batch_result &res, int (*compose)());

// The 22 ms timer callback: unless paused, counts the volume bar down, posts
// a frame request and runs one scene tick. Returns interval.
Uint32 timing(Uint32 interval, void *param);

// The scene clock: how many 22 ms ticks are due at time now (ms), advancing
// next_tick past them. After a stall of more than max_catch_up ticks it runs
// only that many and restarts the count from now.
constexpr int max_catch_up = 10;
int ticks_due(uint32_t now, uint32_t &next_tick);

// The event type the timer posts to ask for a frame.
constexpr int timer_event_type = SDL_USEREVENT;

// Releases what the modules allocated; registered with atexit.
void death();

// The whole program: start-up, event loop, returns 0 on every path.
int shell_main(int argc, char **argv);
