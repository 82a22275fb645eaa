// Drawing costs per frame at 320x240, 640x480, 1920x1080 and 3840x2160: the background
// copy, the sky repaint, a busy garden's triangles and discs, the star field, the outline
// pass (whole, and over some tiles), and the whole frame together.
#include "platform/screen_sdl.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "scene/render.h"

namespace {

const int sizes[4][2] = {{320, 240}, {640, 480}, {1920, 1080}, {3840, 2160}};

// Opens a software screen of size index i with the drawing state made.
bool open_screen(int i) {
  static int current = -1;
  if (current == i) return true;
  if (screen_surface()) {
    SDL_Surface *old = screen_surface();
    modules_shut();
    SDL_FreeSurface(old);
  }
  the_screen().w = sizes[i][0];
  the_screen().h = sizes[i][1];
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, the_screen().w, the_screen().h, 16, 0xF800, 0x07E0, 0x001F, 0);
  if (!s) return false;
  screen_use_surface(s);
  if (!modules_init()) return false;
  // Ground and sky as the garden has them.
  sunrise(256);
  current = i;
  return true;
}

flower_rec flower(int x, int y, int headmax, float scale, int firstid) {
  flower_rec f{};
  f.x = x;
  f.y = y;
  f.count = 54;
  f.headr = headmax << 8;
  f.scale = scale;
  for (int i = 0; i < 8; i++) {
    f.petals[i].attached = 1;
    f.petals[i].len = f.petals[i].wid = 1;
    f.petals[i].id = firstid + i;
  }
  return f;
}

// The objects of a busy garden frame, in the compositor's order: sun, four
// clouds, two big butterflies, both flowers, eight falling petals, two small
// butterflies. t moves everything a little between frames.
void draw_garden(int t) {
  int plx_px = (7 * the_screen().w) / 10, ply_px = 2 * the_screen().h + draw.midy, plr_px = (4 * the_screen().w) / 3;
  scene.sunx = the_screen().w / 7;
  scene.suny = (the_screen().h / 6) << 8;
  scene.sunr = the_screen().w / 14;
  scene.sunang = -0.04f * t;
  float r = scene.sunr * 0.9f, R = r * 1.7f, a = 0;
  for (int k = 0; k < 8; k++, a += 0.7853982f) {
    float b = a + 0.3926991f;
    float c[4][2] = {{R * std::cos(a), R * std::sin(a)}, {R * std::cos(b), R * std::sin(b)},
                     {r * std::cos(b), r * std::sin(b)}, {r * std::cos(a), r * std::sin(a)}};
    for (int j = 0; j < 4; j++) scene.sunrays[4 * k + j].x = c[j][0], scene.sunrays[4 * k + j].y = c[j][1];
  }
  render_sun(scene.sunrays, scene.sunx, scene.suny >> 8, scene.sunr, scene.sunang);
  circle(plx_px, ply_px, plr_px, draw.pal[1], layer_flower, hit_none);
  for (int i = 0; i < 4; i++) {
    float ang = -0.5f + 0.3f * i + 0.001f * t;
    draw_cloud(ang, plx_px, ply_px, plr_px + draw.qsh * (1.0f + 0.2f * i), (ang + 1.5f) * 0.6666667f,
               draw.pal[4], layer_cloud + i, hit_cloud + i);
  }
  for (int k = 0; k < 2; k++)
    draw_butterfly(0.5235988f, 0.75f, the_screen().w / 3 + k * the_screen().w / 4, the_screen().h / 2, layer_big_bfly + k, layer_big_wing + k, hit_none,
                   draw.pal[22], draw.pal[23], draw.pal[24], 1);
  static flower_rec f0, f1;
  f0 = flower((8 * the_screen().w) / 10, (8 * the_screen().h) / 10, the_screen().w / 15, 1.0f, hit_petal0);
  f1 = flower(the_screen().w / 2, (13 * the_screen().h) / 14, the_screen().w / 19, 0.68f, hit_petal1);
  screen_pos top = draw_stalk((float)(std::sin(0.03 * t) * 0.1), f0.scale, f0.x, f0.y, draw.pal[3], layer_plain, hit_none, 18);
  draw_flower(&f0, top.x, top.y, layer_flower, hit_head0, draw.pal[4], draw.pal[2]);
  top = draw_stalk((float)(std::sin(-0.03 * t) * 0.08), f1.scale, f1.x, f1.y, draw.pal[3], layer_plain, hit_none, 18);
  draw_flower(&f1, top.x, top.y, layer_flower, hit_head1, draw.pal[4], draw.pal[2]);
  for (int i = 0; i < 8; i++) {
    int32_t box[4];
    float ang = 0.4f * i - 0.04f * t;
    draw_petal(box, std::cos(ang), std::sin(ang), 1.0f, 0.6f, the_screen().w / 10 + i * the_screen().w / 10,
               the_screen().h / 3 + (i * 17) % (the_screen().h / 3), draw.pal[4], 3, 0);
  }
  for (int k = 0; k < 2; k++)
    draw_butterfly(-0.5235988f, 0.6f + 0.05f * k, the_screen().w / 5 + k * the_screen().w / 3, the_screen().h / 3, 100 + k, 120 + k,
                   100 + k, draw.pal[22], draw.pal[23], draw.pal[24], 0);
}

void draw_stars(int t) {
  for (int k = 0; k < 32; k++) {
    int size = k % 4 + 1;
    draw_star(size * 512 * 0.000333333f, 0.0533333f * (k + t), (k * 97 + t) % the_screen().w,
              (k * 61) % the_screen().h, draw.pal[2], 1);
  }
}

void clear_maps() { memset(draw.layers, 0, draw.se * 2); }
void copy_bg() { memcpy(the_screen().pixels, draw.bg, draw.bss); }

void BM_bg_copy(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    clear_maps();
    copy_bg();
    benchmark::ClobberMemory();
  }
}

// The sky repaint of each sunrise and sunset frame.
void BM_sunrise(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  int t = 0;
  for (auto _ : state) {
    sunrise(t++ & 255);
    benchmark::ClobberMemory();
  }
}

void BM_garden_shapes(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  int t = 0;
  for (auto _ : state) {
    draw_garden(t++);
    benchmark::ClobberMemory();
  }
}

void BM_star_field(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  int t = 0;
  for (auto _ : state) {
    draw_stars(t++);
    benchmark::ClobberMemory();
  }
}

void BM_render_edges(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  clear_maps();
  copy_bg();
  draw_garden(0);
  for (auto _ : state) {
    render_edges();
    benchmark::ClobberMemory();
  }
}

// The outline pass of a frame that repaints only some tiles, as most
// frames of the show do: in each band of tiles, runs of three tiles ten
// apart, shifted along from band to band.
void BM_render_edges_partial(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  clear_maps();
  copy_bg();
  draw_garden(0);
  damage_state &d = draw.damage;
  d.tw = (the_screen().w + damage_tile - 1) / damage_tile, d.th = (the_screen().h + damage_tile - 1) / damage_tile;
  d.runs.clear(), d.run_first.assign(d.th, 0), d.run_count.assign(d.th, 0);
  for (int ty = 0; ty < d.th; ty++) {
    d.run_first[ty] = (int32_t)d.runs.size() / 2;
    for (int tx = ty % 10; tx < d.tw; tx += 10) {
      d.runs.push_back(tx * damage_tile);
      d.runs.push_back(std::min((tx + 3) * damage_tile, the_screen().w) - 1);
      d.run_count[ty]++;
    }
  }
  d.partial = true;
  for (auto _ : state) {
    render_edges();
    benchmark::ClobberMemory();
  }
  d.partial = false;
}

void BM_garden_frame(benchmark::State &state) {
  if (!open_screen((int)state.range(0))) return state.SkipWithError("set-up failed");
  int t = 0;
  for (auto _ : state) {
    clear_maps();
    copy_bg();
    draw_garden(t++);
    render_edges();
    draw_volume(11);
    benchmark::ClobberMemory();
  }
}

#define SIZES ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_bg_copy) SIZES;
BENCHMARK(BM_sunrise) SIZES;
BENCHMARK(BM_garden_shapes) SIZES;
BENCHMARK(BM_star_field) SIZES;
BENCHMARK(BM_render_edges) SIZES;
BENCHMARK(BM_render_edges_partial) SIZES;
BENCHMARK(BM_garden_frame) SIZES;

}  // namespace
