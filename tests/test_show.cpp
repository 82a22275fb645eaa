// The whole show end to end through the recorder: intro to sunset, with a
// listener who tries everything the garden offers.
#include "tools/lib/recorder.h"

#include "app/audio.h"
#include "draw/render.h"
#include "scene/render.h"
#include "text/text.h"
#include "text/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

bool run_until(recorder &r, const std::function<bool()> &done, int limit) {
  for (int i = 0; i < limit && !done(); i++)
    if (!rec_step(r)) break;
  return done();
}

bool visible(int id) {
  int x, y;
  return rec_find_hit(id, x, y);
}

// Presses on the middle of hit id `id` and releases a tick later.
void click_on(recorder &r, int id) {
  rec_event e;
  e.kind = rec_event::click;
  e.tick = r.tick + 1;
  ASSERT_TRUE(visible(id)) << "nothing with hit id " << id;
  e.id = id;
  rec_schedule(r, e);
  rec_step(r);
  rec_step(r);
}

// Drags from the middle of hit id `id` to x, y; returns once the tick
// after the release has let go.
void drag_from(recorder &r, int id, int x, int y) {
  rec_event e;
  e.kind = rec_event::drag;
  e.tick = r.tick + 1;
  e.id = id, e.x2 = x, e.y2 = y;
  rec_schedule(r, e);
  for (int i = 0; i < e.steps + 3; i++) rec_step(r);
}

bool logged(const recorder &r, const std::string &what) {
  for (const std::string &l : r.log)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

void play_show(int w, int h) {
  recorder r;
  rec_config cfg;
  cfg.w = w, cfg.h = h, cfg.seed = 7;
  ASSERT_TRUE(rec_start(r, cfg));
  if (!audio.tune) {
    rec_finish(r);
    GTEST_SKIP() << "the first tune did not load: no show to run";
  }

  ASSERT_TRUE(run_until(r, [] { return scene.part == part_garden; }, 60000)) << "stuck in part " << scene.part;
  int order = 0;
  for (const std::string &l : r.log)
    if (l.find(": part ") != std::string::npos) {
      order++;
      EXPECT_NE(l.find("part " + std::to_string(order)), std::string::npos) << l;
    }
  EXPECT_EQ(order, 7);
  EXPECT_TRUE(logged(r, "caption \"click the petals!"));
  std::vector<uint16_t> ground(draw.bg, draw.bg + draw.bss / 2);

  // every petal of the first flower plays its tune
  for (int k = 0; k < 8; k++) {
    ASSERT_TRUE(visible(k + 1)) << "petal " << k;
    click_on(r, k + 1);
    EXPECT_EQ(audio.ctune, k);
    EXPECT_FALSE(scene.flwr[0].petals[k].attached);
    if (k > 0) {
      EXPECT_TRUE(logged(r, "tune " + std::to_string(k) + " \"")) << k;
    }
  }
  EXPECT_TRUE(logged(r, "caption \"now playing: \""));

  // they fall and stay on the ground
  ASSERT_TRUE(run_until(
      r, [] { return std::none_of(scene.fpt, scene.fpt + nfpets, [](const fpet_rec &p) { return p.flying; }); },
      3000));
  rec_step(r);
  if (w < 320) {
    EXPECT_TRUE(logged(r, "caption \"by ")) << "the composer on a line of its own";
  }
  int changed = 0, low = 0;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++)
      if (draw.bg[(size_t)y * draw.rs + x] != ground[(size_t)y * draw.rs + x]) changed++, low += y >= (8 * the_screen().h) / 10;
  EXPECT_GT(changed, 8 * 20) << "eight petals baked into the background";
  EXPECT_EQ(low, changed) << "only near the ground";

  // both heads regrow; a text petal opens the box
  click_on(r, hit_head0);
  for (const petal_rec &p : scene.flwr[0].petals) EXPECT_TRUE(p.attached);
  click_on(r, hit_petal1);
  EXPECT_TRUE(scene.tbon);
  EXPECT_TRUE(logged(r, "box opened"));
  click_on(r, hit_head1);
  for (const petal_rec &p : scene.flwr[1].petals) EXPECT_TRUE(p.attached);
  ASSERT_TRUE(run_until(r, [] { return scene.tbsc >= 1.0f; }, 100));

  // the box is dragged and kept between the caption line and the horizon
  drag_from(r, 22, 0, 0);
  EXPECT_EQ(textbox.tbx, 0);
  EXPECT_EQ(textbox.tby, caption_rows());
  drag_from(r, 22, the_screen().w - 1, the_screen().h - 1);
  EXPECT_EQ(textbox.tbx, the_screen().w - font.tbw);
  EXPECT_EQ(textbox.tby, ((scene.ply - scene.plr) >> 8) - font.tbh);
  EXPECT_FALSE(scene.wdragger);

  // the second fastest cloud plays the bonus tune
  ASSERT_TRUE(run_until(r, [] { return visible(202); }, 3000));
  click_on(r, hit_bonus_cloud);
  EXPECT_EQ(audio.ctune, 8);

  // a small butterfly is knocked down and comes back; its wings beat and it
  // moves between the frame that finds it and the one that takes the click,
  // so a press may miss the thin body: try a few times
  int k = -1;
  for (int tries = 0; tries < 5 && k < 0; tries++) {
    ASSERT_TRUE(run_until(r, [] { return visible(100) || visible(101); }, 3000));
    int id = visible(100) ? 100 : 101;
    click_on(r, id);
    if (scene.bflys[id - 100].falling) k = id - 100;
  }
  ASSERT_GE(k, 0) << "no small butterfly could be hit";
  EXPECT_TRUE(run_until(r, [k] { return !scene.bflys[k].falling; }, 1000)) << "recycled";

  // the sun ends the show: the box closes, the sky darkens, the program ends
  ASSERT_TRUE(visible(19));
  click_on(r, hit_sun);
  EXPECT_EQ(scene.part, part_sunset);
  int at = r.tick;
  EXPECT_TRUE(run_until(r, [&r] { return r.ended != 0; }, 400));
  EXPECT_EQ(r.ended, 1) << "the sunset ended the program";
  EXPECT_TRUE(logged(r, "box closed"));
  EXPECT_NEAR(r.tick - at, 128 + 23, 4);
  EXPECT_TRUE(rec_finish(r));
}

TEST(Show, WholeShowAt320x240) { play_show(320, 240); }

TEST(Show, WholeShowAt256x192) { play_show(256, 192); }

TEST(ShowRecorder, EventsParseOrExplainWhy) {
  struct {
    const char *text;
    rec_event::kind_t kind;
    int tick, sym, x, y, id, x2, y2;
  } good[] = {
      {"key@5:space", rec_event::key, 5, key::space, 0, 0, -1, 0, 0},
      {"key@1:27", rec_event::key, 1, 27, 0, 0, -1, 0, 0},
      {"click@100:12,34", rec_event::click, 100, 0, 12, 34, -1, 0, 0},
      {"click@9:#202", rec_event::click, 9, 0, 0, 0, 202, 0, 0},
      {"drag@3:#22:0,0", rec_event::drag, 3, 0, 0, 0, 22, 0, 0},
      {"drag@3:5,6:-7,8", rec_event::drag, 3, 0, 5, 6, -1, -7, 8},
  };
  for (const auto &c : good) {
    rec_event e;
    ASSERT_TRUE(rec_parse_event(c.text, e, nullptr)) << c.text;
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.tick, c.tick) << c.text;
    EXPECT_EQ(e.sym, c.sym) << c.text;
    EXPECT_EQ(e.id, c.id) << c.text;
    EXPECT_EQ(e.x * 1000 + e.y, c.x * 1000 + c.y) << c.text;
    EXPECT_EQ(e.x2 * 1000 + e.y2, c.x2 * 1000 + c.y2) << c.text;
  }
  const char *bad[] = {
      "key@0:space",  // ticks start at 1
      "key@5:banana", "click@5:12", "click@5:#300",  // ids are bytes
      "drag@5:1,2",   "poke@5:1,2", "click5:1,2",   "click@5:1,2junk",
  };
  for (const char *text : bad) {
    rec_event e;
    std::string error;
    EXPECT_FALSE(rec_parse_event(text, e, &error)) << text;
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
}

}  // namespace
