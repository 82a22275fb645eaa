// A frame that repaints only what changed since the frame before is the
// frame a whole repaint makes: the show, played with, is recorded once
// repainting everything in every frame and once repainting only the
// changed tiles, and every frame's screen, layer map and hit map match.
#include "tools/lib/recorder.h"

#include "draw/render.h"
#include "platform/screen.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// FNV-1a over 64-bit words of n rows of len bytes (a multiple of 4),
// stride bytes apart.
uint64_t digest_rows(const uint8_t *p, int rows, size_t len, size_t stride, uint64_t h) {
  for (int y = 0; y < rows; y++) {
    const uint8_t *row = p + (size_t)y * stride;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
      uint64_t w;
      memcpy(&w, row + i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (; i < len; i++) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

// What a frame shows and what its pointer would hit.
struct frame_digest {
  uint64_t screen, maps;
  bool operator==(const frame_digest &o) const { return screen == o.screen && maps == o.maps; }
};

frame_digest digest_frame() {
  const screen_context &s = the_screen();
  const uint64_t basis = 14695981039346656037ull;
  frame_digest d;
  d.screen = digest_rows((const uint8_t *)s.pixels, s.h, 2 * (size_t)s.w, 2 * (size_t)s.pitch, basis);
  d.maps = digest_rows(draw.layers, 1, 2 * draw.se, 0, basis);
  return d;
}

struct recording {
  std::vector<frame_digest> frames;
  std::vector<std::string> log;
  double repainted = 0;  // mean share of the screen the presenter was told changed
  int outside = 0;       // frames with a pixel changed outside the rectangles told
  int bad_rects = 0;     // rectangles told that are empty or leave the screen
};

// The screen's pixels, w a row.
std::vector<uint16_t> screen_pixels() {
  const screen_context &s = the_screen();
  std::vector<uint16_t> px((size_t)s.w * s.h);
  for (int y = 0; y < s.h; y++) memcpy(&px[(size_t)y * s.w], s.pixels + (size_t)y * s.pitch, 2 * (size_t)s.w);
  return px;
}

// Checks what the presenter is told against the frame shown before: every
// pixel outside the changed rectangles is as it was.
void check_changed(recording &out, std::vector<uint16_t> &before) {
  const screen_context &s = the_screen();
  const damage_state &d = draw.damage;  // what the presenter was told
  std::vector<uint16_t> now = screen_pixels();
  if (!d.told_all && before.size() == now.size()) {
    for (int i = 0; i < d.told_count; i++) {
      const screen_rect &r = d.told[i];
      if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > s.w || r.y + r.h > s.h) out.bad_rects++;
    }
    bool same = true;
    for (int y = 0; y < s.h && same; y++) {
      // The columns of row y no rectangle holds, compared as runs.
      std::vector<std::pair<int, int>> told;
      for (int i = 0; i < d.told_count; i++) {
        const screen_rect &r = d.told[i];
        if (y >= r.y && y < r.y + r.h) told.push_back({r.x, r.x + r.w});
      }
      std::sort(told.begin(), told.end());
      int x = 0;
      told.push_back({s.w, s.w});
      for (const auto &t : told) {
        if (t.first > x) same = same && !memcmp(&now[(size_t)y * s.w + x], &before[(size_t)y * s.w + x], 2 * (size_t)(t.first - x));
        x = std::max(x, t.second);
      }
    }
    if (!same) out.outside++;
  }
  before.swap(now);
}

double changed_share() {
  const screen_context &s = the_screen();
  const damage_state &d = draw.damage;  // what the presenter was told
  if (d.told_all) return 1.0;
  double area = 0;
  for (int i = 0; i < d.told_count; i++) area += (double)d.told[i].w * d.told[i].h;
  return area / ((double)s.w * s.h);
}

struct show_case {
  int w, h, every;     // screen size; a frame every `every` ticks
  const char *resize;  // a resize event in the garden, or null
  int resize_after;    // its tick in the garden
};

// The show to its end: in the garden a tune petal and a text petal
// plucked, the box dragged, scrolled by its arrows and knob, closed and
// opened again, both small butterflies knocked down, a flower regrown, the
// bonus cloud, perhaps a new window size, and the sun.
recording record(const show_case &c, bool whole) {
  draw.damage.full_repaint = whole;
  recording out;
  recorder r;
  rec_config cfg;
  cfg.w = c.w, cfg.h = c.h, cfg.seed = 5, cfg.frame_every = c.every;
  EXPECT_TRUE(rec_start(r, cfg));
  int frames = 0;
  std::vector<uint16_t> shown;
  auto step = [&] {
    bool on = rec_step(r);
    if (r.frames != frames) {
      frames = r.frames;
      out.frames.push_back(digest_frame());
      out.repainted += changed_share();
      check_changed(out, shown);
    }
    return on;
  };
  while (scene.part != part_garden && r.tick < 20000 && step()) {
  }
  // Ticks after the garden begins, and what happens then: an event, or a
  // place on the box or the sun found when it is due.
  const int z = font.tbw > 180 ? draw.layout.textscale : 1;
  auto box_at = [&](int dx, int dy) {
    return "click@1:" + std::to_string(textbox.tbx + dx) + "," + std::to_string(textbox.tby + dy);
  };
  auto up_arrow = [&] { return box_at(font.tbw - 6 * z, 20 * z); };
  auto down_arrow = [&] { return box_at(font.tbw - 6 * z, font.tbh - 10 * z); };
  auto close_button = [&] { return font.tbw > 180 ? box_at(20 * z, 20 * z) : box_at(10, 10); };
  // The sun's centre, unless the box lies over it.
  auto sun = [&] {
    int x = scene.sunx, y = scene.suny >> 8;
    if (draw.click[(size_t)y * the_screen().w + x] != hit_sun) return std::string("click@1:#19");
    return "click@1:" + std::to_string(x) + "," + std::to_string(y);
  };
  auto fixed = [](const char *text) { return [text] { return std::string(text); }; };
  struct action {
    int after;
    std::function<std::string()> event;
  };
  std::vector<action> script = {
      {20, fixed("click@1:#3")},          {70, fixed("click@1:#12")},  {110, fixed("drag@1:#22:40,60")},
      {160, down_arrow},                  {175, down_arrow},           {190, up_arrow},
      {210, fixed("drag@1:#20:0,200")},   {240, fixed("click@1:#100")}, {250, fixed("click@1:#101")},
      {270, fixed("click@1:#5")},         {300, fixed("click@1:#17")}, {330, fixed("click@1:#202")},
      {360, fixed("drag@1:#22:300,30")},  {400, fixed("click@1:#9")},  {460, close_button},
      {520, fixed("click@1:#10")},        {600, sun}};
  if (c.resize) script.push_back({c.resize_after, fixed(c.resize)});
  std::stable_sort(script.begin(), script.end(), [](const action &a, const action &b) { return a.after < b.after; });
  const int garden = r.tick;
  for (const action &a : script) {
    while (r.tick < garden + a.after - 1 && step()) {
    }
    rec_event e;
    std::string text = a.event();
    EXPECT_TRUE(rec_parse_event(text.c_str(), e, nullptr)) << text;
    e.tick = r.tick + 1;
    rec_schedule(r, e);
  }
  while (r.tick < garden + 2500 && step()) {
  }
  EXPECT_EQ(r.ended, 1) << "the show ran to the end of the sunset";
  out.log = r.log;
  if (!out.frames.empty()) out.repainted /= (double)out.frames.size();
  rec_finish(r);
  draw.damage.full_repaint = false;
  return out;
}

// Wide frames are slow to digest: those sizes draw a frame every few ticks
// (which also moves everything further between two frames).
const show_case cases[] = {
    {320, 240, 1, "resize@1:640x360", 350}, {640, 480, 1, nullptr, 0},  {1920, 1080, 4, "resize@1:1280x1024", 300},
    {360, 800, 2, nullptr, 0},              {1600, 400, 3, "resize@1:400x900", 420},
};

void PrintTo(const show_case &c, std::ostream *os) {
  *os << c.w << "x" << c.h << ", a frame every " << c.every << " ticks" << (c.resize ? ", resized" : "");
}

class DamageIdentity : public ::testing::TestWithParam<show_case> {};

TEST_P(DamageIdentity, EveryFrameMatchesTheWholeRepaint) {
  const show_case &c = GetParam();
  recording whole = record(c, true);
  recording changed = record(c, false);
  ASSERT_GT(whole.frames.size(), 200u);
  ASSERT_EQ(whole.log, changed.log) << "the same show both ways";
  ASSERT_EQ(whole.frames.size(), changed.frames.size());
  for (size_t i = 0; i < whole.frames.size(); i++) {
    ASSERT_EQ(whole.frames[i].screen, changed.frames[i].screen) << "screen of frame " << i;
    ASSERT_EQ(whole.frames[i].maps, changed.frames[i].maps) << "layer and hit maps of frame " << i;
  }
  EXPECT_EQ(whole.repainted, 1.0) << "a whole repaint tells the presenter so";
  EXPECT_LT(changed.repainted, 0.7) << "most frames repaint less than the screen";
  EXPECT_EQ(changed.outside, 0) << "frames that changed pixels outside the rectangles told";
  EXPECT_EQ(changed.bad_rects, 0) << "rectangles told that are empty or leave the screen";
}

INSTANTIATE_TEST_SUITE_P(Sizes, DamageIdentity, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<show_case> &param) {
                           return std::to_string(param.param.w) + "x" + std::to_string(param.param.h);
                         });

// Starts the recorded show (seed 5) and runs it into the garden.
bool start_in_garden(recorder &r) {
  rec_config cfg;
  cfg.seed = 5;
  if (!rec_start(r, cfg)) return false;
  while (scene.part != part_garden && r.tick < 20000 && rec_step(r)) {
  }
  return scene.part == part_garden;
}

// A new video mode at the same size (full screen on or off) may keep the
// pixel buffer and yet blank it: once told, the compositor repaints the
// next frame whole, as a whole repaint of the same moment would.
TEST(Damage, ANewModeAtTheSameSizeRepaintsWhole) {
  recorder r;
  ASSERT_TRUE(start_in_garden(r));
  for (int i = 0; i < 30; i++) rec_step(r);
  const screen_context &s = the_screen();
  for (int y = 0; y < s.h; y++) std::fill(s.pixels + (size_t)y * s.pitch, s.pixels + (size_t)y * s.pitch + s.w, 0x5555);
  damage_forget();
  render();
  const frame_digest after_mode = digest_frame();
  draw.damage.full_repaint = true;
  render();
  draw.damage.full_repaint = false;
  EXPECT_TRUE(after_mode == digest_frame()) << "the frame after a new mode kept pixels of the old screen";
  rec_finish(r);
}

// An object the frame before did not draw is drawn again in full, even
// where it draws just as it did two frames ago (the frame between erased
// it). Frames of one disc as an object, on the garden's screen.
TEST(Damage, AnObjectBackAfterAFrameAwayIsDrawnAgain) {
  recorder r;
  ASSERT_TRUE(start_in_garden(r));
  render();
  const int slot = 60, x = the_screen().w / 2, y = the_screen().h / 4;
  const uint16_t colour = 0x1234;
  auto frame = [&](bool whole, bool with_disc) {
    damage_measure_begin();
    if (with_disc) {
      damage_object_begin(slot);
      circle(x, y, 10, colour, 1, 0);
      damage_object_end();
    }
    damage_measure_end();
    damage_begin(whole);
    if (with_disc && damage_object_shows(slot)) {
      damage_clip(true);
      circle(x, y, 10, colour, 1, 0);
      damage_clip(false);
    }
    damage_end();
    return the_screen().pixels[(size_t)y * the_screen().pitch + x];
  };
  EXPECT_EQ(frame(true, true), colour);
  EXPECT_EQ(frame(false, true), colour) << "drawn as before: left as it is";
  EXPECT_NE(frame(false, false), colour) << "gone: where it was is repainted";
  EXPECT_EQ(frame(false, true), colour) << "back: drawn again";
  rec_finish(r);
}

}  // namespace
