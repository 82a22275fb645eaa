// The render helpers, the WAV writer and the qblrender tool.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "support/module_builder.h"
#include "support/temp_dir.h"
#include "support/play_fixture.h"
#include "tools/lib/render_tune.h"
#include "tools/lib/wav.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <gtest/gtest.h>

#include "support/build_dir.h"
#include "support/devices.h"
#include "tools/lib/read_file.h"
#include "tools/lib/resample.h"
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using play::loaded;

// `positions` positions of 8 rows at tempo 6 (48 frames each), the main
// song restarting at `restart`; subsong 1 starts at position 2.
mb::module timed_module(int positions, int restart) {
  // Every position plays track 1 on channel 0. With four positions and a restart at 2, subsong 1
  // and each repeat of the main song both cover positions 2 and 3, which is 2 * 48 frames.
  mb::module m = play::one_voice();
  m.track_length = 8;
  m.restart = restart;
  m.subsongs = {2};
  m.positions.clear();
  for (int i = 0; i < positions; i++) m.add_position({1, 0, 0, 0});
  return m;
}

TEST(RenderTune, LoopLengthsCountFramesToEachWrap) {
  // A replayer frame is 44100 / 50 = 882 sample frames, so one pass of four positions is 4 * 48 *
  // 882 = 169344, or 3.84 s. At four replayer frames per 1/50 s it is 220.5, cut to 220. The tempo
  // counts replayer frames, so the same song then takes only about a quarter of the time.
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
    // Finding the wrap must not leave the tune at its end: a render may follow the measurement
    // directly, as the album test does with render_to_buffer().
    EXPECT_EQ(t->frame_count, 0) << "the subsong is started afresh";
  }
}

TEST(RenderTune, LoopSearchGivesUp) {
  loaded t(timed_module(4, 2));
  EXPECT_EQ(loop_samples(t.t, 0, 1, 3.0), -1) << "3.84 s does not fit in 3";
  // timed_module() lists one extra start, so 0 and 1 are the valid subsongs.
  EXPECT_EQ(loop_samples(t.t, 2, 1, 600), -1) << "no subsong 2";
}

TEST(RenderTune, BufferHoldsExactlyTheFramesAskedForAsDecoded) {
  // 3000 is no multiple of a decoded piece. At x1 it takes three pieces of 882 (2646 frames) and
  // 354 frames of a fourth, so the cut inside a piece is tested too.
  for (int multiplier : {1, 4}) {
    mb::module m = timed_module(4, 2);
    m.speed_multiplier = multiplier;
    for (bool raw : {true, false}) {
      // Decoding moves a tune on, so the render and the reference each need their own copy of it.
      loaded a(m), b(m);
      std::vector<int16_t> got = render_to_buffer(a.t, 3000, raw);
      ASSERT_EQ(got.size(), 6000u);
      // The reference is longer than the 3000 frames asked for, 4 * 882 = 3528 at x1, so the
      // comparison runs over got's length.
      std::vector<int16_t> want = play::decode(b.t, 4);
      // Unless asked for raw, the sound leaves through the program's output stage.
      output_stage stage{};
      // The stage keeps state from sample to sample and starts zeroed here, as at the start of a
      // render. Each frame is a left and a right value, hence the size halved.
      if (!raw) output_stage_run(stage, want.data(), want.data() + 1, (int)want.size() / 2, 4);
      for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "x" << multiplier << (raw ? " raw" : "") << " value " << i;
    }
  }
}

// The render into a file decodes on one thread while others run the output
// stage and the writing: the sink must still see every frame in order, as
// one thread would give it, and a sink that refuses (a full disk) must stop
// the render at once, without another call and without hanging.
TEST(RenderTune, FileRenderDeliversInOrderAndStopsWhenRefused) {
  // Many blocks between the threads; the odd lengths end in a cut piece
  // and a part-filled block, and a multiplier of 4 makes shorter pieces.
  struct render_case {
    int multiplier;
    long frames;
  };
  // 44100 * 20 is exactly 1000 pieces of 882 frames, and 301 more end in a cut piece. Five frames
  // do not fill even the first piece.
  for (const render_case &c : {render_case{1, 44100 * 20}, render_case{1, 44100 * 20 + 301}, render_case{4, 44100 * 3 + 7}, render_case{1, 5}}) {
    mb::module m = timed_module(4, 2);
    m.speed_multiplier = c.multiplier;
    loaded x(m), y(m);
    for (bool raw : {false, true}) {
      // The pass before moved both tunes on, so each of the two passes restarts them and compares
      // from the song's beginning.
      qbl_InitSubsong(x.t, 0);
      qbl_InitSubsong(y.t, 0);
      render_output o;
      o.raw = raw;
      std::vector<int16_t> got;
      // The sink is given n sample frames, which are 2 * n interleaved values. Returning true lets
      // the render go on.
      EXPECT_TRUE(render_frames(x.t, c.frames, o, [&](const int16_t *s, size_t n) {
        got.insert(got.end(), s, s + 2 * n);
        return true;
      }));
      EXPECT_EQ(got, render_to_buffer(y.t, c.frames, raw))
          << (raw ? "raw" : "staged") << " x" << c.multiplier << " " << c.frames << " frames";
    }
  }
  loaded a(timed_module(4, 2));
  const long frames = 44100 * 20;
  // The sink accepts its first refuse_at calls and refuses the next. With 3, calls 1 to 3 return
  // true and the fourth false, so the counter must stop at 4. With 0 the very first block is
  // refused.
  for (int refuse_at : {0, 3, 40}) {
    qbl_InitSubsong(a.t, 0);
    int calls = 0;
    EXPECT_FALSE(render_frames(a.t, frames, render_output(), [&](const int16_t *, size_t) {
      return calls++ < refuse_at;
    }));
    EXPECT_EQ(calls, refuse_at + 1) << "no call after the refusal";
  }
}

// ---- Rates and fades ---------------------------------------------------------

// A sine of `hz` at amplitude `amp` in both channels, `frames` long.
std::vector<int16_t> sine(double hz, double amp, int rate, long frames) {
  // Both channels carry the same value, so a test may measure either one. The amplitude has to
  // stay within 32767 for the cast to hold it.
  std::vector<int16_t> s;
  for (long i = 0; i < frames; i++) {
    int16_t v = (int16_t)std::lround(amp * std::sin(2 * M_PI * hz * i / rate));
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

// Resamples in pieces of 882 frames, as a render hands them over.
std::vector<int16_t> resample(const std::vector<int16_t> &in, int from, int to) {
  // One resampler takes all the pieces, since its state has to carry over the seams between them.
  resampler r;
  resampler_init(r, from, to);
  std::vector<int16_t> out;
  // `at` counts values, two to a frame, while resampler_push() takes a number of frames. The
  // std::min keeps a last, shorter piece inside the input.
  for (size_t at = 0; at < in.size(); at += 2 * 882)
    resampler_push(r, in.data() + at, std::min<size_t>(882, (in.size() - at) / 2), out);
  // The end of the sound comes out only here. Without this call the result would fall short of the
  // exact length the tests ask for.
  resampler_finish(r, out);
  return out;
}

// Amplitude of the `hz` component of the left channel (frames first..last).
double tone_level(const std::vector<int16_t> &s, double hz, int rate, long first, long last) {
  // Correlating with a cosine and a sine makes the result independent of the tone's phase. Over a
  // whole number of periods a pure sine gives its amplitude, and other tones with whole periods in
  // the range cancel to about zero. `last` itself is not included.
  double re = 0, im = 0;
  for (long i = first; i < last; i++) {
    re += s[2 * i] * std::cos(2 * M_PI * hz * i / rate);
    im += s[2 * i] * std::sin(2 * M_PI * hz * i / rate);
  }
  return 2 * std::sqrt(re * re + im * im) / (double)(last - first);
}

TEST(Resample, KeepsPitchLevelAndLength) {
  // One second of 1 kHz at 10 000; a tone keeps its frequency and level at
  // every output rate, and the length is the same time.
  std::vector<int16_t> in = sine(1000, 10000, 44100, 44100);
  // The list has rates below and above the source rate and the source rate itself, where there is
  // nothing to convert.
  for (int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
    std::vector<int16_t> out = resample(in, 44100, rate);
    ASSERT_EQ((long)out.size(), 2L * rate) << rate;
    // Away from the edges (the filter sees silence beyond them).
    double level = tone_level(out, 1000, rate, rate / 10, rate - rate / 10);
    EXPECT_NEAR(level, 10000, 30) << rate << " Hz";
    // A tone a tenth higher must be absent. The measured 0.8 s holds 800 periods of 1000 Hz and
    // 880 of 1100 Hz, so the wanted tone does not leak into this figure.
    EXPECT_LT(tone_level(out, 1100, rate, rate / 10, rate - rate / 10), 30) << rate << " Hz";
  }
}

TEST(Resample, DownsamplingRemovesWhatWouldFoldBack) {
  // 10 kHz cannot exist at 8 000 Hz: plain interpolation would turn it into
  // a 2 kHz alias at almost full level.
  std::vector<int16_t> out = resample(sine(10000, 10000, 44100, 44100), 44100, 8000);
  // 100 against an input of 10000 is 40 dB down. Frames 800 to 7200 leave out a tenth of a second
  // at either end, where the filter runs into silence.
  EXPECT_LT(tone_level(out, 2000, 8000, 800, 7200), 100);
}

TEST(Fade, FallsInAStraightLineToSilenceAtTheEnd) {
  // The gain is (total - 1 - i) / fade, held to at most 1: frame 95 of 100 with a fade of 10 gives
  // 4 / 10. A fade longer than the render is first cut to its length, so frame 0 of 10 gives 9 /
  // 10 and not 9 / 20.
  struct gain_case {
    long long i, total, fade;
    double want;
  } cases[] = {
      {0, 100, 10, 1},    {89, 100, 10, 1},   // before the fade
      {90, 100, 10, 0.9}, {95, 100, 10, 0.4}, {99, 100, 10, 0},
      {0, 10, 20, 0.9},                       // longer than the render: all of it
      {5, 10, 0, 1},                          // no fade
  };
  for (const gain_case &c : cases)
    EXPECT_DOUBLE_EQ(fade_gain(c.i, c.total, c.fade), c.want) << c.i << " of " << c.total << " fade " << c.fade;
}

// ---- WAV files ---------------------------------------------------------------

bool exists(const std::string &path) {
  // stat() follows links, so a link whose target is missing counts as not there.
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(Wav, WritesAFileThatReadsBack) {
  temp_dir dir;
  // Both ends of the 16-bit range are in here, so clipping or a lost sign would show when the file
  // is read back.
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
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 of header, and 4 frames of 4
  // bytes. The fixed offsets hold because no tags come before the sound.
  EXPECT_EQ(h[4] | h[5] << 8, 36 + 16);          // RIFF size
  EXPECT_EQ(h[24] | h[25] << 8 | h[26] << 16, 44100);
  EXPECT_EQ(h[40], 16);                           // data bytes
  // A finished write must not leave a temporary file next to its target.
  EXPECT_FALSE(exists(dir / "a.wav.part"));
}

// Names in a directory, to see that nothing was left behind.
std::vector<std::string> listing(const std::string &dir) {
  // readdir() gives names in no set order. Sorting lets tests compare whole lists, and the album
  // test rely on entry n being tune n. A directory that cannot be opened gives an empty list.
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Wav, FailureLeavesNoFileBehind) {
  temp_dir dir;
  int16_t s[2] = {1, 2};
  std::string error;
  // The directory "missing" does not exist, so the failure comes at creating the file, before any
  // sound is written.
  EXPECT_FALSE(wav_write((dir / "missing/a.wav").c_str(), s, 1, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // An abandoned write removes its temporary file and keeps the old target.
  ASSERT_TRUE(wav_write((dir / "b.wav").c_str(), s, 1));
  wav_writer w;
  ASSERT_TRUE(wav_open(w, (dir / "b.wav").c_str()));
  ASSERT_TRUE(wav_append(w, s, 1));
  // Two names are b.wav, still the old file, and the temporary one. wav_abort() has to remove the
  // second without touching the first.
  EXPECT_EQ(listing(dir.path).size(), 2u) << "the new file is written beside the old";
  wav_abort(w);
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"b.wav"});
  std::vector<int16_t> back;
  ASSERT_TRUE(wav_read((dir / "b.wav").c_str(), back));
  EXPECT_EQ(back.size(), 2u);
}

TEST(Wav, CarriesItsRateAndInfoTags) {
  temp_dir dir;
  std::vector<int16_t> s = {1, -1, 2, -2, 3, -3};
  // RIFF chunks start at even offsets. An odd-length text gets a padding byte that its own size
  // field leaves out but the RIFF size counts, so a slip there would misplace every later chunk.
  struct tag_case {
    wav_tags tags;
    int rate;
  } cases[] = {
      // Odd and even lengths: padding.
      {{"morning over the meadow", "little wren", "florisong", "10", "2026", "Chiptune"}, 48000},
      {{"ab", "", "", "1", "", ""}, 8000},  // empty tags are left out
      {{}, 44100},                          // no LIST chunk at all
  };
  for (const tag_case &c : cases) {
    wav_writer w;
    ASSERT_TRUE(wav_open(w, (dir / "t.wav").c_str(), c.rate, -1, c.tags));
    ASSERT_TRUE(wav_append(w, s.data(), 3));
    ASSERT_TRUE(wav_close(w)) << w.error;
    wav_data d;
    std::string error;
    ASSERT_TRUE(wav_read_file((dir / "t.wav").c_str(), d, &error)) << error;
    EXPECT_EQ(d.rate, c.rate);
    // f.text is a pointer to a member of wav_tags, so this loop compares each tag in the table
    // without naming it. A tag that was left out must read back as empty.
    for (const wav_tag_field &f : wav_tag_fields) EXPECT_EQ(d.tags.*f.text, c.tags.*f.text) << f.riff;
    EXPECT_EQ(d.samples, s);
    // Every chunk size and the RIFF size agree with the file (sox reads it).
    struct stat st;
    ASSERT_EQ(stat((dir / "t.wav").c_str(), &st), 0);
    FILE *f = fopen((dir / "t.wav").c_str(), "rb");
    unsigned char h[8];
    ASSERT_EQ(fread(h, 1, 8, f), 8u);
    fclose(f);
    // The RIFF size is everything after the first 8 bytes. The top byte is widened to long before
    // the shift, which could otherwise run into the sign bit of an int.
    EXPECT_EQ((long)(h[4] | h[5] << 8 | h[6] << 16 | (long)h[7] << 24), (long)st.st_size - 8);
  }
}

TEST(Wav, ReadRefusesOtherFiles) {
  temp_dir dir;
  FILE *f = fopen((dir / "x.wav").c_str(), "wb");
  // The text opens like a WAV header but holds no valid chunks, so matching the first words alone
  // is not enough to accept a file.
  fputs("RIFF....WAVEfmt not really", f);
  fclose(f);
  std::vector<int16_t> back;
  EXPECT_FALSE(wav_read((dir / "x.wav").c_str(), back));
  EXPECT_FALSE(wav_read((dir / "none.wav").c_str(), back));
}

// ---- The tool ----------------------------------------------------------------

struct run_result {
  // -1 stands for a run that could not start or was ended by a signal, so a crash never passes for
  // one of the exit codes 0, 1 or 2.
  int status;
  std::string output;  // standard output and error together
};

run_result qblrender(const std::string &args) {
  // The arguments go through the shell, which is why callers put paths in quotes.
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
  // -1 cannot be mistaken for a length, so an unreadable file fails the comparison in the caller.
  return wav_read(path.c_str(), s) ? (long)s.size() / 2 : -1;
}

TEST(Qblrender, RendersSecondsOrLoops) {
  temp_dir dir;
  write_file(dir / "song.qbl", mb::qbl_image(timed_module(4, 2)));
  // Without -o the output takes the module's name with .wav in place of .qbl. 2.5 s at 44100 Hz is
  // 110250 frames.
  run_result r = qblrender("--seconds 2.5 '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(wav_frames(dir / "song.wav"), 110250);

  r = qblrender("-n 2 -o '" + (dir / "two.wav") + "' '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  // The first loop plays positions 0 to 3, the second 2 and 3 again from the restart: six
  // positions, 254016 frames.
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
    // Absolute values are summed so that the two halves of a wave do not cancel. A centred voice
    // puts the same value in both channels, so in mode 0 the sums must match exactly.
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
  // "subsongs: 1" counts the extra starts and not the main song. 4 positions of 48 frames at 50 a
  // second make the 3.84 s. For the last four entries only the label is checked, not the measured
  // figure.
  for (const char *want : {"title:        four by eight", "format:       AHX", "channels:     4",
                           "positions:    4 (restart at 2)", "track length: 8 rows", "instruments:  1",
                           "subsongs:     1", "speed:        x1", "length:       3.84 s until the song wraps",
                           "loudness:     ", "true peak:    ", "range:        ", "balance:      "}) {
    EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
  }
  // --info only prints: the song.wav a plain render would make must not appear.
  EXPECT_FALSE(exists(dir / "song.wav"));
}

TEST(Qblrender, RendersAnEmbeddedTune) {
  temp_dir dir;
  // Tunes are numbered from 0, and -t takes the place of a module file. Half a second is 22050
  // frames.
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
  // The first bytes are those of a module, but the data stops right after them, so the loader has
  // to notice the missing rest.
  write_file(dir / "junk.qbl", {'Q', 'B', 'L', 1, 0, 0});
  const std::string song = "'" + (dir / "song.qbl") + "'", out = " -o '" + (dir / "out.wav") + "' ";
  // Status 1 is for input or output that fails, 2 for a wrong command line. The lengths inf, nan,
  // 1e400 and 0x10 are ones strtod() would take, so converting the text is not check enough. 7999
  // and 192001 lie just outside the range of rates, and tune_count is one past the last tune.
  struct bad_case {
    std::string args;
    int status;
    const char *says;
  } cases[] = {
      {out + "'" + (dir / "none.qbl") + "'", 1, "No such file"},
      {out + "'" + (dir / "junk.qbl") + "'", 1, "Invalid file."},
      {out + "/dev/zero", 1, "/dev/zero: not a regular file"},
      {out + "'" + dir.path + "'", 1, "not a regular file"},
      {out + "-s 5 " + song, 1, "subsong 5 does not exist"},
      {"-o '" + (dir / "no/such/dir.wav") + "' " + song, 1, "cannot create"},
      {out + "--bogus " + song, 2, "unknown option '--bogus'"},
      {out + "-l 0 " + song, 2, "--seconds"},
      {out + "-l abc " + song, 2, "--seconds"},
      {out + "-l inf " + song, 2, "--seconds"},
      {out + "-l nan " + song, 2, "--seconds"},
      {out + "-l 1e400 " + song, 2, "--seconds"},
      {out + "-l 0x10 " + song, 2, "--seconds"},
      {out + "-n 0 " + song, 2, "--loops"},
      {out + "-l 3 -n 2 " + song, 2, "not both"},
      {out + "-t " + std::to_string(tune_count), 2, "--tune"},
      {out + "--tune=3x", 2, "--tune"},
      {out + "-m 5 " + song, 2, "--stereo"},
      {out + "-r 7999 " + song, 2, "--rate"},
      {out + "--rate=192001 " + song, 2, "--rate"},
      {out + "-f -1 " + song, 2, "--fade"},
      {out + "-f inf " + song, 2, "--fade"},
      {out, 2, "no module"},
      {out + "-s", 2, "option '-s' needs a value"},
      {out + "--album '" + dir.path + "' " + song, 2, "--album takes only"},
      {out + "--flac " + song, 2, "--flac goes with --album"},
      {out + song + " " + song, 2, "more than one module"},
  };
  for (const bad_case &c : cases) {
    run_result r = qblrender(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    // Each case must leave just the two inputs: no out.wav and no temporary file, at whatever
    // stage the run failed.
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"junk.qbl", "song.qbl"})) << c.args;
  }
}

// The whole WAV on standard output, its header stating the exact length.
TEST(Qblrender, WritesToStandardOutput) {
  temp_dir dir;
  // This does not use the qblrender() helper, which merges standard error into the output and
  // would spoil the WAV bytes.
  std::string cmd = build_dir() + "/qblrender -t 8 -l 1.5 -r 22050 -o - > '" + (dir / "out.wav") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  wav_data d;
  std::string error;
  ASSERT_TRUE(wav_read_file((dir / "out.wav").c_str(), d, &error)) << error;
  EXPECT_EQ(d.rate, 22050);
  // 1.5 s at 22050 Hz is 33075 frames of two values.
  EXPECT_EQ(d.samples.size(), 2u * 33075);
  FILE *f = fopen((dir / "out.wav").c_str(), "rb");
  std::vector<unsigned char> bytes(64);
  // The buffer shrinks to what was really read, so the size check below catches a file shorter
  // than a header.
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  ASSERT_GE(bytes.size(), 44u);
  // At 4 bytes a frame the data size is 132300, which needs three bytes. It is found at offset 40
  // only because no tag chunk comes before the sound.
  EXPECT_EQ(bytes[40] | bytes[41] << 8 | bytes[42] << 16, 33075 * 4) << "data size in the header";
}

TEST(Qblrender, RateSetsTheFileAndTheInfo) {
  temp_dir dir;
  write_file(dir / "song.qbl", mb::qbl_image(timed_module(4, 2)));
  run_result r = qblrender("-l 2 -r 48000 -o '" + (dir / "a.wav") + "' '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  wav_data d;
  ASSERT_TRUE(wav_read_file((dir / "a.wav").c_str(), d));
  EXPECT_EQ(d.rate, 48000);
  // Two seconds at 48000 Hz: the length asked for is time, so the number of frames grows with the
  // rate.
  EXPECT_EQ(d.samples.size(), 2u * 96000);

  // Two loops: 4 + 2 positions of 48 frames of 1/50 s, 5.76 s.
  r = qblrender("-i -n 2 -r 8000 '" + (dir / "song.qbl") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  // 5.76 s at 8000 Hz are 46080 frames. The loops are measured as time and then counted at the
  // output rate.
  EXPECT_NE(r.output.find("output:       8000 Hz, 16-bit stereo, 46080 sample frames (5.76 s)"),
            std::string::npos) << r.output;
}

TEST(Qblrender, FadeScalesTheEndOfTheRender) {
  temp_dir dir;
  ASSERT_EQ(qblrender("-t 0 -l 3 -o '" + (dir / "plain.wav") + "'").status, 0);
  run_result r = qblrender("-t 0 -l 3 --fade=1 -o '" + (dir / "faded.wav") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<int16_t> plain, faded;
  ASSERT_TRUE(wav_read((dir / "plain.wav").c_str(), plain));
  ASSERT_TRUE(wav_read((dir / "faded.wav").c_str(), faded));
  ASSERT_EQ(plain.size(), faded.size());
  // The last of three seconds fades. Its first frame, 88200, already has a gain of 44099 / 44100,
  // and the last one has 0.
  const long total = 3 * 44100, fade = 44100;
  long loud_in_fade = 0;
  for (long i = 0; i < total; i++) {
    double g = fade_gain(i, total, fade);
    // The expected value scales the finished 16-bit sample, so the fade has to be the last step.
    // Applied before the output stage or before rounding, it would give other values.
    ASSERT_EQ(faded[2 * i], (int16_t)std::lround(plain[2 * i] * g)) << "frame " << i;
    ASSERT_EQ(faded[2 * i + 1], (int16_t)std::lround(plain[2 * i + 1] * g)) << "frame " << i;
    // Counts the sounding frames inside the fade, since over silence the comparison above would
    // hold for any gain.
    if (i >= total - fade && plain[2 * i] != 0) loud_in_fade++;
  }
  EXPECT_GT(loud_in_fade, 1000) << "the fade must have sound to shape";
  // The left value of the last frame, where the gain has reached 0.
  EXPECT_EQ(faded[2 * total - 2], 0);
}

// A FLAC file decoded by libFLAC into interleaved 16-bit stereo; ok when
// the whole stream decoded without error and its MD5 sum checked.
struct flac_decoded {
  // Starts as false, so a file that cannot be opened or begun counts as not decoded.
  bool ok = false;
  unsigned rate = 0;
  std::vector<int16_t> samples;
};

flac_decoded decode_flac(const std::string &path) {
  flac_decoded out;
  bool error = false;
  // libFLAC is a C library, so its callbacks are lambdas without captures. They reach the result
  // and the error flag through this struct, handed over as the client data pointer.
  struct context {
    flac_decoded *out;
    bool *error;
  } ctx{&out, &error};
  FLAC__StreamDecoder *dec = FLAC__stream_decoder_new();
  // MD5 checking is off by default and has to be set before the decoder is initialised.
  FLAC__stream_decoder_set_md5_checking(dec, true);
  auto on_frame = [](const FLAC__StreamDecoder *, const FLAC__Frame *frame, const FLAC__int32 *const buffer[],
                     void *data) {
    context &c = *(context *)data;
    c.out->rate = frame->header.sample_rate;
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) *c.error = true;
    // libFLAC gives one array per channel. The loop interleaves them into left and right pairs,
    // the layout wav_data holds, so the two can be compared directly.
    for (unsigned i = 0; i < frame->header.blocksize; i++) {
      c.out->samples.push_back((int16_t)buffer[0][i]);
      c.out->samples.push_back((int16_t)buffer[1][i]);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto on_error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *data) {
    *((context *)data)->error = true;
  };
  if (FLAC__stream_decoder_init_file(dec, path.c_str(), on_frame, nullptr, on_error, &ctx) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    bool decoded = FLAC__stream_decoder_process_until_end_of_stream(dec);
    // The MD5 result comes from finish(), which returns false on a mismatch. It is called on its
    // own line because inside the && below it would be skipped after a failed decode.
    bool md5_ok = FLAC__stream_decoder_finish(dec);
    // The flag counts separately: after a damaged frame libFLAC reports the error, looks for the
    // next frame and may still reach the end of the stream.
    out.ok = decoded && md5_ok && !error;
  }
  FLAC__stream_decoder_delete(dec);
  return out;
}

TEST(Qblrender, AlbumWritesTheNineTunesTaggedAsWavAndFlac) {
  temp_dir dir;
  std::string album = dir / "album";
  run_result r = qblrender("--album '" + album + "' --loops 1 --fade 1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> names = listing(album);
  ASSERT_EQ(names.size(), (size_t)tune_count);
  // The reference renders below run in the test's own process, so the replayer has to be set up
  // here as well as in the tool.
  qbl_InitReplayer();
  // names is sorted and each name starts with its number, so entry n belongs to tune n.
  for (int n = 0; n < tune_count; n++) {
    wav_data d;
    std::string error;
    ASSERT_TRUE(wav_read_file((album + "/" + names[n]).c_str(), d, &error)) << error;
    // The titles are lower-case words, spaces and hyphens: kept as they are.
    EXPECT_EQ(names[n], "0" + std::to_string(n + 1) + " " + tunename[n] + ".wav");
    wav_tags want_tags = {tunename[n], author[n], "florisong", std::to_string(n + 1), "2026", "Chiptune"};
    for (const wav_tag_field &f : wav_tag_fields) EXPECT_EQ(d.tags.*f.text, want_tags.*f.text) << f.riff;
    EXPECT_EQ(d.rate, 44100);
    // The loop in full, then one second more that fades out.
    qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
    ASSERT_TRUE(t);
    // The measurement leaves the tune at its start, so the render on the next line gives exactly
    // one loop from the beginning.
    long loop = loop_samples(t, 0, 1, 600);
    std::vector<int16_t> want = render_to_buffer(t, loop);
    qbl_FreeTune(t);
    // One loop and 44100 frames of fade, two values each. This has to be an ASSERT: std::equal
    // below walks want's length in d.samples and would run past a shorter one.
    ASSERT_EQ((long)d.samples.size(), 2 * (loop + 44100)) << names[n];
    // Only the loop is compared, unfaded. It would differ if the fade began inside the loop
    // instead of after it.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), d.samples.begin())) << names[n] << ": the loop is whole";
    EXPECT_EQ(d.samples.back(), 0) << names[n];
  }
  // The same album as FLAC: the same names with .flac, the same tags as
  // Vorbis comments, and decoded the same samples as the WAV files.
  std::string flac_album = dir / "flac";
  r = qblrender("--flac --album '" + flac_album + "' --loops 1 --fade 1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> flac_names = listing(flac_album);
  ASSERT_EQ(flac_names.size(), (size_t)tune_count);
  for (int n = 0; n < tune_count; n++) {
    std::string wav_name = names[n];
    // Takes the four characters of ".wav" off and puts ".flac" on.
    ASSERT_EQ(flac_names[n], wav_name.substr(0, wav_name.size() - 4) + ".flac");
    std::string path = flac_album + "/" + flac_names[n];
    wav_data d;
    ASSERT_TRUE(wav_read_file((album + "/" + wav_name).c_str(), d));
    FLAC__StreamMetadata *tags = nullptr;
    // On success libFLAC allocates the tag block, and it belongs to the caller until
    // FLAC__metadata_object_delete() below.
    ASSERT_TRUE(FLAC__metadata_get_tags(path.c_str(), &tags)) << path;
    for (const wav_tag_field &f : wav_tag_fields) {
      int at = FLAC__metadata_object_vorbiscomment_find_entry_from(tags, 0, f.vorbis);
      ASSERT_GE(at, 0) << flac_names[n] << " lacks " << f.vorbis;
      const FLAC__StreamMetadata_VorbisComment_Entry &e = tags->data.vorbis_comment.comments[at];
      // An entry is the whole text "NAME=value" with its length beside it, so the string is built
      // from that length.
      EXPECT_EQ(std::string((const char *)e.entry, e.length), std::string(f.vorbis) + "=" + d.tags.*f.text);
    }
    FLAC__metadata_object_delete(tags);
    flac_decoded got = decode_flac(path);
    EXPECT_TRUE(got.ok) << flac_names[n];
    EXPECT_EQ(got.rate, 44100u);
    // Compared as a plain truth, since EXPECT_EQ would try to print two vectors of millions of
    // values. The message gives their sizes instead.
    EXPECT_TRUE(got.samples == d.samples) << flac_names[n] << ": " << got.samples.size() << " values, the WAV "
                                         << d.samples.size();
  }
}

TEST(Qblrender, NeverClobbersWhatIsNotItsOutput) {
  temp_dir dir;
  std::vector<uint8_t> image = mb::qbl_image(timed_module(4, 2));
  write_file(dir / "song.qbl", image);
  const std::string song = "'" + (dir / "song.qbl") + "'";

  // The module itself, however it is named.
  ASSERT_EQ(symlink("song.qbl", (dir / "link.qbl").c_str()), 0);
  // Neither spelling equals the input path as text, so the tool has to find out that both lead to
  // the same file.
  for (std::string same : {"'" + dir.path + "/./song.qbl'", "'" + (dir / "link.qbl") + "'"}) {
    run_result r = qblrender("-l 1 -o " + same + " " + song);
    EXPECT_EQ(r.status, 1) << same;
    EXPECT_NE(r.output.find("is the module itself"), std::string::npos) << r.output;
  }
  // Read back after both refusals: the module must still have every byte it was written with.
  std::string data;
  ASSERT_TRUE(read_input_file(dir / "song.qbl", data));
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), image);

  // A symlink is written through and stays a link; a file keeps its mode.
  write_file(dir / "real.wav", {1, 2, 3});
  // 0640 differs from the mode a new file usually gets, so a target replaced by a fresh file would
  // show.
  chmod((dir / "real.wav").c_str(), 0640);
  ASSERT_EQ(symlink("real.wav", (dir / "out.wav").c_str()), 0);
  ASSERT_EQ(qblrender("-l 1 -o '" + (dir / "out.wav") + "' " + song).status, 0);
  struct stat st;
  // lstat() looks at the link itself, while stat() below follows it to real.wav.
  ASSERT_EQ(lstat((dir / "out.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((dir / "real.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(wav_frames(dir / "real.wav"), 44100);

  // Devices are written into, never replaced; a full one is an error.
  const std::string null_dev = test_dev_null(dir.path), full_dev = test_dev_full(dir.path);
  EXPECT_EQ(qblrender("-l 1 -o " + null_dev + " " + song).status, 0);
  // The full device opens without trouble and fails only when written to, so the tool has to check
  // its writes and not just the opening.
  run_result r = qblrender("-l 1 -o " + full_dev + " " + song);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("No space left"), std::string::npos) << r.output;
  for (const std::string &dev : {null_dev, full_dev}) {
    ASSERT_EQ(stat(dev.c_str(), &st), 0);
    // Renaming a finished temporary file over the device would have left a regular file here.
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << dev;
  }

  // A FIFO gets the stream.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing waits for a reader, so cat starts first, in the background. The
  // shell keeps the tool's status in s, waits until cat has written all of got.wav, and then exits
  // with that status.
  std::string cmd = "cat '" + (dir / "pipe") + "' > '" + (dir / "got.wav") + "' & " + build_dir() +
                    "/qblrender -l 1 -o '" + (dir / "pipe") + "' " + song + "; s=$?; wait; exit $s";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(wav_frames(dir / "got.wav"), 44100);
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Qblrender, HelpAndVersion) {
  run_result r = qblrender("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("usage: qblrender"), std::string::npos);
  EXPECT_NE(r.output.find("--album"), std::string::npos);
  r = qblrender("--version");
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, with standard error merged in, so a single extra line would
  // fail.
  EXPECT_EQ(r.output, std::string("qblrender ") + FLORISONG_VERSION + "\n");
}

}  // namespace
