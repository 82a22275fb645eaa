// The program's life: start-up in order, the clock and the batches of
// events the platform's loop hands in, and shut-down.
#include "app/shell.h"

#include "app/audio.h"
#include "app/modules.h"
#include "app/platform.h"
#include "replayer/qbl_replay.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// ---------------------------------------------------------------- clock and events

// SDL 1.2 rounds timer periods up to a multiple of 10 ms, so a 22 ms timer
// would fire every 30 ms and the show would lag the music. The clock runs
// one scene tick for every 22 ms of clock time instead, however often it is
// called.
static uint32_t next_tick;

void reset_clock() { next_tick = SDL_GetTicks() + 22; }

void clock_step() {
  for (int n = ticks_due(SDL_GetTicks(), next_tick); n > 0; n--) timing(22, nullptr);
}

int answer_events(const SDL_Event *first, int (*compose)()) {
  event_batch_result res{0, 0};
  if (first) handle_event(*first, res);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) handle_event(ev, res);
  return finish_batch(res, compose);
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
  screen = open_screen(sw, sh, flags);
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

  reset_clock();
  if (!start_clock()) return sdl_failed();

  qbl_InitReplayer();
  if (!start_tune(0)) return 0;
  run_show();
  return 0;
}
