// The scroll box widget.
#include "text/scrollbox.h"

#include "app/shell.h"
#include "assets/boxes.h"
#include "draw/render.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

int tbvis = 0, tbstop = 0, tbsch = 0, tbscx = 0, tbscy = 0;

// The geometry of the two layouts. The small box samples the big images at
// every other pixel of every other row.
struct box_layout {
  int H;        // drawn height at full opening
  int E;        // image rows per edge
  int step;     // source pixels per output pixel: 1 big, 2 small
  int inset;    // text origin and close button offset from the corner
  int border;   // rows of the panel that are not text: tbvis = n - border
  int track;    // tbstop = top + track; tbsch = n - 2 * track
  int knob;     // knob radius
  int arrows;   // drawn height from which the arrows are drawn
};
static const box_layout big_box = {192, 35, 1, 8, 16, 42, 6, 70};
static const box_layout small_box = {96, 17, 2, 4, 8, 21, 4, 35};

// Screen write of one box pixel, clipped: colour, and layer and id unless
// the image is written to the screen only (id < 0).
static inline void box_pixel(int x, int y, uint8_t b, int layer, int id) {
  if ((unsigned)x >= (unsigned)sw || (unsigned)y >= (unsigned)sh) return;
  ((uint16_t *)screen->pixels)[y * rs + x] = pal[b];
  if (id >= 0) {
    layers[y * sw + x] = (uint8_t)layer;
    click[y * sw + x] = (uint8_t)id;
  }
}

// One row of an edge image (or of the body, src null) at screen row y,
// clipped to the screen. The small box draws 180 sampled columns; a
// narrower one skips output columns 80 .. 80 + (180 - tbw) - 1, which moves
// the arrows and the track left.
static void panel_row(const box_layout &L, const uint8_t *src, int y, int layer, int id) {
  if ((unsigned)y >= (unsigned)sh) return;
  int width = L.step == 1 ? 360 : tbw;
  int skip = L.step == 1 ? 0 : 180 - tbw;
  int c0 = tbx < 0 ? -tbx : 0;
  int c1 = tbx + width > sw ? sw - tbx : width;
  uint16_t *px = (uint16_t *)screen->pixels + y * rs;
  uint8_t *lay = layers + y * sw, *hit = click + y * sw;
  for (int c = c0; c < c1; c++) {
    uint8_t b = src ? src[L.step * (c < 80 ? c : c + skip)] : 4;
    if (b == 20) continue;
    px[tbx + c] = pal[b];
    lay[tbx + c] = (uint8_t)layer;
    hit[tbx + c] = (uint8_t)id;
  }
}

// An opaque image of w x h source pixels, sampled by the layout's step, its
// first `rows` output rows at (x, y).
static void blit(const box_layout &L, const uint8_t *img, int w, int h, int rows, int x, int y,
                 int layer, int id) {
  int ow = w / L.step, oh = h / L.step;
  if (rows > oh) rows = oh;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < ow; c++) box_pixel(x + c, y + r, img[r * L.step * w + c * L.step], layer, id);
}

static int scroll_max() {
  int m = tbauh + 24 - tbvis;
  return m > 0 ? m : 0;
}

void render_scrollbox(float scale, int layer, int closeid, int knobid, int bodyid) {
  const box_layout &L = tbw > 180 ? big_box : small_box;
  int n = (int)(scale * L.H);
  int half = n / 2;
  if (half <= 0) return;
  int top = tby + L.H / 2 - half;
  int E = L.E;

  int up = half < E ? half : E;
  for (int r = 0; r < up; r++) panel_row(L, sboxtop + r * L.step * 360, top + r, layer, bodyid);
  for (int r = 0; r < n - 2 * E; r++) panel_row(L, nullptr, top + E + r, layer, bodyid);
  // The lower edge's source rows: all for big; 1, 3, .., 33 for small.
  int low = L.step == 1 ? 0 : 1;
  int lowtop = half > E ? top + 2 * half - E : tby + L.H / 2;
  int first = half > E ? 0 : E - half;
  for (int r = first; r < E; r++)
    panel_row(L, sboxbot + (low + r * L.step) * 360, lowtop + r - first, layer, bodyid);

  tbvis = n - L.border;
  if (tbab && tbauh > 0 && tbvis > 0) {
    int ox = tbx + L.inset, oy = top + L.inset;
    // The text area may stick out of the screen: copy only its visible part.
    int c0 = ox < 0 ? -ox : 0;
    int c1 = ox + tbaw > sw ? sw - ox : tbaw;
    uint16_t *px = (uint16_t *)screen->pixels;
    for (int i = tbyo; i < tbyo + tbvis && i < tbauh; i++) {
      int y = oy + i - tbyo;
      if ((unsigned)y >= (unsigned)sh) continue;
      const uint16_t *src = tbab + i * tbaw;
      for (int c = c0; c < c1; c++) px[y * rs + ox + c] = src[c];
    }
  }

  tbsch = n - 2 * L.track;
  tbstop = top + L.track;
  if (tbsch > 0) {
    tbscx = L.step == 1 ? tbx + 338 : tbx + tbw - 11;
    for (int r = 0; r < tbsch; r++) box_pixel(tbscx, tbstop + r, 11, 0, -1);
    tbscy = tbvis < tbauh ? tbstop + tbsch * tbyo / (tbauh + 24 - tbvis) : tbstop;
    circle(tbscx, tbscy, L.knob, pal[11], layer, knobid);
  }

  int closerows = n - L.inset;
  if (closerows <= 0) return;
  int over = tbx <= dragx && dragx < tbx + tbw && tby <= dragy && dragy < tby + tbh;
  if (over || tbpressed == 1)
    blit(L, tbpressed == 1 ? sboxclosp : sboxclos, 24, 24, closerows, tbx + L.inset, top + L.inset,
         layer, closeid);

  if (n < L.arrows) return;
  int arrowx = L.step == 1 ? tbx + 325 : tbx + tbw - 18;
  if (tbpressed == 2) {
    tbyo -= fontheight / 4;
    if (tbyo < 0) tbyo = 0;
    blit(L, sboxupp, 28, 26, 26, arrowx, top + (L.step == 1 ? 10 : 5), 0, -1);
  } else if (tbpressed == 3) {
    tbyo += fontheight / 4;
    if (tbyo > scroll_max()) tbyo = scroll_max();
    blit(L, sboxdownp, 28, 26, 26, arrowx, top + 2 * half - E, 0, -1);
  }
}

void textbox_drag(int y) {
  if (tbvis >= tbauh || tbvis == 0) {
    tbyo = 0;
    return;
  }
  if (tbsch <= 0) return;
  int a = y - tbstop;
  if (a < 0) a = 0;
  if (a >= tbsch) a = tbsch - 1;
  tbyo = a * (tbauh + 24 - tbvis) / tbsch;
}
