// The scene's parts, tick, motion, pointer actions and captions, driven
// directly (no recorder): each test builds the world it needs.
#include "platform/screen_sdl.h"
#include "scene/render.h"

#include "app/audio.h"
#include "app/modules.h"
#include "app/shell.h"
#include "assets/texts.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "text/fonts.h"
#include "text/text.h"
#include "tools/lib/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A screen and every drawing and text module, as the program starts them.
class Scene : public ::testing::Test {
 protected:
  void open(int w, int h) {
    the_screen().w = w, the_screen().h = h;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(open_screen(the_screen().w, the_screen().h, false)) << SDL_GetError();
    srand(1);
    shell.paused = 0, shell.voltimer = 0;
    ASSERT_TRUE(modules_init());
  }
  void SetUp() override { open(320, 240); }
  void TearDown() override {
    SDL_Quit();
    modules_shut();
  }

  // The garden with both flowers grown and the planet where part 3 leaves it.
  void garden() {
    start_part(part_planet_in);
    start_part(part_planet_down);
    scene.plx = ((7 * the_screen().w) / 10) * 256, scene.ply = scene.ptrg * 256, scene.plr = ((4 * the_screen().w) / 3) * 256;
    start_part(part_sunrise);
    start_part(part_flowers_grow);
    for (flower_rec &f : scene.flwr) {
      f.count = 54;
      f.headr = f.headmax * 256;
      f.scale = 1;
      for (petal_rec &p : f.petals) p.opening = 0, p.wobbling = 0, p.len = p.wid = 1, p.amp = 0;
    }
    textbox.tbpressed = scene.dragger = scene.wdragger = 0;
    scene.tbsc = 0;
    scene.nextfpet = 0;
    for (fpet_rec &r : scene.fpt) r = fpet_rec{};
    start_part(part_garden);
  }
  static void ticks(int n) {
    for (int i = 0; i < n; i++) timing(22, nullptr);
  }
  // The listener sees a frame, and the next tick acts on what they did
  // there (a press reads the hit map of that frame).
  static void seen_then_tick() {
    render();
    scene_tick();
  }
};

// The planet ends where the layout puts it: on a 4:3 screen at 2.5 heights
// down with radius 4/3 of the width, as the show always had it; on other
// shapes its top, the horizon, stays at 13/18 of the height, and a wide
// screen gets a wider, flatter planet whose ground still reaches the left
// edge as far down as on 4:3. A taller screen gets a stage as tall as
// itself, up to 9:16, with the stalks rising with it.
TEST(ScenePlanet, LayoutPlacesTheGround) {
  struct {
    int w, h;
    int unit, rows43, stageh, stagey, planetr, planety;
    float stalkrise;
  } cases[] = {
      {320, 240, 320, 240, 240, 0, 426, 600, 1},       {640, 480, 640, 480, 480, 0, 853, 1200, 1},
      {256, 192, 256, 192, 192, 0, 341, 480, 1},       {1024, 768, 1024, 768, 768, 0, 1365, 1920, 1},
      {3440, 1440, 1920, 1440, 1440, 0, 8217, 9257, 1},
      {1080, 1920, 1080, 810, 1920, 0, 1440, 2826, 2.370f},  // 9:16: the whole screen
      {600, 600, 600, 450, 600, 0, 800, 1233, 1.333f},
      {360, 800, 360, 270, 640, 115, 480, 1057, 2.370f},     // taller: a 9:16 stage, sky and ground around it
  };
  for (const auto &c : cases) {
    screen_layout l = derive_layout(c.w, c.h);
    EXPECT_EQ(l.unit, c.unit) << c.w << "x" << c.h;
    EXPECT_EQ(l.rows43, c.rows43) << c.w << "x" << c.h;
    EXPECT_EQ(l.stageh, c.stageh) << c.w << "x" << c.h;
    EXPECT_EQ(l.stagey, c.stagey) << c.w << "x" << c.h;
    EXPECT_EQ(l.planetr, c.planetr) << c.w << "x" << c.h;
    EXPECT_EQ(l.planety, c.planety) << c.w << "x" << c.h;
    EXPECT_NEAR(l.stalkrise, c.stalkrise, 0.001) << c.w << "x" << c.h;
    EXPECT_NEAR(l.planety - l.planetr, c.h * 13 / 18, 2) << c.w << "x" << c.h << ": the horizon";
    // the ground's top at the left edge, as a share of a 4:3 stage below the horizon
    double dx = 0.7 * c.w, left = l.planety - std::sqrt((double)l.planetr * l.planetr - dx * dx);
    EXPECT_NEAR((left - (l.planety - l.planetr)) / l.rows43, 0.265, 0.02) << c.w << "x" << c.h;
  }
  screen_layout huge = derive_layout(60000, 192);
  EXPECT_LT((int64_t)huge.planety * 256, INT32_MAX) << "the centre fits 24.8";
}

// A floor on the text's line height (the page's 16 CSS pixels at its pixel
// ratio) takes the big font and zooms it until a line reaches the floor, as
// far as the big box (360 x zoom) fits the width; without one (the desktop)
// the stage alone chooses.
TEST(ScenePlanet, TextLineFloorZoomsTheTextWithinTheWidth) {
  struct {
    int w, h, floor, bigtext, textscale;
  } cases[] = {
      {320, 240, 0, 0, 1},   {1920, 1080, 0, 1, 2}, {1170, 2532, 0, 1, 1},  // the stage's own choice
      {1170, 2532, 48, 1, 2}, {2532, 1170, 48, 1, 2},                       // a phone at x3
      {360, 640, 16, 1, 1},   {1280, 720, 16, 1, 1},  {3840, 2160, 32, 1, 4}, // x1, x2: already enough
      {700, 1280, 48, 1, 1},                          // a box zoomed twice (720) would not fit
      {320, 568, 32, 0, 1},                           // narrower than the big box: the small font stays
  };
  for (const auto &c : cases) {
    the_screen().text_line_floor = c.floor;
    screen_layout l = derive_layout(c.w, c.h);
    EXPECT_EQ(l.bigtext, c.bigtext) << c.w << "x" << c.h << " floor " << c.floor;
    EXPECT_EQ(l.textscale, c.textscale) << c.w << "x" << c.h << " floor " << c.floor;
  }
  the_screen().text_line_floor = 0;
}

TEST_F(Scene, PlanetSinksIntoTheGroundAt320x240) {
  start_part(part_planet_in);
  int n = 0;
  for (; (scene.plx >> 8) > scene.ptrg && n < 200; n++) timing(22, nullptr);
  EXPECT_NEAR(n, 90, 2) << "the planet reaches the centre in about 90 ticks";
  start_part(part_planet_down);
  for (n = 0; (scene.ply >> 8) < scene.ptrg && n < 200; n++) timing(22, nullptr);
  // truncated steps leave it one tick short of the target after 90 ticks,
  // so a 91st step overshoots the radius by one step
  EXPECT_EQ(scene.ptrg, 600);
  EXPECT_NEAR(scene.plr >> 8, 426, 5);
  EXPECT_EQ(scene.plx >> 8, 224);
  EXPECT_NEAR((scene.ply - scene.plr) >> 8, 174, 5) << "the horizon";
}

TEST_F(Scene, StarsWrapOnlyInTheFirstTwoParts) {
  struct {
    int part, wraps, step;
  } cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 2}};
  for (const auto &c : cases) {
    start_part(c.part);
    star_rec &s = scene.stars[5];
    s.x = (-(the_screen().w / 5)) * 256;  // one step from leaving
    int before = s.x;
    timing(22, nullptr);
    int want = c.wraps ? (the_screen().w + the_screen().w / 5) * 256 : before - c.step * s.speed;
    EXPECT_EQ(s.x, want) << "part " << c.part;
    EXPECT_GE(s.y, 0);
    EXPECT_LT(s.y, the_screen().h);
  }
}

TEST_F(Scene, PausedTickChangesNothing) {
  start_part(part_titles);
  shell.paused = 1, shell.voltimer = 7;
  std::vector<star_rec> before(scene.stars, scene.stars + nstars);
  EXPECT_EQ(timing(22, nullptr), 22u);
  EXPECT_EQ(shell.voltimer, 7);
  EXPECT_EQ(memcmp(before.data(), scene.stars, sizeof scene.stars), 0);
  shell.paused = 0;
  timing(22, nullptr);
  EXPECT_EQ(shell.voltimer, 6);
  EXPECT_NE(memcmp(before.data(), scene.stars, sizeof scene.stars), 0);
}

TEST_F(Scene, FlowerOneOpensFirstAndTheGardenWaitsForFlowerZero) {
  garden();
  start_part(part_flowers_grow);
  int opened[2] = {-1, -1};
  int visible1 = -1;  // first tick petal 1 of flower 0 shows
  int visible0 = -1;
  for (int t = 1; t < 400 && scene.part == part_flowers_grow; t++) {
    timing(22, nullptr);
    for (int f = 0; f < 2; f++)
      if (opened[f] < 0 && scene.flwr[f].petals[7].opening == 0) opened[f] = t;
    if (visible0 < 0 && scene.flwr[0].petals[0].wid > 0) visible0 = t;
    if (visible1 < 0 && scene.flwr[0].petals[1].wid > 0) visible1 = t;
    ASSERT_EQ(render(), 0);
  }
  ASSERT_GT(opened[0], 0);
  ASSERT_GT(opened[1], 0);
  EXPECT_LT(opened[1], opened[0]) << "flower 1 starts 20 ticks earlier";
  EXPECT_NEAR(visible1 - visible0, 6, 1) << "petals unfold about 6 ticks apart";
  EXPECT_EQ(scene.part, part_garden) << "the garden begins once flower 0's last petal is open";
  EXPECT_EQ(scene.flwr[0].count, 54);
}

TEST_F(Scene, IdleLinesEvery450TicksCycling) {
  garden();
  std::vector<const char *> seen;
  for (int t = 1; t <= 7 * 450; t++) {
    scene.antxtptr = nullptr;  // the notes have run out
    timing(22, nullptr);
    if (t % 450 == 449) {
      EXPECT_EQ(scene.notxttime, 449) << t;
    }
    if (t % 450 == 0) seen.push_back(captions.nextfadetext ? captions.nextfadetext : captions.fadetext);
  }
  ASSERT_EQ(seen.size(), 7u);
  for (int k = 0; k < 6; k++) EXPECT_EQ(seen[k], idle_captions[k]) << k;
  EXPECT_EQ(seen[6], idle_captions[0]) << "back to the first after the sixth";

  scene.antxtptr = "more";
  scene.notxttime = 300;
  timing(22, nullptr);
  EXPECT_EQ(scene.notxttime, 0) << "notes still to show hold the idle clock";
}

TEST_F(Scene, PetalRingReusesSlotZeroOnThe33rdLaunch) {
  garden();
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 8; k++) scene.flwr[f].petals[k].px = 40 + 10 * k, scene.flwr[f].petals[k].py = 50 + f;
  for (int n = 0; n < 32; n++) {
    user_interaction(hit_petal1 + n % 8);  // flower 1: no tune changes
    if (n % 8 == 7) user_interaction(hit_head1);
  }
  EXPECT_EQ(scene.nextfpet, 0);
  for (const fpet_rec &r : scene.fpt) EXPECT_TRUE(r.flying);
  const fpet_rec &r = scene.fpt[0];
  EXPECT_EQ(r.x, 40);
  EXPECT_EQ(r.y, 51 * 256);
  EXPECT_GE(r.groundy, (9 * the_screen().h) / 10);
  EXPECT_LT(r.groundy, the_screen().h);

  ticks(5);
  ASSERT_GT(scene.fpt[0].y, 51 * 256) << "the first petal has fallen a little";
  scene.flwr[1].petals[3].px = 77;
  user_interaction(hit_petal1 + 3);
  EXPECT_EQ(scene.nextfpet, 1);
  EXPECT_EQ(scene.fpt[0].x, 77) << "the 33rd petal takes slot 0";
  EXPECT_EQ(scene.fpt[0].y, 51 * 256);
  EXPECT_FLOAT_EQ(scene.fpt[0].swayph, 0);
}

TEST_F(Scene, PetalsLandInTheLowestTenth) {
  garden();
  scene.flwr[0].petals[2].px = 100, scene.flwr[0].petals[2].py = 60;
  user_interaction(hit_petal0 + 2);
  fpet_rec &r = scene.fpt[0];
  int t = 0;
  while (r.flying && t < 2000) timing(22, nullptr), t++;
  EXPECT_TRUE(r.landed);
  EXPECT_GE(r.y >> 8, r.groundy);
  EXPECT_LT((r.y - (32 * the_screen().h) / 45) >> 8, r.groundy);
  EXPECT_FLOAT_EQ(r.len, 1.0f);
  EXPECT_FLOAT_EQ(r.wid, 0.2f);
}

TEST_F(Scene, LandedPetalIsBakedOnlyIfItWasEverDrawn) {
  for (bool drawn : {false, true}) {
    garden();
    render();
    scene.flwr[0].petals[2].px = 100, scene.flwr[0].petals[2].py = 60;
    scene.fpt[0].bx0 = 10, scene.fpt[0].bx1 = 60, scene.fpt[0].by0 = 10, scene.fpt[0].by1 = 60;  // an earlier petal's
    user_interaction(hit_petal0 + 2);
    std::vector<uint16_t> before(draw.bg, draw.bg + draw.bss / 2);
    while (scene.fpt[0].flying) {
      timing(22, nullptr);
      if (drawn) render();
    }
    render();
    EXPECT_FALSE(scene.fpt[0].landed);
    int changed = 0;
    for (size_t i = 0; i < draw.bss / 2; i++) changed += draw.bg[i] != before[i];
    if (drawn) {
      EXPECT_GT(changed, 10) << "the petal stays on the ground";
    } else {
      EXPECT_EQ(changed, 0) << "a petal never drawn has no box to bake";
    }
  }
}

TEST(SceneClouds, SortKeepsEqualSpeedsInOrder) {
  float speeds[4] = {3, 1, 2, 1};
  for (int i = 0; i < 4; i++) scene.clouds[i] = cloud_rec{0, (float)i, speeds[i]};
  sort_clouds_by_speed();
  float dists[4] = {1, 3, 2, 0};  // the two speed-1 clouds keep their order
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(scene.clouds[i].dist, dists[i]) << "slot " << i;
}

TEST_F(Scene, CloudPastTheLeftIsReplacedAndSortedAtOnce) {
  garden();
  for (int i = 0; i < 4; i++) scene.clouds[i] = cloud_rec{1.0f, 50.0f + i, 0.001f * (i + 1)};
  scene.clouds[3].angle = -1.5707f;  // the fastest is about to leave
  naturetiming();
  for (int i = 0; i + 1 < 4; i++) EXPECT_LE(scene.clouds[i].speed, scene.clouds[i + 1].speed);
  bool fresh = false;
  for (const cloud_rec &c : scene.clouds) fresh |= c.angle >= 0.78f && c.angle < 1.27f && c.dist > 100;
  EXPECT_TRUE(fresh) << "a new cloud on the upper right";
}

TEST_F(Scene, HitButterflySpinsItsOwnWayDropsAndIsRecycled) {
  garden();
  for (int k = 0; k < 2; k++) {
    bfly_rec &b = scene.bflys[k];
    b.tilt = k ? -0.5f : 0.5f;
    int x = b.x;
    user_interaction(hit_bfly + k);
    ASSERT_TRUE(b.falling);
    naturetiming();
    EXPECT_FLOAT_EQ(b.tilt, k ? -0.5f - 0.0688889f : 0.5f + 0.0688889f);
    EXPECT_EQ(b.x, x) << "no sideways move while falling";
    int n = 0;
    while (b.falling && n < 2000) naturetiming(), n++;
    EXPECT_FALSE(b.falling) << "recycled after dropping below the screen";
    EXPECT_LE(n, 160);
  }
  user_interaction(hit_bfly);
  int y = scene.bflys[0].y;
  naturetiming();
  user_interaction(hit_bfly);  // a second hit changes nothing
  EXPECT_TRUE(scene.bflys[0].falling);
  EXPECT_GT(scene.bflys[0].y, y);
}

TEST_F(Scene, HeadsRegrowPluckedPetalsOneAfterTheOther) {
  garden();
  user_interaction(hit_petal1 + 1);
  user_interaction(hit_petal1 + 4);
  user_interaction(hit_petal1 + 7);
  user_interaction(hit_head1);
  const petal_rec *p = scene.flwr[1].petals;
  EXPECT_FLOAT_EQ(p[1].wid, 0);
  EXPECT_FLOAT_EQ(p[4].wid, -1);
  EXPECT_FLOAT_EQ(p[7].wid, -2);
  for (int i = 0; i < 8; i++) EXPECT_TRUE(p[i].attached) << i;
  EXPECT_TRUE(p[4].opening);
  EXPECT_FALSE(p[0].opening) << "petals on the flower are left alone";
  flower_rec before = scene.flwr[1];
  user_interaction(hit_head1);
  EXPECT_EQ(memcmp(&before, &scene.flwr[1], sizeof before), 0) << "complete flower: nothing";
}

TEST_F(Scene, BoxScaleStaysWithinItsRangeAndTheCloseButtonWaits) {
  garden();
  user_interaction(hit_petal1);
  ASSERT_TRUE(scene.tbon);
  int t = 0;
  for (; scene.tbsc < 1.0f && t < 100; t++) {
    user_interaction(hit_box_close);
    EXPECT_EQ(textbox.tbpressed, 0) << "close button while opening, tick " << t;
    timing(22, nullptr);
    EXPECT_LE(scene.tbsc, 1.0f);
  }
  EXPECT_NEAR(t, 45, 1);
  user_interaction(hit_box_close);
  EXPECT_EQ(textbox.tbpressed, 1);
  shell.enddragger = 1;  // released anywhere
  scene_tick();
  EXPECT_TRUE(scene.tbclos);
  EXPECT_EQ(textbox.tbpressed, 0);
  for (t = 0; scene.tbon && t < 100; t++) {
    timing(22, nullptr);
    EXPECT_GE(scene.tbsc, 0.0f);
  }
  EXPECT_NEAR(t, 45, 1);
  EXPECT_FALSE(scene.tbon);
}

TEST_F(Scene, SunsetClosesTheBoxBeforeTheSkyDarkens) {
  garden();
  user_interaction(hit_petal1);
  ticks(60);
  ASSERT_FLOAT_EQ(scene.tbsc, 1.0f);
  user_interaction(hit_sun);
  ASSERT_EQ(scene.part, part_sunset);
  int t = 0;
  for (; scene.tbon; t++) {
    timing(22, nullptr);
    if (scene.tbon) {
      EXPECT_EQ(scene.gcount, 256);
    }
  }
  EXPECT_NEAR(t, 23, 1) << "twice as fast as opening";
  for (t = 0; t < 127; t++) {
    timing(22, nullptr);
    ASSERT_EQ(render(), 0) << t;
  }
  timing(22, nullptr);
  EXPECT_EQ(scene.gcount, 0);
  EXPECT_EQ(render(), 1) << "the sunset is over";
}

TEST_F(Scene, ScrollBarColumnSplitsIntoArrowsAndTrack) {
  garden();
  user_interaction(hit_petal1);
  ticks(60);
  int x = textbox.tbx + font.tbbrd + font.tbaw + 2;
  struct {
    int dy, pressed, drag;
  } cases[] = {{10, 2, 0}, {font.tbh / 2, 0, 1}, {font.tbh - 10, 3, 0}};
  for (const auto &c : cases) {
    textbox.tbpressed = scene.dragger = 0;
    shell.clickx = x, shell.clicky = textbox.tby + c.dy, shell.clicked = 1;
    seen_then_tick();
    EXPECT_EQ(textbox.tbpressed, c.pressed) << "row " << c.dy;
    EXPECT_EQ(scene.dragger, c.drag) << "row " << c.dy;
    EXPECT_FALSE(shell.clicked);
  }
}

TEST_F(Scene, DraggedBoxStaysBetweenCaptionLineAndHorizon) {
  garden();
  user_interaction(hit_petal1);
  ticks(60);
  int horizon = (scene.ply - scene.plr) >> 8;
  struct {
    int x, y, tbx, tby;
  } cases[] = {
      {-500, -500, 0, caption_rows()},
      {5000, 5000, the_screen().w - font.tbw, horizon - font.tbh},
      {10, 40, 10 + 3, 40 + 4},
  };
  for (const auto &c : cases) {
    scene.wdragger = 1, scene.wdxo = 3, scene.wdyo = 4, shell.dragx = c.x, shell.dragy = c.y, shell.enddragger = 0;
    scene_tick();
    EXPECT_EQ(textbox.tbx, c.tbx) << c.x << "," << c.y;
    EXPECT_EQ(textbox.tby, c.tby) << c.x << "," << c.y;
  }
  scene.ply = scene.plr + (caption_rows() + font.tbh - 5) * 256;  // no room: the horizon wins
  shell.dragy = -500;
  scene_tick();
  EXPECT_EQ(textbox.tby, caption_rows() - 5);
  shell.enddragger = 1;
  scene_tick();
  EXPECT_FALSE(scene.wdragger);
}

// A finger has no hover, so the close button shows without it; a finger on
// the text scrolls it, on the title it moves the box, and a mouse on the
// text moves the box as before; the wheel scrolls by lines, within the text.
TEST_F(Scene, FingerAndWheelOnTheBox) {
  garden();
  user_interaction(hit_petal1);
  ticks(60);
  shell.dragx = shell.dragy = 0;  // away from the box
  auto close_shown = [] {
    render();
    return std::count(draw.click, draw.click + draw.se, (uint8_t)21) > 0;
  };
  shell.finger = 0;
  EXPECT_FALSE(close_shown()) << "a mouse away from the box hides the close button";
  shell.finger = 1;
  EXPECT_TRUE(close_shown()) << "a finger sees the close button before any touch";
  ASSERT_GT(textbox.used_rows, textbox.tbvis + 40) << "the text must be longer than the box for this";

  const int x = textbox.tbx + font.tbbrd + 20, text_y = textbox.tby + font.tbh / 2;
  struct {
    int finger, y, scrolls, moves;
    const char *what;
  } cases[] = {
      {1, text_y, 1, 0, "a finger on the text scrolls it"},
      {1, textbox.tby + 3, 0, 1, "a finger on the title moves the box"},
      {0, text_y, 0, 1, "a mouse on the text moves the box"},
  };
  for (const auto &c : cases) {
    textbox.tbyo = 0;
    int tbx = textbox.tbx, tby = textbox.tby;
    shell.finger = c.finger;
    shell.clickx = shell.dragx = x, shell.clicky = shell.dragy = c.y, shell.clicked = 1;
    seen_then_tick();
    shell.dragy = c.y - 30;  // a swipe up, towards the text's end
    scene_tick();
    EXPECT_EQ(textbox.tbyo, c.scrolls ? 30 : 0) << c.what;
    EXPECT_EQ(textbox.tby != tby, (bool)c.moves) << c.what;
    shell.enddragger = 1;
    scene_tick();
    EXPECT_FALSE(scene.tdragger || scene.wdragger) << c.what << ": the release lets go";
    textbox.tbx = tbx, textbox.tby = tby;
  }

  textbox.tbyo = 0;
  shell.wheel = 2;
  scene_tick();
  EXPECT_EQ(textbox.tbyo, 2 * font.fontheight) << "two wheel steps down, two lines";
  shell.wheel = -100;
  scene_tick();
  EXPECT_EQ(textbox.tbyo, 0) << "the wheel stops at the text's top";
  EXPECT_EQ(shell.wheel, 0);
  shell.finger = 0;
}

// With a touch target of 44 CSS pixels (a text floor of 16), a finger
// takes the big box's close button and scroll column from anywhere within
// the target around them, even just outside the box; a mouse only on them.
TEST_F(Scene, FingerTargetsAroundTheBoxControls) {
  the_screen().text_line_floor = 48;  // a phone at x3: 16 CSS pixels a line, 132-pixel targets
  TearDown();
  open(1170, 2532);
  garden();
  user_interaction(hit_petal1);
  ticks(60);
  ASSERT_GT(font.tbw, 180);
  const int z = draw.layout.textscale, t = touch_target(), bx = textbox.tbx, by = textbox.tby;
  ASSERT_EQ(t, 132);
  ASSERT_GT(339 * z + t / 2 - 2, font.tbw) << "the column's target reaches past the box's right edge";
  struct {
    int finger, x, y, pressed, knob;
    const char *what;
  } cases[] = {
      {1, 20 * z + t / 2 - 2, 20 * z + t / 2 - 2, press_close, 0, "a finger near the close button's target corner"},
      {0, 20 * z + t / 2 - 2, 20 * z + t / 2 - 2, press_none, 0, "a mouse there is on the body"},
      {1, 339 * z + t / 2 - 2, 5, press_up, 0, "a finger just right of the box, at the top"},
      {1, 339 * z, font.tbh - 5, press_down, 0, "a finger at the bottom of the scroll column"},
      {1, 339 * z - t / 2 + 2, font.tbh / 2, press_none, 1, "a finger beside the track takes the knob"},
      {1, font.tbw / 2, font.tbh / 2, press_none, 0, "a finger on the middle of the text is no control"},
      {1, 338 * z, 42 * z, press_none, 1, "the knob drawn at the top of the track stays the knob"},
  };
  for (const auto &c : cases) {
    textbox.tbpressed = press_none, scene.dragger = scene.wdragger = scene.tdragger = 0;
    textbox.tbx = bx, textbox.tby = by;
    shell.finger = c.finger;
    shell.clickx = shell.dragx = bx + c.x, shell.clicky = shell.dragy = by + c.y, shell.clicked = 1;
    seen_then_tick();
    EXPECT_EQ(textbox.tbpressed, c.pressed) << c.what;
    EXPECT_EQ(scene.dragger, c.knob) << c.what;
  }
  textbox.tbpressed = press_none, scene.dragger = 0, shell.finger = 0;
  the_screen().text_line_floor = 0;
}

// On every viewport of the page from a small phone up, at its pixel ratio
// (the page's text floor is 16 CSS pixels), a line of the box's text is at
// least 16 CSS pixels and each control of the box (close, arrows, knob)
// takes a finger within a target of at least 44 x 44 CSS pixels around it.
// Measured from the middle of each drawn control, with the text scrolled to
// its middle so that the knob stands in its own part of the column.
TEST_F(Scene, BoxTouchTargetsOnEveryViewport) {
  struct {
    int w, h, ratio;
  } viewports[] = {{360, 640, 1}, {360, 640, 2}, {360, 640, 3},  {390, 844, 3},
                   {844, 390, 3}, {768, 1024, 2}, {1280, 720, 1}, {1920, 1080, 2}};
  for (const auto &v : viewports) {
    const std::string name = std::to_string(v.w) + "x" + std::to_string(v.h) + " x" + std::to_string(v.ratio);
    SCOPED_TRACE(name);
    TearDown();
    the_screen().text_line_floor = 16 * v.ratio;
    open(v.w * v.ratio, v.h * v.ratio);
    garden();
    user_interaction(hit_petal1);
    ticks(60);
    ASSERT_TRUE(scene.tbon && scene.tbsc >= 1.0f);
    ASSERT_GT(textbox.used_rows, 2 * textbox.tbvis) << "a text long enough to put the knob mid-track";
    textbox.tbyo = (textbox.used_rows - textbox.tbvis) / 2;
    render();
    EXPECT_GE(font.fontheight, 16 * v.ratio) << "a line of the box's text is " << font.fontheight / v.ratio << " CSS px";

    const int z = draw.layout.textscale, column = textbox.tbx + 339 * z;
    struct {
      int id, x, y;
      const char *what;
    } controls[] = {{hit_box_close, textbox.tbx + 20 * z, textbox.tby + 20 * z, "close"},
                    {hit_box_up, column, textbox.tby + 23 * z, "up arrow"},
                    {hit_box_knob, textbox.tbscx, textbox.tbscy, "knob"},
                    {hit_box_down, column, textbox.tby + 170 * z, "down arrow"}};
    for (const auto &c : controls) {
      ASSERT_EQ(box_finger_control(c.x, c.y), c.id) << c.what << " at its own middle";
      auto run = [&](int dx, int dy) {  // pixels from the middle that still take the control
        int n = 0;
        while (n < 4096 && box_finger_control(c.x + (n + 1) * dx, c.y + (n + 1) * dy) == c.id) n++;
        return n;
      };
      int width = run(-1, 0) + 1 + run(1, 0), height = run(0, -1) + 1 + run(0, 1);
      EXPECT_GE(width, 44 * v.ratio) << c.what << ": " << width / v.ratio << " CSS px wide";
      EXPECT_GE(height, 44 * v.ratio) << c.what << ": " << height / v.ratio << " CSS px high";
      EXPECT_TRUE(c.x - run(-1, 0) >= 0 && c.x + run(1, 0) < the_screen().w &&
                  c.y - run(0, -1) >= 0 && c.y + run(0, 1) < the_screen().h)
          << c.what << ": the target lies on the screen";
    }
  }
  the_screen().text_line_floor = 0;
}

// The volume bar was drawn over the caption line; it belongs under it, at
// every screen shape and text zoom.
TEST_F(Scene, VolumeBarStaysUnderTheCaptionLine) {
  struct {
    int w, h, floor;
  } screens[] = {{256, 192, 0}, {320, 240, 0}, {640, 480, 0}, {1920, 1080, 0},
                 {3840, 1080, 0}, {360, 800, 0}, {1170, 2532, 48}};
  for (const auto &c : screens) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " floor " + std::to_string(c.floor));
    TearDown();
    the_screen().text_line_floor = c.floor;
    open(c.w, c.h);
    garden();
    shell.voltimer = 0;
    render();
    std::vector<uint16_t> plain(the_screen().pixels, the_screen().pixels + (size_t)the_screen().h * draw.rs);
    shell.voltimer = 90;
    render();
    int first = the_screen().h, changed = 0;
    for (int y = 0; y < the_screen().h; y++)
      for (int x = 0; x < the_screen().w; x++)
        if (the_screen().pixels[(size_t)y * draw.rs + x] != plain[(size_t)y * draw.rs + x])
          first = std::min(first, y), changed++;
    EXPECT_GT(changed, 0) << "the bar is drawn";
    EXPECT_GE(first, caption_rows()) << "the bar reaches into the caption line";
  }
  the_screen().text_line_floor = 0;
  shell.voltimer = 0;
}

TEST_F(Scene, EmptyPixelClickDoesNothing) {
  garden();
  render();
  int x = -1, y = -1;
  for (size_t i = 0; i < draw.se && x < 0; i++)
    if (draw.click[i] == 0) x = (int)(i % the_screen().w), y = (int)(i / the_screen().w);
  ASSERT_GE(x, 0);
  flower_rec before[2] = {scene.flwr[0], scene.flwr[1]};
  shell.clickx = x, shell.clicky = y, shell.clicked = 1;
  scene_tick();
  EXPECT_FALSE(shell.clicked);
  EXPECT_EQ(memcmp(before, scene.flwr, sizeof before), 0);
  EXPECT_EQ(scene.part, part_garden);
  EXPECT_FALSE(scene.tbon);
}

// ---------------------------------------------------------------- tick and frame

int titles_over() { return 6; }  // a song position past the titles

// The tick alone runs the show: the parts follow one another, a press
// acts and the sunset ends with no frame drawn in between (the one frame
// drawn is the picture the press is aimed at).
TEST_F(Scene, TheTickAloneMovesTheShowOn) {
  host.song_position = titles_over;
  std::vector<int> parts{scene.part.load()};
  for (int t = 0; t < 20000 && scene.part != part_garden; t++) {
    scene_tick();
    if (scene.part != parts.back()) parts.push_back(scene.part);
  }
  EXPECT_EQ(parts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7})) << "the parts in order, up to the garden";

  render();
  int x, y, sx, sy;
  ASSERT_TRUE(rec_find_hit(hit_petal0 + 2, x, y));
  ASSERT_TRUE(rec_find_hit(hit_sun, sx, sy));
  shell.clickx = x, shell.clicky = y, shell.clicked = 1;
  scene_tick();
  EXPECT_FALSE(scene.flwr[0].petals[2].attached) << "the press plucked the petal";
  EXPECT_EQ(audio.ctune, 2) << "and played its tune";
  EXPECT_FALSE(shell.clicked);

  shell.clickx = sx, shell.clicky = sy, shell.clicked = 1, shell.enddragger = 1;
  scene_tick();
  ASSERT_EQ(scene.part, part_sunset);
  int t = 0;
  while (!scene_over() && t < 1000) scene_tick(), t++;
  EXPECT_EQ(t, 127) << "the sky darkens in 128 ticks, the first taken by the press";
  EXPECT_EQ(render(), 1) << "the frame of a dark sky ends the show";
}

// A frame drawn again, with no tick between, is the same picture and
// leaves the show as it was: a press waiting, a held arrow, a part that
// has ended are all left to the tick.
TEST_F(Scene, DrawingAgainChangesNothing) {
  struct bytes {
    std::vector<uint8_t> scene_rec, box, caption, pointer, pixels, maps, bg;
    bool operator==(const bytes &o) const {
      return scene_rec == o.scene_rec && box == o.box && caption == o.caption && pointer == o.pointer &&
             pixels == o.pixels && maps == o.maps && bg == o.bg;
    }
  };
  auto of = [](const void *p, size_t n) { return std::vector<uint8_t>((const uint8_t *)p, (const uint8_t *)p + n); };
  auto now = [&] {
    const pointer_state &in = shell;
    return bytes{of(&scene, sizeof scene), of(&textbox, sizeof textbox), of(&captions, sizeof captions),
                 of(&in, sizeof in), of(the_screen().pixels, draw.bss), of(draw.layers, 2 * draw.se),
                 of(draw.bg, draw.bss)};
  };
  struct state {
    const char *what;
    std::function<void()> set;
    bool (*tick_acts)();
  };
  const state states[] = {
      {"a press waits on a petal",
       [this] {
         garden();
         render();
         int x, y;
         ASSERT_TRUE(rec_find_hit(hit_petal0 + 4, x, y));
         shell.clickx = x, shell.clicky = y, shell.clicked = 1;
       },
       [] { return !scene.flwr[0].petals[4].attached; }},
      {"an arrow is held",
       [this] {
         garden();
         user_interaction(hit_petal1);
         ticks(60);
         textbox.tbpressed = press_down;
       },
       [] { return textbox.tbyo > 0; }},
      {"the sun has risen",
       [] {
         start_part(part_sunrise);
         scene.suny = scene.sunty * 256;
       },
       [] { return scene.part == part_flowers_grow; }},
      {"the flowers are open",
       [this] {
         garden();
         start_part(part_flowers_grow);
         scene.flwr[0].petals[7].opening = 0;
       },
       [] { return scene.part == part_garden; }},
      {"a caption has faded out with another queued",
       [this] {
         garden();
         fade_in("queued", 0);
         captions.fadepos = captions.fadeend + 31;
       },
       [] { return captions.fadetext && !strcmp(captions.fadetext, "queued"); }},
  };
  for (const state &st : states) {
    SCOPED_TRACE(st.what);
    st.set();
    render();
    const bytes first = now();
    render();
    EXPECT_TRUE(now() == first) << "the second frame changed something";
    EXPECT_FALSE(st.tick_acts()) << "a frame did what the tick does";
    scene_tick();
    EXPECT_TRUE(st.tick_acts()) << "the tick did not act";
    textbox.tbpressed = press_none;
  }
}

// The tick on a timer thread acts on the presses the main thread notes
// while it draws and decodes the song as the silent show does: a press
// plays its tune from the timer thread (under the thread sanitizer: with
// no race on the pointer, the tune or the song being decoded).
TEST_F(Scene, PressesActOnTheTimerThreadWhileTheMainThreadDrawsAndPlays) {
  qbl_InitReplayer();
  ASSERT_TRUE(start_tune(0));
  garden();
  render();
  int at[8][2];
  for (int k = 0; k < 8; k++) ASSERT_TRUE(rec_find_hit(hit_petal0 + k, at[k][0], at[k][1])) << k;

  auto waiting = [] {
    std::lock_guard<std::mutex> hold(scene_lock);
    return shell.clicked != 0;
  };
  // It ticks only while a press waits, so the flowers sway no further than
  // the presses aimed from the first frame allow.
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    while (!stop)
      if (waiting()) scene_tick();
  });
  static int16_t sound[quibly_frame * 2];
  event_batch_result res{0, 0};
  for (int k = 0; k < 8; k++) {
    input_event down;
    down.kind = input_event::pointer_down, down.left = true, down.x = at[k][0], down.y = at[k][1];
    handle_event(down, res);
    while (waiting()) {
      render();
      audio_callback(nullptr, (uint8_t *)sound, sizeof sound);
    }
    input_event up = down;
    up.kind = input_event::pointer_up;
    handle_event(up, res);
  }
  stop = true;
  timer.join();
  EXPECT_EQ(audio.ctune, 7) << "the last petal's tune plays";
  for (int k = 0; k < 8; k++) EXPECT_FALSE(scene.flwr[0].petals[k].attached) << k;
}

// ---------------------------------------------------------------- captions

// The pieces nextauthnote cuts from text at the current caption width.
static std::vector<std::string> pieces(const char *text) {
  std::vector<std::string> out;
  scene.antxtptr = text;
  for (int n = 0; scene.antxtptr && n < 100; n++) {
    captions.fadetext = captions.nextfadetext = nullptr;  // nothing showing: a piece starts at once
    nextauthnote();
    if (captions.fadetext) out.push_back(captions.fadetext);
  }
  return out;
}

TEST_F(Scene, NotesAreCutIntoScreenWidePiecesAtSpaces) {
  EXPECT_EQ(pieces("  a few   words"), (std::vector<std::string>{"a few words"}));
  EXPECT_EQ(scene.antxtptr, nullptr);
  EXPECT_TRUE(pieces("").empty());
  EXPECT_TRUE(pieces("     ").empty());
  EXPECT_EQ(scene.antxtptr, nullptr);
  EXPECT_EQ(pieces("end with spaces   "), (std::vector<std::string>{"end with spaces"}));

  std::string words;
  for (int i = 0; i < 60; i++) words += "word" + std::to_string(i) + (i % 3 ? " " : "  ");
  std::vector<std::string> got = pieces(words.c_str());
  ASSERT_GT(got.size(), 2u);
  std::string joined;
  for (const std::string &p : got) {
    EXPECT_LE(textlen(p.c_str()), caption_width()) << p;
    EXPECT_NE(p.front(), ' ');
    joined += (joined.empty() ? "" : " ") + p;
  }
  std::string normal;
  for (int i = 0; i < 60; i++) normal += (i ? " word" : "word") + std::to_string(i);
  EXPECT_EQ(joined, normal) << "no word lost, one space between words";
  for (size_t i = 0; i + 1 < got.size(); i++) {
    std::string next = got[i] + " " + got[i + 1].substr(0, got[i + 1].find(' '));
    EXPECT_GT(textlen(next.c_str()), caption_width()) << "piece " << i << " could have taken a word more";
  }
}

TEST_F(Scene, WordWiderThanTheScreenStandsAlone) {
  std::string wide(the_screen().w, 'm');
  std::string text = "hi " + wide + " there";
  EXPECT_EQ(pieces(text.c_str()), (std::vector<std::string>{"hi", wide, "there"}));
}

TEST_F(Scene, PieceLongerThanItsBufferIsCutNotOverrun) {
  int keep = the_screen().w, line = font.fontheight;
  the_screen().w = 1 << 30, font.fontheight = 1 << 24;  // nothing is too wide: only the buffer limits the piece
  std::string word(700, 'x');
  std::string text = "ab " + word + " cd";
  std::vector<std::string> got = pieces(text.c_str());
  the_screen().w = keep, font.fontheight = line;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "ab");
  EXPECT_EQ(got[1], std::string(511, 'x'));
  EXPECT_EQ(got[2], std::string(189, 'x') + " cd");
}

// The tune tables are not named here: the test program must take them from
// the program's own content, whatever stand-ins the test helpers carry.
static bool inside_nptxt(const char *p) { return p >= scene.nptxt && p < scene.nptxt + sizeof scene.nptxt; }

static bool starts_with(const std::string &s, const std::string &head) {
  return s.compare(0, head.size(), head) == 0;
}

TEST_F(Scene, NarrowScreenShowsTheComposerAsItsOwnCaption) {
  TearDown();
  open(256, 192);
  audio.ctune = 1;
  show_now_playing(1);
  std::string title = captions.fadetext;
  EXPECT_TRUE(starts_with(title, "now playing: \"")) << title;
  EXPECT_EQ(title.back(), '"') << title;
  captions.fadetext = nullptr;
  nextauthnote();
  ASSERT_NE(captions.fadetext, nullptr);
  std::string composer = captions.fadetext;
  EXPECT_TRUE(starts_with(composer, "by ")) << composer;
  ASSERT_NE(scene.antxtptr, nullptr);
  EXPECT_FALSE(inside_nptxt(scene.antxtptr)) << "the notes follow the composer line";

  TearDown();
  open(320, 240);
  audio.ctune = 1;
  show_now_playing(1);
  std::string wide = captions.fadetext;
  EXPECT_EQ(wide, title + " " + composer) << "title and composer on one line";
  EXPECT_FALSE(inside_nptxt(scene.antxtptr));
  audio.ctune = 0;
}

}  // namespace
