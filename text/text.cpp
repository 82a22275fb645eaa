// The text box layout, the fading captions and the intro titles.
#include "text/text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "assets/letters.h"
#include "draw/render.h"
#include "platform/record.h"
#include "text/fonts.h"

// ---- Tables and state -------------------------------------------------------

// Until the program hands in its song clock, no tune is loaded.
static int no_tune() { return -1; }

void *(*text_alloc)(size_t bytes) = malloc;
int (*intro_songpos)() = no_tune;

textbox_state textbox;
captions_state captions;
intro_state intro;
static std::mutex caption_mutex;

void textbox_reset() {
  free(textbox.tbab);
  reset_record(textbox);
}

void captions_reset() {
  std::lock_guard<std::mutex> hold(caption_mutex);
  reset_record(captions);
}

void intro_reset() { reset_record(intro); }

enum { align_left, align_right, align_centre };

// ---- Text box ---------------------------------------------------------------

static void fill_rows(int y0, int y1) {
  uint16_t paper = draw.pal[4];
  for (uint16_t *p = textbox.tbab + y0 * font.tbaw, *e = textbox.tbab + y1 * font.tbaw; p < e; p++) *p = paper;
}

// Adds 8 lines to the bitmap. On failure drops the bitmap and returns 0.
static int grow_bitmap() {
  int newh = textbox.tbah + 8 * font.fontheight;
  uint16_t *nb = (uint16_t *)text_alloc((size_t)newh * font.tbaw * sizeof(uint16_t));
  if (!nb) {
    free(textbox.tbab);
    textbox.tbab = nullptr;
    fade_in("out of memory !!!!", 1);
    return 0;
  }
  memcpy(nb, textbox.tbab, (size_t)textbox.tbah * font.tbaw * sizeof(uint16_t));
  free(textbox.tbab);
  textbox.tbab = nb;
  int old = textbox.tbah;
  textbox.tbah = newh;
  fill_rows(old, newh);
  return 1;
}

// Lays out one line from *pp at row y and prints it. The line buffer stays
// far below its size: only characters that fit in tbaw pixels (each at least
// 3 wide) and one space after each word are appended.
static void layout_line(const char **pp, int y, int *align) {
  const char *p = *pp;
  char buf[256];
  int n = 0, width = 0, words = 0;
  fill_rows(y, y + font.fontheight);
  for (;;) {
    while (*p == ' ') p++;
    if (*p == 0 || *p == '\n') {
      // Only a trailing space can push the width past tbaw; the newline is
      // then left to make an empty line of its own.
      if (width <= font.tbaw && *p == '\n') p++;
      break;
    }
    const char *word = p;
    int n0 = n, width0 = width;
    int overflow = 0;
    for (; *p && *p != ' ' && *p != '\n'; p++) {
      int c = (unsigned char)*p;
      if (c == '{') {
        *align = align_left;
      } else if (c == '}') {
        *align = align_right;
      } else if (c == '|') {
        *align = align_centre;
      } else {
        width += charwidth(c);
        if (width > font.tbaw) {
          overflow = 1;
          break;
        }
        buf[n++] = (char)c;
      }
    }
    if (!overflow && width > font.tbaw) overflow = 1;  // a word of markup alone after a trailing space
    if (overflow) {
      if (words > 0) {
        p = word, n = n0, width = width0;  // the word starts the next line
      } else {
        width -= charwidth((unsigned char)*p);  // break it: keep what fits
      }
      break;
    }
    if (*p == ' ') {
      buf[n++] = ' ';
      width += font.spcw;
      words++;
      continue;
    }
    if (*p == '\n') p++;
    break;
  }
  buf[n] = 0;
  int x = *align == align_left ? 0 : *align == align_right ? font.tbaw - width : (font.tbaw - width) / 2;
  textboxprint(x, y, buf);
  *pp = p;
}

void textbox_layout(const char *str) {
  textbox.tbyo = 0;
  textbox.used_rows = 0;
  textbox.text = str;
  if (!str) return;
  if (!textbox.tbab) {
    textbox.tbab = (uint16_t *)text_alloc((size_t)font.tbaw * 16 * font.fontheight * sizeof(uint16_t));
    if (!textbox.tbab) {
      fade_in("out of memory !!!!", 1);
      return;
    }
    textbox.tbah = 16 * font.fontheight;
    fill_rows(0, textbox.tbah);
  }
  if (!*str) return;
  int y = 0, align = align_left;
  const char *p = str;
  while (*p) {
    if (y >= textbox.tbah && !grow_bitmap()) return;
    layout_line(&p, y, &align);
    y += font.fontheight;
  }
  textbox.used_rows = y;
}

// ---- Captions -----------------------------------------------------------------

static void start_caption(const char *str) {
  captions.fadetext = str;
  captions.fadex = (the_screen().w - textlen(str)) / 2;
  captions.fadepos = 0;
  captions.fadeend = (int)strlen(str) + 90;
}

void fade_in(const char *str, int now) {
  std::lock_guard<std::mutex> hold(caption_mutex);
  if (!now && captions.fadetext) {
    captions.nextfadetext = str;
    captions.nextfadex = (the_screen().w - textlen(str)) / 2;
    return;
  }
  start_caption(str);
  captions.nextfadetext = nullptr;
}

void captions_recentre() {
  std::lock_guard<std::mutex> hold(caption_mutex);
  if (captions.fadetext) captions.fadex = (the_screen().w - textlen(captions.fadetext)) / 2;
  if (captions.nextfadetext) captions.nextfadex = (the_screen().w - textlen(captions.nextfadetext)) / 2;
}

static void promote_queued() {
  captions.fadetext = captions.nextfadetext;
  captions.fadex = captions.nextfadex;
  captions.nextfadetext = nullptr;
  captions.fadepos = 0;
  captions.fadeend = (int)strlen(captions.fadetext) + 90;
}

void captions_fade_out() {
  std::lock_guard<std::mutex> hold(caption_mutex);
  captions.nextfadetext = nullptr;
  if (!captions.fadetext || (captions.fadepos >= 32 && captions.fadepos >= captions.fadeend)) return;
  // The fade-out prints level fadeend + 31 - fadepos: with fadeend at 32 it
  // starts from the level shown now (31 while holding), past the fade-in.
  int level = captions.fadepos < 32 ? captions.fadepos : 31;
  captions.fadeend = 32;
  captions.fadepos = 63 - level;
}

int caption_top() { return font.fontheight / 12; }
int caption_rows() { return caption_top() + font.fontheight; }

int caption_width() {
  int room = the_screen().w - font.fontheight, measure = 36 * font.fontheight;
  return room < measure ? room : measure;
}

int captions_step(int step) {
  std::lock_guard<std::mutex> hold(caption_mutex);
  if (!captions.fadetext) {
    if (!captions.nextfadetext) {
      captions.fadepos = 0;
      return 1;
    }
    promote_queued();
  }
  captions.fadepos += step;
  if (captions.fadepos < captions.fadeend + 31) return 0;  // fading in, holding or fading out
  if (captions.nextfadetext) {
    promote_queued();  // at tick 0 it prints nothing: the hand-over frame has no caption
    return 0;
  }
  captions.fadetext = nullptr;
  captions.fadepos = 0;
  return 1;
}

// What draw_caption prints: the caption shown once its clock has started,
// in the shade its tick gives; levels below 1 print nothing.
static bool caption_printing(const captions_state &c) {
  return c.fadetext && c.fadepos > 0 && c.fadepos < c.fadeend + 31;
}

void draw_caption() {
  std::lock_guard<std::mutex> hold(caption_mutex);
  captions.printed = nullptr, captions.printedtrue = 0;
  if (!caption_printing(captions)) return;
  captions.printed = captions.fadetext, captions.printedx = captions.fadex;
  if (captions.fadepos < 32) {
    textprintfade(captions.fadex, caption_top(), captions.fadepos, captions.fadetext, draw.skytxtpal);
  } else if (captions.fadepos < captions.fadeend) {
    textprint(captions.fadex, caption_top(), captions.fadetext, draw.skytxtpal);
    captions.printedtrue = 1;
  } else {
    textprintfade(captions.fadex, caption_top(), captions.fadeend + 31 - captions.fadepos, captions.fadetext,
                  draw.skytxtpal);
  }
}

static void note_caption(const char *text, int x, bool now) {
  const int top = caption_top(), x1 = x + textlen(text) - 1, y1 = top + font.fontheight - 1;
  if (now)
    damage_note(x, top, x1, y1);
  else
    damage_add(x, top, x1, y1);
}

void captions_note_damage() {
  std::lock_guard<std::mutex> hold(caption_mutex);
  const captions_state &c = captions;
  const bool printing = caption_printing(c);
  const bool steady = printing && c.fadepos >= 32 && c.fadepos < c.fadeend;
  if (steady && c.printedtrue && c.printed == c.fadetext && c.printedx == c.fadex) return;
  if (printing) note_caption(c.fadetext, c.fadex, true);
  // A fading print was measured in the frame before; a true one was not.
  if (c.printed && c.printedtrue) note_caption(c.printed, c.printedx, false);
}

// ---- Intro titles -------------------------------------------------------------

// The letters grow with the layout's text scale on large screens.
static float title_zoom() { return draw.layout.bigtext ? (float)draw.layout.textscale : 1.0f; }
static float later_start_zoom() { return draw.layout.bigtext ? 6.0f * title_zoom() : 3.0f; }

// Width of slots a .. b - 1 of title t as the centring counts it.
static int slots_width(int t, int a, int b) {
  int width = 0;
  for (int i = a; i < b; i++) width += llorder[intro.introdat[t].first + i] > 0 ? intro.is2 : intro.is1;
  return width;
}

// Column of the centre of the first of slots a .. b - 1, centred alone.
static int centred_x(int t, int a, int b) { return intro.is1 + draw.midx - slots_width(t, a, b) / 2; }

// The titles' sizes and places for the screen: letter pitch, zoom steps and
// target, and where each title starts (on two lines when it is too wide).
static void place_titles() {
  int big = draw.layout.bigtext;
  float z = title_zoom();
  int iz = (int)z;
  intro.is1 = big ? 20 * iz : 10;
  intro.is2 = big ? 34 * iz : 17;
  intro.introzoomsub = big ? 0.4444444f * z : 0.2222222f;
  intro.introzoomtarg = big ? 2.0f * z : 1.0f;
  intro.lineh = (int)(24.0f * intro.introzoomtarg);
  for (int t = 0; t < 3; t++) {
    int n = intro.introdat[t].count;
    intro.introdat[t].x = centred_x(t, 0, n);
    intro.split[t] = n;
    intro.x2[t] = 0;
    // One line when it fits; else break at the gap nearest the middle.
    if (slots_width(t, 0, n) <= the_screen().w) continue;
    int best = -1;
    for (int i = 1; i + 1 < n; i++)
      if (llorder[intro.introdat[t].first + i] < 0 && (best < 0 || abs(2 * i - n) < abs(2 * best - n))) best = i;
    if (best < 0) continue;
    intro.introdat[t].x = centred_x(t, 0, best);
    intro.split[t] = best + 1;
    intro.x2[t] = centred_x(t, best + 1, n);
  }
  intro.split[3] = 0, intro.x2[3] = 0;
}

void intro_setup() {
  intro.intropart = 0;
  intro.introdoing = 0;
  place_titles();
  int big = draw.layout.bigtext;
  float z = title_zoom();
  for (int i = 0; i < introslots; i++) {
    intro.introappear[i] = -3 * (i + 1);
    intro.introzoom[i] = big ? 8.0f * z : 4.0f;
  }
}

void intro_resize() {
  float was = intro.introzoomtarg;
  place_titles();
  // letters on their way keep their share of the way to the new size
  for (float &zoom : intro.introzoom) zoom *= intro.introzoomtarg / was;
}

void intro_timing() {
  int pos = intro_songpos();
  if (pos < 0 || intro.intropart >= 3) return;
  int n = intro.introdat[intro.intropart].count;
  if (intro.introdoing == 0) {
    if (pos < 64) return;
    for (int i = 0; i < n; i++) {
      if (intro.introappear[i] < 24 && ++intro.introappear[i] <= 0) continue;
      if (intro.introzoom[i] > intro.introzoomtarg) {
        intro.introzoom[i] -= intro.introzoomsub;
        if (intro.introzoom[i] < intro.introzoomtarg) intro.introzoom[i] = intro.introzoomtarg;
      }
    }
    if (intro.introappear[n - 1] == 24) {
      for (int i = 0; i < n; i++) intro.introappear[i] = -2 * i;
      intro.introdoing = 1;
    }
  } else if (intro.introdoing == 1) {
    for (int i = 0; i < n; i++)
      if (intro.introappear[i] < 24) intro.introappear[i] = intro.introappear[i] + 2 > 24 ? 24 : intro.introappear[i] + 2;
    if (pos >= intro.introdat[intro.intropart].endpos) intro.introdoing = 2;
  } else {
    for (int i = 0; i < n; i++) {
      if (intro.introappear[i] < 0) continue;
      intro.introappear[i]--;
      intro.introzoom[i] -= intro.introzoomsub;
      if (intro.introzoom[i] < 0.02f) intro.introzoom[i] = 0.02f;
      if (intro.introappear[i] >= 22) break;
    }
    if (intro.introappear[n - 1] == -1) {
      intro.intropart++;
      intro.introdoing = 0;
      if (intro.intropart < 3) {
        for (int i = 0; i < intro.introdat[intro.intropart].count; i++) {
          intro.introappear[i] = -3 * i;
          intro.introzoom[i] = later_start_zoom();
        }
      }
    }
  }
}

void render_intro_text(int title) {
  if (title < 0 || title > 3) return;
  const title_rec &t = intro.introdat[title];
  int pen = t.x;
  bool two = intro.split[title] < t.count;
  int row = draw.midy - 10 - (two ? intro.lineh / 2 : 0);
  for (int i = 0; i < t.count; i++) {
    if (two && i == intro.split[title]) pen = intro.x2[title], row += intro.lineh;
    int c = llorder[t.first + i];
    if (c < 0) {
      pen += 10 * (int)title_zoom();  // a gap is 10 pixels at every unzoomed size
      continue;
    }
    if (intro.introappear[i] >= 0)
      logoletter(pen, row, intro.introappear[i] / 4, intro.introzoom[i], c);
    else if (intro.introdoing == 1)
      logoletter(pen, row, 6, intro.introzoom[i], c);
    pen += c == 0 ? intro.is1 : intro.is2;
  }
}

// Byte offset of letter code's image in frame f: codes 0 and 1 have six
// images, frames 1 and 2 sharing one.
static int letter_offset(int code, int f) {
  if (code < 2) return code * 2400 + (f < 2 ? f : f - 1) * 400;
  return 4800 + (code - 2) * 2800 + f * 400;
}

// Writes image pixel b at screen (x, y) unless transparent or off screen.
static inline void logo_pixel(uint16_t *px, int x, int y, uint8_t b) {
  if (b && (unsigned)x < (unsigned)the_screen().w && (unsigned)y < (unsigned)the_screen().h) px[y * draw.rs + x] = draw.logopal[b];
}

// While the compositor measures, a letter marks its square of size pixels
// from (left, top) and draws nothing.
static bool measured(int left, int top, int size) {
  if (!draw.damage.measuring) return false;
  damage_note(left, top, left + size - 1, top + size - 1);
  return true;
}

void logoletter(int x, int y, int frame, float zoom, int code) {
  if (code < 0 || code > 15 || frame < 0 || frame > 6) return;
  const uint8_t *img = introfont + letter_offset(code, frame);
  uint16_t *px = the_screen().pixels;
  // Letters near the left or right edge are pushed inside the screen; what
  // still does not fit (a letter wider or taller than the screen) is clipped.
  if (zoom > 0.9f && zoom < 1.1f) {
    int left = x - 10 < 0 ? 0 : x - 10;
    if (left > the_screen().w - 20) left = the_screen().w - 20;
    if (measured(left, y - 10, 20)) return;
    for (int r = 0; r < 20; r++)
      for (int c = 0; c < 20; c++) logo_pixel(px, left + c, y - 10 + r, img[r * 20 + c]);
    return;
  }
  if (zoom > 1.9f && zoom < 2.1f) {
    int left = x - 20 < 0 ? 0 : x - 20;
    if (left > the_screen().w - 40) left = the_screen().w - 40;
    if (measured(left, y - 20, 40)) return;
    for (int r = 0; r < 40; r++)
      for (int c = 0; c < 40; c++) logo_pixel(px, left + c, y - 20 + r, img[(r >> 1) * 20 + (c >> 1)]);
    return;
  }
  // Zoomed titles settle at 2 x the text scale: within 0.1 of a whole scale
  // there, each image pixel is an even k x k block.
  int k = (int)(zoom + 0.5f);
  if (draw.layout.textscale > 1 && k > 2 && zoom > k - 0.1f && zoom < k + 0.1f) {
    int size = 20 * k;
    int left = x - size / 2 < 0 ? 0 : x - size / 2;
    if (left > the_screen().w - size) left = the_screen().w - size;
    if (measured(left, y - size / 2, size)) return;
    for (int r = 0; r < size; r++)
      for (int c = 0; c < size; c++) logo_pixel(px, left + c, y - size / 2 + r, img[(r / k) * 20 + c / k]);
    return;
  }
  int size = (int)(20.0f * zoom);
  if (size < 1) return;
  int half = size / 2;
  int left = x - half < 0 ? 0 : x - half;
  if (left > the_screen().w - size) left = the_screen().w - size;
  if (measured(left, y - half, size)) return;
  float inv = 1.0f / zoom;
  float sy = 0.0f;
  for (int r = 0; r < size; r++, sy += inv) {
    int iy = (int)sy > 19 ? 19 : (int)sy;
    float sx = 0.0f;
    for (int c = 0; c < size; c++, sx += inv) {
      int ix = (int)sx > 19 ? 19 : (int)sx;
      logo_pixel(px, left + c, y - half + r, img[iy * 20 + ix]);
    }
  }
}
