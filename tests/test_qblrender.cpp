// The render helpers, the WAV writer and the qblrender tool.
#include "replayer/qbl_replay.h"
#include "support/module_builder.h"
#include "support/play_fixture.h"
#include "tools/lib/render_tune.h"
#include "tools/lib/wav.h"

#include <gtest/gtest.h>

#include "support/build_dir.h"
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using play::loaded;

// `positions` positions of 8 rows at tempo 6 (48 frames each), the main
// song restarting at `restart`; subsong 1 starts at position 2.
mb::module timed_module(int positions, int restart) {
  mb::module m = play::one_voice();
  m.track_length = 8;
  m.restart = restart;
  m.subsongs = {2};
  m.positions.clear();
  for (int i = 0; i < positions; i++) m.add_position({1, 0, 0, 0});
  return m;
}

TEST(RenderTune, LoopLengthsCountFramesToEachWrap) {
  struct loop_case {
    int multiplier;
    unsigned subsong;
    int loops;
    long want;
  } cases[] = {
      {1, 0, 1, 4 * 48 * 882L},            // positions 0..3
      {1, 0, 2, (4 + 2) * 48 * 882L},      // then 2..3 from restart
      {1, 1, 1, 2 * 48 * 882L},            // subsong 1 starts at 2
      {4, 0, 1, 4 * 48 * 220L},            // four replayer frames per 1/50 s
  };
  for (const loop_case &c : cases) {
    mb::module m = timed_module(4, 2);
    m.speed_multiplier = c.multiplier;
    loaded t(m);
    EXPECT_EQ(loop_samples(t.t, c.subsong, c.loops, 600), c.want)
        << "x" << c.multiplier << " subsong " << c.subsong << " loops " << c.loops;
    EXPECT_EQ(t->frame_count, 0) << "the subsong is started afresh";
  }
}

TEST(RenderTune, LoopSearchGivesUp) {
  loaded t(timed_module(4, 2));
  EXPECT_EQ(loop_samples(t.t, 0, 1, 3.0), -1) << "3.84 s does not fit in 3";
  EXPECT_EQ(loop_samples(t.t, 2, 1, 600), -1) << "no subsong 2";
}

TEST(RenderTune, BufferHoldsExactlyTheFramesAskedForAsDecoded) {
  for (int multiplier : {1, 4}) {
    mb::module m = timed_module(4, 2);
    m.speed_multiplier = multiplier;
    loaded a(m), b(m);
    std::vector<int16_t> got = render_to_buffer(a.t, 3000);
    ASSERT_EQ(got.size(), 6000u);
    std::vector<int16_t> want = play::decode(b.t, 4);
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "x" << multiplier << " value " << i;
  }
}

// ---- WAV files ---------------------------------------------------------------

struct temp_dir {
  std::string path;
  temp_dir() {
    char name[] = "/tmp/florisong-r2-XXXXXX";
    path = mkdtemp(name);
  }
  ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &f) const { return path + "/" + f; }
};

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(Wav, WritesAFileThatReadsBack) {
  temp_dir dir;
  std::vector<int16_t> s = {0, 1, -1, 32767, -32768, 1234, 5, -6};
  ASSERT_TRUE(wav_write((dir / "a.wav").c_str(), s.data(), 4));
  std::vector<int16_t> back;
  std::string error;
  ASSERT_TRUE(wav_read((dir / "a.wav").c_str(), back, &error)) << error;
  EXPECT_EQ(back, s);
  FILE *f = fopen((dir / "a.wav").c_str(), "rb");
  unsigned char h[44];
  ASSERT_EQ(fread(h, 1, 44, f), 44u);
  fclose(f);
  EXPECT_EQ(std::string((char *)h, 4), "RIFF");
  EXPECT_EQ(h[4] | h[5] << 8, 36 + 16);          // RIFF size
  EXPECT_EQ(h[24] | h[25] << 8 | h[26] << 16, 44100);
  EXPECT_EQ(h[40], 16);                           // data bytes
  EXPECT_FALSE(exists(dir / "a.wav.part"));
}

TEST(Wav, FailureLeavesNoFileBehind) {
  temp_dir dir;
  int16_t s[2] = {1, 2};
  std::string error;
  EXPECT_FALSE(wav_write((dir / "missing/a.wav").c_str(), s, 1, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // An abandoned write removes its temporary file and keeps the old target.
  ASSERT_TRUE(wav_write((dir / "b.wav").c_str(), s, 1));
  wav_writer w;
  ASSERT_TRUE(wav_open(w, (dir / "b.wav").c_str()));
  ASSERT_TRUE(wav_append(w, s, 1));
  ASSERT_TRUE(exists(dir / "b.wav.part"));
  wav_abort(w);
  EXPECT_FALSE(exists(dir / "b.wav.part"));
  std::vector<int16_t> back;
  ASSERT_TRUE(wav_read((dir / "b.wav").c_str(), back));
  EXPECT_EQ(back.size(), 2u);
}

TEST(Wav, ReadRefusesOtherFiles) {
  temp_dir dir;
  FILE *f = fopen((dir / "x.wav").c_str(), "wb");
  fputs("RIFF....WAVEfmt not really", f);
  fclose(f);
  std::vector<int16_t> back;
  EXPECT_FALSE(wav_read((dir / "x.wav").c_str(), back));
  EXPECT_FALSE(wav_read((dir / "none.wav").c_str(), back));
}

// ---- The tool ----------------------------------------------------------------

struct run_result {
  int status;
  std::string output;  // standard output and error together
};

run_result qblrender(const std::string &args) {
  std::string cmd = build_dir() + "/qblrender " + args + " 2>&1";
  run_result r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

long wav_frames(const std::string &path) {
  std::vector<int16_t> s;
  return wav_read(path.c_str(), s) ? (long)s.size() / 2 : -1;
}

TEST(Qblrender, RendersSecondsOrLoops) {
  temp_dir dir;
  write_file(dir / "song.qbl", mb::qbl_image(timed_module(4, 2)));
  run_result r = qblrender("--seconds 2.5 '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(wav_frames(dir / "song.wav"), 110250);

  r = qblrender("-n 2 -o '" + (dir / "two.wav") + "' '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(wav_frames(dir / "two.wav"), 6 * 48 * 882L);

  r = qblrender("-s 1 -o '" + (dir / "sub.wav") + "' '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(wav_frames(dir / "sub.wav"), 2 * 48 * 882L);
}

TEST(Qblrender, RendersAhxInTheStereoModeAsked) {
  temp_dir dir;
  mb::module m = timed_module(4, 2);
  write_file(dir / "song.ahx", mb::ahx_image(m));
  for (int mode : {0, 4}) {
    std::string out = dir / ("m" + std::to_string(mode) + ".wav");
    run_result r = qblrender("-l 1 -m " + std::to_string(mode) + " -o '" + out + "' '" + (dir / "song.ahx") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<int16_t> s;
    ASSERT_TRUE(wav_read(out.c_str(), s));
    // Voice 0 plays alone: centred in mode 0, hard left in mode 4.
    long left = 0, right = 0;
    for (size_t i = 0; i < s.size(); i += 2) left += std::abs(s[i]), right += std::abs(s[i + 1]);
    EXPECT_GT(left, 0) << mode;
    EXPECT_EQ(right, mode == 0 ? left : 0) << mode;
  }
}

TEST(Qblrender, InfoDescribesTheModule) {
  temp_dir dir;
  mb::module m = timed_module(4, 2);
  m.name = "four by eight";
  write_file(dir / "song.ahx", mb::ahx_image(m));
  run_result r = qblrender("--info '" + (dir / "song.ahx") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char *want : {"title:        four by eight", "format:       AHX", "channels:     4",
                           "positions:    4 (restart at 2)", "track length: 8 rows", "instruments:  1",
                           "subsongs:     1", "speed:        x1", "length:       3.84 s until the song wraps",
                           "loudness:     ", "true peak:    ", "range:        ", "balance:      "}) {
    EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
  }
  EXPECT_FALSE(exists(dir / "song.wav"));
}

TEST(Qblrender, RendersAnEmbeddedTune) {
  temp_dir dir;
  run_result r = qblrender("-t 8 -l 0.5 -o '" + (dir / "bonus.wav") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(wav_frames(dir / "bonus.wav"), 22050);
  r = qblrender("-t 0 -i");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("format:       QBL"), std::string::npos) << r.output;
}

TEST(Qblrender, BadInputFailsClearlyAndWritesNothing) {
  temp_dir dir;
  write_file(dir / "song.qbl", mb::qbl_image(timed_module(4, 2)));
  write_file(dir / "junk.qbl", {'Q', 'B', 'L', 1, 0, 0});
  const std::string song = "'" + (dir / "song.qbl") + "'", out = " -o '" + (dir / "out.wav") + "' ";
  struct bad_case {
    std::string args;
    int status;
    const char *says;
  } cases[] = {
      {out + "'" + (dir / "none.qbl") + "'", 1, "Cannot open file"},
      {out + "'" + (dir / "junk.qbl") + "'", 1, "Invalid file."},
      {out + "-s 5 " + song, 1, "subsong 5 does not exist"},
      {"-o '" + (dir / "no/such/dir.wav") + "' " + song, 1, "cannot create"},
      {out + "--bogus " + song, 2, "unknown option"},
      {out + "-l 0 " + song, 2, "--seconds"},
      {out + "-l abc " + song, 2, "--seconds"},
      {out + "-n 0 " + song, 2, "--loops"},
      {out + "-l 3 -n 2 " + song, 2, "not both"},
      {out + "-t 9", 2, "--tune"},
      {out + "-m 5 " + song, 2, "--stereo"},
      {out, 2, "no module"},
      {out + "-s", 2, "--subsong"},
  };
  for (const bad_case &c : cases) {
    run_result r = qblrender(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_FALSE(exists(dir / "out.wav")) << c.args;
    EXPECT_FALSE(exists(dir / "out.wav.part")) << c.args;
  }
}

TEST(Qblrender, HelpSaysHowToUseIt) {
  run_result r = qblrender("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("usage: qblrender"), std::string::npos);
  EXPECT_NE(r.output.find("--loops"), std::string::npos);
}

}  // namespace
