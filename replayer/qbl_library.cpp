// What a program that embeds the replayer calls besides loading and
// decoding: the last error, the status snapshot, output of any length and
// format with an exact clock, the per-tune volume, lengths and seeking.
#include "qbl_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// --- Errors --------------------------------------------------------------------

static thread_local int last_code = QBL_OK;
static thread_local char last_message[128];

int qbl_fail(int code, const char *message) {
  last_code = code;
  snprintf(last_message, sizeof last_message, "%s", message);
  return 0;
}

void qbl_succeed() {
  last_code = QBL_OK;
  last_message[0] = '\0';
}

int qbl_GetLastError() { return last_code; }
const char *qbl_GetLastErrorMessage() { return last_message; }

static int no_tune() { return qbl_fail(QBL_ERROR_ARGUMENT, "No tune given"); }

// --- The tune's state ------------------------------------------------------------

static size_t align_up(size_t n) {
  const size_t a = alignof(qbl_tune_state);
  return (n + a - 1) / a * a;
}

// Room for aligning the state, the state, then the image.
size_t qbl_state_size(uint32_t image_length) {
  return alignof(qbl_tune_state) + sizeof(qbl_tune_state) + image_length;
}

qbl_tune_state *qbl_state_init(void *at, const uint8_t *image, uint32_t length) {
  uint8_t *p = (uint8_t *)align_up((size_t)at);
  qbl_tune_state *st = new (p) qbl_tune_state();
  uint8_t *copy = p + sizeof(qbl_tune_state);
  if (length) memcpy(copy, image, length);
  st->image = copy;
  st->image_length = length;
  for (std::atomic<int32_t> &w : st->status) w.store(0, std::memory_order_relaxed);
  return st;
}

// --- Status ------------------------------------------------------------------------

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static void fill_status(const qbl_tune *t, int32_t *w) {
  const int n = t->channels < 16 ? t->channels : 16;
  w[0] = t->subsong;
  w[1] = t->position;
  w[2] = t->row;
  // row_wait counts down from tempo to the next row's start.
  w[3] = t->tempo > 0 ? clampi(t->tempo - t->row_wait, 0, t->tempo) : 0;
  w[4] = t->tempo;
  w[5] = t->song_end;
  w[6] = t->frame_count;
  w[7] = n;
  for (int i = 0; i < 16; i++) {
    int32_t *c = w + 8 + 3 * i;
    const qbl_voice &v = t->voices[i];
    if (i >= n) {
      c[0] = c[1] = c[2] = 0;
      continue;
    }
    c[0] = v.note ? clampi(v.note + v.transpose, 1, 60) : 0;
    c[1] = v.period;
    c[2] = v.track_on ? v.mix_volume : 0;
  }
}

// A sequence lock: the one writer makes the count odd, stores the words and
// makes it even again; a reader retries until it saw the same even count
// before and after its copy. Release stores of the words (and acquire loads)
// keep the odd count before them and the second look at the count after
// them, without fences (which the thread sanitizer cannot follow).
void qbl_publish_status(qbl_tune *t) {
  qbl_tune_state *st = t->state;
  if (!st) return;
  int32_t w[qbl_status_words];
  fill_status(t, w);
  const uint32_t s = st->sequence.load(std::memory_order_relaxed);
  st->sequence.store(s + 1, std::memory_order_relaxed);
  for (int i = 0; i < qbl_status_words; i++) st->status[i].store(w[i], std::memory_order_release);
  st->sequence.store(s + 2, std::memory_order_release);
}

int qbl_GetStatus(const qbl_tune *t, qbl_status *out) {
  if (!t || !t->state) return no_tune();
  if (!out) return qbl_fail(QBL_ERROR_ARGUMENT, "No status record given");
  qbl_tune_state *st = t->state;
  int32_t w[qbl_status_words];
  for (;;) {
    const uint32_t before = st->sequence.load(std::memory_order_acquire);
    for (int i = 0; i < qbl_status_words; i++) w[i] = st->status[i].load(std::memory_order_acquire);
    if (!(before & 1) && st->sequence.load(std::memory_order_relaxed) == before) break;
  }
  out->subsong = w[0];
  out->position = w[1];
  out->row = w[2];
  out->tick = w[3];
  out->tempo = w[4];
  out->song_end = w[5];
  out->frames = (uint32_t)w[6];
  out->channels = w[7];
  for (int i = 0; i < 16; i++) {
    out->channel[i].note = w[8 + 3 * i];
    out->channel[i].period = w[9 + 3 * i];
    out->channel[i].level = w[10 + 3 * i];
  }
  qbl_succeed();
  return 1;
}

// --- Output ------------------------------------------------------------------------

// Sample frames of replayer frame k: the frames end at exact multiples of
// frequency / (50 x multiplier), rounded down, so the lengths vary by one
// where the rate is not a multiple and the clock never drifts.
static uint32_t irq_samples(const qbl_tune *t, uint64_t k) {
  const uint64_t per_second = 50u * t->speed_multiplier;
  return (uint32_t)((k + 1) * t->frequency / per_second - k * t->frequency / per_second);
}

// Sample frames from the subsong start to the end of replayer frame k - 1.
static uint64_t samples_before(const qbl_tune *t, uint64_t k) {
  return k * t->frequency / (50u * t->speed_multiplier);
}

// Starts the next replayer frame when the last one is mixed.
static void next_irq(qbl_tune *t) {
  qbl_tune_state *st = t->state;
  qbl_play_irq(t);
  qbl_publish_status(t);
  st->pending = irq_samples(t, st->irqs++);
}

static void render_int16(qbl_tune *t, int16_t *left, int16_t *right, int stride, long frames) {
  qbl_tune_state *st = t->state;
  char *l = (char *)left, *r = (char *)right;
  while (frames > 0) {
    if (st->pending == 0) next_irq(t);
    const long c = frames < (long)st->pending ? frames : (long)st->pending;
    qbl_mixchunk(t, (int)c, (int16_t *)l, (int16_t *)r, stride);
    l += c * stride;
    r += c * stride;
    st->pending -= (uint32_t)c;
    frames -= c;
  }
}

// Float output goes through 16-bit blocks of this many frames.
static const long float_block = 512;

static void render_float(qbl_tune *t, float *left, float *right, int step, long frames) {
  int16_t block[2 * float_block];
  for (long done = 0; done < frames;) {
    const long c = frames - done < float_block ? frames - done : float_block;
    render_int16(t, block, block + 1, 4, c);
    for (long i = 0; i < c; i++) {
      left[(done + i) * step] = block[2 * i] / 32768.0f;
      right[(done + i) * step] = block[2 * i + 1] / 32768.0f;
    }
    done += c;
  }
}

static bool render_ok(const qbl_tune *t, const void *left, const void *right, long frames) {
  if (!t || !t->state) return no_tune();
  if (frames < 0) return qbl_fail(QBL_ERROR_ARGUMENT, "A negative number of frames");
  if (frames > 0 && (!left || !right)) return qbl_fail(QBL_ERROR_ARGUMENT, "No output buffer given");
  qbl_succeed();
  return true;
}

long qbl_RenderInt16(qbl_tune *t, int16_t *interleaved, long frames) {
  if (!render_ok(t, interleaved, interleaved, frames)) return -1;
  render_int16(t, interleaved, interleaved + 1, 4, frames);
  return frames;
}

long qbl_RenderInt16Planar(qbl_tune *t, int16_t *left, int16_t *right, long frames) {
  if (!render_ok(t, left, right, frames)) return -1;
  render_int16(t, left, right, 2, frames);
  return frames;
}

long qbl_RenderFloat(qbl_tune *t, float *interleaved, long frames) {
  if (!render_ok(t, interleaved, interleaved, frames)) return -1;
  render_float(t, interleaved, interleaved + 1, 2, frames);
  return frames;
}

long qbl_RenderFloatPlanar(qbl_tune *t, float *left, float *right, long frames) {
  if (!render_ok(t, left, right, frames)) return -1;
  render_float(t, left, right, 1, frames);
  return frames;
}

int qbl_SetTuneVolume(qbl_tune *t, int volume) {
  if (!t || !t->state) return no_tune();
  if (volume < -1 || volume > 16) return qbl_fail(QBL_ERROR_ARGUMENT, "The volume must be -1 or 0..16");
  t->state->volume.store(volume, std::memory_order_relaxed);
  qbl_succeed();
  return 1;
}

int qbl_GetTuneVolume(const qbl_tune *t) {
  if (!t || !t->state) return no_tune() - 1;
  qbl_succeed();
  return qbl_volume_of(t);
}

// --- Length and seeking ---------------------------------------------------------

// Row starts the song can make before it must come back to one: each
// position's rows once.
static uint64_t distinct_rows(const qbl_tune *t) { return (uint64_t)t->position_count * 64; }

static size_t row_index(const qbl_tune *t) { return (size_t)t->position * 64 + (size_t)t->row; }

// True when the next replayer frame starts a row.
static bool at_row_start(const qbl_tune *t) { return t->row_wait <= 0; }

int qbl_GetSubsongLength(const qbl_tune *t, unsigned n, qbl_length *out) {
  if (!t || !t->state) return no_tune();
  if (!out) return qbl_fail(QBL_ERROR_ARGUMENT, "No length record given");
  if (n > t->subsong_count) return qbl_InitSubsong(const_cast<qbl_tune *>(t), n);  // says why
  qbl_tune *copy = qbl_reset(t->state->image, t->state->image_length, t->stereo_mode, t->frequency, 0);
  if (!copy) return 0;
  qbl_InitSubsong(copy, n);
  // The replayer frame at which each row first started; -1: not yet.
  std::vector<int64_t> first(distinct_rows(copy), -1);
  uint64_t k = 0;
  int64_t loop = -1;
  for (;;) {
    if (at_row_start(copy)) {
      int64_t &seen = first[row_index(copy)];
      if (seen >= 0) {
        loop = seen;
        break;
      }
      seen = (int64_t)k;
    }
    qbl_play_irq(copy);
    k++;
    if (copy->tempo == 0) break;  // the row clock stopped: the song ends here
  }
  const double per_second = 50.0 * copy->speed_multiplier;
  out->frames = samples_before(copy, k);
  out->seconds = k / per_second;
  out->loop_frames = loop < 0 ? -1 : (int64_t)samples_before(copy, (uint64_t)loop);
  out->loop_seconds = loop < 0 ? -1.0 : loop / per_second;
  qbl_FreeTune(copy);
  qbl_succeed();
  return 1;
}

// Plays `frames` sample frames into a scratch buffer.
static void play_silently(qbl_tune *t, uint64_t frames) {
  int16_t scratch[2 * 1024];
  while (frames > 0) {
    const long c = frames < 1024 ? (long)frames : 1024;
    render_int16(t, scratch, scratch + 1, 4, c);
    frames -= (uint64_t)c;
  }
}

int qbl_SeekFrame(qbl_tune *t, uint64_t frame) {
  if (!t || !t->state) return no_tune();
  qbl_InitSubsong(t, (unsigned)t->subsong);
  play_silently(t, frame);
  qbl_succeed();
  return 1;
}

int qbl_SeekTime(qbl_tune *t, double seconds) {
  if (!t || !t->state) return no_tune();
  if (!(seconds >= 0) || seconds > 86400.0)
    return qbl_fail(QBL_ERROR_ARGUMENT, "The time must be 0 .. 86 400 seconds");
  return qbl_SeekFrame(t, (uint64_t)std::floor(seconds * t->frequency));
}

int qbl_SeekRow(qbl_tune *t, unsigned position, unsigned row) {
  if (!t || !t->state) return no_tune();
  if (position >= t->position_count || row >= 64)
    return qbl_fail(QBL_ERROR_ARGUMENT, "No such position or row");
  qbl_InitSubsong(t, (unsigned)t->subsong);
  // A row start the song makes for the first time, unless it stopped.
  for (uint64_t starts = 0; starts <= distinct_rows(t);) {
    if (at_row_start(t)) {
      if ((unsigned)t->position == position && (unsigned)t->row == row) {
        qbl_succeed();
        return 1;
      }
      starts++;
    }
    // Frame by frame: the rest of the frame in hand, then one more.
    if (t->state->pending == 0) next_irq(t);
    play_silently(t, t->state->pending);
  }
  qbl_InitSubsong(t, (unsigned)t->subsong);
  return qbl_fail(QBL_ERROR_NOT_FOUND, "The song does not reach that row");
}
