// The program shell: the key and pointer state that the event loop keeps,
// the option parser, the handling of one drained batch of events and the
// timer callback. main.cpp only calls shell_main.
#pragma once

#include "platform/input.h"
#include "platform/screen.h"
#include "scene/render.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The shell's state: the volume it sets, pause, and what the event loop
// saw of the pointer (pointer_state: the fields the scene is handed).
struct shell_state : pointer_state {
  // Shared with the timer and audio threads: single words, hence atomics.
  // Relaxed access is enough: a stale read only delays a change by one tick.
  std::atomic<int> volume{16};   // output volume 0..16
  std::atomic<int> voltimer{0};  // ticks left to show the volume bar (90 on a key)
  std::atomic<int> paused{0};    // 1 while the listener has paused
  bool pointer_shown = false;    // the pointer is shown over the screen (main thread)

  // The main thread's clocks, in platform milliseconds: when the next
  // scene tick is due, and, without an audio device (silent), when the
  // next replay frame is; silent_sink takes the frames nobody hears.
  uint32_t next_tick = 0;
  bool silent = false;
  uint32_t next_silent_frame = 0;
  std::vector<int16_t> silent_sink;
};
extern shell_state shell;

// Returns the shell's state to its start-up values; whether the audio
// device opened (silent) stays, as the device does.
void shell_reset();

// What the command line asks the program to do.
enum class option_action {
  run_show,       // start the show
  print_help,     // -h, --help: print help_text and end with status 0
  print_version,  // -V, --version: print "florisong VERSION" and end with status 0
  usage_error,    // a bad -r (its usage line printed), an unknown option or an
                  // argument: end with status 2
};

// Reads -r<w>x<h> (or -r <w>x<h>) into the screen's size and -w into
// full_screen (true unless -w); each option is a word of its own. Stops at the first
// argument that asks for something other than the show, or is wrong: a bad
// -r prints "You need to specify resolution like -r640x480 or so", anything
// else unknown prints its reason and the pointer to --help on stderr.
option_action parse_options(int argc, char **argv, bool &full_screen);

// The text of -h and --help: the options and the keys.
extern const char help_text[];

// Exit statuses: the show ended (0), it could not start (1), the command
// line was wrong (2).
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// What one drained batch of events asks of the loop.
struct event_batch_result {
  int quit;   // Escape or window close was seen
  int frame;  // at least one timer event was seen
  int resize_w = 0, resize_h = 0;  // the last new size asked for, 0 when none
};

// Applies one event to the key and pointer state (keys may toggle pause,
// change volume or toggle full screen) and notes quit and frame requests.
void handle_event(const input_event &ev, event_batch_result &res);

// Handles every event of a batch, in order.
event_batch_result handle_event_batch(const input_event *events, int count);

// Ends a drained batch: shows the pointer once the garden has begun (and
// hides it before), gives the show the new size the batch asked for
// (if any), then draws one frame if the batch held a timer event (however
// many it held); returns non-zero when the loop is to end (quit seen, the
// new screen failed, or draw asked to end).
int finish_batch(const event_batch_result &res, int (*compose)());

// The 22 ms timer callback: unless paused, counts the volume bar down, posts
// a frame request and runs one scene tick. Returns interval.
uint32_t timing(uint32_t interval, void *param);

// The scene clock: how many 22 ms ticks are due at time now (ms), advancing
// next_tick past them. After a stall of more than max_catch_up ticks it runs
// only that many and restarts the count from now.
constexpr int max_catch_up = 10;
int ticks_due(uint32_t now, uint32_t &next_tick);

// Without an audio device: decodes and drops the replay frames a device
// would have asked for by now (ms), one every 20 ms from next_frame, so the
// song position, and with it the titles and captions, moves on in silence.
// After a stall of more than max_catch_up frames it decodes only that many;
// while paused it decodes nothing and restarts the count. Main thread only,
// like start_tune.
void play_silently(uint32_t now, uint32_t &next_frame);

// play_silently for one batch of events at time now: was_paused is the pause
// state before the batch, so a batch that resumes restarts the count from
// now (no batch comes while paused, and the pause is not caught up).
void play_silent_batch(uint32_t now, int was_paused, uint32_t &next_frame);

// Releases what the modules allocated; registered with atexit.
void release_at_exit();

// The whole program: start-up, event loop; returns 0 when the show ended,
// exit_failed when it could not start, exit_usage for a wrong command line.
int shell_main(int argc, char **argv);
