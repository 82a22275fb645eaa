// The show on the desktop: the clock on the platform's timer thread, and an
// event loop that blocks for the first event of each batch.
#include "app/platform.h"

#include "app/shell.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "scene/render.h"

#include <atomic>

// The platform runs a timer callback without its own lock held and does not
// wait for it when the timer is removed, so stop_clock waits here: no tick
// may push an event into a queue that platform_stop is tearing down.
static std::atomic<bool> clock_stopping{false};
static std::atomic<int> clock_running{0};

static uint32_t tick_clock(uint32_t interval, void *) {
  clock_running++;
  if (!clock_stopping) clock_step();
  clock_running--;
  return interval;
}

int start_clock() { return start_timer(10, tick_clock); }

void stop_clock() {
  clock_stopping = true;
  while (clock_running) platform_delay(1);
}

int run_show() {
  int status = 0;
  for (;;) {
    input_event ev;
    if (!wait_input(ev)) {  // the event system has failed: stop
      status = exit_failed;
      break;
    }
    if (answer_events(&ev, render)) break;
  }
  pause_sound(true);
  return status;
}
