// The screen on the desktop: SDL's own 16-bit video surface.
#include "platform/screen.h"

SDL_Surface *open_screen(int w, int h, uint32_t flags) { return SDL_SetVideoMode(w, h, 16, flags); }

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)SDL_MapRGB(screen->format, (Uint8)r, (Uint8)g, (Uint8)b);
}

int lock_screen() { return !SDL_MUSTLOCK(screen) || SDL_LockSurface(screen) >= 0; }

void show_screen() {
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  SDL_Flip(screen);
}

void toggle_full_screen() {
  if (screen) SDL_WM_ToggleFullScreen(screen);
}
