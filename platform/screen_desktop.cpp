// The screen on the desktop: SDL's own 16-bit video surface.
#include "platform/screen.h"
#include "platform/screen_sdl.h"

static SDL_Surface *surface;
static Uint32 mode_flags;  // of the mode set last

void screen_use_surface(SDL_Surface *s) {
  surface = s;
  screen_context &c = the_screen();
  c.pixels = s ? (uint16_t *)s->pixels : nullptr;
  c.pitch = s ? s->pitch / 2 : 0;
  if (s) c.w = s->w, c.h = s->h;
}

SDL_Surface *screen_surface() { return surface; }

int open_screen(int w, int h, bool full_screen) {
  mode_flags = full_screen ? SDL_FULLSCREEN : SDL_RESIZABLE;
  SDL_Surface *s = SDL_SetVideoMode(w, h, 16, mode_flags);
  if (s) screen_use_surface(s);
  return s != nullptr;
}

int resize_screen(int w, int h) {
  if (surface) mode_flags = (mode_flags & ~SDL_FULLSCREEN) | (surface->flags & SDL_FULLSCREEN);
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

void show_screen() {
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Flip(surface);
}

void toggle_full_screen() {
  if (surface) SDL_WM_ToggleFullScreen(surface);
}
