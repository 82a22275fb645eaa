// The loaders on random and damaged images of both formats: every image
// either loads into a tune that playback can trust, or is refused with
// "Invalid file." as the last line. Run under the sanitizer build, this also
// shows that no read leaves the image. The generator is seeded, so a failure
// repeats; the failing image is printed.
#include "replayer/qbl_replay.h"
#include "support/module_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string hex(const std::vector<uint8_t> &img) {
  std::ostringstream o;
  for (size_t i = 0; i < img.size() && i < 256; i++) o << std::hex << (int)img[i] << ' ';
  return o.str();
}

// What playback relies on in a loaded tune.
void expect_playable(const qbl_tune &t, const std::vector<uint8_t> &img) {
  SCOPED_TRACE(hex(img));
  ASSERT_GE(t.channels, 4);
  ASSERT_LE(t.channels, 16);
  ASSERT_GE(t.position_count, 1);
  ASSERT_LE(t.position_count, 1000);
  ASSERT_LT(t.restart, t.position_count);
  ASSERT_LE(t.track_length, 64);
  ASSERT_LE(t.instrument_count, 64);
  ASSERT_GE(t.stereo_mode, 0);
  ASSERT_LE(t.stereo_mode, 4);
  ASSERT_GE(t.speed_multiplier, 1);
  ASSERT_LE(t.speed_multiplier, 4);
  ASSERT_NE(memchr(t.name, 0, 128), nullptr);
  for (int i = 0; i < t.subsong_count; i++) ASSERT_LT(t.subsongs[i], t.position_count) << i;
  // The performance lists fill the end of the block, one after another.
  const qbl_plist_entry *next = (const qbl_plist_entry *)(t.subsongs + t.subsong_count);
  for (int i = 1; i <= t.instrument_count; i++) {
    const qbl_instrument &in = t.instruments[i];
    ASSERT_NE(memchr(in.name, 0, 128), nullptr) << i;
    ASSERT_LE(in.wave_length, 5) << i;
    ASSERT_GE(in.attack_frames, 1) << i;
    ASSERT_GE(in.decay_frames, 1) << i;
    ASSERT_GE(in.release_frames, 1) << i;
    ASSERT_EQ(in.plist_entries, next) << i;
    for (int e = 0; e < in.plist_length; e++) ASSERT_LE(in.plist_entries[e].waveform, 4) << i;
    next += in.plist_length;
  }
  ASSERT_EQ(t.subsong, 0);
  ASSERT_EQ(t.position, 0);
}

void check(const std::vector<uint8_t> &img, int32_t stereo_mode, int &loaded) {
  mb::load_result r = mb::load_image(img, stereo_mode);
  if (r.tune) {
    loaded++;
    expect_playable(*r.tune, img);
  } else {
    const std::string last = "Invalid file.\n";
    ASSERT_GE(r.out.size(), last.size()) << hex(img);
    ASSERT_EQ(r.out.substr(r.out.size() - last.size()), last) << hex(img);
  }
}

// Seed modules: one busy module per format, and a tiny one.
std::vector<std::vector<uint8_t>> seeds() {
  mb::module m;
  m.name = "seed";
  m.channels = 6;
  m.track_length = 16;
  m.subsongs = {1, 2};
  for (int p = 0; p < 4; p++) m.add_position({1, 2, 3, 1, 2, 3}, {0, 12, -12, 0, 5, 7});
  for (int t = 1; t <= 3; t++)
    for (int r = 0; r < 16; r += 2) m.track(t).push_back({1 + (t * 7 + r) % 60, 1 + r % 2, r % 16, r * 9});
  for (int i = 0; i < 3; i++) {
    mb::instrument &in = m.add_instrument("inst");
    in.wave_length = i + 2;
    in.plist = {{12, 1, 0, 3, 0x20}, {0, 3, 1, 4, 0x41, 12, 40}, {24, 4}};
  }
  mb::module tiny;
  tiny.track_length = 1;
  tiny.add_position({0, 0, 0, 0});
  std::vector<std::vector<uint8_t>> s = {mb::qbl_image(m), mb::ahx_image(m), mb::qbl_image(tiny),
                                         mb::ahx_image(tiny)};
  m.skip_track0 = true;
  s.push_back(mb::qbl_image(m));
  return s;
}

TEST(LoaderFuzz, MutatedImages) {
  std::mt19937 rng(20261222);
  int loaded = 0;
  const std::vector<std::vector<uint8_t>> base = seeds();
  for (int iter = 0; iter < 20000; iter++) {
    std::vector<uint8_t> img = base[rng() % base.size()];
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits && !img.empty(); e++) {
      const size_t at = rng() % img.size();
      switch (rng() % 6) {
        case 0: img[at] ^= (uint8_t)(1u << (rng() % 8)); break;            // flip a bit
        case 1: img[at] = (uint8_t)rng(); break;                            // any byte
        case 2: img.resize(at); break;                                      // cut
        case 3: img.insert(img.begin() + at, (uint8_t)rng()); break;        // insert
        case 4: img.erase(img.begin() + at); break;                         // delete
        case 5: if (img.size() > 16) img[4 + rng() % 12] = (uint8_t)rng(); break;  // header
      }
    }
    check(img, (int32_t)(rng() % 7) - 1, loaded);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(loaded, 1000) << "mutations should leave many images loadable";
}

TEST(LoaderFuzz, RandomImagesBehindAValidMagic) {
  std::mt19937 rng(7);
  int loaded = 0;
  for (int iter = 0; iter < 20000; iter++) {
    std::vector<uint8_t> img(rng() % 600);
    for (uint8_t &b : img) b = (uint8_t)rng();
    // Small counts make some random images complete.
    const bool ahx = rng() % 2;
    const char *magic = ahx ? "THX" : "QBL";
    const uint8_t version = (uint8_t)(ahx ? rng() % 3 : 0);
    for (size_t i = 0; i < img.size() && i < 4; i++) img[i] = i < 3 ? (uint8_t)magic[i] : version;
    if (img.size() > 13) {
      img[6] &= 0xE0;
      img[7] = (uint8_t)(rng() % 4);
      img[10] = (uint8_t)(rng() % 5);
      img[11] = (uint8_t)(rng() % 3);
      img[12] = (uint8_t)(rng() % 3);
      img[13] = (uint8_t)(rng() % 3);
    }
    check(img, 4, loaded);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(loaded, 100) << "some random images should be complete modules";
}

}  // namespace
