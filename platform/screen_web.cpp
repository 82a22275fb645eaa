// The screen in the browser. The browser's SDL has only 32-bit screens, so
// the program draws into a 16-bit buffer of its own (5-6-5, the desktop's
// format), and show_screen converts each frame into a buffer of canvas
// pixels that it hands the canvas directly: SDL's own canvas surface would
// copy the whole picture once more on every frame.
#include "platform/screen.h"

#include <cstdlib>
#include <emscripten.h>

static SDL_PixelFormat format16;  // what screen_colour and the buffer use
static SDL_Surface screen16;      // the surface the program draws into
static uint32_t *rgba;            // one frame of canvas pixels: bytes R, G, B, A

SDL_Surface *open_screen(int w, int h, uint32_t flags) {
  // SDL sizes the canvas and takes the page's events; its surface is not drawn into.
  if (!SDL_SetVideoMode(w, h, 32, SDL_SWSURFACE)) return nullptr;
  free(screen16.pixels);
  free(rgba);
  screen16.pixels = nullptr;
  void *pixels = calloc((size_t)w * h, 2);
  rgba = (uint32_t *)malloc((size_t)w * h * 4);
  if (!pixels || !rgba) {
    free(pixels);
    SDL_SetError("Out of memory");
    return nullptr;
  }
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
  // Each channel is widened by repeating its top bits, so white stays 255;
  // the canvas blends by alpha, so every pixel is opaque.
  const uint16_t *src = (const uint16_t *)screen16.pixels;
  size_t n = (size_t)screen16.w * screen16.h;
  for (size_t i = 0; i < n; i++) {
    uint32_t p = src[i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    rgba[i] = 0xff000000u | (b << 3 | b >> 2) << 16 | (g << 2 | g >> 4) << 8 | (r << 3 | r >> 2);
  }
  // An ImageData over the module's memory: putImageData copies it straight
  // into the canvas. (Made afresh each frame: memory growth moves the heap.)
  EM_ASM({
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4);
    Module.canvas.getContext('2d').putImageData(new ImageData(pixels, $1, $2), 0, 0);
  }, rgba, screen16.w, screen16.h);
}

void toggle_full_screen() {
  EM_ASM({
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  });
}
