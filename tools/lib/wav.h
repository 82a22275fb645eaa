// A small WAV writer for 44 100 Hz, signed 16-bit, interleaved stereo sound,
// as the replayer and the program's audio stream produce it.
//
// A file is written under a temporary name next to the target (target +
// ".part") and renamed onto the target only when every byte is on disk, so a
// failed or abandoned write never leaves a short file under the real name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int wav_rate = 44100;     // sample frames per second
constexpr int wav_channels = 2;     // left, right
constexpr size_t wav_header_bytes = 44;

// An open WAV file being written. Fields are private to wav.cpp; error holds
// the reason for the last failure, empty while all is well.
struct wav_writer {
  FILE *f = nullptr;
  std::string path;       // final name
  std::string tmp;        // name written to until wav_close succeeds
  uint64_t frames = 0;    // sample frames written so far
  std::string error;
};

// Creates the temporary file and writes a provisional header; 1 on success,
// 0 with w.error set.
int wav_open(wav_writer &w, const char *path);

// Appends frames sample frames (2 x frames values, left first); 1 on success,
// 0 with w.error set (the file stays open: call wav_abort).
int wav_append(wav_writer &w, const int16_t *interleaved, size_t frames);

// Completes the header, closes the file and renames it onto the target;
// 1 on success, 0 with w.error set and the temporary file removed.
int wav_close(wav_writer &w);

// Closes and removes the temporary file; the target is left untouched.
void wav_abort(wav_writer &w);

// Writes a whole buffer of interleaved frames to path in one go; 1 on
// success, 0 with the reason in *error (if not null).
int wav_write(const char *path, const int16_t *interleaved, size_t frames,
              std::string *error = nullptr);

// Reads back a file in exactly this format (44 100 Hz, 16-bit, stereo PCM)
// into interleaved samples; 1 on success, 0 with the reason in *error.
int wav_read(const char *path, std::vector<int16_t> &interleaved,
             std::string *error = nullptr);
