// The program's life: start-up in order, the event loop, and shut-down.
#include "app/shell.h"

#include "app/audio.h"
#include "app/modules.h"
#include "replayer/qbl_replay.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Blocks for the first event of a batch, drains the rest, answers the batch.
static void event_loop() {
  for (;;) {
    SDL_Event ev;
    if (!SDL_WaitEvent(&ev)) break;  // the event system has failed: stop
    event_batch_result res{0, 0};
    handle_event(ev, res);
    while (SDL_PollEvent(&ev)) handle_event(ev, res);
    if (finish_batch(res, render)) break;
  }
  SDL_PauseAudio(1);
}

// SDL 1.2 rounds timer periods up to a multiple of 10 ms, so a 22 ms timer
// would fire every 30 ms and the show would lag the music. A 10 ms timer
// instead runs one scene tick for every 22 ms of clock time.
static uint32_t next_tick;

// SDL runs a timer callback without its own lock held and does not wait for
// it when the timer is removed, so the shut-down waits here: no tick may push
// an event into a queue that SDL_Quit is tearing down.
static std::atomic<bool> clock_stopping{false};
static std::atomic<int> clock_running{0};

static Uint32 tick_clock(Uint32 interval, void *) {
  clock_running++;
  if (!clock_stopping)
    for (int n = ticks_due(SDL_GetTicks(), next_tick); n > 0; n--) timing(22, nullptr);
  clock_running--;
  return interval;
}

// After this returns, no tick runs and none will start.
static void stop_clock() {
  clock_stopping = true;
  while (clock_running) SDL_Delay(1);
}

// ---------------------------------------------------------------- start and end

void death() {
  stop_clock();
  SDL_Quit();
  modules_shut();
}

static int sdl_failed() {
  printf("SDL says: %s\n", SDL_GetError());
  return 0;
}

// SDL 1.2 sizes its surfaces in int arithmetic and would overflow on a huge
// -r: refuse sizes whose largest buffer (two byte maps, or a 16-bit image at
// a padded stride) could not be counted in an int, before SDL is asked.
static bool size_fits(int w, int h) {
  return (long long)w * h * 4 <= INT_MAX;
}

int shell_main(int argc, char **argv) {
  shell_reset();
  srand((unsigned)time(nullptr));

  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) return sdl_failed();
  atexit(death);

  uint32_t flags = parse_options(argc, argv);
  if (!size_fits(sw, sh)) {
    puts("Out of memory");
    return 0;
  }
  screen = SDL_SetVideoMode(sw, sh, 16, flags);
  if (!screen) return sdl_failed();
  SDL_WM_SetCaption("Florisong", nullptr);
  SDL_ShowCursor(0);

  if (!modules_init(screen)) return 0;

  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  wanted.samples = 4096;
  wanted.callback = do_the_music;
  wanted.userdata = nullptr;
  if (SDL_OpenAudio(&wanted, nullptr) < 0) return sdl_failed();

  next_tick = SDL_GetTicks() + 22;
  if (!SDL_AddTimer(10, tick_clock, nullptr)) return sdl_failed();

  qbl_InitReplayer();
  if (!start_tune(0)) return 0;
  event_loop();
  return 0;
}
