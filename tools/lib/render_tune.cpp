#include "tools/lib/render_tune.h"

#include "replayer/qbl_internal.h"
#include "tools/lib/resample.h"

#include <cmath>

// The decoder writes at most frequency / 50 samples per call; 44 100 Hz is
// what every tool loads with, and this bounds the buffers below.
static const int max_decode = 882;

int samples_per_irq(const qbl_tune *t) { return (int)(t->frequency / 50 / t->speed_multiplier); }

long irqs_until_loops(qbl_tune *t, int loops, long max_irqs) {
  long n = 0;
  int seen = 0;
  while (seen < loops) {
    if (n >= max_irqs) return -1;
    qbl_play_irq(t);
    n++;
    if (t->song_end) {
      t->song_end = 0;
      seen++;
    }
  }
  return n;
}

long loop_samples(qbl_tune *t, unsigned subsong, int loops, double max_seconds) {
  if (!qbl_InitSubsong(t, subsong)) return -1;
  const long per_irq = samples_per_irq(t);
  const long max_irqs = (long)(max_seconds * t->frequency / per_irq) + 1;
  long irqs = irqs_until_loops(t, loops, max_irqs);
  qbl_InitSubsong(t, subsong);
  if (irqs < 0 || irqs * per_irq > max_seconds * t->frequency) return -1;
  return irqs * per_irq;
}

bool render_tune(qbl_tune *t, long sample_frames, const render_sink &sink, bool raw) {
  output_stage stage{};
  int16_t both[2 * max_decode];
  const long per_decode = (long)t->speed_multiplier * samples_per_irq(t);
  if (per_decode > max_decode) return false;
  for (long done = 0; done < sample_frames;) {
    qbl_DecodeFrame(t, both, both + 1, 4);
    if (!raw) output_stage_run(stage, both, both + 1, (int)per_decode, 4);
    long n = sample_frames - done < per_decode ? sample_frames - done : per_decode;
    if (!sink(both, (size_t)n)) return false;
    done += n;
  }
  return true;
}

std::vector<int16_t> render_to_buffer(qbl_tune *t, long sample_frames, bool raw) {
  std::vector<int16_t> out;
  out.reserve(2 * (size_t)(sample_frames > 0 ? sample_frames : 0));
  render_tune(t, sample_frames, [&](const int16_t *s, size_t n) {
    out.insert(out.end(), s, s + 2 * n);
    return true;
  }, raw);
  return out;
}

double fade_gain(long long i, long long total, long long fade) {
  if (fade > total) fade = total;
  if (fade <= 0 || i < total - fade) return 1;
  if (i >= total) return 0;
  return (double)(total - 1 - i) / (double)fade;
}

long long render_output_frames(long sample_frames, int rate) {
  return resampled_length(sample_frames, wav_rate, rate);
}

// Fades the frames of `s` that start at output frame `at` and hands them on.
static bool send_faded(const render_sink &sink, std::vector<int16_t> &s, long long at, long long total,
                       long long fade) {
  const long long fade_from = total - (fade < total ? fade : total);
  if (fade <= 0 || at + (long long)s.size() / 2 <= fade_from) return sink(s.data(), s.size() / 2);
  for (size_t i = 0; i < s.size() / 2; i++) {
    double g = fade_gain(at + (long long)i, total, fade);
    if (g == 1) continue;
    s[2 * i] = (int16_t)std::lround(s[2 * i] * g);
    s[2 * i + 1] = (int16_t)std::lround(s[2 * i + 1] * g);
  }
  return sink(s.data(), s.size() / 2);
}

bool render_frames(qbl_tune *t, long sample_frames, const render_output &o, const render_sink &sink,
                   const render_progress &progress) {
  const long long total = render_output_frames(sample_frames, o.rate);
  const long long fade = std::llround(o.fade_seconds * o.rate);
  const bool resampling = o.rate != wav_rate;
  resampler rs;
  if (resampling) resampler_init(rs, wav_rate, o.rate);
  std::vector<int16_t> piece;
  long long done = 0;
  auto emit = [&]() {
    if (!send_faded(sink, piece, done, total, fade)) return false;
    done += (long long)piece.size() / 2;
    piece.clear();
    if (progress) progress(done, total);
    return true;
  };
  // Pieces of 1/50 s are gathered into blocks of about 64 KiB for the file.
  const size_t block_values = 32768;
  bool ok = render_tune(t, sample_frames, [&](const int16_t *s, size_t n) {
    if (resampling) {
      resampler_push(rs, s, n, piece);
    } else {
      piece.insert(piece.end(), s, s + 2 * n);
    }
    return piece.size() < block_values || emit();
  }, o.raw);
  if (ok && resampling) resampler_finish(rs, piece);
  if (ok && !piece.empty()) ok = emit();
  return ok;
}

bool render_wav(qbl_tune *t, long sample_frames, const render_output &o, const char *path,
                std::string &error, const render_progress &progress) {
  wav_writer w;
  if (!wav_open(w, path, o.rate, render_output_frames(sample_frames, o.rate), o.tags)) {
    error = w.error;
    return false;
  }
  auto append = [&](const int16_t *s, size_t n) { return wav_append(w, s, n) != 0; };
  if (!render_frames(t, sample_frames, o, append, progress)) {
    error = w.error.empty() ? "rendering failed" : w.error;
    wav_abort(w);
    return false;
  }
  if (!wav_close(w)) {
    error = w.error;
    return false;
  }
  return true;
}
