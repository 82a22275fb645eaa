// The output stage: two first-order high-passes per channel.
#include "app/output_stage.h"

// Each stage is y[n] = x[n] - x[n-1] + (1 - k) y[n-1] with k = 2 pi fc / rate
// in 1/65536: 187 puts the corner at 20.0 Hz at 44 100 Hz.
static const int64_t corner_k = 187;
static const int one = 1 << 16;

static int64_t high_pass(output_channel &c, int stage, int64_t x) {
  int64_t y = x - c.last_in[stage] + c.out[stage] - c.out[stage] * corner_k / one;
  c.last_in[stage] = x;
  c.out[stage] = y;
  return y;
}

static int16_t run_one(output_channel &c, int16_t sample) {
  int64_t y = high_pass(c, 1, high_pass(c, 0, (int64_t)sample * one));
  // Round to the nearest sample; a peak the stage moved past full scale
  // clips rather than wraps.
  int64_t v = (y + one / 2) >> 16;
  return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

void output_channel_run(output_channel &c, int16_t *samples, int n, int stride) {
  char *p = (char *)samples;
  for (int i = 0; i < n; i++, p += stride) *(int16_t *)p = run_one(c, *(int16_t *)p);
}

void output_stage_run(output_stage &s, int16_t *left, int16_t *right, int n, int stride) {
  output_channel_run(s.left, left, n, stride);
  output_channel_run(s.right, right, n, stride);
}
