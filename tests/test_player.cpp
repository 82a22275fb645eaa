// Scores wherever a module goes (module_source), and the playing core of
// qblplay: seeking, the loop range, a reload keeping its place, and the
// status block.
#include "replayer/qbl_replay.h"
#include "support/module_builder.h"
#include "support/temp_dir.h"
#include "support/play_fixture.h"
#include "tools/lib/module_source.h"
#include "tools/lib/player.h"
#include "tools/lib/score.h"

#include <gtest/gtest.h>

#include "support/build_dir.h"
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using play::loaded;

// A tiny score: 4 positions of 8 rows, track 1 sets tempo 3 on its first row
// and plays C-3, E-3 on rows 0 and 4 of channel 0.
const char tiny_score[] =
    "title \"tiny\"\n"
    "rows 8\n"
    "channels 4\n"
    "instrument 1 \"beep\"\n"
    "  sustain 100\n"
    "  plist 1\n"
    "   00 +0 tri ... ...\n"
    "track 1\n"
    "   00 C-3 01 F03 ...\n"
    "   04 E-3 01 ... ...\n"
    "positions\n"
    "  00 1 0 0 0\n"
    "  01 1 0 0 0\n"
    "  02 1+2 0 0 0\n"
    "  03 1 0 0 0\n";

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string as_text(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// ---- Module or score -----------------------------------------------------------

TEST(ModuleSource, ReadsScoresAndModulesAndSaysWhyNot) {
  temp_dir dir;
  std::vector<uint8_t> compiled;
  std::string err;
  ASSERT_TRUE(score_compile(tiny_score, "tiny.qbs", compiled, err)) << err;
  write_file(dir / "tiny.qbs", tiny_score);
  write_file(dir / "tiny.qbl", as_text(compiled));
  std::string broken = tiny_score;
  broken.replace(broken.find("00 C-3 01"), 9, "00 C-3 09");  // line 9: no instrument 9
  write_file(dir / "broken.qbs", broken);
  write_file(dir / "junk.qbl", "QBL\x01 not a module");
  write_file(dir / "score.qbl", tiny_score);  // a score under a module's name is read as bytes

  struct source_case {
    std::string file;
    bool loads;
    std::string says;  // part of the error
  } cases[] = {
      {"tiny.qbs", true, ""},
      {"tiny.qbl", true, ""},
      {"broken.qbs", false, dir / "broken.qbs:9: "},
      {"none.qbs", false, dir / "none.qbs: No such file"},
      {"none.qbl", false, dir / "none.qbl: No such file"},
      {"junk.qbl", false, dir / "junk.qbl: Invalid file."},
      {"score.qbl", false, "Invalid file."},
  };
  play::tables();
  for (const source_case &c : cases) {
    testing::internal::CaptureStdout();
    std::string why;
    qbl_tune *t = load_module_source(dir / c.file, 44100, 4, why);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t != nullptr, c.loads) << c.file << ": " << why;
    if (c.loads && t) {
      EXPECT_STREQ(t->name, "tiny") << c.file;
      EXPECT_EQ(t->position_count, 4) << c.file;
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << c.file << ": " << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
    }
    EXPECT_EQ(printed, "") << c.file << ": the loader's words come back as the error";
    qbl_FreeTune(t);
  }

  std::vector<uint8_t> image;
  std::vector<std::string> warnings{"stale"};
  ASSERT_TRUE(read_module_image(dir / "tiny.qbs", image, err, &warnings)) << err;
  EXPECT_EQ(image, compiled) << "a score reads as its compiled image";
  EXPECT_STREQ(module_image_format(image), "QBL");
  EXPECT_TRUE(warnings.empty());

  // Position 1 plays track 2 on channel 0 with the pan track 1 set.
  std::string panned = tiny_score;
  panned.replace(panned.find("F03 ..."), 7, "F03 77F");
  panned.replace(panned.find("  01 1 0 0 0"), 12, "  01 2 0 0 0");
  write_file(dir / "panned.qbs", panned + "track 2\n   00 C-3 01 ... ...\n");
  ASSERT_TRUE(read_module_image(dir / "panned.qbs", image, err, &warnings)) << err;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("panned.qbs:13: warning: "), std::string::npos) << warnings[0];
}

struct run_result {
  int status;
  std::string output;  // standard output and error together
};

run_result run(const std::string &cmd) {
  run_result r{-1, ""};
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(ModuleSource, QblrenderTakesAScoreLikeItsModule) {
  temp_dir dir;
  std::vector<uint8_t> compiled;
  std::string err;
  ASSERT_TRUE(score_compile(tiny_score, "tiny.qbs", compiled, err)) << err;
  write_file(dir / "tiny.qbs", tiny_score);
  write_file(dir / "tiny.qbl", as_text(compiled));
  const std::string tool = build_dir() + "/qblrender ";
  run_result r = run(tool + "'" + (dir / "tiny.qbs") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  r = run(tool + "-o '" + (dir / "module.wav") + "' '" + (dir / "tiny.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(run("cmp '" + (dir / "tiny.wav") + "' '" + (dir / "module.wav") + "'").status, 0)
      << "the score renders to the same sound as its module";

  r = run(tool + "--info '" + (dir / "tiny.qbs") + "'");
  EXPECT_NE(r.output.find("format:       QBL"), std::string::npos) << r.output;
  write_file(dir / "broken.qbs", "channels 3\n");
  r = run(tool + "'" + (dir / "broken.qbs") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("broken.qbs:1: "), std::string::npos) << r.output;
}

// ---- Seeking -----------------------------------------------------------------------

// `positions` positions of 8 rows; the first row of position 0 sets tempo 3
// (so a row lasts 3 frames), the song restarts at `restart`. Channel 0
// plays note 25 + position on every row 0.
mb::module timed(int positions, int restart = 0) {
  mb::module m = play::one_voice();
  m.track_length = 8;
  m.restart = restart;
  m.track(1) = {{25, 1, 0xF, 3}};
  m.track(2) = {{25, 1}};
  m.positions.clear();
  for (int i = 0; i < positions; i++) {
    m.add_position({i == 0 ? 1 : 2, 0, 0, 0}, {i, 0, 0, 0});
  }
  return m;
}

TEST(PlayerSeek, PlaysToThePlaceSoTheSongsTempoHolds) {
  loaded t(timed(4));
  struct seek_case {
    song_place to, lands;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{2, 0, 0}, {2, 0, 0}},
      {{2, 5, 0}, {2, 5, 0}},
      {{3, 7, 2}, {3, 7, 2}},
      {{1, 3, 1}, {1, 3, 1}},
      {{1, 3, 5}, {1, 4, 0}},  // rows last 3 frames here: the next row's start
  };
  for (const seek_case &c : cases) {
    EXPECT_TRUE(seek_tune(t.t, c.to, 6));
    song_place at = place_of(t.t);
    EXPECT_EQ(at, c.lands) << "to " << c.to.position << "/" << c.to.row << "/" << c.to.frames_in_row
                           << " landed at " << at.position << "/" << at.row << "/" << at.frames_in_row;
    // 3 frames a row from the first one on, as set by position 0's row 0.
    long frames = (c.lands.position * 8 + c.lands.row) * 3 + c.lands.frames_in_row;
    EXPECT_EQ(t->frame_count, frames) << c.to.position << "/" << c.to.row;
    EXPECT_EQ(t->song_end, 0);
  }
}

TEST(PlayerSeek, APlaceThePlayNeverReachesIsStartedDirectly) {
  // Position 1 jumps to 3: position 2 is never played.
  mb::module m = timed(4);
  m.track(3) = {{25, 1, 0xB, 0x03}};
  m.positions[1].track[0] = 3;
  loaded t(m);
  EXPECT_FALSE(seek_tune(t.t, {2, 4, 0}, 3));
  EXPECT_EQ(place_of(t.t), (song_place{2, 4, 0}));
  EXPECT_EQ(t->tempo, 3) << "the tempo the caller carries over";
  EXPECT_EQ(t->song_end, 0);
  play::decode(t.t, 1);
  EXPECT_EQ(t->position, 2) << "plays on from there";
  EXPECT_EQ(t->row, 4);
}

TEST(PlayerSeek, NearestPlaceHoldsToTheSong) {
  loaded t(timed(4));
  struct near_case {
    song_place from, want;
  } cases[] = {
      {{2, 5, 2}, {2, 5, 2}},
      {{9, 5, 2}, {3, 5, 0}},
      {{1, 40, 2}, {1, 7, 0}},
      {{9, 40, 1}, {3, 7, 0}},
  };
  for (const near_case &c : cases) {
    EXPECT_EQ(nearest_place(t.t, c.from), c.want) << c.from.position << "/" << c.from.row;
  }
}

// ---- Playing ---------------------------------------------------------------------------

// The positions heard one after the other (each run of equal positions
// once) over `frames` 1/50 s frames of p.
std::vector<int> positions_heard(player &p, int frames) {
  std::vector<int> seen;
  std::vector<int16_t> out(2 * 882);
  for (int f = 0; f < frames; f++) {
    player_fill(p, out.data(), 882);
    if (seen.empty() || seen.back() != p.tune->position) seen.push_back(p.tune->position);
  }
  return seen;
}

TEST(Player, LoopRangeJumpsBackWhenPlaybackLeavesIt) {
  struct loop_case {
    int start, first, last;
    int positions;  // how long to play, in 24-frame positions
    std::vector<int> heard;
  } cases[] = {
      {0, 1, 2, 6, {0, 1, 2, 1, 2, 1}},
      {2, 2, 2, 4, {2}},
      {4, 1, 2, 6, {4, 5, 0, 1, 2, 1}},     // starts past the range: wraps into it, then stays
      {0, 0, 5, 7, {0, 1, 2, 3, 4, 5, 0}},  // the whole song: its own wrap is inside
      {3, 4, 5, 4, {3, 4, 5, 4}},
  };
  for (const loop_case &c : cases) {
    loaded t(timed(6));
    player p;
    player_start(p, t.t, c.start);
    ASSERT_TRUE(player_set_loop(p, c.first, c.last));
    std::vector<int> heard = positions_heard(p, c.positions * 24 - 12);  // to the middle of the last

    EXPECT_EQ(heard, c.heard) << "start " << c.start << " loop " << c.first << "-" << c.last;
    EXPECT_FALSE(p.ended);
  }
}

TEST(Player, TheLoopJumpsOnTheRowBoundaryAndKeepsTheTempo) {
  loaded t(timed(4));
  player p;
  player_start(p, t.t, 1);
  ASSERT_TRUE(player_set_loop(p, 1, 2));
  std::vector<int16_t> out(2 * 882);
  // Positions 1 and 2 are 16 rows of 3 frames; the 49th frame is row 0 of
  // position 1 again, with its note (25 + 1) triggered afresh.
  for (int f = 0; f < 48; f++) player_fill(p, out.data(), 882);
  EXPECT_EQ(place_of(t.t), (song_place{1, 0, 0}));
  EXPECT_EQ(t->tempo, 3);
  player_fill(p, out.data(), 882);
  EXPECT_EQ(place_of(t.t), (song_place{1, 0, 1}));
  EXPECT_EQ(t->voices[0].transpose, 1);

  // Two replayer frames per 1/50 s and 7-row positions (21 frames): the
  // song leaves position 0 inside a decode, after the first frame of
  // position 1 has already run. The loop still starts at row 0.
  mb::module m = timed(2);
  m.track_length = 7;
  m.speed_multiplier = 2;
  loaded twice(m);
  player q;
  player_start(q, twice.t, 0);
  ASSERT_TRUE(player_set_loop(q, 0, 0));
  for (int f = 0; f < 11; f++) player_fill(q, out.data(), 882);
  EXPECT_EQ(twice->position, 0);
  player_fill(q, out.data(), 882);
  EXPECT_EQ(place_of(twice.t), (song_place{0, 0, 2})) << "row 0 again, two frames in";
}

TEST(Player, PlaysOnceThenSilenceWithoutALoop) {
  loaded t(timed(2));
  player p;
  player_start(p, t.t, 0);
  std::vector<int16_t> out(2 * 882);
  // Two positions of 8 rows at 3 frames: 48 frames, the last sets song_end.
  int frames = 0;
  while (!p.ended && frames < 1000) {
    player_fill(p, out.data(), 882);
    frames++;
  }
  EXPECT_EQ(frames, 48);
  long loud = 0;
  for (int16_t v : out) loud += v != 0;
  EXPECT_GT(loud, 0) << "the last frame still sounds";
  player_fill(p, out.data(), 882);
  for (int16_t v : out) ASSERT_EQ(v, 0) << "after the end";
}

// Decoded sound as the player hands it out: through the output stage, from
// rest at the start of play.
std::vector<int16_t> as_heard(std::vector<int16_t> sound) {
  output_stage stage{};
  output_stage_run(stage, sound.data(), sound.data() + 1, (int)sound.size() / 2, 4);
  return sound;
}

TEST(Player, FillHandsOutEveryDecodedSampleAcrossOddPieces) {
  loaded a(timed(4)), b(timed(4));
  player p;
  player_start(p, a.t, 0);
  qbl_InitSubsong(b.t, 0);
  std::vector<int16_t> want = as_heard(play::decode(b.t, 10));
  std::vector<int16_t> got;
  for (int piece : {1, 881, 1000, 7, 2000, 3000, 1931}) {
    std::vector<int16_t> out(2 * (size_t)piece);
    player_fill(p, out.data(), piece);
    got.insert(got.end(), out.begin(), out.end());
  }
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got, want);
}

// ---- Reloading ---------------------------------------------------------------------------

TEST(PlayerReload, TheNewTuneGoesOnWhereTheOldOneWas) {
  // The edit: position 2's track now plays note 40 on its row 6.
  mb::module before = timed(4), after = timed(4);
  after.track(4) = {{25, 1}, {}, {}, {}, {}, {}, {40, 1}};
  after.positions[2].track[0] = 4;
  loaded old_tune(before), fresh(after), reference(after);
  qbl_InitSubsong(reference.t, 0);

  // 2 positions, 4 rows and 2 frames in: position 2 row 4, mid-row.
  const int played = (2 * 8 + 4) * 3 + 2;
  player p;
  player_start(p, old_tune.t, 0);
  std::vector<int16_t> out(2 * 882);
  for (int f = 0; f < played; f++) player_fill(p, out.data(), 882);
  ASSERT_EQ(place_of(old_tune.t), (song_place{2, 4, 2}));

  EXPECT_TRUE(seek_tune(fresh.t, place_of(old_tune.t), old_tune->tempo));
  qbl_tune *old = player_swap(p, fresh.t);
  EXPECT_EQ(old, old_tune.t);
  EXPECT_EQ(place_of(fresh.t), (song_place{2, 4, 2}));

  // From here on the sound is the edited song's, sample for sample, as if
  // it had played from the start: the new note comes in at row 6.
  std::vector<int16_t> want = as_heard(play::decode(reference.t, played + 12));
  want.erase(want.begin(), want.begin() + 2 * 882 * played);
  std::vector<int16_t> got;
  for (int f = 0; f < 12; f++) {
    player_fill(p, out.data(), 882);
    got.insert(got.end(), out.begin(), out.end());
    if (place_of(fresh.t).row == 6 && place_of(fresh.t).frames_in_row == 1) {
      EXPECT_EQ(fresh->voices[0].note, 40) << "the edited row";
    }
  }
  EXPECT_EQ(got, want);
}

TEST(PlayerReload, SwapCatchesUpWithFramesPlayedMeanwhile) {
  loaded old_tune(timed(4)), fresh(timed(4));
  player p;
  player_start(p, old_tune.t, 0);
  std::vector<int16_t> out(2 * 882);
  for (int f = 0; f < 10; f++) player_fill(p, out.data(), 882);
  seek_tune(fresh.t, place_of(old_tune.t), 3);
  // The old tune plays on while the fresh one is sought.
  for (int f = 0; f < 4; f++) player_fill(p, out.data(), 882);
  player_swap(p, fresh.t);
  EXPECT_EQ(place_of(fresh.t), place_of(old_tune.t));
  EXPECT_EQ(fresh->frame_count, old_tune->frame_count);
}

// The clock counts the time listened to: a reload after the loop has come
// round keeps it, though the fresh tune was sought from the song's start.
TEST(PlayerReload, TheClockRunsOnThroughLoopsAndReloads) {
  loaded old_tune(timed(4)), fresh(timed(4));
  player p;
  player_start(p, old_tune.t, 0);
  ASSERT_TRUE(player_set_loop(p, 0, 1));
  std::vector<int16_t> out(2 * 882);
  const int played = 3 * 2 * 8 * 3 + 5;  // three times round positions 0-1, and a little
  for (int f = 0; f < played; f++) player_fill(p, out.data(), 882);
  double before = status_of(p).seconds;
  EXPECT_NEAR(before, played / 50.0, 0.05) << "the loop does not reset the clock";
  seek_tune(fresh.t, place_of(old_tune.t), old_tune->tempo);
  player_swap(p, fresh.t);
  EXPECT_EQ(status_of(p).seconds, before) << "a reload keeps the clock";
  for (int f = 0; f < 10; f++) player_fill(p, out.data(), 882);
  EXPECT_NEAR(status_of(p).seconds, before + 10 / 50.0, 1e-9);
}

TEST(PlayerReload, AShorterSongKeepsTheNearestPlaceAndLoop) {
  loaded old_tune(timed(6)), fresh(timed(3));
  player p;
  player_start(p, old_tune.t, 5);
  ASSERT_TRUE(player_set_loop(p, 4, 5));
  std::vector<int16_t> out(2 * 882);
  for (int f = 0; f < 7; f++) player_fill(p, out.data(), 882);
  ASSERT_EQ(place_of(old_tune.t), (song_place{5, 2, 1}));
  seek_tune(fresh.t, nearest_place(fresh.t, place_of(old_tune.t)), 3);
  player_swap(p, fresh.t);
  EXPECT_EQ(place_of(fresh.t), (song_place{2, 2, 0})) << "position held to the song, row kept";
  EXPECT_EQ(p.loop_first, 2);
  EXPECT_EQ(p.loop_last, 2);
  std::vector<int> heard = positions_heard(p, 60);
  EXPECT_EQ(heard, std::vector<int>{2}) << "the loop stays on the one position left";
}

// ---- The status block ---------------------------------------------------------------------

TEST(PlayerStatus, NoteLabels) {
  struct label_case {
    int note;
    const char *label;
  } cases[] = {{1, "C-1"}, {2, "C#1"}, {13, "C-2"}, {26, "C#3"}, {34, "A-3"}, {60, "B-5"},
               {0, "---"}, {61, "---"}, {-3, "---"}};
  for (const label_case &c : cases) EXPECT_EQ(note_label(c.note), c.label) << c.note;
}

TEST(PlayerStatus, ShowsTheClockAndEveryChannelsSoundingNote) {
  // Channel 0 plays note 25 (C-3) transposed by 2 at position 2; channel 2
  // plays track 5's E-3 at full volume; the others are silent.
  mb::module m = timed(4);
  m.track(5) = {{29, 1}};
  m.instruments[0].init_volume = 64;
  m.instruments[0].attack_volume = m.instruments[0].decay_volume = 64;  // a full note: level 64
  for (mb::position &pos : m.positions) pos.track[2] = 5;
  loaded t(m);
  player p;
  player_start(p, t.t, 2);
  ASSERT_TRUE(player_set_loop(p, 1, 3));
  std::vector<int16_t> out(2 * 882);
  for (int f = 0; f < 3 * 3 + 1; f++) player_fill(p, out.data(), 882);

  player_status s = status_of(p);
  std::vector<std::string> lines = status_lines(s, false);
  ASSERT_EQ(lines.size(), 2u) << "the clock and one line of four channels";
  EXPECT_EQ(lines[0].substr(0, 43), "position   2/4    row  3/8   tempo  3   0:0");
  EXPECT_NE(lines[0].find("playing  loop 1-3"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], " 0 D-3 ########  64  1 --- ........   0  2 E-3 ########  64  3 --- ........   0");
  EXPECT_NE(status_lines(s, true)[0].find("paused"), std::string::npos);

  s.channels = 16;
  for (int i = 0; i < 16; i++) s.channel[i] = {60, 64};
  s.position = s.position_count = 999;
  s.seconds = 5999;
  lines = status_lines(s, false);
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string &l : lines) EXPECT_LE(l.size(), 79u) << l;
}

}  // namespace
