// The mix of the nine tunes as a listener meets it, through the program's
// output stage: played one after the other they sound equally loud, none
// leans to one side, none carries DC or rumble a speaker cannot play, the
// bass and the kick sit in the middle with the lead and the chords on
// opposite sides, no note is too low for small speakers, and no tune
// repeats itself back to back or copies too much of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/output_stage.h"
#include "app/shell.h"
#include "assets/tunes.h"
#include "replayer/qbl_internal.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/meter.h"
#include "tools/lib/render_tune.h"

namespace {

// The channels that carry each tune's parts (-1: the tune has none).
struct parts {
  int kick, bass, chords, lead;
};
const parts tune_parts[tune_count] = {
    {0, 2, 3, 5}, {0, 2, 3, 5}, {0, 2, 3, 5}, {0, 2, 6, 4}, {0, 2, 3, 5},
    {4, 3, 2, 0}, {-1, 2, 1, 0}, {3, 2, 1, 0}, {3, 1, 2, 0},
};

// What one pass of a tune (to its first wrap) measures.
struct tune_mix {
  meter_figures figures;
  double lowest_hz = INFINITY;  // lowest fundamental of any sounding pitched voice
  std::string lowest_where;
  double channel_balance[16];   // each channel's own left minus right, dB
};

// A period counts clock ticks per waveform sample, and a cycle holds
// 4 * 2^wave_length samples.
double fundamental(const qbl_voice &v) {
  return 3546897.0 / (double(v.period) * 4.0 * double(1 << v.wave_length));
}

tune_mix measure_tune(int index) {
  tune_mix r;
  qbl_tune *t = qbl_reset(tune_image[index], uint32_t(tune_length[index]), 4, 44100, 0);
  EXPECT_NE(t, nullptr);
  if (!t) return r;
  long frames = loop_samples(t, 0, 1, 600);
  EXPECT_GT(frames, 0);
  meter *m = meter_open(44100, false);  // no true peak: the mix does not need it
  // A channel's balance from its pan gains, weighted by its volume squared:
  // one voice sends the same wave to both sides, so only the gains differ.
  double left[16] = {}, right[16] = {};
  const int per_irq = samples_per_irq(t);
  int16_t l[882], rt[882], both[2 * 882];
  output_stage stage{};
  // The decoder's own steps, one replayer frame at a time, so the voices can
  // be read between the frame and its mixing.
  for (long done = 0; done < frames; done += per_irq) {
    qbl_play_irq(t);
    for (int c = 0; c < t->channels; c++) {
      const qbl_voice &v = t->voices[c];
      if (!v.mix_volume) continue;
      double w = double(v.mix_volume) * v.mix_volume;
      left[c] += w * v.pan_mul_left * v.pan_mul_left;
      right[c] += w * v.pan_mul_right * v.pan_mul_right;
      if (v.waveform == 3) continue;  // noise has no pitch
      double hz = fundamental(v);
      if (hz < r.lowest_hz) {
        r.lowest_hz = hz;
        r.lowest_where = "position " + std::to_string(t->position) + " row " +
                         std::to_string(t->row) + " channel " + std::to_string(c);
      }
    }
    qbl_mixchunk(t, per_irq, l, rt, 2);
    output_stage_run(stage, l, rt, per_irq, 2);
    for (int i = 0; i < per_irq; i++) both[2 * i] = l[i], both[2 * i + 1] = rt[i];
    meter_add(m, both, size_t(per_irq));
  }
  EXPECT_TRUE(meter_close(m, r.figures));
  for (int c = 0; c < 16; c++)
    r.channel_balance[c] = left[c] > 0 && right[c] > 0 ? 10 * std::log10(left[c] / right[c]) : 0;
  qbl_FreeTune(t);
  return r;
}

class Mix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qbl_InitReplayer();
    qbl_SetOutputVolume(16);
    for (int i = 0; i < tune_count; i++) mixes[i] = measure_tune(i);
  }
  static tune_mix mixes[tune_count];
};
tune_mix Mix::mixes[tune_count];

TEST_F(Mix, TunesAreEquallyLoudAndCentred) {
  double quietest = INFINITY, loudest = -INFINITY;
  for (int i = 0; i < tune_count; i++) {
    SCOPED_TRACE("tune " + std::to_string(i));
    const meter_figures &f = mixes[i].figures;
    quietest = std::min(quietest, f.loudness_lufs);
    loudest = std::max(loudest, f.loudness_lufs);
    EXPECT_LE(std::fabs(f.balance_db), 0.5) << "leans to one side";
    EXPECT_LE(f.sample_peak_dbfs, -1.0);
    EXPECT_GE(f.sample_peak_dbfs, -12.0);
  }
  EXPECT_LE(loudest - quietest, 0.5) << "from " << quietest << " to " << loudest << " LUFS";
}

TEST_F(Mix, NoOffsetOrRumbleASpeakerCannotPlay) {
  for (int i = 0; i < tune_count; i++) {
    const meter_figures &f = mixes[i].figures;
    for (int side = 0; side < 2; side++) {
      SCOPED_TRACE("tune " + std::to_string(i) + (side ? " right" : " left"));
      EXPECT_LE(f.dc_dbfs[side], -40.0);
      EXPECT_LE(f.sub20_db[side], -20.0) << "below 20 Hz, of the side's power";
    }
  }
}

TEST_F(Mix, BassAndKickInTheMiddleLeadAndChordsApart) {
  for (int i = 0; i < tune_count; i++) {
    SCOPED_TRACE("tune " + std::to_string(i));
    const parts &p = tune_parts[i];
    const double *b = mixes[i].channel_balance;
    if (p.kick >= 0) {
      EXPECT_LE(std::fabs(b[p.kick]), 1.0) << "kick";
    }
    EXPECT_LE(std::fabs(b[p.bass]), 1.0) << "bass";
    EXPECT_GE(std::fabs(b[p.lead]), 1.0) << "lead in the middle";
    EXPECT_GE(std::fabs(b[p.chords]), 1.0) << "chords in the middle";
    EXPECT_LT(b[p.lead] * b[p.chords], 0) << "lead " << b[p.lead] << " dB, chords "
                                          << b[p.chords] << " dB: the same side";
  }
}

TEST_F(Mix, NoNoteBelowWhatSmallSpeakersPlay) {
  for (int i = 0; i < tune_count; i++)
    EXPECT_GE(mixes[i].lowest_hz, 35.0) << "tune " << i << " at " << mixes[i].lowest_where;
}

// What a position plays: each channel's track and transpose.
using position_sound = std::vector<int>;
position_sound sound_of(const qbl_tune *t, int p) {
  position_sound v;
  for (int c = 0; c < t->channels; c++)
    v.push_back(t->positions[p].track[c] * 256 + t->positions[p].transpose[c]);
  return v;
}

// Position q plays what p plays, perhaps every channel moved by the same
// number of semitones (empty tracks sound the same at any transpose).
bool transposed_copy(const qbl_tune *t, int p, int q) {
  int shift = 0;
  bool shift_known = false;
  for (int c = 0; c < t->channels; c++) {
    const qbl_position &a = t->positions[p], &b = t->positions[q];
    if (a.track[c] != b.track[c]) return false;
    if (a.track[c] == 0) continue;
    int d = b.transpose[c] - a.transpose[c];
    if (shift_known && d != shift) return false;
    shift = d, shift_known = true;
  }
  return true;
}

// The positions as a listener hears them: the song once, and once more from
// where it continues after its wrap.
std::vector<int> heard_positions(qbl_tune *t) {
  qbl_InitSubsong(t, 0);
  std::vector<int> order{t->position};
  for (int wraps = 0, frames = 0; wraps < 2 && frames < 50 * 1200; frames++) {
    qbl_play_irq(t);
    if (t->song_end) t->song_end = 0, wraps++;
    if (t->position != order.back() && wraps < 2) order.push_back(t->position);
  }
  return order;
}

class MixPositions : public ::testing::Test {
 protected:
  void SetUp() override { qbl_InitReplayer(); }
  qbl_tune *load(int i) {
    qbl_tune *t = qbl_reset(tune_image[i], uint32_t(tune_length[i]), 4, 44100, 0);
    EXPECT_NE(t, nullptr);
    return t;
  }
};

TEST_F(MixPositions, NoStretchOfATuneRepeatsBackToBack) {
  // A single position may come twice (a phrase said again); two or more in
  // a row heard twice over, across the song's wrap too, is a loop inside
  // the loop that the listener notices. (The loop itself, from the restart
  // position to the end, of course comes round again.)
  for (int i = 0; i < tune_count; i++) {
    qbl_tune *t = load(i);
    if (!t) continue;
    std::vector<position_sound> heard;
    for (int p : heard_positions(t)) heard.push_back(sound_of(t, p));
    const size_t loop = size_t(t->position_count - t->restart);
    for (size_t len = 2; len < loop && 2 * len <= heard.size(); len++)
      for (size_t at = 0; at + 2 * len <= heard.size(); at++)
        EXPECT_FALSE(std::equal(heard.begin() + at, heard.begin() + at + len, heard.begin() + at + len))
            << "tune " << i << ": " << len << " positions from the " << at
            << "th heard come again at once";
    qbl_FreeTune(t);
  }
}

TEST_F(MixPositions, TuneFourCopiesUnderAQuarterOfItsPositions) {
  qbl_tune *t = load(4);
  ASSERT_NE(t, nullptr);
  int copies = 0;
  for (int p = 0; p < t->position_count; p++)
    for (int q = 0; q < p; q++)
      if (transposed_copy(t, q, p)) {
        copies++;
        break;
      }
  EXPECT_LT(copies * 4, int(t->position_count)) << copies << " of " << t->position_count
                                                << " positions copy an earlier one";
  qbl_FreeTune(t);
}

}  // namespace
