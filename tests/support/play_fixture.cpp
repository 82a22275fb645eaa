/*
 * Loads modules built in code into the replayer and exposes what it plays as bytes or samples. A
 * loaded object builds the shared tables, makes an image, resets a tune from it and frees the tune
 * at scope end; the other helpers borrow that tune, and both frames and decode move it forward.
 */
#include "support/play_fixture.h"

#include "replayer/qbl_internal.h"

#include <gtest/gtest.h>

namespace play {

void tables() {
  static bool built = false;
  if (!built) qbl_InitReplayer();
  built = true;
}

// A constructor cannot use ASSERT, so a failed load is recorded here and leaves t null while the
// test carries on.
loaded::loaded(const mb::module &m, bool ahx, int stereo_mode) {
  tables();
  std::vector<uint8_t> img = ahx ? mb::ahx_image(m) : mb::qbl_image(m);
  t = qbl_reset(img.data(), (uint32_t)img.size(), stereo_mode, 44100, 0);
  EXPECT_NE(t, nullptr) << "the built module did not load";
}

loaded::~loaded() { qbl_FreeTune(t); }

void frames(qbl_tune *t, int n) {
  for (int i = 0; i < n; i++) qbl_play_irq(t);
}

mb::module one_voice() {
  mb::module m;
  mb::instrument &in = m.add_instrument("plain");
  in.init_volume = 32;
  in.sustain_frames = 200;
  in.plist = {{1, 1}};
  m.track(1) = {{25, 1}};
  m.track(0);
  m.add_position({1, 0, 0, 0});
  return m;
}

int8_t wave_byte(const qbl_tune *t, int i, int b) {
  // A wide voice repeats 128 bytes five times over the 640-byte loop, so index 130 reads byte 2.
  return t->voices[i].audio_src[t->state->wide[i] ? b % 128 : b];
}

int8_t ring_byte(const qbl_tune *t, int i, int b) { return t->voices[i].ring_src[b % 128]; }

std::vector<int16_t> decode(qbl_tune *t, int n) {
  std::vector<int16_t> out;
  int16_t l[882], r[882];
  // The inner division drops a remainder: at 44100 Hz and multiplier 4, 882 / 4 gives 220 and len
  // is 880, not 882.
  int len = (int)(t->speed_multiplier * (t->frequency / 50 / t->speed_multiplier));
  for (int f = 0; f < n; f++) {
    qbl_DecodeFrame(t, l, r, 2);
    for (int i = 0; i < len; i++) {
      out.push_back(l[i]);
      out.push_back(r[i]);
    }
  }
  return out;
}

}  // namespace play
