// The output stage between the replayer and the speaker: what the coupling
// capacitors of a real sound output do. The replayer's waveforms are not
// centred (a pulse narrower than a square, the noise block, a pulse-width
// sweep), so its raw mix carries a DC offset and a slow wander below 20 Hz
// that a speaker cannot play but that eats headroom. Two first-order
// high-pass stages with their corner at 20 Hz take it out, as two
// capacitors in line would. The music's own range pays little: 35 Hz (the
// lowest note the tunes play) loses 2.4 dB, 50 Hz 1.3 dB, 100 Hz and up
// under 0.4 dB. Integer arithmetic, as in the mixer.
//
// The program, the page and the tools all play through it; the tools'
// --raw option gives the replayer's own samples.
#pragma once

#include <cstdint>

// One channel of the stage: the last input and the output of each of the
// two high-passes, in 1/65536 of a sample.
struct output_channel {
  int64_t last_in[2];
  int64_t out[2];
};

// Both channels. A zero record is a stage at rest, as at power-on.
struct output_stage {
  output_channel left, right;
};

// Runs n samples of each channel through the stage in place; stride is the
// number of bytes from one sample to the next (2 for two separate arrays,
// 4 for the two channels of one interleaved buffer), as for qbl_DecodeFrame.
void output_stage_run(output_stage &s, int16_t *left, int16_t *right, int n, int stride);

// The same for one channel alone: the two are independent, so a tool may
// run them on two threads.
void output_channel_run(output_channel &c, int16_t *samples, int n, int stride);

// The channel's two high-passes as two passes, so that a tool may run them
// on two threads: the first takes n samples and leaves its high-pass's
// exact outputs (in 1/65536 of a sample) in mid, the second takes those and
// writes the finished samples. The two over the same samples give what
// output_channel_run gives; each uses only its own high-pass's state.
void output_channel_first(output_channel &c, const int16_t *samples, int n, int stride, int64_t *mid);
void output_channel_second(output_channel &c, const int64_t *mid, int16_t *samples, int n, int stride);
