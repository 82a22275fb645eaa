// The garden on screens of every shape and size, from a tall phone to a
// 32:9 monitor: the show runs in the recorder (drawing only every few
// ticks where nothing is checked, and with a song clock that skips the
// titles) and the frames' hit maps show that everything the listener
// plays with is on screen and can be clicked.
#include "tools/lib/recorder.h"

#include "app/audio.h"
#include "draw/render.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct box {
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1, n = 0;
  bool inside(int left, int top, int right, int bottom) const {
    return n > 0 && x0 >= left && y0 >= top && x1 <= right && y1 <= bottom;
  }
};

// Bounding boxes and pixel counts of every hit id in the last frame.
struct hit_boxes {
  box of[256];
  hit_boxes() {
    for (int y = 0; y < the_screen().h; y++) {
      const uint8_t *row = draw.click + (size_t)y * the_screen().w;
      for (int x = 0; x < the_screen().w; x++) {
        box &b = of[row[x]];
        if (x < b.x0) b.x0 = x;
        if (x > b.x1) b.x1 = x;
        if (y < b.y0) b.y0 = y;
        if (y > b.y1) b.y1 = y;
        b.n++;
      }
    }
  }
};

int later_position() { return 6; }  // the intro's titles are skipped
int late_row() { return 6 * 64; }

bool run_until(recorder &r, int part, int limit) {
  for (int i = 0; i < limit && scene.part.load() < part; i++)
    if (!rec_step(r)) break;
  return scene.part.load() >= part;
}

void steps(recorder &r, int n) {
  for (int i = 0; i < n; i++) rec_step(r);
}

void act(recorder &r, rec_event::kind_t kind, int id, int x2 = 0, int y2 = 0) {
  rec_event e;
  e.kind = kind;
  e.tick = r.tick + 1;
  e.id = id;
  e.x2 = x2, e.y2 = y2;
  rec_schedule(r, e);
}

// The box at full size lies inside the screen, below the caption row and
// above the horizon, with its scroll bar.
void expect_box_inside(const char *when) {
  SCOPED_TRACE(when);
  int horizon = (scene.ply - scene.plr) >> 8;
  EXPECT_GE(textbox.tbx, 0);
  EXPECT_LE(textbox.tbx + tbw, the_screen().w);
  EXPECT_GE(textbox.tby, fontheight);
  EXPECT_LE(textbox.tby + tbh, horizon);
  hit_boxes h;
  const box &body = h.of[hit_box_body], &knob = h.of[hit_box_knob];
  EXPECT_TRUE(body.inside(0, fontheight, draw.sxe, draw.sye));
  EXPECT_EQ(body.x1 - body.x0 + 1, tbw) << "the body is cut";
  EXPECT_TRUE(knob.inside(0, 0, draw.sxe, draw.sye)) << "the knob is off screen";
  EXPECT_GE(textbox.tbstop, 0);
  EXPECT_LT(textbox.tbscx, the_screen().w);
  EXPECT_LE(textbox.tbstop + textbox.tbsch, the_screen().h);
}

void garden_on(int w, int h) {
  recorder r;
  rec_config cfg;
  cfg.w = w, cfg.h = h, cfg.seed = 5;
  cfg.frame_every = 16;
  ASSERT_TRUE(rec_start(r, cfg));
  intro_songpos = late_row;
  host.song_position = later_position;

  // The sun has risen clear of the ground and of the caption row: the
  // frame that ends the sunrise shows its whole disc.
  ASSERT_TRUE(run_until(r, 6, 3000)) << "stuck in part " << scene.part;
  {
    hit_boxes hb;
    const box &sun = hb.of[hit_sun];
    double disc = 3.14159 * scene.sunr * scene.sunr;
    EXPECT_GT(sun.n, 0.95 * disc) << "the sun is hidden";
    EXPECT_TRUE(sun.inside(0, fontheight, draw.sxe, draw.sye)) << "the sun is cut";
  }
  ASSERT_TRUE(run_until(r, 7, 3000));
  r.cfg.frame_every = 1;
  steps(r, 60);  // the last petals open

  // Sky above and ground below, across the whole width.
  for (int x : {0, the_screen().w / 4, the_screen().w / 2, 3 * the_screen().w / 4, the_screen().w - 1}) {
    EXPECT_NE(draw.bg[(size_t)(2 * fontheight) * draw.rs + x], draw.pal[1]) << "no sky at column " << x;
    uint16_t bottom = draw.bg[(size_t)draw.sye * draw.rs + x];  // ground, or the horizon's outline
    EXPECT_TRUE(bottom == draw.pal[1] || bottom == 0) << "no ground at column " << x;
  }

  // Every petal and both heads whole on screen, below the caption row.
  {
    hit_boxes hb;
    for (int id = hit_petal0; id <= hit_head1; id++)
      EXPECT_TRUE(hb.of[id].inside(1, fontheight, draw.sxe - 1, draw.sye - 1))
          << "hit id " << id << " missing or cut: " << hb.of[id].x0 << ".." << hb.of[id].x1 << ", "
          << hb.of[id].y0 << ".." << hb.of[id].y1;
  }
  act(r, rec_event::click, hit_petal0 + 2);
  steps(r, 2);
  EXPECT_EQ(audio.ctune, 2) << "the third petal plays its tune";

  // The bonus cloud comes within reach: clear of the caption row, and a
  // click on it plays the bonus tune.
  r.cfg.frame_every = 32;
  int found = 0;
  for (int i = 0; i < 200 && !found; i++) {
    steps(r, 32);
    int x, y;
    found = rec_find_hit(hit_bonus_cloud, x, y) && y >= fontheight;
  }
  ASSERT_TRUE(found) << "the bonus cloud never passed";
  r.cfg.frame_every = 1;
  act(r, rec_event::click, hit_bonus_cloud);
  steps(r, 2);
  EXPECT_EQ(audio.ctune, 8) << "the bonus cloud was out of reach";

  // The box opens inside the screen and stays there however it is dragged.
  steps(r, 1);
  act(r, rec_event::click, hit_petal1);
  r.cfg.frame_every = 4;
  steps(r, 56);
  r.cfg.frame_every = 1;
  steps(r, 1);
  ASSERT_TRUE(scene.tbon && scene.tbsc >= 1.0f) << "the box did not open";
  expect_box_inside("opened");
  const int far = 4 * (the_screen().w > the_screen().h ? the_screen().w : the_screen().h);
  const int corners[][2] = {{0, 0}, {the_screen().w - 1, 0}, {-far, the_screen().h - 1}, {far, far}};
  for (const auto &c : corners) {
    act(r, rec_event::drag, hit_box_body, c[0], c[1]);
    steps(r, 13);
    expect_box_inside(("dragged to " + std::to_string(c[0]) + "," + std::to_string(c[1])).c_str());
  }
  act(r, rec_event::drag, hit_box_knob, textbox.tbscx, the_screen().h - 1);
  steps(r, 13);
  EXPECT_GT(textbox.tbyo, 0) << "the knob drag scrolled nothing";
  expect_box_inside("after a knob drag");

  // The sun is still there to end the show, and visible while it sets.
  act(r, rec_event::click, hit_sun);
  steps(r, 2);
  ASSERT_EQ(scene.part.load(), 8) << "the sun was out of reach";
  r.cfg.frame_every = 8;
  for (int i = 0; i < 64 + 48 && scene.part.load() == 8; i++) rec_step(r);
  {
    hit_boxes hb;
    EXPECT_GT(hb.of[hit_sun].n, 0) << "the sun is gone halfway through the sunset";
  }
  for (int i = 0; i < 400 && rec_step(r); i++) {
  }
  EXPECT_EQ(r.ended, 1) << "the sunset did not end the show";
  rec_finish(r);
}

struct shape {
  const char *name;
  int w, h;
};

void PrintTo(const shape &s, std::ostream *os) { *os << s.w << "x" << s.h; }

class ScreenShapes : public testing::TestWithParam<shape> {};

TEST_P(ScreenShapes, GardenWholeAndPlayable) { garden_on(GetParam().w, GetParam().h); }

INSTANTIATE_TEST_SUITE_P(
    EveryShape, ScreenShapes,
    testing::Values(shape{"portrait_9_16", 1080, 1920}, shape{"tall_narrow", 256, 1000},
                    shape{"square", 600, 600}, shape{"four_three", 640, 480},
                    shape{"sixteen_ten", 1280, 800}, shape{"sixteen_nine", 1920, 1080},
                    shape{"ultrawide_21_9", 3440, 1440}, shape{"super_ultrawide_32_9", 3840, 1080},
                    shape{"low_and_wide", 2000, 192}, shape{"smallest", 256, 192},
                    shape{"above_3840_wide", 5120, 1440}),
    [](const testing::TestParamInfo<shape> &i) { return std::string(i.param.name); });

}  // namespace
