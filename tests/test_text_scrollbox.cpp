// The scroll box: rows drawn while it opens, the narrow layout, the text
// window, knob drags, arrow scrolling, the close button, and clipping.
#include <gtest/gtest.h>

#include <string>

#include "draw/render.h"
#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/scrollbox.h"
#include "text/text.h"
#include "tools/lib/text_assets.h"

namespace {

const text_assets &A = text_asset_tables();

struct box_screen : text_screen {
  box_screen(int w, int h, int pitch = 0) : text_screen(w, h, pitch) {
    textbox.tbx = 20, textbox.tby = 30, textbox.tbpressed = 0, textbox.tbyo = 0;
  }
  int pointerx = -1000, pointery = -1000;  // away from the box
  void draw(float scale) { render_scrollbox(scale, 5, 21, 20, 22, pointerx, pointery); }
  // A tick of the box at this scale, then its frame.
  void tick_and_draw(float scale) {
    textbox_hold_step(scale);
    draw(scale);
  }
};

// The rows of the screen, between x0 and x1, that carry the box's layer.
std::string box_rows(draw_screen &s, int x0, int x1) {
  int first = -1, last = -1;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = x0; x < x1; x++)
      if (s.layer(x, y) == 5) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return std::to_string(first) + ".." + std::to_string(last);
}

// Screen row y against sampled row srcrow of an edge image, for the output
// columns left of the arrows (0 .. 159 of the small box).
void expect_edge_row(box_screen &s, const uint8_t *img, int srcrow, int y) {
  for (int c = 0; c < 160; c++) {
    uint8_t b = img[srcrow * 360 + 2 * c];
    int x = textbox.tbx + c;
    if (b == 20) {
      ASSERT_EQ(s.layer(x, y), 0) << "transparent at " << c << " of source row " << srcrow;
      ASSERT_EQ(s.px(x, y), draw_screen::paper);
    } else {
      ASSERT_EQ(s.px(x, y), draw.pal[b]) << "column " << c << " of source row " << srcrow;
      ASSERT_EQ(s.layer(x, y), 5);
      ASSERT_EQ(s.id(x, y), 22);
    }
  }
}

TEST(ScrollBox, QuarterOpen) {
  box_screen s(320, 240);
  textbox.tbpressed = 3;  // no arrows yet: holding one does not scroll
  textbox_layout(A.othertexts[0]);
  s.tick_and_draw(0.25f);  // n = 24
  EXPECT_EQ(box_rows(s, 0, 320), std::to_string(textbox.tby + 36) + ".." + std::to_string(textbox.tby + 59));
  EXPECT_EQ(textbox.tbvis, 16);
  EXPECT_EQ(textbox.tbyo, 0);
  // No body rows: the first 12 sampled rows of the upper edge, then the last
  // 12 of the lower edge (source rows 11, 13, .., 33). The text covers
  // columns 4 .. 161 of rows 4 .. 19; compare the edges outside it.
  for (int r = 0; r < 4; r++) expect_edge_row(s, A.sboxtop, 2 * r, textbox.tby + 36 + r);
  for (int k = 8; k < 12; k++) expect_edge_row(s, A.sboxbot, 2 * (5 + k) + 1, textbox.tby + 48 + k);
  for (int r = 4; r < 20; r++)
    for (int c = 0; c < 158; c++) ASSERT_EQ(s.px(textbox.tbx + 4 + c, textbox.tby + 36 + r), textbox.tbab[(r - 4) * 158 + c]);
}

TEST(ScrollBox, HalfOpen) {
  box_screen s(320, 240);
  s.draw(0.5f);  // n = 48: 17 upper-edge rows, 14 body rows, 17 lower-edge rows
  EXPECT_EQ(box_rows(s, 0, 320), std::to_string(textbox.tby + 24) + ".." + std::to_string(textbox.tby + 71));
  for (int r = 0; r < 17; r++) expect_edge_row(s, A.sboxtop, 2 * r, textbox.tby + 24 + r);
  for (int r = 0; r < 14; r++)
    for (int c = 0; c < 180; c += 7) {
      ASSERT_EQ(s.layer(textbox.tbx + c, textbox.tby + 41 + r), 5);
      if (c < 160) {
        ASSERT_EQ(s.id(textbox.tbx + c, textbox.tby + 41 + r), 22) << c;  // the knob is further right
      }
    }
  for (int r = 0; r < 17; r++) expect_edge_row(s, A.sboxbot, 2 * r + 1, textbox.tby + 55 + r);
  EXPECT_EQ(textbox.tbstop, textbox.tby + 24 + 21);
  EXPECT_EQ(textbox.tbsch, 6);
  EXPECT_EQ(textbox.tbscx, textbox.tbx + 169);
  EXPECT_EQ(textbox.tbscy, textbox.tbstop) << "no bitmap: the knob stays at the top";
  EXPECT_EQ(s.id(textbox.tbscx, textbox.tbscy), 20);
}

TEST(ScrollBox, NarrowBoxOn256x192) {
  box_screen s(256, 192);
  ASSERT_EQ(font.tbw, 166);
  s.draw(1.0f);
  EXPECT_EQ(box_rows(s, 0, 256), std::to_string(textbox.tby) + ".." + std::to_string(textbox.tby + 95)) << "drawn 96 high";
  int y = textbox.tby + 50;
  EXPECT_EQ(s.layer(textbox.tbx + 165, y), 5);
  EXPECT_EQ(s.layer(textbox.tbx + 166, y), 0);
  // Output columns 80 .. 93 are skipped: column 80 shows source column 2 * 94.
  int r = 3;
  EXPECT_EQ(s.px(textbox.tbx + 80, textbox.tby + r), draw.pal[A.sboxtop[2 * r * 360 + 2 * 94]]);
  EXPECT_EQ(textbox.tbscx, textbox.tbx + 155);
  // The close button shows while the pointer is over the box; the lowest 8
  // drawn rows do not count (tbh is 88).
  s.pointerx = textbox.tbx + 10, s.pointery = textbox.tby + 88;
  s.clear();
  s.draw(1.0f);
  EXPECT_EQ(s.id(textbox.tbx + 10, textbox.tby + 10), 22);
  s.pointery = textbox.tby + 87;
  s.clear();
  s.draw(1.0f);
  EXPECT_EQ(s.id(textbox.tbx + 10, textbox.tby + 10), 21);
  EXPECT_EQ(s.px(textbox.tbx + 4 + 3, textbox.tby + 4 + 5), draw.pal[A.sboxclos[10 * 24 + 6]]);
}

TEST(ScrollBox, PressedCloseShowsAnywhere) {
  box_screen s(640, 480);
  s.draw(1.0f);
  EXPECT_EQ(s.id(textbox.tbx + 20, textbox.tby + 20), 22) << "pointer away: no button";
  textbox.tbpressed = 1;
  s.clear();
  s.draw(1.0f);
  EXPECT_EQ(s.id(textbox.tbx + 20, textbox.tby + 20), 21);
  EXPECT_EQ(s.px(textbox.tbx + 8 + 11, textbox.tby + 8 + 3), draw.pal[A.sboxclosp[3 * 24 + 11]]);
}

struct long_text {
  std::string t;
  long_text() {
    for (int i = 0; i < 40; i++) t += "line " + std::to_string(i) + "\n";
  }
};

TEST(ScrollBox, TextWindowFollowsTheOffset) {
  box_screen s(320, 240);
  long_text lt;
  textbox_layout(lt.t.c_str());
  ASSERT_EQ(textbox.used_rows, 40 * 12);
  textbox.tbyo = 5;
  s.draw(1.0f);
  EXPECT_EQ(textbox.tbvis, 84) << "seven whole lines";
  for (int i = 0; i < textbox.tbvis; i++)
    for (int c = 0; c < font.tbaw; c++)
      ASSERT_EQ(s.px(textbox.tbx + 4 + c, textbox.tby + 4 + i), textbox.tbab[(5 + i) * font.tbaw + c]) << "row " << i;
  EXPECT_EQ(textbox.tbscy, textbox.tbstop + textbox.tbsch * 5 / (480 + 24 - 84));
}

TEST(ScrollBox, KnobDragLimits) {
  box_screen s(320, 240);
  long_text lt;
  textbox_layout(lt.t.c_str());
  s.draw(1.0f);
  ASSERT_EQ(textbox.tbsch, 54);
  int range = textbox.used_rows + 24 - textbox.tbvis;
  struct {
    int dy, want;  // pointer row relative to tbstop
  } cases[] = {{-30, 0}, {0, 0}, {27, 27 * range / 54}, {53, 53 * range / 54},
               {54, 53 * range / 54}, {500, 53 * range / 54}};
  for (auto &k : cases) {
    textbox_drag(textbox.tbstop + k.dy);
    EXPECT_EQ(textbox.tbyo, k.want) << k.dy;
  }
  // A text that fits: drags pin the offset to 0.
  textbox_layout("short");
  s.draw(1.0f);
  textbox.tbyo = 9;
  textbox_drag(textbox.tbstop + 40);
  EXPECT_EQ(textbox.tbyo, 0);
  // No track (the box is not open enough): nothing changes.
  textbox_layout(lt.t.c_str());
  s.draw(0.4f);
  ASSERT_LE(textbox.tbsch, 0);
  textbox.tbyo = 9;
  textbox_drag(textbox.tbstop + 40);
  EXPECT_EQ(textbox.tbyo, 9);
}

TEST(ScrollBox, ArrowsScrollWithinRange) {
  box_screen s(320, 240);
  long_text lt;
  textbox_layout(lt.t.c_str());
  int range = textbox.used_rows + 24 - 84;
  textbox.tbpressed = 3;
  s.tick_and_draw(1.0f);
  EXPECT_EQ(textbox.tbyo, 3) << "fontheight / 4 a tick";
  s.draw(1.0f);
  EXPECT_EQ(textbox.tbyo, 3) << "drawing the held arrow scrolls nothing";
  for (int i = 0; i < 300; i++) s.tick_and_draw(1.0f);
  EXPECT_EQ(textbox.tbyo, range) << "stops 24 rows past the text's end";
  // The pressed arrow is drawn over the lower edge, screen only.
  EXPECT_EQ(s.px(textbox.tbx + 162 + 7, textbox.tby + 96 - 17 + 6), draw.pal[A.sboxdownp[12 * 28 + 14]]);
  textbox.tbpressed = 2;
  for (int i = 0; i < 300; i++) s.tick_and_draw(1.0f);
  EXPECT_EQ(textbox.tbyo, 0);
  EXPECT_EQ(s.px(textbox.tbx + 162 + 7, textbox.tby + 5 + 6), draw.pal[A.sboxupp[12 * 28 + 14]]);
  // A short text scrolls down by at most max(0, used_rows + 24 - tbvis).
  textbox_layout("line\nline\nline\nline\nline\nline\nline");  // 84 rows
  textbox.tbpressed = 3;
  for (int i = 0; i < 100; i++) s.tick_and_draw(1.0f);
  EXPECT_EQ(textbox.tbyo, 84 + 24 - 84);
  textbox.tbpressed = 2;
  s.tick_and_draw(1.0f);
  EXPECT_EQ(textbox.tbyo, 21);
}

// The window showed seven and a third lines, a line cut in half at its
// foot. It holds whole lines at every text size (the page's floor on the
// line height included), the rows under them are white body, and the
// arrows still scroll to the text's last line, which ends the window on a
// whole line too.
TEST(ScrollBox, WindowHoldsWholeLines) {
  struct {
    int w, h, floor;
  } screens[] = {{256, 192, 0}, {320, 240, 0}, {640, 480, 0}, {1920, 1080, 0},
                 {3840, 2160, 0}, {1170, 2532, 48}, {720, 1280, 32}};
  long_text lt;
  for (const auto &c : screens) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " floor " + std::to_string(c.floor));
    the_screen().text_line_floor = c.floor;
    box_screen s(c.w, c.h);
    ASSERT_TRUE(s.ok);
    textbox_layout(lt.t.c_str());
    s.draw(1.0f);
    EXPECT_EQ(textbox.tbvis % font.fontheight, 0) << textbox.tbvis << " rows of " << font.fontheight << "-row lines";
    EXPECT_GE(textbox.tbvis, 7 * font.fontheight);
    int inset = font.tbw > 180 ? 8 * draw.layout.textscale : 4;
    int ox = textbox.tbx + inset, foot = textbox.tby + inset + textbox.tbvis;
    for (int y = foot; y < textbox.tbstop + textbox.tbsch - 1; y++)
      for (int x = ox; x < ox + font.tbaw; x++) ASSERT_EQ(s.px(x, y), draw.pal[4]) << "a part line at row " << y;
    textbox.tbyo = textbox.used_rows - textbox.tbvis - font.fontheight / 2;  // near the end, off a line
    textbox.tbpressed = press_down;
    for (int i = 0; i < 200 && textbox.tbyo < textbox.used_rows; i++) s.tick_and_draw(1.0f);
    EXPECT_GE(textbox.tbyo + textbox.tbvis, textbox.used_rows) << "the last line is never shown";
    EXPECT_EQ(textbox.tbyo % font.fontheight, 0) << "at the end the window starts on a whole line";
    textbox.tbpressed = press_none;
    textbox_reset();
  }
  the_screen().text_line_floor = 0;
}

TEST(ScrollBox, ClippedToTheScreen) {
  // A wide and low window: the horizon clamp may put the box above the top
  // edge, and it may reach past the right edge. The visible part is the
  // same, pixel for pixel, as the box drawn where it fits.
  box_screen s(2000, 192, 2010);
  long_text lt;
  textbox_layout(lt.t.c_str());
  textbox.tbyo = 30;
  textbox.tbx = 1700, textbox.tby = 50;
  s.pointerx = 1710, s.pointery = 60;
  s.draw(1.0f);
  std::vector<uint16_t> px;
  std::vector<uint8_t> ids, lay;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) px.push_back(s.px(x, y)), ids.push_back(s.id(x, y)), lay.push_back(s.layer(x, y));
  s.clear();
  textbox.tbx = 1900, textbox.tby = -30;
  s.pointerx = 1910, s.pointery = -20;
  s.draw(1.0f);
  for (int y = 0; y < 66; y++)
    for (int x = 1900; x < 2000; x++) {
      size_t ref = (size_t)(y + 80) * the_screen().w + x - 200;
      ASSERT_EQ(s.px(x, y), px[ref]) << x << "," << y;
      ASSERT_EQ(s.id(x, y), ids[ref]) << x << "," << y;
      ASSERT_EQ(s.layer(x, y), lay[ref]) << x << "," << y;
    }
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 2000; x < 2010; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value) << x << "," << y;
  // Off the left edge too.
  s.clear();
  textbox.tbx = -100, textbox.tby = 10;
  s.draw(1.0f);
  EXPECT_EQ(s.layer(0, 60), 5);
  EXPECT_EQ(s.layer(80, 60), 0);
}

}  // namespace
