// Bit-identity of the replayer's output: long renders of every disk tune
// and of the worst-case module, hashed and compared with hashes kept from
// an earlier build. A change to the mixer or the sample steps must leave
// every hash as it is.
//
// When the tunes themselves change (new scores), print the new hashes with
//   FLORISONG_PRINT_GOLDEN=1 build/test_replayer_golden
// and paste the printed lines over the table below. The worst-case module
// does not depend on the tunes: its hashes change only with the replayer.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "support/play_fixture.h"
#include "support/worst_case_module.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 64-bit FNV-1a over the samples as little-endian bytes, and the lowest
// and highest sample seen.
struct fnv64 {
  uint64_t h = 0xcbf29ce484222325u;
  int16_t lo = 0, hi = 0;
  void add(int16_t s) {
    lo = s < lo ? s : lo;
    hi = s > hi ? s : hi;
    for (int b = 0; b < 2; b++) {
      h ^= (uint8_t)((uint16_t)s >> (8 * b));
      h *= 0x100000001b3u;
    }
  }
};

struct render_case {
  const char *name;
  uint64_t want;
};

bool print_mode() { return getenv("FLORISONG_PRINT_GOLDEN") != nullptr; }

void check(const std::string &name, uint64_t got, uint64_t want) {
  if (print_mode()) {
    printf("      {\"%s\", 0x%016" PRIx64 "u},\n", name.c_str(), got);
    return;
  }
  EXPECT_EQ(got, want) << name << ": got 0x" << std::hex << got;
}

// Decodes from the tune's current state as the audio callback does, into
// one interleaved buffer (stride 4) or two arrays (stride 2), until the song
// has wrapped once and then `after_wrap` more 1/50 s, or `max_frames` in
// all; hashes left then right of each sample frame.
fnv64 render_hash(qbl_tune *t, int stride, long after_wrap, long max_frames) {
  const int n = (int)(t->speed_multiplier * (t->frequency / 50 / t->speed_multiplier));
  std::vector<int16_t> a(2 * n), b(n);
  fnv64 h;
  long left_after_wrap = -1;
  for (long f = 0; f < max_frames && left_after_wrap != 0; f++) {
    if (stride == 4) {
      qbl_DecodeFrame(t, a.data(), a.data() + 1, 4);
      for (int i = 0; i < 2 * n; i++) h.add(a[i]);
    } else {
      qbl_DecodeFrame(t, a.data(), b.data(), 2);
      for (int i = 0; i < n; i++) h.add(a[i]), h.add(b[i]);
    }
    if (left_after_wrap > 0) left_after_wrap--;
    if (left_after_wrap < 0 && t->song_end) left_after_wrap = after_wrap;
  }
  return h;
}

struct volume_guard {
  ~volume_guard() { qbl_SetOutputVolume(16); }
};

// Each tune from its start through its first wrap and five seconds on (at
// most four minutes), at full volume.
TEST(GoldenOutput, DiskTunesRenderAsBefore) {
  const render_case cases[] = {
      {"tune 0", 0x1098010983fa2d74u},
      {"tune 1", 0xca967a970d911731u},
      {"tune 2", 0x826481dca2d7f2ecu},
      {"tune 3", 0x0e921bada57709e6u},
      {"tune 4", 0x8f6e9c42c4c61a50u},
      {"tune 5", 0x8461c6f2bb6066f3u},
      {"tune 6", 0x8308cefd8a3beb07u},
      {"tune 7", 0xa0365e487ca8d9cbu},
      {"tune 8", 0x70bc8d34cf136ae5u},
  };
  play::tables();
  volume_guard restore;
  qbl_SetOutputVolume(16);
  for (int i = 0; i < 9; i++) {
    qbl_tune *t = qbl_reset(tune_image[i], (uint32_t)tune_length[i], 4, 44100, 0);
    ASSERT_NE(t, nullptr) << cases[i].name;
    check(cases[i].name, render_hash(t, 4, 250, 50 * 240).h, cases[i].want);
    qbl_FreeTune(t);
  }
}

// The worst-case module clips often, so these also pin the saturation; the
// rates, strides and a lower volume take the other paths of the mixer.
TEST(GoldenOutput, WorstCaseModuleRendersAsBefore) {
  struct worst_case {
    render_case expect;
    unsigned frequency;
    int stride, volume;
  } cases[] = {
      {{"worst case 44100 Hz", 0x9b91fb3038fe8de5u}, 44100, 4, 16},
      {{"worst case 44100 Hz, two arrays", 0x9b91fb3038fe8de5u}, 44100, 2, 16},
      {{"worst case 44100 Hz, volume 7", 0x814546734519d94au}, 44100, 4, 7},
      {{"worst case 22050 Hz", 0xc4b61ab1efdc32ecu}, 22050, 4, 16},
      {{"worst case 96000 Hz", 0x66d60619a03e4f12u}, 96000, 4, 16},
  };
  play::tables();
  volume_guard restore;
  const std::vector<uint8_t> img = mb::qbl_image(mb::worst_case_module());
  for (const worst_case &c : cases) {
    qbl_tune *t = qbl_reset(img.data(), (uint32_t)img.size(), 4, c.frequency, 0);
    ASSERT_NE(t, nullptr) << c.expect.name;
    qbl_SetOutputVolume(c.volume);
    check(c.expect.name, render_hash(t, c.stride, -1, 50 * 30).h, c.expect.want);
    qbl_FreeTune(t);
  }
}

// Turned up past the 16-bit range, the worst case clips on most loud
// samples: both output paths must stop exactly at the rails (a mixer that
// clamps short of them, or wraps, fails here even where the hashes above
// clip too rarely to notice), and the clipped render is pinned as well.
TEST(GoldenOutput, LoudMixSaturatesAtTheSixteenBitRails) {
  const struct {
    render_case expect;
    int stride;
  } cases[] = {
      {{"worst case at 250%", 0x9a0ec08e17df0b56u}, 4},
      {{"worst case at 250%, two arrays", 0x9a0ec08e17df0b56u}, 2},
  };
  play::tables();
  volume_guard restore;
  qbl_SetOutputVolume(16);
  mb::module loud = mb::worst_case_module();
  loud.mix_gain = 250;
  const std::vector<uint8_t> img = mb::qbl_image(loud);
  for (const auto &c : cases) {
    qbl_tune *t = qbl_reset(img.data(), (uint32_t)img.size(), 4, 44100, 0);
    ASSERT_NE(t, nullptr) << c.expect.name;
    fnv64 r = render_hash(t, c.stride, -1, 50 * 10);
    EXPECT_EQ(r.hi, 32767) << c.expect.name;
    EXPECT_EQ(r.lo, -32768) << c.expect.name;
    check(c.expect.name, r.h, c.expect.want);
    qbl_FreeTune(t);
  }
}

}  // namespace
