// The wave the mixer reads: it reads each voice's source in place, a cycle
// through a mask, so after every replayer frame what it reads over the
// 640-byte loop must be exactly whole cycles of the current source at the
// wave length (a noise window: its 640 bytes), across wave changes,
// retriggers and subsong restarts. A stale source or mask here is a wrong
// note.
#include "assets/tunes.h"
#include "replayer/qbl_internal.h"
#include "support/play_fixture.h"
#include "support/worst_case_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first frame at which what the mixer reads of a voice differs from
// whole cycles of its source, or -1.
int first_stale_frame(qbl_tune *t, int frames, int restart_at, std::string &where) {
  for (int f = 0; f < frames; f++) {
    if (f == restart_at && qbl_InitSubsong(t, 0) != 1) {
      where = "restart failed";
      return f;
    }
    qbl_play_irq(t);
    for (int i = 0; i < t->channels; i++) {
      const qbl_voice &v = t->voices[i];
      if (!v.track_on || !v.new_waveform) continue;  // no source chosen yet: nothing to compare
      const int len = v.waveform == 3 ? 640 : 4 << v.wave_length;
      for (int b = 0; b < 640; b++) {
        if (play::wave_byte(t, i, b) != v.wave_src[b % len]) {
          where = "voice " + std::to_string(i) + " byte " + std::to_string(b);
          return f;
        }
      }
      for (int b = 0; v.ring_src && b < 640; b++) {
        if (play::ring_byte(t, i, b) != v.ring_wave[b % (4 << v.wave_length)]) {
          where = "voice " + std::to_string(i) + " ring byte " + std::to_string(b);
          return f;
        }
      }
    }
  }
  return -1;
}

TEST(ReplayerVoiceWave, ReadsWholeCyclesOfItsSourceAfterEveryFrame) {
  play::tables();
  const std::vector<uint8_t> worst = mb::qbl_image(mb::worst_case_module());
  struct source {
    std::string name;
    const unsigned char *image;
    int length;
  };
  std::vector<source> sources = {{"worst case", worst.data(), (int)worst.size()}};
  for (int i = 0; i < tune_count; i++) sources.push_back({"tune " + std::to_string(i), tune_image[i], tune_length[i]});
  for (const source &s : sources) {
    qbl_tune *t = qbl_reset(s.image, (uint32_t)s.length, 4, 44100, 0);
    ASSERT_NE(t, nullptr) << s.name;
    std::string where;
    // Three minutes of replayer frames, the song restarted half way through
    // so the cleared buffers must be filled again.
    const int frames = 50 * t->speed_multiplier * 180;
    EXPECT_EQ(first_stale_frame(t, frames, frames / 2, where), -1) << s.name << ": " << where;
    qbl_FreeTune(t);
  }
}

}  // namespace
