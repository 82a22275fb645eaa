// The night sky, sunrise and sunset blends, and the sun.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "draw/render.h"
#include "scene/render.h"
#include "support/draw_screen.h"

namespace {

// The sky colour of every row of bg, checking that the row is one colour.
std::vector<uint16_t> bg_rows() {
  std::vector<uint16_t> rows;
  for (int y = 0; y < the_screen().h; y++) {
    // Rows are draw.rs pixels apart, which can be more than the screen's width, so the width must
    // not be used to step down bg.
    const uint16_t *p = draw.bg + (size_t)y * draw.rs;
    for (int x = 1; x < the_screen().w; x++) EXPECT_EQ(p[x], p[0]) << "row " << y << " is not flat";
    rows.push_back(p[0]);
  }
  return rows;
}

// The exact colour of every sky row after `paint`, from one run in each 8-8
// layout with the same random seed.
template <class F>
std::vector<rgb8> sky_after(int w, int h, F paint) {
  std::vector<uint16_t> in[2];
  // A 16-bit pixel in an 8-8 layout has room for only two whole channels, so it takes both runs to
  // give exact_rgb all three without rounding.
  const pixel_masks masks[2] = {rg88, gb88};
  for (int k = 0; k < 2; k++) {
    // The seed must be set before the screen is made: the night sky and its noise are already in
    // bg when paint runs. Reseeding in each pass gives both layouts the same noise, without which
    // their channels could not be joined.
    srand(5);
    draw_screen s(w, h, 0, masks[k]);
    EXPECT_TRUE(s.ok);
    paint();
    in[k] = bg_rows();
  }
  std::vector<rgb8> rows;
  for (int y = 0; y < h; y++) rows.push_back(exact_rgb(in[0][y], in[1][y]));
  return rows;
}

// The expected day colour of row y, in 8.8 fixed point. The step per row is divided first and so
// truncated: at h = 240 red climbs 224 a row, and row 239 gives (11520 + 239 * 224) >> 8 = 254,
// not 255.
rgb8 day(int y, int h) {
  return {(0x2D00 + y * (0xD200 / h)) >> 8, (0xE100 + y * (0x1E00 / h)) >> 8,
          (0xF500 + y * (0xA00 / h)) >> 8};
}

TEST(NightSky, GradientMirroredAboutTheMiddleWithNoise) {
  std::vector<rgb8> sky = sky_after(320, 240, [] {});
  ASSERT_EQ(sky.size(), 240u);
  // Row k and row 239 - k share the base (k * step) >> 8, each plus 0..3.
  for (int k = 0; k < 120; k++) {
    // The steps truncate to 181, 17 and 138, so k = 119 gives 21539 >> 8 = 84, 2023 >> 8 = 7 and
    // 16422 >> 8 = 64.
    rgb8 base = {(k * (0x5500 / 120)) >> 8, (k * (0x800 / 120)) >> 8, (k * (0x4100 / 120)) >> 8};
    for (int row : {k, 239 - k}) {
      const rgb8 &c = sky[row];
      EXPECT_TRUE(c.r >= base.r && c.r <= base.r + 3 && c.g >= base.g && c.g <= base.g + 3 &&
                  c.b >= base.b && c.b <= base.b + 3)
          << "row " << row << " " << c << " base " << base;
    }
  }
  // The middle rows reach a dark purple, (84, 7, 64) plus noise.
  for (int row : {119, 120}) {
    const rgb8 &c = sky[row];
    EXPECT_TRUE(c.r >= 84 && c.r <= 87 && c.g >= 7 && c.g <= 10 && c.b >= 64 && c.b <= 67)
        << "row " << row << " " << c;
  }
  // skyrgb is what bg shows.
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  std::vector<uint16_t> rows = bg_rows();
  for (int y = 0; y < the_screen().h; y++)
    EXPECT_EQ(rows[y], s.rgb(draw.skyrgb[3 * y], draw.skyrgb[3 * y + 1], draw.skyrgb[3 * y + 2])) << y;
}

TEST(NightSky, OddHeightMiddleRowContinuesTheGradient) {
  draw_screen s(64, 241);
  ASSERT_TRUE(s.ok);
  // With 241 rows, row 120 has no mirror partner. It is compared exactly, with no allowance for
  // noise: 120 * 181 = 21720, and 21720 >> 8 = 84.
  EXPECT_EQ(draw.skyrgb[3 * 120], (120 * (0x5500 / 120)) >> 8);
  EXPECT_EQ(draw.skyrgb[3 * 120 + 1], (120 * (0x800 / 120)) >> 8);
  EXPECT_EQ(draw.skyrgb[3 * 120 + 2], (120 * (0x4100 / 120)) >> 8);
}

TEST(DaySky, FirstAndLastRowsAndBothWaysToIt) {
  struct day_case {
    const char *name;
    void (*paint)();
  } cases[] = {
      {"sunrise(256)", [] { sunrise(256); }},
      {"sunset(256)", [] { sunset(256); }},
  };
  for (const auto &c : cases) {
    std::vector<rgb8> sky = sky_after(320, 240, c.paint);
    EXPECT_EQ(sky[0], (rgb8{45, 225, 245})) << c.name;
    EXPECT_EQ(sky[239], (rgb8{254, 254, 254})) << c.name;
    // A weight of 256 leaves nothing of the night, so its noise is gone and the rows can be
    // compared exactly.
    for (int y = 0; y < 240; y++) EXPECT_EQ(sky[y], day(y, 240)) << c.name << " row " << y;
  }
  EXPECT_EQ(0xD200 / 240, 224);
  EXPECT_EQ(0x1E00 / 240, 32);
  EXPECT_EQ(0xA00 / 240, 10);
}

TEST(Sunrise, BlendsNightIntoDay) {
  // Halfway, each channel is (day * 128 + night * 128) >> 8.
  std::vector<rgb8> night = sky_after(320, 240, [] {});
  // This run starts from the same seed as the one above, so night holds the very noise that was
  // blended in here.
  std::vector<rgb8> half = sky_after(320, 240, [] { sunrise(128); });
  for (int y = 0; y < 240; y += 17) {
    rgb8 d = day(y, 240);
    // The products are added before the shift. For a day red of 45 and a night red of 1 that gives
    // (5760 + 128) >> 8 = 23, while shifting each alone would give 22.
    rgb8 want = {(d.r * 128 + night[y].r * 128) >> 8, (d.g * 128 + night[y].g * 128) >> 8,
                 (d.b * 128 + night[y].b * 128) >> 8};
    EXPECT_EQ(half[y], want) << "row " << y;
  }
  // At 0 the night sky comes back exactly, padding of wide rows untouched.
  draw_screen s(100, 75, 110);
  ASSERT_TRUE(s.ok);
  // bss counts bytes, hence the halving; the copy spans whole rows, padding included.
  std::vector<uint16_t> before(draw.bg, draw.bg + draw.bss / 2);
  // Changing the sky first makes sunrise(0) prove that it restores the night, which it would not
  // if bg were still untouched.
  sunrise(200);
  sunrise(0);
  EXPECT_EQ(std::vector<uint16_t>(draw.bg, draw.bg + draw.bss / 2), before);
}

TEST(Sunset, DarkensThePaletteFromTheSourceAndTheSky) {
  std::vector<uint16_t> pal_in[2];
  const pixel_masks masks[2] = {rg88, gb88};
  for (int k = 0; k < 2; k++) {
    draw_screen s(64, 48, 0, masks[k]);
    ASSERT_TRUE(s.ok);
    draw.spal[1][0] = 32, draw.spal[1][1] = 192, draw.spal[1][2] = 32;  // the risen ground
    // At 128 each source channel is halved and rounded down: the ground's 192 becomes 96, and a
    // full 255 becomes 127.
    sunset(128);
    pal_in[k].assign(draw.pal, draw.pal + 55);
    draw.spal[1][0] = draw.spal[1][1] = draw.spal[1][2] = 0;
  }
  struct fade_case {
    int i;
    rgb8 want;
  } cases[] = {
      {0, {0, 0, 0}},       {1, {16, 96, 16}},   {2, {127, 127, 0}}, {4, {127, 127, 127}},
      {22, {119, 93, 0}},   {23, {127, 127, 93}}, {54, {12, 86, 111}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(exact_rgb(pal_in[0][c.i], pal_in[1][c.i]), c.want) << "pal[" << c.i << "]";

  draw_screen s(64, 48);
  ASSERT_TRUE(s.ok);
  sunset(0);
  for (int i = 0; i < 55; i++) EXPECT_EQ(draw.pal[i], 0) << "pal[" << i << "]";
  for (uint16_t row : bg_rows()) EXPECT_EQ(row, 0);
}

// ---------------------------------------------------------------- sun

TEST(Sun, RaysTurnAboutTheCentreAndAllOfItAnswers19) {
  draw_screen s(200, 150);
  ASSERT_TRUE(s.ok);
  shape_point rays[32] = {};
  // Rays as the sunrise sets them up: inner 9, outer 15.3.
  float a = 0;
  // Eight steps of a quarter pi make the full turn, and each ray spans half its step, leaving an
  // equal gap before the next.
  for (int k = 0; k < 8; k++, a += 0.7853982f) {
    const double r = 9, R = 15.3, b = a + 0.39269908;
    // The corners run round the outline, outer pair then inner pair reversed, so the four-sided
    // shape does not cross itself.
    const double c[4][2] = {{R * std::cos(a), R * std::sin(a)}, {R * std::cos(b), R * std::sin(b)},
                            {r * std::cos(b), r * std::sin(b)}, {r * std::cos(a), r * std::sin(a)}};
    for (int j = 0; j < 4; j++) {
      rays[4 * k + j].x = (float)c[j][0];
      rays[4 * k + j].y = (float)c[j][1];
    }
  }
  render_sun(rays, 100, 70, 10, 0.0f);
  // With no turn a corner (x, y) lands at (sunx - y, (suny >> 8) + x).
  for (const shape_point &p : rays) {
    EXPECT_EQ(p.sx, (int)(100.0f - p.y)) << p.x << "," << p.y;
    EXPECT_EQ(p.sy, (int)(p.x + 70.0f)) << p.x << "," << p.y;
  }
  struct hit_case {
    const char *what;
    int x, y;
  } hits[] = {
      {"centre", 100, 70},
      {"disc edge", 100, 61},
      {"ray 0 past the disc", 98, 83},
      {"ray 2 past the disc", 87, 68},
  };
  for (const auto &h : hits) {
    EXPECT_EQ(s.id(h.x, h.y), 19) << h.what;
    EXPECT_EQ(s.layer(h.x, h.y), 1) << h.what;
    EXPECT_EQ(s.px(h.x, h.y), draw.pal[2]) << h.what;
  }
  // 17 pixels from the centre is more than the outer radius of 15.3.
  EXPECT_EQ(s.id(100, 70 + 17), 0) << "beyond the rays";
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) {
      // This checks both ways: a pixel with a layer must answer 19, and one without must answer 0.
      ASSERT_EQ(s.layer(x, y) ? 19 : 0, s.id(x, y));
    }
}

}  // namespace
