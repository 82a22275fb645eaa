// The byte layout of QBL and AHX module images: sizes, offsets and bit
// fields, shared by everything that reads or writes an image (the loader,
// the score compiler and dump, the test module builder). All multi-byte
// numbers are big-endian; offsets count from the start of the part they
// belong to (the image for the header, a step, an instrument header or a
// performance-list entry).
//
// An image, in order: header, subsong list (2 bytes per subsong), position
// list (2 bytes per channel per position: track number, signed transpose),
// tracks (from 0, or from 1 when qbl_hdr_skip_track0 is set, up to the
// highest track number, each of track-length steps), instruments (each a
// 22-byte header and its performance-list entries), then the name block at
// the header's name offset: title, then one name per instrument, each
// NUL-terminated.
//
// Internal to the replayer and this project's tools and tests.
#pragma once

#include <cstdint>

// One field of a record: `mask` (its width) at bit `shift` of byte `byte`.
// A whole byte is {byte, 0, 0xFF}.
struct qbl_bits {
  uint8_t byte;
  uint8_t shift;
  uint8_t mask;
};

// The field's value in the record at rec.
inline unsigned qbl_get(const uint8_t *rec, qbl_bits f) { return rec[f.byte] >> f.shift & f.mask; }

// Writes value, cut to the field's width, into a record whose field bits are
// still zero.
inline void qbl_set(uint8_t *rec, qbl_bits f, unsigned value) {
  rec[f.byte] = (uint8_t)(rec[f.byte] | (value & f.mask) << f.shift);
}

// --- Header -------------------------------------------------------------------

constexpr char qbl_magic[] = "QBL";       // version byte 0 only
constexpr char ahx_magic[] = "THX";       // any version byte below ahx_versions
constexpr int ahx_versions = 3;
constexpr int qbl_header_size = 16;
constexpr int ahx_header_size = 14;

// Fields of both formats.
constexpr qbl_bits qbl_hdr_version = {3, 0, 0xFF};
constexpr qbl_bits qbl_hdr_names_hi = {4, 0, 0xFF};       // offset of the name block
constexpr qbl_bits qbl_hdr_names_lo = {5, 0, 0xFF};
constexpr qbl_bits qbl_hdr_skip_track0 = {6, 7, 1};       // 1: track 0 is not stored, all empty
constexpr qbl_bits qbl_hdr_speed = {6, 5, 3};             // speed multiplier - 1
constexpr qbl_bits qbl_hdr_positions_hi = {6, 0, 15};     // position count, bits 11..8
constexpr qbl_bits qbl_hdr_positions_lo = {7, 0, 0xFF};   // bits 7..0
constexpr qbl_bits qbl_hdr_track_length = {10, 0, 0xFF};  // rows per track
constexpr qbl_bits qbl_hdr_track_max = {11, 0, 0xFF};     // highest stored track number
constexpr qbl_bits qbl_hdr_instruments = {12, 0, 0xFF};   // instrument count
constexpr qbl_bits qbl_hdr_subsongs = {13, 0, 0xFF};      // subsong count

// QBL only.
constexpr qbl_bits qbl_hdr_channels = {8, 2, 63};         // channel count - 4
constexpr qbl_bits qbl_hdr_restart_hi = {8, 0, 3};        // restart position, bits 9..8
constexpr qbl_bits qbl_hdr_restart_lo = {9, 0, 0xFF};     // bits 7..0
constexpr qbl_bits qbl_hdr_mix_gain = {14, 0, 0xFF};      // percent
constexpr qbl_bits qbl_hdr_stereo_mode = {15, 0, 0xFF};   // 0..4

// AHX only: always 4 channels; the restart position is a whole 16-bit number.
constexpr int ahx_channels = 4;
constexpr qbl_bits ahx_hdr_restart_hi = {8, 0, 0xFF};
constexpr qbl_bits ahx_hdr_restart_lo = {9, 0, 0xFF};

// --- Steps --------------------------------------------------------------------

// QBL: one byte qbl_empty_step for an empty step, else qbl_step_size bytes.
constexpr uint8_t qbl_empty_step = 0x3F;
constexpr int qbl_step_size = 5;
constexpr qbl_bits qbl_step_note = {0, 0, 0xFF};          // 0 = none, 1..60; never 0x3F
constexpr qbl_bits qbl_step_instrument = {1, 0, 0xFF};
constexpr qbl_bits qbl_step_command1 = {2, 4, 15};
constexpr qbl_bits qbl_step_command2 = {2, 0, 15};
constexpr qbl_bits qbl_step_param1 = {3, 0, 0xFF};
constexpr qbl_bits qbl_step_param2 = {4, 0, 0xFF};

// AHX: always ahx_step_size bytes, one command. The 6-bit instrument number
// is split: bits 5..4 in byte 0, bits 3..0 in byte 1.
constexpr int ahx_step_size = 3;
constexpr qbl_bits ahx_step_note = {0, 2, 63};
constexpr qbl_bits ahx_step_instrument_hi = {0, 0, 3};
constexpr qbl_bits ahx_step_instrument_lo = {1, 4, 15};
constexpr qbl_bits ahx_step_command = {1, 0, 15};
constexpr qbl_bits ahx_step_param = {2, 0, 0xFF};

// --- Instrument header (the same in both formats) ------------------------------

constexpr int qbl_instrument_size = 22;  // bytes 9..11 are not read
constexpr qbl_bits qbl_ins_init_volume = {0, 0, 0xFF};
constexpr qbl_bits qbl_ins_wave_length = {1, 0, 7};
constexpr qbl_bits qbl_ins_attack_frames = {2, 0, 0xFF};
constexpr qbl_bits qbl_ins_attack_volume = {3, 0, 0xFF};
constexpr qbl_bits qbl_ins_decay_frames = {4, 0, 0xFF};
constexpr qbl_bits qbl_ins_decay_volume = {5, 0, 0xFF};
constexpr qbl_bits qbl_ins_sustain_frames = {6, 0, 0xFF};
constexpr qbl_bits qbl_ins_release_frames = {7, 0, 0xFF};
constexpr qbl_bits qbl_ins_release_volume = {8, 0, 0xFF};
constexpr qbl_bits qbl_ins_filter_lower = {12, 0, 127};
constexpr qbl_bits qbl_ins_vibrato_delay = {13, 0, 0xFF};
constexpr qbl_bits qbl_ins_hardcut_release = {14, 7, 1};
constexpr qbl_bits qbl_ins_hardcut_frames = {14, 4, 7};
constexpr qbl_bits qbl_ins_vibrato_depth = {14, 0, 15};
constexpr qbl_bits qbl_ins_vibrato_speed = {15, 0, 0xFF};
constexpr qbl_bits qbl_ins_square_lower = {16, 0, 0xFF};
constexpr qbl_bits qbl_ins_square_upper = {17, 0, 0xFF};
constexpr qbl_bits qbl_ins_square_speed = {18, 0, 0xFF};
constexpr qbl_bits qbl_ins_filter_upper = {19, 0, 63};     // bits 7..6 are not read
constexpr qbl_bits qbl_ins_plist_speed = {20, 0, 0xFF};
constexpr qbl_bits qbl_ins_plist_length = {21, 0, 0xFF};   // entries that follow

// The 6-bit filter speed is split over two bytes: its low
// qbl_filter_speed_split bits in byte 1, its top bit in byte 12.
constexpr int qbl_filter_speed_split = 5;
constexpr qbl_bits qbl_ins_filter_speed_lo = {1, 3, 31};
constexpr qbl_bits qbl_ins_filter_speed_hi = {12, 7, 1};

inline unsigned qbl_get_filter_speed(const uint8_t *ins) {
  return qbl_get(ins, qbl_ins_filter_speed_lo) |
         qbl_get(ins, qbl_ins_filter_speed_hi) << qbl_filter_speed_split;
}

inline void qbl_set_filter_speed(uint8_t *ins, unsigned speed) {
  qbl_set(ins, qbl_ins_filter_speed_lo, speed);
  qbl_set(ins, qbl_ins_filter_speed_hi, speed >> qbl_filter_speed_split);
}

// --- Performance-list entries --------------------------------------------------

// QBL: 5 bytes, 4-bit commands.
constexpr int qbl_entry_size = 5;
constexpr qbl_bits qbl_entry_command0 = {0, 0, 15};   // bits 7..4 are not read
constexpr qbl_bits qbl_entry_command1 = {1, 3, 15};   // bit 7 is not read
constexpr qbl_bits qbl_entry_waveform = {1, 0, 7};    // 0 keep, 1..4 triangle, sawtooth, square, noise
constexpr qbl_bits qbl_entry_fixed = {2, 6, 1};       // 1: the note is absolute
constexpr qbl_bits qbl_entry_note = {2, 0, 63};       // 0 = none
constexpr qbl_bits qbl_entry_param0 = {3, 0, 0xFF};
constexpr qbl_bits qbl_entry_param1 = {4, 0, 0xFF};

// AHX: 4 bytes, 3-bit commands; the waveform's bits 2..1 are in byte 0, its
// bit 0 in byte 1.
constexpr int ahx_entry_size = 4;
constexpr qbl_bits ahx_entry_command1 = {0, 5, 7};
constexpr qbl_bits ahx_entry_command0 = {0, 2, 7};
constexpr qbl_bits ahx_entry_waveform_hi = {0, 0, 3};
constexpr qbl_bits ahx_entry_waveform_lo = {1, 7, 1};
constexpr qbl_bits ahx_entry_fixed = {1, 6, 1};
constexpr qbl_bits ahx_entry_note = {1, 0, 63};
constexpr qbl_bits ahx_entry_param0 = {2, 0, 0xFF};
constexpr qbl_bits ahx_entry_param1 = {3, 0, 0xFF};

// A 3-bit AHX command stands for a 4-bit one: 6 is C (volume), 7 is F
// (speed), 0..5 are themselves.
constexpr uint8_t ahx_volume_command = 6, ahx_speed_command = 7;
constexpr uint8_t qbl_from_ahx_command(unsigned c) {
  return (uint8_t)(c == ahx_volume_command ? 12 : c == ahx_speed_command ? 15 : c);
}
// The inverse for writers; commands that AHX cannot hold keep their low 3 bits.
constexpr uint8_t qbl_to_ahx_command(unsigned c) {
  return (uint8_t)(c == 12 ? ahx_volume_command : c == 15 ? ahx_speed_command : c & 7);
}
