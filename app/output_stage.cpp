// The output stage: two first-order high-passes per channel.
#include "app/output_stage.h"

// Each stage is y[n] = x[n] - x[n-1] + (1 - k) y[n-1] with k = 2 pi fc / rate
// in 1/65536: 187 puts the corner at 20.0 Hz at 44 100 Hz.
static const int64_t corner_k = 187;
static const int one = 1 << 16;

// out * corner_k / one, rounded towards zero as C++'s division rounds: the
// product has the sign of out, so the bias that turns the shift's rounding
// down into rounding towards zero comes from out itself, beside the
// multiply instead of after it. That takes a step off the chain from each
// sample's output to the next one's, which is what bounds the loop.
static int64_t corner_share(int64_t out) {
  const int64_t towards_zero = (out >> 63) & (one - 1);
  return (out * corner_k + towards_zero) >> 16;
}

static int64_t high_pass(int64_t &last_in, int64_t &out, int64_t x) {
  int64_t y = x - last_in + out - corner_share(out);
  last_in = x;
  out = y;
  return y;
}

// Rounds the second high-pass's output to the nearest sample; a peak the
// stage moved past full scale clips rather than wraps.
static int16_t to_sample(int64_t y) {
  int64_t v = (y + one / 2) >> 16;
  return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

static int16_t run_one(output_channel &c, int16_t sample) {
  return to_sample(high_pass(c.last_in[1], c.out[1], high_pass(c.last_in[0], c.out[0], (int64_t)sample * one)));
}

void output_channel_run(output_channel &c, int16_t *samples, int n, int stride) {
  char *p = (char *)samples;
  for (int i = 0; i < n; i++, p += stride) *(int16_t *)p = run_one(c, *(int16_t *)p);
}

// Each pass keeps its high-pass's state in locals: mid holds int64_t values
// as the state does, so a store there might otherwise be taken to change
// the state, which would then go to memory and back at every sample (and
// the two passes' threads would fight over the record's cache line).
void output_channel_first(output_channel &c, const int16_t *samples, int n, int stride, int64_t *mid) {
  int64_t last_in = c.last_in[0], out = c.out[0];
  const char *p = (const char *)samples;
  for (int i = 0; i < n; i++, p += stride) mid[i] = high_pass(last_in, out, (int64_t) * (const int16_t *)p * one);
  c.last_in[0] = last_in;
  c.out[0] = out;
}

void output_channel_second(output_channel &c, const int64_t *mid, int16_t *samples, int n, int stride) {
  int64_t last_in = c.last_in[1], out = c.out[1];
  char *p = (char *)samples;
  for (int i = 0; i < n; i++, p += stride) *(int16_t *)p = to_sample(high_pass(last_in, out, mid[i]));
  c.last_in[1] = last_in;
  c.out[1] = out;
}

void output_stage_run(output_stage &s, int16_t *left, int16_t *right, int n, int stride) {
  output_channel_run(s.left, left, n, stride);
  output_channel_run(s.right, right, n, stride);
}
