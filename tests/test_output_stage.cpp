// The output stage: two first-order high-passes at 20 Hz, as two coupling
// capacitors in line. A steady offset dies away, the music's own range
// passes, and nothing the stage adds to a peak wraps round.
#include "app/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double rate = 44100;

// Peak of the stage's answer to a sine of `hz` in both channels, once the
// start has settled, relative to the sine's own peak, in dB.
double gain_db(double hz) {
  const int n = int(rate * 4);
  std::vector<int16_t> l(n), r(n);
  for (int i = 0; i < n; i++) l[i] = r[i] = int16_t(std::lround(10000 * std::sin(2 * M_PI * hz * i / rate)));
  output_stage s{};
  output_stage_run(s, l.data(), r.data(), n, 2);
  int peak = 0;
  for (int i = n / 2; i < n; i++) peak = std::max(peak, std::abs(int(l[i])));
  EXPECT_EQ(l, r);
  return 20 * std::log10(peak / 10000.0);
}

TEST(OutputStage, PassesTheMusicAndStopsTheRumble) {
  for (double hz : {2.0, 5.0, 10.0, 20.0, 35.0, 60.0, 250.0, 1000.0, 8000.0}) {
    // Two first-order sections with the corner at 20 Hz.
    double want = 2 * 10 * std::log10(hz * hz / (hz * hz + 20.0 * 20.0));
    EXPECT_NEAR(gain_db(hz), want, 0.15) << hz << " Hz";
  }
}

TEST(OutputStage, AnOffsetDiesAwayAndTheChannelsStayApart) {
  // Left: a constant offset; right: silence. After a second the offset is
  // gone and the right side never heard of it.
  const int n = int(rate * 2);
  std::vector<int16_t> both(2 * n);
  for (int i = 0; i < n; i++) both[2 * i] = 12000;
  output_stage s{};
  output_stage_run(s, both.data(), both.data() + 1, n, 4);
  EXPECT_EQ(both[0], 12000) << "a step passes at once";
  for (int i = int(rate); i < n; i++) {
    ASSERT_LE(std::abs(both[2 * i]), 1) << "sample " << i;
    ASSERT_EQ(both[2 * i + 1], 0) << "sample " << i;
  }
}

TEST(OutputStage, PiecesMatchOneRunAndPeaksClipRatherThanWrap) {
  // A full-scale square at 30 Hz: the stage tilts its flat tops, so each
  // edge overshoots full scale and must clip.
  const int n = 44100;
  std::vector<int16_t> l(n), r(n);
  for (int i = 0; i < n; i++) l[i] = r[i] = (i / 735) % 2 ? 32767 : -32768;
  std::vector<int16_t> l2 = l, r2 = r;
  output_stage whole{}, pieces{};
  output_stage_run(whole, l.data(), r.data(), n, 2);
  for (int at = 0; at < n; at += 882)
    output_stage_run(pieces, l2.data() + at, r2.data() + at, std::min(882, n - at), 2);
  EXPECT_EQ(l, l2);
  EXPECT_EQ(r, r2);
  int clipped = 0;
  for (int i = 1; i < n; i++) {
    bool rising = (i / 735) % 2 == 1 && i % 735 == 0;
    if (rising) {
      EXPECT_EQ(l[i], 32767) << "edge at " << i << " wrapped";
      clipped++;
    }
  }
  EXPECT_GT(clipped, 20);
}

// The stage's rule as written: y = x - x' + y' - y' * k / 65536 (C++'s
// division, toward zero), in 1/65536 of a sample, rounded and clipped.
int16_t by_the_rule(int64_t (&st)[4], int16_t sample) {
  int64_t x = (int64_t)sample * 65536;
  for (int k = 0; k < 2; k++) {
    int64_t y = x - st[2 * k] + st[2 * k + 1] - st[2 * k + 1] * 187 / 65536;
    st[2 * k] = x;
    st[2 * k + 1] = y;
    x = y;
  }
  int64_t v = (x + 32768) >> 16;
  return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

TEST(OutputStage, EverySampleFollowsTheRule) {
  // Noise, full-scale steps both ways and a slow offset: outputs of both
  // signs, at rest and far from it, and clipping.
  const int n = 200000;
  std::vector<int16_t> l(n), r(n);
  uint32_t seed = 1;
  for (int i = 0; i < n; i++) {
    seed = seed * 1664525 + 1013904223;
    l[i] = (int16_t)(seed >> 16);
    r[i] = i % 9000 < 4500 ? (i / 9000 % 3 ? 32767 : -32768) : (int16_t)(i / 40 - 2500);
  }
  int64_t sl[4] = {}, sr[4] = {};
  std::vector<int16_t> want_l(n), want_r(n);
  for (int i = 0; i < n; i++) want_l[i] = by_the_rule(sl, l[i]), want_r[i] = by_the_rule(sr, r[i]);
  // The two high-passes as two passes give the same, in pieces of any
  // size, each pass carrying its own state from piece to piece.
  std::vector<int16_t> split_l = l;
  output_channel split{};
  std::vector<int64_t> mid(n);
  for (int at = 0, size = 1; at < n; at += size, size = size * 3 % 1000 + 1) {
    int len = std::min(size, n - at);
    output_channel_first(split, split_l.data() + at, len, 2, mid.data());
    output_channel_second(split, mid.data(), split_l.data() + at, len, 2);
  }
  output_stage s{};
  output_stage_run(s, l.data(), r.data(), n, 2);
  EXPECT_EQ(l, want_l);
  EXPECT_EQ(r, want_r);
  EXPECT_EQ(split_l, want_l);
}

}  // namespace
