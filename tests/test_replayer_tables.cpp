// The generated wave sets and panning gains, checked against known bytes,
// and the constant tables checked for the properties they encode.
#include "replayer/qbl_replay.h"
#include "replayer/qbl_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

class ReplayerTables : public testing::Test {
 protected:
  static void SetUpTestSuite() { qbl_InitReplayer(); }
};

std::vector<int> bytes_at(int offset, int n) {
  return std::vector<int>(qbl_waves + offset, qbl_waves + offset + n);
}

std::vector<int> repeat(int value, int n) { return std::vector<int>(n, value); }

std::vector<int> concat(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct wave_case {
  const char *what;
  int offset;  // byte offset in qbl_waves
  std::vector<int> expect;
};

TEST_F(ReplayerTables, KnownWaveBytes) {
  const wave_case cases[] = {
      {"triangle 4 (plain set)", 202120, {0, 127, 0, -128}},
      {"triangle 8", 202124, {0, 64, 127, 64, 0, -64, -128, -64}},
      {"triangle 16", 202132,
       {0, 32, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32}},
      {"sawtooth 4", 202372, {-128, -43, 42, 127}},
      {"sawtooth 8", 202376, {-128, -92, -56, -20, 16, 52, 88, 124}},
      {"square 0", 202624, concat(repeat(-128, 126), repeat(127, 2))},
      {"square 31", 202624 + 31 * 128, concat(repeat(-128, 64), repeat(127, 64))},
      {"first noise bytes", 206720,
       {127, 127, -88, -30, 120, 62, 44, -110, 82, -43, 127, 127, -85, 127, 127, 55}},
      {"low-pass set 0, triangle 4", 0, {2, 3, 4, 3}},
      {"low-pass set 0, triangle 8", 4, {5, 5, 6, 8, 9, 9, 9, 7}},
      {"high-pass set 62, triangle 4", 62 * 6520, {127, 127, -128, -128}},
  };
  for (const wave_case &c : cases)
    EXPECT_EQ(bytes_at(c.offset, (int)c.expect.size()), c.expect) << c.what;
}

// Sawtooths rise by 256 / (len - 1) from -128; the value wraps in 8 bits.
TEST_F(ReplayerTables, SawtoothsRiseEvenly) {
  struct {
    int len, step, last;
  } cases[] = {{16, 17, 127}, {32, 8, 120}, {64, 4, 124}, {128, 2, 126}};
  for (auto c : cases) {
    const int8_t *saw = qbl_waves + 202372 + qbl_Offsets[(int)std::log2(c.len) - 2];
    EXPECT_EQ(saw[0], -128) << c.len;
    for (int i = 1; i < c.len; i++) ASSERT_EQ(saw[i] - saw[i - 1], c.step) << c.len << " at " << i;
    EXPECT_EQ(saw[c.len - 1], c.last) << c.len;
  }
}

// Every triangle peaks once at 127, bottoms once at -128 and is antisymmetric.
TEST_F(ReplayerTables, TrianglesAreSymmetricCycles) {
  for (int l = 0; l < 6; l++) {
    const int len = 4 << l;
    const int8_t *tri = qbl_waves + 202120 + qbl_Offsets[l];
    EXPECT_EQ(tri[len / 4], 127) << len;
    EXPECT_EQ(tri[3 * len / 4], -128) << len;
    for (int i = 0; i < len / 2; i++)
      if (i != len / 4) {
        ASSERT_EQ(tri[i + len / 2], -tri[i]) << len << " at " << i;
      }
  }
}

// A filtered set left unwritten would still be all zeros, or a copy.
TEST_F(ReplayerTables, EveryFilteredSetIsWritten) {
  const int8_t *plain = qbl_waves + 31 * 6520;
  for (int k = 0; k < 63; k++) {
    if (k == 31) continue;
    EXPECT_NE(memcmp(qbl_waves + k * 6520, plain, 6520), 0) << "set " << k;
    const int8_t *noise = qbl_waves + k * 6520 + 4600;
    EXPECT_NE(std::count(noise, noise + 1920, 0), 1920) << "set " << k;
  }
}

TEST_F(ReplayerTables, PanningGains) {
  struct {
    int pos, left, right;
  } points[] = {{0, 254, 0},     {32, 250, 49},  {64, 235, 97},  {96, 212, 141},
                {128, 180, 180}, {160, 141, 212}, {192, 97, 235}, {225, 48, 250},
                {255, 0, 254}};
  for (auto p : points) {
    EXPECT_EQ(qbl_panning_left[p.pos], p.left) << "left at " << p.pos;
    EXPECT_EQ(qbl_panning_right[p.pos], p.right) << "right at " << p.pos;
  }
  for (int i = 0; i <= 14; i++) EXPECT_EQ(qbl_panning_left[i], 254) << i;
  EXPECT_LT(qbl_panning_left[15], 254);
  EXPECT_LT(qbl_panning_right[241], 254);
  EXPECT_EQ(qbl_panning_right[242], 254);
  for (int i = 1; i < 256; i++) {
    ASSERT_LE(qbl_panning_left[i], qbl_panning_left[i - 1]) << i;
    ASSERT_GE(qbl_panning_right[i], qbl_panning_right[i - 1]) << i;
  }
}

TEST_F(ReplayerTables, ConstantTablesAreConsistent) {
  // The waveform lengths fill one wave set exactly, in set order.
  int total = 0;
  for (uint16_t l : qbl_LengthTable) total += l + 1;
  EXPECT_EQ(total, 6520);
  for (int l = 0; l < 6; l++) {
    EXPECT_EQ(qbl_LengthTable[l], (4 << l) - 1);
    EXPECT_EQ(qbl_LengthTable[6 + l], (4 << l) - 1);
    EXPECT_EQ(qbl_Offsets[l], (4 << l) - 4) << "sum of the shorter cycles";
  }
  // Each period is a semitone (2^(1/12)) below the one before, to within
  // the rounding of the integer table.
  EXPECT_EQ(qbl_period_tab[0], 0);
  EXPECT_EQ(qbl_period_tab[1], 3424);
  EXPECT_EQ(qbl_period_tab[60], 113);
  for (int n = 2; n <= 60; n++) {
    double ratio = (double)qbl_period_tab[n - 1] / qbl_period_tab[n];
    EXPECT_NEAR(ratio, std::pow(2.0, 1.0 / 12), 0.005) << "note " << n;
  }
  // One sine cycle: quarter-wave symmetric, negated second half.
  EXPECT_EQ(qbl_vib_tab[16], 255);
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(qbl_vib_tab[i + 32], -qbl_vib_tab[i]) << i;
    EXPECT_NEAR(qbl_vib_tab[i], 255 * std::sin(i * M_PI / 32), 1.0) << i;
  }
  const int left[5] = {128, 96, 64, 32, 0}, right[5] = {128, 160, 193, 225, 255};
  for (int m = 0; m < 5; m++) {
    EXPECT_EQ(qbl_stereopan_left[m], left[m]) << m;
    EXPECT_EQ(qbl_stereopan_right[m], right[m]) << m;
  }
}

// The filtered sets come out of double arithmetic; a build that fuses
// multiply-adds (or another compiler's rounding) changes some bytes. Their
// hash is the one every machine must give.
TEST_F(ReplayerTables, WaveBytesAreTheSameOnEveryMachine) {
  uint64_t h = 0xcbf29ce484222325u;
  for (int8_t b : qbl_waves) h = (h ^ (uint8_t)b) * 0x100000001b3u;
  EXPECT_EQ(h, 0x13e08c6eb845a131u) << std::hex << h;
}

// Every triangle and sawtooth cycle of every set has a 128-byte copy of
// whole cycles, followed by its first bytes again for the vector reads,
// and the lookup from the cycle finds it: a wrong set, kind or length here
// is a wrong note, a wrong byte past the end a wrong sample where the loop
// wraps.
TEST_F(ReplayerTables, WideCyclesRepeatEveryCycle) {
  for (int set = 0; set < 63; set++)
    for (int kind = 0; kind < 2; kind++)
      for (int L = 0; L < 6; L++) {
        const int8_t *cycle = qbl_waves + set * qbl_set_size + kind * qbl_saw_start + qbl_Offsets[L];
        const int8_t *wide = qbl_wide_cycle(cycle);
        for (int i = 0; i < qbl_wide_length + qbl_wide_pad; i++)
          ASSERT_EQ(wide[i], cycle[i % (4 << L)]) << "set " << set << " kind " << kind << " L " << L << " byte " << i;
      }
}

// The tables are built once: a second call (from any thread) must not
// rewrite them under a tune that decodes. A fresh build into scratch
// buffers gives the same bytes as the one in use.
TEST_F(ReplayerTables, SecondInitKeepsTheTablesBuilt) {
  std::vector<int8_t> fresh(sizeof qbl_waves);
  int8_t *set = fresh.data() + qbl_plain_set * qbl_set_size;
  for (int l = 0; l < 6; l++) qbl_GenSawtooth(set + qbl_saw_start + qbl_Offsets[l], 4 << l);
  for (int l = 0; l < 6; l++) qbl_GenTriangle(set + qbl_Offsets[l], 4 << l);
  qbl_GenSquare(set + qbl_square_start);
  qbl_GenWhiteNoise(set + qbl_noise_start, qbl_noise_length);
  qbl_GenFilterWaves(set, fresh.data(), fresh.data() + 32 * qbl_set_size);
  EXPECT_EQ(memcmp(fresh.data(), qbl_waves, sizeof qbl_waves), 0);

  qbl_waves[0] ^= 1;  // a mark a rebuild would wipe
  EXPECT_EQ(qbl_InitReplayer(), 1);
  EXPECT_NE(qbl_waves[0], fresh[0]) << "rebuilt";
  qbl_waves[0] ^= 1;
}

}  // namespace
