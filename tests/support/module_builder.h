// Builds QBL and AHX module images in code, so a test states a module as a
// few readable lines instead of a byte blob.
//
//   mb::module m;                       // 4 channels, 64 rows, tempo bits 0
//   m.track_length = 4;
//   m.track(1) = {{25, 1}, {}, {0, 0, 0xF, 3}};   // note 25 with instrument 1,
//                                                   // an empty row, command F 03
//   m.add_position({1, 0, 0, 0}, {0, 0, 0, 0});        // channel 0 plays track 1
//   mb::instrument &lead = m.add_instrument("lead");// instrument 1
//   lead.wave_length = 3;
//   lead.plist = {{0, 3}};                          // entry: keep note, square
//   std::vector<uint8_t> img = mb::qbl_image(m);    // or mb::ahx_image(m)
//
// Values are written as given, masked to the width of their bit field, so a
// test can also write odd but well-formed modules (waveform 7, a zero attack,
// a position naming a track that is not stored). For broken images, edit or
// cut the returned bytes; the layout helpers below say where things are.
#pragma once

#include "replayer/qbl_replay.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace mb {

// A performance-list entry. Commands are 0..15; for AHX, 12 is written as
// 3-bit 6, 15 as 7, anything else as its low 3 bits.
struct entry {
  int note = 0;          // 0..63
  int waveform = 0;      // 0 keep, 1 triangle, 2 sawtooth, 3 square, 4 noise (3 bits)
  int fixed = 0;         // 1: note is absolute
  int command0 = 0, param0 = 0;
  int command1 = 0, param1 = 0;
};

// An instrument; the defaults make a plain full-volume note.
struct instrument {
  std::string name;
  int init_volume = 64;
  int wave_length = 3;        // 3 bits
  int filter_lower = 0;       // 7 bits
  int filter_upper = 0;       // 6 bits
  int filter_speed = 0;       // 6 bits, split over two header bytes
  int square_lower = 0, square_upper = 0, square_speed = 0;
  int vibrato_delay = 0, vibrato_speed = 0, vibrato_depth = 0;  // depth 4 bits
  int hardcut_release = 0;    // 1 bit
  int hardcut_frames = 0;     // 3 bits
  int attack_frames = 1, attack_volume = 255;
  int decay_frames = 1, decay_volume = 255;
  int sustain_frames = 10;
  int release_frames = 1, release_volume = 0;
  int plist_speed = 1;
  std::vector<entry> plist;   // at most 255 entries
};

// One row. All zero is the empty step.
struct step {
  int note = 0;          // 0..60 (AHX: 6 bits)
  int instrument = 0;    // AHX: 6 bits
  int command1 = 0, param1 = 0;
  int command2 = 0, param2 = 0;  // not stored by AHX
};

struct position {
  std::vector<int> track;      // one per channel
  std::vector<int> transpose;  // one per channel, -128..127; missing = 0
};

struct module {
  std::string name = "test";
  int version = 0;             // byte 3 (QBL: 0; AHX: 0..2 load)
  int speed_multiplier = 1;    // 1..4
  int channels = 4;            // QBL 4..67 as stored; AHX always writes 4
  int restart = 0;             // QBL 10 bits, AHX 16 bits
  int track_length = 64;       // rows written per stored track
  int mix_gain = 100;          // QBL only, percent
  int stereo_mode = 4;         // QBL only
  bool skip_track0 = false;    // header bit: track 0 is not stored
  bool empty_marker = true;    // QBL: write empty steps as the 1-byte 0x3F
  int position_count = -1;     // -1: positions.size(); else written as given
                               // (then positions.size() entries are stored)
  std::vector<int> subsongs;   // start positions of subsongs 1, 2, ...
  std::vector<position> positions;
  std::vector<std::vector<step>> tracks;  // index = track number; highest
                                          // stored = tracks.size() - 1 (0 if none);
                                          // rows past a track's size are empty
  std::vector<instrument> instruments;    // instrument 1 first

  // Track n, grown as needed.
  std::vector<step> &track(int n);
  // Appends a position: one track per channel, optional transposes.
  void add_position(std::initializer_list<int> tracks_per_channel,
                std::initializer_list<int> transposes = {});
  // Appends an instrument and returns it.
  mb::instrument &add_instrument(const std::string &instrument_name);
};

// The QBL image ("QBL", version byte from the module, 16-byte header).
std::vector<uint8_t> qbl_image(const module &m);

// The AHX image ("THX", 14-byte header, 4 channels, 3-byte steps).
std::vector<uint8_t> ahx_image(const module &m);

// Where the parts of a QBL or AHX image built from m start.
struct layout {
  size_t positions;    // first position entry
  size_t tracks;       // first stored track
  size_t instruments;  // first instrument header
  size_t names;        // the name block (title first)
};
layout qbl_layout(const module &m);
layout ahx_layout(const module &m);

// --- Loading built images ---------------------------------------------------

struct tune_deleter {
  void operator()(qbl_tune *t) const { qbl_FreeTune(t); }
};
using tune_ptr = std::unique_ptr<qbl_tune, tune_deleter>;

struct load_result {
  tune_ptr tune;    // null when refused
  std::string out;  // what a program prints for a refusal: the last error's message and a newline
  int code = 0;     // the last error's code after the load
};

// qbl_reset at 44 100 Hz on a copy of the image in a malloc block of exactly
// its size, passed as owned, so a sanitizer sees any read past the end, any
// leak and any double release. Runs qbl_InitReplayer once first.
load_result load_image(const std::vector<uint8_t> &image, int32_t stereo_mode = 4);

}  // namespace mb
