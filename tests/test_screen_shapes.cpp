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

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
  EXPECT_LE(textbox.tbx + font.tbw, the_screen().w);
  EXPECT_GE(textbox.tby, font.fontheight);
  EXPECT_LE(textbox.tby + font.tbh, horizon);
  hit_boxes h;
  const box &body = h.of[hit_box_body], &knob = h.of[hit_box_knob];
  EXPECT_TRUE(body.inside(0, font.fontheight, draw.sxe, draw.sye));
  EXPECT_EQ(body.x1 - body.x0 + 1, font.tbw) << "the body is cut";
  EXPECT_TRUE(knob.inside(0, 0, draw.sxe, draw.sye)) << "the knob is off screen";
  EXPECT_GE(textbox.tbstop, 0);
  EXPECT_LT(textbox.tbscx, the_screen().w);
  EXPECT_LE(textbox.tbstop + textbox.tbsch, the_screen().h);
}

// The sky's colour high up and the ground's at the bottom, across the width.
void expect_sky_and_ground(const char *when) {
  SCOPED_TRACE(when);
  for (int x : {0, the_screen().w / 4, the_screen().w / 2, 3 * the_screen().w / 4, the_screen().w - 1}) {
    EXPECT_NE(draw.bg[(size_t)(2 * font.fontheight) * draw.rs + x], draw.pal[1]) << "no sky at column " << x;
    // ground, the horizon's outline, or a petal lying on the ground
    uint16_t bottom = draw.bg[(size_t)draw.sye * draw.rs + x];
    EXPECT_TRUE(bottom == draw.pal[1] || bottom == 0 || bottom == draw.pal[4]) << "no ground at column " << x;
  }
}

// Steps until the object with hit id id is drawn clear of the caption row,
// drawing every `every`th tick; true when it came. The frame that finds it
// is the last one drawn: a click scheduled now aims at it where the press
// will find it, a tick later.
bool wait_for(recorder &r, int id, int ticks, int every = 8) {
  for (int i = 0; i < ticks / every; i++) {
    r.cfg.frame_every = every;
    steps(r, every - 1);
    r.cfg.frame_every = 1;
    steps(r, 1);
    int x, y;
    if (rec_find_hit(id, x, y) && y >= font.fontheight) return true;
  }
  return false;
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
    EXPECT_TRUE(sun.inside(0, font.fontheight, draw.sxe, draw.sye)) << "the sun is cut";
  }
  ASSERT_TRUE(run_until(r, 7, 3000));
  r.cfg.frame_every = 1;
  steps(r, 60);  // the last petals open

  expect_sky_and_ground("in the garden");

  // Every petal and both heads whole on screen, below the caption row.
  {
    hit_boxes hb;
    for (int id = hit_petal0; id <= hit_head1; id++)
      EXPECT_TRUE(hb.of[id].inside(1, font.fontheight, draw.sxe - 1, draw.sye - 1))
          << "hit id " << id << " missing or cut: " << hb.of[id].x0 << ".." << hb.of[id].x1 << ", "
          << hb.of[id].y0 << ".." << hb.of[id].y1;
  }
  act(r, rec_event::click, hit_petal0 + 2);
  steps(r, 2);
  EXPECT_EQ(audio.ctune, 2) << "the third petal plays its tune";

  // The bonus cloud comes within reach: clear of the caption row, and a
  // click on it plays the bonus tune.
  ASSERT_TRUE(wait_for(r, hit_bonus_cloud, 200 * 32, 32)) << "the bonus cloud never passed";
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
  ASSERT_EQ(scene.part.load(), part_sunset) << "the sun was out of reach";
  r.cfg.frame_every = 8;
  for (int i = 0; i < 64 + 48 && scene.part.load() == part_sunset; i++) rec_step(r);
  {
    hit_boxes hb;
    EXPECT_GT(hb.of[hit_sun].n, 0) << "the sun is gone halfway through the sunset";
  }
  for (int i = 0; i < 400 && rec_step(r); i++) {
  }
  EXPECT_EQ(r.ended, 1) << "the sunset did not end the show";
  rec_finish(r);
}

// Pixels of petal white in bg below the horizon: the petals on the ground.
int ground_petal_pixels() {
  int horizon = (scene.ply - scene.plr) >> 8, n = 0;
  for (int y = horizon > 0 ? horizon : 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) n += draw.bg[(size_t)y * draw.rs + x] == draw.pal[4];
  return n;
}

// On a phone held upright the garden is composed for the shape, not a 4:3
// strip across it: over a minute and a half in the garden, the rows from
// the highest cloud or butterfly down to the flowers' feet span at least
// half the screen, the flowers' heads stand above the horizon, and the sun
// stands above the flowers, and the text box opens between them. So it is
// on a phone turned upright in the garden (the show started on a wide
// screen).
TEST(TallScreens, TheGardenSpansTheHeight) {
  struct {
    int w, h, start_w, start_h;
  } cases[] = {{1080, 1920, 1080, 1920}, {360, 800, 360, 800}, {1080, 1920, 1920, 1080}};
  for (const auto &c : cases) {
    const int w = c.w, h = c.h;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " from " + std::to_string(c.start_w) + "x" +
                 std::to_string(c.start_h));
    recorder r;
    rec_config cfg;
    cfg.w = c.start_w, cfg.h = c.start_h, cfg.seed = 3;
    cfg.frame_every = 16;
    ASSERT_TRUE(rec_start(r, cfg));
    intro_songpos = late_row;
    host.song_position = later_position;
    ASSERT_TRUE(run_until(r, 7, 6000));
    if (w != c.start_w || h != c.start_h) {
      rec_event e;
      std::string size = std::to_string(w) + "x" + std::to_string(h);
      ASSERT_TRUE(rec_parse_event(("resize@" + std::to_string(r.tick + 1) + ":" + size).c_str(), e, nullptr));
      rec_schedule(r, e);
      steps(r, 1);
      ASSERT_EQ(the_screen().h, h);
    }
    r.cfg.frame_every = 8;
    int sky_top = h, flowers_top = h, sun_bottom = -1, head_centre = -1;
    auto widen = [](int &top, int &bottom, const box &b) {
      if (!b.n) return;
      if (b.y0 < top) top = b.y0;
      if (b.y1 > bottom) bottom = b.y1;
    };
    for (int i = 0; i < 500; i++) {  // about 90 s
      steps(r, 8);
      hit_boxes hb;
      int unused = -1;
      for (int id : {hit_bfly + 0, hit_bfly + 1, hit_cloud + 0, hit_cloud + 1, hit_cloud + 2, hit_cloud + 3})
        widen(sky_top, unused, hb.of[id]);
      for (int id = hit_petal0; id <= hit_head1; id++) widen(flowers_top, unused, hb.of[id]);
      for (int id : {hit_head0, hit_head1})
        if (hb.of[id].n) head_centre = std::max(head_centre, (hb.of[id].y0 + hb.of[id].y1) / 2);
      int top = h;
      widen(top, sun_bottom, hb.of[hit_sun]);
    }
    const int feet = std::max(scene.flwr[0].y, scene.flwr[1].y);
    const int horizon = (scene.ply - scene.plr) >> 8;
    EXPECT_GE(feet - sky_top, h / 2) << "clouds and butterflies from row " << sky_top << ", flowers down to row "
                                     << feet;
    EXPECT_LT(head_centre, horizon) << "a head is in the ground";
    EXPECT_LT(sun_bottom, flowers_top) << "the sun is not above the flowers";

    // The box opens in the sky between the sun and the flowers.
    const int sun = hit_boxes().of[hit_sun].n;
    act(r, rec_event::click, hit_petal1);
    steps(r, 60);
    ASSERT_TRUE(scene.tbon && scene.tbsc >= 1.0f);
    EXPECT_GE(hit_boxes().of[hit_sun].n, sun * 95 / 100) << "the box covers the sun";
    rec_finish(r);
  }
}

// The recorded show in the garden, turned from a phone's portrait to its
// landscape, to an ultrawide monitor and back: after each new size the
// garden is laid out for it and the show goes on where it was.
TEST(LiveResize, TheGardenFollowsTheScreen) {
  recorder r;
  rec_config cfg;
  cfg.w = 360, cfg.h = 800, cfg.seed = 7;
  std::vector<int16_t> sound;
  cfg.audio_tap = [](const int16_t *samples, int frames, void *ctx) {
    auto *s = (std::vector<int16_t> *)ctx;
    s->insert(s->end(), samples, samples + 2 * frames);
  };
  cfg.audio_ctx = &sound;
  cfg.frame_every = 16;
  ASSERT_TRUE(rec_start(r, cfg));
  intro_songpos = late_row;
  host.song_position = later_position;
  ASSERT_TRUE(run_until(r, 7, 6000));
  r.cfg.frame_every = 1;
  steps(r, 60);
  act(r, rec_event::click, hit_petal0 + 1);  // plays tune 1; the petal falls and lands
  steps(r, 3);
  act(r, rec_event::click, hit_petal1 + 2);  // opens a text
  steps(r, 150);
  ASSERT_EQ(audio.ctune, 1);
  ASSERT_TRUE(scene.tbon && scene.tbsc >= 1.0f);
  act(r, rec_event::drag, hit_box_knob, textbox.tbscx, textbox.tbscy + 30);
  steps(r, 13);
  ASSERT_GT(textbox.tbyo, 0);
  ASSERT_GT(ground_petal_pixels(), 0) << "the plucked petal is on the ground";
  const size_t sound_before = sound.size();

  const int sizes[][2] = {{800, 360}, {2560, 1080}, {360, 800}};
  for (const auto &size : sizes) {
    std::string when = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    SCOPED_TRACE(when);
    const int part = scene.part.load(), tune = audio.ctune, song = tune_position() * 64 + tune_row();
    const char *text = textbox.text;
    const double scrolled = (double)textbox.tbyo / textbox.used_rows;
    rec_event e;
    ASSERT_TRUE(rec_parse_event(("resize@" + std::to_string(r.tick + 1) + ":" + when).c_str(), e, nullptr));
    rec_schedule(r, e);
    steps(r, 2);
    ASSERT_EQ(the_screen().w, size[0]);
    ASSERT_EQ(the_screen().h, size[1]);
    EXPECT_EQ(draw.layout.unit, derive_layout(size[0], size[1]).unit) << "laid out for the new size";

    // The show's state stays: part, tune and its place, the box and its text.
    EXPECT_EQ(scene.part.load(), part);
    EXPECT_EQ(audio.ctune, tune);
    EXPECT_GE(tune_position() * 64 + tune_row(), song) << "the tune started again";
    EXPECT_TRUE(scene.tbon);
    EXPECT_EQ(textbox.text, text);
    EXPECT_NEAR((double)textbox.tbyo / textbox.used_rows, scrolled, 0.05) << "the scroll position";
    EXPECT_FALSE(scene.flwr[0].petals[1].attached) << "the plucked petal came back";

    expect_sky_and_ground(when.c_str());
    EXPECT_GT(ground_petal_pixels(), 0) << "the petal on the ground is gone";
    expect_box_inside(when.c_str());
    {
      hit_boxes hb;
      for (int id = hit_petal0; id <= hit_sun; id++) {
        bool plucked = id == hit_petal0 + 1 || id == hit_petal1 + 2;
        if (plucked) continue;
        EXPECT_TRUE(hb.of[id].inside(1, font.fontheight, draw.sxe - 1, draw.sye - 1))
            << "hit id " << id << " missing or cut: " << hb.of[id].x0 << ".." << hb.of[id].x1 << ", "
            << hb.of[id].y0 << ".." << hb.of[id].y1;
      }
    }
    EXPECT_TRUE(wait_for(r, hit_bfly, 1000)) << "the small butterfly never came by";
    EXPECT_TRUE(wait_for(r, hit_bonus_cloud, 8000)) << "the bonus cloud never came by";
  }

  // Every object still plays: a tune petal, the head, a butterfly, the
  // bonus cloud, the box's close button and the sun.
  act(r, rec_event::click, hit_petal0 + 4);
  steps(r, 2);
  EXPECT_EQ(audio.ctune, 4);
  act(r, rec_event::click, hit_head0);
  steps(r, 80);
  EXPECT_TRUE(scene.flwr[0].petals[1].attached) << "the head regrew its petals";
  ASSERT_TRUE(wait_for(r, hit_bfly, 1000));
  act(r, rec_event::click, hit_bfly);
  steps(r, 2);
  EXPECT_TRUE(scene.bflys[0].falling) << "the butterfly was out of reach";
  ASSERT_TRUE(wait_for(r, hit_bonus_cloud, 8000));
  act(r, rec_event::click, hit_bonus_cloud);
  steps(r, 2);
  EXPECT_EQ(audio.ctune, 8);
  act(r, rec_event::click, hit_sun);
  steps(r, 2);
  EXPECT_EQ(scene.part.load(), part_sunset);

  // No gap in the sound: never a run of silence longer than 20 ms after the
  // first new size, and the device was fed all along.
  int run = 0, longest = 0;
  for (size_t i = sound_before; i + 1 < sound.size(); i += 2) {
    run = sound[i] == 0 && sound[i + 1] == 0 ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  EXPECT_LT(longest, 882) << "sample frames of silence in a row";
  EXPECT_NEAR((double)sound.size() / 2, r.tick * 970.2, 4096) << "sample frames for the ticks run";
  rec_finish(r);
}

// The titles of the intro are set for the screen they are shown on: after
// a resize mid-title, as they are set on a screen that started at that size.
TEST(LiveResize, TheTitlesAreSetForTheNewScreen) {
  struct placing {
    int x[3], split[3], x2[3], is1, is2, lineh;
    float target;
  };
  auto placed = [] {
    placing p;
    for (int t = 0; t < 3; t++)
      p.x[t] = intro.introdat[t].x, p.split[t] = intro.split[t], p.x2[t] = intro.x2[t];
    p.is1 = intro.is1, p.is2 = intro.is2, p.lineh = intro.lineh, p.target = intro.introzoomtarg;
    return p;
  };
  const int sizes[][2] = {{360, 800}, {256, 192}, {2560, 1440}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    recorder fresh;
    rec_config cfg;
    cfg.w = size[0], cfg.h = size[1];
    ASSERT_TRUE(rec_start(fresh, cfg));
    placing want = placed();
    rec_finish(fresh);

    recorder r;
    cfg.w = 640, cfg.h = 480;
    ASSERT_TRUE(rec_start(r, cfg));
    steps(r, 300);
    float zoom0 = intro.introzoom[0] / intro.introzoomtarg;
    rec_event e;
    ASSERT_TRUE(rec_parse_event(("resize@301:" + std::to_string(size[0]) + "x" + std::to_string(size[1])).c_str(), e, nullptr));
    rec_schedule(r, e);
    steps(r, 1);
    ASSERT_EQ(scene.part.load(), part_titles);
    placing got = placed();
    for (int t = 0; t < 3; t++) {
      EXPECT_EQ(got.x[t], want.x[t]) << "title " << t;
      EXPECT_EQ(got.split[t], want.split[t]) << "title " << t;
      EXPECT_EQ(got.x2[t], want.x2[t]) << "title " << t;
    }
    EXPECT_EQ(got.is1, want.is1);
    EXPECT_EQ(got.is2, want.is2);
    EXPECT_EQ(got.lineh, want.lineh);
    EXPECT_EQ(got.target, want.target);
    EXPECT_NEAR(intro.introzoom[0] / intro.introzoomtarg, zoom0, 0.2) << "the first letter's zoom";
    rec_finish(r);
  }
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
                    shape{"phone_360_800", 360, 800}, shape{"phone_390_844", 390, 844},
                    shape{"three_four", 600, 800},
                    shape{"square", 600, 600}, shape{"four_three", 640, 480},
                    shape{"sixteen_ten", 1280, 800}, shape{"sixteen_nine", 1920, 1080},
                    shape{"ultrawide_21_9", 3440, 1440}, shape{"super_ultrawide_32_9", 3840, 1080},
                    shape{"low_and_wide", 2000, 192}, shape{"smallest", 256, 192},
                    shape{"above_3840_wide", 5120, 1440}),
    [](const testing::TestParamInfo<shape> &i) { return std::string(i.param.name); });

}  // namespace
