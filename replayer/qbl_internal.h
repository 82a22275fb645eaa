// The replayer's inner steps: what qbl_InitSubsong and qbl_DecodeFrame are
// made of. Internal to replayer/ and to this project's tests and tools that
// drive a tune one replayer frame at a time; programs that only play use
// qbl_replay.h.
#pragma once

#include "qbl_replay.h"
#include "qbl_tables.h"

#include <atomic>
#include <cstddef>

// --- The library's own part of a tune ------------------------------------------

// The status words a qbl_status is made of, in its field order.
constexpr int qbl_status_words = 8 + 3 * 16;

// Lives in the tune's block after the module data, followed by a copy of
// the module image (for lengths measured on a fresh copy).
struct qbl_tune_state {
  // The tune's own volume 0..16, or -1: the global one.
  std::atomic<int> volume{-1};
  // The clock of the qbl_Render calls: replayer frames started since the
  // subsong start, and sample frames of the last one not yet mixed.
  uint64_t irqs = 0;
  uint32_t pending = 0;
  // The status snapshot, written by the decoding thread under a sequence
  // count (odd while it writes) and read by any thread.
  std::atomic<uint32_t> sequence{0};
  std::atomic<int32_t> status[qbl_status_words];
  const uint8_t *image = nullptr;
  uint32_t image_length = 0;
  // Per voice, 1 when its audio_src is 128 bytes of whole cycles, which
  // the mixer reads as a loop (a triangle, sawtooth or square: see
  // qbl_wide_cycle); 0 when it is 640 bytes read straight (a noise window,
  // or the cleared voice_buffer). A ring_src is always 128 such bytes.
  // Every such loop is followed by its first qbl_wide_pad bytes again.
  uint8_t wide[16] = {};
  // Per voice, its square as the mixer reads it: square_buffer and its
  // first qbl_wide_pad bytes again.
  int8_t square_loop[16][qbl_wide_stride] = {};
};

// Bytes the state and the image copy add to a tune block (aligned).
size_t qbl_state_size(uint32_t image_length);
// Builds the state at `at` (aligned for it) with a copy of the image.
qbl_tune_state *qbl_state_init(void *at, const uint8_t *image, uint32_t length);

// Publishes the tune's song clock and channels for qbl_GetStatus.
void qbl_publish_status(qbl_tune *tune);

// The volume the mixer applies to the tune now, 0..16.
int qbl_volume_of(const qbl_tune *tune);

// Set the calling thread's last error; qbl_fail returns 0 for the caller
// to pass on.
int qbl_fail(int code, const char *message);
void qbl_succeed(void);

// Asks GCC for vector instructions at -O2 in the mixer's whole-block loops;
// the benchmarks build their reference loops with the same request. On
// x86-64 each such loop is made twice, for AVX2 and for the baseline, and
// the loader picks one by the processor (the integer results are the same).
// Not under the thread sanitizer: it instruments the functions that pick,
// which the loader runs before the sanitizer has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define MIX_VECTORIZE \
  __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"), target_clones("avx2", "default")))
#elif defined(__GNUC__) && !defined(__clang__)
#define MIX_VECTORIZE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define MIX_VECTORIZE
#endif

// --- Subsong start -----------------------------------------------------------

// Clears the playing state of all 16 voices (pans and buffers' last bytes
// stay). Called by qbl_InitSubsong.
void qbl_reset_some_stuff(qbl_tune *tune);

// --- Playback (audio thread) --------------------------------------------------

// One replayer frame: song clock, rows, per-frame processing, voice output.
void qbl_play_irq(qbl_tune *tune);

// Turns the voice's period and waveform into sample steps and the sources
// the mixer reads; *wide is the voice's entry of the tune state's wide.
void qbl_set_audio(qbl_voice *voice, double frequency, uint8_t *wide);

// Mixes `samples` output samples of all channels into left and right, at
// the output volume set by qbl_SetOutputVolume.
void qbl_mixchunk(qbl_tune *tune, int samples, int16_t *left, int16_t *right,
                  int stride);

// Applies the voice's step of the current row (notes, instrument, commands).
void qbl_process_step(qbl_tune *tune, qbl_voice *voice);

// Row commands acting before the instrument trigger (0, 5, 7, A, B, D, F, EC, ED).
void qbl_process_stepfx_1(qbl_tune *tune, qbl_voice *voice, int command, int param);

// Row commands that need the row's note (3, 5, 9); may consume *note_ref.
void qbl_process_stepfx_2(qbl_tune *tune, qbl_voice *voice, int command, int param,
                          int *note_ref);

// Row commands acting after instrument and note are set (1, 2, 4, C, E1, E2, E4, EA, EB).
void qbl_process_stepfx_3(qbl_tune *tune, qbl_voice *voice, int command, int param);

// One frame of a voice: envelope, slides, vibrato, sweeps, performance list.
void qbl_process_frame(qbl_tune *tune, qbl_voice *voice);

// One performance-list command (0..15; others do nothing), param 0..255.
void qbl_plist_command_parse(qbl_tune *tune, qbl_voice *voice, int command,
                             int param);
