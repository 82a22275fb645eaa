// The program shell's state, its option parser, the handling of events, the
// scene clock and the timer callback.
#include "app/shell.h"

#include "app/audio.h"
#include "app/modules.h"
#include "platform/record.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "replayer/qbl_replay.h"
#include "scene/render.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

shell_state shell;

void shell_reset() {
  bool silent = shell.silent;
  reset_record(shell);
  shell.silent = silent;
  qbl_SetOutputVolume(shell.volume);
}

static const char usage_line[] = "You need to specify resolution like -r640x480 or so";

const char help_text[] =
    "usage: florisong [-w] [-r<width>x<height>]\n"
    "A music disk: nine chip-synth tunes and a garden to play in.\n"
    "\n"
    "  -r<W>x<H>      screen size, e.g. -r640x480 or -r 640x480 (default 320x240;\n"
    "                 smaller sizes are raised to 256x192)\n"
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
// of overflowing: a size of a billion pixels is refused later as too large,
// never wraps. Leaves s behind the digits.
static int read_digits(const char *&s) {
  long long v = 0;
  for (; isnum(*s); s++)
    if (v < INT_MAX) v = v * 10 + (*s - '0');
  return v > INT_MAX ? INT_MAX : (int)v;
}

// "<w>x<h>", the value of -r: both sizes, digits only ("640x" and
// "640x480junk" are refused). Too small sizes are raised to 256 x 192.
static bool parse_resolution(const char *p) {
  if (!p || !isnum(*p)) return false;
  int w = read_digits(p);
  if (*p++ != 'x' || !isnum(*p)) return false;
  int h = read_digits(p);
  if (*p) return false;  // "-r640x480junk"
  the_screen().w = w < 256 ? 256 : w;
  the_screen().h = h < 192 ? 192 : h;
  return true;
}

static option_action refuse(const char *what, const char *arg) {
  fprintf(stderr, "florisong: %s '%s'\nTry 'florisong --help'.\n", what, arg);
  return option_action::usage_error;
}

option_action parse_options(int argc, char **argv, bool &full_screen) {
  full_screen = true;
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (options_end || arg[0] != '-' || !arg[1]) return refuse("unexpected argument", arg);
    // Each option is a word of its own: "-wjunk" and "-help" are not -w and
    // -h. The size may follow -r in the same word or, as getopt takes it, in
    // the next one.
    if (arg[1] != 'r' && arg[1] != '-' && arg[2]) return refuse("unknown option", arg);
    switch (arg[1]) {
    case 'r':
      if (!parse_resolution(arg[2] ? arg + 2 : i + 1 < argc ? argv[++i] : nullptr)) {
        puts(usage_line);
        fflush(stdout);
        fputs("Try 'florisong --help'.\n", stderr);
        return option_action::usage_error;
      }
      break;
    case 'w': full_screen = false; break;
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

static void handle_key(int code) {
  switch (code) {
  case key::enter:
    shell.paused ^= 1;
    hold_audio(shell.paused);
    break;
  case key::space:
    if (shell.volume < 16) shell.volume++;
    qbl_SetOutputVolume(shell.volume);
    shell.voltimer = 90;
    break;
  case key::left_shift:
    if (shell.volume > 0) shell.volume--;
    qbl_SetOutputVolume(shell.volume);
    shell.voltimer = 90;
    break;
  case key::f:  // 'f'; SDL 1.2 reports Shift+F with the same symbol
  case key::shifted_f:
  case key::f1:
    toggle_full_screen();
    break;
  default:
    break;
  }
}

void handle_event(const input_event &ev, event_batch_result &res) {
  switch (ev.kind) {
  case input_event::key_down:
    if (ev.code == key::escape) res.quit = 1;
    else handle_key(ev.code);
    break;
  case input_event::pointer_move: {
    std::lock_guard<std::mutex> hold(scene_lock);  // the tick reads the pointer
    shell.dragx = ev.x;
    shell.dragy = ev.y;
    break;
  }
  case input_event::pointer_down: {
    std::lock_guard<std::mutex> hold(scene_lock);
    shell.wheel += ev.wheel;  // a wheel step comes as a press of its own
    if (ev.left) {
      shell.clickx = ev.x;
      shell.clicky = ev.y;
      if (shell.clickx < the_screen().w && shell.clicky < the_screen().h) shell.clicked = 1;
    }
    shell.enddragger = 0;
    break;
  }
  case input_event::pointer_up: {
    std::lock_guard<std::mutex> hold(scene_lock);
    if (ev.left) shell.enddragger = 1;
    break;
  }
  case input_event::quit:
    res.quit = 1;
    break;
  case input_event::frame:
    res.frame = 1;
    break;
  case input_event::resize:
    res.resize_w = ev.x, res.resize_h = ev.y;
    break;
  default:
    break;
  }
}

event_batch_result handle_event_batch(const input_event *events, int count) {
  event_batch_result res{0, 0};
  for (int i = 0; i < count; i++) handle_event(events[i], res);
  return res;
}

// The pointer shows from the garden on. The tick enters the garden, on the
// desktop on the timer thread, where the window system must not be called:
// the main thread follows the part here, once per batch.
static void follow_pointer_shown() {
  const bool shown = scene.part.load(std::memory_order_acquire) >= part_garden;
  if (shown == shell.pointer_shown) return;
  show_pointer(shown);
  shell.pointer_shown = shown;
}

int finish_batch(const event_batch_result &res, int (*compose)()) {
  follow_pointer_shown();
  if (res.resize_w && !modules_resize(res.resize_w, res.resize_h)) return 1;
  if (res.frame) return compose() || res.quit;
  return res.quit;
}

// ---------------------------------------------------------------- the tick

uint32_t timing(uint32_t interval, void *param) {
  if (shell.paused.load(std::memory_order_relaxed)) return interval;
  // the event loop may set 90 meanwhile: never overwrite that with a stale count
  int v = shell.voltimer.load(std::memory_order_relaxed);
  while (v > 0 && !shell.voltimer.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) {
  }
  input_event ev;
  ev.kind = input_event::frame;
  push_input(ev);  // the frame request, before the state advances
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
