// The screen on the desktop: SDL's own 16-bit video surface.
#include "platform/screen.h"
#include "platform/input.h"
#include "platform/screen_push.h"
#include "platform/screen_sdl.h"

static SDL_Surface *surface;
static Uint32 mode_flags;             // full screen, or a window the listener may resize
static int display_w, display_h;      // the desktop's own size, 0 when SDL cannot tell
static int window_w, window_h;        // the window's size, kept while full screen
static bool window_fresh;             // a new mode: the window holds nothing of the frame yet

void screen_use_surface(SDL_Surface *s) {
  surface = s;
  window_fresh = true;
  screen_context &c = the_screen();
  c.pixels = s ? (uint16_t *)s->pixels : nullptr;
  c.pitch = s ? s->pitch / 2 : 0;
  if (s) c.w = s->w, c.h = s->h;
}

SDL_Surface *screen_surface() { return surface; }

int open_screen(int w, int h, bool full_screen) {
  // Before the first mode is set SDL reports the desktop's own mode.
  if (!surface && !display_w) {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (info) display_w = info->current_w, display_h = info->current_h;
  }
  mode_flags = full_screen ? SDL_FULLSCREEN : SDL_RESIZABLE;
  window_w = w, window_h = h;
  SDL_Surface *s = SDL_SetVideoMode(w, h, 16, mode_flags);
  if (s) screen_use_surface(s);
  return s != nullptr;
}

int resize_screen(int w, int h) {
  SDL_Surface *s = SDL_SetVideoMode(w, h, 16, mode_flags);
  screen_use_surface(s);
  return s != nullptr;
}

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)SDL_MapRGB(surface->format, (Uint8)r, (Uint8)g, (Uint8)b);
}

// A surface that must be locked may move its pixels on each lock.
int lock_screen() {
  if (!SDL_MUSTLOCK(surface)) return 1;
  if (SDL_LockSurface(surface) < 0) return 0;
  the_screen().pixels = (uint16_t *)surface->pixels;
  return 1;
}

// Only what changed goes to the window; all of the first frame in a new
// mode. The mode is a single software
// surface (never double-buffered), so updating all of it is what a flip
// would do.
void show_screen() {
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (window_fresh) the_screen().all_changed = true, window_fresh = false;
  screen_rect changed[screen_context::max_changed];
  SDL_Rect rects[screen_context::max_changed];
  int n = take_changed_rects(changed);
  for (int i = 0; i < n; i++) {
    const screen_rect &r = changed[i];
    rects[i] = SDL_Rect{(Sint16)r.x, (Sint16)r.y, (Uint16)r.w, (Uint16)r.h};
  }
  if (n) SDL_UpdateRects(surface, n, rects);
}

// Full screen takes the desktop's own size, and the window comes back at
// the size it had: either way the show is asked for the new size.
void toggle_full_screen() {
  if (!surface) return;
  input_event ev;
  ev.kind = input_event::resize;
  if (mode_flags & SDL_FULLSCREEN) {
    mode_flags = SDL_RESIZABLE;
    ev.x = window_w, ev.y = window_h;
  } else {
    window_w = surface->w, window_h = surface->h;
    mode_flags = SDL_FULLSCREEN;
    ev.x = display_w > 0 ? display_w : surface->w;
    ev.y = display_h > 0 ? display_h : surface->h;
  }
  push_input(ev);
}
