#include "tools/lib/player.h"

#include <cstdio>
#include <cstring>

// Ten minutes of 1/50 s frames: how far seek_tune plays to find a place.
static const long seek_frames = 10 * 60 * 50;
// How far player_swap catches up: the old tune rarely gets more than a
// device buffer (about 0.1 s) ahead while the fresh one is sought.
static const long catch_up_frames = 10 * 50;

bool operator==(const song_place &a, const song_place &b) {
  return a.position == b.position && a.row == b.row && a.frames_in_row == b.frames_in_row;
}

song_place place_of(const qbl_tune *t) {
  // row_wait is 0 between rows (the row is due) and tempo - k after k
  // frames of a row.
  int played = t->row_wait > 0 ? t->tempo - t->row_wait : 0;
  return {t->position, t->row, played > 0 ? played : 0};
}

song_place nearest_place(const qbl_tune *t, song_place p) {
  song_place q = p;
  if (q.position >= t->position_count) q.position = t->position_count - 1;
  if (q.row >= t->track_length) q.row = t->track_length > 0 ? t->track_length - 1 : 0;
  if (q.position < 0) q.position = 0;
  if (q.row < 0) q.row = 0;
  if (!(q.position == p.position && q.row == p.row)) q.frames_in_row = 0;
  return q;
}

static int samples_per_decode(const qbl_tune *t) {
  unsigned m = t->speed_multiplier;
  return (int)(m * (t->frequency / 50 / m));
}

bool play_to(qbl_tune *t, song_place to, long max_frames) {
  int16_t scratch[2 * player_frame_max];
  if (samples_per_decode(t) > player_frame_max) return false;
  bool was_in_row = false;
  for (long n = 0;; n++) {
    song_place at = place_of(t);
    bool in_row = at.position == to.position && at.row == to.row;
    if (in_row && at.frames_in_row >= to.frames_in_row) return true;
    if (was_in_row && !in_row) return true;
    was_in_row = in_row;
    if (n >= max_frames) return false;
    qbl_DecodeFrame(t, scratch, scratch + 1, 4);
  }
}

bool seek_tune(qbl_tune *t, song_place to, int tempo) {
  qbl_InitSubsong(t, 0);
  bool reached = play_to(t, to, seek_frames);
  if (!reached) {
    qbl_InitSubsong(t, 0);
    t->position = (int16_t)to.position;
    t->row = (int16_t)to.row;
    t->tempo = (int16_t)(tempo > 0 ? tempo : 6);
  }
  t->song_end = 0;
  return reached;
}

void jump_to_position(qbl_tune *t, int position) {
  t->position = (int16_t)position;
  t->row = 0;
  t->row_wait = 0;  // the row is due on the next frame
  t->new_position = 1;
  t->position_break = 0;
  t->next_row = 0;
  t->next_position = 0;
}

void player_start(player &p, qbl_tune *t, int position) {
  p.tune = t;
  p.ended = false;
  p.in_loop = false;
  p.frame_length = p.frame_next = 0;
  seek_tune(t, {position, 0, 0}, 6);
}

bool player_set_loop(player &p, int first, int last) {
  if (!p.tune || first < 0 || first > last || last >= p.tune->position_count) return false;
  p.looping = true;
  p.loop_first = first;
  p.loop_last = last;
  p.in_loop = false;
  return true;
}

// The rules that apply after every decoded frame: the loop range, or the
// end of a song played once.
static void after_frame(player &p) {
  qbl_tune *t = p.tune;
  if (!p.looping) {
    if (t->song_end) p.ended = true;
    return;
  }
  bool inside = t->position >= p.loop_first && t->position <= p.loop_last;
  if (inside) {
    p.in_loop = true;
  } else if (p.in_loop) {
    jump_to_position(t, p.loop_first);
  }
}

void player_fill(player &p, int16_t *out, int frames) {
  int k = 0;
  while (k < frames) {
    if (p.frame_next >= p.frame_length) {
      if (!p.tune || p.ended || samples_per_decode(p.tune) > player_frame_max) {
        memset(out + 2 * k, 0, sizeof(int16_t) * 2 * (size_t)(frames - k));
        return;
      }
      qbl_DecodeFrame(p.tune, p.frame, p.frame + 1, 4);
      p.frame_length = samples_per_decode(p.tune);
      if (!p.raw) output_stage_run(p.stage, p.frame, p.frame + 1, p.frame_length, 4);
      p.frame_next = 0;
      after_frame(p);
    }
    int n = p.frame_length - p.frame_next;
    if (n > frames - k) n = frames - k;
    memcpy(out + 2 * k, p.frame + 2 * p.frame_next, sizeof(int16_t) * 2 * (size_t)n);
    p.frame_next += n;
    k += n;
  }
}

qbl_tune *player_swap(player &p, qbl_tune *fresh) {
  qbl_tune *old = p.tune;
  if (old) {
    song_place now = nearest_place(fresh, place_of(old));
    if (!(place_of(fresh) == now)) play_to(fresh, now, catch_up_frames);
    // The clock is the time listened to, and runs on through loops: a
    // reload is an edit, not a step back, so it keeps counting from where
    // the old tune's clock stood (in the fresh tune's frames, should the
    // edit have changed the multiplier).
    fresh->frame_count = (int32_t)((int64_t)old->frame_count * fresh->speed_multiplier /
                                   (old->speed_multiplier > 0 ? old->speed_multiplier : 1));
  }
  fresh->song_end = 0;
  p.tune = fresh;
  if (p.looping) {
    int last_position = fresh->position_count - 1;
    if (p.loop_last > last_position) p.loop_last = last_position;
    if (p.loop_first > p.loop_last) p.loop_first = p.loop_last;
  }
  return old;
}

player_status status_of(const player &p) {
  player_status s;
  s.looping = p.looping;
  s.loop_first = p.loop_first;
  s.loop_last = p.loop_last;
  s.ended = p.ended;
  const qbl_tune *t = p.tune;
  if (!t) return s;
  s.position = t->position;
  s.position_count = t->position_count;
  s.row = t->row;
  s.track_length = t->track_length;
  s.tempo = t->tempo;
  s.seconds = (double)t->frame_count / (50.0 * t->speed_multiplier);
  s.channels = t->channels;
  for (int i = 0; i < t->channels && i < 16; i++) {
    const qbl_voice &v = t->voices[i];
    s.channel[i].level = v.mix_volume;
    if (v.mix_volume > 0 && v.note > 0) {
      int n = v.note + v.transpose;
      s.channel[i].note = n < 1 ? 1 : n > 60 ? 60 : n;
    }
  }
  return s;
}

std::string note_label(int note) {
  static const char *const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note < 1 || note > 60) return "---";
  return names[(note - 1) % 12] + std::to_string((note - 1) / 12 + 1);
}

std::vector<std::string> status_lines(const player_status &s, bool paused) {
  std::vector<std::string> lines;
  char buf[128];
  int minutes = (int)(s.seconds / 60);
  double secs = s.seconds - minutes * 60;
  const char *state = s.ended ? "ended" : paused ? "paused" : "playing";
  int n = snprintf(buf, sizeof buf, "position %3d/%-3d  row %2d/%-2d  tempo %2d  %2d:%04.1f  %s",
                   s.position, s.position_count, s.row, s.track_length, s.tempo, minutes, secs,
                   state);
  std::string clock(buf, (size_t)n);
  if (s.looping) {
    snprintf(buf, sizeof buf, "  loop %d-%d", s.loop_first, s.loop_last);
    clock += buf;
  }
  lines.push_back(clock);

  std::string line;
  for (int i = 0; i < s.channels; i++) {
    const channel_status &c = s.channel[i];
    char bar[9];
    // A full note (64) fills the bar, and any sound shows at least one mark.
    int filled = (c.level * 8 + 63) / 64;
    if (filled > 8) filled = 8;
    for (int b = 0; b < 8; b++) bar[b] = b < filled ? '#' : '.';
    bar[8] = 0;
    snprintf(buf, sizeof buf, "%2d %-3s %s %3d", i, note_label(c.note).c_str(), bar, c.level);
    if (i % 4) line += " ";
    line += buf;
    if (i % 4 == 3 || i == s.channels - 1) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}
