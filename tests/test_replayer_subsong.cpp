// Starting a subsong: the song clock, the pans by stereo mode, the voice
// reset, and refusal of a subsong the module does not have.
#include "replayer/qbl_replay.h"
#include "replayer/qbl_tables.h"
#include "support/module_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Five positions, 0 to 4, and three listed subsongs. Subsong 0 is not in the list: it starts at
// position 0, and list entry k belongs to subsong k + 1, so the valid numbers are 0 to 3.
mb::module three_subsongs() {
  mb::module m;
  m.track_length = 4;
  m.stereo_mode = 4;
  for (int p = 0; p < 5; p++) m.add_position({1, 1, 1, 1});
  m.subsongs = {3, 1, 4};
  m.track(1) = {{25, 1}};
  m.add_instrument("one");
  return m;
}

// Returns a value, so it can only use EXPECT here; each caller must ASSERT the pointer before
// using it.
mb::tune_ptr load(const mb::module &m) {
  mb::load_result r = mb::load_image(mb::qbl_image(m));
  EXPECT_TRUE(r.tune) << r.out;
  // A member of a local is not moved implicitly on return, so the move is spelled out to hand the
  // tune's ownership to the caller.
  return std::move(r.tune);
}

// Puts a tune into the middle of a song, as play would.
void scramble(qbl_tune &t) {
  // Not the start of any subsong in three_subsongs (0, 3, 1, 4), so a position left unwritten
  // cannot pass for a right one.
  t.position = 2;
  t.row = 3;
  t.next_row = 2;
  t.next_position = 4;
  t.tempo = 3;
  t.row_wait = 2;
  t.frame_count = 1234;
  t.new_position = 0;
  t.position_break = 1;
  t.song_end = 1;
  // 0x5A leaves every byte non-zero, so a skipped field shows up. It also makes the voice pointers
  // garbage: nothing may play the tune until a successful qbl_InitSubsong.
  for (qbl_voice &v : t.voices) memset(&v, 0x5A, sizeof v);
}

TEST(Subsong, StartsAtItsPositionWithAFreshClock) {
  mb::tune_ptr t = load(three_subsongs());
  ASSERT_TRUE(t);
  const int start[4] = {0, 3, 1, 4};
  // Out of order, so a number or position kept from the previous pass fails. For example, n = 2
  // reads the second list entry and starts at position 1.
  for (unsigned n : {2u, 0u, 3u, 1u}) {
    scramble(*t);
    ASSERT_EQ(qbl_InitSubsong(t.get(), n), 1) << n;
    EXPECT_EQ(t->subsong, (int)n);
    EXPECT_EQ(t->position, start[n]) << n;
    EXPECT_EQ(t->tempo, 6) << "whatever played before";
    EXPECT_EQ(t->new_position, 1);
    EXPECT_EQ(t->row, 0);
    EXPECT_EQ(t->row_wait, 0) << "the first row is due on the next frame";
    EXPECT_EQ(t->next_row, 0);
    EXPECT_EQ(t->next_position, 0);
    EXPECT_EQ(t->position_break, 0);
    EXPECT_EQ(t->song_end, 0);
    EXPECT_EQ(t->frame_count, 0);
  }
}

TEST(Subsong, UnknownSubsongChangesNothing) {
  mb::tune_ptr t = load(three_subsongs());
  ASSERT_TRUE(t);
  scramble(*t);
  // The whole struct is compared as raw bytes, voices included, so even a partial reset made
  // before the refusal is caught.
  std::vector<uint8_t> before((uint8_t *)t.get(), (uint8_t *)t.get() + sizeof(qbl_tune));
  // 4 is the first number past the end. 4294967295 is -1 as a signed int, which a signed
  // upper-bound check would let through.
  for (unsigned n : {4u, 5u, 255u, 4294967295u}) {
    EXPECT_EQ(qbl_InitSubsong(t.get(), n), 0) << n;
    EXPECT_EQ(memcmp(before.data(), t.get(), sizeof(qbl_tune)), 0) << n;
  }
}

TEST(Subsong, PansFollowTheStereoMode) {
  // Each gain pair is {left output, right output}. The mode 2 pairs are not exact mirrors because
  // the right pan is 193: position 192 would give 97 and 235, 193 gives 96 and 236.
  struct {
    int mode;
    int left_pan, left_gains[2], right_pan, right_gains[2];
  } cases[] = {
      {0, 128, {180, 180}, 128, {180, 180}},
      {4, 0, {254, 0}, 255, {0, 254}},
      {2, 64, {235, 97}, 193, {96, 236}},
  };
  for (auto &c : cases) {
    mb::module m = three_subsongs();
    m.stereo_mode = c.mode;
    mb::tune_ptr t = load(m);
    ASSERT_TRUE(t);
    scramble(*t);
    ASSERT_EQ(qbl_InitSubsong(t.get(), 1), 1);
    // The positions name only four tracks, yet all 16 voices must be panned.
    for (int i = 0; i < 16; i++) {
      const bool left = i % 4 == 0 || i % 4 == 3;  // left, right, right, left, ...
      const qbl_voice &v = t->voices[i];
      const int pan = left ? c.left_pan : c.right_pan;
      const int *gains = left ? c.left_gains : c.right_gains;
      EXPECT_EQ(v.pan, pan) << "mode " << c.mode << " voice " << i;
      EXPECT_EQ(v.set_pan, pan) << "mode " << c.mode << " voice " << i;
      EXPECT_EQ(v.pan_mul_left, gains[0]) << "mode " << c.mode << " voice " << i;
      EXPECT_EQ(v.pan_mul_right, gains[1]) << "mode " << c.mode << " voice " << i;
    }
  }
}

// Every scalar the reset clears, by name.
#define CLEARED_VOICE_FIELDS(X)                                                          \
  X(track) X(next_track) X(transpose) X(next_transpose) X(adsr_volume) X(attack_frames)  \
  X(attack_delta) X(decay_frames) X(decay_delta) X(sustain_frames) X(release_frames)     \
  X(release_delta) X(sample_pos) X(plist_note) X(note) X(vibrato_offset) X(wave_length)  \
  X(note_volume) X(instrument_volume) X(new_waveform) X(waveform) X(new_period)          \
  X(mix_volume) X(square_regen) X(square_hold) X(fixed_note) X(vol_slide_up)             \
  X(vol_slide_down) X(hardcut_frames) X(hardcut_release) X(hardcut_length) X(slide_on)   \
  X(slide_speed) X(slide_offset) X(slide_target) X(slide_to_target)                      \
  X(plist_slide_speed) X(plist_slide_offset) X(plist_slide_on) X(vibrato_delay)          \
  X(vibrato_speed) X(vibrato_index) X(vibrato_depth) X(square_on) X(square_init)         \
  X(square_wait) X(square_lower) X(square_upper) X(square_pos) X(square_sign)            \
  X(square_slide_in) X(filter_on) X(filter_init) X(filter_wait) X(filter_speed)          \
  X(filter_upper) X(filter_lower) X(filter_pos) X(filter_sign) X(filter_slide_in)        \
  X(filter_hold) X(plist_pos) X(plist_speed) X(plist_wait) X(note_delay_on)              \
  X(note_cut_on) X(note_delay_wait) X(note_cut_wait) X(period) X(out_volume) X(ring_pos) \
  X(ring_step) X(ring_new_period) X(ring_note) X(ring_period) X(ring_on)                 \
  X(ring_waveform) X(ring_fixed)

TEST(Subsong, EveryVoiceIsReset) {
  mb::tune_ptr t = load(three_subsongs());
  ASSERT_TRUE(t);
  scramble(*t);
  // Every voice got the same fill, so voice 0's copy serves as the expected value of the kept
  // fields for all 16.
  const qbl_voice dirty = t->voices[0];
  ASSERT_EQ(qbl_InitSubsong(t.get(), 0), 1);
  for (int i = 0; i < 16; i++) {
    const qbl_voice &v = t->voices[i];
// Expanded once per listed field, using the loop's v and i; #f puts the field's name in the
// failure message. The semicolon belongs to the macro because the list has no separators.
#define EXPECT_CLEARED(f) EXPECT_EQ(v.f, 0) << "voice " << i << " " #f;
    CLEARED_VOICE_FIELDS(EXPECT_CLEARED)
#undef EXPECT_CLEARED
    EXPECT_EQ(v.plist, nullptr) << i;
    EXPECT_EQ(v.ring_src, nullptr) << i;
    EXPECT_EQ(v.ring_wave, nullptr) << i;
    EXPECT_EQ(v.sample_step, 1u) << i;
    EXPECT_EQ(v.index, i);
    // Must point into this voice's own buffer, not another voice's.
    EXPECT_EQ(v.audio_src, v.voice_buffer) << i;
    EXPECT_EQ(v.noise_seed, 640u) << i;
    EXPECT_EQ(v.master_volume, 64) << i;
    EXPECT_EQ(v.track_on, 1) << i;
    auto zero = [](const int8_t *p, int n) { return std::all_of(p, p + n, [](int8_t b) { return b == 0; }); };
    EXPECT_TRUE(zero(v.square_buffer, 128)) << i;
    EXPECT_TRUE(zero(v.voice_buffer, 640)) << i;
    EXPECT_TRUE(zero(v.ring_buffer, 640)) << i;
    // Kept: rewritten by the next trigger before they are read.
    EXPECT_EQ(v.instrument, dirty.instrument) << i;
    EXPECT_EQ(v.wave_src, dirty.wave_src) << i;
    // Byte 640 is the first past the cleared range 0 to 639, so it must still hold the fill; a
    // clear that runs long would zero it.
    EXPECT_EQ(v.voice_buffer[640], dirty.voice_buffer[640]) << i;
    EXPECT_EQ(v.ring_buffer[640], dirty.ring_buffer[640]) << i;
  }
  // A second start of the same subsong gives the same state.
  std::vector<uint8_t> first((uint8_t *)t.get(), (uint8_t *)t.get() + sizeof(qbl_tune));
  ASSERT_EQ(qbl_InitSubsong(t.get(), 0), 1);
  // The bytes include pointers such as audio_src, so this comparison only works because both
  // states belong to the same tune object.
  EXPECT_EQ(memcmp(first.data(), t.get(), sizeof(qbl_tune)), 0);
}

}  // namespace
