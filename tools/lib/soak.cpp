// The soak run; see soak.h.
#include "tools/lib/soak.h"

#include "tools/lib/recorder.h"

#include "app/audio.h"
#include "app/shell.h"
#include "replayer/qbl_replay.h"
#include "scene/render.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <random>
#include <unistd.h>

namespace {

// A sample beyond this is sound (about -54 dBFS at full volume).
const int audible = 64;

// Resident memory in use: what the allocator keeps of freed blocks (the
// buffers of a larger window seen before) is handed back first, so a
// window's shape changes are not counted as growth.
long rss_kb() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_rss_kb() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

// The listener's ear on the audio tap: after a tune change it waits for the
// first sample of the new tune and then for its first sound.
struct ear {
  long long frames = 0;       // sample frames heard so far
  long long new_tune_at = -1; // frame where the new tune's first sample is due, -1: none
  long long heard_at = -1;    // frame of its first sound
};

void listen(const int16_t *s, int n, void *ctx) {
  ear &e = *static_cast<ear *>(ctx);
  if (e.new_tune_at >= 0 && e.heard_at < 0) {
    int threshold = audible * shell.volume.load(std::memory_order_relaxed) / 16;
    for (int i = (int)(e.new_tune_at > e.frames ? e.new_tune_at - e.frames : 0); i < n; i++) {
      if (abs(s[2 * i]) > threshold || abs(s[2 * i + 1]) > threshold) {
        e.heard_at = e.frames + i;
        break;
      }
    }
  }
  e.frames += n;
}

void add_problem(soak_report &rep, recorder &r, const char *what) {
  char line[200];
  if (rep.problems.size() > soak_max_problems) return;
  if (rep.problems.size() == soak_max_problems) {
    rep.problems.push_back("more problems after these; the first ones are shown");
    return;
  }
  snprintf(line, sizeof line, "tick %d: %s", r.tick, what);
  rep.problems.push_back(line);
}

// Schedules a press (or a drag to x2, y2) on the object with hit id `id` for
// the next tick, if it is on screen now.
bool schedule_on(recorder &r, int id, rec_event::kind_t kind, int x2 = 0, int y2 = 0) {
  int x, y;
  if (!rec_find_hit(id, x, y)) return false;
  rec_event e;
  e.kind = kind;
  e.tick = r.tick + 1;
  e.id = id;
  e.x2 = x2, e.y2 = y2;
  rec_schedule(r, e);
  return true;
}

bool press(recorder &r, int id) { return schedule_on(r, id, rec_event::click); }
bool drag(recorder &r, int id, int x2, int y2) { return schedule_on(r, id, rec_event::drag, x2, y2); }

void press_key(recorder &r, int sym, int after) {
  rec_event e;
  e.kind = rec_event::key;
  e.tick = r.tick + after;
  e.sym = sym;
  rec_schedule(r, e);
}

// A window turned or dragged to another shape, from a phone's 9:16 to 32:9.
const int window_shapes[][2] = {{360, 640}, {390, 844}, {844, 390}, {320, 240}, {600, 600},
                                {800, 450}, {1280, 540}, {1920, 540}};
const int nshapes = (int)(sizeof window_shapes / sizeof window_shapes[0]);

void resize_to(recorder &r, int w, int h) {
  rec_event e;
  e.kind = rec_event::resize;
  e.tick = r.tick + 1;
  e.x = w, e.y = h;
  rec_schedule(r, e);
}

// One restless action: anything in the garden but the sun.
bool close_next = false;  // the pointer was moved onto the box to close it

bool act(recorder &r, std::mt19937 &rng) {
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  if (close_next) {
    close_next = false;
    if (press(r, hit_box_close)) return true;
  }
  switch (pick(10)) {
  case 0: case 1: case 2: return press(r, hit_petal0 + pick(8));  // a tune petal
  case 3: return press(r, hit_petal1 + pick(8));                   // a text petal
  case 4: return press(r, hit_head0 + pick(2));                    // a head regrows
  case 5: return press(r, hit_cloud + pick(4));                    // a cloud, maybe the bonus
  case 6: return press(r, hit_bfly + pick(2));                     // a butterfly
  case 7:                                                          // the box
    switch (pick(4)) {
    case 0: return drag(r, hit_box_body, pick(the_screen().w), pick(the_screen().h));
    case 1: return drag(r, hit_box_knob, shell.dragx, pick(the_screen().h));
    case 2: return press(r, hit_box_up + pick(2));
    default: {
      // The close button shows only while the pointer is over the box: a
      // listener who cannot see it moves onto the box first, then closes.
      if (press(r, hit_box_close)) return true;
      int x, y;
      close_next = rec_find_hit(hit_box_body, x, y) && drag(r, hit_box_body, x, y);
      return close_next;
    }
    }
  case 8:                                                // volume, kept audible
    press_key(r, shell.volume > 8 && pick(2) ? key::left_shift : key::space, 1);
    return true;
  default:                                               // pause, full screen, a new shape
    switch (pick(3)) {
    case 0:
      press_key(r, key::enter, 1);
      press_key(r, key::enter, 2 + pick(40));
      break;
    case 1: press_key(r, key::f, 1); break;
    default: {
      const auto &s = window_shapes[pick(nshapes)];
      resize_to(r, s[0], s[1]);
      break;
    }
    }
    return true;
  }
}

}  // namespace

int soak_lead_in(int n) {
  qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, 44100, 0);
  if (!t) {
    puts(qbl_GetLastErrorMessage());
    return -1;
  }
  qbl_InitSubsong(t, 0);
  // Measured at full volume, whatever the listener chose.
  qbl_SetOutputVolume(16);
  int16_t left[882], right[882];
  int lead = -1;
  for (int frame = 0; frame < 50 * 30 && lead < 0; frame++) {
    qbl_DecodeFrame(t, left, right, 2);
    for (int i = 0; i < 882; i++)
      if (abs(left[i]) > audible || abs(right[i]) > audible) {
        lead = frame * 882 + i;
        break;
      }
  }
  qbl_SetOutputVolume(shell.volume);
  qbl_FreeTune(t);
  return lead;
}

bool soak_run(const soak_config &cfg, soak_report &rep) {
  rep = soak_report{};
  close_next = false;
  recorder r;
  ear e;
  rec_config rc;
  rc.w = cfg.w, rc.h = cfg.h, rc.seed = cfg.seed;
  rc.log = cfg.log;
  rc.log_keep = soak_log_keep;
  rc.audio_tap = listen;
  rc.audio_ctx = &e;
  if (!rec_start(r, rc)) {
    rep.problems.push_back("the show did not start");
    return false;
  }
  rep.w = the_screen().w, rep.h = the_screen().h;
  int lead_in[tune_count];
  for (int n = 0; n < tune_count; n++) lead_in[n] = soak_lead_in(n);

  for (int i = 0; i < 20000 && scene.part.load() < part_garden; i++) rec_step(r);
  rep.reached_garden = scene.part.load() == part_garden;
  if (!rep.reached_garden) add_problem(rep, r, "the garden never came");

  // Every shape once before memory is first measured: the allocator keeps
  // what the largest buffers took, and only growth after that is a leak.
  for (int k = 0; rep.reached_garden && k <= nshapes; k++) {
    if (k < nshapes) resize_to(r, window_shapes[k][0], window_shapes[k][1]);
    else resize_to(r, r.cfg.w, r.cfg.h);
    for (int i = 0; i < 3; i++) rec_step(r);
  }

  std::mt19937 rng(cfg.seed * 2654435761u + 1);
  const long long garden_ticks = (long long)(cfg.garden_seconds * 1000 / 22);
  long long next_action = r.tick + 50;
  int tune_before = audio.ctune, pending_tune = -1, box_before = scene.tbon;
  long long change_tick = 0;
  for (long long i = 0; rep.reached_garden && i < garden_ticks; i++) {
    if (r.tick >= next_action) {
      if (act(r, rng)) rep.actions++;
      next_action = r.tick + 15 + rng() % 100;
    }
    if (!rec_step(r)) {
      add_problem(rep, r, "the show ended in the garden");
      break;
    }
    if (i == 1000) rep.rss_start_kb = rss_kb();
    if (scene.tbon && !box_before) rep.boxes_opened++;
    box_before = scene.tbon;

    if (pending_tune >= 0 && e.heard_at >= 0) {
      long long gap = e.heard_at - e.new_tune_at;
      if (gap <= lead_in[pending_tune] + 882) {
        rep.tune_changes_heard++;
      } else {
        char what[120];
        snprintf(what, sizeof what, "tune %d came %lld samples late (its own lead-in is %d)",
                 pending_tune, gap, lead_in[pending_tune]);
        add_problem(rep, r, what);
      }
      pending_tune = -1;
    } else if (pending_tune >= 0 && r.tick - change_tick > 50 * 45) {
      add_problem(rep, r, "a tune change was never heard");
      pending_tune = -1;
    }
    if (audio.ctune != tune_before) {
      // The rest of the old tune's frame plays first, then the new tune.
      rep.tune_changes++;
      pending_tune = audio.ctune;
      change_tick = r.tick;
      e.new_tune_at = e.frames + (audio.replay_length - audio.replay_index);
      e.heard_at = -1;
      tune_before = audio.ctune;
    }
  }
  // Memory is compared at the shape it was measured at first: the buffers
  // of another size are no growth.
  if (the_screen().w != r.cfg.w || the_screen().h != r.cfg.h) {
    resize_to(r, r.cfg.w, r.cfg.h);
    for (int i = 0; i < 3; i++) rec_step(r);
  }
  rep.rss_end_kb = rss_kb();

  // The end: the sun. A pause of the listener's own may still have its
  // second Return queued: let every queued input arrive first, or that
  // Return would pause the show again after this one resumed it.
  for (int i = 0; i < 200 && !(r.pending.empty() && r.later.empty()); i++) rec_step(r);
  if (shell.paused) press_key(r, key::enter, 1), rec_step(r);
  for (int tries = 0; scene.part.load() == part_garden && tries < 50; tries++) {
    press(r, hit_sun);
    for (int i = 0; i < 20; i++) rec_step(r);
  }
  for (int i = 0; i < 20000 && !r.ended; i++) rec_step(r);
  rep.ended_by_sunset = r.ended == 1;
  if (!rep.ended_by_sunset) add_problem(rep, r, "the sunset did not end the show");
  rep.ticks = r.tick;
  rep.rss_peak_kb = peak_rss_kb();
  rep.log_lines = r.log_lines;
  rep.log_lines_kept = r.log.size();
  if (!rec_finish(r)) add_problem(rep, r, "the recorder did not finish cleanly");
  return rep.problems.empty();
}
