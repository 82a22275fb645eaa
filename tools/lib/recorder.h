// The show recorder: runs the whole program on a simulated clock, without
// a real timer or real time. Each step is one 22 ms tick: scripted input due
// at that tick goes into the event queue, the scene tick runs, the audio
// callback is called for every device buffer that is due by then, and the
// queued events are handled by the shell's own event code, which asks the
// compositor for the frame. Part changes, tune changes, captions and the
// text box opening and closing are logged as they happen.
//
// One recorder runs at a time: the modules it drives are global.
#pragma once

#include "platform/input.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/wav.h"

// One scripted action at a tick.
struct rec_event {
  enum kind_t { key, click, drag, tap, resize } kind = key;
  int tick = 0;            // the tick whose batch carries it (1 = first tick)
  int sym = 0;             // key: key code (platform/input.h)
  int x = 0, y = 0;        // click, tap or drag start, pixels; resize: the new size
  int id = -1;             // a hit_id: start on the object with that id instead (-1: at x, y)
  int x2 = 0, y2 = 0;      // drag end, pixels
  int steps = 10;          // drag: ticks the pointer takes from start to end
};

struct rec_config {
  int w = 320, h = 240;      // screen size (raised to 256 x 192 at least)
  unsigned seed = 1;         // seeds the random generator
  std::string wav_path;      // empty: no audio file
  FILE *log = nullptr;       // where log lines go as they happen (also kept)
  size_t log_keep = 0;       // > 0: keep only about the last this many lines
                             // (between log_keep and 2 x log_keep), for long runs
  // Called with every device buffer the audio callback filled (interleaved
  // stereo, frames sample frames), for a listener that measures the sound.
  void (*audio_tap)(const int16_t *samples, int frames, void *ctx) = nullptr;
  void *audio_ctx = nullptr;
  // Compose a frame only on every n-th tick (1: every tick), like a machine
  // too slow to draw them all: time runs on, input waits for the next frame.
  int frame_every = 1;
};

struct recorder {
  rec_config cfg;
  int tick = 0;              // ticks run so far
  int ended = 0;             // 1 when the sunset ended, 2 on quit
  int frames = 0;            // frames composed
  double render_seconds = 0; // wall-clock time spent composing them (for benchmarks)
  std::vector<std::string> log;
  long long log_lines = 0;   // lines logged in all, kept or not
  // internal
  std::vector<rec_event> pending;
  std::vector<input_event> later;  // expanded input, paired with later_tick
  std::vector<int> later_tick;
  wav_writer wav;
  long long audio_frames = 0;    // sample frames handed out by the callback
  long long audio_due = 0;       // sample frames the device has asked for by now (x10)
  int last_part = -1, last_tune = -1, last_box = 0, last_fadepos = 0;
  const char *last_fadetext = nullptr;
  bool up = false;
};

// Parses one event description; 1 on success, 0 with a message in *error.
//   key@T:NAME      NAME: return escape space shift f f1, or a key number
//   click@T:X,Y     press at X,Y on tick T, release on tick T + 1
//   click@T:#N      the same on the object with hit id N (see rec_find_hit)
//   tap@T:X,Y       press and release together on tick T, drained in one
//                   batch as touchpads send them (X,Y or #N)
//   drag@T:A:X,Y    press at A (X,Y or #N), move to X,Y, release
//   resize@T:WxH    the window asks for W x H (1..8192 each, raised to
//                   256 x 192 as -r is): the show goes on at that size
int rec_parse_event(const char *text, rec_event &e, std::string *error);

// Starts SDL with dummy drivers (unless others are set) and the modules,
// like the program does, seeded by cfg.seed; 1 on success, 0 with the
// reason logged.
int rec_start(recorder &r, const rec_config &cfg);

// Queues a scripted event (its tick must not have passed).
void rec_schedule(recorder &r, const rec_event &e);

// Runs one tick. Returns 0 once the show has ended (sunset over or quit).
int rec_step(recorder &r);

// Writes the screen as it is now to a BMP file; 1 on success.
int rec_save_frame(recorder &r, const char *path);

// Finds the pixel of the last frame with hit id id that lies deepest inside
// its object (farthest from any other pixel), not an edge pixel: objects
// turn and wobble between the frame that finds them and the frame that
// takes the press. 1 and x, y set when there is one.
int rec_find_hit(int id, int &x, int &y);

// Closes the audio file, releases the modules and SDL; 1 when the audio
// file (if any) was written completely, else 0 with *error (if given) set.
int rec_finish(recorder &r, std::string *error = nullptr);

// Runs the real program (its timer, audio and main threads, with the dummy
// drivers unless others are set) in a w x h window for the given seconds,
// while a helper thread clicks, drags and presses volume keys at random
// places right of the sun (so the show goes on); then it asks the program
// to quit. Meant for the thread sanitizer. Returns the program's status.
int rec_live(int w, int h, int seconds, unsigned seed);
