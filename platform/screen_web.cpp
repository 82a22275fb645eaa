// The screen in the browser. The browser's SDL has only 32-bit screens, so
// the program draws into a 16-bit buffer of its own (5-6-5, the desktop's
// format), and show_screen converts each frame into a buffer of canvas
// pixels that it hands the canvas directly: SDL's own canvas surface would
// copy the whole picture once more on every frame.
#include "platform/screen.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <emscripten.h>

static uint16_t *pixels16;  // the frame the program draws into, 5-6-5
static uint32_t *rgba;       // one frame of canvas pixels: bytes R, G, B, A

int open_screen(int w, int h, bool) {
  // SDL sizes the canvas and takes the page's events; its surface is not drawn into.
  if (!SDL_SetVideoMode(w, h, 32, SDL_SWSURFACE)) return 0;
  free(pixels16);
  free(rgba);
  pixels16 = (uint16_t *)calloc((size_t)w * h, 2);
  rgba = (uint32_t *)malloc((size_t)w * h * 4);
  screen_context &c = the_screen();
  if (!pixels16 || !rgba) {
    free(pixels16);
    free(rgba);
    pixels16 = nullptr, rgba = nullptr;
    c.pixels = nullptr;
    SDL_SetError("Out of memory");
    return 0;
  }
  c.w = w, c.h = h, c.pitch = w;
  c.pixels = pixels16;
  return 1;
}

int resize_screen(int w, int h) { return open_screen(w, h, false); }

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)((r & 255) >> 3 << 11 | (g & 255) >> 2 << 5 | (b & 255) >> 3);
}

int lock_screen() { return 1; }  // our own buffer: nothing to lock

void show_screen() {
  // Each channel is widened by repeating its top bits, so white stays 255;
  // the canvas blends by alpha, so every pixel is opaque.
  const screen_context &c = the_screen();
  const uint16_t *src = c.pixels;
  size_t n = (size_t)c.w * c.h;
  for (size_t i = 0; i < n; i++) {
    uint32_t p = src[i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    rgba[i] = 0xff000000u | (b << 3 | b >> 2) << 16 | (g << 2 | g >> 4) << 8 | (r << 3 | r >> 2);
  }
  // An ImageData over the module's memory: putImageData copies it straight
  // into the canvas. (Made afresh each frame: memory growth moves the heap.)
  EM_ASM({
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4);
    Module.canvas.getContext('2d').putImageData(new ImageData(pixels, $1, $2), 0, 0);
  }, rgba, c.w, c.h);
}

void toggle_full_screen() {
  EM_ASM({
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  });
}
