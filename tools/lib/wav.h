// A small WAV writer and reader for signed 16-bit, interleaved stereo
// sound, as the replayer and the program's audio stream produce it (44 100
// Hz), or resampled to another rate by the tools.
//
// Writing goes through atomic_file: a file is written beside its target and
// renamed onto it only when every byte is on disk, so a failed or abandoned
// write never leaves a short file under the real name and never replaces a
// device, FIFO or symlink; "-" writes to standard output. Optional RIFF INFO
// tags (title, artist, album, track, year, genre) go in a LIST chunk before
// the sound.
#pragma once

#include "tools/lib/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int wav_rate = 44100;     // the replayer's rate, sample frames per second
constexpr int wav_channels = 2;     // left, right

// RIFF INFO tags; empty ones are left out. FLAC files carry the same ones
// as Vorbis comments.
struct wav_tags {
  std::string title;   // INAM, TITLE
  std::string artist;  // IART, ARTIST
  std::string album;   // IPRD, ALBUM
  std::string track;   // ITRK, TRACKNUMBER: "1", "2", ...
  std::string year;    // ICRD, DATE: "2026"
  std::string genre;   // IGNR, GENRE
};

// Each tag with its RIFF INFO id and its Vorbis comment name.
struct wav_tag_field {
  const char *riff;
  const char *vorbis;
  std::string wav_tags::*text;
};
extern const wav_tag_field wav_tag_fields[6];

// An open WAV file being written. Fields are private to wav.cpp; error holds
// the reason for the last failure, empty while all is well.
struct wav_writer {
  out_file out;
  int rate = wav_rate;
  wav_tags tags;
  long long expected = -1;  // frames announced in the header, -1: unknown
  uint64_t frames = 0;      // sample frames written so far
  std::string error;
};

// Opens path ("-": standard output) at `rate` and writes the header; 1 on
// success, 0 with w.error set. A file gets its sizes filled in at the end;
// a stream cannot be rewritten, so its header carries expected_frames (the
// exact length, which wav_close then holds it to) or, when that is -1, the
// largest size a WAV file can state, as streaming writers do.
int wav_open(wav_writer &w, const char *path, int rate = wav_rate, long long expected_frames = -1,
             const wav_tags &tags = wav_tags());

// Appends frames sample frames (2 x frames values, left first); 1 on success,
// 0 with w.error set (the output stays open: call wav_abort).
int wav_append(wav_writer &w, const int16_t *interleaved, size_t frames);

// Completes the header and finishes the output; 1 on success, 0 with
// w.error set and nothing left behind.
int wav_close(wav_writer &w);

// True between a successful wav_open and wav_close or wav_abort.
bool wav_is_open(const wav_writer &w);

// Gives up: removes the temporary file; the target is left untouched.
void wav_abort(wav_writer &w);

// Writes a whole buffer of interleaved 44 100 Hz frames to path in one go;
// 1 on success, 0 with the reason in *error (if not null).
int wav_write(const char *path, const int16_t *interleaved, size_t frames,
              std::string *error = nullptr);

// What a 16-bit stereo PCM WAV file holds.
struct wav_data {
  int rate = 0;
  wav_tags tags;
  std::vector<int16_t> samples;  // interleaved
};

// Reads a 16-bit stereo PCM WAV file of any rate, with its INFO tags; 1 on
// success, 0 with the reason in *error.
int wav_read_file(const char *path, wav_data &out, std::string *error = nullptr);

// Reads a 44 100 Hz 16-bit stereo PCM file into interleaved samples; 1 on
// success, 0 with the reason in *error.
int wav_read(const char *path, std::vector<int16_t> &interleaved,
             std::string *error = nullptr);
