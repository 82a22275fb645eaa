// The show on the desktop: the clock on SDL's timer thread, and an event
// loop that blocks for the first event of each batch.
#include "app/platform.h"

#include "app/shell.h"
#include "scene/render.h"

#include <atomic>

// SDL runs a timer callback without its own lock held and does not wait for
// it when the timer is removed, so stop_clock waits here: no tick may push
// an event into a queue that SDL_Quit is tearing down.
static std::atomic<bool> clock_stopping{false};
static std::atomic<int> clock_running{0};

static Uint32 tick_clock(Uint32 interval, void *) {
  clock_running++;
  if (!clock_stopping) clock_step();
  clock_running--;
  return interval;
}

int start_clock() { return SDL_AddTimer(10, tick_clock, nullptr) != nullptr; }

void stop_clock() {
  clock_stopping = true;
  while (clock_running) SDL_Delay(1);
}

int run_show() {
  int status = 0;
  for (;;) {
    SDL_Event ev;
    if (!SDL_WaitEvent(&ev)) {  // the event system has failed: stop
      status = exit_failed;
      break;
    }
    if (answer_events(&ev, render)) break;
  }
  SDL_PauseAudio(1);
  return status;
}
