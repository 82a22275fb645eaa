// The program shell's state, its option parser, the handling of events, the
// scene clock and the timer callback.
#include "app/shell.h"

#include "platform/record.h"
#include "replayer/qbl_replay.h"
#include "scene/render.h"

#include <climits>
#include <cstdint>
#include <cstdio>

shell_state shell;

void shell_reset() {
  reset_record(shell);
  qbl_SetOutputVolume(shell.volume);
}

static const char usage_line[] = "You need to specify resolution like -r640x480 or so";

// ---------------------------------------------------------------- options

// The digit test: '0'..'9' only, whatever the signedness of char.
static bool isnum(char c) { return (unsigned char)(c - '0') < 10; }

// Reads a decimal number like atoi, but saturates instead of overflowing:
// a size of a billion pixels fails later as "Out of memory", never wraps.
static int read_number(const char *s) {
  long long v = 0;
  bool neg = false;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  if (*s == '-' || *s == '+') neg = (*s++ == '-');
  for (; isnum(*s); s++) {
    v = v * 10 + (*s - '0');
    if (v > INT_MAX) { v = INT_MAX; break; }
  }
  return (int)(neg ? -v : v);
}

// "-r<w>x<h>": both sizes or nothing; too small sizes are raised to 256 x 192.
static void parse_resolution(const char *arg) {
  const char *p = arg + 2;
  if (!isnum(*p)) { puts(usage_line); return; }
  int w = read_number(p);
  while (isnum(*p)) p++;
  if (*p != 'x') { puts(usage_line); return; }
  sw = w;
  sh = read_number(p + 1);
  if (w < 256) sw = 256;
  if (sh < 192) sh = 192;
}

uint32_t parse_options(int argc, char **argv) {
  uint32_t flags = SDL_FULLSCREEN;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '-') continue;
    if (arg[1] == 'r') parse_resolution(arg);
    else if (arg[1] == 'w') flags = 0;
  }
  return flags;
}

// ---------------------------------------------------------------- events

static void handle_key(SDLKey key) {
  switch (key) {
  case SDLK_RETURN:
    shell.paused ^= 1;
    SDL_PauseAudio(shell.paused);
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
    if (screen) SDL_WM_ToggleFullScreen(screen);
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
