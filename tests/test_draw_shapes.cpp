// Plant, butterfly and cloud shapes and the volume bar: their scales, where
// they land on screen and what they write.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "draw/render.h"
#include "draw/shapes.h"
#include "scene/render.h"
#include "support/draw_screen.h"

namespace {

// Bounding box of the pixels whose layer is `layer` (any non-zero layer
// when 0); x0 > x1 when there are none.
struct bbox {
  // The inverted start values let std::min and std::max take the first matching pixel without a
  // special case. With no match they stay inverted, so lower-bound checks such as b.x0 >= 155
  // would pass on an empty box; check count first.
  int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
  int count = 0;
};

// The scan takes its width and height from the_screen(), so it covers the visible area only and
// leaves out the padding columns of a wider stride.
bbox layer_box(const draw_screen &s, int layer = 0) {
  bbox b;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) {
      int v = s.layer(x, y);
      // With a layer given, every other value is skipped; with 0, only empty pixels are. Layer 0
      // itself therefore cannot be measured.
      if (layer ? v != layer : v == 0) continue;
      b.x0 = std::min(b.x0, x);
      b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y);
      b.y1 = std::max(b.y1, y);
      b.count++;
    }
  return b;
}

// ---------------------------------------------------------------- scales

TEST(ShapeScale, At320Wide) {
  // The shape tables are global and take their scale from the current screen, so the draw_screen
  // has to exist before the cases below read them.
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  struct value_case {
    const char *name;
    double got, want, tol;
  } cases[] = {
      {"stopx", shapes.stopx, -12.32, 1e-4},
      {"stopy", shapes.stopy, -86.4, 1e-4},
      {"stalk[12].x (x factor 0.28)", shapes.stalk[12].x, -32 * 0.28, 1e-4},
      {"stalk[12].y (y factor 0.4)", shapes.stalk[12].y, -216 * 0.4, 1e-4},
      {"petal[8].y", shapes.petal[8].y, -56 * 0.33684208, 1e-4},
      {"petal[4].x", shapes.petal[4].x, 32 * 0.33684208, 1e-4},
      {"star[2].y", shapes.star[2].y, -32.5, 0},
      {"star[7].x", shapes.star[7].x, -22.5, 0},
      {"bfly[0].x", shapes.bfly[0].x, -48 * 0.26666667, 1e-4},
      {"bfly[65].x", shapes.bfly[65].x, -8 * 0.26666667, 1e-4},
      {"bbfly[0].y", shapes.bbfly[0].y, -104 * 0.16, 1e-4},
      {"clr1", shapes.clr1, 20, 0},
      {"clr2", shapes.clr2, 16, 0},
      {"clr3", shapes.clr3, 14, 0},
      {"clox1", shapes.clox1, 0, 0},
      {"cloy1", shapes.cloy1, -20, 0},
      {"clox2", shapes.clox2, -28, 0},
      {"cloy2", shapes.cloy2, -16, 0},
      {"clox3", shapes.clox3, 27, 0},
      {"cloy3", shapes.cloy3, -14, 0},
      {"cloudbot[1].x", shapes.cloudbot[1].x, 27, 0},
      {"cloudbot[1].y", shapes.cloudbot[1].y, -16, 0},
      {"cloudbot[3].x", shapes.cloudbot[3].x, -28, 0},
      {"cloudbot[3].y", shapes.cloudbot[3].y, 0, 0},
  };
  // A tolerance of 0 demands the exact value. That works for the star points because they are
  // exact in binary: -104 * 320 / 1024 = -32.5. The factors 0.28, 0.4 and 0.3368 are not, hence
  // 1e-4.
  for (const auto &c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.name;
  // The second table must be the finished first one times 0.6f, compared bit for bit. Scaling the
  // model points by 0.16 directly could round differently in the last place.
  for (int i = 0; i < 66; i++) {
    EXPECT_EQ(shapes.bbfly[i].x, shapes.bfly[i].x * 0.6f) << i;
    EXPECT_EQ(shapes.bbfly[i].y, shapes.bfly[i].y * 0.6f) << i;
  }
}

// Shapes scale with the width of a 4:3 screen of the same height, or with
// the screen's width when it is narrower than that.
TEST(ShapeScale, StarmaxAndCloudRadiiByUnit) {
  struct width_case {
    int w, h, starmax, clr1, clr2, clr3;
  } cases[] = {
      {256, 192, 15, 16, 12, 11}, {320, 240, 19, 20, 16, 14}, {640, 480, 38, 40, 32, 28},
      {1920, 1440, 115, 120, 96, 84}, {1920, 240, 19, 20, 16, 14}, {320, 1000, 19, 20, 16, 14},
  };
  // The width that counts is the smaller of w and h * 4 / 3: 1920x240 and 320x1000 both give 320
  // and so the same sizes. Fractions are cut off: clr2 at width 256 is 16 * 256 / 320 = 12.8,
  // stored as 12.
  for (const auto &c : cases) {
    draw_screen s(c.w, c.h);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(shapes.starmax, c.starmax) << c.w;
    EXPECT_EQ(shapes.clr1, c.clr1) << c.w;
    EXPECT_EQ(shapes.clr2, c.clr2) << c.w;
    EXPECT_EQ(shapes.clr3, c.clr3) << c.w;
  }
}

// ---------------------------------------------------------------- plants

TEST(Stalk, TopFollowsTheTruncatedRotation) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  struct top_case {
    const char *name;
    float sway, scale;
    int x, y, topx, topy;
  } cases[] = {
      {"upright", 0, 1, 160, 200, 148, 114},
      // -86.4 is cut to -86 before scaling: -258, not trunc(-259.2).
      {"scale 3", 0, 3, 160, 300, 124, 42},
      {"upside down", 3.14159265f, 1, 160, 100, 172, 186},
  };
  for (const auto &c : cases) {
    s.clear();
    // Upright at scale 1 the offset (-12.32, -86.4) is cut to (-12, -86), so a foot at (160, 200)
    // has its top at (148, 114). Turned by half a circle both signs flip, giving (172, 186) from
    // (160, 100).
    screen_pos top = draw_stalk(c.sway, c.scale, c.x, c.y, 0x5555, 1, 0, 0);
    EXPECT_EQ(top.x, c.topx) << c.name;
    EXPECT_EQ(top.y, c.topy) << c.name;
    EXPECT_EQ(s.spans(), "") << c.name << ": count 0 draws nothing";
  }
}

TEST(Stalk, GrowsFromTheFootAndLeavesComeLast) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  // The last argument is how many steps of the stalk are drawn. One step must stay within the 20
  // rows above the foot.
  draw_stalk(0, 1, 160, 200, 0x5555, 1, 7, 1);
  bbox foot = layer_box(s);
  EXPECT_EQ(foot.y1, 199);  // the foot row itself is the bottom corner's
  EXPECT_GE(foot.y0, 200 - 20);
  s.clear();
  draw_stalk(0, 1, 160, 200, 0x5555, 1, 7, 12);
  bbox stem = layer_box(s);
  s.clear();
  draw_stalk(0, 1, 160, 200, 0x5555, 1, 7, 18);
  bbox whole = layer_box(s);
  // Twelve steps already reach full height. The remaining six are leaves, which add width and
  // pixels but no height.
  EXPECT_EQ(stem.y0, whole.y0);
  // -96 * 0.28 = -26.88 is cut to -26, which puts the leaf tip at column 134.
  EXPECT_LE(whole.x0, 160 - 26);  // the lower leaf reaches x = -96 * 0.28
  EXPECT_GT(stem.x0, whole.x0);
  EXPECT_GT(whole.count, stem.count);
  EXPECT_EQ(s.id(160, 190), 7);
  // The span record is saved before clear() so that the drawing with an oversized count can be
  // compared with it span for span.
  std::string all = s.spans();
  s.clear();
  draw_stalk(0, 1, 160, 200, 0x5555, 1, 7, 1000);  // held to the table's 18
  EXPECT_EQ(s.spans(), all);
}

TEST(Petal, BoxHoldsEveryCornerAndPixel) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  struct petal_case {
    const char *name;
    float angle, xs, ys;
    int px, py;
    bool visible;
  } cases[] = {
      {"up", 0, 1, 1, 160, 120, true},
      {"turned and stretched", 2.0f, 1.5f, 0.7f, 100, 60, true},
      {"half off the left edge", 0.5f, 1, 1, 2, 100, true},
      {"wholly above and left", 1.0f, 1, 1, -500, -400, false},
  };
  for (const auto &c : cases) {
    s.clear();
    // The order is min x, max x, min y, max y. It goes in uninitialised, so draw_petal has to set
    // all four itself and not merely widen what it finds.
    int32_t box[4];
    draw_petal(box, std::cos(c.angle), std::sin(c.angle), c.xs, c.ys, c.px,
               c.py, 0x5555, 3, 9);
    EXPECT_LE(box[0], box[1]) << c.name;
    EXPECT_LE(box[2], box[3]) << c.name;
    // draw_petal leaves each corner's screen position in the shared petal table. It holds the last
    // petal drawn, so these checks must come before the next call.
    for (const shape_point &p : shapes.petal) {
      EXPECT_TRUE(p.sx >= box[0] && p.sx <= box[1] && p.sy >= box[2] && p.sy <= box[3])
          << c.name;
    }
    bbox b = layer_box(s, 3);
    EXPECT_EQ(b.count > 0, c.visible) << c.name;
    if (b.count) {
      // The box is not clipped to the screen, while the pixels are. A petal hanging over the left
      // or top edge has a negative minimum, so the lower bounds are raised to 0; the upper bounds
      // hold without such a clamp.
      EXPECT_GE(b.x0, std::max(0, (int)box[0])) << c.name;
      EXPECT_LE(b.x1, box[1]) << c.name;
      EXPECT_GE(b.y0, std::max(0, (int)box[2])) << c.name;
      EXPECT_LE(b.y1, box[3]) << c.name;
    }
  }
  // Straight up at scale 1 the tip (point 8) is 56 model units above the foot.
  draw_petal(nullptr, 1, 0, 1, 1, 160, 120, 0x5555, 3, 9);
  // 56 * 0.33684208 = 18.86 is cut to 18, so the tip lands on row 102. The call also shows that a
  // caller with no use for the box may pass null.
  EXPECT_EQ(shapes.petal[8].sx, 160);
  EXPECT_EQ(shapes.petal[8].sy, 120 - 18);
}

TEST(Petal, SetMinMaxWidensOnly) {
  struct widen_case {
    int sx, sy;
    int32_t want[4];
  } cases[] = {
      {15, 15, {10, 20, 10, 20}}, {5, 15, {5, 20, 10, 20}}, {25, 15, {10, 25, 10, 20}},
      {15, 3, {10, 20, 3, 20}},   {15, 30, {10, 20, 10, 30}}, {-7, 99, {-7, 20, 10, 99}},
  };
  // Each axis is handled on its own: (5, 15) moves only the left edge, while (-7, 99) moves the
  // left and bottom edges together. A point already inside changes nothing.
  for (const auto &c : cases) {
    int32_t box[4] = {10, 20, 10, 20};
    shape_point p{};
    p.sx = c.sx;
    p.sy = c.sy;
    setpetalminmax(box, &p);
    for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], c.want[i]) << c.sx << "," << c.sy;
  }
}

// Builds a flower with all eight petals attached and at full size. The head radius has 8
// fractional bits, hence the shift. Petal i gets id i + 1, because id 0 marks a pixel that belongs
// to nothing. Zero initialisation leaves wobbling off, so len and wid keep their 1.
flower_rec open_flower(int headr_px) {
  flower_rec f{};
  f.headr = headr_px << 8;
  f.scale = 1;
  for (int i = 0; i < 8; i++) {
    petal_rec &p = f.petals[i];
    p.attached = 1;
    p.len = p.wid = 1;
    p.id = i + 1;
  }
  return f;
}

TEST(Flower, PetalsPointClockwiseFromUpAndStoreTheirPlace) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  flower_rec f = open_flower(20);
  f.petals[3].wid = 0;         // not yet opening: placed but not drawn
  f.petals[5].attached = 0;    // plucked: neither drawn nor updated
  f.petals[5].angle = 99;
  f.petals[6].id = 0x10D;      // only the low byte is the hit id
  draw_flower(&f, 160, 120, 2, 17, 0x5555, 0x6666);

  float a = 0;
  // The angle is summed in float just as the expected values need it; i * 0.7853982f could differ
  // in the last bit and fail the exact comparison. The step sits in the loop header so that
  // skipping petal 5 still advances the angle for petals 6 and 7.
  for (int i = 0; i < 8; i++, a += 0.7853982f) {
    if (i == 5) continue;
    EXPECT_EQ(f.petals[i].angle, a) << i;
    EXPECT_EQ(f.petals[i].cosa, (float)std::cos((double)a)) << i;
  }
  EXPECT_EQ(f.petals[5].angle, 99);
  struct place_case {
    int petal, px, py;
  } places[] = {{0, 160, 101}, {2, 179, 120}, {4, 160, 139}, {6, 141, 120}, {3, 173, 133}};
  // With a 20 pixel head the petal feet lie 19 pixels from the centre, just inside the disc. Petal
  // 3 points down and right: 19 * 0.7071 = 13.4, cut to 13 on both axes, gives (173, 133).
  for (const auto &p : places) {
    EXPECT_EQ(f.petals[p.petal].px, p.px) << p.petal;
    EXPECT_EQ(f.petals[p.petal].py, p.py) << p.petal;
  }
  // Petal 0 above the head, petal 2 to the right; the head covers the centre.
  EXPECT_EQ(s.id(160, 101 - 10), 1);
  // Ten pixels beyond the foot is well inside a petal about 18 pixels long, so the probe does not
  // depend on how the edges round.
  EXPECT_EQ(s.id(179 + 10, 120), 3);
  EXPECT_EQ(s.id(141 - 10, 120), 0x0D);
  EXPECT_EQ(s.id(160, 120), 17);
  EXPECT_EQ(s.px(160, 120), 0x6666);
  // The ids are one above the petal index, so 4 and 6 stand for petals 3 and 5. ASSERT stops at
  // the first bad pixel instead of reporting thousands.
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) {
      ASSERT_NE(s.id(x, y), 4) << "petal 3 has no width yet";
      ASSERT_NE(s.id(x, y), 6) << "petal 5 is plucked";
      ASSERT_TRUE(s.layer(x, y) == 0 || s.layer(x, y) == 2);
    }
}

TEST(Flower, WobbleSetsLengthAndWidthAndASmallHeadIsNoDisc) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  flower_rec f = open_flower(0);
  f.headr = 255;  // radius 0: no disc, petal feet on the centre
  f.petals[1].wobbling = 1;
  f.petals[1].amp = 0.8f;
  f.petals[1].phase = 1.0f;
  draw_flower(&f, 100, 100, 2, 17, 0x5555, 0x6666);
  // Length and width swing in different phases: with amp 0.8 and phase 1, len is 0.8 * 0.841 + 1 =
  // 1.673 and wid is 1 - 0.8 * 0.540 = 0.568. draw_flower writes both back into the petal,
  // replacing the 1 set by open_flower.
  EXPECT_NEAR(f.petals[1].len, 0.8 * std::sin(1.0) + 1, 1e-6);
  EXPECT_NEAR(f.petals[1].wid, 0.8 * std::cos(1.0 + 3.14159265) + 1, 1e-6);
  EXPECT_EQ(f.petals[0].len, 1);  // not wobbling: left alone
  for (const petal_rec &p : f.petals) {
    EXPECT_EQ(p.px, 100);
    EXPECT_EQ(p.py, 100);
  }
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) ASSERT_NE(s.id(x, y), 17) << "no head disc";
}

TEST(Star, TipAndIdentifier) {
  struct star_case {
    int w;
    float size, angle;
    int x, y, tipx, tipy;
  } cases[] = {
      {320, 1, 0, 100, 100, 100, 100 - 32},  // trunc(104 * 320 / 1024)
      {640, 1, 0, 100, 100, 100, 100 - 65},
      {320, 2, 0, 100, 100, 100, 100 - 65},
      {320, 1, 3.14159265f, 100, 100, 100, 100 + 32},
  };
  for (const auto &c : cases) {
    draw_screen s(c.w, c.w * 3 / 4);
    ASSERT_TRUE(s.ok);
    draw_star(c.size, c.angle, c.x, c.y, 0x5555, 1);
    // The size is applied before the fraction is cut: 32.5 * 2 = 65, not 32 * 2 = 64. The stalk
    // does it the other way round, cutting first and scaling after.
    EXPECT_EQ(shapes.star[2].sx, c.tipx) << c.w << " size " << c.size;
    EXPECT_EQ(shapes.star[2].sy, c.tipy) << c.w << " size " << c.size;
    EXPECT_EQ(s.layer(c.x, c.y), 1);
    for (size_t i = 0; i < draw.se; i++) ASSERT_EQ(draw.click[i], 0) << "stars cannot be hit";
  }
}

// ---------------------------------------------------------------- butterfly

TEST(Butterfly, WingOrderAndSqueeze) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  // The wings go on separate layers so that each can be measured alone, although the whole
  // butterfly shares the hit id 101. The body counts with the right wing, which is why the right
  // ranges begin a few columns left of the foot.
  const int L = 120, R = 100;  // left-wing layer; body and right-wing layer
  struct wing_case {
    const char *name;
    float tilt, wing;
    int big;
    // Column range each layer must stay in at foot x = 160.
    int left_x0, left_x1, right_x0, right_x1;
  } cases[] = {
      // Right wing first at full width; the left one squeezed to 0.2.
      {"level, wings open", 0, 1, 0, 155, 160, 157, 181},
      // Left wing first; the right one squeezed.
      {"tilted right", 0.01f, 1, 0, 136, 160, 157, 165},
      // The second wing's factor is -0.3: mirrored onto the right side.
      {"level, half open", 0, 0.5f, 0, 160, 167, 157, 171},
      {"big, level", 0, 1, 1, 157, 160, 158, 173},
  };
  // The squeeze factors quoted above fit wing - 0.8: 1 gives 0.2 and 0.5 gives -0.3, where the
  // minus sign does the mirroring. A non-zero big yields the narrower shape, ending by column 173
  // instead of 181.
  for (const auto &c : cases) {
    s.clear();
    draw_butterfly(c.tilt, c.wing, 160, 120, R, L, 101, 0x1111, 0x2222, 0x3333, c.big);
    bbox left = layer_box(s, L), right = layer_box(s, R);
    // An empty box would satisfy all four range checks below, so both wings must first be shown to
    // have pixels.
    ASSERT_GT(left.count, 0) << c.name;
    ASSERT_GT(right.count, 0) << c.name;
    EXPECT_GE(left.x0, c.left_x0) << c.name;
    EXPECT_LE(left.x1, c.left_x1) << c.name;
    EXPECT_GE(right.x0, c.right_x0) << c.name;
    EXPECT_LE(right.x1, c.right_x1) << c.name;
    for (int y = 0; y < the_screen().h; y++)
      for (int x = 0; x < the_screen().w; x++)
        ASSERT_EQ(s.id(x, y), s.layer(x, y) ? 101 : 0) << c.name;
  }
  // Body, wing and pattern colours all show.
  s.clear();
  draw_butterfly(0, 1, 160, 120, R, L, 101, 0x1111, 0x2222, 0x3333, 0);
  int seen[3] = {0, 0, 0};
  for (int y = 90; y < 130; y++)
    for (int x = 140; x < 190; x++) {
      if (s.px(x, y) == 0x1111) seen[0]++;
      if (s.px(x, y) == 0x2222) seen[1]++;
      if (s.px(x, y) == 0x3333) seen[2]++;
    }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], seen[2]);
  EXPECT_GT(seen[2], 0);
}

// ---------------------------------------------------------------- cloud

TEST(Cloud, PlacedOnItsCircleWithTheBaseTowardTheCentre) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  struct cloud_case {
    const char *name;
    float angle, size;
    bbox want;  // count unused
  } cases[] = {
      // Upright above (160, 200): discs of 20, 16 and 14 resting on row 101,
      // base from x = -28 to 27. The float quarter turn 1.5707964 is a hair
      // past pi/2, so 100 * sin(-1.5707964) truncates to -99, not -100.
      {"upright", 0, 1, {116, 200, 62, 100, 0}},
      // Quarter turn: to the right of the centre, base facing left.
      {"quarter turn", 1.5707964f, 1, {260, 299, 156, 240 - 1, 0}},
      {"size 0", 0, 0, {}},
  };
  for (const auto &c : cases) {
    s.clear();
    draw_cloud(c.angle, 160, 200, 100, c.size, 0x7777, 200, 201);
    bbox b = layer_box(s, 200);
    // A default box in the table means that nothing may be drawn. The continue is needed as well
    // because INT_MAX + 1 in the checks below would overflow.
    if (c.want.x0 == INT_MAX) {
      EXPECT_EQ(b.count, 0) << c.name;
      continue;
    }
    // Turned corners may round either way, so each edge has one pixel of slack. In the quarter
    // turn the lower disc would reach 200 + 27 + 14 = 241, so the screen's last row, 239, sets the
    // limit.
    EXPECT_GE(b.x0, c.want.x0 - 1) << c.name;
    EXPECT_LE(b.x0, c.want.x0 + 1) << c.name;
    EXPECT_GE(b.x1, c.want.x1 - 1) << c.name;
    EXPECT_LE(b.x1, c.want.x1 + 1) << c.name;
    EXPECT_GE(b.y0, c.want.y0 - 1) << c.name;
    EXPECT_LE(b.y1, c.want.y1 + 1) << c.name;
  }
  s.clear();
  draw_cloud(0, 160, 200, 100, 1, 0x7777, 200, 201);
  bbox up = layer_box(s, 200);
  // The second disc sets the left edge: 160 - 28 - 16 = 116. The third sets the right one: 160 +
  // 27 + 14 = 201, one past the last filled column. The probe at row 81 is the centre of the
  // largest disc, 20 above the base row 101.
  EXPECT_EQ(up.x0, 116);
  EXPECT_EQ(up.x1, 200);
  EXPECT_EQ(up.y0, 62);
  EXPECT_EQ(up.y1, 100);
  EXPECT_EQ(s.id(160, 81), 201);

  // A negative size draws no discs, only the base mirrored through the
  // cloud's origin (160, 101): below it, x from -27 to 28.
  s.clear();
  draw_cloud(0, 160, 200, 100, -1, 0x7777, 200, 201);
  bbox flip = layer_box(s, 200);
  EXPECT_EQ(flip.x0, 160 - 27);
  EXPECT_EQ(flip.x1, 160 + 28);
  EXPECT_EQ(flip.y0, 101);
  // The base corner at y = -16 flips to 16 below row 101. The bottom edge at 117 is not filled, so
  // 116 is the last row.
  EXPECT_EQ(flip.y1, 116);
}

// ---------------------------------------------------------------- any argument

// Positions at the ends of the int range and sizes or angles that are huge,
// infinite or not a number draw at most a clipped shape: nothing lands past
// the rows (here padded to a wider stride) and nothing overflows.
TEST(ShapeArguments, ExtremeValuesStayOnScreen) {
  // A stride of 72 leaves eight columns between the visible rows, where a span running past the
  // right edge would land.
  draw_screen s(64, 48, 72);
  ASSERT_TRUE(s.ok);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1e9 still fits an int but no longer does once multiplied by a shape offset, 1e30 and infinity
  // never fit, and NaN makes every ordered comparison false, so a clamp built only from such
  // comparisons can let it through.
  const float floats[] = {0, 1, -1, 1e9f, -1e9f, 1e30f, inf, -inf, nan};
  const int ints[] = {0, 30, -5000, INT_MAX, INT_MIN};
  flower_rec f = open_flower(0);
  for (float v : floats)
    for (int p : ints) {
      int32_t box[4];
      // Extreme positions are also paired with ordinary sizes, so that they are tried on shapes
      // that have something to draw and not only on degenerate ones.
      draw_stalk(v, v, p, 30, 1, 1, 1, 18);
      draw_stalk(0.1f, 1, 30, p, 1, 1, 1, 18);
      draw_petal(box, v, v, v, v, p, p, 1, 1, 1);
      draw_petal(box, 1, 0, 2, 2, p, 30, 1, 1, 1);
      draw_star(v, v, p, 20, 1, 1);
      draw_star(1, 0, 20, p, 1, 1);
      draw_butterfly(v, v, p, 30, 1, 2, 1, 1, 2, 3, 0);
      draw_butterfly(0.3f, 0.8f, 30, p, 1, 2, 1, 1, 2, 3, 1);
      draw_cloud(v, p, p, v, v, 1, 1, 1);
      draw_cloud(0.2f, 30, 40, v, 1, 1, 1, 1);
      f.headr = p;
      f.scale = v;
      f.petals[0].wobbling = 1;
      // The wobble formula carries an infinite or NaN amp into the petal's len and wid, a route
      // the direct draw_petal calls do not cover.
      f.petals[0].amp = v;
      draw_flower(&f, p, 30, 1, 1, 1, 1);
    }
  // Nothing is cleared between the draws, so one look at the padding after the loop covers all of
  // them.
  for (int y = 0; y < 48; y++)
    for (int x = 64; x < 72; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value) << x << "," << y;
}

// ---------------------------------------------------------------- volume

std::vector<std::string> cell_rows(const uint16_t *cell, int w, int h) {
  // Cells are packed row by row, so w must be the cell's true width. Colours are matched against
  // the current palette, and the '?' for anything else shows up in the failure text at its exact
  // place.
  std::vector<std::string> rows;
  for (int y = 0; y < h; y++) {
    std::string r;
    for (int x = 0; x < w; x++)
      r += cell[y * w + x] == draw.pal[4] ? 'W' : cell[y * w + x] == draw.pal[0] ? 'B' : '?';
    rows.push_back(r);
  }
  return rows;
}

TEST(Volume, CellImages) {
  {
    // Height 399 is the last one with the small 6 by 8 cell; one more row switches to 8 by 16. The
    // inner scope ends this screen before the next one is set up.
    draw_screen s(600, 399);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(cell_rows(shapes.volon, 6, 8),
              (std::vector<std::string>{"WWWWWW", "WBBBBW", "WBBBBW", "WBBBBW", "WBBBBW",
                                        "WBBBBW", "WBBBBW", "WWWWWW"}));
    EXPECT_EQ(cell_rows(shapes.voloff, 6, 8),
              (std::vector<std::string>{"WWWWWW", "WBBBBW", "WBWWBW", "WBWWBW", "WBWWBW",
                                        "WBWWBW", "WBBBBW", "WWWWWW"}));
  }
  draw_screen s(600, 400);
  ASSERT_TRUE(s.ok);
  std::vector<std::string> on(16, "WBBBBBBW"), off(16, "WBWWWWBW");
  on[0] = on[15] = off[0] = off[15] = "WWWWWWWW";
  off[1] = off[14] = "WBBBBBBW";
  EXPECT_EQ(cell_rows(shapes.volon, 8, 16), on);
  EXPECT_EQ(cell_rows(shapes.voloff, 8, 16), off);
}

TEST(Volume, BarPlaceAndFilledCells) {
  struct bar_case {
    int w, h, vol;
    int x0, x1, y0, y1, cw, ch;
  } cases[] = {
      {320, 240, 5, 220, 315, 4, 11, 6, 8},
      {640, 480, 0, 508, 635, 4, 19, 8, 16},
      {600, 400, 16, 468, 595, 4, 19, 8, 16},
      {320, 400, 16, 220, 315, 4, 11, 6, 8},      // a narrow stage keeps the small bar
      {1920, 1080, 3, 1656, 1911, 8, 39, 16, 32},  // zoomed twice with the text
  };
  for (const auto &c : cases) {
    draw_screen s(c.w, c.h);
    ASSERT_TRUE(s.ok);
    draw_volume(c.vol);
    bbox b;
    for (int y = 0; y < the_screen().h; y++)
      for (int x = 0; x < the_screen().w; x++)
        if (s.px(x, y) != draw_screen::paper) {
          // The bar writes no layers, so layer_box cannot find it; its edges come from the pixels
          // that differ from the paper colour.
          b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
          b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        }
    EXPECT_EQ(b.x0, c.x0) << c.w << "x" << c.h;
    EXPECT_EQ(b.x1, c.x1) << c.w << "x" << c.h;
    EXPECT_EQ(b.y0, c.y0) << c.w << "x" << c.h;
    EXPECT_EQ(b.y1, c.y1) << c.w << "x" << c.h;
    int zoom = draw.layout.textscale;
    // The other edges follow from this one: at 1920 wide and zoom 2 the bar ends at 1911, and 16
    // cells of 16 columns put its start at 1656.
    EXPECT_EQ(c.x1, c.w - 1 - 4 * zoom) << "four columns stay free, zoomed";
    for (int i = 0; i < 16; i++) {
      // The centre tells the two cell images apart: black in a filled cell, white in an empty one.
      // Volume 5 fills cells 0 to 4, 0 fills none and 16 fills all.
      uint16_t centre = s.px(c.x0 + c.cw * i + c.cw / 2, c.y0 + c.ch / 2);
      EXPECT_EQ(centre, i < c.vol ? draw.pal[0] : draw.pal[4]) << "cell " << i << " at volume " << c.vol;
    }
    for (size_t i = 0; i < 2 * draw.se; i++) ASSERT_EQ(draw.layers[i], 0) << "no layer or hit id";
  }
}

TEST(Volume, KeepsBlackAndWhiteThroughTheSunset) {
  draw_screen s(320, 240);
  ASSERT_TRUE(s.ok);
  sunset(64);
  // The bar is drawn after the palette change, so it would pick up the altered white if it used
  // the current entry. The two pixels probed are the first cell's frame corner and the black just
  // inside it, which look the same at any volume.
  draw_volume(1);
  EXPECT_EQ(s.px(220, 4), s.rgb(255, 255, 255));
  EXPECT_EQ(s.px(221, 5), s.rgb(0, 0, 0));
  // Confirms that the sunset really changed the palette's white; otherwise the checks above would
  // prove nothing.
  EXPECT_NE(draw.pal[4], s.rgb(255, 255, 255));
}

}  // namespace
