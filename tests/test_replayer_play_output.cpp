// Sample steps, the waves the mixer reads, the mixer and the song clock of
// a decoded frame.
#include "replayer/qbl_internal.h"
#include "replayer/qbl_tables.h"
#include "support/module_builder.h"
#include "support/play_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using play::loaded;

// Positions are 16.16 fixed point: the upper half is a byte index into a buffer of 640 samples,
// and this is the first value past its end.
const uint32_t wrap = 640u << 16;

TEST(SampleStep, PeriodsBecomeSixteenSixteenSteps) {
  struct step_case {
    // The step is in inverse proportion to the period: 3424 is 8 * 428, and 12315 / 8 = 1539.4 is
    // cut to 1539.
    int period;
    double frequency;
    uint32_t want;
  } cases[] = {
      {428, 44100, 12315},
      {113, 44100, 46645},
      {3424, 44100, 1539},
      {113, 40, 51426867 - wrap},  // past one buffer per sample: reduced once
  };
  loaded t(play::one_voice());
  for (const step_case &c : cases) {
    qbl_voice &v = t.voice(0);
    v.period = (int16_t)c.period;
    // The step is worked out on request only, so the flag has to be raised by hand; the call
    // clears it again.
    v.new_period = 1;
    qbl_set_audio(&v, c.frequency, &t->state->wide[0]);
    EXPECT_EQ(v.sample_step, c.want) << c.period << " at " << c.frequency;
    EXPECT_EQ(v.new_period, 0);
  }
}

TEST(SampleStep, RingPeriodZeroDoesNotDivide) {
  // One list entry that switches ring modulation on and off again leaves a
  // ring step to compute with no ring period yet.
  mb::module m = play::one_voice();
  // Both commands run within one entry: the first asks for a new ring period, the second switches
  // the ring off before any period is known.
  m.instruments[0].plist = {{1, 1, 0, 0x7, 30, 0x7, 0}};
  loaded t(m);
  play::frames(t.t, 1);
  const qbl_voice &v = t.voice(0);
  EXPECT_EQ(v.ring_period, 0);
  EXPECT_EQ(v.ring_src, nullptr);
  EXPECT_EQ(v.ring_new_period, 0);
  // The step must not be 0 even here, since the length of a mixing run is found by dividing by it.
  EXPECT_NE(v.ring_step, 0u);
}

TEST(VoiceWave, ReadsWholeCyclesOfTheWaveLength) {
  for (int L = 0; L <= 5; L++) {
    mb::module m = play::one_voice();
    m.instruments[0].wave_length = L;
    m.instruments[0].plist = {{1, 2}};
    loaded t(m);
    play::frames(t.t, 1);
    const int8_t *saw = t->waveforms[1] + qbl_Offsets[L];
    int len = 4 << L;
    // 640 is a whole multiple of every length from 4 to 128, so the cycle has no break where the
    // buffer wraps.
    for (int i = 0; i < 640; i++) ASSERT_EQ(play::wave_byte(t.t, 0, i), saw[i % len]) << "L " << L << " byte " << i;
  }
}

TEST(VoiceWave, RingModulatorCycleFollowsTheVoiceLength) {
  mb::module m = play::one_voice();
  // 13 + 128 is note 13 relative to the row: 25 + 13 - 1 = 37, which has period 428.
  m.instruments[0].plist = {{1, 1, 0, 0x8, 13 + 128}};
  loaded t(m);
  play::frames(t.t, 1);
  const qbl_voice &v = t.voice(0);
  // The ring waveform is taken at the voice's own length, 3, and so repeats every 32 samples.
  EXPECT_EQ(v.ring_wave, t->waveforms[1] + qbl_Offsets[3]);
  EXPECT_EQ(v.ring_period, 428);  // relative note 13 on note 25
  EXPECT_EQ(v.ring_step, 12315u);
  EXPECT_NE(v.ring_src, nullptr);
  for (int i = 0; i < 640; i++) ASSERT_EQ(play::ring_byte(t.t, 0, i), v.ring_wave[i % 32]) << i;
}

// ---- Mixer -------------------------------------------------------------------

// Silences every voice, then gives voice 0 a constant sample.
void one_constant_voice(qbl_tune *t, int sample, int mix_volume, int pan_left, int pan_right) {
  for (qbl_voice &v : t->voices) v.mix_volume = 0;
  qbl_voice &v = t->voices[0];
  // With every byte the same, the result does not depend on the position or the step.
  memset(v.voice_buffer, sample, sizeof v.voice_buffer);
  // The voice now reads its own buffer. A replayer frame after this call could set the pointer and
  // the volume anew, so the callers mix straight away.
  v.audio_src = v.voice_buffer;
  v.ring_src = nullptr;
  v.sample_step = 12315;
  v.mix_volume = (uint8_t)mix_volume;
  v.pan_mul_left = pan_left;
  v.pan_mul_right = pan_right;
}

struct volume_guard {
  // The output volume is set without naming a tune, so it outlives the test. Restoring it in the
  // destructor also covers an ASSERT that leaves the test early.
  ~volume_guard() { qbl_SetOutputVolume(16); }
};

TEST(Mixer, CentreVoiceScalesByVolumeAndGain) {
  struct gain_case {
    // The full case is 127 * 64 * 180 = 1463040, shifted down by 7 to 11430. Volume 16 times gain
    // 256 is 4096, which the final shift by 12 turns into a factor of one; halving either gives
    // 5715.
    int volume, mix_gain, want;
  } cases[] = {
      {16, 256, 11430},  // (127 * 64 * 180) >> 7, unity gain
      {16, 128, 5715},
      {8, 256, 5715},
      {0, 256, 0},
      {17, 256, 11430},  // outside 0..16 the volume is held to the range
      {-1, 256, 0},
  };
  volume_guard restore;
  loaded t(play::one_voice());
  for (const gain_case &c : cases) {
    one_constant_voice(t.t, 127, 64, 180, 180);
    t->mix_gain = c.mix_gain;
    qbl_SetOutputVolume(c.volume);
    int16_t l[8], r[8];
    qbl_mixchunk(t.t, 8, l, r, 2);
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(l[i], c.want) << c.volume << " " << c.mix_gain;
      EXPECT_EQ(r[i], c.want) << c.volume << " " << c.mix_gain;
    }
  }
}

TEST(Mixer, LoudSumsClipAtTheSixteenBitLimits) {
  loaded t(play::one_voice());
  t->mix_gain = 256;
  for (int sample : {127, -128}) {
    for (int i = 0; i < 4; i++) {
      qbl_voice &v = t->voices[i];
      memset(v.voice_buffer, sample, sizeof v.voice_buffer);
      v.audio_src = v.voice_buffer;
      // One voice alone comes to (127 * 255 * 254) >> 7 = 64264, already past 32767, and four of
      // them add up, so the clipping must act on a wider sum.
      v.mix_volume = 255;
      v.pan_mul_left = 254;
      v.pan_mul_right = 0;
    }
    int16_t l[4], r[4];
    qbl_mixchunk(t.t, 4, l, r, 2);
    EXPECT_EQ(l[0], sample > 0 ? 32767 : -32768);
    // The right side is multiplied by 0 and must stay untouched by the clipping on the left.
    EXPECT_EQ(r[0], 0);
  }
}

// The mixer written out sample by sample over chunks that end where any
// buffer would wrap, with 32-bit sums and no clipping. Reads the voices'
// state and buffers; returns the outputs and the positions it ends on.
struct reference_result {
  std::vector<int16_t> left, right;
  // Only the entries below the tune's channel count are filled in.
  uint32_t pos[16], ring_pos[16];
  bool overflowed = false;
};

reference_result reference_mix(const qbl_tune *t, int samples) {
  reference_result out;
  const int n = t->channels;
  uint32_t step[16], pos[16], rstep[16], rpos[16];
  int vol[16], ml[16], mr[16];
  bool ringed[16];
  for (int i = 0; i < n; i++) {
    const qbl_voice &v = t->voices[i];
    // The positions are copied, not advanced in the voices, so the real mixer can start from the
    // same state afterwards.
    step[i] = v.sample_step, pos[i] = v.sample_pos, vol[i] = v.mix_volume;
    ml[i] = v.pan_mul_left, mr[i] = v.pan_mul_right;
    rstep[i] = v.ring_step, rpos[i] = v.ring_pos, ringed[i] = v.ring_src != nullptr;
  }
  while (samples > 0) {
    uint32_t c = samples;
    for (int i = 0; i < n; i++) {
      // Positions are reduced only at the start of a chunk. One that ends a frame past the wrap is
      // returned that way, and the test expects the same from the real mixer.
      if (pos[i] >= wrap) pos[i] -= wrap;
      // This counts the samples until the position leaves the buffer: from 0 at step 12315 it is
      // 41943039 / 12315 + 1 = 3406. Taking the smallest count over all voices lets the loop below
      // run without a wrap check.
      if ((wrap - 1 - pos[i]) / step[i] + 1 < c) c = (wrap - 1 - pos[i]) / step[i] + 1;
      if (ringed[i]) {
        if (rpos[i] >= wrap) rpos[i] -= wrap;
        if ((wrap - 1 - rpos[i]) / rstep[i] + 1 < c) c = (wrap - 1 - rpos[i]) / rstep[i] + 1;
      }
    }
    for (uint32_t k = 0; k < c; k++) {
      int32_t sl = 0, sr = 0;
      for (int i = 0; i < n; i++) {
        int v = play::wave_byte(t, i, pos[i] >> 16);
        if (ringed[i]) {
          // The ring product is scaled back before the volume is applied. Each shift drops bits,
          // so moving it would change the result by small amounts and break the exact match.
          v = (play::ring_byte(t, i, rpos[i] >> 16) * v) >> 7;
          rpos[i] += rstep[i];
        }
        v *= vol[i];
        pos[i] += step[i];
        // Each voice is shifted on its own before it is added; shifting the sum instead would
        // round differently.
        sl += (v * ml[i]) >> 7;
        sr += (v * mr[i]) >> 7;
      }
      int32_t g = 16 * t->mix_gain;  // at full output volume
      int32_t a = (sl * g) >> 12, b = (sr * g) >> 12;
      // A value that changes when cut to 16 bits does not fit, so the comparison detects what
      // clipping would have altered.
      out.overflowed |= a != (int16_t)a || b != (int16_t)b;
      out.left.push_back((int16_t)a);
      out.right.push_back((int16_t)b);
    }
    samples -= c;
  }
  for (int i = 0; i < n; i++) out.pos[i] = pos[i], out.ring_pos[i] = rpos[i];
  return out;
}

// Four voices of different waveforms, pitches and moving parts.
mb::module busy_module() {
  mb::module m;
  // The low gain, about a tenth of unity, keeps the sum of four voices inside 16 bits, as the
  // exact comparison requires.
  m.mix_gain = 25;
  // Eight rows of six frames make a position 48 frames long, and the two positions 96.
  m.track_length = 8;
  mb::instrument &tri = m.add_instrument("tri");
  tri.init_volume = 32;
  tri.vibrato_depth = 9, tri.vibrato_speed = 5;
  // The jump in the last entry keeps this list running for as long as the note lasts.
  tri.plist = {{1, 1}, {5, 0}, {8, 0, 0, 0x5, 0}};
  mb::instrument &saw = m.add_instrument("ring saw");
  saw.init_volume = 32, saw.wave_length = 2;
  saw.plist = {{1, 2, 0, 0x7, 150}};
  mb::instrument &sq = m.add_instrument("square sweep");
  sq.init_volume = 32, sq.wave_length = 5;
  sq.square_lower = 10, sq.square_upper = 50, sq.square_speed = 1;
  sq.filter_lower = 10, sq.filter_upper = 50;
  sq.plist = {{1, 3, 0, 0x3, 20, 0x4, 0x11}};
  mb::instrument &noise = m.add_instrument("noise");
  noise.init_volume = 32, noise.attack_frames = 3, noise.sustain_frames = 2;
  noise.plist = {{40, 4, 1}};
  m.track(1) = {{13, 1}, {}, {20, 0, 0x3, 8}, {}, {1, 1}, {}, {60, 1, 0x1, 3}, {}};
  m.track(2) = {{25, 2}, {32, 2}, {}, {37, 2, 0x7, 0x40}, {}, {44, 2}, {49, 2}, {}};
  m.track(3) = {{37, 3}, {}, {}, {}, {30, 3, 0x9, 0x30}, {}, {}, {}};
  m.track(4) = {{1, 4}, {}, {1, 4}, {}, {1, 4}, {1, 4}, {}, {1, 4}};
  m.add_position({1, 2, 3, 4});
  // The second position plays the same tracks transposed, so the same rows run at other pitches
  // and steps.
  m.add_position({1, 2, 3, 4}, {5, -7, 12, 0});
  return m;
}

TEST(Mixer, MatchesTheSampleBySampleMixExactlyWhereNothingClips) {
  loaded t(busy_module());
  int16_t l[882], r[882];
  bool rang = false;
  // 150 frames go through both positions and into the song a second time.
  for (int f = 0; f < 150; f++) {
    qbl_play_irq(t.t);
    rang |= t.voice(1).ring_src != nullptr;
    // The reference has to run first, because qbl_mixchunk moves the voices' positions on.
    reference_result want = reference_mix(t.t, 882);
    ASSERT_FALSE(want.overflowed) << "frame " << f << ": the fixture must stay in range";
    qbl_mixchunk(t.t, 882, l, r, 2);
    for (int i = 0; i < 882; i++) {
      ASSERT_EQ(l[i], want.left[i]) << "frame " << f << " sample " << i;
      ASSERT_EQ(r[i], want.right[i]) << "frame " << f << " sample " << i;
    }
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(t.voice(i).sample_pos, want.pos[i]) << "frame " << f << " voice " << i;
      ASSERT_EQ(t.voice(i).ring_pos, want.ring_pos[i]) << "frame " << f << " voice " << i;
    }
  }
  // This guards the test itself: without a sounding ring modulator, that part of the mixer would
  // have gone unchecked.
  EXPECT_TRUE(rang);
}

TEST(Mixer, StrideFourWritesOneInterleavedBuffer) {
  loaded a(busy_module()), b(busy_module());
  for (int f = 0; f < 20; f++) {
    int16_t l[882], r[882], both[2 * 882];
    qbl_DecodeFrame(a.t, l, r, 2);
    // The last argument is the distance in bytes between samples of one side, so 4 leaves room for
    // the other side's 16-bit sample.
    qbl_DecodeFrame(b.t, both, both + 1, 4);
    for (int i = 0; i < 882; i++) {
      ASSERT_EQ(both[2 * i], l[i]) << i;
      ASSERT_EQ(both[2 * i + 1], r[i]) << i;
    }
  }
}

TEST(Mixer, BusyModuleIsNeitherSilentNorConstant) {
  loaded t(busy_module());
  std::vector<int16_t> s = play::decode(t.t, 100);
  int lo = 0, hi = 0;
  for (int16_t v : s) lo = v < lo ? v : lo, hi = v > hi ? v : hi;
  EXPECT_LT(lo, -1000);
  EXPECT_GT(hi, 1000);
}

// ---- Song clock ------------------------------------------------------------

// n positions of one row each, one frame per row (F01 on every row).
mb::module clock_module(int n, int restart) {
  mb::module m;
  m.track_length = 1;
  m.restart = restart;
  // F01 makes the row one frame long, so every frame moves the song on by one position.
  m.track(1) = {{0, 0, 0xF, 0x01}};
  for (int i = 0; i < n; i++) m.add_position({1, 0, 0, 0});
  return m;
}

TEST(SongClock, RunsPastTheLastPositionToRestart) {
  loaded t(clock_module(10, 3));
  for (int f = 0; f < 9; f++) {
    play::frames(t.t, 1);
    ASSERT_EQ(t->position, f + 1);
    ASSERT_EQ(t->song_end, 0);
  }
  // The tenth frame plays the last position, number 9, and the clock then goes to the restart
  // position.
  play::frames(t.t, 1);
  EXPECT_EQ(t->position, 3);
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(t->song_end, 1);
  play::frames(t.t, 1);
  EXPECT_EQ(t->position, 4);
  EXPECT_EQ(t->song_end, 1);  // stays set until a subsong start
}

TEST(SongClock, JumpsPastTheLastPositionWrapToRestart) {
  // The jumps aim at 50 and at 9 * 100 + 99 = 999, both past the ten positions; the second goes
  // through the hundreds command.
  for (mb::step jump : {mb::step{0, 0, 0xB, 0x50}, mb::step{0, 0, 0x0, 0x09, 0xB, 0x99}}) {
    mb::module m = clock_module(10, 3);
    m.track(2) = {jump};
    m.positions[1] = {{2, 0, 0, 0}, {}};
    loaded t(m);
    // The first frame plays position 0 and the second the jump in position 1, whose effect is seen
    // once that row ends.
    play::frames(t.t, 2);
    EXPECT_EQ(t->position, 3);
    EXPECT_EQ(t->song_end, 1);
    play::frames(t.t, 20);  // and plays on from there
  }
}

TEST(SongClock, BreakStartsTheNextPositionAtItsRow) {
  mb::module m = clock_module(2, 1);
  m.track_length = 4;
  m.track(1) = {{0, 0, 0xF, 0x01}, {0, 0, 0xD, 0x02}};
  loaded t(m);
  play::frames(t.t, 2);  // row 1 of position 0 breaks to row 2 of position 1
  EXPECT_EQ(t->position, 1);
  EXPECT_EQ(t->row, 2);
  // Rows 2 and 3 play, still at one frame each. As the restart is position 1 too, only the row and
  // song_end show that the song went round.
  play::frames(t.t, 2);
  EXPECT_EQ(t->position, 1);  // past the end: restart 1, row 0
  EXPECT_EQ(t->row, 0);
  EXPECT_EQ(t->song_end, 1);
}

TEST(SongClock, SpeedMultiplierRunsFramesPerFiftieth) {
  struct speed_case {
    // Four frames share 882 samples as 220 each, so 880 are written and the last two slots stay as
    // they were.
    int multiplier, samples;
  } cases[] = {{1, 882}, {2, 882}, {3, 882}, {4, 880}};
  for (const speed_case &c : cases) {
    mb::module m = busy_module();
    m.speed_multiplier = c.multiplier;
    loaded t(m), twin(m);
    int16_t l[882], r[882];
    // The filler value marks slots that the decoder leaves alone.
    for (int i = 0; i < 882; i++) l[i] = r[i] = 12345;
    qbl_DecodeFrame(t.t, l, r, 2);
    EXPECT_EQ(t->frame_count, c.multiplier);
    // Each replayer frame mixes its own share of the 1/50 s.
    int16_t wl[882], wr[882];
    int share = 882 / c.multiplier;
    // The twin does the same work by hand, one replayer frame and then its share, to show that the
    // voices are updated between the shares and not all at once.
    for (int k = 0; k < c.multiplier; k++) {
      qbl_play_irq(twin.t);
      qbl_mixchunk(twin.t, share, wl + k * share, wr + k * share, 2);
    }
    for (int i = 0; i < c.samples; i++) ASSERT_EQ(l[i], wl[i]) << c.multiplier << " sample " << i;
    for (int i = c.samples; i < 882; i++) EXPECT_EQ(l[i], 12345) << "slot " << i << " is not written";
  }
}

TEST(SongClock, VolumeZeroSilencesButTheSongGoesOn) {
  volume_guard restore;
  loaded t(busy_module());
  qbl_SetOutputVolume(0);
  std::vector<int16_t> s = play::decode(t.t, 60);
  for (int16_t v : s) ASSERT_EQ(v, 0);
  EXPECT_EQ(t->frame_count, 60);
  // Sixty frames are more than the 48 of the first position, so the clock has moved on in silence.
  EXPECT_EQ(t->position, 1);
}

TEST(SongClock, FourChannelsLeaveTheOtherVoicesAlone) {
  loaded t(busy_module());
  // The copy holds voices 4 to 15, and comparing it byte by byte catches a write to any of their
  // fields.
  std::vector<qbl_voice> before(t->voices + 4, t->voices + 16);
  play::decode(t.t, 100);
  EXPECT_EQ(memcmp(before.data(), t->voices + 4, sizeof(qbl_voice) * 12), 0);
}

TEST(SongClock, AhxModulePlays) {
  mb::module m = busy_module();
  loaded t(m, true, 2);
  std::vector<int16_t> s = play::decode(t.t, 50);
  int peak = 0;
  for (int16_t v : s) peak = v > peak ? v : peak;
  EXPECT_GT(peak, 1000);
}

}  // namespace
