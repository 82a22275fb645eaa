// The program shell's state, its option parser, the handling of events, the
// scene clock and the timer callback.
#include "app/shell.h"

#include "app/audio.h"
#include "platform/record.h"
#include "replayer/qbl_replay.h"
#include "scene/render.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

shell_state shell;

void shell_reset() {
  reset_record(shell);
  qbl_SetOutputVolume(shell.volume);
}

static const char usage_line[] = "You need to specify resolution like -r640x480 or so";

const char help_text[] =
    "usage: florisong [-w] [-r<width>x<height>]\n"
    "A music disk: nine chip-synth tunes and a garden to play in.\n"
    "\n"
    "  -r<W>x<H>      screen size, e.g. -r640x480 (default 320x240; smaller\n"
    "                 sizes are raised to 256x192)\n"
    "  -w             play in a window instead of the full screen\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Keys:\n"
    "  Return         pause and resume\n"
    "  Space          volume up\n"
    "  Left Shift     volume down\n"
    "  F, F1          full screen or window\n"
    "  Escape         quit\n"
    "\n"
    "In the garden, click a petal of the big flower to play its tune, a petal of\n"
    "the small flower to read a text, a flower's head to regrow its petals, and\n"
    "the sun to end the show.\n"
    "\n"
    "Exit status: 0 the show ended, 1 it could not start, 2 bad usage.\n";

// ---------------------------------------------------------------- options

// The digit test: '0'..'9' only, whatever the signedness of char.
static bool isnum(char c) { return (unsigned char)(c - '0') < 10; }

// Reads the digits at s as a decimal number, saturating at INT_MAX instead
// of overflowing: a size of a billion pixels fails later as "Out of memory",
// never wraps. Leaves s behind the digits.
static int read_digits(const char *&s) {
  long long v = 0;
  for (; isnum(*s); s++)
    if (v < INT_MAX) v = v * 10 + (*s - '0');
  return v > INT_MAX ? INT_MAX : (int)v;
}

// "-r<w>x<h>": both sizes or nothing, digits only; an empty height is 0.
// Too small sizes are raised to 256 x 192.
static bool parse_resolution(const char *arg) {
  const char *p = arg + 2;
  if (!isnum(*p)) return false;
  int w = read_digits(p);
  if (*p++ != 'x') return false;
  int h = read_digits(p);
  if (*p) return false;  // "-r640x480junk"
  sw = w < 256 ? 256 : w;
  sh = h < 192 ? 192 : h;
  return true;
}

static option_action refuse(const char *what, const char *arg) {
  fprintf(stderr, "florisong: %s '%s'\nTry 'florisong --help'.\n", what, arg);
  return option_action::usage_error;
}

option_action parse_options(int argc, char **argv, uint32_t &flags) {
  flags = SDL_FULLSCREEN;
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (options_end || arg[0] != '-' || !arg[1]) return refuse("unexpected argument", arg);
    switch (arg[1]) {
    case 'r':
      if (!parse_resolution(arg)) {
        puts(usage_line);
        fflush(stdout);
        fputs("Try 'florisong --help'.\n", stderr);
        return option_action::usage_error;
      }
      break;
    case 'w': flags = 0; break;
    case 'h': return option_action::print_help;
    case 'V': return option_action::print_version;
    case '-':
      if (!strcmp(arg, "--help")) return option_action::print_help;
      if (!strcmp(arg, "--version")) return option_action::print_version;
      if (arg[2]) return refuse("unknown option", arg);
      options_end = true;  // "--"
      break;
    default: return refuse("unknown option", arg);
    }
  }
  return option_action::run_show;
}

// ---------------------------------------------------------------- events

static void handle_key(SDLKey key) {
  switch (key) {
  case SDLK_RETURN:
    shell.paused ^= 1;
    hold_audio(shell.paused);
    break;
  case SDLK_SPACE:
    if (shell.volume < 16) shell.volume++;
    qbl_SetOutputVolume(shell.volume);
    shell.voltimer = 90;
    break;
  case SDLK_LSHIFT:
    if (shell.volume > 0) shell.volume--;
    qbl_SetOutputVolume(shell.volume);
    shell.voltimer = 90;
    break;
  case SDLK_f:  // 'f'; SDL 1.2 reports Shift+F with the same symbol
  case SDLK_F1:
    toggle_full_screen();
    break;
  default:
    break;
  }
}

void handle_event(const SDL_Event &ev, event_batch_result &res) {
  switch (ev.type) {
  case SDL_KEYDOWN:
    // 'F' (70) cannot arrive as a key symbol in SDL 1.2, but is listed for
    // platforms that report upper-case symbols.
    if (ev.key.keysym.sym == SDLK_ESCAPE) res.quit = 1;
    else if (ev.key.keysym.sym == 'F') handle_key(SDLK_f);
    else handle_key(ev.key.keysym.sym);
    break;
  case SDL_MOUSEMOTION:
    shell.dragx = ev.motion.x;
    shell.dragy = ev.motion.y;
    break;
  case SDL_MOUSEBUTTONDOWN:
    if (ev.button.button == SDL_BUTTON_WHEELUP) shell.wheel--;
    if (ev.button.button == SDL_BUTTON_WHEELDOWN) shell.wheel++;
    if (ev.button.button == SDL_BUTTON_LEFT) {
      shell.clickx = ev.button.x;
      shell.clicky = ev.button.y;
      if (shell.clickx < sw && shell.clicky < sh) shell.clicked = 1;
    }
    shell.enddragger = 0;
    break;
  case SDL_MOUSEBUTTONUP:
    if (ev.button.button == SDL_BUTTON_LEFT) shell.enddragger = 1;
    break;
  case SDL_QUIT:
    res.quit = 1;
    break;
  case timer_event_type:
    res.frame = 1;
    break;
  default:
    break;
  }
}

event_batch_result handle_event_batch(const SDL_Event *events, int count) {
  event_batch_result res{0, 0};
  for (int i = 0; i < count; i++) handle_event(events[i], res);
  return res;
}

int finish_batch(const event_batch_result &res, int (*compose)()) {
  if (res.frame) return compose() || res.quit;
  return res.quit;
}

// ---------------------------------------------------------------- the tick

Uint32 timing(Uint32 interval, void *param) {
  if (shell.paused.load(std::memory_order_relaxed)) return interval;
  // the event loop may set 90 meanwhile: never overwrite that with a stale count
  int v = shell.voltimer.load(std::memory_order_relaxed);
  while (v > 0 && !shell.voltimer.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) {
  }
  SDL_Event ev{};
  ev.type = timer_event_type;
  ev.user.code = 0;
  SDL_PushEvent(&ev);  // the frame request, before the state advances
  scene_tick();
  return interval;
}

// ---------------------------------------------------------------- timer

int ticks_due(uint32_t now, uint32_t &next_tick) {
  int32_t behind = (int32_t)(now - next_tick);
  if (behind < 0) return 0;
  int n = behind / 22 + 1;
  if (n > max_catch_up) {
    // A long stall (a suspended machine, a debugger): skip the lost time
    // rather than racing through it.
    n = max_catch_up;
    next_tick = now + 22;
    return n;
  }
  next_tick += 22u * (uint32_t)n;
  return n;
}
