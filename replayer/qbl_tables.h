// The replayer's tables: the waveform stock in 63 filter variants, the
// panning gains (both generated once by qbl_InitReplayer and read-only
// afterwards) and the constant period, vibrato and layout tables.
// Internal to replayer/ and its tests.
#pragma once

#include <cstdint>

// A wave set: every basic waveform once, 6 520 bytes.
//   0..251      triangles of 4, 8, 16, 32, 64, 128 samples (at qbl_Offsets[L])
//   252..503    sawtooths of the same lengths (at 252 + qbl_Offsets[L])
//   504..4599   32 squares of 128 samples; square w is high for 2 + 2w samples
//   4600..6519  1 920 bytes of white noise
constexpr int qbl_set_size = 6520;
constexpr int qbl_saw_start = 252;
constexpr int qbl_square_start = 504;
constexpr int qbl_noise_start = 4600;
constexpr int qbl_noise_length = 1920;
constexpr int qbl_plain_set = 31;  // set F - 1 serves filter position F; 32 is plain

// 63 wave sets: 0..30 low-pass (strongest first), 31 plain, 32..62 high-pass.
// From a pointer p into set 31, the same sample for filter position F is
// p + (F - 32) * qbl_set_size.
extern int8_t qbl_waves[63 * qbl_set_size];

// Every triangle and sawtooth cycle of every set again as 128 bytes of
// whole cycles (a cycle of 4 * 2^L bytes 32 >> L times over), so that the
// mixer reads any cycle as a 128-byte loop: set S, kind K (0 triangle,
// 1 sawtooth), length L at ((S * 2 + K) * 6 + L) * qbl_wide_stride. Each
// loop is followed by its first qbl_wide_pad bytes again, so the 16 bytes
// from any byte of it are the next 16 the loop plays, wrapped or not.
constexpr int qbl_wide_length = 128;
constexpr int qbl_wide_pad = 16;
constexpr int qbl_wide_stride = qbl_wide_length + qbl_wide_pad;
extern int8_t qbl_wide_waves[63 * 12 * qbl_wide_stride];

// The 128-byte copy of a triangle or sawtooth cycle that starts at `cycle`
// in qbl_waves.
const int8_t *qbl_wide_cycle(const int8_t *cycle);

// Gains 0..254 by pan position 0..255 (0 hard left, 128 centre: 180 both).
extern int32_t qbl_panning_left[256];
extern int32_t qbl_panning_right[256];

// Pan positions by stereo mode 0..4 (0 all centre, 4 full separation).
extern const int32_t qbl_stereopan_left[5];
extern const int32_t qbl_stereopan_right[5];

// Periods by note 0..60 (0 = no note); each entry a semitone above the last.
extern const int16_t qbl_period_tab[61];

// One sine cycle scaled to +-255, for vibrato.
extern const int16_t qbl_vib_tab[64];

// Offset of the cycle of wave length L inside the triangle (or sawtooth) block.
extern const uint8_t qbl_Offsets[6];

// Length - 1 of each of the 45 waveforms of a wave set, in set order.
extern const uint16_t qbl_LengthTable[45];

// The generators qbl_InitReplayer runs, in this order.
void qbl_GenPanningTables();                       // fills qbl_panning_left/right
void qbl_GenSawtooth(int8_t *buf, int len);        // one cycle of len bytes
void qbl_GenTriangle(int8_t *buf, int len);        // one cycle, len a multiple of 4
void qbl_GenSquare(int8_t *buf);                   // the 32 squares, 4 096 bytes
void qbl_GenWhiteNoise(int8_t *buf, int len);      // len noise bytes
// From the plain set `src`, writes 31 low-pass sets from `low` on and
// 31 high-pass sets from `high` on.
void qbl_GenFilterWaves(const int8_t *src, int8_t *low, int8_t *high);
// From the 63 sets in qbl_waves, fills qbl_wide_waves.
void qbl_GenWideCycles();
