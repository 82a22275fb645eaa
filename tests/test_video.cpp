// florisong-shots --video: the files it writes, decoded back by FFmpeg's own
// command-line tools, hold the recorder's frames and sound at the right
// times; the tour shows the whole disk; only the recorder links the encoder.
#include "support/build_dir.h"
#include "support/temp_dir.h"
#include "tools/lib/wav.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct run_result {
  int status = -1;
  std::string out;  // standard output and error together
};

run_result run(const std::string &cmd) {
  run_result r;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int s = pclose(p);
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

std::string shots() { return build_dir() + "/florisong-shots"; }

bool have_ffmpeg() { return run("ffprobe -version").status == 0 && run("ffmpeg -version").status == 0; }

#define NEED_VIDEO()                                                              \
  do {                                                                            \
    if (!FLORISONG_HAVE_VIDEO) GTEST_SKIP() << "built without FFmpeg's libraries"; \
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";     \
  } while (0)

std::vector<uint8_t> read_bytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The recorder's 24-bit BMP (rows bottom up, BGR, padded to 4 bytes) as
// top-down RGB.
std::vector<uint8_t> read_bmp(const std::string &path, int &w, int &h) {
  std::vector<uint8_t> b = read_bytes(path), rgb;
  if (b.size() < 54) return rgb;
  auto u32 = [&](size_t at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
  uint32_t data = u32(10);
  w = (int)u32(18), h = (int)u32(22);
  size_t pitch = ((size_t)w * 3 + 3) & ~(size_t)3;
  if (b.size() < data + pitch * h) return rgb;
  for (int y = 0; y < h; y++) {
    const uint8_t *row = &b[data + pitch * (h - 1 - y)];
    for (int x = 0; x < w; x++) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return rgb;
}

// Frames n of a file (counted from 0, in increasing order), decoded by
// ffmpeg in one pass to their luma, full range (0..255).
std::vector<std::vector<uint8_t>> decode_frames(const std::string &video, const std::vector<long> &n, size_t size) {
  std::string pick;
  for (long k : n) pick += (pick.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k) + ")";
  run_result r = run("ffmpeg -v error -i '" + video + "' -vf 'select=" + pick +
                     "' -vsync 0 -f rawvideo -pix_fmt gray - 2>/dev/null");
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + size <= r.out.size(); at += size)
    frames.emplace_back(r.out.begin() + at, r.out.begin() + at + size);
  return frames;
}

// The luma of an RGB picture, BT.709 weights, full range.
std::vector<uint8_t> luma_of(const std::vector<uint8_t> &rgb) {
  std::vector<uint8_t> y;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    y.push_back((uint8_t)lround(0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2]));
  return y;
}

// Peak signal-to-noise ratio of b against a, in dB.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); i++) se += ((double)a[i] - b[i]) * ((double)a[i] - b[i]);
  return se > 0 ? 10 * log10(255.0 * 255.0 * a.size() / se) : 99.0;
}

// The sound of a file decoded by ffmpeg as 44 100 Hz 16-bit stereo, above
// 20 Hz: Opus drops what lies below (a high-pass at its input), and the
// tunes carry a little DC, so both sides of a comparison pass this filter.
std::vector<int16_t> decode_sound(const std::string &file) {
  run_result r = run("ffmpeg -v error -i '" + file +
                     "' -vn -ac 2 -ar 44100 -af highpass=f=20,highpass=f=20 -f s16le - 2>/dev/null");
  std::vector<int16_t> s(r.out.size() / 2);
  memcpy(s.data(), r.out.data(), s.size() * 2);
  return s;
}

// One value of a stream as ffprobe reports it (KEY of the first stream of
// type "v" or "a", or of the format when kind is empty).
std::string probe(const std::string &file, const std::string &kind, const std::string &key) {
  std::string what = kind.empty() ? "-show_entries format=" + key : "-select_streams " + kind + " -show_entries stream=" + key;
  run_result r = run("ffprobe -v error " + what + " -of default=nw=1:nk=1 '" + file + "'");
  while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
  return r.out;
}

// The best correlation of b with a over shifts of b by -max_lag..max_lag
// sample frames (a codec's delay), both channels, over `frames` frames from
// a's frame `from`.
double best_correlation(const std::vector<int16_t> &a, const std::vector<int16_t> &b, long from, long frames,
                        int max_lag, int *lag_out) {
  double best = -2;
  for (int lag = -max_lag; lag <= max_lag; lag++) {
    double ab = 0, aa = 0, bb = 0;
    for (long i = 2 * from; i < 2 * (from + frames); i++) {
      long j = i + 2L * lag;
      if (i >= (long)a.size() || j < 0 || j >= (long)b.size()) continue;
      ab += (double)a[i] * b[j], aa += (double)a[i] * a[i], bb += (double)b[j] * b[j];
    }
    double c = aa > 0 && bb > 0 ? ab / sqrt(aa * bb) : -1;
    if (c > best) best = c, *lag_out = lag;
  }
  return best;
}

// A minute of the show (the intro and the garden's first seconds) in both
// kinds of file, one at the tick's own rate and one at 60 frames a second:
// the streams are what was asked for, the frame at a tick is the recorder's
// frame of that tick (and not its neighbour's: the ticks move on screen),
// and the sound is the recorder's, in step.
TEST(Video, FramesAndSoundMatchTheRecorder) {
  NEED_VIDEO();
  temp_dir dir;
  const int ticks = 3000;
  struct video_case {
    const char *file, *fps, *vcodec, *acodec, *rate;
    double frames_per_tick;  // 0: one per tick
  } cases[] = {
      {"show.mp4", "", "h264", "aac", "500/11", 0},
      {"show.webm", "--fps 60", "vp9", "opus", "60/1", 1.32},
  };
  for (const video_case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string video = dir / c.file;
    // Standard error only: the log on standard output is long.
    run_result r = run("(" + shots() + " -r 320x240 -t " + std::to_string(ticks) + " " + c.fps + " --video " + video +
                       " -a " + dir / "show.wav" + " -f 200,2900 -o " + dir.path + " 2>&1 >/dev/null)");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("video: 1:06.0 of the show"), std::string::npos) << r.out;

    EXPECT_EQ(probe(video, "v", "codec_name"), c.vcodec);
    EXPECT_EQ(probe(video, "v", "width") + "x" + probe(video, "v", "height"), "320x240");
    EXPECT_EQ(probe(video, "v", "r_frame_rate"), c.rate);
    EXPECT_EQ(probe(video, "a", "codec_name"), c.acodec);
    EXPECT_EQ(probe(video, "a", "channels"), "2");
    EXPECT_NEAR(atof(probe(video, "", "duration").c_str()), ticks * 0.022, 0.03);

    // The video frame that starts within each tick, and the ones before and after.
    std::vector<long> n;
    std::vector<std::vector<uint8_t>> want;
    for (int tick : {200, 2900}) {
      int w = 0, h = 0;
      char name[32];
      snprintf(name, sizeof name, "/frame-%05d.bmp", tick);
      want.push_back(luma_of(read_bmp(dir.path + name, w, h)));
      ASSERT_EQ(w * h, (int)want.back().size());
      long first = c.frames_per_tick ? (long)ceil((tick - 1) * c.frames_per_tick - 1e-9) : tick - 1;
      for (long k : {first - 1, first, first + 1}) n.push_back(k);
    }
    std::vector<std::vector<uint8_t>> got = decode_frames(video, n, want[0].size());
    ASSERT_EQ(got.size(), n.size());
    for (size_t t = 0; t < want.size(); t++) {
      double before = psnr(want[t], got[3 * t]), at = psnr(want[t], got[3 * t + 1]), after = psnr(want[t], got[3 * t + 2]);
      EXPECT_GE(at, 40) << "frame " << n[3 * t + 1];
      EXPECT_GT(at, before + 6) << "frame " << n[3 * t + 1] << " against the one before";
      EXPECT_GT(at, after + 6) << "frame " << n[3 * t + 1] << " against the one after";
    }

    std::vector<int16_t> wav = decode_sound(dir / "show.wav"), sound = decode_sound(video);
    EXPECT_NEAR((double)sound.size() / 2, (double)wav.size() / 2, 2048) << "the same length of sound";
    int lag = 99;
    // Ten seconds from the garden's first tune change on: after the codec's
    // delay (which ffmpeg takes off) the sound is the recorder's, in step.
    EXPECT_GE(best_correlation(wav, sound, 44100 * 50, 44100 * 10, 2000, &lag), 0.99);
    EXPECT_LE(abs(lag), 1) << "the sound is " << lag << " sample frames off";
  }
}

// The tour at a small size, each tune cut short: a video of the whole show
// (every tune, a text, a butterfly, the bonus cloud, the sunset) as long as
// the show ran.
TEST(Video, TheTourShowsTheWholeDisk) {
  NEED_VIDEO();
  temp_dir dir;
  std::string video = dir / "tour.mp4";
  run_result r = run(shots() + " -r 256x192 --tour-seconds 2 --fps 30 --video " + video + " 2>/dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char *line : {"tune 1 ", "tune 2 ", "tune 3 ", "tune 4 ", "tune 5 ", "tune 6 ", "tune 7 ", "tune 8 ",
                           "box opened", "box closed", "(id 100)|(id 101)", "part 8", "the sunset is over"}) {
    std::string want = line;
    bool found = false;
    for (size_t at = 0, bar; !found; at = bar + 1) {
      bar = want.find('|', at);
      found = r.out.find(want.substr(at, bar - at)) != std::string::npos;
      if (bar == std::string::npos) break;
    }
    EXPECT_TRUE(found) << "the log has no \"" << line << "\"";
  }
  EXPECT_EQ(r.out.find("did not answer"), std::string::npos) << r.out;
  size_t end = r.out.rfind("tick ", r.out.find("the sunset is over"));
  ASSERT_NE(end, std::string::npos);
  int ticks = atoi(r.out.c_str() + end + 5);
  EXPECT_EQ(probe(video, "v", "width") + "x" + probe(video, "v", "height"), "256x192");
  EXPECT_EQ(probe(video, "v", "r_frame_rate"), "30/1");
  EXPECT_EQ(probe(video, "a", "codec_name"), "aac");
  EXPECT_NEAR(atof(probe(video, "", "duration").c_str()), ticks * 0.022, 0.05);
}

// Sizes the encoder cannot take as they are, and the pause: an odd size in
// .mp4 is one pixel larger, in .webm exact; a paused stretch is silence, so
// the sound stays as long as the picture.
TEST(Video, OddSizesAndPausesKeepTheirShape) {
  NEED_VIDEO();
  temp_dir dir;
  struct size_case {
    const char *file, *want;
  } cases[] = {{"odd.mp4", "258x194"}, {"odd.webm", "257x193"}};
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string video = dir / c.file;
    run_result r = run(shots() + " -r 257x193 -t 400 -e key@100:return -e key@300:return --video " + video +
                       " >/dev/null 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(probe(video, "v", "width") + "x" + probe(video, "v", "height"), c.want);
    EXPECT_NEAR(decode_sound(video).size() / 2 / 44100.0, 400 * 0.022, 0.15) << "the pause is silence";
  }
}

// Where the encoder is linked: into the recorder, not into the program.
TEST(Video, OnlyTheRecorderLinksTheEncoder) {
  NEED_VIDEO();
  run_result program = run("readelf -d " + build_dir() + "/florisong");
  run_result recorder = run("readelf -d " + shots());
  ASSERT_EQ(program.status, 0) << program.out;
  EXPECT_EQ(program.out.find("libav"), std::string::npos) << program.out;
  EXPECT_EQ(program.out.find("libsw"), std::string::npos) << program.out;
  EXPECT_NE(recorder.out.find("libavcodec"), std::string::npos) << recorder.out;
}

// Command lines the video options refuse (exit 2, the reason named), and
// an output that cannot be written (exit 1, nothing left behind).
TEST(Video, RefusesWhatItCannotWrite) {
  temp_dir dir;
  struct usage_case {
    const char *args, *says;  // the line names this (with FFmpeg built in)
  } cases[] = {
      {"--video show.avi", ".mp4"},
      {"--video show", ".mp4"},
      {"--fps 0 --video a.mp4", "--fps wants 1..240"},
      {"--fps 241 --video a.mp4", "--fps wants 1..240"},
      {"--tour-seconds 0", "--tour-seconds wants"},
      {"--video same.mp4 -a same.mp4", "name the same file"},
  };
  for (const usage_case &c : cases) {
    SCOPED_TRACE(c.args);
    run_result r = run("cd " + dir.path + " && " + shots() + " -t 5 " + c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    if (FLORISONG_HAVE_VIDEO) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
  }
  if (!FLORISONG_HAVE_VIDEO) return;
  run_result r = run(shots() + " -t 5 --video " + dir / "no/such/folder/show.mp4");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no/such/folder/show.mp4"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
