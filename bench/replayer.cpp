// Replayer speed: qbl_DecodeFrame on busy music of 4, 8 and 16 channels, and
// on each tune of the disk, as a multiple of real time.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The fast, busy tune of the set, widened or narrowed to n channels: a
// channel past the tune's own plays the track of channel c mod its count.
qbl_tune *busy_tune(int n) {
  static bool tables = false;
  if (!tables) qbl_InitReplayer();
  tables = true;
  const int image = 4;
  qbl_tune *t = qbl_reset(tune_image[image], (uint32_t)tune_length[image], 4, 44100, 0);
  if (!t) return nullptr;
  const int own = t->channels;
  for (int p = 0; p < t->position_count; p++) {
    for (int c = own; c < n; c++) {
      t->positions[p].track[c] = t->positions[p].track[c % own];
      t->positions[p].transpose[c] = t->positions[p].transpose[c % own];
    }
  }
  t->channels = (uint16_t)n;
  qbl_InitSubsong(t, 0);
  return t;
}

void BM_DecodeFrame(benchmark::State &state) {
  qbl_tune *t = busy_tune((int)state.range(0));
  if (!t) {
    state.SkipWithError("the tune does not load");
    return;
  }
  int16_t left[882], right[882];
  for (auto _ : state) {
    qbl_DecodeFrame(t, left, right, 2);
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
  }
  state.SetItemsProcessed(state.iterations());
  // Each call is 1/50 s of sound.
  state.counters["x_realtime"] = benchmark::Counter((double)state.iterations() / 50, benchmark::Counter::kIsRate);
  qbl_FreeTune(t);
}

BENCHMARK(BM_DecodeFrame)->Arg(4)->Arg(8)->Arg(16);

// Each tune of the disk as it ships, over its first minute and a bit (the
// tune restarts when it ends, so every section is measured in proportion).
void BM_Tune(benchmark::State &state) {
  qbl_InitReplayer();
  const int n = (int)state.range(0);
  qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
  if (!t) {
    state.SkipWithError("the tune does not load");
    return;
  }
  qbl_InitSubsong(t, 0);
  int16_t left[882], right[882];
  int frames = 0;
  for (auto _ : state) {
    if (++frames == 50 * 70) {
      qbl_InitSubsong(t, 0);
      frames = 0;
    }
    qbl_DecodeFrame(t, left, right, 2);
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
  }
  state.counters["x_realtime"] = benchmark::Counter((double)state.iterations() / 50, benchmark::Counter::kIsRate);
  qbl_FreeTune(t);
}

BENCHMARK(BM_Tune)->DenseRange(0, 8);

}  // namespace
