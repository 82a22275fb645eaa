/*
 * Serialises a module description into QBL or AHX bytes and loads such bytes through the replayer.
 * Both formats share build(), which appends header, subsongs, positions, tracks, instruments and
 * names in that order and notes where the parts start. The put_ helpers append one piece each,
 * going through a zeroed record whose bit fields are set by qbl_set. The layout functions run the
 * same build and keep only the offsets, so these match the image bytes for the same module.
 */
#include "support/module_builder.h"

#include "replayer/qbl_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace mb {

// Growing the vector can move the tracks, so a reference from an earlier call may dangle after a
// call with a higher number. Numbers skipped on the way become tracks without steps, written as
// empty rows.
std::vector<step> &module::track(int n) {
  if ((int)tracks.size() <= n) tracks.resize(n + 1);
  return tracks[n];
}

void module::add_position(std::initializer_list<int> tracks_per_channel,
                      std::initializer_list<int> transposes) {
  positions.push_back({tracks_per_channel, transposes});
}

// As with track(), adding another instrument can invalidate references returned before; finish
// filling one before adding the next.
instrument &module::add_instrument(const std::string &instrument_name) {
  instruments.emplace_back();
  instruments.back().name = instrument_name;
  return instruments.back();
}

// High byte first: 300 is stored as 1, 44.
static void put16(std::vector<uint8_t> &o, int v) {
  o.push_back((uint8_t)(v >> 8));
  o.push_back((uint8_t)v);
}

static void put_name(std::vector<uint8_t> &o, const std::string &s) {
  o.insert(o.end(), s.begin(), s.end());
  o.push_back(0);
}

// A record of n bytes filled field by field, then appended.
template <size_t n>
struct record {
  // Starts as zeros, so bits that no set() call touches are written as 0.
  uint8_t b[n] = {};
  record &set(qbl_bits f, int v) {
    qbl_set(b, f, (unsigned)v);
    return *this;
  }
  // A smaller size writes just the front of the record; the AHX header uses this to share the
  // QBL-sized buffer.
  void append_to(std::vector<uint8_t> &o, size_t size = n) const { o.insert(o.end(), b, b + size); }
};

static bool is_empty(const step &s) {
  return s.note == 0 && s.instrument == 0 && s.command1 == 0 && s.param1 == 0 &&
         s.command2 == 0 && s.param2 == 0;
}

// The offset of the names is left at 0 here, because it is known only once everything before them
// is written; build() fills it in.
static void put_header(std::vector<uint8_t> &o, const module &m, bool ahx, int pcount,
                       int track_max) {
  record<qbl_header_size> h;
  memcpy(h.b, ahx ? ahx_magic : qbl_magic, 3);
  // The multiplier is stored less one, so 1..4 becomes 0..3. The position count is split, its high
  // part going in a field of its own.
  h.set(qbl_hdr_version, m.version)
      .set(qbl_hdr_skip_track0, m.skip_track0)
      .set(qbl_hdr_speed, m.speed_multiplier - 1)
      .set(qbl_hdr_positions_hi, pcount >> 8)
      .set(qbl_hdr_positions_lo, pcount)
      .set(qbl_hdr_track_length, m.track_length)
      .set(qbl_hdr_track_max, track_max)
      .set(qbl_hdr_instruments, (int)m.instruments.size())
      .set(qbl_hdr_subsongs, (int)m.subsongs.size());
  if (ahx) {
    h.set(ahx_hdr_restart_hi, m.restart >> 8).set(ahx_hdr_restart_lo, m.restart);
    h.append_to(o, ahx_header_size);
  } else {
    h.set(qbl_hdr_channels, m.channels - 4)
        .set(qbl_hdr_restart_hi, m.restart >> 8)
        .set(qbl_hdr_restart_lo, m.restart)
        .set(qbl_hdr_mix_gain, m.mix_gain)
        .set(qbl_hdr_stereo_mode, m.stereo_mode);
    h.append_to(o);
  }
}

// The AHX instrument number is split at bit 4: 35 (0x23) is stored as 2 and 3. The second command
// has no place in an AHX step and is dropped.
static void put_step(std::vector<uint8_t> &o, const module &m, bool ahx, const step &s) {
  if (ahx) {
    record<ahx_step_size>()
        .set(ahx_step_note, s.note)
        .set(ahx_step_instrument_hi, s.instrument >> 4)
        .set(ahx_step_instrument_lo, s.instrument)
        .set(ahx_step_command, s.command1)
        .set(ahx_step_param, s.param1)
        .append_to(o);
  } else if (m.empty_marker && is_empty(s)) {
    // The marker makes the size of a QBL track depend on its contents, so a row's offset can't be
    // found by multiplying by qbl_step_size.
    o.push_back(qbl_empty_step);
  } else {
    record<qbl_step_size>()
        .set(qbl_step_note, s.note)
        .set(qbl_step_instrument, s.instrument)
        .set(qbl_step_command1, s.command1)
        .set(qbl_step_command2, s.command2)
        .set(qbl_step_param1, s.param1)
        .set(qbl_step_param2, s.param2)
        .append_to(o);
  }
}

static void put_instrument(std::vector<uint8_t> &o, const instrument &in) {
  record<qbl_instrument_size> h;
  h.set(qbl_ins_init_volume, in.init_volume)
      .set(qbl_ins_wave_length, in.wave_length)
      .set(qbl_ins_attack_frames, in.attack_frames)
      .set(qbl_ins_attack_volume, in.attack_volume)
      .set(qbl_ins_decay_frames, in.decay_frames)
      .set(qbl_ins_decay_volume, in.decay_volume)
      .set(qbl_ins_sustain_frames, in.sustain_frames)
      .set(qbl_ins_release_frames, in.release_frames)
      .set(qbl_ins_release_volume, in.release_volume)
      .set(qbl_ins_filter_lower, in.filter_lower)
      .set(qbl_ins_vibrato_delay, in.vibrato_delay)
      .set(qbl_ins_hardcut_release, in.hardcut_release)
      .set(qbl_ins_hardcut_frames, in.hardcut_frames)
      .set(qbl_ins_vibrato_depth, in.vibrato_depth)
      .set(qbl_ins_vibrato_speed, in.vibrato_speed)
      .set(qbl_ins_square_lower, in.square_lower)
      .set(qbl_ins_square_upper, in.square_upper)
      .set(qbl_ins_square_speed, in.square_speed)
      .set(qbl_ins_filter_upper, in.filter_upper)
      .set(qbl_ins_plist_speed, in.plist_speed)
      .set(qbl_ins_plist_length, (int)in.plist.size());
  // Needs its own helper since the value is spread over two header bytes, which a single set()
  // can't reach.
  qbl_set_filter_speed(h.b, (unsigned)in.filter_speed);
  h.append_to(o);
}

// Here the low bit of the waveform is stored apart for AHX: 3 is written as 1 and 1, 4 as 2 and 0.
static void put_entry(std::vector<uint8_t> &o, bool ahx, const entry &e) {
  if (ahx) {
    record<ahx_entry_size>()
        .set(ahx_entry_command0, qbl_to_ahx_command(e.command0))
        .set(ahx_entry_command1, qbl_to_ahx_command(e.command1))
        .set(ahx_entry_waveform_hi, e.waveform >> 1)
        .set(ahx_entry_waveform_lo, e.waveform)
        .set(ahx_entry_fixed, e.fixed)
        .set(ahx_entry_note, e.note)
        .set(ahx_entry_param0, e.param0)
        .set(ahx_entry_param1, e.param1)
        .append_to(o);
  } else {
    record<qbl_entry_size>()
        .set(qbl_entry_command0, e.command0)
        .set(qbl_entry_command1, e.command1)
        .set(qbl_entry_waveform, e.waveform)
        .set(qbl_entry_fixed, e.fixed)
        .set(qbl_entry_note, e.note)
        .set(qbl_entry_param0, e.param0)
        .set(qbl_entry_param1, e.param1)
        .append_to(o);
  }
}

static std::vector<uint8_t> build(const module &m, bool ahx, layout *where) {
  std::vector<uint8_t> o;
  const int channels = ahx ? ahx_channels : m.channels;
  // An override changes only the count in the header; the loop below still stores each entry of
  // positions.
  const int pcount = m.position_count >= 0 ? m.position_count : (int)m.positions.size();
  // With no tracks the highest number is still 0, so one track of empty rows is written unless
  // skip_track0 is set.
  const int track_max = m.tracks.empty() ? 0 : (int)m.tracks.size() - 1;
  put_header(o, m, ahx, pcount, track_max);

  for (int s : m.subsongs) put16(o, s);
  layout at;
  at.positions = o.size();
  for (const position &p : m.positions)
    for (int c = 0; c < channels; c++) {
      // Channels a position doesn't mention get track 0 and transpose 0, which keeps entries at
      // two bytes per channel. Values beyond the channel count are ignored, as in AHX with more
      // than four.
      o.push_back((uint8_t)(c < (int)p.track.size() ? p.track[c] : 0));
      o.push_back((uint8_t)(c < (int)p.transpose.size() ? p.transpose[c] : 0));
    }
  at.tracks = o.size();
  for (int t = m.skip_track0 ? 1 : 0; t <= track_max; t++)
    for (int r = 0; r < m.track_length; r++)
      put_step(o, m, ahx, t < (int)m.tracks.size() && r < (int)m.tracks[t].size() ? m.tracks[t][r] : step{});
  at.instruments = o.size();
  for (const instrument &in : m.instruments) {
    put_instrument(o, in);
    for (const entry &e : in.plist) put_entry(o, ahx, e);
  }
  at.names = o.size();
  // Patches the header now that the offset is known: 0x0123 goes in as 0x01 and 0x23. Only the low
  // 16 bits are kept.
  o[qbl_hdr_names_hi.byte] = (uint8_t)(at.names >> 8);
  o[qbl_hdr_names_lo.byte] = (uint8_t)at.names;
  put_name(o, m.name);
  for (const instrument &in : m.instruments) put_name(o, in.name);
  if (where) *where = at;
  return o;
}

std::vector<uint8_t> qbl_image(const module &m) { return build(m, false, nullptr); }
std::vector<uint8_t> ahx_image(const module &m) { return build(m, true, nullptr); }

layout qbl_layout(const module &m) {
  layout at;
  build(m, false, &at);
  return at;
}

layout ahx_layout(const module &m) {
  layout at;
  build(m, true, &at);
  return at;
}

load_result load_image(const std::vector<uint8_t> &image, int32_t stereo_mode) {
  // A function-local static, so the tables are set up on the first call only.
  static const int tables_ready = qbl_InitReplayer();
  (void)tables_ready;
  // malloc(0) may return null, so an empty image still gets a block of one byte, while the size
  // passed on stays 0.
  unsigned char *copy = (unsigned char *)malloc(image.empty() ? 1 : image.size());
  if (!image.empty()) memcpy(copy, image.data(), image.size());
  testing::internal::CaptureStdout();
  qbl_tune *t = qbl_reset(copy, (uint32_t)image.size(), stereo_mode, 44100, 1);
  load_result r;
  // Fetching the text also ends the capture, so it has to happen on every path, whether or not the
  // load succeeded.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the replayer prints nothing";
  r.code = qbl_GetLastError();
  if (!t) r.out = std::string(qbl_GetLastErrorMessage()) + "\n";
  r.tune.reset(t);
  return r;
}

}  // namespace mb
