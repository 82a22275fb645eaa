// The replayer's start-up tables, its two module loaders, the file entry and
// the subsong start. Playback (rows, frames, mixing) is in qbl_decode.cpp.
#include "qbl_internal.h"
#include "qbl_layout.h"
#include "qbl_tables.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(qbl_plist_entry) == 8, "a performance-list entry is 8 bytes");
static_assert(sizeof(qbl_position) == 32, "a position entry is 32 bytes");
static_assert(sizeof(qbl_step) == 6, "a step is 6 bytes");
static_assert(sizeof(qbl_instrument) == 160 + sizeof(qbl_plist_entry *),
              "an instrument record is 160 bytes and its list pointer (168 on 64 bits)");
static_assert(sizeof(qbl_tune) % 8 == 0, "the parts after the record stay aligned");

// --- Tables ------------------------------------------------------------------

int8_t qbl_waves[63 * qbl_set_size];
int8_t qbl_wide_waves[63 * 12 * qbl_wide_stride];
int32_t qbl_panning_left[256];
int32_t qbl_panning_right[256];

const int32_t qbl_stereopan_left[5] = {128, 96, 64, 32, 0};
const int32_t qbl_stereopan_right[5] = {128, 160, 193, 225, 255};

// Five octaves of semitones, note 1 the lowest.
const int16_t qbl_period_tab[61] = {
    0,    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906,
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113};

// 255 * sin(2 * pi * i / 64), truncated toward zero.
const int16_t qbl_vib_tab[64] = {
    0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,
    244,  250,  253,  255,  253,  250,  244,  235,  224,  212,  197,  180,  161,
    141,  120,  97,   74,   49,   24,   0,    -24,  -49,  -74,  -97,  -120, -141,
    -161, -180, -197, -212, -224, -235, -244, -250, -253, -255, -253, -250, -244,
    -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24};

// Sum of the cycles 4, 8, ... shorter than 4 * 2^L.
const uint8_t qbl_Offsets[6] = {0, 4, 12, 28, 60, 124};

const uint16_t qbl_LengthTable[45] = {
    3,   7,   15,  31,  63,  127,                               // triangles
    3,   7,   15,  31,  63,  127,                               // sawtooths
    127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, // 32 squares
    127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    127, 127, 127, 127, 127, 127, 127, 127,
    1919};                                                      // noise

// --- Generators ----------------------------------------------------------------

void qbl_GenPanningTables() {
  // a starts at pi/2 in single precision; both angles grow by repeated
  // addition, which is what puts 254 (not 255) at the hard-left end.
  double a = 1.5707963705062866, b = 0.0;
  for (int i = 0; i < 256; i++) {
    qbl_panning_left[i] = (int32_t)(255.0 * std::sin(a));
    qbl_panning_right[i] = (int32_t)(255.0 * std::sin(b));
    a += 0.00613592314453125;
    b += 0.00613592314453125;
  }
  qbl_panning_left[255] = 0;
  qbl_panning_right[0] = 0;
}

void qbl_GenSawtooth(int8_t *buf, int len) {
  int d = 256 / (len - 1), v = -128;
  for (int i = 0; i < len; i++, v += d) buf[i] = (int8_t)(uint8_t)v;
}

void qbl_GenTriangle(int8_t *buf, int len) {
  int q = len / 4, d = 128 / q, n = 0;
  for (int i = 0; i < q; i++) buf[n++] = (int8_t)(i * d);
  buf[n++] = 127;
  int c = 2;
  if (q != 1) {
    for (int i = 1; i < q; i++) buf[n++] = (int8_t)(128 - i * d);
    c = 2 * q;
  }
  // The second half mirrors the first; the peak's mirror is -128, not -127.
  for (int i = 0; i < c; i++, n++) {
    int8_t s = buf[n - len / 2];
    buf[n] = s == 127 ? -128 : (int8_t)-s;
  }
}

void qbl_GenSquare(int8_t *buf) {
  for (int w = 0; w < 32; w++) {
    int low = 126 - 2 * w;
    for (int i = 0; i < 128; i++) *buf++ = i < low ? -128 : 127;
  }
}

static uint32_t ror32(uint32_t v, int n) { return v >> n | v << (32 - n); }
static uint32_t rol32(uint32_t v, int n) { return v << n | v >> (32 - n); }

void qbl_GenWhiteNoise(int8_t *buf, int len) {
  uint32_t s = 0x41595321;
  for (int i = 0; i < len; i++) {
    buf[i] = (s & 0x100) ? 127 : (int8_t)(uint8_t)s;
    uint32_t x = ror32(s, 5) ^ 0x9A;
    uint32_t y = rol32(x, 2);
    uint32_t lo = ((x + (y & 0xFFFF)) & 0xFFFF) ^ (y & 0xFFFF);
    s = ror32((y & 0xFFFF0000u) | lo, 3);
  }
}

static double clamp8(double v) { return v > 127.0 ? 127.0 : v < -128.0 ? -128.0 : v; }

// Output sample from a filter state that is clamped in place.
static int8_t filter_out(double &v) {
  if (v > 127.0) v = 127.0;
  else if (v < -128.0) v = -128.0;
  return (int8_t)v;  // truncates toward zero
}

void qbl_GenFilterWaves(const int8_t *src, int8_t *low, int8_t *high) {
  double value = 8.0;
  for (int step = 0; step < 31; step++, value += 3.0) {
    const double f = value * 1.25 / 100.0;
    const int8_t *s = src;
    int8_t *lo = low + step * qbl_set_size, *hi = high + step * qbl_set_size;
    for (int w = 0; w < 45; w++) {
      const int n = qbl_LengthTable[w] + 1;
      // Each waveform is filtered as a loop played twice: the first pass
      // only settles the state.
      double mid = 0.0, lw = 0.0, h;
      for (int i = 0; i < n; i++) {
        h = clamp8(s[i] - mid - lw);
        mid = clamp8(mid + f * h);
        lw = clamp8(lw + f * mid);
      }
      for (int i = 0; i < n; i++) {
        h = s[i] - mid - lw;
        hi[i] = filter_out(h);
        mid = clamp8(mid + f * h);
        lw = lw + f * mid;
        lo[i] = filter_out(lw);
      }
      s += n, lo += n, hi += n;
    }
  }
}

// Triangles start at 0 and sawtooths at qbl_saw_start in a set, each
// length L at qbl_Offsets[L] = 4 * 2^L - 4.
void qbl_GenWideCycles() {
  for (int set = 0; set < 63; set++)
    for (int kind = 0; kind < 2; kind++)
      for (int L = 0; L < 6; L++) {
        const int8_t *cycle = qbl_waves + set * qbl_set_size + kind * qbl_saw_start + qbl_Offsets[L];
        int8_t *wide = qbl_wide_waves + ((set * 2 + kind) * 6 + L) * qbl_wide_stride;
        for (int i = 0; i < qbl_wide_stride; i++) wide[i] = cycle[i & ((4 << L) - 1)];
      }
}

const int8_t *qbl_wide_cycle(const int8_t *cycle) {
  const int at = (int)(cycle - qbl_waves), set = at / qbl_set_size;
  const int in_set = at % qbl_set_size, kind = in_set >= qbl_saw_start;
  const int at_l = in_set - kind * qbl_saw_start;  // qbl_Offsets[L]
  int L = 0;
  while (L < 5 && at_l >= qbl_Offsets[L + 1]) L++;
  return qbl_wide_waves + ((set * 2 + kind) * 6 + L) * qbl_wide_stride;
}

static void build_tables() {
  int8_t *set = qbl_waves + qbl_plain_set * qbl_set_size;
  qbl_GenPanningTables();
  for (int l = 0; l < 6; l++) qbl_GenSawtooth(set + qbl_saw_start + qbl_Offsets[l], 4 << l);
  for (int l = 0; l < 6; l++) qbl_GenTriangle(set + qbl_Offsets[l], 4 << l);
  qbl_GenSquare(set + qbl_square_start);
  qbl_GenWhiteNoise(set + qbl_noise_start, qbl_noise_length);
  qbl_GenFilterWaves(set, qbl_waves, qbl_waves + 32 * qbl_set_size);
  qbl_GenWideCycles();
}

// Built once: a second call, or one racing a load on another thread, finds
// the tables ready instead of rewriting them under a decoding tune.
int qbl_InitReplayer() {
  static std::once_flag built;
  std::call_once(built, build_tables);
  return 1;
}

// --- Loading -----------------------------------------------------------------

// A cursor over the image: reads past `len` yield 0 and mark it bad, so a
// truncated image is found after the walk instead of read beyond its end.
struct reader {
  const uint8_t *img;
  uint32_t len;
  uint32_t pos;
  int bad;
};

static unsigned rd8(reader &r) {
  if (r.pos >= r.len) {
    r.bad = 1;
    return 0;
  }
  return r.img[r.pos++];
}

static unsigned rd16(reader &r) {
  unsigned hi = rd8(r);
  return hi << 8 | rd8(r);
}

static void skip(reader &r, uint32_t n) {
  if (n > r.len - r.pos) {
    r.bad = 1;
    r.pos = r.len;
  } else {
    r.pos += n;
  }
}

// Copies the NUL-terminated string at `at` into a 128-byte name field,
// keeping at most 127 characters and never reading at or past `len`.
// Returns the offset just past the string's NUL (len if it has none).
static uint32_t copy_name(char *dst, const uint8_t *img, uint32_t len, uint32_t at) {
  memset(dst, 0, 128);
  uint32_t i = at;
  for (; i < len && img[i]; i++)
    if (i - at < 127) dst[i - at] = (char)img[i];
  return i < len ? i + 1 : len;
}

static qbl_tune *refuse() {
  qbl_fail(QBL_ERROR_FORMAT, "Invalid file.");
  return nullptr;
}

static int clamp_stereo(int32_t mode) { return mode < 0 ? 0 : mode > 4 ? 4 : mode; }

// What differs between the two formats' layouts.
struct module_format {
  int ahx;           // 1: AHX ("THX"), 0: QBL
  uint32_t header;   // header bytes before the subsong list
  uint32_t entry;    // bytes per performance-list entry
};

static const module_format qbl_format = {0, qbl_header_size, qbl_entry_size};
static const module_format ahx_format = {1, ahx_header_size, ahx_entry_size};

// Reads `n` bytes (a step, an instrument header or an entry) into rec.
static void read_record(reader &r, uint8_t *rec, int n) {
  for (int i = 0; i < n; i++) rec[i] = (uint8_t)rd8(r);
}

// Walks one stored step without decoding it.
static void skip_step(reader &r, const module_format &fmt) {
  if (fmt.ahx) skip(r, ahx_step_size);
  else if (rd8(r) != qbl_empty_step) skip(r, qbl_step_size - 1);
}

static void read_step(reader &r, const module_format &fmt, qbl_step &s) {
  uint8_t b[qbl_step_size];
  if (fmt.ahx) {
    read_record(r, b, ahx_step_size);
    s.note = (uint8_t)qbl_get(b, ahx_step_note);
    s.instrument = (uint8_t)(qbl_get(b, ahx_step_instrument_hi) << 4 |
                             qbl_get(b, ahx_step_instrument_lo));
    s.command1 = (uint8_t)qbl_get(b, ahx_step_command);
    s.param1 = (uint8_t)qbl_get(b, ahx_step_param);
    s.command2 = s.param2 = 0;
    return;
  }
  b[0] = (uint8_t)rd8(r);
  if (b[0] == qbl_empty_step) {
    s = qbl_step{};
    return;
  }
  read_record(r, b + 1, qbl_step_size - 1);
  s.note = (uint8_t)qbl_get(b, qbl_step_note);
  s.instrument = (uint8_t)qbl_get(b, qbl_step_instrument);
  s.command1 = (uint8_t)qbl_get(b, qbl_step_command1);
  s.param1 = (uint8_t)qbl_get(b, qbl_step_param1);
  s.command2 = (uint8_t)qbl_get(b, qbl_step_command2);
  s.param2 = (uint8_t)qbl_get(b, qbl_step_param2);
}

static void read_entry(reader &r, const module_format &fmt, qbl_plist_entry &e) {
  uint8_t b[qbl_entry_size];
  unsigned wave;
  if (fmt.ahx) {
    read_record(r, b, ahx_entry_size);
    e.command[0] = qbl_from_ahx_command(qbl_get(b, ahx_entry_command0));
    e.command[1] = qbl_from_ahx_command(qbl_get(b, ahx_entry_command1));
    wave = qbl_get(b, ahx_entry_waveform_hi) << 1 | qbl_get(b, ahx_entry_waveform_lo);
    e.fixed = (int16_t)qbl_get(b, ahx_entry_fixed);
    e.note = (uint8_t)qbl_get(b, ahx_entry_note);
    e.param[0] = (uint8_t)qbl_get(b, ahx_entry_param0);
    e.param[1] = (uint8_t)qbl_get(b, ahx_entry_param1);
  } else {
    read_record(r, b, qbl_entry_size);
    e.command[0] = (uint8_t)qbl_get(b, qbl_entry_command0);
    e.command[1] = (uint8_t)qbl_get(b, qbl_entry_command1);
    wave = qbl_get(b, qbl_entry_waveform);
    e.fixed = (int16_t)qbl_get(b, qbl_entry_fixed);
    e.note = (uint8_t)qbl_get(b, qbl_entry_note);
    e.param[0] = (uint8_t)qbl_get(b, qbl_entry_param0);
    e.param[1] = (uint8_t)qbl_get(b, qbl_entry_param1);
  }
  // Waveforms 5..7 do not exist; they become "keep the current one".
  e.waveform = (uint8_t)(wave <= 4 ? wave : 0);
}

// The instrument header, the same in both formats.
static void read_instrument(reader &r, qbl_instrument &in) {
  uint8_t b[qbl_instrument_size];
  read_record(r, b, qbl_instrument_size);
  in.init_volume = (uint8_t)qbl_get(b, qbl_ins_init_volume);
  in.filter_speed = (uint8_t)qbl_get_filter_speed(b);
  // Cycles longer than 128 samples do not exist in the wave sets.
  const unsigned L = qbl_get(b, qbl_ins_wave_length);
  in.wave_length = (uint8_t)(L <= 5 ? L : 5);
  // A phase of 0 frames would be divided by during play; 1 frame is the
  // nearest sound length.
  const unsigned attack = qbl_get(b, qbl_ins_attack_frames);
  const unsigned decay = qbl_get(b, qbl_ins_decay_frames);
  const unsigned release = qbl_get(b, qbl_ins_release_frames);
  in.attack_frames = (int16_t)(attack ? attack : 1);
  in.attack_volume = (int16_t)qbl_get(b, qbl_ins_attack_volume);
  in.decay_frames = (int16_t)(decay ? decay : 1);
  in.decay_volume = (int16_t)qbl_get(b, qbl_ins_decay_volume);
  in.sustain_frames = (int16_t)qbl_get(b, qbl_ins_sustain_frames);
  in.release_frames = (int16_t)(release ? release : 1);
  in.release_volume = (int16_t)qbl_get(b, qbl_ins_release_volume);
  in.filter_lower = (uint8_t)qbl_get(b, qbl_ins_filter_lower);
  in.vibrato_delay = (uint8_t)qbl_get(b, qbl_ins_vibrato_delay);
  in.hardcut_release = (uint8_t)qbl_get(b, qbl_ins_hardcut_release);
  in.hardcut_frames = (uint8_t)qbl_get(b, qbl_ins_hardcut_frames);
  in.vibrato_depth = (uint8_t)qbl_get(b, qbl_ins_vibrato_depth);
  in.vibrato_speed = (uint8_t)qbl_get(b, qbl_ins_vibrato_speed);
  in.square_lower = (uint8_t)qbl_get(b, qbl_ins_square_lower);
  in.square_upper = (uint8_t)qbl_get(b, qbl_ins_square_upper);
  in.square_speed = (uint8_t)qbl_get(b, qbl_ins_square_speed);
  in.filter_upper = (uint8_t)qbl_get(b, qbl_ins_filter_upper);
  in.plist_speed = (int16_t)qbl_get(b, qbl_ins_plist_speed);
  in.plist_length = (int16_t)qbl_get(b, qbl_ins_plist_length);
}

// Parses a complete image of either format into a new tune; never frees the
// image. Leaves the reason in the last error and returns null on refusal.
static qbl_tune *parse_module(const uint8_t *img, uint32_t len, int32_t stereo_mode,
                              uint32_t frequency, const module_format &fmt) {
  if (len < fmt.header) return refuse();
  const unsigned position_count =
      qbl_get(img, qbl_hdr_positions_hi) << 8 | qbl_get(img, qbl_hdr_positions_lo);
  const unsigned channels = fmt.ahx ? ahx_channels : qbl_get(img, qbl_hdr_channels) + 4;
  const unsigned restart =
      fmt.ahx ? qbl_get(img, ahx_hdr_restart_hi) << 8 | qbl_get(img, ahx_hdr_restart_lo)
              : qbl_get(img, qbl_hdr_restart_hi) << 8 | qbl_get(img, qbl_hdr_restart_lo);
  const unsigned track_length = qbl_get(img, qbl_hdr_track_length);
  const unsigned track_max = qbl_get(img, qbl_hdr_track_max);
  const unsigned instrument_count = qbl_get(img, qbl_hdr_instruments);
  const unsigned subsong_count = qbl_get(img, qbl_hdr_subsongs);
  const unsigned first_track = qbl_get(img, qbl_hdr_skip_track0);  // 1: track 0 is not stored

  if (position_count > 1000 || track_length > 64 || instrument_count > 64) {
    char why[64];
    snprintf(why, sizeof why, "%d,%d,%d\nInvalid file.", (int)position_count, (int)track_length,
             (int)instrument_count);
    qbl_fail(QBL_ERROR_FORMAT, why);
    return nullptr;
  }
  // There are 16 voices, and a song needs at least one position to play.
  if (channels > 16 || position_count == 0) return refuse();

  // Walk the body once to count the performance-list entries and to be sure
  // every byte the parse below reads lies inside the image.
  reader r = {img, len, fmt.header, 0};
  skip(r, 2 * subsong_count);
  skip(r, 2 * channels * position_count);
  for (unsigned t = first_track; t <= track_max && !r.bad; t++)
    for (unsigned row = 0; row < track_length; row++) skip_step(r, fmt);
  uint32_t entry_count = 0;
  for (unsigned i = 1; i <= instrument_count && !r.bad; i++) {
    skip(r, qbl_ins_plist_length.byte);  // up to the entry count
    unsigned n = rd8(r);
    entry_count += n;
    // The rest of the header, then the entries.
    skip(r, qbl_instrument_size - (qbl_ins_plist_length.byte + 1) + n * fmt.entry);
  }
  if (r.bad) return refuse();

  const size_t data_size = sizeof(qbl_tune) + sizeof(qbl_position) * position_count +
                           sizeof(qbl_instrument) * (instrument_count + 1) +
                           sizeof(uint16_t) * subsong_count + sizeof(qbl_plist_entry) * entry_count;
  uint8_t *block = (uint8_t *)calloc(1, data_size + qbl_state_size(len));
  if (!block) {
    qbl_fail(QBL_ERROR_MEMORY, "Out of memory!");
    return nullptr;
  }
  qbl_tune *t = (qbl_tune *)block;
  t->positions = (qbl_position *)(block + sizeof(qbl_tune));
  t->instruments = (qbl_instrument *)(t->positions + position_count);
  t->subsongs = (uint16_t *)(t->instruments + instrument_count + 1);
  qbl_plist_entry *next_entry = (qbl_plist_entry *)(t->subsongs + subsong_count);
  t->state = qbl_state_init(block + data_size, img, len);

  const int8_t *plain = qbl_waves + qbl_plain_set * qbl_set_size;
  t->frequency = frequency;
  t->frequency_f = frequency;
  t->waveforms[0] = plain;
  t->waveforms[1] = plain + qbl_saw_start;
  t->waveforms[3] = plain + qbl_noise_start;
  t->restart = (uint16_t)(restart < position_count ? restart : position_count - 1);
  t->position_count = (uint16_t)position_count;
  t->channels = (uint16_t)channels;
  t->speed_multiplier = (uint8_t)(qbl_get(img, qbl_hdr_speed) + 1);
  t->track_length = (uint8_t)track_length;
  t->track_max = (uint8_t)track_max;
  t->instrument_count = (uint8_t)instrument_count;
  t->subsong_count = (uint8_t)subsong_count;
  if (fmt.ahx) {
    static const int ahx_gain[5] = {71, 72, 76, 85, 100};  // percent by stereo mode
    t->stereo_mode = clamp_stereo(stereo_mode);
    t->mix_gain = ahx_gain[t->stereo_mode] * 256 / 100;
  } else {
    t->stereo_mode = clamp_stereo((int32_t)qbl_get(img, qbl_hdr_stereo_mode));
    t->mix_gain = (int32_t)qbl_get(img, qbl_hdr_mix_gain) * 256 / 100;
  }
  t->pan_left = qbl_stereopan_left[t->stereo_mode];
  t->pan_right = qbl_stereopan_right[t->stereo_mode];

  const uint32_t name_at = qbl_get(img, qbl_hdr_names_hi) << 8 | qbl_get(img, qbl_hdr_names_lo);
  uint32_t name_ptr = name_at < len ? copy_name(t->name, img, len, name_at) : len;

  r = reader{img, len, fmt.header, 0};
  for (unsigned i = 0; i < subsong_count; i++) {
    // A start beyond the song would play outside the position list.
    unsigned start = rd16(r);
    t->subsongs[i] = (uint16_t)(start < position_count ? start : 0);
  }
  for (unsigned p = 0; p < position_count; p++)
    for (unsigned c = 0; c < channels; c++) {
      t->positions[p].track[c] = (uint8_t)rd8(r);
      t->positions[p].transpose[c] = (int8_t)rd8(r);
    }
  // Tracks above track_max and rows past track_length stay empty steps in
  // the zeroed block, so a position naming one plays silence.
  for (unsigned tr = first_track; tr <= track_max; tr++)
    for (unsigned row = 0; row < track_length; row++) read_step(r, fmt, t->tracks[tr][row]);
  for (unsigned i = 1; i <= instrument_count; i++) {
    qbl_instrument &in = t->instruments[i];
    if (name_ptr < len) name_ptr = copy_name(in.name, img, len, name_ptr);
    read_instrument(r, in);
    in.plist_entries = next_entry;
    for (int e = 0; e < in.plist_length; e++) read_entry(r, fmt, *next_entry++);
  }

  qbl_InitSubsong(t, 0);
  qbl_succeed();
  return t;
}

static bool frequency_ok(uint32_t frequency) {
  if (frequency >= QBL_MIN_FREQUENCY && frequency <= QBL_MAX_FREQUENCY) return true;
  char why[96];
  snprintf(why, sizeof why, "Frequency %u Hz is outside %d..%d Hz", (unsigned)frequency,
           QBL_MIN_FREQUENCY, QBL_MAX_FREQUENCY);
  qbl_fail(QBL_ERROR_ARGUMENT, why);
  return false;
}

// The checks both loaders make before parsing.
static bool load_arguments_ok(const unsigned char *image, uint32_t length, uint32_t frequency) {
  if (!image && length > 0) {
    qbl_fail(QBL_ERROR_ARGUMENT, "No module image given");
    return false;
  }
  if (!frequency_ok(frequency)) return false;
  qbl_InitReplayer();
  return true;
}

static void release(const unsigned char *image, int16_t owned) {
  if (owned) free(const_cast<unsigned char *>(image));
}

qbl_tune *qbl_load_ahx(const unsigned char *image, uint32_t length, int32_t stereo_mode,
                       uint32_t frequency, int16_t owned) {
  qbl_tune *t = load_arguments_ok(image, length, frequency)
                    ? parse_module(image, length, stereo_mode, frequency, ahx_format)
                    : nullptr;
  release(image, owned);
  return t;
}

qbl_tune *qbl_reset(const unsigned char *image, uint32_t length, int32_t stereo_mode,
                    uint32_t frequency, int16_t owned) {
  if (!load_arguments_ok(image, length, frequency)) {
    release(image, owned);
    return nullptr;
  }
  if (length >= 4 && memcmp(image, ahx_magic, 3) == 0 && qbl_get(image, qbl_hdr_version) < ahx_versions)
    return qbl_load_ahx(image, length, stereo_mode, frequency, owned);
  qbl_tune *t = nullptr;
  if (length >= 4 && memcmp(image, qbl_magic, 3) == 0 && qbl_get(image, qbl_hdr_version) == 0)
    t = parse_module(image, length, stereo_mode, frequency, qbl_format);
  else
    refuse();
  release(image, owned);
  return t;
}

qbl_tune *qbl_LoadTune(const char *filename, uint32_t frequency, int32_t stereo_mode) {
  if (!filename) {
    qbl_fail(QBL_ERROR_ARGUMENT, "No file name given");
    return nullptr;
  }
  if (!frequency_ok(frequency)) return nullptr;
  FILE *f = fopen(filename, "rb");
  if (!f) {
    qbl_fail(QBL_ERROR_FILE, "Cannot open file");
    return nullptr;
  }
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || (unsigned long)size > 0xFFFFFFFFul || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    qbl_fail(QBL_ERROR_FILE, "Unable to read from file!");
    return nullptr;
  }
  // One byte at least, so that an empty file is refused as a module rather
  // than mistaken for a failed allocation.
  unsigned char *buf = (unsigned char *)malloc(size ? (size_t)size : 1);
  if (!buf) {
    fclose(f);
    qbl_fail(QBL_ERROR_MEMORY, "Out of memory!");
    return nullptr;
  }
  size_t got = fread(buf, 1, (size_t)size, f);
  fclose(f);
  if (got != (size_t)size) {
    free(buf);
    qbl_fail(QBL_ERROR_FILE, "Unable to read from file!");
    return nullptr;
  }
  return qbl_reset(buf, (uint32_t)size, stereo_mode, frequency, 1);
}

void qbl_FreeTune(qbl_tune *tune) { free(tune); }

// --- Subsong start -------------------------------------------------------------

void qbl_reset_some_stuff(qbl_tune *tune) {
  for (int i = 0; i < 16; i++) {
    qbl_voice &v = tune->voices[i];
    // Everything is cleared except what the next trigger rewrites before
    // reading (instrument, wave_src), the pans and the buffers' last bytes.
    const qbl_instrument *instrument = v.instrument;
    const int8_t *wave_src = v.wave_src;
    int32_t pan = v.pan, set_pan = v.set_pan;
    int32_t mul_left = v.pan_mul_left, mul_right = v.pan_mul_right;
    int8_t voice_last = v.voice_buffer[640], ring_last = v.ring_buffer[640];
    memset(&v, 0, sizeof v);
    v.instrument = instrument;
    v.wave_src = wave_src;
    v.pan = pan;
    v.set_pan = set_pan;
    v.pan_mul_left = mul_left;
    v.pan_mul_right = mul_right;
    v.voice_buffer[640] = voice_last;
    v.ring_buffer[640] = ring_last;

    v.sample_step = 1;
    v.index = (uint8_t)i;
    v.audio_src = v.voice_buffer;
    v.noise_seed = 640;
    v.master_volume = 64;
    v.track_on = 1;
  }
  // Every voice reads its cleared voice_buffer straight until its first
  // waveform.
  if (tune->state)
    memset(tune->state->wide, 0, sizeof tune->state->wide);
}

int qbl_InitSubsong(qbl_tune *tune, unsigned n) {
  if (!tune) return qbl_fail(QBL_ERROR_ARGUMENT, "No tune given");
  if (n > tune->subsong_count) {
    char why[64];
    snprintf(why, sizeof why, "No subsong %u: the tune has %u besides the main song", n,
             (unsigned)tune->subsong_count);
    return qbl_fail(QBL_ERROR_ARGUMENT, why);
  }
  tune->subsong = (int16_t)n;
  tune->position = (int16_t)(n == 0 ? 0 : tune->subsongs[n - 1]);
  tune->tempo = 6;
  tune->new_position = 1;
  tune->next_position = 0;
  tune->position_break = 0;
  tune->row = 0;
  tune->next_row = 0;
  tune->row_wait = 0;
  tune->song_end = 0;
  tune->frame_count = 0;
  for (int i = 0; i < 16; i++) {
    qbl_voice &v = tune->voices[i];
    // Left, right, right, left, repeated.
    int32_t p = (i % 4 == 0 || i % 4 == 3) ? tune->pan_left : tune->pan_right;
    v.pan = v.set_pan = p;
    v.pan_mul_left = qbl_panning_left[p];
    v.pan_mul_right = qbl_panning_right[p];
  }
  qbl_reset_some_stuff(tune);
  if (tune->state) {
    tune->state->irqs = 0;
    tune->state->pending = 0;
    qbl_publish_status(tune);
  }
  qbl_succeed();
  return 1;
}
