// The audio callback's frame buffers and carry-over, and the tune playlist.
// The tunes are reached through start_tune only, as the program reaches
// them; references come from a start of their own.
#include "app/audio.h"
#include "support/module_builder.h"
#include "support/play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts the stream back to its start-up state: no tune, empty frame
// buffers, the silent first frame pending.
struct fresh_stream {
  fresh_stream() {
    play::tables();
    clear();
  }
  ~fresh_stream() { clear(); }
  static void clear() {
    qbl_FreeTune(audio.tune);
    audio.tune = nullptr;
    audio.ctune = 0;
    audio.held = 0;
    audio.replay_index = 0;
    audio.replay_length = quibly_frame;
    memset(audio.replay_left, 0, sizeof audio.replay_left);
    memset(audio.replay_right, 0, sizeof audio.replay_right);
    audio.stage = output_stage{};
  }
};

// Interleaved sound as it leaves the output stage, from the state given
// (a stage at rest unless said otherwise).
std::vector<int16_t> through_stage(std::vector<int16_t> sound, output_stage stage = {}) {
  output_stage_run(stage, sound.data(), sound.data() + 1, (int)sound.size() / 2, 4);
  return sound;
}

// Runs the callback over buffers of the given byte sizes and returns what
// they received, back to back.
std::vector<int16_t> callbacks(std::initializer_list<int> lens) {
  std::vector<int16_t> out;
  for (int len : lens) {
    std::vector<int16_t> buf(len / 2);
    audio_callback(nullptr, (uint8_t *)buf.data(), len);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  return out;
}

// The first `frames` decoded frames of tune n, from a start of its own.
std::vector<int16_t> first_frames(int n, int frames) {
  start_tune(n);
  std::vector<int16_t> out = play::decode(audio.tune.load(), frames);
  fresh_stream::clear();
  return out;
}

// Plays a module built in code, as start_tune would play an image.
void play_module(const mb::module &m) {
  std::vector<uint8_t> img = mb::qbl_image(m);
  audio.tune = qbl_reset(img.data(), (uint32_t)img.size(), 4, 44100, 0);
  ASSERT_NE(audio.tune.load(), nullptr);
}

TEST(AudioStream, WritesNothingWithoutATune) {
  fresh_stream s;
  int16_t buf[64];
  for (int16_t &v : buf) v = 777;
  audio_callback(nullptr, (uint8_t *)buf, sizeof buf);
  for (int16_t v : buf) ASSERT_EQ(v, 777);
}

TEST(AudioStream, SilentFrameFirstThenFramesCarriedAcrossBuffers) {
  fresh_stream s;
  std::vector<int16_t> decoded = first_frames(3, 20);
  ASSERT_GT(std::count_if(decoded.begin(), decoded.end(), [](int16_t v) { return v != 0; }), 1000)
      << "the tune must sound in its first frames for this to show anything";
  start_tune(3);
  // Buffer ends fall before, inside and after frame ends.
  std::vector<int16_t> got = callbacks({1000, 16384, 4, 3528, 7052, 16384, 16384});
  std::vector<int16_t> want(2 * quibly_frame, 0);
  decoded = through_stage(decoded);
  want.insert(want.end(), decoded.begin(), decoded.end());
  ASSERT_LE(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "value " << i;
}

TEST(AudioStream, BufferEndingMidFrameLeavesTheIndexThere) {
  fresh_stream s;
  start_tune(1);
  callbacks({1000});
  EXPECT_EQ(audio.replay_index, 250);
  callbacks({4 * 882});
  EXPECT_EQ(audio.replay_index, 250);  // one frame on: the same place in the next frame
}

TEST(AudioStream, OddByteCountsWriteWholePairsOnly) {
  fresh_stream s;
  start_tune(1);
  int16_t buf[3] = {111, 222, 333};
  audio_callback(nullptr, (uint8_t *)buf, 6);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 333);
  EXPECT_EQ(audio.replay_index, 1);
}

TEST(AudioStream, SpeedFourFramesHaveNoStaleSamples) {
  fresh_stream s;
  mb::module m = play::one_voice();
  m.speed_multiplier = 4;
  play::loaded twin(m);
  play_module(m);
  audio.replay_index = quibly_frame;  // no silent frame: straight to decoding
  std::vector<int16_t> got = callbacks({16384, 16384});
  std::vector<int16_t> want = through_stage(play::decode(twin.t, 10));
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "value " << i;
  EXPECT_EQ(audio.replay_length, 880);
}

TEST(AudioStream, PublishesTheSongClockAfterEachFrame) {
  fresh_stream s;
  start_tune(1);
  EXPECT_EQ(tune_position(), 0);
  EXPECT_EQ(tune_row(), 0);
  for (int i = 0; i < 40; i++) {
    callbacks({16384});
    ASSERT_EQ(tune_position(), audio.tune.load()->position);
    ASSERT_EQ(tune_row(), audio.tune.load()->row);
  }
  EXPECT_GT(tune_position() * 64 + tune_row(), 20);
}

// A pause, however many callbacks it lasts and wherever in a frame it
// falls, is heard as silence spliced in: the song resumes at the sample it
// stopped on, and a tune started while held stays silent.
TEST(AudioStream, HeldSongWritesSilenceAndResumesAtTheSameSample) {
  fresh_stream s;
  std::vector<int16_t> want = through_stage(first_frames(3, 30));
  start_tune(3);
  std::vector<int16_t> got = callbacks({4 * 882 + 4000});  // the silent frame, then 1000 samples
  hold_audio(1);
  std::vector<int16_t> held = callbacks({16384, 16384, 16384, 16384});
  EXPECT_EQ(std::count(held.begin(), held.end(), 0), (long)held.size());
  EXPECT_EQ(audio.tune.load()->frame_count, 2) << "nothing is decoded while held";
  hold_audio(0);
  std::vector<int16_t> after = callbacks({16384, 16384});
  got.insert(got.end(), after.begin(), after.end());
  got.erase(got.begin(), got.begin() + 2 * quibly_frame);
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "value " << i;

  hold_audio(1);
  start_tune(4);
  held = callbacks({16384});
  EXPECT_EQ(std::count(held.begin(), held.end(), 0), (long)held.size()) << "a new tune stays held";
  hold_audio(0);
}

TEST(Playlist, StartTuneLoadsTheImageAtSubsongZero) {
  fresh_stream s;
  std::vector<std::string> names;
  for (int n = 0; n < tune_count; n++) {
    EXPECT_EQ(start_tune(n), 1);
    ASSERT_NE(audio.tune.load(), nullptr) << n;
    EXPECT_EQ(audio.ctune, n);
    EXPECT_EQ(audio.tune.load()->position, 0);
    EXPECT_EQ(audio.tune.load()->frame_count, 0);
    EXPECT_EQ(tune_position(), 0);
    for (const std::string &other : names) EXPECT_NE(other, audio.tune.load()->name) << n;
    names.push_back(audio.tune.load()->name);
    callbacks({16384});  // the swap happens while this tune plays
  }
}

TEST(Playlist, RestOfTheOldFramePlaysBeforeTheNewTune) {
  fresh_stream s;
  std::vector<int16_t> first = first_frames(2, 1);
  start_tune(1);
  callbacks({4 * 882 * 3 + 400});  // 100 samples into the third decoded frame
  std::vector<int16_t> rest(audio.replay_left + 100, audio.replay_left + quibly_frame);
  // The new tune starts the output stage afresh.
  first = through_stage(first);
  start_tune(2);
  std::vector<int16_t> got = callbacks({4 * 882 * 2});
  for (int i = 0; i < 782; i++) ASSERT_EQ(got[2 * i], rest[i]) << i;
  for (int i = 0; i < 100; i++) ASSERT_EQ(got[2 * (782 + i)], first[2 * i]) << i;
}

TEST(Playlist, IndexBeyondTheTunesRestartsTheLoadedOne) {
  fresh_stream s;
  start_tune(5);
  qbl_tune *loaded = audio.tune;
  callbacks({16384, 16384});
  ASSERT_GT(loaded->frame_count, 0);
  start_tune(tune_count);
  EXPECT_EQ(audio.tune.load(), loaded);
  EXPECT_EQ(loaded->frame_count, 0);
  EXPECT_EQ(audio.ctune, 5);
}

}  // namespace
