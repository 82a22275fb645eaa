// The recorder starts every module afresh: the same show recorded twice in
// one process gives the same log, frames and sound, byte for byte.
#include "tools/lib/recorder.h"

#include "platform/screen.h"
#include "scene/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What one recording leaves behind: its log, its sound, a digest of every
// frame and whole copies of some.
struct recording {
  std::vector<std::string> log;
  std::vector<int16_t> sound;
  std::vector<uint64_t> frame_digests;
  std::vector<std::vector<uint8_t>> frames;  // every 97th tick
};

void keep_sound(const int16_t *samples, int frames, void *ctx) {
  auto *sound = (std::vector<int16_t> *)ctx;
  sound->insert(sound->end(), samples, samples + 2 * frames);
}

// The screen's rows as bytes, sw pixels a row (the padding is not shown).
std::vector<uint8_t> screen_bytes() {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < the_screen().h; y++) {
    const uint8_t *row = (const uint8_t *)(the_screen().pixels + (size_t)y * the_screen().pitch);
    bytes.insert(bytes.end(), row, row + 2 * the_screen().w);
  }
  return bytes;
}

// FNV-1a over 64-bit words (frame rows are whole words: sw is even).
uint64_t digest(const std::vector<uint8_t> &bytes) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 1099511628211ull;
  }
  return h;
}

// The show from the first star to the end of the sunset, with a tune
// change, the text box opened, moved and its knob taken, a volume key, a
// plucked text petal and the bonus cloud on the way, all at fixed ticks
// after the garden begins.
recording record_show() {
  recording out;
  recorder r;
  rec_config cfg;
  cfg.w = 256, cfg.h = 192, cfg.seed = 3;
  cfg.audio_tap = keep_sound;
  cfg.audio_ctx = &out.sound;
  EXPECT_TRUE(rec_start(r, cfg));
  auto step = [&] {
    bool on = rec_step(r);
    std::vector<uint8_t> bytes = screen_bytes();
    out.frame_digests.push_back(digest(bytes));
    if (r.tick % 97 == 0) out.frames.push_back(bytes);
    return on;
  };
  while (scene.part != part_garden && r.tick < 20000 && step()) {
  }
  const char *script[] = {"click@40:#3",   "click@90:#12",  "drag@150:#22:250,190",
                          "key@230:space", "click@300:#20", "click@380:#14",
                          "click@450:#202", "click@520:#19"};
  int garden = r.tick;
  for (const char *text : script) {
    rec_event e;
    EXPECT_TRUE(rec_parse_event(text, e, nullptr)) << text;
    e.tick += garden;
    rec_schedule(r, e);
  }
  while (r.tick < garden + 2000 && step()) {
  }
  EXPECT_EQ(r.ended, 1) << "the show ran to the end of the sunset";
  out.log = r.log;
  rec_finish(r);
  return out;
}

TEST(Recorder, TwoRecordingsInOneProcessAreTheSame) {
  recording first = record_show();
  recording second = record_show();
  ASSERT_GT(first.log.size(), 20u);
  ASSERT_EQ(first.log.size(), second.log.size());
  for (size_t i = 0; i < first.log.size(); i++) ASSERT_EQ(first.log[i], second.log[i]) << "log line " << i;
  ASSERT_EQ(first.frame_digests.size(), second.frame_digests.size());
  for (size_t i = 0; i < first.frame_digests.size(); i++)
    ASSERT_EQ(first.frame_digests[i], second.frame_digests[i]) << "frame of tick " << i + 1;
  ASSERT_EQ(first.frames.size(), second.frames.size());
  for (size_t i = 0; i < first.frames.size(); i++)
    ASSERT_TRUE(first.frames[i] == second.frames[i]) << "frame of tick " << 97 * (i + 1);
  ASSERT_GT(first.sound.size(), 44100u * 2 * 30) << "half a minute of sound at least";
  ASSERT_EQ(first.sound.size(), second.sound.size());
  for (size_t i = 0; i < first.sound.size(); i++)
    ASSERT_EQ(first.sound[i], second.sound[i]) << "sample " << i / 2 << (i % 2 ? " right" : " left");
}

}  // namespace
