// Row steps, their commands and the per-frame work of a voice.
#include "replayer/qbl_internal.h"
#include "replayer/qbl_tables.h"
#include "support/module_builder.h"
#include "support/play_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using play::loaded;

// ---- Row commands ----------------------------------------------------------

// Row 0 of channel 0 triggers "plain" on note 25; the case's step is row 1.
// `before` runs after the six frames of row 0, `check` after the first frame
// of row 1.
struct row_case {
  // SCOPED_TRACE prints this name, so a failing check inside the table loop still tells which case
  // it belongs to.
  const char *name;
  // The fields run note, instrument, then two command and parameter pairs. {37, 0, 0x3, 0x40} is
  // note 37, no instrument, command 3 with 0x40.
  mb::step row;
  // A null `before` is skipped by the loop, but `check` is called without a test, so each entry
  // has to supply one.
  std::function<void(qbl_tune *)> before;
  std::function<void(const qbl_tune *, const qbl_voice &)> check;
};

// The expected numbers build on the state the trigger on row 0 leaves behind: period 856 for note
// 25, note volume 32, filter position 32 and master volume 64. A change to the one_voice fixture
// moves these starting values and breaks many of the cases together.
const row_case row_cases[] = {
    {"0y gives a following B its hundreds", {0, 0, 0x0, 0x01, 0xB, 0x12}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) {
       // 0x01 gives one hundred and 0x12 is read as the decimal digits 1 and 2, so the target is
       // 100 + 12 = 112. Both commands sit in one step, so the hundreds have to be taken before
       // the B is run.
       EXPECT_EQ(t->next_position, 112);
       EXPECT_EQ(t->position_break, 1);
     }},
    {"B alone jumps to its decimal digits", {0, 0, 0xB, 0x12}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) {
       // The parameter is read digit by digit, 1 * 10 + 2, and not as the hexadecimal value 18.
       // After the row's first frame the jump is only noted in next_position.
       EXPECT_EQ(t->next_position, 12);
       EXPECT_EQ(t->song_end, 0);
     }},
    {"B to the playing position ends the song", {0, 0, 0xB, 0x00}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) { EXPECT_EQ(t->song_end, 1); }},
    {"1xx slides the period down each frame", {0, 0, 0x1, 0x10}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // The slide already acts on the row's own first frame, so one frame is enough to see -0x10.
       EXPECT_EQ(v.slide_offset, -16);
       EXPECT_EQ(v.period, 856 - 16);
     }},
    {"2xx slides the period up", {0, 0, 0x2, 0x10}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.period, 856 + 16); }},
    {"3xx slides toward the row's note instead of playing it", {37, 0, 0x3, 0x40}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // The voice keeps note 25; the row's 37 is used only to work out where the slide ends.
       EXPECT_EQ(v.note, 25);
       // The target is stored as a distance from the playing note's period, not as a period: note
       // 37 has 428, so it is 428 - 856 = -428. slide_offset counts toward that same distance.
       EXPECT_EQ(v.slide_target, -(856 - 428));
       EXPECT_EQ(v.slide_offset, -0x40);
       EXPECT_EQ(v.slide_to_target, 1);
     }},
    {"3xx to the playing note with no slide keeps the target", {25, 0, 0x3, 0x40},
     [](qbl_tune *t) { t->voices[0].slide_target = 77; },
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.slide_target, 77); }},
    {"3xx with a note above 60 aims at note 60", {70, 0, 0x3, 0xFF}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // Note 70 is held to 60, whose period is 113, so the target becomes 113 - 856 = -743.
       EXPECT_EQ(v.note, 25);
       EXPECT_EQ(v.slide_target, -(856 - 113));
     }},
    {"4xx 01..3F holds a filter position for the list", {0, 0, 0x4, 0x20}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // The value waits in filter_hold and the position stays at 32. Command 0 of the performance
       // list picks it up later, as the list case with a held position of 9 shows.
       EXPECT_EQ(v.filter_hold, 0x20);
       EXPECT_EQ(v.filter_pos, 32);
     }},
    {"4xx 41..7F sets the filter position", {0, 0, 0x4, 0x41}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.filter_pos, 1); }},
    {"4xx 40 and 80 do nothing", {0, 0, 0x4, 0x40, 0x4, 0x80}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // Both parameters stand in one step, so a single run covers the two values that lie between
       // and above the working ranges.
       EXPECT_EQ(v.filter_pos, 32);
       EXPECT_EQ(v.filter_hold, 0);
     }},
    {"5xy slides volume and tone together", {37, 0, 0x5, 0x21}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // The volume moves by the two digits apart, 32 + 2 - 1 = 33, while the tone slide below
       // takes the speed from the whole parameter, 0x21. That this is also 33 is a coincidence.
       EXPECT_EQ(v.note_volume, 33);
       EXPECT_EQ(v.slide_target, -428);
       EXPECT_EQ(v.slide_offset, -0x21);
     }},
    {"7FF pans to 127", {0, 0, 0x7, 0xFF}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       // The parameter is a signed byte added to the centre at 128: 0xFF is -1 and gives 127, 0x00
       // gives 128, and 0x80 is -128 and gives 0.
       EXPECT_EQ(v.pan, 127);
       // The row command stores its value in set_pan as well. Command 9 of the list changes pan
       // but leaves set_pan as it was.
       EXPECT_EQ(v.set_pan, 127);
       EXPECT_EQ(v.pan_mul_left, qbl_panning_left[127]);
       EXPECT_EQ(v.pan_mul_right, qbl_panning_right[127]);
     }},
    {"700 pans to the centre", {0, 0, 0x7, 0x00}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       EXPECT_EQ(v.pan, 128);
       // At the centre the multiplier is 180, the same value the mixer tests use on both sides for
       // a centred voice.
       EXPECT_EQ(v.pan_mul_left, 180);
     }},
    {"780 pans hard left", {0, 0, 0x7, 0x80}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.pan_mul_right, 0); }},
    {"9xx switches to a square of that width", {0, 0, 0x9, 0x20}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       EXPECT_EQ(v.square_pos, 8);  // 0x20 >> (5 - 3)
       EXPECT_EQ(v.waveform, 2);
       // This flag makes the next list command 3 leave the position alone, so that the list does
       // not overwrite the row's choice at once.
       EXPECT_EQ(v.square_hold, 1);
       int high = 0;  // width 32 of 64: half of the 32-sample cycle is high
       // The comparison binds tighter than +=, so each sample at the high level of 127 adds one.
       for (int i = 0; i < 32; i++) high += v.square_buffer[i] == 127;
       EXPECT_EQ(high, 16);
     }},
    {"Axy slides the note volume each frame", {0, 0, 0xA, 0x30}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.note_volume, 35); }},
    {"C00..C40 sets the note volume", {0, 0, 0xC, 0x10}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.note_volume, 16); }},
    {"C90 sets every channel's master volume", {0, 0, 0xC, 0x90},
     [](qbl_tune *t) {
       // Starting from 10 makes the command visible; 64 is the value the voices already hold
       // without it.
       for (int i = 0; i < 4; i++) t->voices[i].master_volume = 10;
     },
     [](const qbl_tune *t, const qbl_voice &) {
       // Parameters from 0x50 to 0x90 set the master volume of the whole song, counted from 0x50:
       // 0x90 - 0x50 = 64.
       for (int i = 0; i < 4; i++) EXPECT_EQ(t->voices[i].master_volume, 64) << i;
     }},
    {"CA0 silences only this channel", {0, 0, 0xC, 0xA0}, nullptr,
     [](const qbl_tune *t, const qbl_voice &v) {
       EXPECT_EQ(v.master_volume, 0);
       // out_volume is worked out again in the same frame, so the channel is silent from this row
       // on and not one frame later.
       EXPECT_EQ(v.out_volume, 0);
       EXPECT_EQ(t->voices[1].master_volume, 64);
     }},
    {"C45 and C95 change nothing", {0, 0, 0xC, 0x45, 0xC, 0x95}, nullptr,
     [](const qbl_tune *t, const qbl_voice &v) {
       // 0x45 lies between the note range ending at 0x40 and the range starting at 0x50, and 0x95
       // between 0x90 and 0xA0. Values in these gaps must not be rounded into a neighbouring
       // range.
       EXPECT_EQ(v.note_volume, 32);
       EXPECT_EQ(t->voices[1].master_volume, 64);
     }},
    {"Dxy breaks to decimal row xy of the next position", {0, 0, 0xD, 0x12}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) {
       // Like B, the parameter holds decimal digits: 0x12 is row 12. With no B on the row the
       // break goes to the position after the playing one.
       EXPECT_EQ(t->next_row, 12);
       EXPECT_EQ(t->next_position, 1);
       EXPECT_EQ(t->position_break, 1);
     }},
    {"D64 in a 64-row track starts the next position at row 0", {0, 0, 0xD, 0x64}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) { EXPECT_EQ(t->next_row, 0); }},
    {"E1y sets the offset rather than adding to it", {0, 0, 0xE, 0x13},
     [](qbl_tune *t) { t->voices[0].slide_offset = -3; },
     [](const qbl_tune *, const qbl_voice &v) {
       // The case starts with an offset of -3 already in place. Adding would give -6 here; setting
       // leaves -3 and a period of 856 - 3 = 853.
       EXPECT_EQ(v.slide_offset, -3);
       EXPECT_EQ(v.period, 853);
     }},
    {"E2y sets a downward offset", {0, 0, 0xE, 0x25}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.period, 861); }},
    {"E4y sets the vibrato depth", {0, 0, 0xE, 0x47}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.vibrato_depth, 7); }},
    {"EAy stops at 64", {0, 0, 0xE, 0xAF},
     [](qbl_tune *t) { t->voices[0].note_volume = 60; },
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.note_volume, 64); }},
    {"EBy stops at 0", {0, 0, 0xE, 0xBF},
     [](qbl_tune *t) { t->voices[0].note_volume = 3; },
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.note_volume, 0); }},
    {"ECy arms a cut y frames in, counted once on the row's frame", {0, 0, 0xE, 0xC4}, nullptr,
     [](const qbl_tune *, const qbl_voice &v) {
       EXPECT_EQ(v.note_cut_on, 1);
       // The wait starts at 4 and the row's first frame takes one off, so the check sees 3.
       EXPECT_EQ(v.note_cut_wait, 3);
       // With no trigger on the row the cut silences the voice. A row that also triggers an
       // instrument with a release cut gets the flag back, which the HardCut tests cover.
       EXPECT_EQ(v.hardcut_release, 0);
     }},
    {"ECy not below the tempo is ignored", {0, 0, 0xE, 0xC4},
     [](qbl_tune *t) { t->tempo = 3; },
     [](const qbl_tune *, const qbl_voice &v) { EXPECT_EQ(v.note_cut_on, 0); }},
    {"Fxx sets the tempo for this row already", {0, 0, 0xF, 0x03}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) {
       EXPECT_EQ(t->tempo, 3);
       // The new tempo is loaded before this frame is counted: 3 - 1 leaves two more frames in the
       // row.
       EXPECT_EQ(t->row_wait, 2);
     }},
    {"F00 stops the clock and ends the song", {0, 0, 0xF, 0x00}, nullptr,
     [](const qbl_tune *t, const qbl_voice &) {
       EXPECT_EQ(t->tempo, 0);
       EXPECT_EQ(t->song_end, 1);
     }},
    {"an instrument above the count triggers nothing, the note applies", {37, 5},
     [](qbl_tune *t) { t->voices[0].note_volume = 5; },
     [](const qbl_tune *, const qbl_voice &v) {
       EXPECT_EQ(v.note, 37);
       // A trigger would have put the volume back to 32, so the 5 set beforehand proves that none
       // took place, while note 37 still gives period 428.
       EXPECT_EQ(v.note_volume, 5);
       EXPECT_EQ(v.period, 428);
     }},
};

// Each case loads a fresh module, because the commands change the tempo, the position and the
// master volumes, which would carry over into the next case.
TEST(RowCommands, EachCommandActsOnTheVoiceOrTheSong) {
  for (const row_case &c : row_cases) {
    SCOPED_TRACE(c.name);
    mb::module m = play::one_voice();
    m.track(1).push_back(c.row);
    loaded t(m);
    play::frames(t.t, 6);
    // After six frames the clock already points at row 1, but its step has not run yet. This gap
    // is where `before` can change state that the row will meet.
    ASSERT_EQ(t->row, 1);
    if (c.before) c.before(t.t);
    play::frames(t.t, 1);
    c.check(t.t, t.voice(0));
  }
}

// F00 sets the tempo to 0, so the song never moves on from row 1. The instrument on that row makes
// each replay visible through the envelope.
TEST(RowCommands, StoppedClockReplaysTheRowEveryFrame) {
  mb::module m = play::one_voice();
  m.track(1).push_back({0, 1, 0xF, 0x00});
  loaded t(m);
  play::frames(t.t, 7);
  for (int f = 0; f < 20; f++) {
    play::frames(t.t, 1);
    // The row's trigger runs again each frame: the envelope never leaves
    // its first attack frame.
    EXPECT_EQ(t->row, 1);
    // Envelope levels carry eight fraction bits, so this is level 255.
    EXPECT_EQ(t.voice(0).adsr_volume, 255 * 256);
  }
}

// The row sounds at once and then a second time, two frames later for ED2. A change that held back
// the first playing would break the first two expected levels.
TEST(RowCommands, NoteDelayPlaysTheWholeRowAgainYFramesLater) {
  mb::module m = play::one_voice();
  // An attack of eight frames gives the envelope a different level on each early frame, so a new
  // trigger shows as a fall back to the first step.
  m.instruments[0].attack_frames = 8;
  m.track(1).push_back({37, 1, 0xE, 0xD2});
  loaded t(m);
  play::frames(t.t, 6);
  // One frame of attack is 65280 / 8 = 8160.
  const int step = 255 * 256 / 8;
  // The second trigger, on frame 2, starts the attack over, hence one step again where a single
  // trigger would have reached three.
  const int expect_adsr[] = {step, 2 * step, step, 2 * step};
  // The replay must not arm the delay again, or the row would start over every two frames; the
  // flag therefore stays 0 from frame 2.
  const int expect_delay[] = {1, 1, 0, 0};
  for (int f = 0; f < 4; f++) {
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).adsr_volume, expect_adsr[f]) << "frame " << f;
    EXPECT_EQ(t.voice(0).note_delay_on, expect_delay[f]) << "frame " << f;
    EXPECT_EQ(t.voice(0).note, 37);
  }
}

// ---- Envelope and cuts -----------------------------------------------------

TEST(Envelope, PhasesStepAndSnapToTheirLevels) {
  mb::module m = play::one_voice();
  mb::instrument &in = m.instruments[0];
  in.attack_frames = 2, in.attack_volume = 64;
  in.decay_frames = 1, in.decay_volume = 32;
  in.sustain_frames = 3;
  in.release_frames = 2, in.release_volume = 0;
  loaded t(m);
  // Attack climbs 64 / 2 = 32 a frame to 64, decay drops to 32 in one frame, sustain holds for
  // three, and release falls 32 / 2 = 16 a frame to 0. The last entry checks that the level stays
  // there.
  const int expect[] = {32, 64, 32, 32, 32, 32, 16, 0, 0};
  for (int f = 0; f < 9; f++) {
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).adsr_volume >> 8, expect[f]) << "frame " << f;
  }
}

TEST(Envelope, ZeroLengthPhasesDoNotDivide) {
  // The loader never makes one; a record edited by hand can.
  mb::module m = play::one_voice();
  // Row 1 triggers the instrument a second time, so the ten frames hold two triggers, on frames 0
  // and 6.
  m.track(1).push_back({0, 1});
  loaded t(m);
  // Instruments count from 1, as in the rows. The edit goes to the loaded record, before any frame
  // has played, so that both triggers see it.
  qbl_instrument &in = t->instruments[1];
  in.attack_frames = in.decay_frames = in.release_frames = 0;
  in.sustain_frames = 2;
  play::frames(t.t, 10);
  const qbl_voice &v = t.voice(0);
  // A delta is a distance divided by a number of frames. With no frames the result has to be 0 and
  // not a division by zero.
  EXPECT_EQ(v.attack_delta, 0);
  EXPECT_EQ(v.decay_delta, 0);
  EXPECT_EQ(v.release_delta, 0);
  EXPECT_EQ(v.adsr_volume, 0);
}

// Every row of a 4-row track triggers the instrument.
mb::module hard_cut_module(int release) {
  mb::module m = play::one_voice();
  m.track_length = 4;
  m.instruments[0].hardcut_frames = 2;
  m.instruments[0].hardcut_release = release;
  // The release is longer than the cut on purpose: a cut that wrongly kept the instrument's own
  // release length would fade over three frames and not two.
  m.instruments[0].release_frames = 3;
  m.track(1) = {{25, 1}, {25, 1}, {25, 1}, {25, 1}};
  return m;
}

TEST(HardCut, SilencesTwoFramesBeforeEachTriggeringRow) {
  loaded t(hard_cut_module(0));
  for (int f = 0; f < 18; f++) {
    play::frames(t.t, 1);
    const qbl_voice &v = t.voice(0);
    // Rows last six frames, so the cut of two frames covers frames 4 and 5 of each row.
    int in_row = f % 6;
    EXPECT_EQ(v.note_volume == 0, in_row >= 4) << "frame " << f;
    if (in_row == 0) {
      // The cut for the next row is armed on the first frame of this one: 6 - 2 = 4 frames ahead,
      // with one already counted off.
      EXPECT_EQ(v.note_cut_wait, 3) << "frame " << f;
    } else if (in_row == 1) {
      EXPECT_EQ(v.hardcut_frames, 0) << "frame " << f;
    }
  }
}

TEST(HardCut, WithReleaseFadesOverTheCutLength) {
  loaded t(hard_cut_module(1));
  play::frames(t.t, 5);  // the cut falls on frame 4 and starts the release
  const qbl_voice &v = t.voice(0);
  // The release was given the cut length of 2 and has used one frame of it.
  EXPECT_EQ(v.release_frames, 1);
  // Half of the level is gone after the first of two frames: 65280 - 32640 = 32640.
  EXPECT_EQ(v.adsr_volume, 255 * 256 - 255 * 128);
  // The fade goes through the envelope alone; a cut without release would have set the note volume
  // to 0.
  EXPECT_GT(v.note_volume, 0);
  play::frames(t.t, 1);
  EXPECT_EQ(v.adsr_volume, 0);
}

TEST(HardCut, ZeroCutLengthReleasesInOneFrame) {
  // ECy on a row that also triggers a release-cut instrument restores the
  // release flag with no hard cut armed: the cut length is still 0.
  mb::module m = play::one_voice();
  m.instruments[0].hardcut_release = 1;
  m.track(1).push_back({0, 1, 0xE, 0xC1});
  loaded t(m);
  // Row 0 takes frames 0 to 5, so EC1 on frame 6 makes its cut on frame 7, the last one played
  // here.
  play::frames(t.t, 8);
  const qbl_voice &v = t.voice(0);
  EXPECT_EQ(v.adsr_volume, 0);
  // The unchanged volume shows that the silence comes from the release and not from a plain cut.
  EXPECT_EQ(v.note_volume, 32);
}

TEST(HardCut, EcWithATriggerFadesThroughTheRelease) {
  mb::module m = hard_cut_module(1);
  // With no cut length in the instrument, the only cut left is the one EC2 asks for.
  m.instruments[0].hardcut_frames = 0;
  m.track(1)[1] = {25, 1, 0xE, 0xC2};
  loaded t(m);
  play::frames(t.t, 6 + 3);  // the cut falls on frame 2 of row 1
  // A plain cut would leave 0 here. The volume is intact and the envelope is below its full level,
  // so the cut went through the release.
  EXPECT_EQ(t.voice(0).note_volume, 32);
  EXPECT_LT(t.voice(0).adsr_volume, 255 * 256);
}

// ---- Pitch -----------------------------------------------------------------

TEST(Pitch, TonePortamentoLandsExactlyOnItsTarget) {
  mb::module m = play::one_voice();
  m.track(1).push_back({37, 0, 0x3, 0xFF});
  loaded t(m);
  play::frames(t.t, 6);
  // The second step would reach -510, past the target, so it is held to -428. The third frame
  // checks that the slide does not swing back or run on.
  const int expect[] = {-255, -428, -428};
  for (int f = 0; f < 3; f++) {
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).slide_offset, expect[f]) << "frame " << f;
  }
  EXPECT_EQ(t.voice(0).period, 428);
}

TEST(Pitch, VibratoSwingsFrom29DownToMinus30) {
  mb::module m = play::one_voice();
  m.instruments[0].vibrato_depth = 15;
  // At speed 16 the wave comes round in four frames, which is why the expected row holds one full
  // swing.
  m.instruments[0].vibrato_speed = 16;
  m.instruments[0].vibrato_delay = 1;
  loaded t(m);
  // The first zero is the delay frame and the second the wave's own start. The uneven peaks fit
  // rounding downward: a swing between 29 and 30 becomes 29 above zero and -30 below it.
  const int expect[] = {0, 0, 29, 0, -30, 0};
  for (int f = 0; f < 6; f++) {
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).vibrato_offset, expect[f]) << "frame " << f;
    // Vibrato is added to the period afresh each frame and does not build up, so the period
    // returns to 856 at each zero.
    EXPECT_EQ(t.voice(0).period, 856 + expect[f]) << "frame " << f;
  }
}

TEST(Pitch, NoteSumsAndPeriodsAreClamped) {
  struct pitch_case {
    // A relative entry plays row note + transpose + list note - 1: 25 + 12 + 1 - 1 = 37, period
    // 428. The period halves every 12 notes, from 3424 at note 1 to 856 at 25 and 428 at 37.
    int row_note, transpose, plist_note, fixed, want;
  } cases[] = {
      {25, 0, 1, 0, 856},     // note 1 of the list plays the row's note
      {25, 12, 1, 0, 428},    // the position's transpose
      {25, 0, 13, 0, 428},    // a relative list note
      {25, 0, 37, 1, 428},    // a fixed list note ignores the row
      {70, 0, 1, 0, 113},     // beyond note 60
      {25, -40, 1, 0, 113},   // a sum at note 0 is period 0, raised to 113
      {1, 0, 1, 0, 3424},
  };
  for (const pitch_case &c : cases) {
    mb::module m = play::one_voice();
    // There is one transpose for each channel, and only the first channel is played here.
    m.positions[0].transpose = {c.transpose, 0, 0, 0};
    m.track(1)[0].note = c.row_note;
    m.instruments[0].plist = {{c.plist_note, 1, c.fixed}};
    loaded t(m);
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).period, c.want) << c.row_note << " " << c.transpose << " " << c.plist_note;
  }
}

// ---- Performance list -----------------------------------------------------

// A command applied to voice 0 on the first frame after its trigger.
struct plist_case {
  const char *name;
  // The command is one hexadecimal digit as in a list entry, but the meanings differ from the row
  // commands with the same digit.
  int command, param;
  std::function<void(qbl_voice &)> before;
  std::function<void(const qbl_voice &)> check;
};

// The checks read the voice straight after the command, with no frame in between. They therefore
// see requests such as new_waveform or ring_new_period still set, before the next frame acts on
// them.
const plist_case plist_cases[] = {
    {"0 sets the filter position", 0x0, 20, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.filter_pos, 20);
       // The position selects other wave data, so the voice has to be told to fetch its wave
       // again.
       EXPECT_EQ(v.new_waveform, 1);
     }},
    {"0 takes a row's held position instead, once", 0x0, 20,
     [](qbl_voice &v) { v.filter_hold = 9; },
     [](const qbl_voice &v) {
       EXPECT_EQ(v.filter_pos, 9);
       // The held value is cleared when used; the next command 0 would take its own parameter
       // again.
       EXPECT_EQ(v.filter_hold, 0);
     }},
    {"0 with 64 does nothing", 0x0, 64, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.filter_pos, 32); }},
    {"1 slides up", 0x1, 5, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.plist_slide_on, 1);
       // A positive speed means a rising pitch and so a falling period: the slide test further
       // down goes from 856 to 846 at speed 10.
       EXPECT_EQ(v.plist_slide_speed, 5);
     }},
    {"2 slides down", 0x2, 5, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.plist_slide_speed, -5); }},
    {"3 sets the square position scaled to the cycle", 0x3, 0x20, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.square_pos, 8); }},
    {"3 after a row's 9xx is skipped once", 0x3, 0x20,
     [](qbl_voice &v) { v.square_hold = 1, v.square_pos = 3; },
     [](const qbl_voice &v) {
       EXPECT_EQ(v.square_pos, 3);
       EXPECT_EQ(v.square_hold, 0);
     }},
    {"4 00 toggles the square sweep", 0x4, 0x00, nullptr,
     [](const qbl_voice &v) {
       // The low digit of the parameter stands for the square and the high digit for the filter. A
       // digit of 0 leaves its sweep alone, 00 as a whole means the square, and F makes the
       // direction negative.
       EXPECT_EQ(v.square_on, 1);
       EXPECT_EQ(v.square_init, 1);
       EXPECT_EQ(v.square_sign, 1);
       EXPECT_EQ(v.filter_on, 0);
     }},
    {"4 0F toggles the square sweep downward", 0x4, 0x0F, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.square_on, 1);
       EXPECT_EQ(v.square_sign, -1);
       EXPECT_EQ(v.filter_on, 0);
     }},
    {"4 F0 toggles the filter sweep downward", 0x4, 0xF0, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.filter_on, 1);
       EXPECT_EQ(v.filter_init, 1);
       EXPECT_EQ(v.filter_sign, -1);
       EXPECT_EQ(v.square_on, 0);
     }},
    {"4 11 toggles both", 0x4, 0x11, [](qbl_voice &v) { v.square_on = 1; },
     [](const qbl_voice &v) {
       EXPECT_EQ(v.square_on, 0);
       // The init flag follows the switch: it is set when a sweep goes on and stays 0 when it goes
       // off, as here.
       EXPECT_EQ(v.square_init, 0);
       EXPECT_EQ(v.filter_on, 1);
     }},
    {"5 jumps within the list", 0x5, 7, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.plist_pos, 7); }},
    {"7 1..60 rings with a triangle at a fixed note", 0x7, 30, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.ring_note, 30);
       EXPECT_EQ(v.ring_fixed, 1);
       EXPECT_EQ(v.ring_on, 1);
       EXPECT_EQ(v.ring_waveform, 0);
       EXPECT_EQ(v.ring_new_period, 1);
     }},
    {"7 129..188 rings relative to the row's note", 0x7, 130, nullptr,
     [](const qbl_voice &v) {
       // Values above 128 have 128 taken off and follow the note: 130 - 128 = 2.
       EXPECT_EQ(v.ring_note, 2);
       EXPECT_EQ(v.ring_fixed, 0);
     }},
    {"8 rings with a sawtooth", 0x8, 188, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.ring_note, 60);
       EXPECT_EQ(v.ring_waveform, 1);
     }},
    {"9 pans until the next trigger", 0x9, 0xFF, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.pan, 127);
       EXPECT_EQ(v.pan_mul_left, qbl_panning_left[127]);
       // set_pan is left untouched, so this panning is not kept as the channel's own setting.
       EXPECT_EQ(v.set_pan, 0);
     }},
    {"C 00..40 sets the note volume", 0xC, 0x20, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.note_volume, 0x20); }},
    {"C 50..90 sets the instrument volume", 0xC, 0x60, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.instrument_volume, 16); }},
    {"C A0..E0 sets the master volume", 0xC, 0xB0, nullptr,
     [](const qbl_voice &v) { EXPECT_EQ(v.master_volume, 16); }},
    {"C 45 and F0 do nothing", 0xC, 0x45,
     [](qbl_voice &v) { qbl_plist_command_parse(nullptr, &v, 0xC, 0xF0); },
     [](const qbl_voice &v) {
       // The three ranges start at 0x00, 0x50 and 0xA0 and each spans 0 to 64. 0x45 falls between
       // two of them and 0xF0 after the last, so none of the three volumes may move.
       EXPECT_EQ(v.note_volume, 32);
       EXPECT_EQ(v.instrument_volume, 64);
       EXPECT_EQ(v.master_volume, 64);
     }},
    {"F sets the list speed and wait", 0xF, 3, nullptr,
     [](const qbl_voice &v) {
       EXPECT_EQ(v.plist_speed, 3);
       // The wait is loaded as well, so the new speed already times the entry that set it.
       EXPECT_EQ(v.plist_wait, 3);
     }},
};

TEST(PlistCommands, EachCommandActsOnTheVoice) {
  for (const plist_case &c : plist_cases) {
    SCOPED_TRACE(c.name);
    loaded t(play::one_voice());
    play::frames(t.t, 1);
    // The reference is not const: `before` and the command both write to the live voice.
    qbl_voice &v = t.voice(0);
    if (c.before) c.before(v);
    qbl_plist_command_parse(t.t, &v, c.command, c.param);
    c.check(v);
  }
}

TEST(PlistCommands, RingOutOfRangeSwitchesOff) {
  // 0 lies below the first range, 61 and 128 in the gap between 1..60 and 129..188, and 189 and
  // 255 above the second.
  for (int p : {0, 61, 128, 189, 255}) {
    loaded t(play::one_voice());
    play::frames(t.t, 1);
    qbl_voice &v = t.voice(0);
    qbl_plist_command_parse(t.t, &v, 0x7, 30);
    play::frames(t.t, 1);
    // The ring has to be running first, or the null pointers checked below would prove nothing
    // about switching it off.
    ASSERT_NE(v.ring_src, nullptr);
    qbl_plist_command_parse(t.t, &v, 0x7, p);
    EXPECT_EQ(v.ring_on, 0) << p;
    EXPECT_EQ(v.ring_src, nullptr) << p;
    EXPECT_EQ(v.ring_wave, nullptr) << p;
  }
}

TEST(PlistCommands, SlotOneRunsAfterSlotZero) {
  mb::module m = play::one_voice();
  // Both slots set the note volume, so the last one to run decides; the other order would leave
  // 0x10.
  m.instruments[0].plist = {{1, 1, 0, 0xC, 0x10, 0xC, 0x20}};
  loaded t(m);
  play::frames(t.t, 1);
  EXPECT_EQ(t.voice(0).note_volume, 0x20);
}

TEST(Plist, EntriesFollowEveryPlistSpeedFrames) {
  mb::module m = play::one_voice();
  m.instruments[0].plist_speed = 2;
  // The third entry jumps back to entry 0, which closes the loop after 3 * 2 = 6 frames.
  m.instruments[0].plist = {{1, 1}, {13, 0}, {1, 2, 0, 0x5, 0}};
  loaded t(m);
  const int expect_note[] = {1, 1, 13, 13, 1, 1, 1};
  // Lists number the waveforms from 1 and the voice from 0, so an entry's 2 shows up as 1. The 0
  // in the second entry keeps the waveform that was playing.
  const int expect_wave[] = {0, 0, 0, 0, 1, 1, 0};
  for (int f = 0; f < 7; f++) {
    play::frames(t.t, 1);
    EXPECT_EQ(t.voice(0).plist_note, expect_note[f]) << "frame " << f;
    EXPECT_EQ(t.voice(0).waveform, expect_wave[f]) << "frame " << f;
  }
}

TEST(Plist, SlideBendsThePeriodUntilTheFinishedListRunsOut) {
  mb::module m = play::one_voice();
  m.instruments[0].plist = {{1, 1, 0, 0x1, 10}};
  loaded t(m);
  // The one entry runs on frame 0; its wait of 1 frame lets the slide run
  // once more, then the finished list stops it.
  const int expect[] = {846, 836, 836, 836};
  for (int f = 0; f < 4; f++) {
    play::frames(t.t, 1);
    // The bend stays after the list has ended: 856 - 10 - 10 = 836, with no return to the note's
    // period.
    EXPECT_EQ(t.voice(0).period, expect[f]) << "frame " << f;
  }
}

TEST(Plist, WaveformsAboveFourSelectNothing) {
  mb::module m = play::one_voice();
  // Entry 0 selects waveform 1; the 7 and the 5 that follow must leave it in place, since there is
  // no wave to point at.
  m.instruments[0].plist = {{1, 2}, {1, 7}, {1, 5}};
  loaded t(m);
  play::frames(t.t, 3);
  EXPECT_EQ(t.voice(0).waveform, 1);
  EXPECT_EQ(t.voice(0).wave_src, t->waveforms[1] + qbl_Offsets[3]);
}

TEST(Plist, NoiseTakesANewWindowEachFrame) {
  mb::module m = play::one_voice();
  m.instruments[0].plist = {{1, 4}};
  loaded t(m);
  // These offsets pin the exact pseudo-random sequence, so an extra or a missing step of the
  // generator breaks them. Repeated values such as 1050 belong to the sequence.
  const int expect[] = {128, 26, 1038, 1050, 1058, 78, 1050, 1050};
  for (int f = 0; f < 8; f++) {
    play::frames(t.t, 1);
    const qbl_voice &v = t.voice(0);
    EXPECT_EQ(v.wave_src - t->waveforms[3], expect[f]) << "frame " << f;
    // All 640 bytes are compared, because noise has no short cycle from which the rest could be
    // inferred.
    for (int b = 0; b < 640; b++) ASSERT_EQ(play::wave_byte(t.t, 0, b), v.wave_src[b]) << "frame " << f;
  }
}

// ---- Sweeps ----------------------------------------------------------------

TEST(Sweeps, FilterSpeedZeroMovesFiveStepsAndTurnsAtTheLimits) {
  mb::module m = play::one_voice();
  m.instruments[0].filter_lower = 20;
  m.instruments[0].filter_upper = 40;
  m.instruments[0].plist = {{1, 1, 0, 0x4, 0x10}};
  loaded t(m);
  // Five single steps are made each frame, and a limit reached on the way turns the rest of them
  // round. From 37 they go 38, 39, 40, 39, 38; at the lower end 23 goes 22, 21, 20, 21, 22.
  const int expect[] = {37, 38, 33, 28, 23, 22, 27, 32, 37, 38};
  for (int f = 0; f < 10; f++) {
    play::frames(t.t, 1);
    const qbl_voice &v = t.voice(0);
    EXPECT_EQ(v.filter_pos, expect[f]) << "frame " << f;
    // Each filter position has its own copy of the waves, qbl_set_size bytes apart, and the
    // waveforms pointers stand at position 32.
    EXPECT_EQ(v.wave_src, t->waveforms[0] + qbl_Offsets[3] + (expect[f] - 32) * qbl_set_size);
  }
}

TEST(Sweeps, FilterStaysWithinItsSets) {
  mb::module m = play::one_voice();
  m.instruments[0].filter_lower = 0;
  m.instruments[0].filter_upper = 63;
  m.instruments[0].filter_speed = 1;
  m.instruments[0].plist = {{1, 1, 0, 0x4, 0x10}};
  loaded t(m);
  for (int f = 0; f < 100; f++) {
    play::frames(t.t, 1);
    // There is no wave set for position 0, so the sweep has to stop at 1 although the instrument's
    // lower limit says 0.
    ASSERT_GE(t.voice(0).filter_pos, 1);
    ASSERT_LE(t.voice(0).filter_pos, 63);
  }
}

TEST(Sweeps, SquareSlidesInThenTurnsAtItsLimits) {
  mb::module m = play::one_voice();
  mb::instrument &in = m.instruments[0];
  in.wave_length = 5;
  in.square_lower = 30, in.square_upper = 34, in.square_speed = 1;
  // At wave length 5 the parameter is not scaled down, so 20 is the real start, below both limits.
  in.plist = {{1, 3, 0, 0x3, 20, 0x4, 0x01}};
  loaded t(m);
  // The sweep first moves in from 20, one step a frame, and passes 30 without turning, as it comes
  // from outside. Only then do the limits count: it turns at 34 and again at 30.
  const int expect[] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 33, 32, 31, 30, 31};
  for (int f = 0; f < (int)(sizeof expect / sizeof *expect); f++) {
    play::frames(t.t, 1);
    const qbl_voice &v = t.voice(0);
    ASSERT_EQ(v.square_pos, expect[f]) << "frame " << f;
    // Width X folds above 32; square X - 1 is high for 2X samples.
    int X = expect[f] > 32 ? 64 - expect[f] : expect[f];
    // At wave length 5 one cycle fills all 128 samples. Position 34, for example, folds to 64 - 34
    // = 30 and gives 60 high samples.
    int high = 0;
    for (int i = 0; i < 128; i++) high += v.square_buffer[i] == 127;
    EXPECT_EQ(high, 2 * X) << "frame " << f;
  }
}

TEST(Sweeps, SquareOfEveryWaveLengthRepeatsItsCycleOverTheBuffers) {
  // Width 32 at every length; the trigger's filter position 32 is set 31.
  const int8_t *square = qbl_waves + 31 * qbl_set_size + qbl_square_start + 31 * 128;
  for (int L = 0; L <= 5; L++) {
    SCOPED_TRACE(L);
    mb::module m = play::one_voice();
    m.instruments[0].wave_length = L;
    m.track(1)[0] = {25, 1, 0x9, 0x20};
    loaded t(m);
    play::frames(t.t, 1);
    const qbl_voice &v = t.voice(0);
    const int len = 4 << L;
    // Shorter waves skip through the 128-sample square: at length 3 every fourth sample is taken,
    // which makes a cycle of 32, repeated four times in the buffer.
    for (int i = 0; i < 128; i++) ASSERT_EQ(v.square_buffer[i], square[i % len * (32 >> L)]) << i;
    // What the mixer reads: the same, its first bytes again after its end.
    for (int i = 0; i < qbl_wide_length + qbl_wide_pad; i++) ASSERT_EQ(v.audio_src[i], v.square_buffer[i % 128]) << i;
  }
}

TEST(Sweeps, SquareOnAVoiceNeverTriggeredReadsThePlainSet) {
  // Filter position 0 has no wave set; before the first trigger a 9xx
  // still makes a square, from the unfiltered set.
  mb::module m = play::one_voice();
  // No instrument stands on the row, so the voice has none of the state a trigger would set.
  m.track(1)[0] = {0, 0, 0x9, 0x40};
  loaded t(m);
  play::frames(t.t, 1);
  const qbl_voice &v = t.voice(0);
  EXPECT_EQ(v.filter_pos, 0);
  EXPECT_EQ(v.waveform, 2);
  // Sets are counted one below the filter position, so position 0 would point before the first
  // set. Width 0x40 folds to 64 - 64 = 0, which reads the set's first square.
  const int8_t *square = qbl_waves + qbl_plain_set * qbl_set_size + qbl_square_start;
  // At wave length 0 a cycle has four samples, taken 32 apart.
  for (int i = 0; i < 4; i++) EXPECT_EQ(v.square_buffer[i], square[i * 32]) << i;
}

}  // namespace
