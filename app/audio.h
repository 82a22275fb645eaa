// The audio stream and the tune playlist: the nine embedded tunes (images
// and texts from assets/tunes.h), the tune playing, and the platform's audio
// callback that feeds the device one replay frame at a time.
//
// Threads: start_tune runs on the main thread at start-up and on the timer
// thread when the garden's tick plays a tune; it swaps the tune only while
// audio is paused and both the platform's audio lock and tune_lock are
// held. audio_callback runs on the audio thread, or on the main thread when
// the show plays in silence (no device, so no platform lock): it holds
// tune_lock. Other threads read the song clock only through tune_position()
// and tune_row(), never from the tune record.
#pragma once

#include "app/output_stage.h"
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int quibly_frame = 882;   // samples in one replay frame (44100 / 50)

// The audio stream's state.
struct audio_state {
  // The tune playing; null until the first start_tune. Atomic because the
  // intro titles test it on the timer thread while start_tune(0) sets it.
  std::atomic<qbl_tune *> tune{nullptr};
  // Held by audio_callback while it decodes and by start_tune while it swaps
  // the tune: the silent show decodes without the platform's audio lock.
  // Order: the platform's audio lock first.
  std::mutex tune_lock;
  // Index of the tune playing, 0 .. tune_count - 1. Atomic because the
  // garden's tick sets it on the timer thread while others read it.
  std::atomic<int> ctune{0};

  // One replay frame of each channel, refilled by qbl_DecodeFrame.
  int16_t replay_left[quibly_frame];
  int16_t replay_right[quibly_frame];
  // Next sample of the frame buffers to hand out, 0..replay_length;
  // replay_length means the frame is used up.
  int replay_index;
  // Samples the last decode wrote: 882, or 880 for a speed multiplier of 4
  // (4 x 220). Starts at 882 for the silent frame before the first decode.
  int replay_length = quibly_frame;
  // The coupling capacitors every decoded frame passes on its way out. Each
  // tune starts them at rest, as a render by the tools does, so a tune is
  // heard sample for sample as qblrender writes it.
  output_stage stage;

  // The song clock as the audio thread last saw it; a stale read only
  // delays a title or a scene cue by one frame, so relaxed order is enough.
  std::atomic<int> shown_position{0};
  std::atomic<int> shown_row{0};

  // 1 while the listener has paused: the callback then writes silence and
  // decodes nothing, so the song resumes at the sample it stopped on. Kept
  // in the callback itself because not every platform stops calling it
  // when the device is paused (the browser's SDL does not).
  std::atomic<int> held{0};
};
extern audio_state audio;

// Frees the tune (if any) and returns the stream to its start-up values.
// Audio must not be running.
void audio_reset();

// Loads tune n (0 .. tune_count - 1) into a fresh record and starts its
// main song, with audio paused and locked during the swap (a held song stays
// held). n outside them restarts the loaded tune from subsong 0. Returns 1.
int start_tune(int n);

// Holds (1) or releases (0) the song: sets audio.held and pauses the device
// to match. Main thread.
void hold_audio(int on);

// The platform audio callback: fills len bytes of interleaved signed 16-bit
// stereo; writes nothing while no tune is loaded and silence while held.
// userdata is ignored.
void audio_callback(void *userdata, uint8_t *stream, int len);

// Song position and row of the tune playing, as of the last decoded frame
// (the subsong start right after start_tune); safe from any thread.
int tune_position();
int tune_row();
