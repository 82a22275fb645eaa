/*
 * Measures 16-bit stereo sound fed in pieces. Each block goes to three libebur128 states, one for
 * both channels and one for each side, and sample by sample through a 20 Hz low-pass whose output
 * is summed beside the unfiltered signal. meter_close turns the library's results and these sums
 * into decibel figures and frees everything. A refused block clears the meter's ok flag for good,
 * so later blocks are ignored and closing reports failure.
 */
#include "tools/lib/meter.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>

namespace {

// One second-order section of a low-pass filter, transposed direct form II.
struct biquad {
  // Already divided by a0, which is why there is no a0 here.
  double b0, b1, b2, a1, a2;
  double s1 = 0, s2 = 0;
  double run(double x) {
    double y = b0 * x + s1;
    // s1 needs the previous sample's s2, so it must be updated first.
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

// An eighth-order Butterworth low-pass at 20 Hz, as four sections: 48 dB an
// octave, so a 35 Hz bass note (the lowest the tunes play) reads about 39 dB
// down and does not pass for rumble.
const double sub_hz = 20;
// Each section's Q is 1 / (2 cos θ), with θ at 1, 3, 5 and 7 times π/16; the first is 0.5 /
// 0.98079 = 0.50980.
const double butterworth_q[4] = {0.50980, 0.60134, 0.89998, 2.56292};

biquad low_pass(unsigned rate, double q) {
  double w = 2 * M_PI * sub_hz / rate;
  double alpha = std::sin(w) / (2 * q);
  // This is 1 - cos w. At 48000 Hz w is about 0.0026 and the result about 3.4e-6, where
  // subtracting from 1 would lose digits.
  double one_minus_cos = 2 * std::sin(w / 2) * std::sin(w / 2);  // exact for small w
  double a0 = 1 + alpha;
  return biquad{one_minus_cos / 2 / a0, one_minus_cos / a0, one_minus_cos / 2 / a0,
                -2 * std::cos(w) / a0, (1 - alpha) / a0};
}

// Mean and power of a stream of values.
struct moments {
  double sum = 0, sum2 = 0;
  void add(double v) { sum += v, sum2 += v * v; }
  double mean(double n) const { return sum / n; }
  double variance(double n) const {
    // Mean square less squared mean, which removes DC. Rounding can take a steady signal just
    // below zero, so the result is clamped.
    double m = mean(n), v = sum2 / n - m * m;
    return v > 0 ? v : 0;
  }
};

}  // namespace

struct meter {
  ebur128_state *st;       // both channels: loudness, range, peaks
  ebur128_state *side[2];  // one channel each, for the balance
  bool ok, true_peak;
  double frames;
  moments whole[2], below[2];  // each channel, and its part below 20 Hz
  biquad lp[2][4];
};

namespace {

// 20·log10 of a level relative to full scale (1.0).
double decibels(double level) { return level > 0 ? 20 * std::log10(level) : -INFINITY; }

double balance(double left_lufs, double right_lufs) {
  // Equality comes first: with both sides silent, -inf minus -inf would give NaN instead of 0.
  if (left_lufs == right_lufs) return 0;
  if (std::isinf(right_lufs)) return INFINITY;
  if (std::isinf(left_lufs)) return -INFINITY;
  return left_lufs - right_lufs;
}

// A two-channel state that measures only channel `keep`.
ebur128_state *one_side(unsigned rate, unsigned keep) {
  // Two channels, so that it accepts the same interleaved buffer as the main state. Both sides are
  // measured as EBUR128_LEFT and so get equal weight.
  ebur128_state *st = ebur128_init(2, rate, EBUR128_MODE_I);
  if (st && (ebur128_set_channel(st, 1 - keep, EBUR128_UNUSED) != EBUR128_SUCCESS ||
             ebur128_set_channel(st, keep, EBUR128_LEFT) != EBUR128_SUCCESS))
    ebur128_destroy(&st);
  // ebur128_destroy also nulls the pointer, so a failed setup returns null.
  return st;
}

void release(meter *m) {
  // Null states are skipped because meter_open calls this when only some of them could be made.
  ebur128_state **states[] = {&m->st, &m->side[0], &m->side[1]};
  for (ebur128_state **st : states)
    if (*st) ebur128_destroy(st);
  delete m;
}

}  // namespace

meter *meter_open(unsigned rate, bool true_peak) {
  // The true-peak mode includes the sample peak, so meter_close can read the latter either way.
  int mode = EBUR128_MODE_I | EBUR128_MODE_LRA |
             (true_peak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
  meter *m = new meter{};
  m->st = ebur128_init(2, rate, mode);
  m->side[0] = one_side(rate, 0);
  m->side[1] = one_side(rate, 1);
  if (!m->st || !m->side[0] || !m->side[1]) {
    release(m);
    return nullptr;
  }
  m->ok = true;
  m->true_peak = true_peak;
  for (auto &channel : m->lp)
    for (int k = 0; k < 4; k++) channel[k] = low_pass(rate, butterworth_q[k]);
  return m;
}

bool meter_add(meter *m, const int16_t *interleaved, size_t frames) {
  if (!m->ok) return false;
  m->ok = ebur128_add_frames_short(m->st, interleaved, frames) == EBUR128_SUCCESS &&
          ebur128_add_frames_short(m->side[0], interleaved, frames) == EBUR128_SUCCESS &&
          ebur128_add_frames_short(m->side[1], interleaved, frames) == EBUR128_SUCCESS;
  for (size_t i = 0; i < 2 * frames; i++) {
    // Scales -32768 to -1.0. Even indexes are left, odd ones right.
    double v = interleaved[i] / 32768.0, low = v;
    // The sections run in series and keep their state between calls, so splitting the sound into
    // pieces does not change the result.
    for (biquad &section : m->lp[i & 1]) low = section.run(low);
    m->whole[i & 1].add(v);
    m->below[i & 1].add(low);
  }
  m->frames += double(frames);
  return m->ok;
}

bool meter_close(meter *m, meter_figures &out) {
  meter_figures f{};
  double tp[2] = {0, 0}, sp[2] = {0, 0}, side_lufs[2] = {0, 0};
  bool ok = m->ok && m->frames > 0 &&
            ebur128_loudness_global(m->st, &f.loudness_lufs) == EBUR128_SUCCESS &&
            ebur128_loudness_range(m->st, &f.range_lu) == EBUR128_SUCCESS;
  for (unsigned c = 0; ok && c < 2; c++)
    ok = (!m->true_peak || ebur128_true_peak(m->st, c, &tp[c]) == EBUR128_SUCCESS) &&
         ebur128_sample_peak(m->st, c, &sp[c]) == EBUR128_SUCCESS &&
         ebur128_loudness_global(m->side[c], &side_lufs[c]) == EBUR128_SUCCESS;
  if (ok) {
    f.true_peak_dbtp = m->true_peak ? decibels(std::fmax(tp[0], tp[1])) : NAN;
    f.sample_peak_dbfs = decibels(std::fmax(sp[0], sp[1]));
    f.balance_db = balance(side_lufs[0], side_lufs[1]);
    for (int c = 0; c < 2; c++) {
      f.dc_dbfs[c] = decibels(std::fabs(m->whole[c].mean(m->frames)));
      double all = m->whole[c].variance(m->frames), low = m->below[c].variance(m->frames);
      // A ratio of powers, hence 10 and not 20: low / all = 0.01 gives -20 dB.
      f.sub20_db[c] = all > 0 ? 10 * std::log10(low / all) : -INFINITY;
    }
    out = f;
  }
  // Runs on failure too, so m is gone after any close.
  release(m);
  return ok;
}

bool meter_measure(const int16_t *interleaved, size_t frames, unsigned rate,
                   meter_figures &out) {
  meter *m = meter_open(rate);
  if (!m) return false;
  // The result can be ignored: the meter remembers a failure, and meter_close must run anyway to
  // free it.
  meter_add(m, interleaved, frames);
  return meter_close(m, out);
}

std::string meter_lines(const meter_figures &m) {
  char buf[600];
  snprintf(buf, sizeof buf,
           "loudness:     %.2f LUFS integrated\n"
           "true peak:    %.2f dBTP (sample peak %.2f dBFS)\n"
           "range:        %.2f LU\n"
           "balance:      %+.2f dB K-weighted, left minus right\n"
           "dc:           %.1f dBFS left, %.1f dBFS right\n"
           "below 20 Hz:  %.1f dB left, %.1f dB right, of each side's power\n",
           m.loudness_lufs, m.true_peak_dbtp, m.sample_peak_dbfs, m.range_lu, m.balance_db,
           m.dc_dbfs[0], m.dc_dbfs[1], m.sub20_db[0], m.sub20_db[1]);
  return buf;
}
