// The program's life: start-up in order, the clock and the batches of
// events the platform's loop hands in, and shut-down.
#include "app/shell.h"

#include "app/audio.h"
#include "app/modules.h"
#include "app/platform.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "replayer/qbl_replay.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

void play_silently(uint32_t now, uint32_t &next_frame) {
  constexpr uint32_t frame_ms = 20;
  if (shell.paused) {
    next_frame = now + frame_ms;
    return;
  }
  int32_t behind = (int32_t)(now - next_frame);
  if (behind < 0) return;
  int n = behind / (int32_t)frame_ms + 1;
  if (n > max_catch_up) {
    n = max_catch_up;
    next_frame = now + frame_ms;
  } else {
    next_frame += frame_ms * (uint32_t)n;
  }
  std::vector<int16_t> &dropped = shell.silent_sink;
  dropped.resize((size_t)n * quibly_frame * 2);
  audio_callback(nullptr, (uint8_t *)dropped.data(), n * quibly_frame * 2 * (int)sizeof(int16_t));
}

void play_silent_batch(uint32_t now, int was_paused, uint32_t &next_frame) {
  // While paused no timer events come, so the silent song's clock was last
  // read when the pause began: on resuming it restarts from now, as a
  // device's would, instead of catching the pause up.
  if (was_paused && !shell.paused) next_frame = now;
  play_silently(now, next_frame);
}

// The platform's timer may round periods up (SDL 1.2's to a multiple of
// 10 ms), so a 22 ms timer
// would fire every 30 ms and the show would lag the music. The clock runs
// one scene tick for every 22 ms of clock time instead, however often it is
// called.

void reset_clock() { shell.next_tick = platform_ticks() + 22; }

void clock_step() {
  for (int n = ticks_due(platform_ticks(), shell.next_tick); n > 0; n--) timing(22, nullptr);
}

int answer_events(const input_event *first, int (*compose)()) {
  event_batch_result res{0, 0};
  const int was_paused = shell.paused;
  if (first) handle_event(*first, res);
  input_event ev;
  while (poll_input(ev)) handle_event(ev, res);
  if (shell.silent) play_silent_batch(platform_ticks(), was_paused, shell.next_silent_frame);
  return finish_batch(res, compose);
}

// ---------------------------------------------------------------- start and end

// For tools/startup-time.sh: the wall-clock time at which the first frame
// was flipped, on standard error, and then the program ends.
static int first_frame_shown() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(stderr, "first frame at %lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  return 0;
}

void release_at_exit() {
  stop_clock();
  platform_stop();
  modules_shut();
}

static void say_platform_error() { printf("SDL says: %s\n", platform_error()); }

static int platform_failed() {
  say_platform_error();
  return exit_failed;
}

// SDL 1.2 sizes its surfaces in int arithmetic and would overflow on a huge
// -r: refuse sizes whose largest buffer (two byte maps, or a 16-bit image at
// a padded stride) could not be counted in an int, before the platform is
// asked. The test divides, since the product itself overflows for such sizes.
static bool size_fits(int w, int h) { return w > 0 && h > 0 && w <= INT_MAX / 4 / h; }

// Help and version are the program's whole answer: text that did not reach
// standard output (a full disk) is a failure, said on stderr.
static int printed() {
  bool bad = fflush(stdout) != 0 || ferror(stdout);
  int why = errno;
  if (fclose(stdout) != 0 && !bad) bad = true, why = errno;
  if (!bad) return 0;
  fprintf(stderr, "florisong: cannot write standard output: %s\n", strerror(why));
  return exit_failed;
}

int shell_main(int argc, char **argv) {
  shell_reset();
  srand((unsigned)time(nullptr));

  // The command line first, so that help, version and usage errors need no
  // display and no sound.
  bool full_screen;
  switch (parse_options(argc, argv, full_screen)) {
  case option_action::run_show: break;
  case option_action::print_help: fputs(help_text, stdout); return printed();
  case option_action::print_version: puts("florisong " FLORISONG_VERSION); return printed();
  case option_action::usage_error: return exit_usage;
  }

  if (!platform_start(true)) return platform_failed();
  atexit(release_at_exit);

  if (!size_fits(the_screen().w, the_screen().h)) {
    fprintf(stderr, "florisong: %dx%d is too large a screen to draw\n", the_screen().w, the_screen().h);
    return exit_failed;
  }
  if (!open_screen(the_screen().w, the_screen().h, full_screen)) return platform_failed();
  set_window_title("Florisong");
  show_pointer(false);

  if (!modules_init()) return exit_failed;
  // The first frame at once, before the sound's tables and the first tick:
  // it needs only the modules above.
  render();
  if (getenv("FLORISONG_EXIT_AFTER_FIRST_FRAME")) return first_frame_shown();

  // No audio device: say so, and play the show in silence.
  shell.silent = !open_sound(4096, audio_callback);
  if (shell.silent) say_platform_error();

  reset_clock();
  if (!start_clock()) return platform_failed();

  qbl_InitReplayer();
  if (!start_tune(0)) return exit_failed;
  shell.next_silent_frame = platform_ticks();
  return run_show();
}
