// Encoding the recorded show as a video with its sound, through FFmpeg's
// libraries: H.264 and AAC in .mp4, VP9 and Opus in .webm, chosen by the
// file's extension.
//
// Time: the frame after tick k (1 = the first tick) starts at (k - 1) x 22
// ms, and the sound's first sample frame at 0, as the recorder's WAV file
// has it. At the tick's own rate (500/11 frames a second) every tick is one
// video frame; at a fixed rate each video frame shows the screen of the
// latest tick that has begun by its time, counted in whole numbers, so a
// long show never drifts.
//
// The file is written beside its target and renamed onto it when complete
// (atomic_file); a FIFO or device is written through (an .mp4 then goes out
// as fragments, since it cannot be rewritten).
//
// Without FFmpeg's development files the tools are built with a version of
// this module whose video_open always fails (video_available is false).
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <string>

// True when this build can encode video.
bool video_available();

struct video_config {
  std::string path;   // output file; ".mp4" or ".webm" picks the formats
  int w = 0, h = 0;   // the screen's size in pixels; an odd size is
                      // encoded one pixel larger in .mp4 (H.264 wants even
                      // sizes), its last column or row repeated
  int fps = 0;        // frames a second, 1..240; 0: one frame per tick
};

struct video_writer;  // opaque

// Checks the path's extension without opening anything: 1 when it is .mp4
// or .webm (in any case), else 0 with the reason in error.
int video_path_ok(const std::string &path, std::string &error);

// Opens the output and the two encoders; null with the reason in error.
video_writer *video_open(const video_config &cfg, std::string &error);

// Adds sound: frames sample frames of interleaved 16-bit stereo at 44 100
// Hz, in the order they play. Signature of the recorder's audio tap.
void video_sound(const int16_t *interleaved, int frames, void *writer);

// Adds frames_x10 / 10 sample frames of silence (kept to the tenth, so
// 970.2 frames a paused tick add up exactly).
void video_silence(video_writer *v, long long frames_x10);

// After tick `tick` (1, 2, 3, ... in order): encodes the video frames that
// show the screen as it is now. 1 on success, 0 once anything has failed.
int video_tick(video_writer *v, SDL_Surface *screen, int tick);

// Seconds of show encoded so far (video frames' end time).
double video_seconds(const video_writer *v);

// Flushes the encoders, writes the file's index and renames it onto its
// target; 1 on success, 0 with the reason in error and nothing left behind.
// Frees v either way.
int video_close(video_writer *v, std::string &error);
