// What qblrender's whole-process figure is measured against: the decode of
// exactly the sound it renders (tune 2, ten minutes from the start, at
// 44 100 Hz), alone on one thread, and the render's six threads (decode,
// the output stage's two high-passes of each channel, resampling and fade)
// into memory, without a file.
//
// Counters:
//   x_realtime   seconds of sound per second of wall clock
// The threaded render checks its sound: it must give what the output stage
// gives the single-thread decode, sample for sample, and fails otherwise.
#include "assets/tunes.h"
#include "bench/timing.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/module_source.h"
#include "tools/lib/render_tune.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const int rendered_tune = 2;
const long rendered_frames = 44100L * 600;

qbl_tune *load_rendered_tune() {
  qbl_InitReplayer();
  std::vector<uint8_t> image(tune_image[rendered_tune], tune_image[rendered_tune] + tune_length[rendered_tune]);
  std::string error;
  return load_module_image(image, 44100, 0, error);
}

// The ten minutes through the output stage on this thread, kept to
// compare the threaded render with, value for value (a comparison of two
// buffers streams through memory; a hash over 53 M values was a serial
// chain that took longer than the render's own slowest step).
const std::vector<int16_t> &staged_sound() {
  static std::vector<int16_t> sound;
  if (!sound.empty()) return sound;
  qbl_tune *t = load_rendered_tune();
  sound = render_to_buffer(t, rendered_frames);
  qbl_FreeTune(t);
  return sound;
}

// The decode alone: the replayer's raw sound handed to a sink that keeps
// nothing.
void decode_alone(benchmark::State &state) {
  for (auto _ : state) {
    qbl_tune *t = load_rendered_tune();
    size_t frames = 0;
    const bench_clock::time_point t0 = bench_clock::now();
    render_tune(t, rendered_frames, [&](const int16_t *s, size_t n) {
      benchmark::DoNotOptimize(s);
      frames += n;
      return true;
    }, true);
    state.SetIterationTime(seconds_since(t0));
    qbl_FreeTune(t);
    if (frames != (size_t)rendered_frames) state.SkipWithError("the decode stopped short");
  }
  state.counters["x_realtime"] = benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// The render's threads into memory: what qblrender does short of the file.
void render_in_memory(benchmark::State &state) {
  const std::vector<int16_t> &want = staged_sound();
  for (auto _ : state) {
    qbl_tune *t = load_rendered_tune();
    size_t at = 0;
    bool same = true;
    const bench_clock::time_point t0 = bench_clock::now();
    render_frames(t, rendered_frames, render_output{}, [&](const int16_t *s, size_t n) {
      same = same && at + 2 * n <= want.size() && memcmp(s, want.data() + at, 4 * n) == 0;
      at += 2 * n;
      return true;
    });
    state.SetIterationTime(seconds_since(t0));
    qbl_FreeTune(t);
    if (!same || at != want.size()) state.SkipWithError("the threaded render's sound differs from the decode's");
  }
  state.counters["x_realtime"] = benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(decode_alone)->Name("decode_alone/tune2/600s")->Iterations(1)->UseManualTime();
BENCHMARK(render_in_memory)->Name("render_in_memory/tune2/600s")->Iterations(1)->UseManualTime();
