// FLAC output through libFLAC: the same 16-bit stereo sound as the WAV
// writer, losslessly compressed, with the same tags as Vorbis comments.
// The encoded file is built in memory (libFLAC goes back to its start to
// fill in the stream's length and MD5 sum) and written in one go through
// atomic_file, so a failed render never leaves a short file behind.
#pragma once

#include "tools/lib/render_tune.h"

#include <string>

// Renders sample_frames frames of the tune from its current state into a
// FLAC file at path ("-": standard output), resampled, faded and tagged as
// `o` asks; false with the reason in error and nothing left behind.
bool render_flac(qbl_tune *t, long sample_frames, const render_output &o, const char *path,
                 std::string &error, const render_progress &progress = nullptr);
