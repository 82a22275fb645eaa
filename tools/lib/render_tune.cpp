#include "tools/lib/render_tune.h"

#include "replayer/qbl_internal.h"
#include "tools/lib/resample.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

// Fades the `frames` frames at s, which start at output frame `at`, in place.
static void fade_in_place(int16_t *s, size_t frames, long long at, long long total, long long fade) {
  const long long fade_from = total - (fade < total ? fade : total);
  if (fade <= 0 || at + (long long)frames <= fade_from) return;
  for (size_t i = 0; i < frames; i++) {
    double g = fade_gain(at + (long long)i, total, fade);
    if (g == 1) continue;
    s[2 * i] = (int16_t)std::lround(s[2 * i] * g);
    s[2 * i + 1] = (int16_t)std::lround(s[2 * i + 1] * g);
  }
}

// ---- Decoding beside the writing
//
// A render to a file runs in six steps at once, each on a thread of its
// own: the decode (the calling thread), the output stage's two high-passes
// of the left channel, the two of the right, and the resampling, fade and
// writing of the file, so that they overlap instead of taking turns. The
// steps share a ring of blocks, each holding a run of whole 1/50 s pieces:
// the decoder writes its pieces straight into a block, each high-pass runs
// over it in place (the first leaving its outputs beside the block for the
// second), and the writer hands it on, so no step copies the sound. Every
// step takes the blocks in order and carries its state from one to the
// next, exactly as a single thread would over the whole sound, so the file
// is the same byte for byte.

// Decoded pieces per block: about 113 KB at 44 100 Hz, small enough to stay
// in the caches between two steps, large enough that the steps rarely wait
// for each other's hand-over.
static const long block_piece_count = 32;
static const size_t ring_blocks = 8;  // blocks on their way at most

struct sound_block {
  // Left uncleared: every step writes before it reads, and clearing the
  // ring would be work done before the first block can start.
  std::unique_ptr<int16_t[]> values;  // interleaved left/right
  size_t frames = 0;                  // sample frames in use
  std::unique_ptr<int64_t[]> mid[2];  // each channel's first high-pass's outputs
};

// Work of one step on the next block; false to stop the whole render.
using block_step = std::function<bool(sound_block &)>;

// Where each step stands: step s may take block i once step s - 1 has
// passed it (the first step: once the last has given back the block that
// was in its place in the ring).
struct block_line {
  std::vector<sound_block> ring;
  std::unique_ptr<std::atomic<size_t>[]> passed;  // blocks each step has finished
  size_t steps = 0;
  std::atomic<bool> stopped{false};  // a step refused: all stop
  std::mutex lock;
  std::vector<std::condition_variable> turn;  // step s sleeps on turn[s]
};

static bool may_take(const block_line &l, size_t step, size_t i) {
  if (step == 0) return i < l.passed[l.steps - 1].load(std::memory_order_acquire) + l.ring.size();
  return i < l.passed[step - 1].load(std::memory_order_acquire);
}

// Tells the processor that this thread is spinning.
static inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The steps take about as long as each other, so the next block is mostly
// a moment away: waiting for it by watching costs far less than going to
// sleep and being woken, which on a busy or virtual machine can take longer
// than the block's own work. Only a long wait sleeps.
static const int spins_before_sleeping = 20000;

static bool wait_turn(block_line &l, size_t step, size_t i) {
  for (int n = 0; n < spins_before_sleeping; n++) {
    if (l.stopped.load(std::memory_order_relaxed)) return false;
    if (may_take(l, step, i)) return true;
    spin_pause();
  }
  std::unique_lock<std::mutex> hold(l.lock);
  l.turn[step].wait(hold, [&] { return l.stopped || may_take(l, step, i); });
  return !l.stopped;
}

// The counts change under the lock, so a step that has gone to sleep
// cannot miss the one it waits for.
static void pass_on(block_line &l, size_t step) {
  std::lock_guard<std::mutex> hold(l.lock);
  l.passed[step].fetch_add(1, std::memory_order_release);
  l.turn[(step + 1) % l.steps].notify_one();
}

static void stop_line(block_line &l) {
  std::lock_guard<std::mutex> hold(l.lock);
  l.stopped = true;
  for (std::condition_variable &c : l.turn) c.notify_one();
}

// Runs step `step` over blocks 0 .. count - 1.
static bool run_step(block_line &l, size_t step, const block_step &work, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!wait_turn(l, step, i)) return false;
    if (!work(l.ring[i % l.ring.size()])) {
      stop_line(l);
      return false;
    }
    pass_on(l, step);
  }
  return true;
}

// Runs the steps over `count` blocks, the first on this thread and each
// other on one of its own; without threads, all of them here in turn.
static bool run_line(const std::vector<block_step> &steps, size_t count, size_t block_values, bool with_stage) {
  block_line l;
  l.ring.resize(count < ring_blocks ? (count ? count : 1) : ring_blocks);
  for (sound_block &b : l.ring) {
    b.values.reset(new int16_t[block_values]);
    if (!with_stage) continue;
    for (std::unique_ptr<int64_t[]> &m : b.mid) m.reset(new int64_t[block_values / 2]);
  }
  l.steps = steps.size();
  l.passed.reset(new std::atomic<size_t>[l.steps]);
  for (size_t s = 0; s < l.steps; s++) l.passed[s] = 0;
  l.turn = std::vector<std::condition_variable>(l.steps);
  std::vector<std::thread> threads;
  std::vector<char> done(steps.size(), 1);
  try {
    for (size_t s = 1; s < steps.size(); s++)
      threads.emplace_back([&, s] { done[s] = run_step(l, s, steps[s], count); });
  } catch (const std::system_error &) {
    stop_line(l);
    for (std::thread &t : threads) t.join();
    for (size_t i = 0; i < count; i++)
      for (const block_step &step : steps)
        if (!step(l.ring[0])) return false;
    return true;
  }
  done[0] = run_step(l, 0, steps[0], count);
  for (std::thread &t : threads) t.join();
  for (char d : done)
    if (!d) return false;
  return true;
}

bool render_frames(qbl_tune *t, long sample_frames, const render_output &o, const render_sink &sink,
                   const render_progress &progress) {
  const long per_decode = (long)t->speed_multiplier * samples_per_irq(t);
  if (per_decode > max_decode) return false;
  const long long total = render_output_frames(sample_frames, o.rate);
  const long long fade = std::llround(o.fade_seconds * o.rate);
  const bool resampling = o.rate != wav_rate;
  resampler rs;
  if (resampling) resampler_init(rs, wav_rate, o.rate);
  long long done = 0;
  // The sink takes at most about 64 KiB at a call, as the file's writes go.
  const size_t sink_frames = 16384;
  auto emit = [&](int16_t *s, size_t frames) {
    for (size_t at = 0; at < frames; at += sink_frames) {
      size_t n = frames - at < sink_frames ? frames - at : sink_frames;
      fade_in_place(s + 2 * at, n, done, total, fade);
      if (!sink(s + 2 * at, n)) return false;
      done += (long long)n;
      if (progress) progress(done, total);
    }
    return true;
  };
  std::vector<int16_t> resampled;
  auto write = [&](sound_block &b) {
    if (!resampling) return emit(b.values.get(), b.frames);
    resampler_push(rs, b.values.get(), b.frames, resampled);
    if (resampled.size() < 2 * sink_frames) return true;
    bool ok = emit(resampled.data(), resampled.size() / 2);
    resampled.clear();
    return ok;
  };
  long decoded = 0;
  auto decode = [&](sound_block &b) {
    b.frames = 0;
    for (long p = 0; p < block_piece_count && decoded < sample_frames; p++) {
      // The decoder always writes a whole piece; the block has room for it.
      int16_t *at = b.values.get() + 2 * b.frames;
      qbl_DecodeFrame(t, at, at + 1, 4);
      long n = sample_frames - decoded < per_decode ? sample_frames - decoded : per_decode;
      b.frames += (size_t)n;
      decoded += n;
    }
    return true;
  };
  // The output stage's two channels are independent, and each channel's
  // two high-passes can run one behind the other: each of the four runs on
  // a thread of its own (each is a chain from sample to sample, as slow as
  // the decode when a thread runs both high-passes of a channel).
  output_stage stage{};
  auto first = [](output_channel &c, int channel) {
    return [&c, channel](sound_block &b) {
      output_channel_first(c, b.values.get() + channel, (int)b.frames, 4, b.mid[channel].get());
      return true;
    };
  };
  auto second = [](output_channel &c, int channel) {
    return [&c, channel](sound_block &b) {
      output_channel_second(c, b.mid[channel].get(), b.values.get() + channel, (int)b.frames, 4);
      return true;
    };
  };
  std::vector<block_step> steps{decode};
  if (!o.raw) {
    steps.push_back(first(stage.left, 0));
    steps.push_back(second(stage.left, 0));
    steps.push_back(first(stage.right, 1));
    steps.push_back(second(stage.right, 1));
  }
  steps.push_back(write);
  const long pieces = sample_frames > 0 ? (sample_frames + per_decode - 1) / per_decode : 0;
  const size_t blocks = (size_t)((pieces + block_piece_count - 1) / block_piece_count);
  bool ok = run_line(steps, blocks, (size_t)(2 * block_piece_count * per_decode), !o.raw);
  if (ok && resampling) resampler_finish(rs, resampled);
  if (ok && !resampled.empty()) ok = emit(resampled.data(), resampled.size() / 2);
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
