// Fonts: the sizes chosen by screen size, glyph widths and blank cells, and
// the printers' clipping at both screen edges.
#include "draw/render.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/text.h"

namespace {

int glyph(char c) { return (int)(strchr(fntab, c) - fntab); }

// Checks screen columns [c0, c1) of rows y .. y + fontheight - 1 against the
// glyph of c (or a blank cell for g < 0) whose left edge is at x0.
void expect_cell(text_screen &s, int x0, int y, int g, int c0, int c1, const char *what) {
  for (int r = 0; r < font.fontheight; r++)
    for (int c = c0; c < c1; c++) {
      uint16_t want = g < 0 ? shade_palette[4] : shade_palette[font.fdat[r * font.fm + font.foffs[g] + c - x0]];
      ASSERT_EQ(s.px(c, y + r), want) << what << " row " << r << " column " << c;
    }
}

TEST(TextInit, SizesFollowTheScreen) {
  struct {
    int w, h;
    int fh, sp, w_, h_, aw, brd;
  } cases[] = {
      {320, 240, 12, 4, 180, 96, 158, 4}, {256, 192, 12, 4, 166, 88, 142, 4},
      {319, 399, 12, 4, 166, 88, 142, 4}, {2000, 192, 12, 4, 180, 96, 158, 4},
      {640, 480, 24, 8, 360, 192, 316, 8}, {600, 400, 24, 8, 360, 192, 316, 8},
      {256, 400, 12, 4, 166, 88, 142, 4},  // the stage of a narrow screen is low: small text
      {1920, 1080, 48, 16, 720, 384, 632, 16}, {3840, 2160, 96, 32, 1440, 768, 1264, 32},  // zoomed
  };
  for (auto &k : cases) {
    text_screen s(k.w, k.h);
    ASSERT_TRUE(s.ok);
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
    EXPECT_EQ(font.fontheight, k.fh);
    EXPECT_EQ(font.spcw, k.sp);
    EXPECT_EQ(font.fm, font.foffs[54]);
    EXPECT_EQ(font.fdat == nullptr, false);
    EXPECT_EQ(font.tbw, k.w_);
    EXPECT_EQ(font.tbh, k.h_);
    EXPECT_EQ(font.tbaw, k.aw);
    EXPECT_EQ(font.tbbrd, k.brd);
  }
}

TEST(Measuring, WidthsAndBlankCells) {
  struct {
    int h;  // screen height: 240 small font, 480 big
    int c;
    int width;
  } cases[] = {
      {480, 'a', 16}, {240, 'a', 8}, {480, 'i', 6}, {240, 'i', 4}, {480, 'w', 22},
      {240, 'w', 10}, {480, ',', 7}, {240, ',', 3}, {480, '@', 19}, {240, '@', 11},
      {480, ' ', 8},  {240, ' ', 4}, {240, 'N', 4}, {240, '\n', 4}, {240, '{', 4},
      {240, '^', 4},  {240, 0xe9, 4}, {480, '|', 8},
  };
  for (auto &k : cases) {
    text_screen s(k.h * 4 / 3, k.h);
    EXPECT_EQ(charwidth(k.c), k.width) << "char " << k.c << " at height " << k.h;
  }
  text_screen s(320, 240);
  EXPECT_EQ(textlen(""), 0);
  EXPECT_EQ(textlen("     "), 5 * 4);
  EXPECT_EQ(textlen("Now"), 4 + 9 + 10);
  EXPECT_EQ(textlen("\xc3\xa9t\xc3\xa9"), 4 * 4 + 7);
}

// From 960 rows of stage up, the big font is zoomed by a whole factor,
// every glyph pixel a square block of its original shade.
TEST(Printing, ZoomedFontIsTheBigFontInBlocks) {
  text_screen big(640, 480);
  std::vector<uint16_t> one;
  textprint(3, 2, "aw,", shade_palette);
  int w1 = textlen("aw,");
  one = big.rows(2, 2 + 24);
  text_screen zoomed(1920, 1440);  // text scale 3
  ASSERT_EQ(draw.layout.textscale, 3);
  const screen_context &c = the_screen();  // what the layers read of the layout
  EXPECT_EQ(c.text_scale, 3);
  EXPECT_EQ(c.stage_unit, 1920);
  EXPECT_EQ(c.stage_rows, 1440);
  EXPECT_EQ(c.stage_top, 0);
  EXPECT_EQ(textlen("aw,"), 3 * w1);
  EXPECT_EQ(font.fontheight, 72);
  textprint(9, 6, "aw,", shade_palette);
  std::vector<uint16_t> three = zoomed.rows(6, 6 + 72);
  for (int y = 0; y < 72; y++)
    for (int x = 0; x < 3 * w1; x++)
      ASSERT_EQ(three[(size_t)y * 1920 + 9 + x], one[(size_t)(y / 3) * 640 + 3 + x / 3]) << x << "," << y;
}

TEST(Printing, NowIsABlankThenOw) {
  text_screen s(320, 240);
  textprint(0, 5, "Now", shade_palette);
  expect_cell(s, 0, 5, -1, 0, 4, "blank N");
  expect_cell(s, 4, 5, glyph('o'), 4, 13, "o");
  expect_cell(s, 13, 5, glyph('w'), 13, 23, "w");
  EXPECT_EQ(s.px(23, 5), draw_screen::paper) << "nothing after the string";
  EXPECT_EQ(s.px(0, 4), draw_screen::paper) << "nothing above the line";
  EXPECT_EQ(s.px(0, 5 + 12), draw_screen::paper) << "nothing below the line";
}

TEST(Printing, LeftEdgeClipsCleanly) {
  text_screen s(320, 240);
  // "abc" from -10: 'a' (8 wide) lies wholly left of the screen but still
  // advances the pen; 'b' shows its columns 2..6 at 0..4.
  textprint(-10, 0, "abc", shade_palette);
  expect_cell(s, -2, 0, glyph('b'), 0, 5, "clipped b");
  expect_cell(s, 5, 0, glyph('c'), 5, 14, "c");
  EXPECT_EQ(s.px(14, 0), draw_screen::paper);

  s.clear();
  textprint(-3, 0, "a", shade_palette);
  expect_cell(s, -3, 0, glyph('a'), 0, 5, "a keeps its place");
}

TEST(Printing, RightEdgeCutsAtTheLastColumn) {
  text_screen s(320, 240, 330);  // 10 pad pixels past each row
  textprint(315, 0, "abc", shade_palette);
  expect_cell(s, 315, 0, glyph('a'), 315, 320, "a cut");
  for (int r = 0; r < 12; r++)
    for (int c = 320; c < 330; c++) ASSERT_EQ(s.px(c, r), draw_screen::pad_value) << r << "," << c;

  s.clear();
  textprint(320, 0, "abc", shade_palette);  // starting at the edge draws nothing
  textprint(400, 0, "abc", shade_palette);
  for (int r = 0; r < 12; r++) ASSERT_EQ(s.px(319, r), draw_screen::paper);
}

TEST(Printing, BoxPrintNeedsABitmap) {
  text_screen s(320, 240);
  ASSERT_EQ(textbox.tbab, nullptr);
  textboxprint(0, 0, "abc");  // must not crash or draw
  EXPECT_EQ(s.px(0, 0), draw_screen::paper);
}

TEST(Sparkle, LevelsBoundTheShades) {
  text_screen s(320, 240);
  const char *str = "hello, world";
  int w = textlen(str);
  struct {
    int level, lo, hi;  // every pixel's shade s' satisfies min(s, lo) <= s' <= min(s, hi)
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {8, 0, 7}, {16, 0, 15}, {20, 4, 15}, {31, 15, 15}};
  for (auto &k : cases) {
    s.clear();
    textprintfade(0, 0, k.level, str, shade_palette);
    int x0 = 0;
    for (const char *p = str; *p; x0 += charwidth(*p), p++) {
      int g = strchr(fntab, *p) ? glyph(*p) : -1;
      for (int r = 0; r < 12; r++)
        for (int c = 0; c < charwidth(*p); c++) {
          int got = s.px(x0 + c, r) - 0x104;
          int shade = g < 0 ? 0 : font.fdat[r * font.fm + font.foffs[g] + c] - 4;
          ASSERT_GE(got, std::min(shade, k.lo)) << "level " << k.level;
          ASSERT_LE(got, std::min(shade, k.hi)) << "level " << k.level;
        }
    }
    EXPECT_EQ(s.px(w, 0), draw_screen::paper);
  }
  // Full level is the plain print.
  s.clear();
  textprintfade(-5, 0, 31, str, shade_palette);
  std::vector<uint16_t> faded = s.rows(0, 12);
  s.clear();
  textprint(-5, 0, str, shade_palette);
  EXPECT_EQ(faded, s.rows(0, 12));
}

}  // namespace
