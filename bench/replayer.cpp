// Replayer speed, measured against the least work a mixer of this kind must
// do for the same sound. Every benchmark decodes 1/50 s at a time as the
// audio callback asks for it and notes, for each replayer frame, how many
// voices sound and how many of those are ring modulated; in the same run it
// times a lean mixing loop over as many sounding voices and samples. The
// counters give the replayer's cost as a ratio to that loop:
//   x_realtime     seconds of sound decoded per second
//   vs_lean        whole decode (song clock, voice frames, mixing) / lean loop
//   vs_ring        the same against the lean loop that ring modulates the
//                  voices the replayer ring modulates (= vs_lean without ring)
//   mix_vs_ring    the mixing alone (qbl_mixchunk) / that loop
//   sounding       voices heard per replayer frame, on average
// Each benchmark also checks that what it decoded is, sample for sample,
// what qbl_DecodeFrame gives for the same tune, and fails otherwise.
// Cases: each disk tune, the worst-case module at three rates, busy music of
// 4, 8 and 16 channels at three rates, and 16 ring-modulated voices.
#include "assets/tunes.h"
#include "replayer/qbl_internal.h"
#include "support/module_builder.h"
#include "support/worst_case_module.h"

#include "bench/timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// ---- The lean mixer ----------------------------------------------------------

// What a mixer has to do for each voice that sounds, in two passes as ours
// does: read an 8-bit wave at a 16.16 position into a row (times a second
// wave, >> 7, when ring modulated), then apply volume and pan and add the
// row to the sums; silent voices cost nothing. Then gain, clip and store the
// stereo pair. Its waves are 1 024 bytes, so a mask stands in for the
// buffer wrap and there are no runs to work out. The whole-row passes are
// built with the mixer's own vector request.
struct lean_voice {
  const int8_t *wave, *ring;  // ring: null when not ring modulated
  uint32_t pos, step, rpos, rstep;
  int16_t vol, pan_left, pan_right;
};

void lean_read(lean_voice &v, int samples, int16_t *row) {
  uint32_t pos = v.pos, rpos = v.rpos;
  const int8_t *w = v.wave, *r = v.ring;
  if (!r) {
    for (int i = 0; i < samples; i++, pos += v.step) row[i] = w[(pos >> 16) & 1023];
  } else {
    for (int i = 0; i < samples; i++, pos += v.step, rpos += v.rstep)
      row[i] = (int16_t)((r[(rpos >> 16) & 1023] * w[(pos >> 16) & 1023]) >> 7);
  }
  v.pos = pos, v.rpos = rpos;
}

MIX_VECTORIZE void lean_add(const int16_t *row, int samples, const lean_voice &v, bool first, int32_t *sum_l,
                            int32_t *sum_r) {
  const int16_t vol = v.vol, pl = v.pan_left, pr = v.pan_right;
  if (first) {
    for (int i = 0; i < samples; i++) {
      const int16_t s = (int16_t)(row[i] * vol);
      sum_l[i] = (s * pl) >> 7;
      sum_r[i] = (s * pr) >> 7;
    }
  } else {
    for (int i = 0; i < samples; i++) {
      const int16_t s = (int16_t)(row[i] * vol);
      sum_l[i] += (s * pl) >> 7;
      sum_r[i] += (s * pr) >> 7;
    }
  }
}

MIX_VECTORIZE void lean_store(const int32_t *sum, int samples, int32_t gain, int16_t *out) {
  for (int i = 0; i < samples; i++) {
    int32_t v = (sum[i] * gain) >> 12;
    v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
    out[i] = (int16_t)v;
  }
}

__attribute__((noinline)) void lean_mix(lean_voice *v, int voices, int samples, int16_t *left, int16_t *right) {
  static int32_t sum_l[4096], sum_r[4096];
  static int16_t row[4096];
  if (voices == 0) {
    memset(sum_l, 0, samples * sizeof *sum_l);
    memset(sum_r, 0, samples * sizeof *sum_r);
  }
  for (int j = 0; j < voices; j++) {
    lean_read(v[j], samples, row);
    lean_add(row, samples, v[j], j == 0, sum_l, sum_r);
  }
  lean_store(sum_l, samples, 16 * 100, left);
  lean_store(sum_r, samples, 16 * 100, right);
}

// `plain` voices and `ring` ring-modulated ones, each with a wave of its own.
struct lean_mixer {
  std::vector<int8_t> waves;
  std::vector<lean_voice> voices;
  lean_mixer(int plain, int ring) : waves(1024 * 17) {
    for (size_t i = 0; i < waves.size(); i++) waves[i] = (int8_t)(i * 37 + (i >> 7));
    const int8_t *modulator = &waves[1024 * 16];
    for (int j = 0; j < plain + ring; j++)
      voices.push_back({&waves[1024 * j], j < plain ? nullptr : modulator, 0, 9000u + 3217u * j, 0,
                        5000u + 1711u * j, (int16_t)(40 + 9 * j), (int16_t)(180 - 7 * j), (int16_t)(80 + 6 * j)});
  }
};

// Mean seconds of the lean loop over `samples` samples of `plain` and `ring`
// voices, alone with warm caches.
double lean_seconds(int plain, int ring, int samples) {
  lean_mixer m(plain, ring);
  std::vector<int16_t> left(samples), right(samples);
  return mean_seconds(
      [&] {
        lean_mix(m.voices.data(), (int)m.voices.size(), samples, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
      },
      0.003);
}

// ---- Measuring a tune --------------------------------------------------------

qbl_tune *load(const uint8_t *image, size_t length, unsigned frequency) {
  static const int tables = qbl_InitReplayer();
  (void)tables;
  return qbl_reset(image, (uint32_t)length, 4, frequency, 0);
}

using tune_maker = std::function<qbl_tune *()>;

uint64_t fnv(uint64_t h, const int16_t *v, size_t n) {
  for (size_t i = 0; i < n; i++) h = (h ^ (uint16_t)v[i]) * 0x100000001b3ull;
  return h;
}

// Frames of 1/50 s whose sound the benchmark compares with qbl_DecodeFrame.
const long checked_frames = 100;

// The hash of the first `frames` frames of 1/50 s as the program decodes
// them: qbl_DecodeFrame into one interleaved buffer.
uint64_t decoded_hash(const tune_maker &make, long frames) {
  qbl_tune *t = make();
  const unsigned m = t->speed_multiplier, s = t->frequency / 50 / m;
  std::vector<int16_t> out(2 * m * s), left(m * s), right(m * s);
  uint64_t h = 0xcbf29ce484222325ull;
  for (long f = 0; f < frames; f++) {
    qbl_DecodeFrame(t, out.data(), out.data() + 1, 4);
    for (unsigned i = 0; i < m * s; i++) left[i] = out[2 * i], right[i] = out[2 * i + 1];
    h = fnv(fnv(h, left.data(), left.size()), right.data(), right.size());
  }
  qbl_FreeTune(t);
  return h;
}

// Decodes the tune 1/50 s per iteration, the way qbl_DecodeFrame does it
// (one replayer frame, then its share of the samples, speed-multiplier
// times), timing the mixing and the whole separately, and counting the
// sounding and ring-modulated voices of every replayer frame. The lean loop
// is then timed for each mix of voices that occurred, and weighted by how
// often it did. restart_frames > 0 starts the song again after that many
// frames, so a long tune is measured over the same stretch however long
// the run.
void measure(benchmark::State &state, const tune_maker &make, long restart_frames) {
  qbl_tune *t = make();
  if (!t) {
    state.SkipWithError("the tune does not load");
    return;
  }
  const unsigned m = t->speed_multiplier, s = t->frequency / 50 / m;
  const int channels = t->channels;
  std::vector<int16_t> left(m * s), right(m * s);
  std::map<std::pair<int, int>, long> mixes;  // (plain, ring) -> replayer frames
  double decode = 0, mix = 0;
  long frames = 0, hashed = 0, heard = 0;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (auto _ : state) {
    if (restart_frames > 0 && ++frames == restart_frames) {
      qbl_InitSubsong(t, 0);
      frames = 0;
    }
    double d = 0;
    for (unsigned k = 0; k < m; k++) {
      const bench_clock::time_point t0 = bench_clock::now();
      qbl_play_irq(t);
      const bench_clock::time_point t1 = bench_clock::now();
      qbl_mixchunk(t, (int)s, &left[k * s], &right[k * s], 2);
      const bench_clock::time_point t2 = bench_clock::now();
      d += std::chrono::duration<double>(t2 - t0).count();
      mix += std::chrono::duration<double>(t2 - t1).count();
      int plain = 0, ring = 0;
      for (int i = 0; i < t->channels && i < 16; i++)
        if (t->voices[i].mix_volume) (t->voices[i].ring_src ? ring : plain)++;
      mixes[{plain, ring}]++;
      heard += plain + ring;
    }
    decode += d;
    state.SetIterationTime(d);
    if (hashed < checked_frames) {
      hash = fnv(fnv(hash, left.data(), left.size()), right.data(), right.size());
      hashed++;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  qbl_FreeTune(t);
  if (hash != decoded_hash(make, hashed)) {
    state.SkipWithError("the benchmark's sound differs from qbl_DecodeFrame's");
    return;
  }
  std::map<std::pair<int, int>, double> timed;
  auto lean_frame = [&](int plain, int ring) {
    auto at = timed.find({plain, ring});
    if (at == timed.end()) at = timed.emplace(std::make_pair(plain, ring), lean_seconds(plain, ring, (int)s)).first;
    return at->second;
  };
  double lean = 0, ring = 0;
  for (const auto &[voices, count] : mixes) {
    ring += count * lean_frame(voices.first, voices.second);
    lean += count * lean_frame(voices.first + voices.second, 0);
  }
  const double n = (double)state.iterations();
  state.counters["x_realtime"] = n / 50 / decode;
  state.counters["vs_lean"] = decode / lean;
  state.counters["vs_ring"] = decode / ring;
  state.counters["mix_vs_ring"] = mix / ring;
  state.counters["sounding"] = (double)heard / (n * m);
  state.counters["channels"] = channels;
}

// Each tune of the disk as it ships, over its first 70 seconds (a tune
// wraps to its restart position when it ends, so every section counts in
// proportion).
void BM_Tune(benchmark::State &state) {
  const int n = (int)state.range(0);
  measure(state, [n] { return load(tune_image[n], tune_length[n], 44100); }, 50 * 70);
}
BENCHMARK(BM_Tune)->DenseRange(0, 8)->UseManualTime();

// The worst-case module (16 channels, four replayer frames per 1/50 s,
// square, filter and ring sweeps on every voice) at 22 050, 44 100 and
// 96 000 Hz: the rate is the loader's argument, so each rate is a tune
// loaded for it.
void BM_WorstCase(benchmark::State &state) {
  static const std::vector<uint8_t> image = mb::qbl_image(mb::worst_case_module());
  const unsigned hz = (unsigned)state.range(0);
  measure(state, [hz] { return load(image.data(), image.size(), hz); }, 0);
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
  const int n = (int)state.range(0);
  const unsigned hz = (unsigned)state.range(1);
  measure(state, [n, hz] { return busy_tune(n, hz); }, 50 * 70);
}
BENCHMARK(BM_Channels)
    ->ArgsProduct({{4, 8, 16}, {22050, 44100, 96000}})
    ->ArgNames({"channels", "hz"})
    ->UseManualTime();

// Sixteen voices that are all ring modulated, all the time: a sawtooth of
// 64 bytes times a triangle an octave up, chords of long notes.
mb::module ring_stress_module() {
  mb::module m;
  m.name = "ring stress";
  m.channels = 16;
  m.track_length = 16;
  m.mix_gain = 60;
  mb::instrument &in = m.add_instrument("ringing");
  in.wave_length = 4;
  in.attack_frames = 1, in.attack_volume = 64;
  in.decay_frames = 1, in.decay_volume = 64;
  in.sustain_frames = 255;
  in.plist = {{1, 2, 0, 0x7, 128 + 13}};
  mb::position pos;
  for (int c = 0; c < 16; c++) {
    std::vector<mb::step> &t = m.track(c + 1);
    t.resize(16);
    for (int r = 0; r < 16; r += 8) t[r] = {1 + (c * 5 + r) % 48, 1};
    pos.track.push_back(c + 1);
  }
  m.track(1)[0].command1 = 0xF, m.track(1)[0].param1 = 6;
  m.positions.push_back(pos);
  return m;
}

void BM_RingStress(benchmark::State &state) {
  static const std::vector<uint8_t> image = mb::qbl_image(ring_stress_module());
  measure(state, [] { return load(image.data(), image.size(), 44100); }, 0);
}
BENCHMARK(BM_RingStress)->UseManualTime();

}  // namespace
