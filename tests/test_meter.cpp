// The loudness meter against signals whose figures are known from the
// definitions: a 997 Hz sine reads its own level in LUFS when it is in both
// channels (the K-weighting gains +0.69 dB there, which the -0.691 offset of
// the loudness formula takes back) and 3.01 dB less in one channel only.
#include "tools/lib/meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const unsigned rate = 44100;

// Adds seconds of a sine (peak level in dBFS, phase in radians) to one or both
// channels, plus a constant offset on the right channel.
void add_sine(std::vector<int16_t> &s, double seconds, double hz, double left_db,
              double right_db, double phase = 0, double right_dc = 0) {
  const double la = left_db == -INFINITY ? 0 : 32767 * std::pow(10, left_db / 20);
  const double ra = right_db == -INFINITY ? 0 : 32767 * std::pow(10, right_db / 20);
  size_t n = size_t(seconds * rate);
  for (size_t i = 0; i < n; i++) {
    double x = std::sin(2 * M_PI * hz * double(i) / rate + phase);
    s.push_back(int16_t(std::lround(la * x)));
    s.push_back(int16_t(std::lround(ra * x + right_dc)));
  }
}

meter_figures measure(const std::vector<int16_t> &s) {
  meter_figures m{};
  EXPECT_TRUE(meter_measure(s.data(), s.size() / 2, rate, m));
  return m;
}

TEST(Meter, SineReadsItsLevel) {
  struct sine_case {
    double left_db, right_db;
    double lufs, balance;
  } cases[] = {
      {0, 0, 0.0, 0},                 // full scale in both channels
      {-20, -20, -20.0, 0},
      {-20, -INFINITY, -23.01, INFINITY},  // one channel carries half the power
      {-INFINITY, -6, -9.01, -INFINITY},
      {-10, -16.02, -12.04, 6.02},  // -10 + 10·log10((1 + 1/4) / 2)
  };
  for (const sine_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.left_db << " dB, right " << c.right_db << " dB");
    std::vector<int16_t> s;
    add_sine(s, 5, 997, c.left_db, c.right_db);
    meter_figures m = measure(s);
    EXPECT_NEAR(m.loudness_lufs, c.lufs, 0.05);
    double top = std::fmax(c.left_db, c.right_db);
    EXPECT_NEAR(m.true_peak_dbtp, top, 0.05);
    EXPECT_NEAR(m.sample_peak_dbfs, top, 0.05);
    EXPECT_NEAR(m.range_lu, 0, 0.1) << "a steady tone has no range";
    if (std::isinf(c.balance))
      EXPECT_EQ(m.balance_db, c.balance);
    else
      EXPECT_NEAR(m.balance_db, c.balance, 0.01);
  }
}

TEST(Meter, TruePeakFindsThePeakBetweenSamples) {
  // A quarter of the sample rate at 45 degrees: every sample lands at 0.707
  // of the peak, so the samples read 3.01 dB below the waveform's true peak.
  std::vector<int16_t> s;
  add_sine(s, 2, rate / 4.0, -1, -1, M_PI / 4);
  meter_figures m = measure(s);
  EXPECT_NEAR(m.sample_peak_dbfs, -4.01, 0.02);
  EXPECT_NEAR(m.true_peak_dbtp, -1.0, 0.3);
}

TEST(Meter, BalanceIgnoresDcOffset) {
  std::vector<int16_t> s;
  add_sine(s, 2, 997, -20, -14, 0, 3000);  // right 6 dB louder and shifted up
  EXPECT_NEAR(measure(s).balance_db, -6.0, 0.01);
}

TEST(Meter, BalanceIsKWeighted) {
  // The same level at 4 kHz on the left and 500 Hz on the right: plain RMS
  // reads them equal, but the K-weighting's shelf hears the high side about
  // 4 dB louder, as a listener does.
  std::vector<int16_t> s;
  const size_t n = 5 * rate;
  for (size_t i = 0; i < n; i++) {
    s.push_back(int16_t(std::lround(3000 * std::sin(2 * M_PI * 4000 * double(i) / rate))));
    s.push_back(int16_t(std::lround(3000 * std::sin(2 * M_PI * 500 * double(i) / rate))));
  }
  double b = measure(s).balance_db;
  EXPECT_GT(b, 3.0);
  EXPECT_LT(b, 5.0);
}

// Adds a sine of the given frequency and peak (in samples) to both channels
// of what s already holds.
void mix_in(std::vector<int16_t> &s, double hz, double peak) {
  for (size_t i = 0; i < s.size(); i++)
    s[i] = int16_t(s[i] + std::lround(peak * std::sin(2 * M_PI * hz * double(i / 2) / rate)));
}

TEST(Meter, DcAndTheBandBelow20Hz) {
  struct case_ {
    double low_hz;  // a second tone of the same level, 0 for none
    double dc;      // offset of the right channel, in samples
    double sub20_db, dc_right_dbfs;
  } cases[] = {
      {0, 0, -INFINITY, -INFINITY},    // a 1 kHz tone alone: nothing below 20 Hz
      {0, 3277, -INFINITY, -20.0},     // an offset is DC, not rumble (only its
                                       // step out of silence at the start is)
      {5, 0, -3.01, -INFINITY},        // half the power wanders at 5 Hz
      {12, 0, -3.01, -INFINITY},
      {40, 0, -INFINITY, -INFINITY},   // a low bass note is not rumble
      {70, 1036, -INFINITY, -30.0},
  };
  for (const case_ &c : cases) {
    SCOPED_TRACE(testing::Message() << c.low_hz << " Hz, offset " << c.dc);
    std::vector<int16_t> s(2 * 10 * rate, 0);
    mix_in(s, 1000, 8000);
    if (c.low_hz > 0) mix_in(s, c.low_hz, 8000);
    for (size_t i = 1; i < s.size(); i += 2) s[i] = int16_t(s[i] + c.dc);
    meter_figures m = measure(s);
    for (int side = 0; side < 2; side++) {
      if (std::isinf(c.sub20_db))
        EXPECT_LT(m.sub20_db[side], -25) << "side " << side;
      else
        EXPECT_NEAR(m.sub20_db[side], c.sub20_db, 0.3) << "side " << side;
    }
    EXPECT_LT(m.dc_dbfs[0], -60);
    if (std::isinf(c.dc_right_dbfs))
      EXPECT_LT(m.dc_dbfs[1], -60);
    else
      EXPECT_NEAR(m.dc_dbfs[1], c.dc_right_dbfs, 0.05);
  }
}

TEST(Meter, LoudnessRangeOfTwoAlternatingLevels) {
  // Ten-second stretches at -20 and -30: the short-term loudness spends most
  // of its time at the two levels, so the 10th to 95th percentile spans 10 LU.
  std::vector<int16_t> s;
  for (int i = 0; i < 3; i++) {
    add_sine(s, 10, 997, -20, -20);
    add_sine(s, 10, 997, -30, -30);
  }
  meter_figures m = measure(s);
  EXPECT_NEAR(m.range_lu, 10, 0.5);
  // The quiet half is within 20 LU of the mean, so gating keeps all of it.
  EXPECT_NEAR(m.loudness_lufs, -20 + 10 * std::log10((1 + 0.1) / 2), 0.1);
}

TEST(Meter, SilenceAndNothing) {
  std::vector<int16_t> s(2 * rate, 0);
  meter_figures m = measure(s);
  EXPECT_EQ(m.loudness_lufs, -INFINITY);
  EXPECT_EQ(m.sample_peak_dbfs, -INFINITY);
  EXPECT_EQ(m.balance_db, 0);
  EXPECT_EQ(m.dc_dbfs[0], -INFINITY);
  EXPECT_EQ(m.sub20_db[1], -INFINITY);
  meter_figures untouched{1, 2, 3, 4, 5, {6, 6}, {7, 7}};
  EXPECT_FALSE(meter_measure(s.data(), 0, rate, untouched));
  EXPECT_EQ(untouched.loudness_lufs, 1);
}

TEST(Meter, FiguresPieceByPieceEqualOneCallAndTruePeakIsOptional) {
  std::vector<int16_t> s;
  add_sine(s, 4, 997, -12, -15);
  add_sine(s, 4, 220, -25, -18);
  meter_figures whole = measure(s), pieces{};
  meter *m = meter_open(rate);
  ASSERT_NE(m, nullptr);
  for (size_t at = 0; at < s.size() / 2; at += 1000)
    ASSERT_TRUE(meter_add(m, s.data() + 2 * at, std::min<size_t>(1000, s.size() / 2 - at)));
  ASSERT_TRUE(meter_close(m, pieces));
  meter_figures cheap{};
  m = meter_open(rate, false);
  ASSERT_TRUE(meter_add(m, s.data(), s.size() / 2));
  ASSERT_TRUE(meter_close(m, cheap));
  EXPECT_TRUE(std::isnan(cheap.true_peak_dbtp));
  EXPECT_DOUBLE_EQ(cheap.loudness_lufs, whole.loudness_lufs);
  EXPECT_DOUBLE_EQ(cheap.sample_peak_dbfs, whole.sample_peak_dbfs);
  EXPECT_DOUBLE_EQ(pieces.loudness_lufs, whole.loudness_lufs);
  EXPECT_DOUBLE_EQ(pieces.range_lu, whole.range_lu);
  EXPECT_DOUBLE_EQ(pieces.true_peak_dbtp, whole.true_peak_dbtp);
  EXPECT_NEAR(pieces.balance_db, whole.balance_db, 1e-9);
  for (int side = 0; side < 2; side++) {
    EXPECT_DOUBLE_EQ(pieces.dc_dbfs[side], whole.dc_dbfs[side]);
    EXPECT_DOUBLE_EQ(pieces.sub20_db[side], whole.sub20_db[side]);
  }
}

}  // namespace
