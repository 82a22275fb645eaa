// drawpicture: draws one garden picture with every kind of shape (stars, the
// ground planet, both flowers, butterflies, a cloud, the sun and the volume
// bar) through the drawing module alone, outlines it and writes it as a BMP.
#include "platform/screen_sdl.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/modules.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "scene/render.h"
#include "tools/lib/cli.h"
#include "tools/lib/frame_image.h"

static const char usage[] =
    "usage: drawpicture [-r WxH] [-s SEED] [-o FILE]\n"
    "Draws a dusk garden with stars, the ground, both flowers, two butterflies,\n"
    "a cloud, the sun and the volume bar, and writes it as a BMP.\n"
    "\n"
    "  -r, --size WxH   picture size, 64x48 to 4096x4096 (default 320x240)\n"
    "  -s, --seed N     random seed for the sky's noise, 0..4294967295 (default 1)\n"
    "  -o, --output FILE  output file (default drawpicture.bmp)\n"
    "  -h, --help       this text\n"
    "  -V, --version    show the version\n";

static const char prog[] = "drawpicture";

static int fail(const char *msg) {
  fprintf(stderr, "drawpicture: %s\n", cli_escaped(msg).c_str());
  return 1;
}

// A flower grown and open, as at the start of the garden.
static void grown_flower(flower_rec &f, int x, int y, int headmax, float scale, int firstid) {
  memset(&f, 0, sizeof f);
  f.x = x;
  f.y = y;
  f.count = 54;
  f.headmax = headmax;
  f.headr = headmax << 8;
  f.scale = scale;
  for (int i = 0; i < npetals; i++) {
    petal_rec &p = f.petals[i];
    p.attached = 1;
    p.len = p.wid = 1;
    p.id = firstid + i;
  }
}

static void draw_plant(flower_rec &f, float sway, int headid) {
  screen_pos top = draw_stalk(sway, f.scale, f.x, f.y, draw.pal[3], layer_plain, hit_none, f.count / 3);
  draw_flower(&f, top.x, top.y, layer_flower, headid, draw.pal[4], draw.pal[2]);
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("drawpicture");
  int w = 320, h = 240;
  unsigned seed = 1;
  const char *out = "drawpicture.bmp";
  static const option longs[] = {
      {"size", required_argument, nullptr, 'r'}, {"seed", required_argument, nullptr, 's'},
      {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},    {nullptr, 0, nullptr, 0}};
  opterr = 0;
  long n;
  for (int c; (c = getopt_long(argc, argv, ":r:s:o:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': fputs(usage, stdout); return 0;
    case 'V': cli_print_version(prog); return 0;
    case 'r':
      if (!cli_size(optarg, 64, 4096, 48, 4096, w, h))
        cli_usage_error(prog, "--size wants WxH, 64x48 to 4096x4096: %s", optarg);
      break;
    case 's':
      if (!cli_int(optarg, 0, 4294967295L, n)) cli_usage_error(prog, "--seed wants 0..4294967295: %s", optarg);
      seed = (unsigned)n;
      break;
    case 'o': out = cli_path("drawpicture", "--output", optarg); break;
    default: cli_bad_option(prog, c, argv);
    }
  }
  if (optind < argc) cli_usage_error(prog, "unexpected argument: %s", argv[optind]);

  srand(seed);
  the_screen().w = w;
  the_screen().h = h;
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
  if (!surface) return fail(SDL_GetError());
  screen_use_surface(surface);
  if (!modules_init()) return fail("drawing set-up failed");

  // Dusk: the sky halfway to day, the ground at its full green.
  sunrise(96);
  draw.spal[1][0] = 32, draw.spal[1][1] = 192, draw.spal[1][2] = 32;
  draw.pal[1] = (uint16_t)SDL_MapRGB(screen_surface()->format, 32, 192, 32);
  memcpy(the_screen().pixels, draw.bg, draw.bss);
  memset(draw.layers, 0, draw.se * 2);

  // The sun as the sunrise makes it, then lifted into view.
  start_part(part_sunrise);
  scene.suny = (the_screen().h / 5) << 8;
  scene.sunang = -0.3f;

  // The ground: the planet at the end of its sinking, at 0.7 sw, its top
  // at 0.725 sh as in the show at 320x240 (whatever the screen's shape).
  int plx_px = (7 * the_screen().w) / 10, plr_px = (4 * the_screen().w) / 3;
  int ply_px = (the_screen().h * 725) / 1000 + plr_px;

  for (int k = 0; k < 12; k++) {
    int size = k % 4 + 1;
    draw_star(size * 512 * 0.000333333f, k * 0.4f, (k * 37 + 11) * the_screen().w / 460 + the_screen().w / 3,
              (k * 53 % 97) * the_screen().h / 260 + 4, draw.pal[2], 1);
  }
  render_sun(scene.sunrays, scene.sunx, scene.suny >> 8, scene.sunr, scene.sunang);
  draw_cloud(-0.28f, plx_px, ply_px, plr_px + draw.qsh * 1.3f, 0.9f, draw.pal[4], layer_cloud, hit_cloud);
  draw_butterfly(0.5235988f, 0.7f, the_screen().w / 3, (the_screen().h * 11) / 20, layer_big_bfly, layer_big_wing, hit_none, draw.pal[22], draw.pal[23],
                 draw.pal[24], 1);
  circle(plx_px, ply_px, plr_px, draw.pal[1], layer_flower, hit_none);

  flower_rec f0, f1;
  grown_flower(f0, (8 * the_screen().w) / 10, (8 * the_screen().h) / 10, the_screen().w / 15, 1.0f, hit_petal0);
  grown_flower(f1, the_screen().w / 2, (13 * the_screen().h) / 14, the_screen().w / 19, 0.68f, hit_petal1);
  f0.petals[5].attached = 0;  // one petal already plucked
  draw_plant(f0, (float)(std::sin(0.6) * 0.1), hit_head0);
  draw_plant(f1, (float)(std::sin(-0.4) * 0.08), hit_head1);

  draw_butterfly(-0.5235988f, 1.0f, the_screen().w / 4, (the_screen().h * 2) / 5, layer_small_bfly, layer_small_wing, hit_bfly, draw.pal[22], draw.pal[23],
                 draw.pal[24], 0);
  render_edges();
  draw_volume(11);

  int ok = frame_image_save(screen_surface(), out);
  modules_shut();
  SDL_FreeSurface(surface);
  return ok ? 0 : 1;
}
