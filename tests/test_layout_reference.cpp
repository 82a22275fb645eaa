// The intro and the sunrise at 4:3 sizes are drawn exactly as before the
// layout learned other screen shapes. The frames are hashed in segments of
// 64 ticks and compared with hashes kept from main as it was before that
// change (fonts, letters and words of that day included). The song clock is
// simulated (one row every three ticks), so a re-mixed first tune does not
// move the titles.
//
// 256 x 192 is compared from the second title on: the first title, wider
// than that screen, is now set on two lines instead of being cut.
//
// Outlines have since grown with the stage (two pixels at 480 rows, three
// at 768): the frames are compared with one-pixel outlines, as they were
// then, and 320 x 240 and 256 x 192 have those anyway.
#include "tools/lib/recorder.h"

#include "draw/render.h"
#include "scene/render.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const recorder *clock_of = nullptr;
int fake_songrow() { return clock_of->tick / 3; }
// The part change after the titles is taken at the start of a tick, from
// the song position the frame drawn last showed: the tick before's.
int fake_position() { return (clock_of->tick - 1) / 3 / 64; }

uint64_t hash_screen(uint64_t h) {
  const uint16_t *px = the_screen().pixels;
  for (int y = 0; y < the_screen().h; y++) {
    const uint16_t *row = px + (size_t)y * draw.rs;
    for (int x = 0; x < the_screen().w; x++) h = (h ^ row[x]) * 0x100000001b3ull;
  }
  return h;
}

// Runs the intro and the sunrise at w x h; returns one hash per segment of
// 64 ticks (0 for a segment with no frame compared), hashing every 4th frame.
std::vector<uint64_t> segment_hashes(int w, int h, bool from_second_title) {
  recorder r;
  rec_config cfg;
  cfg.w = w, cfg.h = h, cfg.seed = 11;
  std::vector<uint64_t> out;
  if (!rec_start(r, cfg)) return out;
  draw.layout.outline = 1;
  clock_of = &r;
  intro_songpos = fake_songrow;
  host.song_position = fake_position;
  uint64_t seg = 0;
  bool any = false;
  while (rec_step(r)) {
    bool last = scene.part.load() >= 6;  // the flowers' first frame is not the sunrise's
    bool compared = (!from_second_title || intro.intropart >= 1) && !last;
    if (compared && r.tick % 4 == 0) seg = hash_screen(seg ? seg : 0xcbf29ce484222325ull), any = true;
    if (r.tick % 64 == 0 || last) {
      out.push_back(any ? seg : 0);
      seg = 0, any = false;
    }
    if (last || r.tick > 4000) break;
  }
  rec_finish(r);
  return out;
}

struct reference {
  int w, h;
  bool from_second_title;
  std::vector<uint64_t> hashes;
};

const reference references[] = {
#include "layout_reference.inc"
};

TEST(LayoutReference, IntroAndSunriseAt4by3AreUnchanged) {
  for (const reference &ref : references) {
    std::vector<uint64_t> got = segment_hashes(ref.w, ref.h, ref.from_second_title);
    if (getenv("FLORISONG_PRINT_REFERENCE")) {
      printf("{%d, %d, %s, {", ref.w, ref.h, ref.from_second_title ? "true" : "false");
      for (uint64_t v : got) printf("0x%016llxull, ", (unsigned long long)v);
      printf("}},\n");
      continue;
    }
    ASSERT_EQ(got.size(), ref.hashes.size()) << ref.w << "x" << ref.h << ": the intro and sunrise changed length";
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ(got[i], ref.hashes[i]) << ref.w << "x" << ref.h << ": frames of ticks " << i * 64 + 1 << ".."
                                       << (i + 1) * 64 << " differ";
  }
}

}  // namespace
