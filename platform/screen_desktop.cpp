// The screen on the desktop: SDL's own 16-bit video surface.
#include "platform/screen.h"
#include "platform/input.h"
#include "platform/screen_push.h"
#include "platform/screen_sdl.h"

// The desktop half's state: SDL's video surface and the modes asked of it.
// It lives as long as the window, past the modules' resets.
struct desktop_screen {
  SDL_Surface *surface;
  Uint32 mode_flags;             // full screen, or a window the listener may resize
  int display_w, display_h;      // the desktop's own size, 0 when SDL cannot tell
  int window_w, window_h;        // the window's size, kept while full screen
  bool window_fresh;             // a new mode: the window holds nothing of the frame yet
};
static desktop_screen desktop;

void screen_use_surface(SDL_Surface *s) {
  desktop.surface = s;
  desktop.window_fresh = true;
  screen_context &c = the_screen();
  c.pixels = s ? (uint16_t *)s->pixels : nullptr;
  c.pitch = s ? s->pitch / 2 : 0;
  if (s) c.w = s->w, c.h = s->h;
}

SDL_Surface *screen_surface() { return desktop.surface; }

int open_screen(int w, int h, bool full_screen) {
  // Before the first mode is set SDL reports the desktop's own mode.
  if (!desktop.surface && !desktop.display_w) {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (info) desktop.display_w = info->current_w, desktop.display_h = info->current_h;
  }
  desktop.mode_flags = full_screen ? SDL_FULLSCREEN : SDL_RESIZABLE;
  desktop.window_w = w, desktop.window_h = h;
  SDL_Surface *s = SDL_SetVideoMode(w, h, 16, desktop.mode_flags);
  if (s) screen_use_surface(s);
  return s != nullptr;
}

int resize_screen(int w, int h) {
  SDL_Surface *s = SDL_SetVideoMode(w, h, 16, desktop.mode_flags);
  screen_use_surface(s);
  return s != nullptr;
}

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)SDL_MapRGB(desktop.surface->format, (Uint8)r, (Uint8)g, (Uint8)b);
}

// A surface that must be locked may move its pixels on each lock.
int lock_screen() {
  if (!SDL_MUSTLOCK(desktop.surface)) return 1;
  if (SDL_LockSurface(desktop.surface) < 0) return 0;
  the_screen().pixels = (uint16_t *)desktop.surface->pixels;
  return 1;
}

// Only what changed goes to the window; all of the first frame in a new
// mode. The mode is a single software
// surface (never double-buffered), so updating all of it is what a flip
// would do.
void show_screen() {
  if (SDL_MUSTLOCK(desktop.surface)) SDL_UnlockSurface(desktop.surface);
  if (desktop.window_fresh) the_screen().all_changed = true, desktop.window_fresh = false;
  screen_rect changed[screen_context::max_changed];
  SDL_Rect rects[screen_context::max_changed];
  int n = take_changed_rects(changed);
  for (int i = 0; i < n; i++) {
    const screen_rect &r = changed[i];
    rects[i] = SDL_Rect{(Sint16)r.x, (Sint16)r.y, (Uint16)r.w, (Uint16)r.h};
  }
  if (n) SDL_UpdateRects(desktop.surface, n, rects);
}

// Full screen takes the desktop's own size, and the window comes back at
// the size it had: either way the show is asked for the new size.
void toggle_full_screen() {
  if (!desktop.surface) return;
  input_event ev;
  ev.kind = input_event::resize;
  if (desktop.mode_flags & SDL_FULLSCREEN) {
    desktop.mode_flags = SDL_RESIZABLE;
    ev.x = desktop.window_w, ev.y = desktop.window_h;
  } else {
    desktop.window_w = desktop.surface->w, desktop.window_h = desktop.surface->h;
    desktop.mode_flags = SDL_FULLSCREEN;
    ev.x = desktop.display_w > 0 ? desktop.display_w : desktop.surface->w;
    ev.y = desktop.display_h > 0 ? desktop.display_h : desktop.surface->h;
  }
  push_input(ev);
}
