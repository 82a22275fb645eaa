// Replayer speed, measured against the least work a mixer must do. Every
// benchmark decodes 1/50 s at a time as the audio callback asks for it and,
// in the same run, times a minimal mixing loop over as many voices and
// samples; the counters give the replayer's cost as a ratio to that loop:
//   x_realtime      seconds of sound decoded per second
//   vs_minimal      whole decode (song clock, voice frames, mixing) / minimal loop
//   mix_vs_minimal  the mixing alone (qbl_mixchunk) / minimal loop
// Cases: each disk tune, the worst-case module at three rates, and busy
// music of 4, 8 and 16 channels at three rates.
#include "assets/tunes.h"
#include "replayer/qbl_internal.h"
#include "support/worst_case_module.h"

#include "bench/timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ---- The minimal mixer -------------------------------------------------------

// What any mixer of this kind has to do per output sample and voice: read
// an 8-bit wave at a 16.16 position, step it, apply volume and pan (one
// multiplier per side, volume x pan made once), and accumulate; then clip
// and store the stereo pair. Its waves are 1 024 bytes, so a mask stands in
// for the buffer wrap and there are no runs to work out. Of the plain ways
// to write it (sample by sample over all voices, voice by voice into a
// row of sums, pairs, fours) four voices at a time with their state in
// registers measured fastest here, so that is the reference.
struct minimal_voice {
  const int8_t *wave;
  uint32_t pos, step;
  int mul_left, mul_right;
};

int16_t clip16(int v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

int wave_at(const minimal_voice &v) { return v.wave[(v.pos >> 16) & 1023]; }

void minimal_one(minimal_voice &v, int samples, int32_t *sum_l, int32_t *sum_r) {
  minimal_voice a = v;
  for (int i = 0; i < samples; i++) {
    int s = wave_at(a);
    a.pos += a.step;
    sum_l[i] += s * a.mul_left;
    sum_r[i] += s * a.mul_right;
  }
  v = a;
}

void minimal_four(minimal_voice *v, int samples, int32_t *sum_l, int32_t *sum_r) {
  minimal_voice a = v[0], b = v[1], c = v[2], d = v[3];
  for (int i = 0; i < samples; i++) {
    int sa = wave_at(a), sb = wave_at(b), sc = wave_at(c), sd = wave_at(d);
    a.pos += a.step, b.pos += b.step, c.pos += c.step, d.pos += d.step;
    sum_l[i] += sa * a.mul_left + sb * b.mul_left + sc * c.mul_left + sd * d.mul_left;
    sum_r[i] += sa * a.mul_right + sb * b.mul_right + sc * c.mul_right + sd * d.mul_right;
  }
  v[0] = a, v[1] = b, v[2] = c, v[3] = d;
}

__attribute__((noinline)) void minimal_mix(minimal_voice *v, int voices, int samples, int16_t *left,
                                           int16_t *right) {
  static int32_t sum_l[4096], sum_r[4096];
  memset(sum_l, 0, samples * sizeof *sum_l);
  memset(sum_r, 0, samples * sizeof *sum_r);
  int j = 0;
  for (; j + 4 <= voices; j += 4) minimal_four(v + j, samples, sum_l, sum_r);
  for (; j < voices; j++) minimal_one(v[j], samples, sum_l, sum_r);
  for (int i = 0; i < samples; i++) {
    left[i] = clip16(sum_l[i] >> 12);
    right[i] = clip16(sum_r[i] >> 12);
  }
}

struct minimal_mixer {
  std::vector<int8_t> waves;
  std::vector<minimal_voice> voices;
  explicit minimal_mixer(int n) : waves(1024 * n), voices(n) {
    for (size_t i = 0; i < waves.size(); i++) waves[i] = (int8_t)(i * 37 + (i >> 7));
    for (int j = 0; j < n; j++)
      voices[j] = {&waves[1024 * j], 0, 9000u + 3217u * j, (40 + j) * (180 - 7 * j), (40 + j) * (80 + 6 * j)};
  }
  void mix(int samples, int16_t *left, int16_t *right) {
    minimal_mix(voices.data(), (int)voices.size(), samples, left, right);
  }
};

// ---- Measuring a tune --------------------------------------------------------

qbl_tune *load(const uint8_t *image, size_t length, unsigned frequency) {
  static const int tables = qbl_InitReplayer();
  (void)tables;
  return qbl_reset(image, (uint32_t)length, 4, frequency, 0);
}

// Decodes the tune 1/50 s per iteration, the way qbl_DecodeFrame does it
// (one replayer frame, then its share of the samples, speed-multiplier
// times), timing the mixing and the whole separately. The minimal mixer
// runs alone, with warm caches, over as many samples and voices before and
// after; the faster of the two counts. restart_frames > 0 starts the song
// again after that many frames, so a long tune is measured over the same
// stretch however long the run.
void measure(benchmark::State &state, qbl_tune *t, long restart_frames) {
  if (!t) {
    state.SkipWithError("the tune does not load");
    return;
  }
  const unsigned m = t->speed_multiplier, s = t->frequency / 50 / m;
  std::vector<int16_t> left(m * s), right(m * s);
  minimal_mixer minimal(t->channels);
  auto reference_frame = [&] {
    minimal.mix((int)(m * s), left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  };
  double reference = mean_seconds(reference_frame, 0.01);
  double decode = 0, mix = 0;
  long frames = 0;
  for (auto _ : state) {
    if (restart_frames > 0 && ++frames == restart_frames) {
      qbl_InitSubsong(t, 0);
      frames = 0;
    }
    const bench_clock::time_point t0 = bench_clock::now();
    for (unsigned k = 0; k < m; k++) {
      qbl_play_irq(t);
      const bench_clock::time_point t1 = bench_clock::now();
      qbl_mixchunk(t, (int)s, &left[k * s], &right[k * s], 2);
      mix += seconds_since(t1);
    }
    const double d = seconds_since(t0);
    decode += d;
    state.SetIterationTime(d);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  const double after = mean_seconds(reference_frame, 0.01);
  if (after < reference) reference = after;
  const double n = (double)state.iterations();
  state.counters["x_realtime"] = n / 50 / decode;
  state.counters["vs_minimal"] = decode / n / reference;
  state.counters["mix_vs_minimal"] = mix / n / reference;
  state.counters["channels"] = t->channels;
  qbl_FreeTune(t);
}

// Each tune of the disk as it ships, over its first 70 seconds (a tune
// wraps to its restart position when it ends, so every section counts in
// proportion).
void BM_Tune(benchmark::State &state) {
  const int n = (int)state.range(0);
  measure(state, load(tune_image[n], tune_length[n], 44100), 50 * 70);
}
BENCHMARK(BM_Tune)->DenseRange(0, 8)->UseManualTime();

// The worst-case module (16 channels, four replayer frames per 1/50 s,
// square, filter and ring sweeps on every voice) at 22 050, 44 100 and
// 96 000 Hz: the rate is the loader's argument, so each rate is a tune
// loaded for it.
void BM_WorstCase(benchmark::State &state) {
  static const std::vector<uint8_t> image = mb::qbl_image(mb::worst_case_module());
  measure(state, load(image.data(), image.size(), (unsigned)state.range(0)), 0);
}
BENCHMARK(BM_WorstCase)->Arg(22050)->Arg(44100)->Arg(96000)->UseManualTime();

// The fast, busy tune of the set widened or narrowed to n channels: a
// channel past the tune's own plays the track of channel c mod its count.
qbl_tune *busy_tune(int n, unsigned frequency) {
  const int image = 4;
  qbl_tune *t = load(tune_image[image], tune_length[image], frequency);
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

void BM_Channels(benchmark::State &state) {
  measure(state, busy_tune((int)state.range(0), (unsigned)state.range(1)), 50 * 70);
}
BENCHMARK(BM_Channels)
    ->ArgsProduct({{4, 8, 16}, {22050, 44100, 96000}})
    ->ArgNames({"channels", "hz"})
    ->UseManualTime();

}  // namespace
