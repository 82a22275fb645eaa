// Bitmap fonts and text printing.
#include "text/fonts.h"


#include "assets/fonts.h"
#include "draw/render.h"
#include "text/text.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// ---- State -------------------------------------------------------------------
// The glyph order and column tables are in assets/fonttab.cpp.

// The small font; the box is the one for screens narrower than 320 when
// narrow is set.
static font_state small_font(bool narrow) {
  font_state f{};
  f.fdat = fontsmall, f.foffs = foffss, f.fm = 367, f.fontheight = 12, f.spcw = 4;
  if (narrow)
    f.tbw = 166, f.tbh = 88, f.tbaw = 142;
  else
    f.tbw = 180, f.tbh = 96, f.tbaw = 158;
  f.tbbrd = 4;
  return f;
}

font_state font = small_font(false);

void font_reset() { font = small_font(false); }

static void zoom_big_font(int z) {
  const int w = 714, h = 24;
  font.zoomed_strip.assign((size_t)w * z * h * z, 4);
  for (int y = 0; y < h * z; y++)
    for (int x = 0; x < w * z; x++) font.zoomed_strip[(size_t)y * w * z + x] = fontbig[(y / z) * w + x / z];
  for (int i = 0; i < 55; i++) font.zoomed_offs[i] = foffsb[i] * z;
  font.fdat = font.zoomed_strip.data(), font.foffs = font.zoomed_offs, font.fm = w * z, font.fontheight = h * z, font.spcw = 8 * z;
}


// ---- Small functions --------------------------------------------------------

static inline uint32_t sparkle_next() {
  uint32_t &s = captions.sparkle;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s >> 1;
}

// Glyph index of c, or -1 for a byte without a glyph.
static inline int glyph_of(int c) {
  for (int i = 0; fntab[i]; i++)
    if ((unsigned char)fntab[i] == c) return i;
  return -1;
}

// Calls put(a, b) for the columns a..b-1 of c0..c1-1 on screen row y that
// the compositor repaints (all of them unless clip).
template <class F> static void clip_cols(bool clip, int y, int c0, int c1, F put) {
  if (!clip) return put(c0, c1);
  const int32_t *runs;
  int n = damage_row_runs(y, &runs);
  for (int i = 0; i < n; i++) {
    int a = std::max(c0, runs[2 * i]), b = std::min(c1, runs[2 * i + 1] + 1);
    if (a < b) put(a, b);
  }
}

// One printer for every destination: D columns of stride `stride`. level < 0
// prints true shades; 0..31 caps every pixel at a random shade (sparkle).
// True shades on the screen keep to what the compositor repaints while it
// clips (a sparkle draws its numbers in pixel order, so it is never
// clipped: it is always repainted whole).
static void print_run(uint16_t *dst, int stride, int D, int x, int y,
                      const char *str, const uint16_t *palette, int level) {
  if (x > D) return;
  const bool clip = level < 0 && dst == the_screen().pixels && draw.damage.clipping;
  if (clip && !damage_touches(x, y, D - 1, y + font.fontheight - 1)) return;  // every pixel would be clipped
  int lo = 0, range = 0;
  if (level >= 0) {
    lo = level > 16 ? level - 16 : 0;
    range = level - lo;
  }
  uint16_t paper = palette[4];
  int pen = x;
  for (const unsigned char *p = (const unsigned char *)str; *p; p++) {
    int g = glyph_of(*p);
    int w = g < 0 ? font.spcw : font.foffs[g + 1] - font.foffs[g];
    int c0 = pen > 0 ? pen : 0;
    int c1 = pen + w < D ? pen + w : D;
    for (int r = 0; r < font.fontheight; r++) {
      uint16_t *row = dst + (y + r) * stride;
      if (g < 0) {
        clip_cols(clip, y + r, c0, c1, [&](int a, int b) {
          for (int c = a; c < b; c++) row[c] = paper;
        });
        continue;
      }
      const uint8_t *src = font.fdat + r * font.fm + font.foffs[g] - pen;
      if (level < 0) {
        clip_cols(clip, y + r, c0, c1, [&](int a, int b) {
          for (int c = a; c < b; c++) row[c] = palette[src[c]];
        });
      } else {
        // A shade at or under the fade's floor shows as it is whatever the
        // cap, so only brighter ones draw a number (most of a caption is
        // paper, and the numbers come one after another from one chain).
        for (int c = c0; c < c1; c++) {
          int s = src[c] - 4;
          if (s > lo) {
            const int cap = range > 0 ? lo + (int)(sparkle_next() % (uint32_t)range) : lo;
            s = s < cap ? s : cap;
          }
          row[c] = palette[4 + s];
        }
      }
    }
    pen = c1;  // min(pen + w, D): a cell left of column 0 still advances
  }
}

// ---- Public entry points ----------------------------------------------------

int text_init() {
  font_reset();
  textbox_reset();
  captions_reset();
  intro_reset();
  choose_font();
  return 1;
}

void text_resize() {
  int old_width = textbox.tbab ? font.tbaw : 0;
  choose_font();
  captions_recentre();
  intro_resize();
  if (!old_width) return;
  // The bitmap is as wide as the text area: a new width needs a new one.
  if (font.tbaw != old_width) {
    free(textbox.tbab);
    textbox.tbab = nullptr;
    textbox.tbah = 0;
  }
  if (!textbox.text) return;
  double shown = textbox.used_rows ? (double)textbox.tbyo / textbox.used_rows : 0;
  textbox_layout(textbox.text);
  textbox.tbyo = (int)(textbox.used_rows * shown);
}

void choose_font() {
  // The font follows the height of the garden's stage, not of the screen:
  // a tall narrow screen keeps the small font and a box that fits its width.
  if (draw.layout.bigtext) {
    int z = draw.layout.textscale;
    font.fdat = fontbig, font.foffs = foffsb, font.fm = 714, font.fontheight = 24, font.spcw = 8;
    if (z > 1) zoom_big_font(z);
    font.tbw = 360 * z, font.tbh = 192 * z, font.tbaw = 316 * z, font.tbbrd = 8 * z;
  } else {
    font = small_font(the_screen().w < 320);
  }
}

void text_shut() { textbox_reset(); }

int charwidth(int c) {
  int g = glyph_of(c);
  return g < 0 ? font.spcw : font.foffs[g + 1] - font.foffs[g];
}

int textlen(const char *str) {
  int n = 0;
  for (const unsigned char *p = (const unsigned char *)str; *p; p++) n += charwidth(*p);
  return n;
}

void textprint(int x, int y, const char *str, const uint16_t *palette) {
  print_run(the_screen().pixels, draw.rs, the_screen().w, x, y, str, palette, -1);
}

void textboxprint(int x, int y, const char *str) {
  if (!textbox.tbab) return;
  print_run(textbox.tbab, font.tbaw, font.tbaw, x, y, str, draw.pal, -1);
}

void textprintfade(int x, int y, int level, const char *str, const uint16_t *palette) {
  print_run(the_screen().pixels, draw.rs, the_screen().w, x, y, str, palette, level < 0 ? 0 : level);
}
