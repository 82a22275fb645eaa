// The screen in the browser. The browser's SDL has only 32-bit screens, so
// the program draws into a 16-bit buffer of its own (5-6-5, the desktop's
// format), and show_screen converts what changed of each frame into a
// buffer of canvas pixels that it hands the canvas directly: SDL's own
// canvas surface would copy the whole picture once more on every frame.
#include "platform/screen_web.h"

#include "platform/screen_push.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <emscripten.h>

// The browser half's state: the frames it keeps and what the last push cost.
struct web_screen {
  uint16_t *pixels16;  // the frame the program draws into, 5-6-5
  uint32_t *rgba;      // one frame of canvas pixels: bytes R, G, B, A
  bool canvas_blank;   // the canvas is new or was sized again, which blanks it
  push_costs costs;    // the last push's conversion and putImageData
};
static web_screen web;

int open_screen(int w, int h, bool) {
  // SDL sizes the canvas and takes the page's events; its surface is not drawn into.
  if (!SDL_SetVideoMode(w, h, 32, SDL_SWSURFACE)) return 0;
  web.canvas_blank = true;
  screen_context &c = the_screen();
  // At the same size the pixels stay: the frame in them is still the one
  // shown, as the compositor may count on.
  if (web.pixels16 && c.pixels == web.pixels16 && c.w == w && c.h == h) return 1;
  free(web.pixels16);
  free(web.rgba);
  web.pixels16 = (uint16_t *)calloc((size_t)w * h, 2);
  web.rgba = (uint32_t *)malloc((size_t)w * h * 4);
  if (!web.pixels16 || !web.rgba) {
    free(web.pixels16);
    free(web.rgba);
    web.pixels16 = nullptr, web.rgba = nullptr;
    c.pixels = nullptr;
    SDL_SetError("Out of memory");
    return 0;
  }
  c.w = w, c.h = h, c.pitch = w;
  c.pixels = web.pixels16;
  // A canvas whose context the browser lost and gave back is blank, and
  // frames that push only what changed would leave it so: rgba holds the
  // whole picture shown, so the page puts all of it back.
  EM_ASM({
    Module.florisongShown = Array.of($0, $1, $2);
    if (Module.florisongRestores) return;
    Module.florisongRestores = true;
    Module.canvas.addEventListener('contextrestored', function() {
      var shown = Module.florisongShown;
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, shown[0], shown[1] * shown[2] * 4);
      Module.canvas.getContext('2d').putImageData(new ImageData(pixels, shown[1], shown[2]), 0, 0);
    });
  }, web.rgba, w, h);
  return 1;
}

int resize_screen(int w, int h) { return open_screen(w, h, false); }

uint16_t screen_colour(int r, int g, int b) {
  return (uint16_t)((r & 255) >> 3 << 11 | (g & 255) >> 2 << 5 | (b & 255) >> 3);
}

int lock_screen() { return 1; }  // our own buffer: nothing to lock

// Each channel is widened by repeating its top bits, so white stays 255;
// the canvas blends by alpha, so every pixel is opaque. (Written out with
// vector intrinsics the loop measured the same: it is bound by memory.)
static void to_canvas_row(const uint16_t *src, uint32_t *out, int n) {
  for (int x = 0; x < n; x++) {
    uint32_t p = src[x], red = p >> 11, g = (p >> 5) & 63, b = p & 31;
    out[x] = 0xff000000u | (b << 3 | b >> 2) << 16 | (g << 2 | g >> 4) << 8 | (red << 3 | red >> 2);
  }
}

static void to_canvas_pixels(const screen_context &c, const screen_rect &r) {
  for (int y = r.y; y < r.y + r.h; y++)
    to_canvas_row(c.pixels + (size_t)y * c.pitch + r.x, web.rgba + (size_t)y * c.w + r.x, r.w);
}

const push_costs &last_push() { return web.costs; }

// The canvas keeps what it was given: only the changed rectangles are
// converted and handed over, the rest of rgba and of the canvas stays as
// the frames before left it.
void show_screen() {
  screen_context &c = the_screen();
  if (web.canvas_blank) c.all_changed = true, web.canvas_blank = false;
  screen_rect changed[screen_context::max_changed];
  int n = take_changed_rects(changed);
  double start = emscripten_get_now();
  web.costs.pixels = 0;
  for (int i = 0; i < n; i++) {
    to_canvas_pixels(c, changed[i]);
    web.costs.pixels += (long)changed[i].w * changed[i].h;
  }
  double converted = emscripten_get_now();
  // An ImageData over the module's memory, whose dirty rectangle makes
  // putImageData copy only that part into the canvas. (Made afresh each
  // frame: memory growth moves the heap.)
  // (No comma outside brackets in the script: it would end the macro's argument.)
  if (n) {
    EM_ASM({
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4);
      var image = new ImageData(pixels, $1, $2);
      var canvas = Module.canvas.getContext('2d');
      for (var i = 0; i < $4; i++) {
        var r = ($3 >> 2) + 4 * i;
        canvas.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
      }
    }, web.rgba, c.w, c.h, changed, n);
  }
  double put = emscripten_get_now();
  web.costs.convert_ms = converted - start;
  web.costs.put_ms = put - converted;
}

void toggle_full_screen() {
  EM_ASM({
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  });
}
