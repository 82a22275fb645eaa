// The score compiler and the dump: what the loader reads back from a
// compiled score, the byte-exact round trip, and the error messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "replayer/qbl_replay.h"
#include "tools/lib/score.h"

namespace {

using namespace std::string_literals;

// One of everything: two instruments (every field set, a plist with both
// command slots, relative, fixed and raw notes), a written track 0, a
// sparse track, transposes, subsongs, odd names.
const char fixture[] = R"(; fixture
title      "a \"quoted\" title; not a comment"
multiplier 2
rows       16
channels   5
stereo     2
gain       33
restart    1
subsongs   2 1

instrument 1 "lead"
  volume  48
  wave    3
  attack  2 64
  decay   10 40
  sustain 20
  release 12 3
  filter  10 40 37
  square  8 40 2
  vibrato 8 4 3
  hardcut 5 release
  plist   2
    00 +0   sqr 320 4F1
    01 +62  ... ... ...
    02 C-3  noi 501 C20
    03 n63  saw F02 9FF

instrument 2 "\x01drum"
  hardcut 3

track 0
  15 B-5 02

track 7
  00 C-1  01  F06 E41
  03 C#3  ..  310
  04 ---  02
  09 n61

positions
  00 0     7+12 7-128 0 7+127
  01 7     0    0     0 0
  02 0     0    0     0 7-1
)";

// Failure is recorded with EXPECT, so the caller carries on with whatever image came back. A
// comparison of two compile_ok results therefore cannot pass quietly on two failed compiles: each
// has already failed the test here, with the compiler's message.
std::vector<uint8_t> compile_ok(const std::string &text) {
  std::vector<uint8_t> image;
  std::string err;
  EXPECT_TRUE(score_compile(text, "t.qbs", image, err)) << err;
  return image;
}

// Owns the tune for the length of one scope, so that a failing ASSERT, which returns from the test
// early, still frees it. The pointer may be null after a refused image and has to be checked
// before use. A copy would hold the same pointer and free it a second time, so keep it a single
// named local.
struct loaded {
  qbl_tune *t;
  explicit loaded(const std::vector<uint8_t> &img)
      : t(qbl_reset(img.data(), uint32_t(img.size()), 4, 44100, 0)) {}
  ~loaded() { qbl_FreeTune(t); }
};

class ScoreLoad : public ::testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite, so the replayer is initialised
  // before qbl_reset is called. The tests declared with plain TEST work on images and text and
  // never load a tune.
  static void SetUpTestSuite() { qbl_InitReplayer(); }
};

TEST_F(ScoreLoad, LoaderReadsBackEveryField) {
  std::vector<uint8_t> img = compile_ok(fixture);
  loaded m(img);
  // ASSERT rather than EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(m.t, nullptr);
  const qbl_tune &t = *m.t;
  EXPECT_STREQ(t.name, "a \"quoted\" title; not a comment");
  EXPECT_EQ(t.speed_multiplier, 2);
  EXPECT_EQ(t.track_length, 16);
  EXPECT_EQ(t.channels, 5);
  EXPECT_EQ(t.stereo_mode, 2);
  // The one header value that comes back scaled: 33 in the score is 84 in the tune, while the
  // rows, channels, stereo mode and the rest are read back as written.
  EXPECT_EQ(t.mix_gain, 84);
  EXPECT_EQ(t.restart, 1);
  EXPECT_EQ(t.position_count, 3);
  // The highest track number, not how many were written: the fixture writes only tracks 0 and 7.
  EXPECT_EQ(t.track_max, 7);
  ASSERT_EQ(t.subsong_count, 2);
  EXPECT_EQ(t.subsongs[0], 2);
  EXPECT_EQ(t.subsongs[1], 1);

  // The inner index is the channel. Position 0 reads "0 7+12 7-128 0 7+127", so channel 1 plays
  // track 7 twelve semitones up, and channels 2 and 4 hold the two ends of a signed byte. A
  // transpose read as unsigned would fail on the -128 here and on the -1 of position 2.
  EXPECT_EQ(t.positions[0].track[1], 7);
  EXPECT_EQ(t.positions[0].transpose[1], 12);
  EXPECT_EQ(t.positions[0].transpose[2], -128);
  EXPECT_EQ(t.positions[0].transpose[4], 127);
  EXPECT_EQ(t.positions[2].transpose[4], -1);

  // Row 0 of track 7 is "C-1 01 F06 E41". Notes count from 1 at C-1, with 0 kept for no note. The
  // first hex digit of a command is its number and the other two its parameter, so E41 splits into
  // 0xE and 0x41.
  const qbl_step &s0 = t.tracks[7][0];
  EXPECT_EQ(s0.note, 1);
  EXPECT_EQ(s0.instrument, 1);
  EXPECT_EQ(s0.command1, 0xF);
  EXPECT_EQ(s0.param1, 6);
  EXPECT_EQ(s0.command2, 0xE);
  EXPECT_EQ(s0.param2, 0x41);
  // Two octaves above C-1 is 1 + 24 = 25 for C-3, and the sharp makes it 26.
  EXPECT_EQ(t.tracks[7][3].note, 26);  // C#3
  EXPECT_EQ(t.tracks[7][3].command1, 3);
  EXPECT_EQ(t.tracks[7][3].param1, 0x10);
  // Row 4 is "--- 02": an instrument without a note is kept, and the note stays 0.
  EXPECT_EQ(t.tracks[7][4].instrument, 2);
  EXPECT_EQ(t.tracks[7][4].note, 0);
  // The n form stores a raw number. 61 lies one above B-5, the highest note that has a name, so it
  // can only be written this way.
  EXPECT_EQ(t.tracks[7][9].note, 61);
  EXPECT_EQ(t.tracks[0][15].note, 60);  // a written track 0 is stored
  EXPECT_EQ(t.tracks[3][5].note, 0);    // tracks in between are empty

  ASSERT_EQ(t.instrument_count, 2);
  // Instruments are indexed from 1, as in the score, because 0 in a step means no instrument.
  const qbl_instrument &a = t.instruments[1];
  EXPECT_STREQ(a.name, "lead");
  EXPECT_EQ(a.init_volume, 48);
  EXPECT_EQ(a.wave_length, 3);
  EXPECT_EQ(a.attack_frames, 2);
  EXPECT_EQ(a.attack_volume, 64);
  EXPECT_EQ(a.decay_frames, 10);
  EXPECT_EQ(a.decay_volume, 40);
  EXPECT_EQ(a.sustain_frames, 20);
  EXPECT_EQ(a.release_frames, 12);
  EXPECT_EQ(a.release_volume, 3);
  EXPECT_EQ(a.filter_lower, 10);
  EXPECT_EQ(a.filter_upper, 40);
  // 37 is 32 + 5, so losing the separately stored bit would read back as 5.
  EXPECT_EQ(a.filter_speed, 37);  // bit 5 is stored apart from bits 4..0
  EXPECT_EQ(a.square_lower, 8);
  EXPECT_EQ(a.square_upper, 40);
  EXPECT_EQ(a.square_speed, 2);
  EXPECT_EQ(a.vibrato_delay, 8);
  EXPECT_EQ(a.vibrato_speed, 4);
  EXPECT_EQ(a.vibrato_depth, 3);
  EXPECT_EQ(a.hardcut_frames, 5);
  EXPECT_EQ(a.hardcut_release, 1);
  EXPECT_EQ(a.plist_speed, 2);
  // The loop below indexes four entries, so a shorter list has to stop the test here.
  ASSERT_EQ(a.plist_length, 4);
  // The stored form of the four plist lines. A relative note is kept as its offset plus one, so +0
  // is 1 and +62 is 63, while a fixed note keeps its ordinary number, C-3 being 25. Entries 1 and
  // 3 both hold 63 and differ in the fixed flag, which is why the flag is compared as well. A
  // waveform or command written as dots becomes 0.
  struct {
    int note, fixed, wave, c0, p0, c1, p1;
  } want[4] = {{1, 0, 3, 3, 0x20, 4, 0xF1},
               {63, 0, 0, 0, 0, 0, 0},
               {25, 1, 4, 5, 1, 0xC, 0x20},
               {63, 1, 2, 0xF, 2, 9, 0xFF}};
  for (int i = 0; i < 4; i++) {
    const qbl_plist_entry &e = a.plist_entries[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(e.note, want[i].note);
    EXPECT_EQ(e.fixed, want[i].fixed);
    EXPECT_EQ(e.waveform, want[i].wave);
    EXPECT_EQ(e.command[0], want[i].c0);
    EXPECT_EQ(e.param[0], want[i].p0);
    EXPECT_EQ(e.command[1], want[i].c1);
    EXPECT_EQ(e.param[1], want[i].p1);
  }
  const qbl_instrument &b = t.instruments[2];
  // The literal is split because a C++ hex escape takes every hex digit that follows, and the d of
  // drum is one. The score's own \x takes exactly two digits, so the fixture can write the name in
  // one piece.
  EXPECT_STREQ(b.name, "\x01" "drum");
  EXPECT_EQ(b.init_volume, 64);  // the defaults
  EXPECT_EQ(b.wave_length, 2);
  EXPECT_EQ(b.attack_frames, 1);
  EXPECT_EQ(b.release_frames, 1);
  EXPECT_EQ(b.hardcut_frames, 3);
  EXPECT_EQ(b.hardcut_release, 0);
  EXPECT_EQ(b.plist_length, 0);
}

// Pins the packed layout byte by byte on a score small enough to add up by hand: a 16-byte header,
// one position of 4 channels at 2 bytes each, one track, one instrument and the names. A change to
// the image format shows up here first.
TEST(Score, EmptyTrackZeroIsLeftOutAndEmptyStepsTakeOneByte) {
  const char score[] = "channels 4\nrows 4\ninstrument 1 \"x\"\n"
                       "track 1\n 02 C-3 01\npositions\n 00 1 0 0 0\n";
  std::vector<uint8_t> img = compile_ok(score);
  ASSERT_GE(img.size(), 16u + 8 + 7);
  // The top bit of byte 6 tells the loader that track 0 is not in the image. Without it the bytes
  // of track 1 would be taken for track 0.
  EXPECT_EQ(img[6] & 0x80, 0x80);
  // Track 1 follows the one position directly: marker, marker, step, marker.
  const uint8_t track1[] = {0x3F, 0x3F, 25, 1, 0, 0, 0, 0x3F};
  // Rows 0, 1 and 3 are empty and take one 0x3F each. Row 2 takes five bytes: note 25 for C-3,
  // instrument 1, and three zeros as it has no commands. The track is 8 bytes in all.
  EXPECT_EQ(memcmp(&img[16 + 8], track1, sizeof track1), 0);
  // The name block follows the instrument and ends the image.
  size_t names = size_t(img[4]) << 8 | img[5];
  // Bytes 4 and 5 hold the offset of the names, high byte first. Here it is 16 for the header, 8
  // for the position, 8 for the track and 22 for an instrument with no plist, which makes 54.
  EXPECT_EQ(names, 16u + 8 + 8 + 22);
  // The score has no title, so its name is a lone NUL, the 1; the instrument name "x" with its NUL
  // is the 2.
  EXPECT_EQ(img.size(), names + 1 + 2);
}

// The dump is free to lay the text out differently from the fixture and cannot bring back its
// comments, so the images are compared and not the texts. The second dump then shows that the
// dump's own text is stable.
TEST(Score, DumpCompilesBackToTheSameBytes) {
  std::vector<uint8_t> img = compile_ok(fixture);
  std::string text, err;
  ASSERT_TRUE(score_dump(img.data(), img.size(), text, err)) << err;
  std::vector<uint8_t> again = compile_ok(text);
  EXPECT_EQ(again, img);
  // and the dump of the copy is the same text
  std::string text2;
  ASSERT_TRUE(score_dump(again.data(), again.size(), text2, err)) << err;
  EXPECT_EQ(text2, text);
}

// Every length from 0 up to the start of the names must be refused with a message. Each prefix is
// copied into a vector of its own size, since a read past the end of a view into the full image
// would land in valid memory and go unnoticed.
TEST(Score, DumpRefusesCutImagesWithoutReadingPastThem) {
  std::vector<uint8_t> img = compile_ok(fixture);
  size_t names = size_t(img[4]) << 8 | img[5];
  for (size_t n = 0; n < names; n++) {
    std::vector<uint8_t> cut(img.begin(), img.begin() + n);  // exact size for ASan
    std::string text, err;
    EXPECT_FALSE(score_dump(cut.data(), cut.size(), text, err)) << n;
    EXPECT_FALSE(err.empty());
  }
  // Cut inside the names: the module is whole, the names end early.
  std::vector<uint8_t> cut(img.begin(), img.begin() + names + 3);
  // The three bytes that remain are the start of the title, so the title comes out short and
  // nothing is left for the instruments. The dump must still succeed, giving the instrument names
  // as empty strings.
  std::string text, err;
  ASSERT_TRUE(score_dump(cut.data(), cut.size(), text, err)) << err;
  EXPECT_NE(text.find("instrument 2 \"\""), std::string::npos);
}

TEST(Score, DumpRefusesOtherFormats) {
  // Both arrays are a full 16 bytes, the rest zero, so the refusal cannot come from a header cut
  // short. The first has the right letters and a different fourth byte, the second has other
  // letters.
  const uint8_t wrong_version[16] = {'Q', 'B', 'L', 1};
  const uint8_t other[16] = {'T', 'H', 'X', 0};
  std::string text, err;
  EXPECT_FALSE(score_dump(wrong_version, 16, text, err));
  EXPECT_FALSE(score_dump(other, 16, text, err));
}

// A broken score, the line the error must name, and words of the message.
struct broken {
  // A std::string and not a char pointer, because one entry contains a NUL byte. Its s suffix
  // keeps the length, where a plain literal would end at the NUL and hide the rest of the score.
  std::string score;
  int line;
  const char *words;
};


const broken broken_scores[] = {
    {"rows 64\npositions\n 00 0 0 0 0\n", 1, "how many channels"},
    {"channels 4\n", 2, "no positions"},
    {"channels 3\n", 1, "channels must be 4..16"},
    {"channels 4\nchannels 5\n", 2, "given twice"},
    {"channels 4\nmultiplier 5\n", 2, "multiplier must be 1..4"},
    {"channels 4\ntitle morning\n", 2, "quoted"},
    {"channels 4\ntitle \"open\n", 2, "not closed"},
    {"channels 4\ntempo 6\n", 2, "unknown word 'tempo'"},
    {"channels 4\nvolume 3\n", 2, "inside an instrument"},
    {"channels 4\ninstrument 2 \"b\"\n", 2, "instrument 1 comes next"},
    {"channels 4\n00 C-3\n", 2, "numbered line outside"},
    {"channels 4\ninstrument 1 \"a\"\ntitle \"late\"\n", 3, "in the header"},
    {"channels 4\ninstrument 1 \"a\"\n  volume 65\n", 3, "volume must be 0..64"},
    {"channels 4\ninstrument 1 \"a\"\n  volume 3\n  volume 4\n", 4, "given twice"},
    {"channels 4\ninstrument 1 \"a\"\n  attack 0 64\n", 3, "attack frames must be 1..255"},
    {"channels 4\ninstrument 1 \"a\"\n  filter 1 64 0\n", 3, "filter upper must be 0..63"},
    {"channels 4\ninstrument 1 \"a\"\n  hardcut 8\n", 3, "hardcut frames must be 0..7"},
    {"channels 4\ninstrument 1 \"a\"\n  hardcut 2 soft\n", 3, "not 'soft'"},
    {"channels 4\ninstrument 1 \"a\"\n  wave 6\n", 3, "wave must be 0..5"},
    {"channels 4\ninstrument 1 \"a\"\n  plist 1\n 01 +0 tri ... ...\n", 4,
     "entry 0 comes next"},
    {"channels 4\ninstrument 1 \"a\"\n  plist 1\n 00 +63 tri ... ...\n", 4, "+0 .. +62"},
    {"channels 4\ninstrument 1 \"a\"\n  plist 1\n 00 +0 sin ... ...\n", 4,
     "not a waveform"},
    {"channels 4\ninstrument 1 \"a\"\n  plist 1\n 00 +0 tri 1G0 ...\n", 4,
     "'1G0' is not a command"},
    {"channels 4\ninstrument 1 \"a\"\n  plist 1\n 00 +0 tri\n", 4, "plist entry is"},
    {"channels 4\ntrack 1\n 00 H-3\n", 3, "'H-3' is not a note"},
    {"channels 4\ntrack 1\n 00 C-6\n", 3, "'C-6' is not a note"},
    {"channels 4\ntrack 1\n 00 n63\n", 3, "n63 cannot be stored"},
    {"channels 4\ntrack 1\n 04 C-3\n 04 D-3\n", 4, "does not follow row 4"},
    {"channels 4\ntrack 1\n 64 C-3\n", 3, "row must be 0..63"},
    {"channels 4\nrows 16\ntrack 1\n 16 C-3\npositions\n 00 1 0 0 0\n", 4,
     "past the track length 16"},
    {"channels 4\ntrack 1\n 00 C-3 01\npositions\n 00 1 0 0 0\n", 3,
     "instrument 1 is not defined"},
    {"channels 4\ntrack 1\ntrack 1\n", 3, "written twice"},
    {"channels 4\ntrack 1\n 00 C-3 .. C40 C40 C40\n", 3, "a row is"},
    {"channels 4\npositions\n 00 1 0 0 0\n", 3, "track 1 is not written"},
    {"channels 4\npositions\n 00 0 0 0\n", 3, "names 3 tracks for 4 channels"},
    {"channels 4\npositions\n 00 0 0 0 0+200\n", 3, "-128..127"},
    {"channels 4\npositions\n 01 0 0 0 0\n", 3, "position 0 comes next"},
    {"channels 4\nrestart 1\npositions\n 00 0 0 0 0\n", 2, "restart 1 is past"},
    {"channels 4\nsubsongs 0 3\npositions\n 00 0 0 0 0\n", 2, "subsong start 3"},
    // a raw NUL would end the name early in the image
    {"channels 4\ntitle \"a\0b\"\n"s, 2, "raw control byte 0x00"},
    {"channels 4\ninstrument 1 \"tab\there\"\n", 2, "raw control byte 0x09"},
    {"channels 4\ntitle \"a\\xZZ\"\n", 2, "'\\x' needs two hex digits (01..ff)"},
    {"channels 4\ntitle \"a\\x4\"\n", 2, "'\\x' needs two hex digits"},
    {"channels 4\ntitle \"a\\x00\"\n", 2, "'\\x00' would end the name"},
    {"channels 4\nrows\x07 4\n", 2, "raw control byte 0x07"},
    {"channels 4\ntrack 2 echo 1 3\npositions\n 00 2 0 0 0\n", 2, "track 1 is not written"},
    {"channels 4\ntrack 1 echo 2 1\ntrack 2 echo 1 1\npositions\n 00 1 0 0 0\n", 2,
     "an echo of itself"},
    {"channels 4\nrows 8\ntrack 1\ntrack 2 echo 1 8\npositions\n 00 2 0 0 0\n", 4,
     "leaves nothing"},
    {"channels 4\ntrack 1\ntrack 2 echo 1 0\n", 3, "delay in rows must be 1..63"},
    {"channels 4\ntrack 1\ntrack 2 echo 1 3 quiet\n", 3, "not 'quiet'"},
    {"channels 4\ntrack 1\ntrack 2 echo 1\n", 3, "track takes a number"},
    {"channels 4\ntrack 1\n 00 C-3\ntrack 2 echo 1 3 ins 2\npositions\n 00 2 0 0 0\n", 4,
     "instrument 2 is not defined"},
    {"channels 4\ngroove 7 5\n", 2, "groove takes two or more"},
    {"channels 4\ngroove 7 0 channel 1\n", 2, "groove tempo must be 1..255"},
    {"channels 4\ngroove 7 5 channel 4\npositions\n 00 0 0 0 0\n", 2,
     "channel 4 is not one of the 4"},
    {"channels 4\ngroove 7 5 channel 0\ntrack 1\n 03 C-3 .. C20 E41\n"
     "positions\n 00 1 0 0 0\n", 4, "row 3 of track 1 has no free command"},
};

TEST(Score, ErrorsNameFileLineAndWhatIsWrong) {
  for (const broken &b : broken_scores) {
    SCOPED_TRACE(b.score);
    // Filled beforehand, so the check below proves that a failed compile empties the image rather
    // than merely leaving it alone.
    std::vector<uint8_t> image = {1};
    std::string err;
    EXPECT_FALSE(score_compile(b.score, "bad.qbs", image, err));
    EXPECT_TRUE(image.empty());
    std::string where = "bad.qbs:" + std::to_string(b.line) + ": ";
    // Compared from offset 0: the message has to begin with the file and line, in the form editors
    // can jump to.
    EXPECT_EQ(err.compare(0, where.size(), where), 0) << err;
    EXPECT_NE(err.find(b.words), std::string::npos) << err;
    // One error is one line, even when the message quotes text from the score.
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
}

TEST(Score, CommentsBlankLinesAndOptionalColumns) {
  const char a[] = "channels 4 ; four\n\n   ; nothing\ninstrument 1 \"i\"\n"
                   "track 1\n 00 C-3\n 01 C-3 01\n 02 C-3 01 C10\n"
                   "positions\n 00 1 0 0 0 ; all\n";
  const char b[] = "channels 4\ninstrument 1 \"i\"\ntrack 1\n"
                   "00 C-3 .. ... ...\n01 C-3 01 ... ...\n02 C-3 01 C10 ...\n"
                   "positions\n00 1+0 0 0 0\n";
  // The second score spells out what the first leaves off: a missing instrument equals "..", a
  // missing command equals "...", and a track without a transpose equals +0. Comments, blank lines
  // and indentation leave no trace in the image.
  EXPECT_EQ(compile_ok(a), compile_ok(b));
}

// Echoes and grooves are shorthand: each score must compile to the same
// bytes as the one written out by hand.
const char echo_header[] = "channels 4\nrows 8\ninstrument 1 \"lead\"\ninstrument 2 \"echo\"\n"
                           "track 1\n 00 C-3 01 310 F05\n 01 --- .. B02 780\n 02 D-3 .. E41 D00\n"
                           " 05 E-3 01\n 06 --- .. 0A0 C20\n 07 G-3 01\n";

// In the first case row 0 of track 1 lands on row 2 and loses F05 but keeps 310. Row 1 holds only
// B02 and 780, so row 3 is left empty, and rows 6 and 7 would land on 8 and 9, past the 8 rows.
// "ins 2" replaces an instrument only where the row names one, so D-3 keeps its "..". "notes"
// drops the commands, including the 310 and E41 that otherwise come along.
TEST(Score, EchoTracksEqualTheirTracksWrittenOut) {
  struct echo_case {
    const char *echo, *by_hand;
  } cases[] = {
      // Two rows late; the commands that steer the song (0, B, D, F) and
      // the pan (7) stay behind, the rest come along; rows pushed past the
      // end are gone.
      {"track 2 echo 1 2\n", "track 2\n 02 C-3 01 310\n 04 D-3 .. E41\n 07 E-3 01\n"},
      {"track 2 echo 1 2 ins 2\n", "track 2\n 02 C-3 02 310\n 04 D-3 .. E41\n 07 E-3 02\n"},
      {"track 2 echo 1 1 ins 2 notes\n", "track 2\n 01 C-3 02\n 03 D-3\n 06 E-3 02\n"},
      // A written row replaces the echo's; an echo of an echo adds up, and an
      // echo may come before the track it copies.
      {"track 4 echo 2 1\ntrack 2 echo 1 1 notes\n 03 --- .. C20\n 04 A-3 01\n",
       "track 2\n 01 C-3 01\n 03 --- .. C20\n 04 A-3 01\n 06 E-3 01\n"
       "track 4\n 02 C-3 01\n 04 --- .. C20\n 05 A-3 01\n 07 E-3 01\n"},
  };
  for (const echo_case &c : cases) {
    SCOPED_TRACE(c.echo);
    // Only the last case writes track 4. Naming it in the others would be an error, as a position
    // may not use a track that is not written.
    const std::string positions = strstr(c.echo, "track 4") ? "positions\n 00 1 2 4 0\n"
                                                            : "positions\n 00 1 2 0 0\n";
    EXPECT_EQ(compile_ok(echo_header + std::string(c.echo) + positions),
              compile_ok(echo_header + std::string(c.by_hand) + positions));
  }
}

// The groove runs by row, so rows 0 and 2 get F07 and rows 1 and 3 get F05, in whichever command
// slot is free: row 1 already has C20 and takes F05 in the second. Channel 1 plays tracks 1 and 2,
// so both are filled in, even though track 2 was empty. Track 3 plays only on channels 0 and 2 and
// stays as written, and row 2 of track 1 keeps its own F03.
TEST(Score, GrooveWritesATempoOnEveryRowOfTheCarryingChannel) {
  const char head[] = "channels 4\nrows 4\ninstrument 1 \"hat\"\n";
  std::string groove = "groove 7 5 channel 1\n" + std::string(head) +
                       "track 1\n 00 C-3 01\n 01 C-3 01 C20\n 02 --- .. F03\n 03 C-3 01 C20 E41\n"
                       "track 2\n"
                       "track 3\n 00 C-3 01\n"
                       "positions\n 00 3 1 0 0\n 01 3 2 3 0\n";
  std::string by_hand = std::string(head) +
                        "track 1\n 00 C-3 01 F07\n 01 C-3 01 C20 F05\n 02 --- .. F03\n"
                        " 03 C-3 01 C20 E41\n"
                        "track 2\n 00 --- .. F07\n 01 --- .. F05\n 02 --- .. F07\n"
                        " 03 --- .. F05\n"
                        "track 3\n 00 C-3 01\n"
                        "positions\n 00 3 1 0 0\n 01 3 2 3 0\n";
  // Row 3 of track 1 has both commands taken: only a row that already
  // sets its tempo may do without the groove's.
  std::vector<uint8_t> image;
  std::string err;
  EXPECT_FALSE(score_compile(groove, "g.qbs", image, err));
  // F09 takes the place of E41, so the row now sets its own tempo and the groove leaves it alone.
  // The same row is changed in both texts so that they still describe one song; 17 is the length
  // of the text being replaced.
  groove.replace(groove.find("03 C-3 01 C20 E41"), 17, "03 C-3 01 C20 F09");
  by_hand.replace(by_hand.find("03 C-3 01 C20 E41"), 17, "03 C-3 01 C20 F09");
  EXPECT_EQ(compile_ok(groove), compile_ok(by_hand));
}

// Warnings about a pan or channel volume one track leaves to the next.
TEST(Score, WarnsWhereATrackPlaysWithAnotherTracksSetting) {
  // Channel 1 starts on the right (stereo 4: left, right, right, left).
  const char head[] = "channels 4\ninstrument 1 \"x\"\n"
                      "track 1\n 00 C-3 01 780\n"      // pan hard left
                      "track 2\n 00 C-3 01\n"          // sets nothing
                      "track 3\n 00 --- .. 77F\n 04 C-3 01\n"  // its own pan first
                      "track 4\n 00 C-3 01 CA8\n"      // channel volume 8
                      "track 5\n 00 C-3 01 77F\n"      // pan to where channel 1 starts
                      "track 6\n 00 C-3 01 C58\n";     // every channel's volume
  struct warn_case {
    const char *positions;
    const char *warning;  // "" for none
  } cases[] = {
      {" 00 0 1 0 0\n 01 0 2 0 0\n", "t.qbs:18: warning: position 1, channel 1: track 2 plays "
                                     "with the pan that track 1 set (line 4: 780)"},
      {" 00 0 1 0 0\n 01 0 1 0 0\n 02 0 3 0 0\n", ""},
      {" 00 0 5 0 0\n 01 0 2 0 0\n", ""},  // the same pan as the channel's own
      {" 00 0 4 0 0\n 01 0 2 0 0\n", "position 1, channel 1: track 2 plays with the channel "
                                     "volume that track 4 set (line 11: CA8)"},
      {" 00 6 2 0 0\n 01 0 2 0 0\n", ""},  // the song's volume is for every channel
      // Only the second time round: the song restarts at position 0.
      {" 00 0 2 0 0\n 01 0 1 0 0\n", "t.qbs:17: warning: position 0, channel 1: track 2"},
  };
  for (const warn_case &c : cases) {
    SCOPED_TRACE(c.positions);
    std::string score = std::string(head) + "positions\n" + c.positions;
    std::vector<uint8_t> image;
    std::vector<std::string> warnings;
    std::string err;
    // A warning does not fail the compile. The list is an optional last argument, left out by the
    // other calls that expect no warnings.
    ASSERT_TRUE(score_compile(score, "t.qbs", image, err, &warnings)) << err;
    if (!*c.warning) {
      // gtest evaluates the streamed text only when the check fails, and then the list has at
      // least one element, so the index is valid.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      continue;
    }
    // Exactly one, so a setting reported again on the next time round the song would fail here.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  }
}

// Warnings about notes the replayer cannot play as written: a transpose
// past either end of the note range, and a pitch under 35 Hz.
TEST(Score, WarnsOfNotesPastTheRangeOrUnder35Hz) {
  // The instruments differ in what decides their pitch. The sub follows the row's note, the kick
  // has a fixed G-3 that the row cannot change, and the blip starts an octave up before falling to
  // the row's own note, so it has to be judged by more than its first entry.
  const char head[] = "channels 4\n"
                      "instrument 1 \"lead\"\n  wave 2\n  plist 1\n    00 +0 sqr ... ...\n"
                      "instrument 2 \"sub\"\n  wave 5\n  plist 1\n    00 +0 tri ... ...\n"
                      "instrument 3 \"kick\"\n  wave 5\n  plist 1\n    00 G-3 sqr ... ...\n"
                      "instrument 4 \"octave blip\"\n  wave 5\n  plist 1\n    00 +12 sqr ... ...\n"
                      "    01 +0 sqr ... ...\n";
  // B-5 is note 60, so A-5, which is 58, goes over at +3 with 61, and C-1, which is 1, goes under
  // at -1 with 0. For the pitch, three semitones up from 32.4 Hz multiplies by about 1.19 and
  // gives 38.5 Hz, which clears the limit of 35.
  struct warn_case {
    const char *track, *position;
    const char *warning;  // "" for none
  } cases[] = {
      {" 00 A-5 01\n", " 00 1+3 0 0 0\n", ": warning: position 0, channel 0: track 1 row 0: A-5 transposed by +3 "
                                         "goes past the top note B-5"},
      {" 00 C-1 01\n", " 00 1-1 0 0 0\n", "C-1 transposed by -1 goes under the bottom note C-1"},
      {" 00 B-5 01\n", " 00 1 0 0 0\n", ""},                // the top note itself
      {" 00 C-3 02\n", " 00 1 0 0 0\n", "track 1 row 0: C-3 sounds at 32.4 Hz with wave 5, under 35 Hz"},
      {" 00 C-3 02\n", " 00 1+3 0 0 0\n", ""},              // D#3 on wave 5: 38.5 Hz
      {" 00 C-3 03\n", " 00 1 0 0 0\n", ""},                // a fixed note ignores the row's
      {" 00 C-3 04\n", " 00 1 0 0 0\n", "C-3 sounds at 32.4 Hz"},  // the +0 entry, after the blip
      {" 00 C-3 02\n 04 C-3\n", " 00 1 0 0 0\n", "row 4: C-3 sounds at 32.4 Hz"},  // the channel's instrument
  };
  for (const warn_case &c : cases) {
    SCOPED_TRACE(std::string(c.track) + c.position);
    std::string score = std::string(head) + "track 1\n" + c.track + "positions\n" + c.position;
    std::vector<uint8_t> image;
    std::vector<std::string> warnings;
    std::string err;
    ASSERT_TRUE(score_compile(score, "t.qbs", image, err, &warnings)) << err;
    if (!*c.warning) {
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      continue;
    }
    ASSERT_FALSE(warnings.empty());
    // The last warning is the one compared, because the final case warns twice: once for row 0 and
    // again for row 4, which names no instrument and goes on with the one from row 0.
    EXPECT_NE(warnings.back().find(c.warning), std::string::npos) << warnings.back();
  }
}

// A folder of scores for the generator, removed again at the end.
struct score_dir {
  std::string path;
  // Full paths of what add wrote, kept because the destructor has to delete each file itself.
  std::vector<std::string> files;
  score_dir() {
    // mkdtemp writes the chosen name over the six X, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qbsXXXXXX";
    path = mkdtemp(tmpl);
  }
  void add(const std::string &name, const std::string &text) {
    std::string f = path + "/" + name;
    FILE *fp = fopen(f.c_str(), "w");
    fputs(text.c_str(), fp);
    fclose(fp);
    files.push_back(f);
  }
  // The files go first, since rmdir removes only an empty folder. Anything put there without add
  // would keep the folder from being removed.
  ~score_dir() {
    for (const std::string &f : files) unlink(f.c_str());
    rmdir(path.c_str());
  }
};

// The shortest score these tests compile: one position playing track 0 on all four channels. Track
// 0 may be used without being written, unlike the other tracks.
const char tiny[] = "channels 4\npositions\n 00 0 0 0 0\n";

// The files are made from 8 down to 0 and each title is its file's digit, so tunes that came back
// in the order of creation would show the wrong titles. The two extra files hold text that does
// not compile, so picking up either one would make the set fail.
TEST(ScoreSet, FindsNineScoresByTheirDigitAndIgnoresOtherFiles) {
  score_dir d;
  for (int i = 0; i < 9; i++)
    d.add(std::to_string(8 - i) + "-t" + std::to_string(i) + ".qbs",
          "title \"" + std::to_string(8 - i) + "\"\n" + tiny);
  d.add("9-extra.qbs", "not a score");
  d.add("notes.txt", "not a score");
  std::vector<score_tune> tunes;
  std::string err;
  ASSERT_TRUE(score_compile_set(d.path, tunes, err)) << err;
  for (int i = 0; i < 9; i++) {
    size_t names = size_t(tunes[i].image[4]) << 8 | tunes[i].image[5];
    // The title is the first of the names, so the byte at their offset is its first character.
    EXPECT_EQ(tunes[i].image[names], '0' + i);
  }
  // The generated source does not depend on where the scores were found.
  score_dir e;
  // These are the same nine names and texts as before, but made in rising order, in another folder
  // and without the extra files. The source must come out identical, so neither the path nor the
  // order of the directory may leak into it.
  for (int i = 0; i < 9; i++)
    e.add(std::to_string(i) + "-t" + std::to_string(8 - i) + ".qbs",
          "title \"" + std::to_string(i) + "\"\n" + tiny);
  std::vector<score_tune> again;
  ASSERT_TRUE(score_compile_set(e.path, again, err)) << err;
  EXPECT_EQ(score_images_source(again), score_images_source(tunes));
}

// The third case leaves out tune 1 and puts a broken file in its place, so the digit is found and
// the error must come from compiling it, with the file name and line. In the second case both
// files for tune 0 are valid, and the duplicate alone is the error.
TEST(ScoreSet, RefusesAMissingADoubledOrABrokenScore) {
  const char broken[] = "channels 4\nvolume 1\n";
  struct {
    int missing;          // digit left out, or -1
    const char *extra;    // one more file, or null
    const char *text;
    const char *words;
  } cases[] = {
      {1, nullptr, nullptr, "no score for tune 1"},
      {-1, "0-b.qbs", tiny, "a second score for tune 0"},
      {1, "1-b.qbs", broken, "1-b.qbs:2: volume belongs inside an instrument"},
  };
  for (const auto &c : cases) {
    score_dir d;
    for (int i = 0; i < 9; i++)
      if (i != c.missing) d.add(std::to_string(i) + "-x.qbs", tiny);
    if (c.extra) d.add(c.extra, c.text);
    std::vector<score_tune> tunes;
    std::string err;
    EXPECT_FALSE(score_compile_set(d.path, tunes, err)) << c.words;
    EXPECT_NE(err.find(c.words), std::string::npos) << err;
  }
}

}  // namespace
