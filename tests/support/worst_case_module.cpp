#include "support/worst_case_module.h"

namespace mb {

// Every voice pays for everything per frame: the square sweep rebuilds the
// pulse, the filter sweep (speed 0: five steps every frame) and the noise
// of the square's new wave set refill the voice buffer, ring modulation
// refills the ring buffer, and vibrato and list slides recompute the steps.
static instrument &busy_instrument(module &m, int k) {
  instrument &in = m.add_instrument("busy " + std::to_string(k));
  in.init_volume = 64;
  in.wave_length = 1 + k;  // 1..4: cycles of 8 to 64 bytes
  in.attack_frames = 1, in.attack_volume = 64;
  in.decay_frames = 4, in.decay_volume = 48;
  in.sustain_frames = 255;
  in.release_frames = 8, in.release_volume = 0;
  in.filter_lower = 1, in.filter_upper = 63, in.filter_speed = 0;
  in.square_lower = 8, in.square_upper = 248, in.square_speed = 1;
  in.vibrato_delay = 0, in.vibrato_speed = 7 + 2 * k, in.vibrato_depth = 5;
  in.plist_speed = 1;
  in.plist = {
      {1, 3, 0, 0x4, 0x11, 0x7, 128 + 13},      // square; both sweeps on; ring triangle an octave up
      {13, 0, 0, 0x8, 128 + 8, 0x1, 3},         // an octave up; ring sawtooth a fifth up; slide up
      {1, 0, 0, 0x7, 128 + 20, 0x2, 3},         // back down; ring triangle; slide down
      {0, 0, 0, 0x9, 0x40 + 16 * k, 0x5, 1},    // pan, and loop to the second entry
  };
  return in;
}

module worst_case_module() {
  module m;
  m.name = "worst case";
  m.channels = 16;
  m.speed_multiplier = 4;
  m.track_length = 16;
  m.mix_gain = 60;  // loud enough that the fullest chords clip
  m.stereo_mode = 4;
  for (int k = 0; k < 4; k++) busy_instrument(m, k);

  // Track c + 1 for channel c: a note every second row at tempo 3, spread
  // from the lowest notes to the highest so that steps (and so the runs
  // between buffer wraps) differ from voice to voice.
  for (int c = 0; c < 16; c++) {
    std::vector<step> &t = m.track(c + 1);
    t.resize(16);
    for (int r = 0; r < 16; r += 2) {
      int note = 1 + (c * 7 + r * 5) % 48;
      t[r] = {note, 1 + (c + r / 2) % 4};
    }
    t[1] = {0, 0, 0x3, 8};           // a tone portamento after the first note
    t[5] = {0, 0, 0xA, 0x21};        // a volume slide
  }
  m.track(1)[0].command1 = 0xF, m.track(1)[0].param1 = 3;
  m.track(0);

  const int transposes[] = {0, 5, -7, 12};
  for (int p = 0; p < 4; p++) {
    position pos;
    for (int c = 0; c < 16; c++) {
      pos.track.push_back(c + 1);
      pos.transpose.push_back(transposes[(p + c) % 4]);
    }
    m.positions.push_back(pos);
  }
  return m;
}

}  // namespace mb
