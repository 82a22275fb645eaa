// Faults the recorder's frames once showed in the garden, each pinned by
// the frame that showed it.
#include "tools/lib/recorder.h"

#include "draw/render.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int later_position() { return 6; }  // the intro's titles are skipped
int late_row() { return 6 * 64; }

struct garden : testing::Test {
  recorder r;
  bool running = false;
  void SetUp() override { start(320, 240, 3); }
  void TearDown() override {
    if (running) rec_finish(r);
  }
  // Starts the show again at w x h (the recorder then starts at the titles).
  void start(int w, int h, int seed) {
    if (running) rec_finish(r);
    r = recorder{};
    rec_config cfg;
    cfg.w = w, cfg.h = h, cfg.seed = seed;
    ASSERT_TRUE(running = rec_start(r, cfg));
    intro_songpos = late_row;
    host.song_position = later_position;
  }

  // Steps until the part is entered; the frame of that step is on screen.
  void until_part(int part) {
    for (int i = 0; i < 3000 && scene.part.load() < part; i++) rec_step(r);
    ASSERT_EQ(scene.part.load(), part);
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) rec_step(r);
  }
  void act(rec_event::kind_t kind, int id, int x2 = 0, int y2 = 0) {
    rec_event e;
    e.kind = kind;
    e.tick = r.tick + 1;
    e.id = id, e.x2 = x2, e.y2 = y2;
    rec_schedule(r, e);
  }
  uint16_t screen_px(int x, int y) { return (the_screen().pixels)[(size_t)y * draw.rs + x]; }
  uint8_t layer_at(int x, int y) { return draw.layers[(size_t)y * the_screen().w + x]; }
  uint8_t id_at(int x, int y) { return draw.click[(size_t)y * the_screen().w + x]; }
  void open_box(int petal = hit_petal1) {  // a plucked petal cannot open it again
    act(rec_event::click, petal);
    steps(50);
    ASSERT_TRUE(scene.tbon && scene.tbsc >= 1.0f);
  }
  void move_pointer(int x, int y) {
    input_event ev;
    ev.kind = input_event::pointer_move;
    ev.x = x, ev.y = y;
    push_input(ev);
  }
};

// Entering the garden drew the planet once more over the frame, cutting
// the flowers off at the horizon for that frame.
TEST_F(garden, FirstGardenFrameKeepsTheStalks) {
  until_part(7);
  for (const flower_rec &f : scene.flwr)
    EXPECT_EQ(screen_px(f.x, f.y - 2), draw.pal[3]) << "the foot of the stalk at " << f.x << " is covered";
}

// A landed petal was copied into the background with everything drawn over
// its rectangle that frame, freezing a piece of the swaying stalk.
TEST_F(garden, LandedPetalBakesOnlyItself) {
  until_part(7);
  steps(2);
  const flower_rec &f = scene.flwr[1];
  fpet_rec &p = scene.fpt[0];
  p = fpet_rec{};
  p.flying = 1, p.len = 1.0f, p.wid = 1.0f;
  p.x = f.x, p.groundy = f.y - 12, p.y = (p.groundy - 1) * 256;
  steps(4);
  ASSERT_FALSE(p.flying);
  ASSERT_FALSE(p.landed) << "not baked";
  int petal = 0, stalk = 0;
  for (int y = p.by0; y <= p.by1; y++)
    for (int x = p.bx0; x <= p.bx1; x++) {
      uint16_t c = draw.bg[(size_t)y * draw.rs + x];
      petal += c == draw.pal[4];
      stalk += c == draw.pal[3];
    }
  EXPECT_GT(petal, 10) << "the petal is in the ground";
  EXPECT_EQ(stalk, 0) << "a piece of the stalk went into the ground";
}

// The box was drawn under the flowers; it belongs above the flowers and the
// flying petals and below the small butterflies.
TEST_F(garden, BoxLiesOverFlowersAndPetalsUnderButterflies) {
  until_part(7);
  open_box();
  int hx = scene.flwr[0].petals[0].px, hy = scene.flwr[0].petals[0].py;  // a petal of the first flower
  textbox.tbx = hx - font.tbw / 2, textbox.tby = hy - font.tbh / 2;
  fpet_rec &p = scene.fpt[5];
  p = fpet_rec{};
  p.flying = 1, p.len = 1.0f, p.wid = 1.0f;
  p.x = hx - 30, p.groundy = the_screen().h, p.y = hy * 256;
  bfly_rec &b = scene.bflys[0];
  b.x = (hx + 30) * 256, b.y = (hy + 20) * 256;
  b.falling = 1;  // stays where it is put for a tick or two
  steps(1);
  EXPECT_EQ(id_at(hx, hy - 4), hit_box_body) << "a petal shows through the box";
  EXPECT_EQ(layer_at(hx - 30, hy - 5), 5) << "a flying petal shows through the box";
  int bx = b.x >> 8, by = (b.y >> 8) - (int)(b.wing * scene.bfbnc);
  EXPECT_EQ(id_at(bx, by - 3), hit_bfly) << "the small butterfly is hidden by the box";
}

// A quick tap (press and release drained in one batch) left the close
// button pressed, or the box following the pointer until the next click.
TEST_F(garden, TapActsAsAClick) {
  until_part(7);
  struct {
    rec_event::kind_t kind;
    const char *name;
  } ways[] = {{rec_event::click, "click"}, {rec_event::tap, "tap"}};
  int petal = hit_petal1;
  for (const auto &w : ways) {
    SCOPED_TRACE(w.name);
    open_box(petal++);
    int x0 = textbox.tbx, y0 = textbox.tby;
    act(w.kind, hit_box_body);
    steps(3);
    move_pointer(x0 + 60, y0 + 40);
    steps(2);
    EXPECT_FALSE(scene.wdragger) << "still holding the box";
    EXPECT_EQ(textbox.tbx, x0) << "the box followed the pointer";
    EXPECT_EQ(textbox.tby, y0);
    int x, y;
    ASSERT_TRUE(rec_find_hit(hit_box_close, x, y)) << "no close button with the pointer over the box";
    act(w.kind, hit_box_close);
    steps(3);
    EXPECT_EQ(textbox.tbpressed, press_none) << "the close button stays pressed";
    EXPECT_TRUE(scene.tbclos) << "the box does not close";
    steps(60);
    EXPECT_FALSE(scene.tbon);
  }
}

// The first frame of the sunset lost the petals on the ground (the sunset
// repaints the background), stopped drawing the falling ones and cut the
// caption off without its fade.
TEST_F(garden, SunsetKeepsPetalsAndFadesTheCaption) {
  until_part(7);
  steps(2);
  auto petal_at = [](fpet_rec &p, int x, int y, int groundy) {
    p = fpet_rec{};
    p.flying = 1, p.len = 1.0f, p.wid = 1.0f;
    p.x = x, p.y = y * 256, p.groundy = groundy;
  };
  fpet_rec &landed = scene.fpt[0], &falling = scene.fpt[1];
  petal_at(landed, the_screen().w / 4, 219, 220);
  steps(4);
  ASSERT_FALSE(landed.flying);
  ASSERT_TRUE(captions.fadetext) << "the garden's hint is showing";
  petal_at(falling, (3 * the_screen().w) / 8, 212, 230);
  act(rec_event::click, hit_sun);
  // The press acts on a tick after the frame it aimed at; the frame drawn
  // in the step that starts the sunset is the sunset's first.
  for (int i = 0; i < 3 && scene.part.load() != part_sunset; i++) steps(1);
  ASSERT_EQ(scene.part.load(), part_sunset);
  auto count = [&](const fpet_rec &p, auto is) {
    int n = 0;
    for (int y = p.by0; y <= p.by1; y++)
      for (int x = p.bx0; x <= p.bx1; x++) n += is(x, y);
    return n;
  };
  auto petal_colour = [&](int x, int y) { return screen_px(x, y) == draw.pal[4]; };
  auto falling_layer = [&](int x, int y) { return layer_at(x, y) == layer_falling; };
  EXPECT_GT(count(landed, petal_colour), 10) << "the petal on the ground vanished";
  ASSERT_TRUE(falling.flying);
  EXPECT_GT(count(falling, falling_layer), 10) << "the falling petal is not drawn";
  auto caption_ink = [&] {
    int n = 0;
    for (int y = caption_top(); y < caption_rows(); y++)
      for (int x = 1; x < the_screen().w; x++) n += screen_px(x, y) != screen_px(0, y);  // the sky is one colour a row
    return n;
  };
  EXPECT_GT(caption_ink(), 20) << "the caption disappeared without its fade";

  int ticks = 0;
  for (; captions.fadetext && ticks < 60; ticks++) steps(1);
  EXPECT_LE(ticks, 32) << "the caption fades out as at the end of its time";
  EXPECT_EQ(caption_ink(), 0);
  for (int i = 0; i < 60 && falling.flying; i++) steps(1);
  ASSERT_FALSE(falling.flying) << "the falling petal lands";
  steps(1);
  EXPECT_GT(count(falling, petal_colour), 10) << "the petal that landed at dusk is not on the ground";
  EXPECT_GT(count(landed, petal_colour), 10) << "the first petal is still on the ground";
}

// Every petal-white pixel of the ground lies above the last rows, where
// its outline goes.
void expect_ground_petals_whole(const std::string &where) {
  const int k = draw.layout.outline, h = the_screen().h;
  int white = 0, lowest = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < the_screen().w; x++)
      if (draw.bg[(size_t)y * draw.rs + x] == draw.pal[4]) white++, lowest = y;
  EXPECT_GT(white, 0) << where << ": no petal on the ground";
  EXPECT_LT(lowest, h - k) << where << ": a petal is cut by the bottom edge";
}

// Petals land in the stage's lowest tenth. Where the stage reaches the
// bottom edge (4:3 and wider), a petal landing in the last rows was cut
// there, its outline with it: every petal on the ground lies whole, its
// outline inside the screen.
TEST_F(garden, LandedPetalsLieWholeOnScreen) {
  const struct {
    int w, h, seed;
  } shapes[] = {{320, 240, 3}, {640, 480, 5}, {2560, 1080, 7}};
  for (const auto &z : shapes) {
    start(z.w, z.h, z.seed);
    until_part(7);
    for (int round = 0; round < 2; round++) {
      for (int k = 0; k < 8; k++) user_interaction(hit_petal0 + k), user_interaction(hit_petal1 + k);
      steps(450);
      user_interaction(hit_head0), user_interaction(hit_head1);
      steps(120);
    }
    ASSERT_EQ(scene.grounded, 32) << z.w << "x" << z.h;
    expect_ground_petals_whole(std::to_string(z.w) + "x" + std::to_string(z.h));
  }
  // A portrait screen's ground reaches below the stage; turned to
  // landscape, the petals keep their share of the stage, but not past the
  // bottom edge.
  start(360, 800, 3);
  until_part(7);
  for (int k = 0; k < 8; k++) user_interaction(hit_petal0 + k), user_interaction(hit_petal1 + k);
  steps(250);  // some on the ground, some on their way
  for (fpet_rec &p : scene.fpt) p.groundy = draw.layout.stagey + draw.layout.stageh - 1;  // the stage's last row
  steps(400);
  rec_event e;
  ASSERT_TRUE(rec_parse_event(("resize@" + std::to_string(r.tick + 1) + ":640x480").c_str(), e, nullptr));
  rec_schedule(r, e);
  steps(300);
  expect_ground_petals_whole("360x800 turned to 640x480");
}

// The box opened flush against the left edge of a 360 x 800 screen, and
// over the sun at 4:3 sizes (at 320 x 240 it left 343 of 2 552 sun
// pixels): it opens inside the screen, clear of both edges, and leaves the
// sun, the way to end the show, mostly in view.
TEST_F(garden, BoxOpensInsideTheScreenLeavingTheSun) {
  const struct {
    int w, h;
  } shapes[] = {{320, 240}, {640, 480}, {1024, 768}, {1920, 1080}, {2560, 1080}, {360, 800}};
  auto sun_pixels = [&] {
    int n = 0;
    for (size_t i = 0; i < draw.se; i++) n += draw.click[i] == hit_sun;
    return n;
  };
  for (const auto &z : shapes) {
    start(z.w, z.h, 3);
    until_part(7);
    steps(2);
    const int whole = sun_pixels();
    open_box();
    const int seen = sun_pixels();
    EXPECT_GE(seen * 10, whole * 8) << z.w << "x" << z.h << ": the box hides the sun (" << seen << " of " << whole
                                    << " pixels left)";
    const int margin = z.w / 32;
    EXPECT_GE(textbox.tbx, margin) << z.w << "x" << z.h << ": the box opens against the left edge";
    EXPECT_LE(textbox.tbx + font.tbw, z.w - margin) << z.w << "x" << z.h << ": the box opens against the right edge";
  }
}

}  // namespace
