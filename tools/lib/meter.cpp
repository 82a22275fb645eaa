#include "tools/lib/meter.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>

struct meter {
  ebur128_state *st;
  bool ok, true_peak;
  double frames;
  double sum[2], sum2[2];  // per channel, for the level around the mean
};

namespace {

// 20·log10 of a level relative to full scale (1.0).
double decibels(double level) { return level > 0 ? 20 * std::log10(level) : -INFINITY; }

// RMS around the channel's own mean, so a DC offset does not count.
double ac_rms(const meter &m, int c) {
  double mean = m.sum[c] / m.frames;
  double var = m.sum2[c] / m.frames - mean * mean;
  return var > 0 ? std::sqrt(var) : 0;
}

double balance(const meter &m) {
  double l = ac_rms(m, 0), r = ac_rms(m, 1);
  if (l == r) return 0;
  if (r == 0) return INFINITY;
  if (l == 0) return -INFINITY;
  return 20 * std::log10(l / r);
}

}  // namespace

meter *meter_open(unsigned rate, bool true_peak) {
  int mode = EBUR128_MODE_I | EBUR128_MODE_LRA |
             (true_peak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
  ebur128_state *st = ebur128_init(2, rate, mode);
  if (!st) return nullptr;
  return new meter{st, true, true_peak, 0, {0, 0}, {0, 0}};
}

bool meter_add(meter *m, const int16_t *interleaved, size_t frames) {
  if (!m->ok) return false;
  m->ok = ebur128_add_frames_short(m->st, interleaved, frames) == EBUR128_SUCCESS;
  for (size_t i = 0; i < 2 * frames; i++) {
    double v = interleaved[i];
    m->sum[i & 1] += v;
    m->sum2[i & 1] += v * v;
  }
  m->frames += double(frames);
  return m->ok;
}

bool meter_close(meter *m, meter_figures &out) {
  meter_figures f{};
  double tp[2] = {0, 0}, sp[2] = {0, 0};
  bool ok = m->ok && m->frames > 0 &&
            ebur128_loudness_global(m->st, &f.loudness_lufs) == EBUR128_SUCCESS &&
            ebur128_loudness_range(m->st, &f.range_lu) == EBUR128_SUCCESS;
  for (unsigned c = 0; ok && c < 2; c++)
    ok = (!m->true_peak || ebur128_true_peak(m->st, c, &tp[c]) == EBUR128_SUCCESS) &&
         ebur128_sample_peak(m->st, c, &sp[c]) == EBUR128_SUCCESS;
  if (ok) {
    f.true_peak_dbtp = m->true_peak ? decibels(std::fmax(tp[0], tp[1])) : NAN;
    f.sample_peak_dbfs = decibels(std::fmax(sp[0], sp[1]));
    f.balance_db = balance(*m);
    out = f;
  }
  ebur128_destroy(&m->st);
  delete m;
  return ok;
}

bool meter_measure(const int16_t *interleaved, size_t frames, unsigned rate,
                   meter_figures &out) {
  meter *m = meter_open(rate);
  if (!m) return false;
  meter_add(m, interleaved, frames);
  return meter_close(m, out);
}

std::string meter_lines(const meter_figures &m) {
  char buf[400];
  snprintf(buf, sizeof buf,
           "loudness:     %.2f LUFS integrated\n"
           "true peak:    %.2f dBTP (sample peak %.2f dBFS)\n"
           "range:        %.2f LU\n"
           "balance:      %+.2f dB, left minus right\n",
           m.loudness_lufs, m.true_peak_dbtp, m.sample_peak_dbfs, m.range_lu, m.balance_db);
  return buf;
}
