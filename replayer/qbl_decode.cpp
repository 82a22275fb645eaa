// Playback: the steps of each row and their commands, the per-frame work of
// every voice (envelope, slides, vibrato, sweeps, performance list, ring
// modulation), the sample steps and buffers, and the mixer.
//
// Field arithmetic is signed 16-bit with 32-bit intermediates, as the
// records store it; right shifts of negative values are arithmetic.
#include "qbl_internal.h"
#include "qbl_tables.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// x86-64 reads whole cycles with byte shuffles where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_SHUFFLE 1
#include <immintrin.h>
#endif

// The mixer's read positions move through a loop of 640 bytes and wrap
// there (a noise window is 640 bytes; 640 is a whole number of every cycle).
static const uint32_t buffer_wrap = 640u << 16;  // 0x2800000

// Period-to-step numerator: the 3 546 897 Hz period clock in 16.16.
static const float step_clock = 3546897.0f * 65536.0f;

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The listener's volume 0..16, written by any thread and read by the mixer
// once per call; one word, so relaxed order is enough.
static std::atomic<int> output_volume{16};

void qbl_SetOutputVolume(int volume) { output_volume.store(clampi(volume, 0, 16), std::memory_order_relaxed); }

int qbl_volume_of(const qbl_tune *t) {
  const int own = t->state ? t->state->volume.load(std::memory_order_relaxed) : -1;
  return own >= 0 ? own : output_volume.load(std::memory_order_relaxed);
}

static int channel_count(const qbl_tune *t) { return t->channels < 16 ? t->channels : 16; }

static void set_pan(qbl_voice *v, int pos) {
  v->pan = pos;
  v->pan_mul_left = qbl_panning_left[pos];
  v->pan_mul_right = qbl_panning_right[pos];
}

// Pan commands map 0x80 to hard left, 0x00 to the centre, 0x7F to hard right.
static int pan_from_param(int p) { return p < 128 ? p + 128 : p - 128; }

// The wave set of a filter position. Position 0 (a voice that has never
// been triggered) and anything else outside 1..63 read the plain set.
static const int8_t *wave_set(int filter_pos) {
  int set = filter_pos >= 1 && filter_pos <= 63 ? filter_pos - 1 : qbl_plain_set;
  return qbl_waves + set * qbl_set_size;
}

// ---- Row steps -------------------------------------------------------------

// Loads the instrument into the voice; see the field comments in the header
// for what each counter means.
static void trigger(qbl_voice *v, const qbl_instrument *in) {
  v->instrument_volume = 64;
  v->slide_target = v->slide_offset = v->slide_speed = 0;
  set_pan(v, v->set_pan);

  v->sustain_frames = in->sustain_frames;
  v->attack_frames = in->attack_frames;
  v->decay_frames = in->decay_frames;
  v->release_frames = in->release_frames;
  v->adsr_volume = 0;
  v->instrument = in;
  v->sample_pos = 0;
  // A zero-length phase is skipped by the envelope, so its delta is unused:
  // 0 keeps the division away.
  v->attack_delta = (int16_t)(in->attack_frames ? in->attack_volume * 256 / in->attack_frames : 0);
  v->decay_delta = (int16_t)(in->decay_frames
                                 ? (in->decay_volume - in->attack_volume) * 256 / in->decay_frames
                                 : 0);
  v->release_delta = (int16_t)(in->release_frames
                                   ? (in->release_volume - in->decay_volume) * 256 / in->release_frames
                                   : 0);

  const int L = in->wave_length;
  v->wave_length = (uint16_t)L;
  v->note_volume = in->init_volume;

  v->vibrato_index = 0;
  v->vibrato_offset = 0;
  v->vibrato_delay = in->vibrato_delay;
  v->vibrato_depth = in->vibrato_depth;
  v->vibrato_speed = in->vibrato_speed;

  v->hardcut_release = in->hardcut_release;
  v->hardcut_frames = in->hardcut_frames;

  v->square_on = v->square_wait = v->square_slide_in = v->square_hold = 0;
  int a = in->square_lower >> (5 - L), b = in->square_upper >> (5 - L);
  v->square_lower = (int16_t)(a < b ? a : b);
  v->square_upper = (int16_t)(a < b ? b : a);

  v->filter_on = v->filter_wait = v->filter_slide_in = v->filter_hold = 0;
  v->filter_speed = in->filter_speed;
  a = in->filter_lower % 128;
  b = in->filter_upper % 128;
  v->filter_lower = (int16_t)(a < b ? a : b);
  v->filter_upper = (int16_t)(a < b ? b : a);
  v->filter_pos = 32;

  v->plist_pos = 0;
  v->plist_wait = 0;
  v->plist_speed = in->plist_speed;
  v->plist = in;

  v->ring_src = nullptr;
  v->ring_pos = 0;
  v->ring_new_period = 0;
  v->ring_on = 0;
}

// Tone portamento toward note n (3xx, and the slide half of 5xx). Notes
// above 60 fit the step byte but not qbl_period_tab: they slide to note 60.
static void tone_portamento(qbl_voice *v, int p, int *n) {
  if (p) v->slide_speed = (int16_t)p;
  if (*n) {
    int d = qbl_period_tab[clampi(v->note, 0, 60)] - qbl_period_tab[clampi(*n, 0, 60)];
    if (d + v->slide_offset != 0) v->slide_target = (int16_t)-d;
    *n = 0;
  }
  v->slide_on = 1;
  v->slide_to_target = 1;
}

void qbl_process_stepfx_1(qbl_tune *t, qbl_voice *v, int command, int param) {
  const int x = param >> 4, y = param & 15;
  switch (command) {
    case 0x0:  // 0y: hundreds of the next B jump
      if (y >= 1 && y <= 9) t->next_position = (uint16_t)y;
      break;
    case 0x5:  // 5xy: volume slide half (the portamento half is pass 2)
    case 0xA:  // Axy: volume slide, up x and down y per frame
      v->vol_slide_up = (int16_t)x;
      v->vol_slide_down = (int16_t)y;
      break;
    case 0x7:  // 7xx: pan, kept for later triggers
      v->set_pan = pan_from_param(param);
      set_pan(v, v->set_pan);
      break;
    case 0xB:  // Bxy: jump to position (hundreds) * 100 + decimal xy
      t->next_position = (uint16_t)(t->next_position * 100 + 10 * x + y);
      t->position_break = 1;
      if (t->position >= t->next_position) t->song_end = 1;
      break;
    case 0xD:  // Dxy: next position, starting at decimal row xy
      t->next_row = (uint16_t)(10 * x + y);
      t->next_position = (uint16_t)(t->position + 1);
      t->position_break = 1;
      if (t->next_row >= t->track_length) t->next_row = 0;
      break;
    case 0xE:
      if (x == 0xC) {  // ECy: note cut after y frames, silencing at once
        if (y > 0 && y < t->tempo) {
          v->note_cut_wait = (int16_t)y;
          v->note_cut_on = 1;
          v->hardcut_release = 0;
        }
      } else if (x == 0xD) {  // EDy: play the row again after y frames
        if (v->note_delay_on) {
          v->note_delay_on = 0;
        } else if (y > 0 && y < t->tempo) {
          v->note_delay_wait = (int16_t)y;
          v->note_delay_on = 1;
        }
      }
      break;
    case 0xF:  // Fxx: tempo; 0 stops the row clock
      t->tempo = (int16_t)param;
      if (param == 0) t->song_end = 1;
      break;
    default:
      break;
  }
}

void qbl_process_stepfx_2(qbl_tune *t, qbl_voice *v, int command, int param, int *note_ref) {
  switch (command) {
    case 0x3:  // 3xx: tone portamento
    case 0x5:  // 5xy: tone portamento with the volume slide of pass 1
      tone_portamento(v, param, note_ref);
      break;
    case 0x9:  // 9xx: square wave of pulse width xx
      v->square_pos = (int16_t)(param >> (5 - v->wave_length));
      v->square_hold = 1;
      v->square_regen = 1;
      break;
    default:
      break;
  }
}

void qbl_process_stepfx_3(qbl_tune *t, qbl_voice *v, int command, int param) {
  const int x = param >> 4, y = param & 15;
  switch (command) {
    case 0x1:  // 1xx: portamento up
      v->slide_speed = (int16_t)-param;
      v->slide_on = 1;
      v->slide_to_target = 0;
      break;
    case 0x2:  // 2xx: portamento down
      v->slide_speed = (int16_t)param;
      v->slide_on = 1;
      v->slide_to_target = 0;
      break;
    case 0x4:  // 4xx: filter override
      if (param >= 0x01 && param <= 0x3F) {
        v->filter_hold = (int16_t)param;
      } else if (param >= 0x41 && param <= 0x7F) {
        v->filter_pos = (int16_t)(param - 0x40);
      }
      break;
    case 0xC:  // Cxx: note volume, global master volume, channel master volume
      if (param <= 64) {
        v->note_volume = (int16_t)param;
      } else if (param >= 80 && param <= 144) {
        for (int i = 0; i < channel_count(t); i++) t->voices[i].master_volume = (uint8_t)(param - 80);
      } else if (param >= 160 && param <= 224) {
        v->master_volume = (uint8_t)(param - 160);
      }
      break;
    case 0xE:
      switch (x) {
        case 0x1:  // E1y: fine slide up (sets the offset, does not add)
          v->slide_offset = (int16_t)-y;
          v->new_period = 1;
          break;
        case 0x2:  // E2y: fine slide down
          v->slide_offset = (int16_t)y;
          v->new_period = 1;
          break;
        case 0x4:  // E4y: vibrato depth
          v->vibrato_depth = (int16_t)y;
          break;
        case 0xA:  // EAy: fine volume up
          v->note_volume = (int16_t)(v->note_volume + y > 64 ? 64 : v->note_volume + y);
          break;
        case 0xB:  // EBy: fine volume down
          v->note_volume = (int16_t)(v->note_volume - y < 0 ? 0 : v->note_volume - y);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void qbl_process_step(qbl_tune *t, qbl_voice *v) {
  if (!v->track_on) return;
  v->vol_slide_up = v->vol_slide_down = 0;
  const qbl_step s = t->tracks[v->track][t->row];

  qbl_process_stepfx_1(t, v, s.command1 & 15, s.param1);
  qbl_process_stepfx_1(t, v, s.command2 & 15, s.param2);
  if (s.instrument && s.instrument <= t->instrument_count) trigger(v, &t->instruments[s.instrument]);
  v->slide_on = 0;

  int n = s.note;
  qbl_process_stepfx_2(t, v, s.command1 & 15, s.param1, &n);
  qbl_process_stepfx_2(t, v, s.command2 & 15, s.param2, &n);
  if (n) {
    v->note = (int16_t)n;
    v->new_period = 1;
  }
  qbl_process_stepfx_3(t, v, s.command1 & 15, s.param1);
  qbl_process_stepfx_3(t, v, s.command2 & 15, s.param2);
}

// ---- Frames ----------------------------------------------------------------

// Next state of the noise-offset generator.
static uint32_t next_noise_seed(uint32_t s) {
  uint32_t t = s + 0x222B98;
  uint32_t u = (t << 24) | (uint32_t)((int32_t)t >> 8);
  u += 0xBEFF3;
  u ^= 0x4B;
  u -= 0x1A4F;
  return u;
}

// Toggles a sweep on or off; on starts with a first step that may slide in.
static void toggle_sweep(int16_t &on, int16_t &init, int16_t &sign) {
  on ^= 1;
  init = on;
  sign = 1;
}

static void toggle_sweep(uint8_t &on, uint8_t &init, int16_t &sign) {
  on ^= 1;
  init = on;
  sign = 1;
}

// Ring modulation on with the given modulator waveform (0 triangle,
// 1 sawtooth) for a note parameter, or off for a parameter outside
// 1..60 and 129..188.
static void ring_command(qbl_voice *v, int p, int waveform) {
  if (p >= 1 && p <= 60) {
    v->ring_note = (int16_t)p;
    v->ring_fixed = 1;
  } else if (p >= 129 && p <= 188) {
    v->ring_note = (int16_t)(p - 128);
    v->ring_fixed = 0;
  } else {
    v->ring_src = nullptr;
    v->ring_note = 0;
    v->ring_fixed = 0;
    v->ring_on = 0;
    v->ring_wave = nullptr;
    return;
  }
  v->ring_new_period = 1;
  v->ring_waveform = (uint8_t)waveform;
  v->ring_on = 1;
}

void qbl_plist_command_parse(qbl_tune *t, qbl_voice *v, int command, int param) {
  const int x = param >> 4, y = param & 15;
  switch (command) {
    case 0x0:  // filter position, or the one a row's 4xx put on hold
      if (param >= 1 && param <= 63) {
        if (v->filter_hold) {
          v->filter_pos = v->filter_hold;
          v->filter_hold = 0;
        } else {
          v->filter_pos = (int16_t)param;
        }
        v->new_waveform = 1;
      }
      break;
    case 0x1:  // slide up: the period offset falls by p per frame
      v->plist_slide_on = 1;
      v->plist_slide_speed = (int16_t)param;
      break;
    case 0x2:  // slide down
      v->plist_slide_on = 1;
      v->plist_slide_speed = (int16_t)-param;
      break;
    case 0x3:  // square position, unless a row's 9xx claimed it
      if (v->square_hold) {
        v->square_hold = 0;
      } else {
        v->square_pos = (int16_t)(param >> (5 - v->wave_length));
      }
      break;
    case 0x4:  // sweep toggles: y square, x filter; F also turns the sweep down
      if (param == 0) {
        toggle_sweep(v->square_on, v->square_init, v->square_sign);
        break;
      }
      if (y) {
        toggle_sweep(v->square_on, v->square_init, v->square_sign);
        if (y == 0xF) v->square_sign = -1;
      }
      if (x) {
        toggle_sweep(v->filter_on, v->filter_init, v->filter_sign);
        if (x == 0xF) v->filter_sign = -1;
      }
      break;
    case 0x5:  // jump within the list
      v->plist_pos = (int16_t)param;
      break;
    case 0x7:  // ring modulation with a triangle
      ring_command(v, param, 0);
      break;
    case 0x8:  // ring modulation with a sawtooth
      ring_command(v, param, 1);
      break;
    case 0x9:  // pan until the next trigger
      set_pan(v, pan_from_param(param));
      break;
    case 0xC:  // note, instrument or master volume
      if (param <= 64) {
        v->note_volume = (int16_t)param;
      } else if (param >= 80 && param <= 144) {
        v->instrument_volume = (int16_t)(param - 80);
      } else if (param >= 160 && param <= 224) {
        v->master_volume = (uint8_t)(param - 160);
      }
      break;
    case 0xF:  // list speed
      v->plist_speed = (int16_t)param;
      v->plist_wait = (int16_t)param;
      break;
    default:
      break;
  }
}

// One frame of an envelope phase; on its last frame the level snaps to the
// phase's target, so truncated deltas never accumulate.
static void envelope_phase(qbl_voice *v, int16_t &frames, int delta, int target) {
  v->adsr_volume += delta;
  if (--frames <= 0) v->adsr_volume = target * 256;
}

// Moves a sweep position one step toward its sign, reversing at the limits;
// a sweep entering its range from outside passes the first limit it meets.
static void sweep_step(int16_t &pos, int16_t lower, int16_t upper, int16_t &sign, int16_t &slide_in) {
  if (pos == lower || pos == upper) {
    if (slide_in) {
      slide_in = 0;
    } else {
      sign = (int16_t)-sign;
    }
  }
  pos = (int16_t)(pos + sign);
}

static void sweep_init(int16_t pos, int16_t lower, int16_t upper, int16_t &sign, int16_t &slide_in) {
  if (pos <= lower) {
    sign = 1;
    slide_in = 1;
  } else if (pos >= upper) {
    sign = -1;
    slide_in = 1;
  }
}

// qbl_period_tab[n] for a note sum clamped to 0..60, bent by the offsets, then
// clamped to the playable range. The two stores mirror the 16-bit field.
static int16_t bent_period(int n, int fixed, int slide_offset, int more) {
  int16_t p = qbl_period_tab[clampi(n, 0, 60)];
  if (!fixed) p = (int16_t)(p + slide_offset);
  return (int16_t)clampi(p + more, 113, 3424);
}

// The phases of a voice's frame, in the order qbl_process_frame runs them.

// A row delayed by EDy plays once its wait has run out.
static void note_delay(qbl_tune *t, qbl_voice *v) {
  if (!v->note_delay_on) return;
  if (v->note_delay_wait <= 0) {
    qbl_process_step(t, v);
  } else {
    v->note_delay_wait--;
  }
}

// Hard cut: when the next row triggers an instrument, cut hardcut_frames
// frames before it.
static void hardcut_lookahead(const qbl_tune *t, qbl_voice *v) {
  if (!v->hardcut_frames) return;
  int r = t->row + 1;
  int next_inst = r < t->track_length ? t->tracks[v->track][r].instrument
                                      : t->tracks[v->next_track][0].instrument;
  if (!next_inst) return;
  if (v->note_cut_on) {
    v->hardcut_frames = 0;
  } else {
    int d = t->tempo - v->hardcut_frames;
    if (d < 0) d = 0;
    v->note_cut_on = 1;
    v->note_cut_wait = (int16_t)d;
    v->hardcut_length = (int16_t)(t->tempo - d);
  }
}

static void note_cut(qbl_voice *v) {
  if (!v->note_cut_on) return;
  if (v->note_cut_wait > 0) {
    v->note_cut_wait--;
    return;
  }
  v->note_cut_on = 0;
  if (!v->hardcut_release) {
    v->note_volume = 0;
  } else {
    // A cut armed with the row clock stopped (tempo 0), or by ECy on a
    // row whose trigger restored the release flag, has no length: it
    // then releases in one frame instead of dividing by zero.
    int len = v->hardcut_length > 0 ? v->hardcut_length : 1;
    v->release_delta = (int16_t)((v->instrument->release_volume * 256 - v->adsr_volume) / len);
    v->release_frames = (int16_t)len;
    v->attack_frames = v->decay_frames = v->sustain_frames = 0;
  }
}

// One envelope phase per frame.
static void envelope(qbl_voice *v) {
  const qbl_instrument *in = v->instrument;
  if (v->attack_frames) {
    envelope_phase(v, v->attack_frames, v->attack_delta, in->attack_volume);
  } else if (v->decay_frames) {
    envelope_phase(v, v->decay_frames, v->decay_delta, in->decay_volume);
  } else if (v->sustain_frames) {
    v->sustain_frames--;
  } else if (v->release_frames) {
    envelope_phase(v, v->release_frames, v->release_delta, in->release_volume);
  }
}

static void volume_slide(qbl_voice *v) {
  v->note_volume = (int16_t)clampi(v->note_volume + v->vol_slide_up - v->vol_slide_down, 0, 64);
}

static void period_slide(qbl_voice *v) {
  if (!v->slide_on) return;
  if (!v->slide_to_target) {
    v->slide_offset = (int16_t)(v->slide_offset + v->slide_speed);
    v->new_period = 1;
    return;
  }
  int diff = v->slide_offset - v->slide_target;
  if (!diff) return;
  int step = diff > 0 ? -v->slide_speed : v->slide_speed;
  // Overshooting the target (the sign flips) lands on it.
  if (((diff + step) ^ diff) >= 0) {
    v->slide_offset = (int16_t)(v->slide_offset + step);
  } else {
    v->slide_offset = v->slide_target;
  }
  v->new_period = 1;
}

static void vibrato(qbl_voice *v) {
  if (!v->vibrato_depth) return;
  if (v->vibrato_delay > 0) {
    v->vibrato_delay--;
    return;
  }
  v->vibrato_offset = (int16_t)((qbl_vib_tab[v->vibrato_index] * v->vibrato_depth) >> 7);
  v->new_period = 1;
  v->vibrato_index = (int16_t)((v->vibrato_index + v->vibrato_speed) & 63);
}

// The next entry of the instrument's performance list, when its wait is up.
static void performance_list(qbl_tune *t, qbl_voice *v) {
  if (!v->plist) return;
  const qbl_instrument *in = v->instrument;
  if (!in || v->plist_pos >= in->plist_length) {
    // The list is finished.
    if (v->plist_wait) {
      v->plist_wait--;
    } else {
      v->plist_slide_speed = 0;
    }
    return;
  }
  if (--v->plist_wait > 0) return;
  const qbl_plist_entry &e = in->plist_entries[v->plist_pos];
  v->plist_pos++;
  v->plist_wait = v->plist_speed;
  // Waveforms 5..7 name no source: the entry keeps the voice's.
  if (e.waveform >= 1 && e.waveform <= 4) {
    v->waveform = (uint8_t)(e.waveform - 1);
    v->new_waveform = 1;
    v->plist_slide_offset = 0;
    v->plist_slide_speed = 0;
  }
  v->plist_slide_on = 0;
  qbl_plist_command_parse(t, v, e.command[0], e.param[0]);
  qbl_plist_command_parse(t, v, e.command[1], e.param[1]);
  if (e.note) {
    v->new_period = 1;
    v->plist_note = e.note;
    v->fixed_note = (uint8_t)e.fixed;
  }
}

static void plist_slide(qbl_voice *v) {
  if (!v->plist_slide_on) return;
  v->plist_slide_offset = (int16_t)(v->plist_slide_offset - v->plist_slide_speed);
  if (v->plist_slide_offset) v->new_period = 1;
}

static void square_sweep(qbl_voice *v) {
  if (v->waveform != 2 || !v->square_on || --v->square_wait > 0) return;
  if (v->square_init) {
    v->square_init = 0;
    sweep_init(v->square_pos, v->square_lower, v->square_upper, v->square_sign, v->square_slide_in);
  }
  sweep_step(v->square_pos, v->square_lower, v->square_upper, v->square_sign, v->square_slide_in);
  v->square_regen = 1;
  v->square_wait = v->instrument ? v->instrument->square_speed : 0;
}

// Speeds 0, 1 and 2 move 5, 4 and 3 positions every frame; speeds 3 and 4
// one position every frame, a speed s above 4 one every s - 3 frames.
static void filter_sweep(qbl_voice *v) {
  if (!v->filter_on || --v->filter_wait > 0) return;
  if (v->filter_init) {
    v->filter_init = 0;
    sweep_init(v->filter_pos, v->filter_lower, v->filter_upper, v->filter_sign, v->filter_slide_in);
  }
  int k = v->filter_speed < 3 ? 5 - v->filter_speed : 1;
  while (k--) sweep_step(v->filter_pos, v->filter_lower, v->filter_upper, v->filter_sign, v->filter_slide_in);
  v->filter_pos = (int16_t)clampi(v->filter_pos, 1, 63);
  v->new_waveform = 1;
  v->filter_wait = (int16_t)(v->filter_speed - 3 > 1 ? v->filter_speed - 3 : 1);
}

// Sixteen bytes as one vector, for the square's build.
typedef int8_t byte_vector __attribute__((vector_size(16)));

// The even bytes of a, then those of b.
static inline byte_vector even_bytes(byte_vector a, byte_vector b) {
#ifdef __clang__
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
#else
  return __builtin_shuffle(a, b, byte_vector{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30});
#endif
}

// Every (32 >> L)-th of a square's 128 bytes, its cycle of 4 << L samples,
// repeated over the 128 bytes of out. Each halving keeps the even bytes of
// two vectors; once one vector is left it halves itself, which repeats the
// shorter cycle within it. L is a constant, so the vectors stay in
// registers.
template <int L>
static void square_cycle(const int8_t *src, int8_t *out) {
  byte_vector v[8];
  memcpy(v, src, sizeof v);
  int n = 8;
#pragma GCC unroll 5
  for (int stride = 32 >> L; stride > 1; stride /= 2) {
    if (n == 1) {
      v[0] = even_bytes(v[0], v[0]);
    } else {
      n /= 2;
#pragma GCC unroll 4
      for (int i = 0; i < n; i++) v[i] = even_bytes(v[2 * i], v[2 * i + 1]);
    }
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; i++) memcpy(out + 16 * i, &v[i & (n - 1)], 16);
}

static void square_cycle(const int8_t *src, int wave_length, int8_t *out) {
  switch (wave_length) {
    case 0: square_cycle<0>(src, out); break;
    case 1: square_cycle<1>(src, out); break;
    case 2: square_cycle<2>(src, out); break;
    case 3: square_cycle<3>(src, out); break;
    case 4: square_cycle<4>(src, out); break;
    default: square_cycle<5>(src, out); break;
  }
}

// A square voice, or one whose pulse width changed, samples its square
// anew into square_buffer and the mixer's copy of it.
static void square_rebuild(qbl_tune *t, qbl_voice *v) {
  if (v->waveform != 2 && !v->square_regen) return;
  const int L = v->wave_length;
  // Width on a 0..64 scale; a pulse and its complement sound alike. A
  // width past 64 folds below 0 and takes the narrowest square.
  int X = v->square_pos * (1 << (5 - L));
  if (X > 32) X = 64 - X;
  const int8_t *src = wave_set(v->filter_pos) + qbl_square_start;
  if (X > 0) src += (X - 1) * 128;
  square_cycle(src, L, v->square_buffer);
  // The mixer's copy, its first bytes again after its end.
  int8_t *loop = t->state->square_loop[v - t->voices];
  memcpy(loop, v->square_buffer, qbl_wide_length);
  memcpy(loop + qbl_wide_length, v->square_buffer, qbl_wide_pad);
  t->waveforms[2] = loop;
  v->waveform = 2;
  v->new_waveform = 1;
  v->square_regen = 0;
}

// Noise takes a new window every frame.
static void noise_refresh(qbl_voice *v) {
  if (v->waveform == 3) v->new_waveform = 1;
}

// The modulator: the unfiltered triangle or sawtooth of the voice's length.
static void ring_waveform(const qbl_tune *t, qbl_voice *v) {
  if (!v->ring_on) return;
  if (v->ring_waveform >= 2) v->ring_waveform = 1;
  v->ring_wave = t->waveforms[v->ring_waveform] + qbl_Offsets[v->wave_length];
}

static void waveform_source(const qbl_tune *t, qbl_voice *v) {
  if (!v->new_waveform) return;
  const int8_t *p = t->waveforms[v->waveform];
  if (v->waveform != 2) {
    p += wave_set(v->filter_pos) - wave_set(32);
    if (v->waveform < 2) {
      p += qbl_Offsets[v->wave_length];
    } else {
      // An even offset of at most 1278: 640 bytes stay inside the noise.
      p += v->noise_seed & 0x4FE;
      v->noise_seed = next_noise_seed(v->noise_seed);
    }
  }
  v->wave_src = p;
}

// The ring modulator's period and the voice's, from their notes and every
// bend.
static void periods(qbl_voice *v) {
  const int bend = v->plist_slide_offset + v->vibrato_offset;
  if (v->ring_wave) {
    int r = v->ring_fixed ? v->ring_note : v->ring_note + v->note + v->transpose - 1;
    v->ring_period = bent_period(r, v->ring_fixed, v->slide_offset, bend);
  }
  // Performance-list note 1 plays the row's note.
  int n = v->fixed_note ? v->plist_note : v->plist_note + v->note + v->transpose - 1;
  v->period = bent_period(n, v->fixed_note, v->slide_offset, bend);
}

static void output_level(qbl_voice *v) {
  v->out_volume = (int16_t)(((((v->note_volume * (v->adsr_volume >> 8)) >> 6) * v->instrument_volume) >> 6) *
                                v->master_volume >> 6);
}

void qbl_process_frame(qbl_tune *t, qbl_voice *v) {
  if (!v->track_on) return;
  note_delay(t, v);
  hardcut_lookahead(t, v);
  note_cut(v);
  envelope(v);
  volume_slide(v);
  period_slide(v);
  vibrato(v);
  performance_list(t, v);
  plist_slide(v);
  square_sweep(v);
  filter_sweep(v);
  square_rebuild(t, v);
  noise_refresh(v);
  ring_waveform(t, v);
  waveform_source(t, v);
  periods(v);
  output_level(v);
}

// ---- Voice output and mixing ----------------------------------------------

// 16.16 buffer advance per output sample for a period: a single-precision
// then a double-precision division, as the tunes were made with. A period
// of 0 (a ring step asked for before any ring period exists) is never
// played and gets the smallest step.
static uint32_t period_step(int period, double frequency) {
  if (period <= 0) return 1;
  double s = (double)(step_clock / (float)period) / frequency;
  uint32_t step = s < 4294967296.0 ? (uint32_t)s : 0xFFFFFFFFu;
  if (step > buffer_wrap) step -= buffer_wrap;
  return step ? step : 1;
}

void qbl_set_audio(qbl_voice *v, double frequency, uint8_t *wide) {
  if (!v->track_on) {
    v->mix_volume = 0;
    return;
  }
  v->mix_volume = (uint8_t)v->out_volume;
  if (v->new_period) {
    v->new_period = 0;
    v->sample_step = period_step(v->period, frequency);
  }
  // The mixer reads the waves where they are: a cycle as its 128-byte copy
  // of whole cycles, a noise window as its 640 bytes. A square is the
  // voice's own copy in the tune state, which is rebuilt only in a frame
  // that comes here afterwards.
  if (v->new_waveform) {
    const bool cycle = v->waveform != 3;
    v->audio_src = cycle && v->waveform != 2 ? qbl_wide_cycle(v->wave_src) : v->wave_src;
    *wide = cycle;
  }
  if (v->ring_new_period) {
    v->ring_new_period = 0;
    v->ring_step = period_step(v->ring_period, frequency);
  }
  if (v->ring_on) v->ring_src = qbl_wide_cycle(v->ring_wave);
}

// Output samples until a position at pos moving by step would reach the
// wrap point, counting the sample that crosses it.
static uint32_t run_length(uint32_t pos, uint32_t step) { return (buffer_wrap - 1 - pos) / step + 1; }

// The mixer works in blocks of up to mix_block output samples, in two
// passes per sounding voice: the first reads the voice's bytes (ring
// modulated where it is on), the second applies volume and pan to the
// whole block and adds it to the sums. The second pass is the same
// arithmetic for every sample, which the compiler turns into vector
// instructions (MIX_VECTORIZE).
static const int mix_block = 1024;

// One voice's read state during a call.
struct mix_reader {
  const int8_t *src, *ring;  // ring: null when ring modulation is off
  bool wide;                 // src is a 128-byte loop (qbl_tune_state::wide)
  uint32_t pos, step, rpos, rstep;
};

// Wraps whatever position has passed the end and measures the next run.
// Done as a run starts, not as one ends, so positions are stored back as
// they stand after the last sample, wrapped or not.
static uint32_t start_run(mix_reader &a) {
  if (a.pos >= buffer_wrap) a.pos -= buffer_wrap;
  uint32_t run = run_length(a.pos, a.step);
  if (a.ring) {
    if (a.rpos >= buffer_wrap) a.rpos -= buffer_wrap;
    uint32_t r = run_length(a.rpos, a.rstep);
    if (r < run) run = r;
  }
  return run;
}

// Where a position stands after samples >= 1 more: every position a sample
// is read at lies inside the loop (wrapped as its run starts), and the one
// after the last sample is stored as it stands, wrapped or not.
static uint32_t advanced(uint32_t pos, uint32_t step, int samples) {
  return (uint32_t)(((uint64_t)pos + (uint64_t)(samples - 1) * step) % buffer_wrap) + step;
}

// The positions after `samples` more samples, as reading them sample by
// sample would leave them; a silent voice moves so too.
static void advance_voice(mix_reader &a, int samples) {
  if (samples <= 0) return;
  a.pos = advanced(a.pos, a.step, samples);
  if (a.ring) a.rpos = advanced(a.rpos, a.rstep, samples);
}

// A 128-byte loop read through a 32-bit phase whose top 7 bits are the
// byte index: pos << 9 keeps every fraction bit, and the phase wraps with
// the loop by itself. 640 and 128 are both whole numbers of every cycle, so
// the byte it gives is the one a 640-byte loop of the same cycles holds at
// pos.
static const int wide_shift = 9;
static const int wide_index = 16 + wide_shift;  // 32 - 7: the top 7 bits

// `samples` bytes of a 128-byte loop (ring modulated when ring is not
// null) one by one, from 32-bit phases.
static void read_wide_bytes(const int8_t *src, const int8_t *ring, uint32_t phase, uint32_t step,
                            uint32_t rphase, uint32_t rstep, int samples, int16_t *out) {
  if (!ring) {
#pragma GCC unroll 4
    for (int i = 0; i < samples; i++, phase += step) out[i] = src[phase >> wide_index];
  } else {
#pragma GCC unroll 4
    for (int i = 0; i < samples; i++, phase += step, rphase += rstep)
      out[i] = (int16_t)((ring[rphase >> wide_index] * src[phase >> wide_index]) >> 7);
  }
}

#ifdef WIDE_SHUFFLE
// Sixteen samples at a time with one byte shuffle per wave. While the
// step is under a byte, the 16 bytes a block reads lie within the 16 from
// its first one; the shuffle picks them by their offsets from it, which
// the four vectors `offset` (j x step for j = 0..15) give from the phase's
// fraction.
struct wide_block {
  __m128i offset[4];
};

__attribute__((target("ssse3"))) static wide_block block_offsets(uint32_t step) {
  // Each vector is the one before plus 4 x step (a loop of products here
  // cost as much as a tenth of a worst-case voice's reading).
  wide_block b;
  const __m128i four = _mm_set1_epi32((int)(4 * step));
  b.offset[0] = _mm_setr_epi32(0, (int)step, (int)(2 * step), (int)(3 * step));
  for (int k = 1; k < 4; k++) b.offset[k] = _mm_add_epi32(b.offset[k - 1], four);
  return b;
}

// The block's 16 bytes of the loop: one shuffle of the 16 from its first
// byte, by their offsets from it (under 16: the step is under a byte).
// Those 16 bytes are always the ones that follow in the loop, as the
// loop's first bytes follow its end (qbl_wide_pad).
__attribute__((target("ssse3"), always_inline)) static inline __m128i block_bytes(const int8_t *loop, uint32_t phase,
                                                                               uint32_t step, const wide_block &b) {
  const __m128i f = _mm_set1_epi32((int)(phase & ((1u << wide_index) - 1)));
  auto at = [&](int k) { return _mm_srli_epi32(_mm_add_epi32(f, b.offset[k]), wide_index); };
  const __m128i offset = _mm_packus_epi16(_mm_packs_epi32(at(0), at(1)), _mm_packs_epi32(at(2), at(3)));
  return _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(loop + (phase >> wide_index))), offset);
}

// Steps under a byte only. The last block is whole: out has room for 15
// samples past `samples`.
__attribute__((target("ssse3"))) static void read_wide_shuffled(const int8_t *src, const int8_t *ring,
                                                                uint32_t phase, uint32_t step, uint32_t rphase,
                                                                uint32_t rstep, int samples, int16_t *out) {
  const wide_block sb = block_offsets(step), rb = block_offsets(rstep);
  for (int i = 0; i < samples; i += 16, phase += 16 * step, rphase += 16 * rstep) {
    const __m128i s = block_bytes(src, phase, step, sb);
    // Sign-extended to 16 bits: each byte in the high half, shifted down.
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(s, s), 8), hi = _mm_srai_epi16(_mm_unpackhi_epi8(s, s), 8);
    if (ring) {
      // The product of two bytes fits 16 bits.
      const __m128i r = block_bytes(ring, rphase, rstep, rb);
      lo = _mm_srai_epi16(_mm_mullo_epi16(lo, _mm_srai_epi16(_mm_unpacklo_epi8(r, r), 8)), 7);
      hi = _mm_srai_epi16(_mm_mullo_epi16(hi, _mm_srai_epi16(_mm_unpackhi_epi8(r, r), 8)), 7);
    }
    _mm_storeu_si128((__m128i *)(out + i), lo);
    _mm_storeu_si128((__m128i *)(out + i + 8), hi);
  }
}

// Two blocks at once with AVX2, one in each 128-bit half (its byte shuffle
// picks within each half), each from the 16 bytes from its first byte as
// block_bytes does. The halves' phases stay in one vector, so the
// fractions and offsets of both are one vector's work.
struct wide_pair {
  __m256i offset[4];  // j x step for j = 0..15, in both halves
  __m256i phases;     // the two blocks' phases, each in all four words of its half
  __m256i advance;    // 32 x step: from one pair of blocks to the next
};

__attribute__((target("avx2"), always_inline)) static inline wide_pair pair_start(uint32_t phase, uint32_t step) {
  wide_pair p;
  const wide_block b = block_offsets(step);
  for (int k = 0; k < 4; k++) p.offset[k] = _mm256_broadcastsi128_si256(b.offset[k]);
  p.phases = _mm256_add_epi32(_mm256_set1_epi32((int)phase),
                              _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_set1_epi32((int)(16 * step)), 1));
  p.advance = _mm256_set1_epi32((int)(32 * step));
  return p;
}

// Four bytes' offsets from their block's first byte, as 32-bit words.
__attribute__((target("avx2"), always_inline)) static inline __m256i pair_offsets(__m256i fraction, __m256i offset) {
  return _mm256_srli_epi32(_mm256_add_epi32(fraction, offset), wide_index);
}

// The 32 bytes of the pair of blocks at p.phases, whose first one is at
// phase.
__attribute__((target("avx2"), always_inline)) static inline __m256i pair_bytes(const int8_t *loop, uint32_t phase,
                                                                               uint32_t step, const wide_pair &p) {
  const __m128i low = _mm_loadu_si128((const __m128i *)(loop + (phase >> wide_index)));
  const __m128i high = _mm_loadu_si128((const __m128i *)(loop + ((phase + 16 * step) >> wide_index)));
  const __m256i fraction = _mm256_and_si256(p.phases, _mm256_set1_epi32((1 << wide_index) - 1));
  const __m256i offset = _mm256_packus_epi16(
      _mm256_packs_epi32(pair_offsets(fraction, p.offset[0]), pair_offsets(fraction, p.offset[1])),
      _mm256_packs_epi32(pair_offsets(fraction, p.offset[2]), pair_offsets(fraction, p.offset[3])));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), offset);
}

// read_wide_shuffled two blocks at a time; the same bytes.
__attribute__((target("avx2"))) static void read_wide_paired(const int8_t *src, const int8_t *ring, uint32_t phase,
                                                             uint32_t step, uint32_t rphase, uint32_t rstep,
                                                             int samples, int16_t *out) {
  const wide_block sb = block_offsets(step), rb = block_offsets(rstep);
  wide_pair sp = pair_start(phase, step), rp = pair_start(rphase, rstep);
  int i = 0;
  for (; i + 16 < samples; i += 32, phase += 32 * step, rphase += 32 * rstep) {
    const __m256i s = pair_bytes(src, phase, step, sp);
    __m256i lo = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(s)), hi = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(s, 1));
    if (ring) {
      const __m256i r = pair_bytes(ring, rphase, rstep, rp);
      lo = _mm256_srai_epi16(_mm256_mullo_epi16(lo, _mm256_cvtepi8_epi16(_mm256_castsi256_si128(r))), 7);
      hi = _mm256_srai_epi16(_mm256_mullo_epi16(hi, _mm256_cvtepi8_epi16(_mm256_extracti128_si256(r, 1))), 7);
      rp.phases = _mm256_add_epi32(rp.phases, rp.advance);
    }
    sp.phases = _mm256_add_epi32(sp.phases, sp.advance);
    _mm256_storeu_si256((__m256i *)(out + i), lo);
    _mm256_storeu_si256((__m256i *)(out + i + 16), hi);
  }
  if (i < samples) {
    __m256i s = _mm256_cvtepi8_epi16(block_bytes(src, phase, step, sb));
    if (ring) s = _mm256_srai_epi16(_mm256_mullo_epi16(s, _mm256_cvtepi8_epi16(block_bytes(ring, rphase, rstep, rb))), 7);
    _mm256_storeu_si256((__m256i *)(out + i), s);
  }
}
#endif

// The voice's next `samples` bytes as read by the mixer, ring modulated
// ((ring x wave) >> 7, still within -128..128) when the ring is on. A
// 128-byte loop needs no wrap test at all; a 640-byte wave (a noise window)
// is read run by run, a run ending where it wraps, so its inner loop
// carries no wrap test either. Writes up to 15 samples past `samples`.
static void read_voice(mix_reader &a, int samples, int16_t *out) {
  const int8_t *src = a.src, *ring = a.ring;
  if (a.wide) {
    const uint32_t phase = a.pos << wide_shift, step = a.step << wide_shift;
    const uint32_t rphase = a.rpos << wide_shift, rstep = a.rstep << wide_shift;
#ifdef WIDE_SHUFFLE
    const uint32_t byte = 1u << wide_index;
    const bool shuffled = step < byte && (!ring || rstep < byte);
    if (shuffled && __builtin_cpu_supports("avx2"))
      read_wide_paired(src, ring, phase, step, rphase, rstep, samples, out);
    else if (shuffled && __builtin_cpu_supports("ssse3"))
      read_wide_shuffled(src, ring, phase, step, rphase, rstep, samples, out);
    else
#endif
      read_wide_bytes(src, ring, phase, step, rphase, rstep, samples, out);
    advance_voice(a, samples);
    return;
  }
  for (int k = 0; k < samples;) {
    uint32_t c = start_run(a);
    if (c > (uint32_t)(samples - k)) c = samples - k;
    int16_t *o = out + k;
    uint32_t pos = a.pos, step = a.step;
    if (!ring) {
#pragma GCC unroll 4
      for (uint32_t i = 0; i < c; i++, pos += step) o[i] = src[pos >> 16];
    } else {
      uint32_t rpos = a.rpos, rstep = a.rstep;
#pragma GCC unroll 4
      for (uint32_t i = 0; i < c; i++, pos += step, rpos += rstep)
        o[i] = (int16_t)((ring[(rpos >> 16) & 127] * src[pos >> 16]) >> 7);
      a.rpos = rpos;
    }
    a.pos = pos;
    k += (int)c;
  }
}

// Adds (or, for the first voice of a block, stores) one voice's samples to
// the sums: (s x volume) x pan >> 7 per side, the shift per voice, where the
// truncation happens. s x volume fits 16 bits (128 x 255), and so does pan.
template <bool First>
MIX_VECTORIZE static void add_voice(const int16_t *s, int samples, int16_t vol, int16_t pan_l,
                                    int16_t pan_r, int32_t *sum_l, int32_t *sum_r) {
  for (int i = 0; i < samples; i++) {
    const int16_t v = (int16_t)(s[i] * vol);
    const int32_t l = ((int32_t)v * pan_l) >> 7, r = ((int32_t)v * pan_r) >> 7;
    sum_l[i] = First ? l : sum_l[i] + l;
    sum_r[i] = First ? r : sum_r[i] + r;
  }
}

// The gain and the clip of one sum where the gain is at most 2^14: a sum
// holds at most 16 voices of 128 x 255 x 254 >> 7, under 2^20, so with
// sum = q x 4096 + r (0 <= r < 4096) (sum x g) >> 12 is exactly
// q x g + (r x g) >> 12, all in 32 bits. Narrow: the block's voices are
// known to keep |sum x g| within 32 bits, so the product is taken whole.
template <bool Narrow>
static inline int16_t gained(int32_t sum, int32_t g) {
  int32_t v;
  if (Narrow) {
    v = (sum * g) >> 12;
  } else {
    const int32_t q = sum >> 12, r = sum & 4095;
    v = q * g + ((r * g) >> 12);
  }
  v = v < -32768 ? -32768 : v;
  v = v > 32767 ? 32767 : v;
  return (int16_t)v;
}

// The last sounding voice of a block, where the gain is at most 2^14 and
// left and right are either arrays of their own (stride 2) or the two
// halves of interleaved stereo (stride 4, right = left + 1): adds the
// voice's samples to the sums and stores them gained and clipped in the
// same pass, so the sums are never written back and read again.
template <bool First, bool Interleaved, bool Narrow>
MIX_VECTORIZE static void add_voice_stored(const int16_t *s, int samples, int16_t vol, int16_t pan_l,
                                           int16_t pan_r, const int32_t *sum_l, const int32_t *sum_r,
                                           int32_t g, int16_t *left, int16_t *right) {
  for (int i = 0; i < samples; i++) {
    const int16_t v = (int16_t)(s[i] * vol);
    int32_t l = ((int32_t)v * pan_l) >> 7, r = ((int32_t)v * pan_r) >> 7;
    if (!First) l += sum_l[i], r += sum_r[i];
    if (Interleaved) {
      left[2 * i] = gained<Narrow>(l, g);
      left[2 * i + 1] = gained<Narrow>(r, g);
    } else {
      left[i] = gained<Narrow>(l, g);
      right[i] = gained<Narrow>(r, g);
    }
  }
}

template <bool First, bool Narrow>
static void add_voice_stored(const int16_t *s, int samples, int16_t vol, int16_t pan_l, int16_t pan_r,
                             const int32_t *sum_l, const int32_t *sum_r, int32_t g, int16_t *left,
                             int16_t *right, int stride) {
  if (stride == 4) {
    add_voice_stored<First, true, Narrow>(s, samples, vol, pan_l, pan_r, sum_l, sum_r, g, left, right);
  } else {
    add_voice_stored<First, false, Narrow>(s, samples, vol, pan_l, pan_r, sum_l, sum_r, g, left, right);
  }
}

template <bool First>
static void add_voice_stored(const int16_t *s, int samples, int16_t vol, int16_t pan_l, int16_t pan_r,
                             const int32_t *sum_l, const int32_t *sum_r, int32_t g, int16_t *left,
                             int16_t *right, int stride, bool narrow) {
  if (narrow) {
    add_voice_stored<First, true>(s, samples, vol, pan_l, pan_r, sum_l, sum_r, g, left, right, stride);
  } else {
    add_voice_stored<First, false>(s, samples, vol, pan_l, pan_r, sum_l, sum_r, g, left, right, stride);
  }
}

static int16_t saturate(int64_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Every voice sees the same sequence of positions as in a sample-by-sample
// mix, and integer sums do not depend on the order, so the result is
// exactly that of mixing voice by voice within each sample.
void qbl_mixchunk(qbl_tune *t, int samples, int16_t *left, int16_t *right, int stride) {
  // add_voice runs over whole vectors of 16: up to 15 sums and samples past
  // a block (read_voice may write 15 samples past it too). Those past the
  // first block are set once, so that every one it reads holds a number
  // (none of them is ever heard).
  int32_t sum_l[mix_block + 15], sum_r[mix_block + 15];
  int16_t voice_samples[mix_block + 15];
  const int first_block = clampi(samples, 0, mix_block);
  memset(voice_samples + first_block, 0, 15 * sizeof *voice_samples);
  mix_reader reader[16];
  const int n = channel_count(t);
  for (int i = 0; i < n; i++) {
    const qbl_voice &v = t->voices[i];
    reader[i] = {v.audio_src, v.ring_src, t->state->wide[i] != 0, v.sample_pos, v.sample_step, v.ring_pos,
                 v.ring_step};
  }

  // The listener's volume is read once per call: a call is at most 1/50 s,
  // so a change is heard within a frame.
  const int64_t g = (int64_t)qbl_volume_of(t) * t->mix_gain;
  // The last sounding voice stores the output itself where it can; many
  // loud channels can pass the 16-bit range: they clip rather than wrap.
  // |(s x volume) x pan >> 7| is at most volume x pan, so the sum of those
  // bounds every sum of the call.
  int last = -1;
  int64_t peak = 0;
  for (int i = 0; i < n; i++) {
    const qbl_voice &v = t->voices[i];
    if (!v.mix_volume) continue;
    last = i;
    peak += (int64_t)v.mix_volume * (v.pan_mul_left > v.pan_mul_right ? v.pan_mul_left : v.pan_mul_right);
  }
  const bool fused = last >= 0 && g <= 1 << 14 && (stride == 2 || (stride == 4 && right == left + 1));
  const bool narrow = peak * g <= INT32_MAX;
  char *lp = (char *)left, *rp = (char *)right;
  while (samples > 0) {
    int c = samples < mix_block ? samples : mix_block;
    const int whole = (c + 15) & ~15;
    bool stored = false;
    for (int i = 0; i < n; i++) {
      const qbl_voice &v = t->voices[i];
      if (v.mix_volume == 0) {
        advance_voice(reader[i], c);
        continue;
      }
      read_voice(reader[i], c, voice_samples);
      const int16_t vol = v.mix_volume, pl = (int16_t)v.pan_mul_left, pr = (int16_t)v.pan_mul_right;
      if (fused && i == last) {
        int16_t *l = (int16_t *)lp, *r = (int16_t *)rp;
        if (stored) {
          add_voice_stored<false>(voice_samples, c, vol, pl, pr, sum_l, sum_r, (int32_t)g, l, r, stride, narrow);
        } else {
          add_voice_stored<true>(voice_samples, c, vol, pl, pr, sum_l, sum_r, (int32_t)g, l, r, stride, narrow);
        }
      } else if (stored) {
        add_voice<false>(voice_samples, whole, vol, pl, pr, sum_l, sum_r);
      } else {
        add_voice<true>(voice_samples, whole, vol, pl, pr, sum_l, sum_r);
        stored = true;
      }
    }
    if (fused) {
      lp += stride * c;
      rp += stride * c;
    } else {
      if (!stored) {
        memset(sum_l, 0, c * sizeof *sum_l);
        memset(sum_r, 0, c * sizeof *sum_r);
      }
      for (int i = 0; i < c; i++) {
        *(int16_t *)lp = saturate((sum_l[i] * g) >> 12);
        *(int16_t *)rp = saturate((sum_r[i] * g) >> 12);
        lp += stride;
        rp += stride;
      }
    }
    samples -= c;
  }

  for (int i = 0; i < n; i++) {
    t->voices[i].sample_pos = reader[i].pos;
    t->voices[i].ring_pos = reader[i].rpos;
  }
}

void qbl_play_irq(qbl_tune *t) {
  const int n = channel_count(t);
  if (t->row_wait <= 0) {
    if (t->new_position) {
      int nx = t->position + 1;
      if (nx >= t->position_count) nx = 0;
      const qbl_position &cur = t->positions[t->position], &next = t->positions[nx];
      for (int i = 0; i < n; i++) {
        qbl_voice *v = &t->voices[i];
        v->track = cur.track[i];
        v->transpose = cur.transpose[i];
        v->next_track = next.track[i];
        v->next_transpose = next.transpose[i];
      }
      t->new_position = 0;
    }
    for (int i = 0; i < n; i++) qbl_process_step(t, &t->voices[i]);
    t->row_wait = t->tempo;
  }

  for (int i = 0; i < n; i++) qbl_process_frame(t, &t->voices[i]);
  t->frame_count++;

  if (t->tempo > 0 && --t->row_wait <= 0) {
    bool change = true;
    if (!t->position_break) {
      t->row++;
      if (t->row < t->track_length) {
        change = false;
      } else {
        t->next_position = (uint16_t)(t->position + 1);
        t->position_break = 1;
        t->next_row = 0;
      }
    }
    if (change) {
      t->row = (int16_t)t->next_row;
      t->position_break = 0;
      // Running off the end wraps to restart; so does a jump past the end,
      // which has no position to play.
      unsigned next = t->next_position;
      if (next >= t->position_count) {
        t->song_end = 1;
        next = t->restart;
      }
      t->position = (int16_t)next;
      t->new_position = 1;
      t->next_row = 0;
      t->next_position = 0;
    }
  }

  for (int i = 0; i < n; i++)
    qbl_set_audio(&t->voices[i], (double)t->frequency, &t->state->wide[i]);
}

void qbl_DecodeFrame(qbl_tune *t, int16_t *left, int16_t *right, int stride) {
  if (!t || !left || !right || stride < 2 || stride % 2) {
    qbl_fail(QBL_ERROR_ARGUMENT, !t ? "No tune given"
                                    : stride < 2 || stride % 2 ? "The stride must be even and at least 2"
                                                               : "No output buffer given");
    return;
  }
  const unsigned m = t->speed_multiplier;
  const unsigned s = t->frequency / 50 / m;
  for (unsigned k = 0; k < m; k++) {
    qbl_play_irq(t);
    qbl_publish_status(t);
    qbl_mixchunk(t, (int)s, (int16_t *)((char *)left + k * s * stride),
                 (int16_t *)((char *)right + k * s * stride), stride);
  }
  qbl_succeed();
}
