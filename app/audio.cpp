// The audio stream and the tune playlist.
#include "app/audio.h"

#include "platform/record.h"
#include "platform/sound.h"

#include <atomic>
#include <cstdio>
#include <cstring>

audio_state audio;

void audio_reset() {
  qbl_FreeTune(audio.tune.load(std::memory_order_relaxed));
  reset_record(audio);
}

static void publish_clock(const qbl_tune *t) {
  audio.shown_position.store(t->position, std::memory_order_relaxed);
  audio.shown_row.store(t->row, std::memory_order_relaxed);
}

// Samples one qbl_DecodeFrame call writes: m runs of frequency / 50 / m.
static int decoded_samples(const qbl_tune *t) {
  unsigned m = t->speed_multiplier;
  return (int)(m * (t->frequency / 50 / m));
}

int start_tune(int n) {
  pause_sound(true);
  lock_sound();
  std::unique_lock<std::mutex> swapping(audio.tune_lock);
  qbl_tune *t = audio.tune.load(std::memory_order_relaxed);
  if (n >= 0 && n < tune_count) {
    qbl_FreeTune(t);
    t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
    if (!t) puts(qbl_GetLastErrorMessage());  // the replayer reports; the program prints
  }
  if (t) {
    qbl_InitSubsong(t, 0);
    publish_clock(t);
  }
  audio.stage = output_stage{};
  audio.tune.store(t, std::memory_order_release);
  swapping.unlock();
  unlock_sound();
  pause_sound(audio.held.load(std::memory_order_relaxed));
  // ctune names the tune loaded; a restart of the loaded one keeps it.
  if (n >= 0 && n < tune_count) audio.ctune = n;
  return 1;
}

void hold_audio(int on) {
  audio.held.store(on, std::memory_order_relaxed);
  pause_sound(on);
}

void audio_callback(void *userdata, uint8_t *stream, int len) {
  std::lock_guard<std::mutex> hold(audio.tune_lock);
  qbl_tune *t = audio.tune.load(std::memory_order_acquire);
  if (!t) return;
  if (audio.held.load(std::memory_order_relaxed)) {
    memset(stream, 0, (size_t)len);
    return;
  }
  int16_t *out = (int16_t *)stream;
  // Whole left/right pairs only: an odd value count would write past len.
  int half = len / 2 & ~1;
  int k = 0, i = audio.replay_index;
  while (k < half) {
    if (i >= audio.replay_length) {
      qbl_DecodeFrame(t, audio.replay_left, audio.replay_right, 2);
      audio.replay_length = decoded_samples(t);
      output_stage_run(audio.stage, audio.replay_left, audio.replay_right, audio.replay_length, 2);
      publish_clock(t);
      i = 0;
    }
    // The rest of this frame, or as much of it as the buffer takes.
    int n = audio.replay_length - i;
    if (n > (half - k) / 2) n = (half - k) / 2;
    for (int e = i + n; i < e; i++, k += 2) {
      out[k] = audio.replay_left[i];
      out[k + 1] = audio.replay_right[i];
    }
  }
  audio.replay_index = i;
}

int tune_position() { return audio.shown_position.load(std::memory_order_relaxed); }
int tune_row() { return audio.shown_row.load(std::memory_order_relaxed); }
