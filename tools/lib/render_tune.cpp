#include "tools/lib/render_tune.h"

#include "replayer/qbl_internal.h"
#include "tools/lib/resample.h"

#include <cmath>
#include <condition_variable>
#include <deque>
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

// ---- Decoding beside the writing
//
// A render to a file runs in four steps at once, each on a thread of its
// own: the decode (the calling thread), the output stage's left channel,
// its right channel, and the resampling, fade and writing of the file, so
// that they overlap instead of taking turns. Between two steps go blocks
// of 1/50 s pieces; the next step takes each block's pieces one by one,
// exactly as a single thread would have, so the file is the same byte for
// byte.

// A block of pieces: the values and where each piece ends.
struct piece_block {
  std::vector<int16_t> values;
  std::vector<size_t> ends;
};

// The blocks on their way from the decoder to the second thread, and the
// ones handed back to be filled again. Both sides wait only when the other
// is a few blocks behind.
struct block_queue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<piece_block> full, empty;
  bool finished = false;  // the decoder has handed over its last block
  bool stopped = false;   // the sink refused: the decoder stops
};

static const size_t queue_depth = 4;           // blocks decoded ahead at most
static const size_t block_piece_count = 128;  // pieces (1/50 s each) per block

// Takes the next full block off the queue; false once there are no more.
static bool next_block(block_queue &q, piece_block &b) {
  std::unique_lock<std::mutex> hold(q.lock);
  q.changed.wait(hold, [&] { return !q.full.empty() || q.finished; });
  if (q.full.empty()) return false;
  b = std::move(q.full.front());
  q.full.pop_front();
  q.changed.notify_all();
  return true;
}

// Hands a full block over and gets an empty one back; false when the sink
// has refused and the decoder should stop.
static bool hand_over(block_queue &q, piece_block &b) {
  std::unique_lock<std::mutex> hold(q.lock);
  q.changed.wait(hold, [&] { return q.full.size() < queue_depth || q.stopped; });
  if (q.stopped) return false;
  q.full.push_back(std::move(b));
  b = piece_block();
  if (!q.empty.empty()) {
    b = std::move(q.empty.front());
    q.empty.pop_front();
  }
  b.values.clear();
  b.ends.clear();
  q.changed.notify_all();
  return true;
}

static void give_back(block_queue &q, piece_block &b, bool refused) {
  std::lock_guard<std::mutex> hold(q.lock);
  if (refused) q.stopped = true;
  q.empty.push_back(std::move(b));
  q.changed.notify_all();
}

static void finish(block_queue &q) {
  std::lock_guard<std::mutex> hold(q.lock);
  q.finished = true;
  q.changed.notify_all();
}

// Runs `produce` on this thread and `take`, on a second one, on each piece
// produce feeds; false when either side failed. Without a second thread it
// does both here.
using render_step = std::function<bool(const render_sink &feed)>;

static bool beside(const render_step &produce, const render_sink &take) {
  block_queue q;
  bool taken = true;
  std::thread taker;
  try {
    taker = std::thread([&] {
      piece_block b;
      while (next_block(q, b)) {
        size_t from = 0;
        for (size_t end : b.ends) {
          if (taken && !take(b.values.data() + from, (end - from) / 2)) taken = false;
          from = end;
        }
        give_back(q, b, !taken);
      }
    });
  } catch (const std::system_error &) {
    return produce(take);
  }
  piece_block b;
  bool produced = produce([&](const int16_t *s, size_t n) {
    b.values.insert(b.values.end(), s, s + 2 * n);
    b.ends.push_back(b.values.size());
    return b.ends.size() < block_piece_count || hand_over(q, b);
  });
  if (produced && !b.ends.empty()) produced = hand_over(q, b);
  finish(q);
  taker.join();
  return produced && taken;
}

bool render_frames(qbl_tune *t, long sample_frames, const render_output &o, const render_sink &sink,
                   const render_progress &progress) {
  const long long total = render_output_frames(sample_frames, o.rate);
  const long long fade = std::llround(o.fade_seconds * o.rate);
  const bool resampling = o.rate != wav_rate;
  resampler rs;
  if (resampling) resampler_init(rs, wav_rate, o.rate);
  output_stage stage{};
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
  auto write = [&](const int16_t *s, size_t n) {
    if (resampling) {
      resampler_push(rs, s, n, piece);
    } else {
      piece.insert(piece.end(), s, s + 2 * n);
    }
    return piece.size() < block_values || emit();
  };
  // The output stage's two channels are independent: each runs on a thread
  // of its own, the left between the decode and the right, the right
  // between the left and the writing.
  std::vector<int16_t> staged_left, staged_right;
  auto channel_step = [](output_channel &c, std::vector<int16_t> &staged, int offset, const render_sink &next) {
    return [&c, &staged, offset, &next](const int16_t *s, size_t n) {
      staged.assign(s, s + 2 * n);
      output_channel_run(c, staged.data() + offset, (int)n, 4);
      return next(staged.data(), n);
    };
  };
  bool ok = beside([&](const render_sink &to_write) {
    const render_step decode = [&](const render_sink &feed) { return render_tune(t, sample_frames, feed, true); };
    if (o.raw) return decode(to_write);
    const render_sink right = channel_step(stage.right, staged_right, 1, to_write);
    return beside([&](const render_sink &to_right) {
      const render_sink left = channel_step(stage.left, staged_left, 0, to_right);
      return beside(decode, left);
    }, right);
  }, write);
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
