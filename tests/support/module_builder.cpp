#include "support/module_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace mb {

std::vector<step> &module::track(int n) {
  if ((int)tracks.size() <= n) tracks.resize(n + 1);
  return tracks[n];
}

void module::add_position(std::initializer_list<int> tracks_per_channel,
                      std::initializer_list<int> transposes) {
  positions.push_back({tracks_per_channel, transposes});
}

instrument &module::add_instrument(const std::string &instrument_name) {
  instruments.emplace_back();
  instruments.back().name = instrument_name;
  return instruments.back();
}

static void put16(std::vector<uint8_t> &o, int v) {
  o.push_back((uint8_t)(v >> 8));
  o.push_back((uint8_t)v);
}

static void put_name(std::vector<uint8_t> &o, const std::string &s) {
  o.insert(o.end(), s.begin(), s.end());
  o.push_back(0);
}

static uint8_t ahx_command(int c) { return (uint8_t)(c == 12 ? 6 : c == 15 ? 7 : c & 7); }

static std::vector<uint8_t> build(const module &m, bool ahx, layout *where) {
  std::vector<uint8_t> o;
  const int channels = ahx ? 4 : m.channels;
  const int pcount = m.position_count >= 0 ? m.position_count : (int)m.positions.size();
  const int track_max = m.tracks.empty() ? 0 : (int)m.tracks.size() - 1;
  o.insert(o.end(), {(uint8_t)(ahx ? 'T' : 'Q'), (uint8_t)(ahx ? 'H' : 'B'),
                     (uint8_t)(ahx ? 'X' : 'L'), (uint8_t)m.version, 0, 0});
  o.push_back((uint8_t)((m.skip_track0 ? 0x80 : 0) | ((m.speed_multiplier - 1) & 3) << 5 |
                        (pcount >> 8 & 15)));
  o.push_back((uint8_t)pcount);
  if (ahx) {
    put16(o, m.restart);
  } else {
    o.push_back((uint8_t)(((channels - 4) & 63) << 2 | (m.restart >> 8 & 3)));
    o.push_back((uint8_t)m.restart);
  }
  o.insert(o.end(), {(uint8_t)m.track_length, (uint8_t)track_max,
                     (uint8_t)m.instruments.size(), (uint8_t)m.subsongs.size()});
  if (!ahx) o.insert(o.end(), {(uint8_t)m.mix_gain, (uint8_t)m.stereo_mode});

  for (int s : m.subsongs) put16(o, s);
  layout at;
  at.positions = o.size();
  for (const position &p : m.positions)
    for (int c = 0; c < channels; c++) {
      o.push_back((uint8_t)(c < (int)p.track.size() ? p.track[c] : 0));
      o.push_back((uint8_t)(c < (int)p.transpose.size() ? p.transpose[c] : 0));
    }
  at.tracks = o.size();
  for (int t = m.skip_track0 ? 1 : 0; t <= track_max; t++)
    for (int r = 0; r < m.track_length; r++) {
      step s = t < (int)m.tracks.size() && r < (int)m.tracks[t].size() ? m.tracks[t][r] : step{};
      if (ahx) {
        o.push_back((uint8_t)((s.note & 63) << 2 | (s.instrument >> 4 & 3)));
        o.push_back((uint8_t)((s.instrument & 15) << 4 | (s.command1 & 15)));
        o.push_back((uint8_t)s.param1);
      } else if (m.empty_marker && s.note == 0 && s.instrument == 0 && s.command1 == 0 &&
                 s.param1 == 0 && s.command2 == 0 && s.param2 == 0) {
        o.push_back(0x3F);
      } else {
        o.insert(o.end(), {(uint8_t)s.note, (uint8_t)s.instrument,
                           (uint8_t)((s.command1 & 15) << 4 | (s.command2 & 15)),
                           (uint8_t)s.param1, (uint8_t)s.param2});
      }
    }
  at.instruments = o.size();
  for (const instrument &in : m.instruments) {
    o.push_back((uint8_t)in.init_volume);
    o.push_back((uint8_t)((in.filter_speed & 31) << 3 | (in.wave_length & 7)));
    o.insert(o.end(), {(uint8_t)in.attack_frames, (uint8_t)in.attack_volume,
                       (uint8_t)in.decay_frames, (uint8_t)in.decay_volume,
                       (uint8_t)in.sustain_frames, (uint8_t)in.release_frames,
                       (uint8_t)in.release_volume, 0, 0, 0});
    o.push_back((uint8_t)((in.filter_speed >> 5 & 1) << 7 | (in.filter_lower & 127)));
    o.push_back((uint8_t)in.vibrato_delay);
    o.push_back((uint8_t)((in.hardcut_release & 1) << 7 | (in.hardcut_frames & 7) << 4 |
                          (in.vibrato_depth & 15)));
    o.insert(o.end(), {(uint8_t)in.vibrato_speed, (uint8_t)in.square_lower,
                       (uint8_t)in.square_upper, (uint8_t)in.square_speed,
                       (uint8_t)(in.filter_upper & 63), (uint8_t)in.plist_speed,
                       (uint8_t)in.plist.size()});
    for (const entry &e : in.plist) {
      if (ahx) {
        o.push_back((uint8_t)(ahx_command(e.command1) << 5 | ahx_command(e.command0) << 2 |
                              (e.waveform >> 1 & 3)));
        o.push_back((uint8_t)((e.waveform & 1) << 7 | (e.fixed & 1) << 6 | (e.note & 63)));
      } else {
        o.push_back((uint8_t)(e.command0 & 15));
        o.push_back((uint8_t)((e.command1 & 15) << 3 | (e.waveform & 7)));
        o.push_back((uint8_t)((e.fixed & 1) << 6 | (e.note & 63)));
      }
      o.insert(o.end(), {(uint8_t)e.param0, (uint8_t)e.param1});
    }
  }
  at.names = o.size();
  o[4] = (uint8_t)(at.names >> 8);
  o[5] = (uint8_t)at.names;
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
  static const int tables_ready = qbl_InitReplayer();
  (void)tables_ready;
  unsigned char *copy = (unsigned char *)malloc(image.empty() ? 1 : image.size());
  if (!image.empty()) memcpy(copy, image.data(), image.size());
  testing::internal::CaptureStdout();
  qbl_tune *t = qbl_reset(copy, (uint32_t)image.size(), stereo_mode, 44100, 1);
  load_result r;
  r.out = testing::internal::GetCapturedStdout();
  r.tune.reset(t);
  return r;
}

}  // namespace mb
