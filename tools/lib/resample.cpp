#include "tools/lib/resample.h"

#include <cmath>

static const int zero_crossings = 16;  // of the filter's sinc, each side
static const int kernel_steps = 512;   // table entries per zero crossing

long long resampled_length(long long in_frames, int in_rate, int out_rate) {
  return (in_frames * out_rate + in_rate / 2) / in_rate;
}

void resampler_init(resampler &r, int in_rate, int out_rate) {
  r = resampler();
  r.in_rate = in_rate;
  r.out_rate = out_rate;
  // 0.97: the window's transition band then ends near the Nyquist frequency.
  r.cutoff = 0.97 * (out_rate < in_rate ? (double)out_rate / in_rate : 1.0);
  r.reach = (int)std::ceil(zero_crossings / r.cutoff) + 1;
  r.kernel.resize((size_t)zero_crossings * kernel_steps + 2);
  for (size_t i = 0; i < r.kernel.size(); i++) {
    double x = (double)i / kernel_steps;  // in zero crossings
    if (x >= zero_crossings) {
      r.kernel[i] = 0;
      continue;
    }
    double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    double u = 0.5 + 0.5 * x / zero_crossings;  // the window's phase, 0.5 .. 1
    double blackman = 0.42 - 0.5 * std::cos(2 * M_PI * u) + 0.08 * std::cos(4 * M_PI * u);
    r.kernel[i] = (float)(sinc * blackman);
  }
}

static float kernel_at(const resampler &r, double distance) {
  double x = std::fabs(distance) * r.cutoff * kernel_steps;
  size_t i = (size_t)x;
  if (i + 1 >= r.kernel.size()) return 0;
  double f = x - (double)i;
  return (float)(r.kernel[i] + (r.kernel[i + 1] - r.kernel[i]) * f);
}

static int16_t clamp16(double v) {
  long s = std::lround(v);
  return (int16_t)(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

// Makes output frames while their span lies inside the input so far
// (`limit` frames, counting silence appended at the end), then drops input
// no later output frame reaches.
static void make_output(resampler &r, long long limit, long long until, std::vector<int16_t> &out) {
  while (r.made < until) {
    // Input time of output frame `made`: whole frame t0 plus frac / out_rate.
    long long num = r.made * r.in_rate;
    long long t0 = num / r.out_rate;
    double t = (double)t0 + (double)(num % r.out_rate) / r.out_rate;
    if (t0 + r.reach >= limit) break;
    // Taps before the first sample and past the last are silence.
    long long first = t0 - r.reach + 1, last = t0 + r.reach;
    if (first < r.base) first = r.base;
    if (last >= r.base + (long long)r.left.size()) last = r.base + (long long)r.left.size() - 1;
    double l = 0, rt = 0;
    for (long long k = first; k <= last; k++) {
      size_t at = (size_t)(k - r.base);
      float w = kernel_at(r, t - (double)k);
      l += w * r.left[at];
      rt += w * r.right[at];
    }
    out.push_back(clamp16(l * r.cutoff));
    out.push_back(clamp16(rt * r.cutoff));
    r.made++;
  }
  long long keep_from = (r.made * r.in_rate) / r.out_rate - r.reach;
  if (keep_from > r.base + 65536) {
    size_t drop = (size_t)(keep_from - r.base);
    r.left.erase(r.left.begin(), r.left.begin() + (long)drop);
    r.right.erase(r.right.begin(), r.right.begin() + (long)drop);
    r.base = keep_from;
  }
}

void resampler_push(resampler &r, const int16_t *in, size_t frames, std::vector<int16_t> &out) {
  for (size_t i = 0; i < frames; i++) {
    r.left.push_back(in[2 * i]);
    r.right.push_back(in[2 * i + 1]);
  }
  r.taken += (long long)frames;
  make_output(r, r.taken, resampled_length(r.taken, r.in_rate, r.out_rate), out);
}

void resampler_finish(resampler &r, std::vector<int16_t> &out) {
  long long total = resampled_length(r.taken, r.in_rate, r.out_rate);
  // Past the end the input is silence: the filter needs no more samples.
  make_output(r, r.taken + 2LL * r.reach + 2, total, out);
}
