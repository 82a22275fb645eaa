// Buffers, metrics, palettes, the triangle and disc rasteriser and edge
// outlining, pixel for pixel.
#include "platform/screen_sdl.h"
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "draw/render.h"
#include "scene/render.h"
#include "support/draw_screen.h"

namespace {

shape_point pt(int x, int y) {
  shape_point p{};
  p.sx = x;
  p.sy = y;
  return p;
}

void tri(int ax, int ay, int bx, int by, int cx, int cy, int layer = 1, int id = 1,
         uint16_t colour = 0x5555) {
  shape_point a = pt(ax, ay), b = pt(bx, by), c = pt(cx, cy);
  ph_poly(&a, &b, &c, colour, layer, id);
}

// ---------------------------------------------------------------- set-up

TEST(RenderInit, MetricsFollowTheWindowAndTheSurfacePitch) {
  struct metrics_case {
    int w, h, stride;
    int midx, midy, qsh, sxe, sye, rs;
  } cases[] = {
      {320, 240, 0, 160, 120, 60, 319, 239, 320},
      {641, 481, 650, 320, 240, 120, 640, 480, 650},
  };
  for (const auto &c : cases) {
    draw_screen s(c.w, c.h, c.stride);
    ASSERT_TRUE(s.ok) << c.w;
    EXPECT_EQ(draw.midx, c.midx);
    EXPECT_EQ(draw.midy, c.midy);
    EXPECT_EQ(draw.qsh, c.qsh);
    EXPECT_EQ(draw.sxe, c.sxe);
    EXPECT_EQ(draw.sye, c.sye);
    EXPECT_EQ(draw.rs, c.rs);
    EXPECT_EQ(draw.se, (size_t)c.w * c.h);
    EXPECT_EQ(draw.bss, (size_t)c.h * 2 * c.rs);
    EXPECT_EQ(draw.click, draw.layers + draw.se);
  }
}

TEST(RenderInit, ClearsFlyingPetals) {
  for (fpet_rec &f : scene.fpt) f.flying = 1;
  draw_screen s(64, 48);
  ASSERT_TRUE(s.ok);
  for (const fpet_rec &f : scene.fpt) EXPECT_EQ(f.flying, 0);
}

TEST(RenderInit, SquareRootTable) {
  draw_screen s(32, 24);
  ASSERT_TRUE(s.ok);
  const int points[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 2},
                           {9, 3}, {32760, 180}, {32761, 181}, {32767, 181}};
  for (const auto &p : points) EXPECT_EQ(isqrt[p[0]], p[1]) << "isqrt[" << p[0] << "]";
  for (int i = 0; i < 32768; i++) {
    int64_t w = isqrt[i];
    ASSERT_TRUE(w * w <= i && (w + 1) * (w + 1) > i) << "isqrt[" << i << "] = " << w;
  }
}

// Every palette as exact 8-bit colours: mapped once in each 8-8 layout.
struct palettes {
  uint16_t pal[55], logopal[16], skytxtpal[20];
};

palettes palettes_in(pixel_masks m) {
  draw_screen s(32, 24, 0, m);
  EXPECT_TRUE(s.ok);
  palettes p;
  memcpy(p.pal, draw.pal, sizeof draw.pal);
  memcpy(p.logopal, draw.logopal, sizeof draw.logopal);
  memcpy(p.skytxtpal, draw.skytxtpal, sizeof draw.skytxtpal);
  return p;
}

TEST(RenderInit, Palettes) {
  draw.logopal[0] = 0;
  for (int i = 0; i < 4; i++) draw.skytxtpal[i] = 0;
  palettes a = palettes_in(rg88), b = palettes_in(gb88);
  struct rgb_case {
    const char *name;
    rgb8 got, want;
  } cases[] = {
      {"logopal[1]", exact_rgb(a.logopal[1], b.logopal[1]), {255, 255, 255}},
      {"logopal[2]", exact_rgb(a.logopal[2], b.logopal[2]), {238, 239, 240}},
      {"logopal[14]", exact_rgb(a.logopal[14], b.logopal[14]), {34, 49, 65}},
      {"logopal[15]", exact_rgb(a.logopal[15], b.logopal[15]), {0, 0, 0}},
      {"skytxtpal[4]", exact_rgb(a.skytxtpal[4], b.skytxtpal[4]), {45, 225, 245}},
      {"skytxtpal[5]", exact_rgb(a.skytxtpal[5], b.skytxtpal[5]), {42, 210, 229}},
      {"skytxtpal[19]", exact_rgb(a.skytxtpal[19], b.skytxtpal[19]), {2, 14, 15}},
      {"pal[0]", exact_rgb(a.pal[0], b.pal[0]), {0, 0, 0}},
      {"pal[2]", exact_rgb(a.pal[2], b.pal[2]), {255, 255, 0}},
      {"pal[3]", exact_rgb(a.pal[3], b.pal[3]), {64, 255, 64}},
      {"pal[4]", exact_rgb(a.pal[4], b.pal[4]), {255, 255, 255}},
      {"pal[5]", exact_rgb(a.pal[5], b.pal[5]), {224, 224, 224}},
      {"pal[6]", exact_rgb(a.pal[6], b.pal[6]), {208, 208, 208}},
      {"pal[11]", exact_rgb(a.pal[11], b.pal[11]), {128, 128, 128}},
      {"pal[18]", exact_rgb(a.pal[18], b.pal[18]), {16, 16, 16}},
      {"pal[20]", exact_rgb(a.pal[20], b.pal[20]), {64, 255, 255}},
      {"pal[21]", exact_rgb(a.pal[21], b.pal[21]), {255, 32, 32}},
      {"pal[22]", exact_rgb(a.pal[22], b.pal[22]), {238, 187, 0}},
      {"pal[23]", exact_rgb(a.pal[23], b.pal[23]), {255, 255, 187}},
      {"pal[24]", exact_rgb(a.pal[24], b.pal[24]), {160, 0, 160}},
      {"pal[25]", exact_rgb(a.pal[25], b.pal[25]), {1, 6, 8}},
      {"pal[40]", exact_rgb(a.pal[40], b.pal[40]), {13, 90, 115}},
      {"pal[54]", exact_rgb(a.pal[54], b.pal[54]), {25, 173, 222}},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  for (int i = 6; i <= 18; i++) {
    int g = 304 - 16 * i;
    EXPECT_EQ(exact_rgb(a.pal[i], b.pal[i]), (rgb8{g, g, g})) << "grey " << i;
  }
  const uint8_t last[3] = {26, 179, 230};  // entry 55: in the table, never mapped
  EXPECT_EQ(0, memcmp(draw.spal[55], last, 3));
  // Entry 0 of logopal and 0..3 of skytxtpal are never written.
  EXPECT_EQ(draw.logopal[0], 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(draw.skytxtpal[i], 0) << i;
}

// Fails the n-th buffer allocation (counting from 1).
int alloc_calls, fail_at;
void *failing_alloc(size_t bytes) {
  return ++alloc_calls == fail_at ? nullptr : malloc(bytes);
}

struct alloc_guard {
  ~alloc_guard() { render_alloc = malloc; }
};

TEST(RenderInit, FailsCleanlyWithOutOfMemory) {
  SDL_Surface *surf = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 24, 16, 0xF800, 0x07E0, 0x001F, 0);
  ASSERT_NE(surf, nullptr);
  alloc_guard guard;
  struct fail_case {
    const char *name;
    int w, h, fail_at;
    bool layers_left, bg_left;
  } cases[] = {
      // Sizes that overflow a 32-bit index are refused before any malloc.
      {"100000x100000", 100000, 100000, 0, false, false},
      {"40000x30000", 40000, 30000, 0, false, false},
      {"first block", 32, 24, 1, false, false},
      {"second block", 32, 24, 2, true, false},
      {"third block", 32, 24, 3, true, true},
  };
  for (const auto &c : cases) {
    render_shut();
    screen_use_surface(surf);
    the_screen().w = c.w;
    the_screen().h = c.h;
    alloc_calls = 0;
    fail_at = c.fail_at;
    render_alloc = failing_alloc;
    testing::internal::CaptureStdout();
    int ok = render_init();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(out, "Out of memory\n") << c.name;
    EXPECT_EQ(draw.layers != nullptr, c.layers_left) << c.name;
    EXPECT_EQ(draw.bg != nullptr, c.bg_left) << c.name;
    EXPECT_EQ(draw.skyrgb, nullptr) << c.name;
    // render_init starts from the reset state: pal stays unmapped (white
    // would be non-zero) when no step after the failure runs.
    EXPECT_EQ(draw.pal[4], 0) << c.name << ": no step after the failure runs";
    if (c.fail_at == 0) {
      EXPECT_EQ(alloc_calls, 0) << c.name;
    }
    render_shut();  // frees what is there, skips what is missing
    EXPECT_EQ(draw.layers, nullptr);
    EXPECT_EQ(draw.bg, nullptr);
  }
  screen_use_surface(nullptr);
  SDL_FreeSurface(surf);
}

// A surface whose rows are shorter than the window (or none at all) would be
// drawn past its end: refused before anything is allocated.
TEST(RenderInit, RefusesASurfaceNarrowerThanTheWindow) {
  SDL_Surface *surf = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 24, 16, 0xF800, 0x07E0, 0x001F, 0);
  ASSERT_NE(surf, nullptr);
  for (SDL_Surface *s : {surf, (SDL_Surface *)nullptr}) {
    render_shut();
    screen_use_surface(s);
    the_screen().w = 33;
    the_screen().h = 24;
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_init(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Screen surface narrower than the window\n");
    EXPECT_EQ(draw.layers, nullptr);
  }
  screen_use_surface(nullptr);
  SDL_FreeSurface(surf);
}

// ---------------------------------------------------------------- triangles

TEST(Triangle, CoverageAndRounding) {
  struct tri_case {
    const char *name;
    int c[6];
    const char *spans;
  } cases[] = {
      {"flat top", {0, 0, 10, 0, 0, 10},
       "0:0-10 1:0-9 2:0-8 3:0-7 4:0-6 5:0-5 6:0-4 7:0-3 8:0-2 9:0-1"},
      {"flat top, other order", {0, 10, 10, 0, 0, 0},
       "0:0-10 1:0-9 2:0-8 3:0-7 4:0-6 5:0-5 6:0-4 7:0-3 8:0-2 9:0-1"},
      {"flat bottom", {5, 0, 10, 10, 0, 10},
       "0:5-5 1:4-5 2:4-6 3:3-6 4:3-7 5:2-7 6:2-8 7:1-8 8:1-9 9:0-9"},
      {"middle corner on the left", {4, 0, 0, 2, 8, 4},
       "0:4-4 1:2-5 2:0-6 3:4-7"},
      {"middle corner on the right", {4, 0, 8, 2, 0, 4},
       "0:4-4 1:3-6 2:2-8 3:1-4"},
      {"horizontal line", {0, 3, 5, 3, 9, 3}, ""},
      {"vertical line", {4, 0, 4, 5, 4, 9}, ""},
      {"slanted line", {0, 0, 5, 5, 10, 10},
       "0:0-0 1:1-1 2:2-2 3:3-3 4:4-4 5:5-5 6:6-6 7:7-7 8:8-8 9:9-9"},
      // Equal truncated slopes (256 / 3 = 512 / 6): the middle corner counts
      // as right, so row 3 spans the long edge at 255 to the corner at 256.
      {"collinear, middle corner right", {0, 0, 1, 3, 2, 6},
       "0:0-0 1:0-0 2:0-0 3:0-1 4:1-1 5:1-1"},
      {"wholly above", {0, -9, 9, -9, 4, -1}, ""},
      {"wholly below", {0, 12, 9, 12, 4, 20}, ""},
      {"wholly left", {-20, 0, -5, 0, -12, 8}, ""},
      {"wholly right", {16, 0, 30, 0, 20, 8}, ""},
      {"clipped at the right", {10, 0, 20, 0, 10, 3}, "0:10-15 1:10-15 2:10-13"},
      {"clipped at the left", {-10, 0, 2, 0, 2, 3}, "0:0-2 1:0-2 2:0-2"},
  };
  draw_screen s(16, 12);
  ASSERT_TRUE(s.ok);
  for (const auto &c : cases) {
    s.clear();
    tri(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5]);
    EXPECT_EQ(s.spans(), c.spans) << c.name;
  }
}

// A triangle cut by the screen's edges covers exactly the pixels that it
// covers on a larger screen, seen through a window of the small one's size.
TEST(Triangle, ClippingMatchesALargerScreen) {
  const int W = 16, H = 12, off = 40, BW = 100, BH = 100;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cx(-30, W + 30), cy(-30, H + 30);
  for (int n = 0; n < 400; n++) {
    int c[6];
    for (int i = 0; i < 6; i += 2) c[i] = cx(rng), c[i + 1] = cy(rng);
    std::string big;
    {
      draw_screen s(BW, BH);
      ASSERT_TRUE(s.ok);
      tri(c[0] + off, c[1] + off, c[2] + off, c[3] + off, c[4] + off, c[5] + off);
      for (int y = off; y < off + H; y++)
        for (int x = off; x < off + W; x++) big += s.layer(x, y) ? '#' : '.';
    }
    draw_screen s(W, H);
    ASSERT_TRUE(s.ok);
    tri(c[0], c[1], c[2], c[3], c[4], c[5]);
    std::string small;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) small += s.layer(x, y) ? '#' : '.';
    ASSERT_EQ(small, big) << "corners " << c[0] << "," << c[1] << " " << c[2] << ","
                          << c[3] << " " << c[4] << "," << c[5];
  }
}

// Corners far outside any screen neither overflow nor write past the buffer.
TEST(Triangle, ExtremeCornersStayInside) {
  draw_screen s(16, 12, 20);
  ASSERT_TRUE(s.ok);
  const int big = INT_MAX, small = INT_MIN;
  const int cases[][6] = {
      {small, small, big, 5, 0, big},
      {big, small, small, 0, big, big},
      {0, small, 15, 6, small, 11},
      {small, 0, big, 0, 8, 11},
      {-1000000, -1000000, 1000000, 3, 5, 1000000},
  };
  for (const auto &c : cases) {
    s.clear();
    tri(c[0], c[1], c[2], c[3], c[4], c[5]);
  }
  for (int y = 0; y < 12; y++)
    for (int x = 16; x < 20; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value);
}

TEST(Triangle, LaterShapeReplacesColourLayerAndId) {
  draw_screen s(16, 12);
  ASSERT_TRUE(s.ok);
  tri(0, 0, 15, 0, 0, 11, 1, 7, 0x1111);
  tri(0, 0, 15, 0, 15, 11, 2, 9, 0x2222);
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(s.px(x, 0), 0x2222);
    EXPECT_EQ(s.layer(x, 0), 2);
    EXPECT_EQ(s.id(x, 0), 9);
  }
  // The low 8 bits of layer and id are stored.
  tri(0, 0, 15, 0, 0, 11, 0x1FF, 0x203);
  EXPECT_EQ(s.layer(0, 0), 0xFF);
  EXPECT_EQ(s.id(0, 0), 3);
}

// ---------------------------------------------------------------- discs

TEST(Disc, Coverage) {
  struct disc_case {
    const char *name;
    int cx, cy, r;
    const char *spans;
  } cases[] = {
      {"radius 0", 5, 5, 0, ""},
      {"negative radius", 5, 5, -3, ""},
      {"radius 1", 5, 5, 1, "5:4-5"},
      {"radius 2", 5, 5, 2, "4:4-5 5:3-6 6:4-5"},
      {"radius 3", 5, 5, 3, "3:3-6 4:3-6 5:2-7 6:3-6 7:3-6"},
      {"upper half above the screen", 5, 0, 2, "0:3-6 1:4-5"},
      {"lower half below the screen", 5, 11, 2, "10:4-5 11:3-6"},
      {"left of the screen", 0, 5, 2, "4:0-0 5:0-1 6:0-0"},
      {"at the right edge", 15, 5, 2, "4:14-15 5:13-15 6:14-15"},
      {"just below", 5, 13, 2, ""},
      {"just above", 5, -2, 2, ""},
  };
  draw_screen s(16, 12);
  ASSERT_TRUE(s.ok);
  for (const auto &c : cases) {
    s.clear();
    circle(c.cx, c.cy, c.r, 0x5555, 1, 1);
    EXPECT_EQ(s.spans(), c.spans) << c.name;
  }
}

// Radii above 181 take the library square root; huge values must neither
// overflow nor write outside the screen.
TEST(Disc, LargeRadiiAndExtremeArguments) {
  draw_screen s(16, 12, 20);
  ASSERT_TRUE(s.ok);
  const int r = 400, cx = 8, cy = 395;  // rows 0..11 lie near the top of the disc
  circle(cx, cy, r, 0x5555, 1, 1);
  for (int y = 0; y < 12; y++) {
    int64_t d = cy - y;
    int w = (int)std::floor(std::sqrt((double)(r * r - d * d)));
    int x0 = std::max(0, cx - w), x1 = std::min(16, cx + w) - 1;
    for (int x = 0; x < 16; x++)
      EXPECT_EQ(s.layer(x, y) != 0, x >= x0 && x <= x1) << x << "," << y;
  }
  const int cases[][3] = {{0, 0, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX},
                          {INT_MAX, 5, INT_MAX}, {5, INT_MAX, 3}, {5, INT_MIN, 3}};
  for (const auto &c : cases) circle(c[0], c[1], c[2], 0x5555, 1, 1);
  EXPECT_EQ(s.layer(0, 0), 1);
  for (int y = 0; y < 12; y++)
    for (int x = 16; x < 20; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value);
}

// With a stride wider than the window, screen rows are rs apart, byte-map
// rows sw apart, and nothing is drawn past the last column.
TEST(Disc, WideStrideKeepsRowsApart) {
  draw_screen s(16, 12, 24);
  ASSERT_TRUE(s.ok);
  circle(14, 6, 5, 0x5555, 4, 6);
  tri(10, 0, 40, 0, 10, 11, 4, 6, 0x5555);
  for (int y = 0; y < 12; y++) {
    for (int x = 0; x < 16; x++) {
      bool drawn = s.px(x, y) == 0x5555;
      EXPECT_EQ(drawn, s.layer(x, y) == 4) << x << "," << y;
      EXPECT_EQ(drawn, s.id(x, y) == 6) << x << "," << y;
    }
    for (int x = 16; x < 24; x++) EXPECT_EQ(s.px(x, y), draw_screen::pad_value);
  }
  EXPECT_EQ(s.spans().substr(0, 15), "0:10-15 1:10-15");  // up to the last column
}

// ---------------------------------------------------------------- outlines

// The neighbour sets written as the directions' short names.
enum { al, a, ar, l, r, bl, b, br };
const char *dir_names[8] = {"al", "a", "ar", "l", "r", "bl", "b", "br"};
const int dir_dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
const int dir_dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool in_set(const char *set, int d) {
  std::string s = std::string(" ") + set + " ";
  return s.find(std::string(" ") + dir_names[d] + " ") != std::string::npos;
}

// The whole-screen pass's sets, straight from the rule's table.
const char *edge_set(int x, int y) {
  bool top = y == 0, bottom = y == draw.sye, left = x == 0, right = x == draw.sxe;
  if (top && left) return "r b br";
  if (top && right) return "l bl b";
  if (bottom && left) return "a ar r";
  if (bottom && right) return "al l";
  if (top) return "l r bl b br";
  if (bottom) return "al a l r";
  if (left) return "a ar r b br";
  if (right) return "al a l bl b";
  return "al ar l r bl b br";
}

// Simple per-pixel outline pass to hold the fast one against.
// (The set's names are read once for each run of pixels with the same set,
// which keeps the pass quick on large screens.)
void reference_edges(std::vector<uint16_t> &pix, int stride) {
  const char *named = nullptr;
  int dirs = 0;  // bit d: direction d is in the set named
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) {
      const char *set = edge_set(x, y);
      if (set != named) {
        named = set, dirs = 0;
        for (int d = 0; d < 8; d++) dirs |= in_set(set, d) << d;
      }
      for (int d = 0; d < 8; d++) {
        int nx = x + dir_dx[d], ny = y + dir_dy[d];
        if (!(dirs >> d & 1) || nx < 0 || ny < 0 || nx >= the_screen().w || ny >= the_screen().h) continue;
        if (draw.layers[ny * the_screen().w + nx] != draw.layers[y * the_screen().w + x]) {
          pix[(size_t)y * stride + x] = 0;
          break;
        }
      }
    }
}

// For one pixel, a different layer at each neighbour in turn: the pixel is
// outlined exactly when that neighbour is in its set.
TEST(Outline, NeighbourSetsAtEveryKindOfPixel) {
  draw_screen s(8, 6);
  ASSERT_TRUE(s.ok);
  struct where {
    const char *name;
    int x, y;
  } places[] = {
      {"top-left", 0, 0},   {"top row", 3, 0},    {"top-right", 7, 0},
      {"left column", 0, 2}, {"inner", 3, 2},     {"right column", 7, 3},
      {"bottom-left", 0, 5}, {"bottom row", 4, 5}, {"bottom-right", 7, 5},
  };
  for (const auto &p : places)
    for (int d = 0; d < 8; d++) {
      int nx = p.x + dir_dx[d], ny = p.y + dir_dy[d];
      if (nx < 0 || ny < 0 || nx > 7 || ny > 5) continue;
      s.clear();
      draw.layers[ny * the_screen().w + nx] = 9;
      render_edges();
      EXPECT_EQ(s.px(p.x, p.y) == 0, in_set(edge_set(p.x, p.y), d))
          << p.name << " pixel against its " << dir_names[d] << " neighbour";
    }
}

TEST(Outline, Pictures) {
  struct picture_case {
    const char *name;
    std::vector<std::string> layers, outline;
  } cases[] = {
      {"single inner pixel: the one below is left alone",
       {"......", "......", "..3...", "......", "......"},
       {"......", ".###..", ".###..", ".#.#..", "......"}},
      {"horizontal boundary: both sides",
       {"111111", "111111", "222222", "222222", "222222"},
       {"......", "######", "######", "......", "......"}},
      {"pixel in the top-left corner",
       {"3.....", "......", "......", "......", "......"},
       {"##....", "##....", "......", "......", "......"}},
      {"pixel in the bottom-right corner",
       {"......", "......", "......", "......", ".....3"},
       {"......", "......", "......", "....##", "....##"}},
      {"bottom row does not look above-right",
       {"......", "......", "......", "..3...", "......"},
       {"......", "......", ".###..", ".###..", "..##.."}},
      {"empty frame", {"......", "......", "......"}, {"......", "......", "......"}},
      {"one layer everywhere", {"555555", "555555", "555555"}, {"......", "......", "......"}},
  };
  for (const auto &c : cases) {
    int w = (int)c.layers[0].size(), h = (int)c.layers.size();
    draw_screen s(w, h);
    ASSERT_TRUE(s.ok);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        draw.layers[y * w + x] = c.layers[y][x] == '.' ? 0 : c.layers[y][x] - '0';
    render_edges();
    EXPECT_EQ(s.outline_map(), c.outline) << c.name;
  }
}

// The fast pass against the reference on random scenes of triangles and
// discs; layers and hit ids are never touched.
TEST(Outline, FastPassMatchesReference) {
  struct size_case {
    int w, h, stride;
  } sizes[] = {{61, 37, 0}, {64, 48, 70}, {203, 97, 210}, {10, 4, 0}, {3, 3, 0}, {2, 2, 0}, {1, 5, 0}, {7, 1, 0}};
  std::mt19937 rng(11);
  for (const auto &z : sizes) {
    draw_screen s(z.w, z.h, z.stride);
    ASSERT_TRUE(s.ok);
    std::uniform_int_distribution<int> x(-10, z.w + 10), y(-10, z.h + 10), lay(0, 4);
    for (int scene = 0; scene < 30; scene++) {
      s.clear();
      for (int k = 0; k < 12; k++) {
        int layer = lay(rng);
        if (k % 3 == 0) circle(x(rng), y(rng), lay(rng) * 4, 0x5555, layer, k);
        else tri(x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), layer, k);
      }
      std::vector<uint8_t> maps(draw.layers, draw.layers + 2 * draw.se);
      std::vector<uint16_t> want = s.pixels;
      reference_edges(want, s.stride);
      render_edges();
      ASSERT_EQ(s.pixels, want) << z.w << "x" << z.h << " scene " << scene;
      ASSERT_EQ(0, memcmp(maps.data(), draw.layers, 2 * draw.se)) << "maps changed";
    }
  }
}

TEST(OutlineZone, NeighbourSetsByRow) {
  draw_screen s(8, 6);
  ASSERT_TRUE(s.ok);
  struct zone_case {
    const char *name;
    int x, y;
    int32_t box[4];
    const char *set;
  } cases[] = {
      {"row 0", 3, 0, {2, 4, 0, 2}, "l r bl b br"},
      {"inner row", 3, 2, {2, 4, 1, 3}, "al ar l r bl b br"},
      {"row under the box", 3, 3, {2, 4, 1, 2}, "al ar l r bl b br"},
      {"last row", 3, 5, {2, 4, 3, 4}, "al a ar l r"},
      {"last row, left edge", 0, 5, {0, 4, 3, 5}, "a ar r"},
      {"left edge, inner row", 0, 2, {0, 4, 1, 3}, "ar r b br"},
      {"right edge, row 0", 7, 0, {5, 7, 0, 2}, "l bl b"},
  };
  for (const auto &c : cases)
    for (int d = 0; d < 8; d++) {
      int nx = c.x + dir_dx[d], ny = c.y + dir_dy[d];
      if (nx < 0 || ny < 0 || nx > 7 || ny > 5) continue;
      s.clear();
      draw.layers[ny * the_screen().w + nx] = 9;
      int32_t box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
      render_edge_zone(box);
      EXPECT_EQ(s.px(c.x, c.y) == 0, in_set(c.set, d))
          << c.name << " against its " << dir_names[d] << " neighbour";
    }
}

TEST(OutlineZone, VisitsTheBoxAndTheRowUnderIt) {
  draw_screen s(10, 8);
  ASSERT_TRUE(s.ok);
  struct box_case {
    const char *name;
    int32_t box[4];
    int32_t bottom_after;
    int last_row;
  } cases[] = {
      {"inside", {2, 5, 1, 3}, 3, 4},
      {"bottom two above the last row", {2, 5, 1, 5}, 5, 6},
      {"bottom one above the last row", {2, 5, 1, 6}, 7, 7},
      {"bottom on the last row", {2, 5, 1, 7}, 7, 7},
  };
  for (const auto &c : cases) {
    s.clear();
    // A checkerboard of layers: every pixel has a differing neighbour.
    for (int i = 0; i < 80; i++) draw.layers[i] = (uint8_t)(((i % 10) + (i / 10)) & 1) + 1;
    int32_t box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    render_edge_zone(box);
    EXPECT_EQ(box[3], c.bottom_after) << c.name;
    EXPECT_EQ(box[0], c.box[0]);
    EXPECT_EQ(box[1], c.box[1]);
    EXPECT_EQ(box[2], c.box[2]);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 10; x++) {
        bool inside = x >= c.box[0] && x <= c.box[1] && y >= c.box[2] && y <= c.last_row;
        EXPECT_EQ(s.px(x, y) == 0, inside) << c.name << " at " << x << "," << y;
      }
  }
}

// A box reaching past the screen is held to it.
TEST(OutlineZone, BoxOffScreenStaysInside) {
  draw_screen s(10, 8, 12);
  ASSERT_TRUE(s.ok);
  for (int i = 0; i < 80; i++) draw.layers[i] = (uint8_t)(i & 1);
  int32_t box[4] = {-5, 40, -3, 50};
  render_edge_zone(box);
  EXPECT_EQ(box[3], 7);
  for (int y = 0; y < 8; y++)
    for (int x = 10; x < 12; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value);
  int32_t empty[4] = {INT_MAX, INT_MIN, INT_MAX, INT_MAX};
  render_edge_zone(empty);
  EXPECT_EQ(empty[3], 7);
}

// ---------------------------------------------------------------- wide outlines

// The one-pixel reference outline grown by the disc of radius k - 1 whose
// row d is floor(sqrt((k - 1/2)^2 - d^2)) pixels to each side.
void reference_wide_edges(std::vector<uint16_t> &pix, int stride, int k) {
  std::vector<uint16_t> thin = pix;
  reference_edges(thin, stride);
  const int w = the_screen().w, h = the_screen().h, r = k - 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (thin[(size_t)y * stride + x] != 0) continue;  // no scene colour is 0
      for (int dy = -r; dy <= r; dy++) {
        int half = (int)std::sqrt((r + 0.5) * (r + 0.5) - dy * dy);
        for (int dx = -half; dx <= half; dx++) {
          int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < w && v < h) pix[(size_t)v * stride + u] = 0;
        }
      }
    }
}

// Outlines keep their share of the stage: as wide as on 320 x 240 times
// the stage's rows over 240, held to 16 pixels.
TEST(WideOutline, WidthFollowsTheStage) {
  struct width_case {
    int w, h, outline;
  } cases[] = {{320, 240, 1}, {256, 192, 1}, {360, 800, 1}, {639, 479, 1}, {640, 480, 2},
               {1920, 1080, 4}, {2560, 1080, 4}, {1080, 1920, 3}, {3840, 2160, 9}, {8192, 8192, 16}};
  for (const auto &c : cases)
    EXPECT_EQ(derive_layout(c.w, c.h).outline, c.outline) << c.w << "x" << c.h;
}

// A horizontal edge between two layers: k rows black on each side, the
// rest untouched, on every column.
TEST(WideOutline, EdgeIsOutlineWideOnEachSide) {
  for (int h : {480, 720, 1080}) {
    const int w = h * 4 / 3, k = h / 240;
    draw_screen s(w, h);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(draw.layout.outline, k);
    s.clear();
    memset(draw.layers + (size_t)(h / 2) * w, 2, (size_t)(h - h / 2) * w);
    render_edges();
    for (int y = h / 2 - k - 2; y < h / 2 + k + 2; y++) {
      bool black = y >= h / 2 - k && y < h / 2 + k;
      for (int x : {0, 1, 63, 64, 65, w / 2, w - 2, w - 1})
        ASSERT_EQ(s.px(x, y) == 0, black) << w << "x" << h << " at " << x << "," << y;
    }
  }
}

// The wide pass against the reference on random scenes, at widths that do
// and do not end on a whole word of the mask, with a wider stride, and
// wider than 64 words of it (where the words are taken two at a time).
TEST(WideOutline, MatchesReference) {
  struct size_case {
    int w, h, stride;
  } sizes[] = {{640, 480, 0}, {700, 530, 710}, {1000, 750, 0}, {1283, 965, 0}, {4200, 1000, 0}};
  std::mt19937 rng(5);
  for (const auto &z : sizes) {
    draw_screen s(z.w, z.h, z.stride);
    ASSERT_TRUE(s.ok);
    const int k = draw.layout.outline;
    ASSERT_GT(k, 1);
    std::uniform_int_distribution<int> x(-40, z.w + 40), y(-40, z.h + 40), lay(0, 4), rad(0, 60);
    for (int scene = 0; scene < 4; scene++) {
      s.clear();
      for (int n = 0; n < 14; n++) {
        int layer = lay(rng);
        if (n % 3 == 0) circle(x(rng), y(rng), rad(rng), 0x5555, layer, n);
        else tri(x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), layer, n);
      }
      draw.layers[0] = 7, draw.layers[draw.se - 1] = 7;  // the corners, where the disc is cut
      std::vector<uint8_t> maps(draw.layers, draw.layers + 2 * draw.se);
      std::vector<uint16_t> want = s.pixels;
      reference_wide_edges(want, s.stride, k);
      render_edges();
      ASSERT_EQ(s.pixels, want) << z.w << "x" << z.h << " scene " << scene;
      ASSERT_EQ(0, memcmp(maps.data(), draw.layers, 2 * draw.se)) << "maps changed";
    }
  }
}

// A frame that repaints only some tiles outlines exactly their pixels, as
// the whole pass does there (which the reference above pins), and leaves
// every other pixel alone: random runs of tiles, many to a band, at
// outlines that reach into one band beside (k = 4, 9) and into two (k = 10,
// wider than a band), and on a screen wider than 64 words of the mask.
TEST(WideOutline, PartialMatchesTheWholePassInItsTiles) {
  struct size_case {
    int w, h, k;
  } sizes[] = {{1920, 1080, 4}, {3840, 2160, 9}, {3200, 2400, 10}, {4200, 1000, 4}};
  std::mt19937 rng(11);
  for (const auto &z : sizes) {
    draw_screen s(z.w, z.h);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(draw.layout.outline, z.k);
    std::uniform_int_distribution<int> x(-40, z.w + 40), y(-40, z.h + 40), lay(0, 4), rad(0, z.w / 24), len(1, 6);
    s.clear();
    for (int n = 0; n < 24; n++) {
      int layer = lay(rng);
      if (n % 3 == 0) circle(x(rng), y(rng), rad(rng), 0x5555, layer, n);
      else tri(x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), layer, n);
    }
    const std::vector<uint16_t> drawn = s.pixels;
    render_edges();
    const std::vector<uint16_t> want = s.pixels;
    s.pixels = drawn;
    // Tile runs of random lengths and gaps; every third band left out.
    damage_state &d = draw.damage;
    d.tw = (z.w + damage_tile - 1) / damage_tile, d.th = (z.h + damage_tile - 1) / damage_tile;
    d.runs.clear(), d.run_first.assign(d.th, 0), d.run_count.assign(d.th, 0);
    std::vector<uint8_t> repainted((size_t)z.w * z.h, 0);
    for (int ty = 0; ty < d.th; ty++) {
      d.run_first[ty] = (int32_t)d.runs.size() / 2;
      if (ty % 3 == 2) continue;
      for (int tx = len(rng) - 1; tx < d.tw; tx += len(rng) + 1) {
        const int x0 = tx * damage_tile;
        tx = std::min(tx + len(rng) - 1, d.tw - 1);
        const int x1 = std::min((tx + 1) * damage_tile - 1, z.w - 1);
        d.runs.push_back(x0), d.runs.push_back(x1), d.run_count[ty]++;
        for (int py = ty * damage_tile; py < std::min((ty + 1) * damage_tile, z.h); py++)
          memset(&repainted[(size_t)py * z.w + x0], 1, x1 - x0 + 1);
      }
    }
    d.partial = true;
    render_edges();
    d.partial = false;
    for (int py = 0; py < z.h; py++)
      for (int px = 0; px < z.w; px++) {
        const size_t at = (size_t)py * s.stride + px;
        if (s.pixels[at] != (repainted[(size_t)py * z.w + px] ? want[at] : drawn[at]))
          FAIL() << z.w << "x" << z.h << " differs at " << px << "," << py;
      }
  }
}

// A zone outlines only inside itself (and the row under it), but as wide as
// the whole pass does there: edges up to k - 1 pixels outside it reach in.
TEST(WideOutline, ZoneMatchesTheWholePassInsideIt) {
  draw_screen s(960, 720);
  ASSERT_TRUE(s.ok);
  s.clear();
  tri(100, 100, 300, 120, 180, 330, 3);
  circle(330, 200, 40, 0x5555, 3, 1);
  const std::vector<uint16_t> drawn = s.pixels;
  render_edges();
  const std::vector<uint16_t> whole = s.pixels;
  s.pixels = drawn;
  int32_t box[4] = {150, 320, 110, 250};
  render_edge_zone(box);
  for (int y = 0; y < 720; y++)
    for (int x = 0; x < 960; x++) {
      bool inside = x >= 150 && x <= 320 && y >= 110 && y <= 251;
      size_t at = (size_t)y * s.stride + x;
      ASSERT_EQ(s.pixels[at], inside ? whole[at] : drawn[at]) << x << "," << y;
    }
}

}  // namespace
