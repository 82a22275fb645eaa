// Rendering a loaded tune outside the program: its length in loops, and its
// sound as interleaved 16-bit stereo, decoded 1/50 s at a time exactly as
// the program's audio callback does. Call qbl_InitReplayer first.
#pragma once

#include "app/output_stage.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/wav.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Output sample frames per replayer frame: frequency / 50 / speed_multiplier
// (882 at 44 100 Hz, 220 with a multiplier of 4).
int samples_per_irq(const qbl_tune *t);

// Replayer frames (qbl_play_irq calls) from the tune's current state until
// song_end has been set `loops` times, counting the frame that sets it and
// clearing the flag each time; -1 when that takes more than max_irqs. The
// tune is left where it stopped.
long irqs_until_loops(qbl_tune *t, int loops, long max_irqs);

// Sample frames from the start of subsong n to the end of the frame on which
// its song has wrapped `loops` times (1: the length until the first wrap),
// or -1 when that is more than max_seconds of sound or the subsong does not
// exist. Leaves subsong n started afresh when it exists.
long loop_samples(qbl_tune *t, unsigned subsong, int loops, double max_seconds);

// Every render passes through the program's output stage (app/output_stage.h)
// unless it asks for the replayer's raw samples.

// Receives each piece of rendered sound (interleaved left/right, `frames`
// sample frames); returns false to stop the render.
using render_sink = std::function<bool(const int16_t *interleaved, size_t frames)>;

// Renders sample_frames sample frames from the tune's current state, in
// pieces of one decoded 1/50 s (the last one cut short). Returns true when
// all were delivered, false when the sink stopped it or the tune was loaded
// for a rate above 44 100 Hz.
bool render_tune(qbl_tune *t, long sample_frames, const render_sink &sink, bool raw = false);

// The same, collected into one buffer of 2 x sample_frames values.
std::vector<int16_t> render_to_buffer(qbl_tune *t, long sample_frames, bool raw = false);

// How a render is shaped on its way into a WAV file.
struct render_output {
  int rate = wav_rate;      // output rate; any other than 44 100 Hz is resampled
  double fade_seconds = 0;  // the last this many seconds fade out to silence
  bool raw = false;         // the replayer's samples, without the output stage
  wav_tags tags;            // RIFF INFO tags (Vorbis comments in FLAC)
};

// Gain of output frame i of `total` when the last `fade` frames fade out: 1
// before the fade, then falling in a straight line to 0 at the last frame
// (a fade longer than the render covers all of it).
double fade_gain(long long i, long long total, long long fade);

// Output frames for sample_frames frames of 44 100 Hz sound at `rate`.
long long render_output_frames(long sample_frames, int rate);

// Called now and then with output frames written and their total.
using render_progress = std::function<void(long long done, long long total)>;

// Takes the next frames of a render (interleaved stereo); false to stop.
using render_sink = std::function<bool(const int16_t *interleaved, size_t frames)>;

// Renders sample_frames frames of the tune from its current state,
// resampled and faded as `o` asks, into sink; false when the sink stops it.
bool render_frames(qbl_tune *t, long sample_frames, const render_output &o, const render_sink &sink,
                   const render_progress &progress = nullptr);

// Renders sample_frames frames of the tune from its current state into a
// WAV file at path ("-": standard output), resampled and faded as `o` asks;
// false with the reason in error and nothing left behind.
bool render_wav(qbl_tune *t, long sample_frames, const render_output &o, const char *path,
                std::string &error, const render_progress &progress = nullptr);
