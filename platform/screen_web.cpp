// The screen in the browser. The browser's SDL has only 32-bit screens, so
// the program draws into a 16-bit buffer of its own (5-6-5, the desktop's
// format) and show_screen converts each frame into the canvas's pixels.
#include "platform/screen.h"

#include <cstdlib>
#include <emscripten.h>

static SDL_Surface *canvas;       // SDL's 32-bit surface behind the page's canvas
static SDL_PixelFormat format16;  // what screen_colour and the buffer use
static SDL_Surface screen16;      // the surface the program draws into

// Canvas pixel (bytes R, G, B, A in memory) of every 16-bit pixel value:
// each channel widened by repeating its top bits, so white stays 255.
static uint32_t canvas_pixel[65536];

static void fill_canvas_pixels() {
  for (uint32_t p = 0; p < 65536; p++) {
    uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    r = r << 3 | r >> 2, g = g << 2 | g >> 4, b = b << 3 | b >> 2;
    canvas_pixel[p] = 0xff000000u | b << 16 | g << 8 | r;
  }
}

SDL_Surface *open_screen(int w, int h, uint32_t flags) {
  // The canvas is written whole every frame: SDL need not read it back on
  // lock, nor force its alpha (our pixels are opaque already).
  EM_ASM({
    SDL.defaults.copyOnLock = false;
    SDL.defaults.discardOnLock = true;
    SDL.defaults.opaqueFrontBuffer = false;
  });
  canvas = SDL_SetVideoMode(w, h, 32, SDL_SWSURFACE);
  if (!canvas) return nullptr;
  void *pixels = calloc((size_t)w * h, 2);
  if (!pixels) {
    SDL_SetError("Out of memory");
    return nullptr;
  }
  free(screen16.pixels);
  fill_canvas_pixels();
  format16 = SDL_PixelFormat{};
  format16.BitsPerPixel = 16;
  format16.BytesPerPixel = 2;
  format16.Rmask = 0xf800, format16.Gmask = 0x07e0, format16.Bmask = 0x001f;
  format16.Rloss = 3, format16.Gloss = 2, format16.Bloss = 3, format16.Aloss = 8;
  format16.Rshift = 11, format16.Gshift = 5, format16.Bshift = 0;
  screen16 = SDL_Surface{};
  screen16.format = &format16;
  screen16.w = w, screen16.h = h, screen16.pitch = 2 * w;
  screen16.pixels = pixels;
  return &screen16;
}

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)((r & 255) >> 3 << 11 | (g & 255) >> 2 << 5 | (b & 255) >> 3);
}

int lock_screen() { return 1; }  // our own buffer: nothing to lock

void show_screen() {
  if (SDL_LockSurface(canvas) < 0) return;
  const uint16_t *src = (const uint16_t *)screen16.pixels;
  uint32_t *dst = (uint32_t *)canvas->pixels;
  size_t n = (size_t)screen16.w * screen16.h;
  for (size_t i = 0; i < n; i++) dst[i] = canvas_pixel[src[i]];
  SDL_UnlockSurface(canvas);  // puts the pixels on the canvas
}

void toggle_full_screen() {
  EM_ASM({
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  });
}
