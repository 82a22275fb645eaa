// The playing core of qblplay, free of terminal and audio device: a tune fed
// out as interleaved stereo 1/50 s at a time, a loop over a range of
// positions, a fresh tune taking over at the place the old one had reached,
// and the live status block. The tool calls player_fill from its audio
// callback and everything else from its main thread under the audio lock.
//
// Moving the song clock uses the tune record's clock fields directly
// (position, row, row_wait, new_position and the pending-change fields), the
// same way a position jump in the song moves it.
#pragma once

#include "app/output_stage.h"
#include "replayer/qbl_replay.h"

#include <cstdint>
#include <string>
#include <vector>

// Where a song stands: the row playing (or due on the next frame) and how
// many replayer frames of it have played (0 at the row's start).
struct song_place {
  int position = 0;
  int row = 0;
  int frames_in_row = 0;
};
bool operator==(const song_place &a, const song_place &b);

// The place t's song clock stands at after its last decoded frame.
song_place place_of(const qbl_tune *t);

// p held to what exists in t: the position to its position count, the row
// to its track length; a place that had to move starts at its row's start.
song_place nearest_place(const qbl_tune *t, song_place p);

// Decodes frames of t (the sound is dropped) from where it stands until it
// is at `to`, or at the row after to's row when that row is shorter here.
// False when that takes more than max_frames 1/50 s frames.
bool play_to(qbl_tune *t, song_place to, long max_frames);

// Puts t at `to` as if its main song had played there: starts the song and
// plays to the place, so tempo, volumes and sounding notes are what they
// would be. When the song does not get there within ten minutes (a position
// only reached by a jump, say), starts it at to's row directly with the
// given tempo instead and returns false. Clears song_end either way.
bool seek_tune(qbl_tune *t, song_place to, int tempo);

// Continues t at row 0 of `position` on its next frame; sounding notes ring
// on, as they do through a position jump written in the song.
void jump_to_position(qbl_tune *t, int position);

// Decoded sound is at most one 1/50 s frame of 44 100 Hz stereo.
constexpr int player_frame_max = 882;

struct player {
  qbl_tune *tune = nullptr;      // owned by the caller; loaded at 44 100 Hz
  // Loop range: once playback is inside positions loop_first..loop_last,
  // leaving them jumps back to loop_first.
  bool looping = false;
  int loop_first = 0, loop_last = 0;
  bool in_loop = false;
  // Without a loop the song plays once: ended is set by the frame on which
  // it wraps or stops, and everything after that frame is silence.
  bool ended = false;
  int16_t frame[2 * player_frame_max];  // the last decoded frame, interleaved
  int frame_length = 0;                 // sample frames in it
  int frame_next = 0;                   // next sample frame to hand out
  bool raw = false;                     // true: the replayer's samples as they are
  output_stage stage{};                 // otherwise every frame passes through it
};

// Starts playing t at row 0 of `position` (which must exist) through
// seek_tune; keeps the loop range.
void player_start(player &p, qbl_tune *t, int position);

// Sets the loop range; false (nothing changed) unless
// 0 <= first <= last < the tune's position count.
bool player_set_loop(player &p, int first, int last);

// Writes `frames` sample frames of interleaved stereo, decoding as needed.
void player_fill(player &p, int16_t *out, int frames);

// Lets `fresh` take over at the place p's tune has reached, or the nearest
// that exists in it. Give it fresh already sought near that place with
// seek_tune (slow; not under the audio lock): this call only catches up the
// few frames played since. The loop range is held to fresh's positions.
// Returns the old tune for the caller to free.
qbl_tune *player_swap(player &p, qbl_tune *fresh);

// What the status block shows.
struct channel_status {
  int note = 0;   // sounding row note 1..60 (transpose included), 0 when silent
  int level = 0;  // mixer volume: 64 for a full note, up to 255 as envelopes allow
};
struct player_status {
  int position = 0, position_count = 0;
  int row = 0, track_length = 0;
  int tempo = 0;
  double seconds = 0;          // time listened to: from the start place's song time on,
                               // through loops and reloads alike
  int channels = 0;
  channel_status channel[16];
  bool looping = false;
  int loop_first = 0, loop_last = 0;
  bool ended = false;
};
player_status status_of(const player &p);

// "C-1" .. "B-5" for notes 1..60, "---" for anything else.
std::string note_label(int note);

// The status block, each line at most 79 columns: the clock line
// (position, row, tempo, time, state, loop) and the channels four to a line,
// each as number (from 0, as scores and warnings count them), note, a level
// bar and the level.
std::vector<std::string> status_lines(const player_status &s, bool paused);
