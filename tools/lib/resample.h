// Changing the rate of 16-bit stereo sound: the replayer always runs at
// 44 100 Hz (its tables and steps are made for that rate), so a tool asked
// for another rate renders at 44 100 Hz and resamples.
//
// The filter is a windowed sinc (Blackman window, 16 zero crossings each
// side) whose cutoff sits just below the lower of the two Nyquist
// frequencies, so going down to 8 000 Hz removes what would otherwise fold
// back as aliases, and going up adds no images. Output sample n lies at
// input time n * in_rate / out_rate, kept as an exact fraction so long
// renders do not drift. Sound before the first and after the last input
// sample counts as silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct resampler {
  int in_rate = 0, out_rate = 0;
  double cutoff = 1;             // filter cutoff as a fraction of the input's Nyquist
  int reach = 0;                 // input samples each side that the filter spans
  std::vector<float> kernel;     // the window-shaped sinc, sampled finely
  std::vector<float> left, right;// input not yet used up, from input frame `base`
  long long base = 0;
  long long taken = 0;           // input frames pushed so far
  long long made = 0;            // output frames made so far
};

// Output frames for in_frames input frames (rounded to the nearest).
long long resampled_length(long long in_frames, int in_rate, int out_rate);

void resampler_init(resampler &r, int in_rate, int out_rate);

// Takes `frames` interleaved input frames and appends to out every output
// frame whose filter span is now complete.
void resampler_push(resampler &r, const int16_t *in, size_t frames, std::vector<int16_t> &out);

// Ends the input and appends the remaining output frames, up to
// resampled_length of all that was pushed.
void resampler_finish(resampler &r, std::vector<int16_t> &out);
