// The chip-synth replayer: loads QBL and AHX module images into one tune
// record and synthesises up to 16 channels into stereo, from 8-bit
// waveforms generated once. It needs only the C and C++ standard libraries,
// and this header is plain C: C programs and other languages bind it as
// they are (pkg-config's florisong-replayer links the shared library;
// `pkg-config --static` gives what the static archive needs besides).
//
// A tune is one heap block made by qbl_reset (or qbl_LoadTune) and released
// whole by qbl_FreeTune. One thread at a time decodes a tune (qbl_Render*,
// qbl_DecodeFrame; an audio callback may be that thread); a tune must not be
// reset, restarted, sought or freed while it decodes. qbl_GetStatus and the
// volume calls are safe from any thread at any time.
//
// Errors: a call that can fail returns 0, -1 or null and leaves a code and a
// one-line message in the calling thread's last error (qbl_GetLastError,
// qbl_GetLastErrorMessage); it clears them when it succeeds. The library
// prints nothing.
//
// The records: the fields of qbl_tune from `name` to `channels` and
// `mix_gain`, and the whole of qbl_plist_entry, qbl_position, qbl_step and
// qbl_instrument, are stable: they keep their meaning and offsets for this
// SONAME. The voices and the song clock's fields (`voices`, `tempo`,
// `row_wait`, `position`, `row`, ...) belong to the decoding thread: another
// thread reads the song through qbl_GetStatus. Callers never write a record.
//
// Units: "period" values are ticks of a 3 546 897 Hz clock per waveform
// sample (see qbl_period_tab); 8.8 levels carry 8 fraction bits; 16.16
// positions and steps carry 16.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qbl_plist_entry qbl_plist_entry;
typedef struct qbl_position qbl_position;
typedef struct qbl_step qbl_step;
typedef struct qbl_instrument qbl_instrument;
typedef struct qbl_voice qbl_voice;
typedef struct qbl_tune qbl_tune;

// One entry of an instrument's performance list (8 bytes).
struct qbl_plist_entry {
  uint8_t note;        // 0 = none, else 1..63
  uint8_t waveform;    // 0 keep, 1 triangle, 2 sawtooth, 3 square, 4 noise (5..7 select nothing)
  int16_t fixed;       // 1: note is absolute; 0: relative to the row's note
  uint8_t command[2];  // 0..15 each
  uint8_t param[2];    // 0..255 each
};

// One entry of the position list (32 bytes): what each channel plays.
// Only the first `channels` slots are filled.
struct qbl_position {
  uint8_t track[16];     // track number 0..255
  int8_t transpose[16];  // semitones added to the channel's notes
};

// One row of one track (6 bytes); an empty step is all zeros.
struct qbl_step {
  uint8_t note;        // 0 = none, 1..60
  uint8_t instrument;  // 0 = none, else instrument number
  uint8_t command1;    // 0..15
  uint8_t param1;      // 0..255
  uint8_t command2;    // 0..15
  uint8_t param2;      // 0..255
};

// An instrument (168 bytes). Envelope levels are 0..255, lengths in frames.
struct qbl_instrument {
  char name[128];             // NUL-terminated, at most 127 characters
  uint8_t init_volume;        // 0..64, note volume a trigger starts with
  uint8_t wave_length;        // L = 0..5: cycle of 4 * 2^L samples
  uint8_t filter_lower;       // lower limit of the filter sweep
  uint8_t filter_upper;       // upper limit of the filter sweep
  uint8_t filter_speed;       // 0..63
  uint8_t square_lower;       // lower limit of the pulse-width sweep, 1/64 steps
  uint8_t square_upper;       // upper limit of the pulse-width sweep
  uint8_t square_speed;       // frames between pulse-width steps
  uint8_t vibrato_delay;      // frames before vibrato starts
  uint8_t vibrato_speed;      // step through qbl_vib_tab per frame
  uint8_t vibrato_depth;      // 0..15
  uint8_t hardcut_release;    // 1: a hard cut fades through a release
  uint8_t hardcut_frames;     // 0..7 frames before the next triggering row; 0 = none
  int16_t attack_frames;      // attack length, >= 1 in a loaded tune
  int16_t attack_volume;      // level at the end of the attack, 0..255
  int16_t decay_frames;       // decay length, >= 1 in a loaded tune
  int16_t decay_volume;       // level at the end of the decay
  int16_t sustain_frames;     // frames the level is held
  int16_t release_frames;     // release length, >= 1 in a loaded tune
  int16_t release_volume;     // level at the end of the release
  // The performance list; a voice's `plist` points at this instrument while
  // the list plays.
  int16_t plist_speed;               // frames per entry
  int16_t plist_length;              // number of entries, 0..255
  qbl_plist_entry *plist_entries;    // the entries, inside the tune block
};

// One synthesised channel. Counters and flags are cleared by a subsong
// start (qbl_InitSubsong).
struct qbl_voice {
  int16_t track;              // track of the current position
  int16_t next_track;         // track of the following position (for hard cuts)
  int16_t transpose;          // transpose of the current position
  int16_t next_transpose;     // transpose of the following position
  int32_t adsr_volume;        // envelope level, 8.8
  int16_t attack_frames;      // attack frames left
  int16_t attack_delta;       // adsr_volume change per attack frame, 8.8
  int16_t decay_frames;       // decay frames left
  int16_t decay_delta;        // change per decay frame, 8.8
  int16_t sustain_frames;     // sustain frames left
  int16_t release_frames;     // release frames left
  int16_t release_delta;      // change per release frame, 8.8
  const qbl_instrument *instrument;  // instrument last triggered
  uint32_t sample_pos;        // 16.16 read position in the 640-byte loop of audio_src
  uint32_t sample_step;       // 16.16 advance per output sample
  int16_t plist_note;         // note set by the performance list
  int16_t note;               // note set by the track
  int16_t vibrato_offset;     // period offset from vibrato
  uint16_t wave_length;       // 0..5
  int16_t note_volume;        // 0..64
  int16_t instrument_volume;  // 0..64, 64 on every trigger
  uint8_t new_waveform;       // flag: reselect the source the mixer reads
  uint8_t waveform;           // 0 triangle, 1 sawtooth, 2 square, 3 noise
  uint8_t new_period;         // flag: recompute sample_step
  uint8_t mix_volume;         // volume the mixer uses (low 8 bits of out_volume)
  uint8_t square_regen;       // flag: rebuild square_buffer
  uint8_t square_hold;        // flag: skip the next plist square-position command
  uint8_t fixed_note;         // plist_note is absolute
  int16_t vol_slide_up;       // added to note_volume each frame
  int16_t vol_slide_down;     // subtracted each frame
  int16_t hardcut_frames;     // from the instrument; 0 disables the hard cut
  uint8_t hardcut_release;    // from the instrument
  int16_t hardcut_length;     // release length used by a hard cut
  uint8_t slide_on;           // period slide active
  int16_t slide_speed;        // change of slide_offset per frame
  int16_t slide_offset;       // period offset from slides
  int16_t slide_target;       // offset at which a tone portamento stops
  int16_t slide_to_target;    // 1: the slide is a tone portamento
  int16_t plist_slide_speed;  // subtracted from plist_slide_offset per frame
  int16_t plist_slide_offset; // period offset from performance-list slides
  uint8_t plist_slide_on;     // performance-list slide active
  int16_t vibrato_delay;      // frames left before vibrato starts
  int16_t vibrato_speed;      // qbl_vib_tab step per frame
  int16_t vibrato_index;      // 0..63
  int16_t vibrato_depth;      // 0..15
  int16_t square_on;          // pulse-width sweep active
  int16_t square_init;        // first sweep step pending
  int16_t square_wait;        // frames left until the next sweep step
  int16_t square_lower;       // sweep limits, scaled to the wave length
  int16_t square_upper;
  int16_t square_pos;         // pulse width, 1/64 steps scaled to the wave length
  int16_t square_sign;        // +1 or -1
  int16_t square_slide_in;    // moving into its range: ignores one limit hit
  uint8_t filter_on;          // filter sweep active
  uint8_t filter_init;        // first sweep step pending
  int16_t filter_wait;        // frames left until the next sweep step
  int16_t filter_speed;       // from the instrument
  int16_t filter_upper;       // sweep limits
  int16_t filter_lower;
  int16_t filter_pos;         // 1..63, 32 = unfiltered; selects wave set filter_pos - 1
  int16_t filter_sign;        // +1 or -1
  int16_t filter_slide_in;    // as square_slide_in
  int16_t filter_hold;        // position stored by a row command for the next plist filter command; 0 = none
  int16_t plist_pos;          // index of the next performance-list entry
  int16_t plist_speed;        // frames per entry
  int16_t plist_wait;         // frames left until the next entry
  const qbl_instrument *plist;  // instrument whose performance list plays, or null
  const int8_t *wave_src;     // waveform source chosen for this frame
  uint8_t note_delay_on;      // a delayed row is pending
  uint8_t note_cut_on;        // a note cut is pending
  int16_t note_delay_wait;    // frames left before the delayed row
  int16_t note_cut_wait;      // frames left before the cut
  int16_t period;             // final period, 113..3424
  int16_t out_volume;         // final volume
  uint32_t noise_seed;        // state of the noise-offset generator
  const int8_t *audio_src;    // what the mixer reads: wave_src, its 128-byte copy of whole cycles, or voice_buffer
  int8_t square_buffer[128];  // the square cycle built for this voice, repeated over the 128 bytes
  int8_t voice_buffer[641];   // zeros the mixer reads before the voice's first waveform
  uint8_t index;              // channel number 0..15
  uint8_t master_volume;      // 0..64
  uint8_t track_on;           // 1 after every reset; 0 silences and freezes the voice
  int32_t pan;                // pan position 0..255 (0 left, 128 centre, 255 right)
  int32_t set_pan;            // pan restored at each instrument trigger
  int32_t pan_mul_left;       // qbl_panning_left[pan], 0..254
  int32_t pan_mul_right;      // qbl_panning_right[pan], 0..254
  uint32_t ring_pos;          // 16.16 read position in the 640-byte loop of ring_src
  uint32_t ring_step;         // 16.16 advance per output sample
  const int8_t *ring_src;     // ring_wave's 128-byte copy of whole cycles while ring modulation is on, else null
  uint8_t ring_new_period;    // flag: recompute ring_step
  int16_t ring_note;          // ring-modulator note
  int16_t ring_period;        // ring-modulator period, 113..3424 (0 before the first)
  const int8_t *ring_wave;    // modulator cycle: unfiltered triangle or sawtooth of the voice's length
  uint8_t ring_on;            // ring modulation active
  uint8_t ring_waveform;      // 0 triangle, 1 sawtooth
  uint8_t ring_fixed;         // ring_note is absolute
  int8_t ring_buffer[641];    // unused (cleared at a subsong start); keeps the record's layout
  const int8_t *ring_filled;  // unused; keeps the record's layout
};

// A loaded module: header values, song clock, tracks, voices and output
// settings. Every pointer points into the same heap block or into the
// global wave tables.
struct qbl_tune {
  char name[128];               // module title, NUL-terminated
  int16_t subsong;              // subsong last started, 0 = main song
  uint32_t frequency;           // output rate in Hz
  double frequency_f;           // the same, as a double (not read during play)
  const int8_t *waveforms[4];   // unfiltered sources: [0] triangles, [1] sawtooths,
                                // [2] square of the voice in hand as the mixer reads it (set in
                                // play; the bytes of its square_buffer), [3] noise
  uint16_t restart;             // position after the last one, < position_count
  uint16_t position_count;      // 1..1000
  uint8_t speed_multiplier;     // 1..4 replayer frames per 1/50 s
  uint8_t track_length;         // rows per track, 0..64
  uint8_t track_max;            // highest stored track number
  uint8_t instrument_count;     // 0..64
  uint8_t subsong_count;        // subsongs besides the main song
  uint16_t next_position;       // position to go to at the next position change
  int32_t frame_count;          // replayer frames since the subsong started
  int16_t tempo;                // frames per row; 0 stops the row clock
  int16_t position;             // position playing (written by the audio thread)
  int16_t row_wait;             // frames left until the next row
  int16_t row;                  // row playing, 0..track_length-1 (audio thread)
  uint16_t next_row;            // row to start at after the next position change
  uint8_t new_position;         // flag: fetch tracks and transposes at the next row
  uint8_t position_break;       // flag: a position change is pending
  uint8_t song_end;             // flag: wrapped, jumped back or stopped; cleared by a subsong start
  uint16_t *subsongs;           // subsong_count start positions, each < position_count
  uint16_t channels;            // 4..16
  qbl_position *positions;      // position_count entries
  qbl_step tracks[256][64];     // tracks 0..track_max, rows 0..track_length-1 filled; rest empty
  qbl_instrument *instruments;  // instrument_count + 1 entries; [0] is never used
  qbl_voice voices[16];         // only the first `channels` are processed and mixed
  int32_t stereo_mode;          // 0..4, index into qbl_stereopan_left/right
  int32_t pan_left;             // pan of voices 0, 3, 4, 7, ... at a subsong start
  int32_t pan_right;            // pan of voices 1, 2, 5, 6, ...
  int32_t mix_gain;             // output gain, 256 = unity
  struct qbl_tune_state *state; // the library's own (clocks, status, volume); opaque
};

// --- Entry points ------------------------------------------------------------

// Builds the wave sets and panning tables, once per process: further calls,
// from any thread, find them built. The loaders call it themselves, so a
// program need not. Returns 1.
int qbl_InitReplayer(void);

// Output rates a tune can be loaded for, in Hz.
#define QBL_MIN_FREQUENCY 8000
#define QBL_MAX_FREQUENCY 192000

// Parses a QBL ("QBL", version 0) or AHX ("THX", version < 3) image of
// `length` bytes into a new tune started at subsong 0; returns it, or null
// with the reason in the last error ("Invalid file.", "Out of memory!").
// stereo_mode (0..4) is used by AHX only; frequency in Hz, QBL_MIN_FREQUENCY
// .. QBL_MAX_FREQUENCY (44100 gives 1/50 s frames of 882 samples).
// owned != 0: the image came from malloc and is freed before return, on
// every path; owned == 0: the image is never freed and may go once this
// returns.
qbl_tune *qbl_reset(const unsigned char *image, uint32_t length,
                    int32_t stereo_mode, uint32_t frequency, int16_t owned);

// The AHX half of qbl_reset: the same arguments, result and ownership rule,
// for images already known to be AHX.
qbl_tune *qbl_load_ahx(const unsigned char *image, uint32_t length,
                       int32_t stereo_mode, uint32_t frequency, int16_t owned);

// Reads a module file whole and loads it with qbl_reset; returns the tune,
// or null with the reason in the last error ("Cannot open file", "Unable to
// read from file!", or what qbl_reset says).
qbl_tune *qbl_LoadTune(const char *filename, uint32_t frequency,
                       int32_t stereo_mode);

// Releases a tune's block; null is ignored. Stop decoding it first.
void qbl_FreeTune(qbl_tune *tune);

// Starts subsong n (0 = main song) from row 0 and the render clock from 0:
// returns 1, or 0 (an error) and changes nothing when n > subsong_count.
int qbl_InitSubsong(qbl_tune *tune, unsigned n);

// Writes the next 1/50 s of sound: speed_multiplier * (frequency / 50 /
// speed_multiplier) samples to each of left and right (882 at 44 100 Hz, 880
// with a multiplier of 4); stride = bytes between output samples (2 for two
// arrays, 4 for one interleaved stereo buffer; at least 2, even). With a
// null tune or buffer or a bad stride it writes nothing and sets the error.
void qbl_DecodeFrame(qbl_tune *tune, int16_t *left, int16_t *right, int stride);

// Sets the output volume of every tune that has none of its own, 0 (silent)
// .. 16 (the module's own level, the start value); values outside are
// clamped. Safe from any thread, also while a tune decodes: it takes effect
// within 1/50 s.
void qbl_SetOutputVolume(int volume);

// --- Errors --------------------------------------------------------------------

enum {
  QBL_OK = 0,
  QBL_ERROR_ARGUMENT = 1,  // a null pointer, or a value out of its range
  QBL_ERROR_FILE = 2,      // a file that cannot be opened or read
  QBL_ERROR_FORMAT = 3,    // not a module this replayer plays
  QBL_ERROR_MEMORY = 4,    // out of memory
  QBL_ERROR_NOT_FOUND = 5  // a seek target the song never reaches
};

// The code of the calling thread's last call that can fail (QBL_OK when it
// succeeded), and its message ("" after success). The message is one line,
// except for a refused module whose counts are out of range: then the first
// line gives position count, track length and instrument count
// ("1200,64,10\nInvalid file."). The string stays valid until the thread's
// next call into the library.
int qbl_GetLastError(void);
const char *qbl_GetLastErrorMessage(void);

// --- Output --------------------------------------------------------------------

// Render the next `frames` sample frames (any number) of the tune as 16-bit
// or float (-1 .. 1) stereo, interleaved (left, right, left, ...) or into
// two arrays. Replayer frames (1/50 s / speed_multiplier) are cut where the
// block ends and go on in the next call, and their lengths follow the rate
// exactly: frame k ends at sample floor((k + 1) * frequency / (50 *
// speed_multiplier)), so no rate drifts. Returns frames, or -1 (an error,
// nothing written) for a null tune or buffer. These share one clock per
// tune; qbl_DecodeFrame has its own: use one or the other on a tune.
long qbl_RenderInt16(qbl_tune *tune, int16_t *interleaved, long frames);
long qbl_RenderInt16Planar(qbl_tune *tune, int16_t *left, int16_t *right, long frames);
long qbl_RenderFloat(qbl_tune *tune, float *interleaved, long frames);
long qbl_RenderFloatPlanar(qbl_tune *tune, float *left, float *right, long frames);

// The tune's own output volume, 0..16, or -1 to follow qbl_SetOutputVolume
// again (the start value); any other value is an error. Safe from any
// thread, also while the tune decodes. Returns 1, or 0 on error.
int qbl_SetTuneVolume(qbl_tune *tune, int volume);
// The volume the tune plays at now (its own, or the global one); -1 on error.
int qbl_GetTuneVolume(const qbl_tune *tune);

// --- Status, length and seeking -------------------------------------------------

typedef struct qbl_channel_status {
  int note;    // the row's note with the position's transpose, 1..60; 0 = none
  int period;  // the period sounding, 113..3424 (0 before the first note)
  int level;   // the volume the mixer applies, 0 (silent) .. 255
} qbl_channel_status;

typedef struct qbl_status {
  int subsong;         // subsong playing, 0 = main song
  int position;        // position of the row playing
  int row;             // row playing
  int tick;            // replayer frames of this row already played
  int tempo;           // replayer frames per row (0: the row clock stopped)
  int song_end;        // 1 once the song has wrapped, jumped back or stopped
  uint32_t frames;     // replayer frames since the subsong started
  int channels;        // channels in use; channel[] beyond them is zero
  qbl_channel_status channel[16];
} qbl_status;

// Copies a consistent snapshot of the song, as it stood after the last
// replayer frame decoded, into *out: safe from any thread while another
// decodes. Returns 1, or 0 on error.
int qbl_GetStatus(const qbl_tune *tune, qbl_status *out);

typedef struct qbl_length {
  uint64_t frames;        // sample frames until the song first comes back to a row it played
  double seconds;         // the same in seconds
  int64_t loop_frames;    // where it comes back to, in sample frames; -1: it stops instead
  double loop_seconds;    // the same in seconds; -1 when it stops
} qbl_length;

// The length of subsong n in the clock of the qbl_Render calls, measured on
// a copy: the tune itself is not touched (another thread may decode it).
// A song that stops its row clock (tempo 0) ends at the frame that stops
// it. Returns 1, or 0 on error (no such subsong, out of memory).
int qbl_GetSubsongLength(const qbl_tune *tune, unsigned n, qbl_length *out);

// Restart the current subsong and play silently up to a point, so that what
// is rendered next is exactly what playing from the start would give there:
// the first frame of row `row` of position `position` (the first time the
// song reaches it), or sample frame `frame` (seconds * frequency, rounded
// down) in the clock of the qbl_Render calls. Return 1, or 0 on error (a
// row the song does not reach before it comes back to one it played: the
// subsong is then left restarted).
int qbl_SeekRow(qbl_tune *tune, unsigned position, unsigned row);
int qbl_SeekFrame(qbl_tune *tune, uint64_t frame);
int qbl_SeekTime(qbl_tune *tune, double seconds);

#ifdef __cplusplus
}
#endif
