// Intro titles: centring, the appear / shine / vanish choreography on a
// simulated song position, and the letter drawing paths with their clipping.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "draw/render.h"
#include "support/text_screen.h"
#include "text/text.h"
#include "tools/lib/text_assets.h"

namespace {

const uint8_t *introfont = text_asset_tables().introfont;
const int8_t *llorder = text_asset_tables().llorder;

int songpos = -1;
int fake_songpos() { return songpos; }

struct intro_clock {
  intro_clock(int pos) {
    songpos = pos;
    intro_songpos = fake_songpos;
  }
  ~intro_clock() { intro_songpos = saved; }
  static int (*saved)();
  void ticks(int n) {
    for (int i = 0; i < n; i++) intro_timing();
  }
};
int (*intro_clock::saved)() = intro_songpos;

TEST(IntroSetup, CentresTheTitles) {
  struct {
    int w, h;
    int x0, x1, x2;
    float start;
    int split, second;  // first slot of the first title's second line (18: one line), its x
  } cases[] = {{320, 240, 24, 111, 97, 4.0f, 18, 0},
               {640, 480, 48, 221, 194, 8.0f, 18, 0},
               // 292 pixels do not fit: "the seed" over "gardeners"
               {256, 192, 74, 79, 65, 4.0f, 9, 62},
               {1920, 1440, 144, 663, 582, 24.0f, 18, 0}};  // zoomed three times
  for (auto &k : cases) {
    text_screen s(k.w, k.h);
    EXPECT_EQ(intro.introdat[0].x, k.x0) << k.w;
    EXPECT_EQ(intro.introdat[1].x, k.x1) << k.w;
    EXPECT_EQ(intro.introdat[2].x, k.x2) << k.w;
    EXPECT_EQ(intro.introdat[3].count, 0);
    EXPECT_EQ(intro.split[0], k.split) << k.w;
    EXPECT_EQ(intro.x2[0], k.second) << k.w;
    EXPECT_EQ(intro.split[1], intro.introdat[1].count) << k.w;
    for (int i = 0; i < introslots; i++) {
      EXPECT_EQ(intro.introappear[i], -3 * (i + 1));
      EXPECT_EQ(intro.introzoom[i], k.start);
    }
  }
}

TEST(IntroTiming, WaitsForATuneAndTheSecondPosition) {
  text_screen s(320, 240);
  for (int pos : {-1, 0, 63}) {
    intro_clock clock(pos);
    clock.ticks(300);
    EXPECT_EQ(intro.introdoing, 0) << pos;
    EXPECT_EQ(intro.introappear[0], -3) << pos;
    EXPECT_EQ(intro.introzoom[0], 4.0f) << pos;
  }
}

TEST(IntroTiming, FirstTitleTimeline) {
  text_screen s(320, 240);
  intro_clock clock(64);
  clock.ticks(3);
  EXPECT_EQ(intro.introappear[0], 0);
  EXPECT_EQ(intro.introzoom[0], 4.0f) << "visible at frame 0, not yet shrinking";
  clock.ticks(1);
  EXPECT_FLOAT_EQ(intro.introzoom[0], 4.0f - 2.0f / 9.0f);
  clock.ticks(12);
  EXPECT_GT(intro.introzoom[0], 1.0f);
  clock.ticks(1);
  EXPECT_EQ(intro.introzoom[0], 1.0f) << "settled 14 ticks after it appeared";
  // The last of 18 slots starts at -54 and reaches 24 after 78 ticks.
  clock.ticks(77 - 17);
  EXPECT_EQ(intro.introdoing, 0);
  clock.ticks(1);
  ASSERT_EQ(intro.introdoing, 1);
  for (int i = 0; i < 18; i++) EXPECT_EQ(intro.introappear[i], -2 * i);
  // Shine: holds before endpos 110.
  songpos = 109;
  clock.ticks(200);
  EXPECT_EQ(intro.introdoing, 1);
  for (int i = 0; i < 18; i++) EXPECT_EQ(intro.introappear[i], 24);
  songpos = 110;
  clock.ticks(1);
  ASSERT_EQ(intro.introdoing, 2);
  // Vanish: slot k starts 2k ticks after slot 0 and counts 24 .. -1.
  clock.ticks(2 * 17 + 24);
  EXPECT_EQ(intro.intropart, 0);
  EXPECT_EQ(intro.introappear[17], 0);
  EXPECT_EQ(intro.introzoom[0], 0.02f) << "shrunk to the floor";
  clock.ticks(1);
  EXPECT_EQ(intro.intropart, 1);
  EXPECT_EQ(intro.introdoing, 0);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(intro.introappear[i], -3 * i);
    EXPECT_EQ(intro.introzoom[i], 3.0f);
  }
}

TEST(IntroTiming, PhasesFollowASimulatedSong) {
  text_screen s(640, 480);
  intro_clock clock(0);
  // One song row every 6 ticks; note each change of title or phase.
  std::vector<std::pair<int, int>> seen;
  std::vector<int> vanish_rows;
  for (int t = 0; t < 6 * 400 && intro.intropart < 3; t++) {
    songpos = t / 6;
    int before = intro.introdoing;
    intro_timing();
    if (seen.empty() || seen.back() != std::make_pair(intro.intropart, intro.introdoing))
      seen.push_back({intro.intropart, intro.introdoing});
    if (before == 1 && intro.introdoing == 2) vanish_rows.push_back(songpos);
  }
  std::vector<std::pair<int, int>> want = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                           {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(vanish_rows, (std::vector<int>{110, 180, 310})) << "each hold ends at its song row";
  // All done: ticks change nothing and the fourth record draws nothing.
  std::vector<int> appear(intro.introappear, intro.introappear + introslots);
  clock.ticks(10);
  EXPECT_EQ(appear, std::vector<int>(intro.introappear, intro.introappear + introslots));
  s.clear();
  render_intro_text(intro.intropart);
  EXPECT_EQ(s.spans(), "");
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(s.px(x, y), draw_screen::paper);
}

// Checks a letter image drawn with its top-left at (left, top), scaled by
// an integer factor k (image pixel = output / k) or 1 / k when shrink is set.
void expect_letter(text_screen &s, const uint8_t *img, int left, int top, int size, int k,
                   bool shrink, int cols = 20) {
  for (int r = 0; r < size; r++)
    for (int c = 0; c < size && c < cols * size / 20; c++) {
      int x = left + c, y = top + r;
      if (x < 0 || y < 0 || x >= the_screen().w || y >= the_screen().h) continue;
      int ir = shrink ? r * k : r / k, ic = shrink ? c * k : c / k;
      uint8_t b = img[ir * 20 + ic];
      ASSERT_EQ(s.px(x, y), b ? draw.logopal[b] : draw_screen::paper) << "pixel " << c << "," << r;
    }
}

TEST(LogoLetter, ScalesAndStoreLayout) {
  text_screen s(320, 240, 330);
  struct {
    int code, frame, offset;
  } store[] = {{0, 0, 0},       {0, 1, 400},     {0, 2, 400},     {0, 6, 2000},   {1, 0, 2400},
               {1, 3, 3200},    {1, 6, 4400},    {2, 0, 4800},    {2, 6, 7200},   {15, 6, 43600}};
  for (auto &k : store) {
    s.clear();
    logoletter(100, 100, k.frame, 1.0f, k.code);
    SCOPED_TRACE("code " + std::to_string(k.code) + " frame " + std::to_string(k.frame));
    expect_letter(s, introfont + k.offset, 90, 90, 20, 1, false);
  }
  const uint8_t *img = introfont + 4800 + 6 * 400;  // code 2, frame 6
  struct {
    float zoom;
    int left, top, size, k;
    bool shrink;
  } scales[] = {{1.05f, 90, 90, 20, 1, false}, {2.0f, 80, 80, 40, 2, false},
                {1.95f, 80, 80, 40, 2, false}, {4.0f, 60, 60, 80, 4, false},
                {0.5f, 95, 95, 10, 2, true}};
  for (auto &k : scales) {
    s.clear();
    logoletter(100, 100, 6, k.zoom, 2);
    SCOPED_TRACE("zoom " + std::to_string(k.zoom));
    expect_letter(s, img, k.left, k.top, k.size, k.k, k.shrink);
  }
  s.clear();
  logoletter(100, 100, 6, 0.02f, 2);
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) ASSERT_EQ(s.px(x, y), draw_screen::paper) << "size 0 draws nothing";
}

TEST(LogoLetter, PushedInsideThenClipped) {
  text_screen s(320, 240, 330);
  const uint8_t *img = introfont + 4800 + 6 * 400;
  logoletter(3, 100, 6, 1.0f, 2);
  expect_letter(s, img, 0, 90, 20, 1, false);
  s.clear();
  logoletter(318, 100, 6, 2.0f, 2);
  expect_letter(s, img, 280, 80, 40, 2, false);
  // Taller and wider than the screen, and off its top: only the visible
  // part is drawn, in place.
  s.clear();
  logoletter(160, 50, 6, 32.0f, 2);
  expect_letter(s, img, -320, -270, 640, 32, false);
  for (int y = 0; y < 240; y++)
    for (int x = 320; x < 330; x++) ASSERT_EQ(s.px(x, y), draw_screen::pad_value);
  s.clear();
  logoletter(100, 235, 6, 1.0f, 2);  // below the bottom edge
  expect_letter(s, img, 90, 225, 20, 1, false);
}

TEST(RenderIntro, LettersAtTheirPens) {
  text_screen s(320, 240);
  const uint8_t *t_img = introfont + 4800 + (2 - 2) * 2800 + 6 * 400;  // 't' is code 2
  const uint8_t *s_img = introfont + 4800 + (6 - 2) * 2800 + 6 * 400;  // 's' is code 6
  ASSERT_EQ(llorder[0], 2);
  ASSERT_EQ(llorder[4], 6);
  // Appear phase, nothing visible yet: nothing drawn.
  render_intro_text(0);
  EXPECT_EQ(s.px(20, 100), draw_screen::paper);
  // Shine phase: waiting slots show their finished frame. "the" then a
  // 10-pixel gap: 't' centred on 24, 's' on 24 + 3 * 17 + 10.
  intro.introdoing = 1;
  for (int i = 0; i < 18; i++) intro.introappear[i] = -1, intro.introzoom[i] = 1.0f;
  render_intro_text(0);
  expect_letter(s, t_img, 14, 100, 20, 1, false, 17);
  expect_letter(s, s_img, 75, 100, 20, 1, false, 17);
  // Vanish phase: gone slots are not drawn.
  s.clear();
  intro.introdoing = 2;
  render_intro_text(0);
  EXPECT_EQ(s.px(20, 110), draw_screen::paper);
}

}  // namespace
