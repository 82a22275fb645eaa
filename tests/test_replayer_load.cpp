// The QBL and AHX loaders: field values of loaded modules, every refusal
// with its exact output, bounded reads of damaged images, the limits a
// module may break, image ownership and the file entry.
#include "replayer/qbl_replay.h"
#include "replayer/qbl_tables.h"
#include "support/module_builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>

namespace {

using mb::load_image;

// A small valid module: 4 channels, 4 rows, one position, one instrument.
mb::module small_module() {
  // Tests edit a field or two of this module and load the result, so it has to load cleanly as it
  // stands; otherwise a refusal would say nothing about the edit. The position plays track 1 on
  // the first channel and track 0 on the other three.
  mb::module m;
  m.name = "small";
  m.track_length = 4;
  m.track(1) = {{25, 1}};
  m.add_position({1, 0, 0, 0});
  m.add_instrument("one");
  return m;
}

// Six channels and every header, step and instrument field set to a value
// of its own.
mb::module rich_module() {
  // The values differ from field to field, so a loader that swaps two neighbouring fields or reads
  // from the wrong offset shows up as a wrong number in RichModuleLoadsEveryField. Everything here
  // stays inside the playable limits, so nothing gets clamped: restart 1 and subsong starts 2 and
  // 1 all lie within the three positions.
  mb::module m;
  m.name = "Garden Song";
  m.speed_multiplier = 2;
  m.channels = 6;
  m.restart = 1;
  m.track_length = 8;
  m.mix_gain = 33;
  m.stereo_mode = 2;
  m.subsongs = {2, 1};
  m.add_position({1, 2, 0, 0, 0, 3}, {0, -12, 5, 0, 0, 7});
  m.add_position({2, 1, 3, 0, 0, 0}, {1, 2, 3, 4, 5, 6});
  // Negative transposes down to -128 need the byte to be read as signed; read as unsigned, -128
  // would come back as 128.
  m.add_position({3, 3, 3, 3, 3, 3}, {-1, -2, -3, -4, -5, -128});
  // Three of the eight rows are given, with an empty one between two full ones. The load test
  // expects the row after them, row 3, to come back empty.
  m.track(1) = {{25, 1, 0xC, 0x40, 0xF, 0x03}, {}, {60, 2, 3, 0x10, 0, 0}};
  m.track(2) = {{13, 2}};
  // The rows must exist before row 7 can be assigned. Seven empty rows followed by a full last one
  // show whether the loader keeps its place when empty steps take one byte instead of five: a
  // miscount would move this step or garble it.
  m.track(3).resize(8);
  m.track(3)[7] = {1, 3, 0xE, 0xC2, 0xA, 0x21};
  mb::instrument &a = m.add_instrument("lead");
  a.init_volume = 48;
  a.wave_length = 4;
  a.filter_lower = 100;
  a.filter_upper = 50;
  // 45 is 32 + 13, so a loader that drops bit 5 would return 13.
  a.filter_speed = 45;  // bit 5 lives in another header byte
  a.square_lower = 32;
  a.square_upper = 96;
  a.square_speed = 3;
  a.vibrato_delay = 10;
  a.vibrato_speed = 7;
  a.vibrato_depth = 9;
  a.hardcut_release = 1;
  a.hardcut_frames = 5;
  a.attack_frames = 4, a.attack_volume = 200;
  a.decay_frames = 8, a.decay_volume = 150;
  a.sustain_frames = 20;
  a.release_frames = 12, a.release_volume = 30;
  a.plist_speed = 2;
  // The values run in the order note, waveform, fixed, then command and parameter twice. The
  // second entry leaves its first command at zero and fills the second, so mixing up the two
  // command slots is noticed.
  a.plist = {{30, 3, 1, 4, 0x20, 15, 0xFF}, {0, 0, 0, 0, 0, 9, 0x11}};
  // No performance list here: the instrument after this one must then find its entries at the same
  // address where this one's empty list starts.
  m.add_instrument("bass");
  m.add_instrument("x").plist = {{12, 4, 0, 1, 2, 3, 4}};
  return m;
}

// Checks the header of a loaded rich_module. The waveform entries are compared as addresses, so
// the tune has to point into the shared qbl_waves table at these offsets; a copy with equal
// contents would fail.
void expect_rich_header(const qbl_tune &t) {
  EXPECT_STREQ(t.name, "Garden Song");
  EXPECT_EQ(t.frequency, 44100u);
  EXPECT_EQ(t.frequency_f, 44100.0);
  EXPECT_EQ(t.waveforms[0], qbl_waves + 202120);
  EXPECT_EQ(t.waveforms[1], qbl_waves + 202372);
  EXPECT_EQ(t.waveforms[3], qbl_waves + 206720);
  EXPECT_EQ(t.speed_multiplier, 2);
  EXPECT_EQ(t.channels, 6);
  EXPECT_EQ(t.restart, 1);
  EXPECT_EQ(t.position_count, 3);
  EXPECT_EQ(t.track_length, 8);
  EXPECT_EQ(t.track_max, 3);
  EXPECT_EQ(t.instrument_count, 3);
  EXPECT_EQ(t.subsong_count, 2);
  // The percentage becomes a fraction of 256 by integer division: 33 * 256 is 8448, and 8448 / 100
  // is 84.48, cut to 84.
  EXPECT_EQ(t.mix_gain, 84);  // 33 * 256 / 100
  EXPECT_EQ(t.stereo_mode, 2);
  // Stereo mode 2 gives the same pair of pans that AHX gets for mode 2 in
  // StereoModeSetsPansAndGain. The two are not quite mirror images: 64 lies 64 below the centre of
  // 128, and 193 lies 65 above it.
  EXPECT_EQ(t.pan_left, 64);
  EXPECT_EQ(t.pan_right, 193);
}

// Loads the same module in both encodings of an empty step and expects identical results, so the
// expected values below are written once and hold for both passes.
TEST(QblLoad, RichModuleLoadsEveryField) {
  // Empty steps may be stored as the 1-byte marker or as five zero bytes.
  for (bool marker : {true, false}) {
    SCOPED_TRACE(marker ? "empty steps as 0x3F" : "empty steps in full");
    mb::module m = rich_module();
    m.empty_marker = marker;
    mb::load_result r = load_image(mb::qbl_image(m));
    // Fatal on failure, because the next lines dereference the tune.
    ASSERT_TRUE(r.tune) << r.out;
    EXPECT_EQ(r.out, "");
    const qbl_tune &t = *r.tune;
    expect_rich_header(t);

    EXPECT_EQ(t.subsongs[0], 2);
    EXPECT_EQ(t.subsongs[1], 1);
    // The expected numbers are spelled out again instead of being read from the module, so a slip
    // in rich_module cannot cancel itself out.
    const int tracks[3][6] = {{1, 2, 0, 0, 0, 3}, {2, 1, 3, 0, 0, 0}, {3, 3, 3, 3, 3, 3}};
    const int transposes[3][6] = {{0, -12, 5, 0, 0, 7}, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -128}};
    for (int p = 0; p < 3; p++)
      for (int c = 0; c < 6; c++) {
        EXPECT_EQ(t.positions[p].track[c], tracks[p][c]) << p << "," << c;
        EXPECT_EQ(t.positions[p].transpose[c], transposes[p][c]) << p << "," << c;
      }

    // The rows are picked around the places where the reader could lose step: an empty row between
    // full ones, the first row past the stored steps of track 1, the last two rows of track 3, and
    // track 0, which the module never fills.
    struct {
      int track, row;
      qbl_step s;
    } steps[] = {{1, 0, {25, 1, 0xC, 0x40, 0xF, 0x03}}, {1, 1, {}},
                 {1, 2, {60, 2, 3, 0x10, 0, 0}},         {1, 3, {}},
                 {2, 0, {13, 2, 0, 0, 0, 0}},            {3, 6, {}},
                 {3, 7, {1, 3, 0xE, 0xC2, 0xA, 0x21}},   {0, 0, {}}};
    // Comparing the whole step also catches stray values in fields a case leaves at zero, such as
    // the second command of track 2, row 0.
    for (auto &c : steps)
      EXPECT_EQ(memcmp(&t.tracks[c.track][c.row], &c.s, sizeof c.s), 0)
          << "track " << c.track << " row " << c.row;

    const qbl_instrument &a = t.instruments[1];
    EXPECT_STREQ(a.name, "lead");
    EXPECT_EQ(a.init_volume, 48);
    EXPECT_EQ(a.wave_length, 4);
    EXPECT_EQ(a.filter_lower, 100);
    EXPECT_EQ(a.filter_upper, 50);
    EXPECT_EQ(a.filter_speed, 45);
    EXPECT_EQ(a.square_lower, 32);
    EXPECT_EQ(a.square_upper, 96);
    EXPECT_EQ(a.square_speed, 3);
    EXPECT_EQ(a.vibrato_delay, 10);
    EXPECT_EQ(a.vibrato_speed, 7);
    EXPECT_EQ(a.vibrato_depth, 9);
    EXPECT_EQ(a.hardcut_release, 1);
    EXPECT_EQ(a.hardcut_frames, 5);
    EXPECT_EQ(a.attack_frames, 4);
    EXPECT_EQ(a.attack_volume, 200);
    EXPECT_EQ(a.decay_frames, 8);
    EXPECT_EQ(a.decay_volume, 150);
    EXPECT_EQ(a.sustain_frames, 20);
    EXPECT_EQ(a.release_frames, 12);
    EXPECT_EQ(a.release_volume, 30);
    EXPECT_EQ(a.plist_speed, 2);
    // The length has to be right before two entries are read through the pointer.
    ASSERT_EQ(a.plist_length, 2);
    const qbl_plist_entry &e0 = a.plist_entries[0], &e1 = a.plist_entries[1];
    EXPECT_EQ(e0.note, 30);
    EXPECT_EQ(e0.waveform, 3);
    EXPECT_EQ(e0.fixed, 1);
    EXPECT_EQ(e0.command[0], 4);
    EXPECT_EQ(e0.param[0], 0x20);
    EXPECT_EQ(e0.command[1], 15);
    EXPECT_EQ(e0.param[1], 0xFF);
    EXPECT_EQ(e1.note, 0);
    EXPECT_EQ(e1.fixed, 0);
    EXPECT_EQ(e1.command[1], 9);
    EXPECT_EQ(e1.param[1], 0x11);
    EXPECT_STREQ(t.instruments[2].name, "bass");
    EXPECT_EQ(t.instruments[2].plist_length, 0);
    EXPECT_STREQ(t.instruments[3].name, "x");
    ASSERT_EQ(t.instruments[3].plist_length, 1);
    EXPECT_EQ(t.instruments[3].plist_entries[0].waveform, 4);
    EXPECT_EQ(t.instruments[3].plist_entries[0].param[1], 4);

    // Ready for the first frame of the main song.
    EXPECT_EQ(t.subsong, 0);
    // The loader leaves the tune at the first row with the default tempo of 6 and new_position
    // set, so a caller can start decoding without another call to select the song.
    EXPECT_EQ(t.position, 0);
    EXPECT_EQ(t.row, 0);
    EXPECT_EQ(t.tempo, 6);
    EXPECT_EQ(t.row_wait, 0);
    EXPECT_EQ(t.new_position, 1);
  }
}

// Pins the memory layout of a loaded tune: the tune itself, its positions, instruments, subsong
// starts and performance-list entries follow one another in a single block. The fuzz test walks
// the entries from the end of the subsongs and depends on the same order.
TEST(QblLoad, OneBlockInTheDocumentedOrder) {
  mb::load_result r = load_image(mb::qbl_image(rich_module()));
  ASSERT_TRUE(r.tune);
  const qbl_tune *t = r.tune.get();
  const uint8_t *base = (const uint8_t *)t;
  EXPECT_EQ((const uint8_t *)t->positions, base + sizeof(qbl_tune));
  EXPECT_EQ((const uint8_t *)t->instruments, (const uint8_t *)(t->positions + 3));
  // Three instruments take four slots, because they are numbered from 1 and slot 0 stays in front
  // of them.
  EXPECT_EQ((const uint8_t *)t->subsongs, (const uint8_t *)(t->instruments + 4));
  const qbl_plist_entry *entries = (const qbl_plist_entry *)(t->subsongs + 2);
  EXPECT_EQ(t->instruments[1].plist_entries, entries);
  // The first instrument owns two entries. The second owns none, so its pointer and the third's
  // are equal: both are entries + 2.
  EXPECT_EQ(t->instruments[2].plist_entries, entries + 2);
  EXPECT_EQ(t->instruments[3].plist_entries, entries + 2);
}

// When the file leaves track 0 out, the loader must supply an empty one and go on with track 1. If
// it read track 0 from the file anyway, the note 25 of track 1 would turn up there and all later
// tracks would be off by one.
TEST(QblLoad, UnstoredTrackZeroIsEmpty) {
  mb::module m = small_module();
  m.skip_track0 = true;
  m.track(0) = {{5, 1, 1, 1, 1, 1}};  // not written
  // The full last row lets the checks below see that track 2 was read to its end from the right
  // place.
  m.track(2) = {{7, 1}, {}, {}, {9, 1, 0xF, 4}};
  mb::load_result r = load_image(mb::qbl_image(m));
  ASSERT_TRUE(r.tune) << r.out;
  const qbl_step empty{};
  for (int row = 0; row < 4; row++)
    EXPECT_EQ(memcmp(&r.tune->tracks[0][row], &empty, sizeof empty), 0) << row;
  EXPECT_EQ(r.tune->tracks[1][0].note, 25);
  EXPECT_EQ(r.tune->tracks[2][0].note, 7);
  EXPECT_EQ(r.tune->tracks[2][3].note, 9);
  EXPECT_EQ(r.tune->tracks[2][3].param1, 4);
}

// Bits the format leaves unread may hold anything.
TEST(QblLoad, UnreadBitsAreIgnored) {
  // Loads the image twice, once as built and once with the unread bits set, and expects the two
  // tunes to agree. Working on raw bytes is necessary here, since these bits have no field in the
  // module builder.
  const mb::module m = rich_module();
  const std::vector<uint8_t> clean = mb::qbl_image(m);
  std::vector<uint8_t> noisy = clean;
  // An instrument's fixed part takes 22 bytes and its performance list follows directly, so this
  // is the first entry of the first instrument.
  const size_t ins = mb::qbl_layout(m).instruments, entry = ins + 22;
  // The position count and speed multiplier are compared below to show that neither picks up this
  // extra bit.
  noisy[6] |= 0x10;
  noisy[ins + 9] = noisy[ins + 10] = noisy[ins + 11] = 0xFF;
  noisy[ins + 19] |= 0xC0;
  noisy[entry] |= 0xF0;
  noisy[entry + 1] |= 0x80;
  noisy[entry + 2] |= 0x80;
  mb::load_result a = load_image(clean), b = load_image(noisy);
  ASSERT_TRUE(a.tune && b.tune);
  EXPECT_EQ(b.tune->position_count, a.tune->position_count);
  EXPECT_EQ(b.tune->speed_multiplier, a.tune->speed_multiplier);
  EXPECT_EQ(memcmp(b.tune->tracks, a.tune->tracks, sizeof a.tune->tracks), 0);
  for (int i = 1; i <= 3; i++) {
    const qbl_instrument &x = a.tune->instruments[i], &y = b.tune->instruments[i];
    // plist_entries points into each tune's own block and so differs between the two loads. The
    // comparison stops in front of it, and the entries themselves are compared on the next line.
    EXPECT_EQ(memcmp(&x, &y, offsetof(qbl_instrument, plist_entries)), 0) << i;
    EXPECT_EQ(memcmp(x.plist_entries, y.plist_entries, x.plist_length * sizeof(qbl_plist_entry)), 0) << i;
  }
}

// One row of a table test: edit changes a fresh small_module before its image is built, and check
// looks at the tune loaded from it. HeaderValues and ClampedLimits share it.
struct header_case {
  const char *what;
  std::function<void(mb::module &)> edit;
  std::function<void(const qbl_tune &)> check;
};

// Header fields and what the loader derives from them. With 28 positions the last index is 27, so
// restart 300 is pulled back to 27 while 27 itself passes unchanged. The gain scales as in the
// rich module: 50 * 256 / 100 is 128.
TEST(QblLoad, HeaderValues) {
  const header_case cases[] = {
      {"restart 300 of 28 positions becomes 27",
       [](mb::module &m) { m.positions.resize(28, m.positions[0]); m.restart = 300; },
       [](const qbl_tune &t) { EXPECT_EQ(t.restart, 27); }},
      {"restart inside the song is kept",
       [](mb::module &m) { m.positions.resize(28, m.positions[0]); m.restart = 27; },
       [](const qbl_tune &t) { EXPECT_EQ(t.restart, 27); }},
      {"mix gain 50 gives 128", [](mb::module &m) { m.mix_gain = 50; },
       [](const qbl_tune &t) { EXPECT_EQ(t.mix_gain, 128); }},
      {"mix gain 100 is unity", [](mb::module &m) { m.mix_gain = 100; },
       [](const qbl_tune &t) { EXPECT_EQ(t.mix_gain, 256); }},
      {"speed multiplier 4", [](mb::module &m) { m.speed_multiplier = 4; },
       [](const qbl_tune &t) { EXPECT_EQ(t.speed_multiplier, 4); }},
      {"16 channels", [](mb::module &m) { m.channels = 16; m.positions[0].track.resize(16, 1); },
       [](const qbl_tune &t) { EXPECT_EQ(t.channels, 16); EXPECT_EQ(t.positions[0].track[15], 1); }},
      {"stereo mode 0 centres both sides", [](mb::module &m) { m.stereo_mode = 0; },
       [](const qbl_tune &t) { EXPECT_EQ(t.pan_left, 128); EXPECT_EQ(t.pan_right, 128); }},
      {"the stereo-mode argument is ignored for QBL", [](mb::module &m) { m.stereo_mode = 1; },
       [](const qbl_tune &t) { EXPECT_EQ(t.stereo_mode, 1); }},
  };
  for (const header_case &c : cases) {
    mb::module m = small_module();
    c.edit(m);
    // The argument asks for stereo mode 3, a value the two stereo cases do not use. Were it to win
    // over the header, the pans would be 32 and 225 instead of the centred 128, and the mode would
    // be 3 instead of 1.
    mb::load_result r = load_image(mb::qbl_image(m), 3);
    ASSERT_TRUE(r.tune) << c.what << ": " << r.out;
    SCOPED_TRACE(c.what);
    c.check(*r.tune);
  }
}

// Limits the format can express but the replayer cannot play: each is
// either clamped to a playable value (checked here) or refused (below).
TEST(QblLoad, ClampedLimits) {
  // The cases sit on both sides of a limit where they can. With 30 positions, start 29 is the last
  // that exists and is kept, while 30 is the first that is replaced by 0.
  const header_case cases[] = {
      {"stereo mode above 4 is full separation", [](mb::module &m) { m.stereo_mode = 7; },
       [](const qbl_tune &t) {
         EXPECT_EQ(t.stereo_mode, 4);
         EXPECT_EQ(t.pan_left, 0);
         EXPECT_EQ(t.pan_right, 255);
       }},
      {"a subsong start beyond the song starts at position 0",
       [](mb::module &m) { m.positions.resize(30, m.positions[0]); m.subsongs = {29, 30, 40}; },
       [](const qbl_tune &t) {
         EXPECT_EQ(t.subsongs[0], 29);
         EXPECT_EQ(t.subsongs[1], 0);
         EXPECT_EQ(t.subsongs[2], 0);
       }},
      {"a track above the highest stored one plays empty rows",
       [](mb::module &m) { m.add_position({9, 255, 1, 0}); },
       [](const qbl_tune &t) {
         // The track numbers are kept as written although the module stores nothing above track 1.
         // That works because the tune has room for all track numbers up to 255, and the ones not
         // in the file are left empty.
         EXPECT_EQ(t.positions[1].track[0], 9);
         EXPECT_EQ(t.positions[1].track[1], 255);
         const qbl_step empty{};
         for (int tr : {9, 255})
           for (int row = 0; row < 64; row++)
             EXPECT_EQ(memcmp(&t.tracks[tr][row], &empty, sizeof empty), 0) << tr << "/" << row;
       }},
      {"performance-list waveforms 5..7 keep the current waveform",
       [](mb::module &m) { m.instruments[0].plist = {{0, 4}, {0, 5}, {0, 6}, {0, 7}}; },
       [](const qbl_tune &t) {
         const qbl_plist_entry *e = t.instruments[1].plist_entries;
         // Waveform 4 is the highest that exists and passes through. The next three entries become
         // 0, the value that means no change of waveform.
         EXPECT_EQ(e[0].waveform, 4);
         EXPECT_EQ(e[1].waveform, 0);
         EXPECT_EQ(e[2].waveform, 0);
         EXPECT_EQ(e[3].waveform, 0);
       }},
      {"envelope phases of 0 frames last 1 frame",
       [](mb::module &m) {
         mb::instrument &in = m.instruments[0];
         in.attack_frames = in.decay_frames = in.release_frames = in.sustain_frames = 0;
       },
       [](const qbl_tune &t) {
         // Three of the four phases are raised to 1. The sustain was set to 0 by the same edit and
         // has to stay 0, so a blanket minimum for all phases would fail here.
         const qbl_instrument &in = t.instruments[1];
         EXPECT_EQ(in.attack_frames, 1);
         EXPECT_EQ(in.decay_frames, 1);
         EXPECT_EQ(in.release_frames, 1);
         EXPECT_EQ(in.sustain_frames, 0) << "a zero sustain is not divided by";
       }},
      {"wave lengths 6 and 7 become the longest cycle, 5",
       [](mb::module &m) {
         // Lengths on both sides of the limit: 6 and 7 are lowered to 5, and the third instrument
         // shows that 5 itself is accepted.
         m.instruments[0].wave_length = 6;
         m.add_instrument("b").wave_length = 7;
         m.add_instrument("c").wave_length = 5;
       },
       [](const qbl_tune &t) {
         EXPECT_EQ(t.instruments[1].wave_length, 5);
         EXPECT_EQ(t.instruments[2].wave_length, 5);
         EXPECT_EQ(t.instruments[3].wave_length, 5);
       }},
  };
  for (const header_case &c : cases) {
    mb::module m = small_module();
    c.edit(m);
    mb::load_result r = load_image(mb::qbl_image(m));
    ASSERT_TRUE(r.tune) << c.what << ": " << r.out;
    // Clamping is silent: unlike a refusal, an adjusted module leaves no output.
    EXPECT_EQ(r.out, "") << c.what;
    SCOPED_TRACE(c.what);
    c.check(*r.tune);
  }
}

// A name buffer holds 127 characters and a terminator. From a 200-character name the loader keeps
// 127 but must still skip the other 73 in the file, or the next name would begin in the middle of
// this one.
TEST(QblLoad, Names) {
  const std::string long127(127, 'a'), long200(200, 'b');
  struct {
    const char *what;
    std::string title, first, want_title, want_first;
  } cases[] = {
      {"127 characters fit", long127, "lead", long127, "lead"},
      {"longer names keep 127 characters and the next name still follows", long200, long200,
       long200.substr(0, 127), long200.substr(0, 127)},
      {"empty names", "", "", "", ""},
  };
  for (auto &c : cases) {
    mb::module m = small_module();
    m.name = c.title;
    m.instruments[0].name = c.first;
    // The instrument named last shows whether the reader is still in step after the long or empty
    // names in front of it.
    m.add_instrument("second");
    mb::load_result r = load_image(mb::qbl_image(m));
    ASSERT_TRUE(r.tune) << c.what;
    EXPECT_EQ(std::string(r.tune->name), c.want_title) << c.what;
    EXPECT_EQ(std::string(r.tune->instruments[1].name), c.want_first) << c.what;
    EXPECT_STREQ(r.tune->instruments[2].name, "second") << c.what;
  }
}

// Names are stored one after another at the end of the image, each with a terminator. An image cut
// inside them is still playable, so it loads with whatever part of the names is left.
TEST(QblLoad, NamesStopAtTheImageEnd) {
  mb::module m = small_module();
  m.name = "title";
  m.add_instrument("second");
  const std::vector<uint8_t> full = mb::qbl_image(m);
  const size_t names = mb::qbl_layout(m).names;
  struct {
    const char *what;
    size_t length;
    const char *title, *first, *second;
  } cases[] = {
      {"whole image", full.size(), "title", "one", "second"},
      {"ends inside the second name", full.size() - 3, "title", "one", "seco"},
      {"ends after the title: instruments unnamed", names + 6, "title", "", ""},
      {"ends inside the title", names + 3, "tit", "", ""},
      {"ends where the names would start", names, "", "", ""},
  };
  for (auto &c : cases) {
    mb::load_result r = load_image(std::vector<uint8_t>(full.begin(), full.begin() + c.length));
    ASSERT_TRUE(r.tune) << c.what;
    EXPECT_STREQ(r.tune->name, c.title) << c.what;
    EXPECT_STREQ(r.tune->instruments[1].name, c.first) << c.what;
    EXPECT_STREQ(r.tune->instruments[2].name, c.second) << c.what;
  }
  std::vector<uint8_t> far = full;
  // Both bytes are set alike, giving an offset of 65535, far beyond this small image. The song
  // data is intact, so the tune must load with empty names.
  far[4] = far[5] = 0xFF;  // name offset past the end
  mb::load_result r = load_image(far);
  ASSERT_TRUE(r.tune);
  EXPECT_STREQ(r.tune->name, "");
  EXPECT_STREQ(r.tune->instruments[1].name, "");
}

// One refused image and the exact output expected for it. The image comes from a function, so a
// case can build and then damage it in place.
struct refusal_case {
  const char *what;
  std::function<std::vector<uint8_t>()> image;
  const char *out;
};

// There are two kinds of refusal. Too many positions, rows or instruments first print those three
// counts, in that order, and then the refusal line; the other cases print the refusal line alone.
// The limits are 1000, 64 and 64, so 1001 positions, 65 rows and 65 instruments are the first
// values past them.
TEST(Load, RefusalsPrintTheirLines) {
  const refusal_case cases[] = {
      {"empty image", [] { return std::vector<uint8_t>{}; }, "Invalid file.\n"},
      {"shorter than the magic", [] { return std::vector<uint8_t>{'Q', 'B', 'L'}; }, "Invalid file.\n"},
      {"unknown magic",
       [] {
         auto img = mb::qbl_image(small_module());
         img[0] = 'M';
         return img;
       },
       "Invalid file.\n"},
      {"QBL version 1",
       [] {
         mb::module m = small_module();
         m.version = 1;
         return mb::qbl_image(m);
       },
       "Invalid file.\n"},
      {"AHX version 3",
       [] {
         mb::module m = small_module();
         m.version = 3;
         return mb::ahx_image(m);
       },
       "Invalid file.\n"},
      {"1 200 positions",
       [] {
         mb::module m = small_module();
         // Rows and instruments get numbers of their own, so the expected "1200,64,10" also fixes
         // the order of the three counts. Neither 64 nor 10 is over its limit: the positions alone
         // cause the refusal.
         m.track_length = 64;
         m.positions.resize(1200, m.positions[0]);
         m.instruments.resize(10);
         return mb::qbl_image(m);
       },
       "1200,64,10\nInvalid file.\n"},
      {"1 001 positions in AHX",
       [] {
         mb::module m = small_module();
         m.positions.resize(1001, m.positions[0]);
         return mb::ahx_image(m);
       },
       "1001,4,1\nInvalid file.\n"},
      {"track length 65",
       [] {
         mb::module m = small_module();
         m.track_length = 65;
         return mb::qbl_image(m);
       },
       "1,65,1\nInvalid file.\n"},
      {"65 instruments",
       [] {
         mb::module m = small_module();
         m.instruments.resize(65);
         return mb::qbl_image(m);
       },
       "1,4,65\nInvalid file.\n"},
      {"17 channels",
       [] {
         mb::module m = small_module();
         m.channels = 17;
         return mb::qbl_image(m);
       },
       "Invalid file.\n"},
      {"no positions",
       [] {
         mb::module m = small_module();
         m.positions.clear();
         return mb::qbl_image(m);
       },
       "Invalid file.\n"},
      {"no positions in AHX",
       [] {
         mb::module m = small_module();
         m.positions.clear();
         return mb::ahx_image(m);
       },
       "Invalid file.\n"},
      {"more positions announced than stored",
       [] {
         mb::module m = small_module();
         // Overrides the count written to the header while a single position is stored. 200 is
         // within the limit of 1000, so no counts are printed; the module is refused because its
         // data runs out.
         m.position_count = 200;
         return mb::qbl_image(m);
       },
       "Invalid file.\n"},
  };
  for (const refusal_case &c : cases) {
    mb::load_result r = load_image(c.image());
    EXPECT_FALSE(r.tune) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// Every cut before the name block loses part of the song and is refused,
// without reading past the cut (the image sits in a block of exactly its
// length, so the sanitizer build sees any overrun).
TEST(Load, EveryTruncatedBodyIsRefused) {
  mb::module m = rich_module();
  // AHX has four channels, so the six-channel module is narrowed, and its positions with it, to
  // let one module serve both formats.
  m.channels = 4;
  for (mb::position &p : m.positions) p.track.resize(4);
  struct {
    const char *format;
    std::vector<uint8_t> image;
    size_t names;
  } formats[] = {{"QBL", mb::qbl_image(m), mb::qbl_layout(m).names},
                 {"AHX", mb::ahx_image(m), mb::ahx_layout(m).names}};
  for (auto &f : formats) {
    // The whole image has to load first; otherwise the refusals below could have some cause other
    // than the cut.
    ASSERT_TRUE(load_image(f.image).tune) << f.format << " whole image";
    // The loop stops short of the name offset itself, because a cut exactly there loses no song
    // data and loads with empty names, as NamesStopAtTheImageEnd shows.
    for (size_t cut = 0; cut < f.names; cut++) {
      mb::load_result r = load_image(std::vector<uint8_t>(f.image.begin(), f.image.begin() + cut));
      EXPECT_FALSE(r.tune) << f.format << " cut at " << cut;
      EXPECT_EQ(r.out, "Invalid file.\n") << f.format << " cut at " << cut;
    }
  }
}

// --- AHX -------------------------------------------------------------------

mb::module ahx_module() {
  mb::module m;
  m.name = "thx song";
  m.version = 2;
  m.speed_multiplier = 3;
  // 0x0105 is 261. A loader that read the low byte alone would get 5, a valid position, whereas
  // the full value is clamped to 29, the last of 30.
  m.restart = 0x0105;  // 16 bits in AHX: beyond 30 positions, clamped
  m.track_length = 4;
  m.subsongs = {7, 40};
  for (int p = 0; p < 30; p++) m.add_position({1, 2, 1, 0}, {0, -5, 12, 0});
  // Instrument 33 does not exist in this module, but the loader keeps the number as written. It
  // needs six bits, so losing the top one would give 1. The second command and its parameter are
  // set here to show that they do not survive the AHX format.
  m.track(1) = {{60, 33, 0xC, 0x40, 5, 9}, {}, {1, 1, 0xF, 0xFF}};
  m.track(2) = {{0, 0, 3, 0x12}};
  mb::instrument &in = m.add_instrument("pad");
  in.filter_speed = 63;
  in.wave_length = 2;
  in.attack_frames = 3;
  in.hardcut_frames = 7;
  // Commands 12 and 15 do not fit the three bits that AHX has for them and are stored as 6 and 7;
  // the loader maps them back. Note 63 fills its six bits completely.
  in.plist = {{63, 3, 1, 12, 0x20, 15, 0x06}, {5, 4, 0, 5, 1, 2, 3}};
  return m;
}

// The AHX counterpart of RichModuleLoadsEveryField: another file layout has to end up in the same
// tune structure, with the same start state. Fields that AHX lacks, such as the second command of
// a step, must read as zero.
TEST(AhxLoad, ModuleLoadsEveryField) {
  mb::module m = ahx_module();
  mb::load_result r = load_image(mb::ahx_image(m), 4);
  ASSERT_TRUE(r.tune) << r.out;
  EXPECT_EQ(r.out, "");
  const qbl_tune &t = *r.tune;
  EXPECT_STREQ(t.name, "thx song");
  EXPECT_EQ(t.channels, 4);
  EXPECT_EQ(t.speed_multiplier, 3);
  EXPECT_EQ(t.position_count, 30);
  // The restart of 261 is clamped to the last of the 30 positions.
  EXPECT_EQ(t.restart, 29);
  EXPECT_EQ(t.track_length, 4);
  EXPECT_EQ(t.track_max, 2);
  EXPECT_EQ(t.waveforms[0], qbl_waves + 202120);
  EXPECT_EQ(t.waveforms[3], qbl_waves + 206720);
  EXPECT_EQ(t.subsongs[0], 7);
  EXPECT_EQ(t.subsongs[1], 0) << "start 40 of 30 positions";
  EXPECT_EQ(t.positions[29].track[1], 2);
  EXPECT_EQ(t.positions[29].transpose[1], -5);
  EXPECT_EQ(t.positions[29].transpose[2], 12);

  const qbl_step s0 = t.tracks[1][0];
  EXPECT_EQ(s0.note, 60);
  EXPECT_EQ(s0.instrument, 33);
  EXPECT_EQ(s0.command1, 0xC);
  EXPECT_EQ(s0.param1, 0x40);
  EXPECT_EQ(s0.command2, 0) << "AHX has one command per row";
  EXPECT_EQ(s0.param2, 0);
  EXPECT_EQ(t.tracks[1][2].command1, 0xF);
  EXPECT_EQ(t.tracks[1][2].param1, 0xFF);
  EXPECT_EQ(t.tracks[2][0].command1, 3);

  const qbl_instrument &in = t.instruments[1];
  EXPECT_STREQ(in.name, "pad");
  EXPECT_EQ(in.filter_speed, 63);
  EXPECT_EQ(in.wave_length, 2);
  EXPECT_EQ(in.attack_frames, 3);
  EXPECT_EQ(in.hardcut_frames, 7);
  ASSERT_EQ(in.plist_length, 2);
  const qbl_plist_entry &e = in.plist_entries[0];
  EXPECT_EQ(e.note, 63);
  EXPECT_EQ(e.waveform, 3);
  EXPECT_EQ(e.fixed, 1);
  EXPECT_EQ(e.command[0], 12) << "3-bit 6 is volume";
  EXPECT_EQ(e.command[1], 15) << "3-bit 7 is speed";
  EXPECT_EQ(e.param[0], 0x20);
  EXPECT_EQ(e.param[1], 0x06);
  EXPECT_EQ(in.plist_entries[1].waveform, 4);
  EXPECT_EQ(in.plist_entries[1].command[0], 5);
  EXPECT_EQ(in.plist_entries[1].command[1], 2);
  EXPECT_EQ(t.tempo, 6);
  EXPECT_EQ(t.new_position, 1);
}

// Sets the first two bytes of an entry by hand, so the bit layout is tested without relying on the
// module builder. In the first byte the top three bits are command 1, the next three command 0 and
// the low two the upper bits of the waveform. The second byte holds the waveform's lowest bit, the
// fixed flag and a six-bit note. For example 0x20, 0x85 gives command 1 = 1, waveform 1 and note
// 5.
TEST(AhxLoad, PlistEntryBitsFromRawBytes) {
  mb::module m = ahx_module();
  std::vector<uint8_t> img = mb::ahx_image(m);
  const size_t entry0 = mb::ahx_layout(m).instruments + 22;
  struct {
    uint8_t b0, b1;
    int command0, command1, waveform, fixed, note;
  } cases[] = {
      {0xD8, 0x00, 12, 12, 0, 0, 0},   // both commands 6 -> volume
      {0xFF, 0xFF, 15, 15, 0, 1, 63},  // waveform 7 does not exist: keep
      {0x20, 0x85, 0, 1, 1, 0, 5},     // waveform 1 from bit 0 in byte 1
      {0x01, 0x00, 0, 0, 2, 0, 0},
      {0x02, 0x00, 0, 0, 4, 0, 0},
      {0x02, 0x80, 0, 0, 0, 0, 0},     // waveform 5: keep
      {0xB4, 0x40, 5, 5, 0, 1, 0},
  };
  for (auto &c : cases) {
    // Both bytes are overwritten in each pass, so the shared image carries nothing over from the
    // case before.
    img[entry0] = c.b0;
    img[entry0 + 1] = c.b1;
    mb::load_result r = load_image(img);
    ASSERT_TRUE(r.tune);
    const qbl_plist_entry &e = r.tune->instruments[1].plist_entries[0];
    EXPECT_EQ(e.command[0], c.command0) << std::hex << (int)c.b0;
    EXPECT_EQ(e.command[1], c.command1) << std::hex << (int)c.b0;
    EXPECT_EQ(e.waveform, c.waveform) << std::hex << (int)c.b0;
    EXPECT_EQ(e.fixed, c.fixed) << std::hex << (int)c.b1;
    EXPECT_EQ(e.note, c.note) << std::hex << (int)c.b1;
  }
}

// AHX takes its stereo mode from the caller, and the mode picks the gain as well as the pans. The
// gain drops from 256 at full separation to 181 when both sides are centred. Modes outside 0 to 4
// use the nearest end: 9 acts as 4 and -1 as 0.
TEST(AhxLoad, StereoModeSetsPansAndGain) {
  struct {
    int32_t mode;
    int gain, left, right;
  } cases[] = {{0, 181, 128, 128}, {1, 184, 96, 160}, {2, 194, 64, 193},
               {3, 217, 32, 225},  {4, 256, 0, 255},
               {9, 256, 0, 255},   {-1, 181, 128, 128}};  // out of range: nearest preset
  for (auto &c : cases) {
    mb::load_result r = load_image(mb::ahx_image(ahx_module()), c.mode);
    ASSERT_TRUE(r.tune) << c.mode;
    EXPECT_EQ(r.tune->mix_gain, c.gain) << "mode " << c.mode;
    EXPECT_EQ(r.tune->pan_left, c.left) << "mode " << c.mode;
    EXPECT_EQ(r.tune->pan_right, c.right) << "mode " << c.mode;
  }
}

// The accepted side of the version limit; version 3 is among the refusals above.
TEST(AhxLoad, VersionsBelowThreeLoad) {
  for (int v : {0, 1, 2}) {
    mb::module m = ahx_module();
    m.version = v;
    EXPECT_TRUE(load_image(mb::ahx_image(m)).tune) << v;
  }
}

// --- Ownership -----------------------------------------------------------------

size_t heap_in_use() {
  // The allocator counts blocks from its heap and blocks mapped directly from the system
  // separately, so the sum is needed to see an allocation whichever way it was served.
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// The image is released exactly when it is owned, on success and on every
// refusal. Measured with the allocator's statistics; images are padded past
// the sizes the allocator keeps in per-thread caches.
TEST(Load, ImageReleasedExactlyWhenOwned) {
  {
    // volatile: the compiler may drop a malloc whose block is never used.
    void *volatile probe = malloc(64 * 1024);
    // Tries the statistics on a known block first. If freeing 64 KiB does not change the figure,
    // the numbers mean nothing under this allocator, and the comparisons below could not be
    // judged.
    size_t with = heap_in_use();
    free(probe);
    if (with == heap_in_use()) GTEST_SKIP() << "no heap statistics here (sanitizer build)";
  }
  // The zeros are added behind the names, so they do not change how an image loads.
  auto padded = [](std::vector<uint8_t> img) {
    img.resize(8192, 0);
    return img;
  };
  mb::module too_many = small_module();
  too_many.track_length = 65;
  std::vector<uint8_t> bad_magic = mb::qbl_image(small_module());
  bad_magic[2] = 'X';
  const struct {
    const char *what;
    std::vector<uint8_t> image;
    uint32_t length;  // passed to the loader; the block is always 8 192 bytes
    bool loads;
  } cases[] = {
      {"QBL", padded(mb::qbl_image(small_module())), 8192, true},
      {"AHX", padded(mb::ahx_image(ahx_module())), 8192, true},
      {"bad magic", padded(bad_magic), 8192, false},
      {"over the limits", padded(mb::qbl_image(too_many)), 8192, false},
      {"truncated", padded(mb::qbl_image(small_module())), 20, false},
  };
  for (auto &c : cases) {
    // Each image goes through both ownership modes, and the loader is called with the same bytes
    // and length in both.
    for (int16_t owned : {0, 1}) {
      // The capture starts before the first reading and ends after the last, which keeps its own
      // allocations out of the differences.
      testing::internal::CaptureStdout();
      const size_t before = heap_in_use();
      // The block must come from malloc, since an owned image is released by the replayer and not
      // by this test.
      unsigned char *img = (unsigned char *)malloc(c.image.size());
      memcpy(img, c.image.data(), c.image.size());
      const size_t with_image = heap_in_use();
      qbl_tune *t = qbl_reset(img, c.length, 4, 44100, owned);
      EXPECT_EQ(t != nullptr, c.loads) << c.what;
      // After an owned call the image may already be gone, so its bytes are read back only when
      // the test still owns it.
      if (t && !owned) {
        EXPECT_EQ(memcmp(img, c.image.data(), c.image.size()), 0) << c.what << ": caller's image intact";
      }
      // In the three refused cases t is null, so this call also relies on qbl_FreeTune accepting
      // null.
      qbl_FreeTune(t);
      const size_t after = heap_in_use();
      testing::internal::GetCapturedStdout();
      // If the image was owned, the heap must be back to its level before the malloc. If not, it
      // must be back to the level with the image still allocated, and the test frees the block
      // itself; doing so in the owned case would free it twice.
      if (owned) {
        EXPECT_EQ(after, before) << c.what << " owned: image and tune released";
      } else {
        EXPECT_EQ(after, with_image) << c.what << " not owned: only the tune released";
        free(img);
      }
    }
  }
}

// --- File entry -----------------------------------------------------------------

std::string write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::string path = testing::TempDir() + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (f) {
    // An empty vector may have a null data pointer, so nothing is written then, but opening the
    // file has already created it with zero length.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

// Covers loading by path: where failures are reported, and with which code. Files that cannot be
// opened or read give QBL_ERROR_FILE, while files that are read but hold no valid module give
// QBL_ERROR_FORMAT, including the empty one.
TEST(LoadTune, ReadsFilesAndReportsFailures) {
  qbl_InitReplayer();
  const std::string good = write_file("florisong_good.qbl", mb::qbl_image(rich_module()));
  const std::string thx = write_file("florisong_good.ahx", mb::ahx_image(ahx_module()));
  const std::string junk = write_file("florisong_junk.qbl", {'n', 'o', 'p', 'e', 0, 0});
  const std::string empty = write_file("florisong_empty.qbl", {});
  // A directory has a case of its own because on Linux it can be opened for reading and fails at
  // the first read, which leads to a different message than a missing file.
  struct {
    const char *what;
    std::string path;
    const char *message;
    int code;
    const char *title;  // null: refused
  } cases[] = {
      {"QBL file", good, "", QBL_OK, "Garden Song"},
      {"AHX file", thx, "", QBL_OK, "thx song"},
      {"missing file", testing::TempDir() + "florisong_no_such_file", "Cannot open file", QBL_ERROR_FILE, nullptr},
      {"a directory", testing::TempDir(), "Unable to read from file!", QBL_ERROR_FILE, nullptr},
      {"not a module", junk, "Invalid file.", QBL_ERROR_FORMAT, nullptr},
      {"empty file", empty, "Invalid file.", QBL_ERROR_FORMAT, nullptr},
  };
  for (auto &c : cases) {
    testing::internal::CaptureStdout();
    // The pointer takes over the tune and releases it at the end of the pass; for a refused file
    // it simply stays null.
    mb::tune_ptr t(qbl_LoadTune(c.path.c_str(), 44100, 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what << ": the replayer prints nothing";
    EXPECT_STREQ(qbl_GetLastErrorMessage(), c.message) << c.what;
    EXPECT_EQ(qbl_GetLastError(), c.code) << c.what;
    // The title doubles as the expected outcome: null means the load must fail.
    if (c.title) {
      ASSERT_TRUE(t) << c.what;
      EXPECT_STREQ(t->name, c.title) << c.what;
      EXPECT_EQ(t->frequency, 44100u);
    } else {
      EXPECT_FALSE(t) << c.what;
    }
  }
  // The loads above passed mode 4, which gives a gain of 256. Mode 0 gives 181, so this shows that
  // the argument reaches the AHX loader through the file entry.
  mb::tune_ptr centred(qbl_LoadTune(thx.c_str(), 44100, 0));
  ASSERT_TRUE(centred);
  EXPECT_EQ(centred->mix_gain, 181) << "stereo mode passed on";
  for (const std::string &p : {good, thx, junk, empty}) remove(p.c_str());
}

}  // namespace
