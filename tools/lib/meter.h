// A loudness meter for rendered tunes: integrated loudness (ITU-R BS.1770,
// K-weighted and gated), true peak, loudness range (EBU Tech 3342), the
// left-right balance of the same K-weighted loudness, and what a speaker
// cannot play: each channel's DC offset and its slow wander below 20 Hz, of
// 16-bit stereo sound. Loudness, peaks and range come from libebur128; the
// tools link it, the program does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct meter_figures {
  double loudness_lufs;     // integrated loudness; -inf for silence
  double true_peak_dbtp;    // highest true peak of either channel, dB of full scale
  double sample_peak_dbfs;  // highest sample of either channel, dB of full scale
  double range_lu;          // loudness range; 0 for a steady sound
  double balance_db;        // integrated loudness of left minus right (K-weighted and
                            // gated, so DC and rumble do not count): > 0 leans left;
                            // +inf / -inf when one side is silent, 0 when both are
  double dc_dbfs[2];        // left, right: the mean sample, dB of full scale (-inf: none)
  double sub20_db[2];       // left, right: power below 20 Hz, DC left out, in dB of the
                            // channel's whole power without DC (-inf for silence)
};

// A running measurement, fed piece by piece (a whole song need not be in
// memory). Open, add, then close exactly once.
// Without true_peak the meter skips the oversampling that true peak needs
// (most of its work) and reports true_peak_dbtp as NaN.
struct meter;
meter *meter_open(unsigned rate, bool true_peak = true);  // null when it cannot be set up
// Adds interleaved left/right samples; false when the meter refuses them.
bool meter_add(meter *m, const int16_t *interleaved, size_t frames);
// Releases the meter; false (figures untouched) when it failed or got no sound.
bool meter_close(meter *m, meter_figures &out);

// All in one: measures frames sample pairs at rate Hz.
bool meter_measure(const int16_t *interleaved, size_t frames, unsigned rate,
                   meter_figures &out);

// The figures as aligned lines for a tool's report ("loudness:  -14.20 LUFS").
std::string meter_lines(const meter_figures &m);
