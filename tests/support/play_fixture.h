// Small helpers for playback tests: load a built module into a tune that is
// freed at scope end, and run replayer frames.
#pragma once

#include "replayer/qbl_replay.h"
#include "support/module_builder.h"

#include <vector>

namespace play {

// Builds the tables once for the whole test program.
void tables();

// A tune loaded from a module built in code (QBL unless ahx), freed at end.
struct loaded {
  qbl_tune *t = nullptr;
  explicit loaded(const mb::module &m, bool ahx = false, int stereo_mode = 4);
  ~loaded();
  loaded(const loaded &) = delete;
  loaded &operator=(const loaded &) = delete;
  qbl_tune *operator->() const { return t; }
  qbl_voice &voice(int i) const { return t->voices[i]; }
};

// Runs n replayer frames.
void frames(qbl_tune *t, int n);

// A module of 4 channels and 64-row tracks whose channel 0 plays track 1,
// row 0 triggering instrument 1 ("plain": a triangle at full envelope, init
// volume 32, wave length 3) on note 25; the other channels play the empty
// track 0.
mb::module one_voice();

// The bytes the mixer reads for voice i at byte index b (0..639) of its
// 640-byte loop: its wave, and its ring modulator while ring modulation is
// on.
int8_t wave_byte(const qbl_tune *t, int i, int b);
int8_t ring_byte(const qbl_tune *t, int i, int b);

// Decodes n frames of 1/50 s with stride 2 into interleaved stereo.
std::vector<int16_t> decode(qbl_tune *t, int n);

}  // namespace play
