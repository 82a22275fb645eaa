// Resampling speed: one second of the disk's first tune, decoded at 44 100
// Hz, turned into each output rate qblrender offers, as a multiple of real
// time (one second of sound per iteration).
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/render_tune.h"
#include "tools/lib/resample.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const std::vector<int16_t> &one_second() {
  static std::vector<int16_t> sound = [] {
    qbl_InitReplayer();
    qbl_tune *t = qbl_reset(tune_image[0], (uint32_t)tune_length[0], 4, 44100, 0);
    qbl_InitSubsong(t, 0);
    render_to_buffer(t, 44100 * 20);  // into the full theme
    std::vector<int16_t> s = render_to_buffer(t, 44100);
    qbl_FreeTune(t);
    return s;
  }();
  return sound;
}

void BM_Resample(benchmark::State &state) {
  const std::vector<int16_t> &in = one_second();
  const int rate = (int)state.range(0);
  std::vector<int16_t> out;
  out.reserve(2 * (size_t)rate + 16);
  for (auto _ : state) {
    resampler r;
    resampler_init(r, 44100, rate);
    out.clear();
    for (size_t at = 0; at < in.size(); at += 2 * 882) resampler_push(r, in.data() + at, 882, out);
    resampler_finish(r, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_real_time"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample)->Arg(8000)->Arg(22050)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
