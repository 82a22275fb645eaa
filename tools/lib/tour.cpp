// The tour's script and the few functions that follow it; see tour.h.
#include "tools/lib/tour.h"

#include "app/audio.h"
#include "platform/screen.h"
#include "scene/render.h"

#include <cstring>

static const int tick_ms = 22;
static const int retry_ticks = 8;         // a click that did not take is tried again
static const int give_up_ticks = 120000 / tick_ms;

// What shows that a step's click took.
enum sign { part_is, tune_is, box_open, box_shut, bfly_down, pressed_only };
// What the step waits for once it took, before the next one.
enum then_wait { for_seconds, for_tune_end };

struct tour_act {
  const char *what;     // for the log
  int id, alt_id;       // hit ids to click (alt_id: the other one will do), 0: no click
  bool drag;            // drag the object an eighth of the screen to the left instead
  sign done;
  int arg;              // part_is, tune_is: which one
  then_wait then;
  double seconds;       // for_seconds: how long
};

static const tour_act script[] = {
    {"the garden", 0, 0, false, part_is, part_garden, for_seconds, 2},
    {"tune petal 1", hit_petal0 + 0, 0, false, tune_is, 0, for_seconds, 3},
    {"the first text", hit_petal1, 0, false, box_open, 0, for_seconds, 8},
    // The close button shows only under the pointer: the box is moved first.
    {"the text box", hit_box_body, 0, true, pressed_only, 0, for_seconds, 2},
    {"the text's close button", hit_box_close, 0, false, box_shut, 0, for_tune_end, 0},
    {"tune petal 2", hit_petal0 + 1, 0, false, tune_is, 1, for_seconds, 4},
    {"a butterfly", hit_bfly, hit_bfly + 1, false, bfly_down, 0, for_tune_end, 0},
    {"tune petal 3", hit_petal0 + 2, 0, false, tune_is, 2, for_tune_end, 0},
    {"tune petal 4", hit_petal0 + 3, 0, false, tune_is, 3, for_tune_end, 0},
    {"tune petal 5", hit_petal0 + 4, 0, false, tune_is, 4, for_tune_end, 0},
    {"tune petal 6", hit_petal0 + 5, 0, false, tune_is, 5, for_tune_end, 0},
    {"tune petal 7", hit_petal0 + 6, 0, false, tune_is, 6, for_tune_end, 0},
    {"tune petal 8", hit_petal0 + 7, 0, false, tune_is, 7, for_tune_end, 0},
    {"the bonus cloud", hit_bonus_cloud, 0, false, tune_is, bonus_tune, for_tune_end, 0},
    {"the sun", hit_sun, 0, false, part_is, part_sunset, for_seconds, 0},
};
static const int steps = (int)(sizeof script / sizeof script[0]);

static bool shows(const tour_act &a) {
  switch (a.done) {
  case part_is: return scene.part.load() == a.arg;
  case tune_is: return audio.ctune == a.arg;
  case box_open: return scene.tbon && !scene.tbclos;
  case box_shut: return !scene.tbon || scene.tbclos;
  case pressed_only: return true;
  case bfly_down:
    for (const bfly_rec &b : scene.bflys)
      if (b.falling) return true;
    return false;
  }
  return false;
}

// The last frame drew an object with this hit id.
static bool on_screen(int id) {
  return id > 0 && draw.click && memchr(draw.click, id, draw.se) != nullptr;
}

static bool waited(const tour &t, const recorder &r, const tour_act &a) {
  if (a.then == for_seconds) return (r.tick - t.step_tick) * tick_ms >= a.seconds * 1000;
  qbl_tune *tune = audio.tune.load();
  if (!tune || tune->song_end) return true;
  return t.tune_seconds > 0 && (r.tick - t.tune_tick) * tick_ms >= t.tune_seconds * 1000;
}

static void next_step(tour &t, const recorder &r) {
  t.step++;
  t.step_tick = r.tick;
  t.clicked_tick = 0;
  t.waiting = 0;
}

void tour_start(tour &t, double tune_seconds) {
  t = tour{};
  t.tune_seconds = tune_seconds;
}

int tour_step(tour &t, recorder &r) {
  if (t.step >= steps) return 0;
  const tour_act &a = script[t.step];
  if (t.waiting) {
    if (waited(t, r, a)) next_step(t, r);
    return t.step < steps;
  }
  // A press is handled two ticks after it is scheduled (press, then the
  // frame that reads it), so its sign is looked for from the third on; a
  // drag is over after its steps and the release.
  rec_event e;
  bool pressed = t.clicked_tick && r.tick - t.clicked_tick >= (a.drag ? e.steps + 3 : 3);
  if ((!a.id || pressed) && shows(a)) {
    t.waiting = 1;
    t.step_tick = r.tick;
    if (a.done == tune_is) t.tune_tick = r.tick;
    return 1;
  }
  if (!a.id) return 1;
  if (!t.clicked_tick || r.tick - t.clicked_tick >= (a.drag ? e.steps + retry_ticks : retry_ticks)) {
    int id = on_screen(a.id) ? a.id : on_screen(a.alt_id) ? a.alt_id : 0;
    int x, y;
    e.kind = rec_event::click;
    if (a.drag && id && rec_find_hit(id, x, y)) {
      e.kind = rec_event::drag;
      e.x2 = x - the_screen().w / 8, e.y2 = y;
    }
    if (id) {
      e.tick = r.tick + 1;
      e.id = id;
      rec_schedule(r, e);
      t.clicked_tick = r.tick;
    }
  }
  if (r.tick - t.step_tick > give_up_ticks) {
    if (r.cfg.log) fprintf(r.cfg.log, "tick %d: tour: %s did not answer for two minutes; going on\n", r.tick, a.what);
    next_step(t, r);
  }
  return 1;
}
