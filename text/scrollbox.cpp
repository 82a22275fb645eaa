// The scroll box widget.
#include "text/scrollbox.h"

#include "assets/boxes.h"
#include "draw/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>


// The geometry of the two layouts. The small box samples the big images at
// every other pixel of every other row; the big one shows them zoomed by
// the layout's text scale (1 up to 959 rows), every figure times zoom.
struct box_layout {
  int H;        // drawn height at full opening
  int E;        // output rows per edge
  int step;     // source pixels per output pixel: 2 small, else 1 / zoom
  int zoom;     // output pixels per source pixel: 1 small
  int inset;    // text origin and close button offset from the corner
  int border;   // rows of the panel that are not text: tbvis = n - border
  int track;    // tbstop = top + track; tbsch = n - 2 * track
  int knob;     // knob radius
  int arrows;   // drawn height from which the arrows are drawn
};

static box_layout layout_now() {
  if (font.tbw <= 180) return {96, 17, 2, 1, 4, 8, 21, 4, 35};
  int z = draw.layout.textscale;
  return {192 * z, 35 * z, 1, z, 8 * z, 16 * z, 42 * z, 6 * z, 70 * z};
}

// Source pixel (row or column) of output pixel i.
static inline int src_of(const box_layout &L, int i) { return L.step == 2 ? 2 * i : i / L.zoom; }

// Screen write of one box pixel, clipped: colour, and layer and id unless
// the image is written to the screen only (id < 0). The caller fetches the
// screen once for all its pixels.
static inline void box_pixel(const screen_context &s, int x, int y, uint8_t b, int layer, int id) {
  if ((unsigned)x >= (unsigned)s.w || (unsigned)y >= (unsigned)s.h) return;
  if (!damage_covers(x, y)) return;
  s.pixels[y * draw.rs + x] = draw.pal[b];
  if (id >= 0) {
    draw.layers[y * s.w + x] = (uint8_t)layer;
    draw.click[y * s.w + x] = (uint8_t)id;
  }
}

// Calls part(a, b) for the pieces a..b-1 of the columns c0..c1-1 (from
// screen column x) of row y that the frame repaints: all of them when it
// repaints everything.
template <class F> static void for_each_part(int y, int x, int c0, int c1, F part) {
  if (c1 <= c0) return;
  if (!draw.damage.clipping) return part(c0, c1);
  const int32_t *runs;
  int n = damage_row_runs(y, &runs);
  for (int i = 0; i < n; i++) {
    int a = std::max(c0, runs[2 * i] - x), b = std::min(c1, runs[2 * i + 1] + 1 - x);
    if (a < b) part(a, b);
  }
}

// Columns from..to-1 of a zoomed edge row (the big box: output column c
// shows source column c / zoom) written a run at a time: an edge row is
// mostly long runs of one byte (the border, the white inside, the clear
// corners), so each run of equal source bytes becomes one fill of zoom
// times its length, and a clear run (20) is skipped whole.
static void zoomed_runs(const box_layout &L, const uint8_t *src, uint16_t *px, uint8_t *lay, uint8_t *hit,
                        int from, int to, int layer, int id) {
  const int x = textbox.tbx;
  for (int c = from; c < to;) {
    const int s = c / L.zoom;
    const uint8_t b = src[s];
    int e = s + 1;
    while (e * L.zoom < to && src[e] == b) e++;
    const int end = std::min(to, e * L.zoom);
    if (b != 20) {
      std::fill(px + x + c, px + x + end, draw.pal[b]);
      memset(lay + x + c, layer, end - c);
      memset(hit + x + c, id, end - c);
    }
    c = end;
  }
}

// One row of an edge image (or of the body, src null) at screen row y,
// clipped to the screen. The small box draws 180 sampled columns; a
// narrower one skips output columns 80 .. 80 + (180 - tbw) - 1, which moves
// the arrows and the track left.
static void panel_row(const box_layout &L, const uint8_t *src, int y, int layer, int id) {
  if ((unsigned)y >= (unsigned)the_screen().h) return;
  int width = L.step == 1 ? 360 * L.zoom : font.tbw;
  int skip = L.step == 1 ? 0 : 180 - font.tbw;
  int c0 = textbox.tbx < 0 ? -textbox.tbx : 0;
  int c1 = textbox.tbx + width > the_screen().w ? the_screen().w - textbox.tbx : width;
  uint16_t *px = the_screen().pixels + y * draw.rs;
  uint8_t *lay = draw.layers + y * the_screen().w, *hit = draw.click + y * the_screen().w;
  for_each_part(y, textbox.tbx, c0, c1, [&](int from, int to) {
    if (!src) {  // a body row is one colour from edge to edge: fills
      std::fill(px + textbox.tbx + from, px + textbox.tbx + to, draw.pal[4]);
      memset(lay + textbox.tbx + from, layer, to - from);
      memset(hit + textbox.tbx + from, id, to - from);
      return;
    }
    if (L.step == 1) return zoomed_runs(L, src, px, lay, hit, from, to, layer, id);
    for (int c = from; c < to; c++) {
      uint8_t b = src[src_of(L, c < 80 ? c : c + skip)];
      if (b == 20) continue;
      px[textbox.tbx + c] = draw.pal[b];
      lay[textbox.tbx + c] = (uint8_t)layer;
      hit[textbox.tbx + c] = (uint8_t)id;
    }
  });
}

// An opaque image of w x h source pixels, sampled or zoomed by the layout,
// its first `rows` output rows at (x, y).
static void blit(const box_layout &L, const uint8_t *img, int w, int h, int rows, int x, int y,
                 int layer, int id) {
  int ow = L.step == 2 ? w / 2 : w * L.zoom, oh = L.step == 2 ? h / 2 : h * L.zoom;
  if (rows > oh) rows = oh;
  const screen_context &s = the_screen();
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < ow; c++) box_pixel(s, x + c, y + r, img[src_of(L, r) * w + src_of(L, c)], layer, id);
}

// Rows the text can be scrolled past its end, where the white body shows:
// 24, times the zoom of the big box, so that a whole line (two small
// ones) ends the text as the window's whole lines start it.
static int scroll_slack() { return 24 * layout_now().zoom; }

static int scroll_max() {
  int m = textbox.used_rows + scroll_slack() - textbox.tbvis;
  return m > 0 ? m : 0;
}

void render_scrollbox(float scale, int layer, int closeid, int knobid, int bodyid,
                      int pointerx, int pointery) {
  const box_layout L = layout_now();
  int n = (int)(scale * L.H);
  int half = n / 2;
  if (half <= 0) return;
  int top = textbox.tby + L.H / 2 - half;
  int E = L.E;

  int up = half < E ? half : E;
  for (int r = 0; r < up; r++) panel_row(L, sboxtop + src_of(L, r) * 360, top + r, layer, bodyid);
  for (int r = 0; r < n - 2 * E; r++) panel_row(L, nullptr, top + E + r, layer, bodyid);
  // The lower edge's source rows: all for big; 1, 3, .., 33 for small.
  int low = L.step == 1 ? 0 : 1;
  auto lowrow = [&](int r) { return L.step == 1 ? r / L.zoom : low + r * L.step; };
  int lowtop = half > E ? top + 2 * half - E : textbox.tby + L.H / 2;
  int first = half > E ? 0 : E - half;
  for (int r = first; r < E; r++)
    panel_row(L, sboxbot + lowrow(r) * 360, lowtop + r - first, layer, bodyid);

  // The window shows whole lines: the rows of a part line at its foot
  // stay white body.
  int whole = (L.H - L.border) / font.fontheight * font.fontheight;
  textbox.tbvis = n - L.border < whole ? n - L.border : whole;
  if (textbox.tbab && textbox.used_rows > 0 && textbox.tbvis > 0) {
    int ox = textbox.tbx + L.inset, oy = top + L.inset;
    // The text area may stick out of the screen: copy only its visible part.
    int c0 = ox < 0 ? -ox : 0;
    int c1 = ox + font.tbaw > the_screen().w ? the_screen().w - ox : font.tbaw;
    uint16_t *px = the_screen().pixels;
    for (int i = textbox.tbyo; i < textbox.tbyo + textbox.tbvis && i < textbox.used_rows; i++) {
      int y = oy + i - textbox.tbyo;
      if ((unsigned)y >= (unsigned)the_screen().h) continue;
      const uint16_t *src = textbox.tbab + i * font.tbaw;
      for_each_part(y, ox, c0, c1, [&](int a, int b) {
        for (int c = a; c < b; c++) px[y * draw.rs + ox + c] = src[c];
      });
    }
  }

  textbox.tbsch = n - 2 * L.track;
  textbox.tbstop = top + L.track;
  if (textbox.tbsch > 0) {
    textbox.tbscx = L.step == 1 ? textbox.tbx + 338 * L.zoom : textbox.tbx + font.tbw - 11;
    const screen_context &s = the_screen();
    for (int r = 0; r < textbox.tbsch; r++)
      for (int c = 0; c < L.zoom; c++) box_pixel(s, textbox.tbscx + c, textbox.tbstop + r, 11, 0, -1);
    textbox.tbscy = textbox.tbvis < textbox.used_rows ? textbox.tbstop + textbox.tbsch * textbox.tbyo / (textbox.used_rows + scroll_slack() - textbox.tbvis) : textbox.tbstop;
    circle(textbox.tbscx, textbox.tbscy, L.knob, draw.pal[11], layer, knobid);
  }

  int closerows = n - L.inset;
  if (closerows <= 0) return;
  if (scrollbox_hover(pointerx, pointery) || textbox.tbpressed == press_close)
    blit(L, textbox.tbpressed == press_close ? sboxclosp : sboxclos, 24, 24, closerows, textbox.tbx + L.inset, top + L.inset,
         layer, closeid);

  if (n < L.arrows) return;
  int arrowx = L.step == 1 ? textbox.tbx + 325 * L.zoom : textbox.tbx + font.tbw - 18;
  if (textbox.tbpressed == press_up)
    blit(L, sboxupp, 28, 26, 26 * L.zoom, arrowx, top + (L.step == 1 ? 10 * L.zoom : 5), 0, -1);
  else if (textbox.tbpressed == press_down)
    blit(L, sboxdownp, 28, 26, 26 * L.zoom, arrowx, top + 2 * half - E, 0, -1);
}

void textbox_hold_step(float scale) {
  const box_layout L = layout_now();
  int n = (int)(scale * L.H);
  if (n / 2 <= 0 || n - L.inset <= 0 || n < L.arrows) return;  // the arrows are not drawn
  if (textbox.tbpressed == press_up) {
    textbox.tbyo -= font.fontheight / 4;
    if (textbox.tbyo < 0) textbox.tbyo = 0;
  } else if (textbox.tbpressed == press_down) {
    textbox.tbyo += font.fontheight / 4;
    if (textbox.tbyo > scroll_max()) textbox.tbyo = scroll_max();
  }
}

int scrollbox_hover(int pointerx, int pointery) {
  return textbox.tbx <= pointerx && pointerx < textbox.tbx + font.tbw && textbox.tby <= pointery &&
         pointery < textbox.tby + font.tbh;
}

screen_rect scrollbox_area(float scale) {
  const box_layout L = layout_now();
  int n = (int)(scale * L.H), half = n / 2;
  if (half <= 0) return {};
  int width = L.step == 1 ? 360 * L.zoom : font.tbw;
  return {textbox.tbx, textbox.tby + L.H / 2 - half, width, n};
}

void textbox_scroll_to(int yo) {
  textbox.tbyo = yo < 0 ? 0 : yo > scroll_max() ? scroll_max() : yo;
}

int textbox_title_rows() { return layout_now().E; }

void textbox_drag(int y) {
  if (textbox.tbvis >= textbox.used_rows || textbox.tbvis == 0) {
    textbox.tbyo = 0;
    return;
  }
  if (textbox.tbsch <= 0) return;
  int a = y - textbox.tbstop;
  if (a < 0) a = 0;
  if (a >= textbox.tbsch) a = textbox.tbsch - 1;
  textbox.tbyo = a * (textbox.used_rows + scroll_slack() - textbox.tbvis) / textbox.tbsch;
}
