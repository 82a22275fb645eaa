// Where the desktop and the browser differ in running the show: who drives
// the scene clock and how the event loop waits. Everything else (start-up
// order, event handling, the batching rule, the clock's catch-up rule) is
// shared in startup.cpp and shell.cpp; app/platform_desktop.cpp and
// app/platform_web.cpp each implement this header for one target.
#pragma once

#include "platform/input.h"

// ---- implemented by each platform

// Starts the scene clock: on the desktop a 10 ms platform timer that calls
// clock_step; in the browser the per-frame function calls it. 0 on failure.
int start_clock();

// After this returns, no tick runs and none will start.
void stop_clock();

// Runs the show until it ends. The desktop blocks in its event loop and
// returns 0, or exit_failed when the event system failed; the browser
// installs its per-frame function and returns 0 at once.
int run_show();

// ---- shared, for the platforms to call

// Restarts the clock's count: the first tick is due 22 ms from now.
void reset_clock();

// Runs one scene tick for every 22 ms of platform_ticks time that has passed
// (ticks_due's catch-up rule).
void clock_step();

// Answers one batch of events: first (if not null) and every event still
// queued, then draws a frame with compose (the scene's render, or one that
// times it) if the batch held a timer event. Returns non-zero when the show
// is to end (quit asked, or the sunset is over).
int answer_events(const input_event *first, int (*compose)());
