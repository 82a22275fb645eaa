// Frame cost of the compositor in every scene part at three screen sizes,
// measured against the least a frame needs, and the start-up time to the
// first frame. The recorder walks the show forward on its simulated clock;
// each benchmark then draws frames of one part and, in the same run, clears
// and copies a frame of the same size (memset of the two per-pixel byte
// maps, memcpy of the background into the screen). The counter
// vs_clear_copy is the compositor's time per frame over that one's.
#include "tools/lib/recorder.h"

#include "draw/render.h"
#include "scene/render.h"

#include "bench/timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct screen_size {
  int w, h;
};
const screen_size sizes[] = {{320, 240}, {1920, 1080}, {3840, 2160}};

// One recorder at a time: the modules are global. It is restarted when a
// benchmark asks for another size or for a part already passed.
std::unique_ptr<recorder> rec;

bool reach_part(int w, int h, int wanted) {
  if (rec && (rec->cfg.w != w || rec->cfg.h != h || scene.part.load() > wanted)) {
    rec_finish(*rec);
    rec.reset();
  }
  if (!rec) {
    rec = std::make_unique<recorder>();
    rec_config cfg;
    cfg.w = w, cfg.h = h, cfg.seed = 3;
    if (!rec_start(*rec, cfg)) return false;
  }
  if (scene.part.load() == wanted) return true;  // benchmarks are called several times
  for (int i = 0; i < 20000 && scene.part.load() < wanted; i++) {
    if (scene.part.load() == part_garden) {
      // The sunset comes when the sun is clicked; give the garden a moment.
      int x, y;
      if (rec->tick % 200 == 0 && rec_find_hit(hit_sun, x, y)) {
        rec_event e;
        e.kind = rec_event::click;
        e.tick = rec->tick + 1;
        e.x = x, e.y = y;
        rec_schedule(*rec, e);
      }
    }
    if (!rec_step(*rec)) return false;
  }
  // A few ticks into the part, so that it shows what it is about.
  for (int i = 0; i < 30 && scene.part.load() == wanted; i++) rec_step(*rec);
  return scene.part.load() == wanted;
}

// The least work of a frame of w x h 16-bit pixels: clear two bytes per
// pixel (the layer and hit maps) and copy two (the background).
struct clear_copy {
  std::vector<uint8_t> maps, background, screen;
  clear_copy(int w, int h) : maps(2 * (size_t)w * h), background(2 * (size_t)w * h, 7), screen(2 * (size_t)w * h) {}
  void frame() {
    memset(maps.data(), 0, maps.size());
    memcpy(screen.data(), background.data(), screen.size());
    benchmark::DoNotOptimize(maps.data());
    benchmark::DoNotOptimize(screen.data());
  }
};

// The compositor repaints only what changed since the frame before; the
// benchmarks named _whole make it repaint everything in every frame, as a
// frame after a part change or a resize does.
struct repaint_whole {
  explicit repaint_whole(bool whole) { draw.damage.full_repaint = whole; }
  ~repaint_whole() { draw.damage.full_repaint = false; }
};

void frame_in_part(benchmark::State &state, int w, int h, int p, bool whole) {
  repaint_whole mode(whole);
  if (!reach_part(w, h, p)) {
    state.SkipWithError("the show did not reach this part");
    return;
  }
  // The reference runs alone with warm caches, before and after the frames;
  // the faster of the two counts.
  clear_copy least(w, h);
  double reference = mean_seconds([&] { least.frame(); }, 0.02);
  double frames = 0;
  for (auto _ : state) {
    const bench_clock::time_point t0 = bench_clock::now();
    benchmark::DoNotOptimize(render());
    const double d = seconds_since(t0);
    frames += d;
    state.SetIterationTime(d);
  }
  const double after = mean_seconds([&] { least.frame(); }, 0.02);
  if (after < reference) reference = after;
  state.counters["vs_clear_copy"] = frames / (double)state.iterations() / reference;
}

// ---- The busy garden ----------------------------------------------------------

// 20 s of garden (909 ticks) with a listener who plucks tune petals, opens
// a text and drags and scrolls its box, knocks both butterflies down and
// regrows a flower.
// The busy case is the one the listener sees while playing; the quiet one
// is the same 20 s with nothing touched (part 7 above draws a single moment
// of it again and again, as a display faster than the tick does). The
// frames are the recorder's own, timed inside it.
const int garden_ticks = 909;

void schedule_listener(recorder &r, int w, int h) {
  struct action {
    int after;
    rec_event::kind_t kind;
    int id, x2, y2;  // drag end in hundredths of the screen
  };
  static const action actions[] = {
      {5, rec_event::click, 2, 0, 0},           {60, rec_event::click, 11, 0, 0},
      {150, rec_event::drag, 22, 30, 45},       {260, rec_event::click, 24, 0, 0},
      {300, rec_event::click, 24, 0, 0},        {340, rec_event::click, 23, 0, 0},
      {420, rec_event::click, 100, 0, 0},       {500, rec_event::click, 4, 0, 0},
      {600, rec_event::drag, 22, 55, 30},         {700, rec_event::click, 101, 0, 0},
      {800, rec_event::click, 17, 0, 0},
  };
  for (const action &a : actions) {
    rec_event e;
    e.kind = a.kind;
    e.tick = r.tick + a.after;
    e.id = a.id;
    e.x2 = w * a.x2 / 100, e.y2 = h * a.y2 / 100;
    rec_schedule(r, e);
  }
}

// Mean seconds per frame over 20 s, continuing the garden the recorder
// stands in (later busy runs find the box open and some petals gone): busy
// with the listener above, or quiet, the garden left alone while it sways.
// Kept out of line so that a profiler can count the garden's frames alone.
__attribute__((noinline)) double garden_frame(recorder &r, int w, int h, bool busy) {
  if (busy) schedule_listener(r, w, h);
  const double before = r.render_seconds;
  const int frames = r.frames;
  for (int i = 0; i < garden_ticks; i++)
    if (!rec_step(r) || scene.part.load() != part_garden) return -1;
  return (r.render_seconds - before) / (r.frames - frames);
}

void frame_garden(benchmark::State &state, int w, int h, bool whole, bool busy) {
  repaint_whole mode(whole);
  if (!reach_part(w, h, 7)) {
    state.SkipWithError("the show did not reach the garden");
    return;
  }
  clear_copy least(w, h);
  double reference = mean_seconds([&] { least.frame(); }, 0.02);
  double frames = 0;
  for (auto _ : state) {
    const double d = garden_frame(*rec, w, h, busy);
    if (d < 0) {
      state.SkipWithError("the show left the garden");
      return;
    }
    frames += d;
    state.SetIterationTime(d);
  }
  const double after = mean_seconds([&] { least.frame(); }, 0.02);
  if (after < reference) reference = after;
  state.counters["vs_clear_copy"] = frames / (double)state.iterations() / reference;
}

// From nothing to the first frame composed: the platform, the buffers and
// tables of every module, the first tune, one tick.
void start_up(benchmark::State &state) {
  if (rec) {
    rec_finish(*rec);
    rec.reset();
  }
  for (auto _ : state) {
    recorder r;
    rec_config cfg;
    if (!rec_start(r, cfg)) {
      state.SkipWithError("start failed");
      break;
    }
    while (r.frames == 0 && rec_step(r)) {}
    rec_finish(r);
  }
}

int register_all() {
  benchmark::RegisterBenchmark("start_up_to_first_frame/320x240", start_up)
      ->Unit(benchmark::kMillisecond);
  for (const screen_size &s : sizes) {
    if (s.w < 1920) continue;
    char name[64];
    for (bool whole : {false, true}) {
      snprintf(name, sizeof name, "busy_garden%s/%dx%d", whole ? "_whole" : "", s.w, s.h);
      benchmark::RegisterBenchmark(name, frame_garden, s.w, s.h, whole, true)
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(1)
          ->UseManualTime();
    }
    // The garden ticking on with nothing touched; frame/.../part7 below
    // draws one moment of it again and again.
    snprintf(name, sizeof name, "quiet_garden/%dx%d", s.w, s.h);
    benchmark::RegisterBenchmark(name, frame_garden, s.w, s.h, false, false)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(1)
        ->UseManualTime();
  }
  for (const screen_size &s : sizes)
    for (int p = 1; p <= 8; p++) {
      char name[64];
      snprintf(name, sizeof name, "frame/%dx%d/part%d", s.w, s.h, p);
      benchmark::RegisterBenchmark(name, frame_in_part, s.w, s.h, p, false)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime();
    }
  // The quiet garden repainted whole, beside the frame above.
  for (const screen_size &s : sizes) {
    if (s.w < 1920) continue;
    char name[64];
    snprintf(name, sizeof name, "frame_whole/%dx%d/part7", s.w, s.h);
    benchmark::RegisterBenchmark(name, frame_in_part, s.w, s.h, 7, true)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
  }
  return 0;
}
const int registered = register_all();

}  // namespace
