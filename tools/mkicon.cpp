// mkicon: draws the garden's flower (white petals around a yellow head, with
// the scene's black outlines) on a transparent square and writes it as a PNG
// desktop icon. The flower is drawn by the scene's own shape code at four
// times the size and averaged down, so the edges come out smooth.
#include "platform/screen_sdl.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/modules.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "scene/render.h"
#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/png_image.h"

static const char usage[] =
    "usage: mkicon [-s SIZE] -o FILE\n"
    "Draws the garden's flower as a square PNG icon with a transparent background.\n"
    "\n"
    "  -s, --size SIZE   width and height in pixels, 16 to 1024 (default 48)\n"
    "  -o, --output FILE the PNG file to write\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n";

constexpr int oversample = 4;  // drawn at 4 x 4 pixels per icon pixel

// The flower fills the square: head radius 0.235 of the side, petals as
// long as in the garden relative to the head (petal model 56 units long at
// sw * 0.00105 a unit; the garden's head is sw / 15).
static void draw_icon_flower(int side) {
  flower_rec f;
  memset(&f, 0, sizeof f);
  int headr = side * 47 / 200;
  f.headr = headr << 8;
  float petal_len = headr * 0.88f;
  f.scale = petal_len / (56.0f * side * 0.0010526315f);
  for (int i = 0; i < npetals; i++) {
    petal_rec &p = f.petals[i];
    p.attached = 1;
    p.len = p.wid = 1;
    p.id = hit_petal0 + i;
  }
  draw_flower(&f, side / 2, side / 2, layer_flower, hit_head0, draw.pal[4], draw.pal[2]);
}

// Thickens the one-pixel outlines render_edges painted (black pixels) to r
// pixels each way, so they keep the garden's weight at the icon's size.
static void thicken_outline(uint16_t *px, int side, int r, std::vector<uint8_t> &ink) {
  std::vector<uint8_t> edge((size_t)side * side);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) edge[(size_t)y * side + x] = px[(size_t)y * draw.rs + x] == 0;
  ink.assign((size_t)side * side, 0);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      if (!edge[(size_t)y * side + x]) continue;
      for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
          int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= side || v >= side || dx * dx + dy * dy > r * r) continue;
          ink[(size_t)v * side + u] = 1;
        }
    }
}

// Averages each oversample x oversample block into one RGBA pixel: colour
// over the covered pixels only, alpha by how many are covered.
static std::vector<uint8_t> downsample(int size) {
  int side = size * oversample;
  const uint16_t *px = the_screen().pixels;
  std::vector<uint8_t> ink;
  // render_edges has already drawn them outline pixels wide
  thicken_outline(the_screen().pixels, side, oversample * size / 128 - (draw.layout.outline - 1), ink);
  std::vector<uint8_t> rgba((size_t)size * size * 4);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      unsigned r = 0, g = 0, b = 0, covered = 0;
      for (int v = y * oversample; v < (y + 1) * oversample; v++)
        for (int u = x * oversample; u < (x + 1) * oversample; u++) {
          size_t cell = (size_t)v * side + u;
          if (ink[cell]) {
            covered++;  // black outline
          } else if (draw.layers[cell]) {
            Uint8 cr, cg, cb;
            SDL_GetRGB(px[(size_t)v * draw.rs + u], screen_surface()->format, &cr, &cg, &cb);
            r += cr, g += cg, b += cb;
            covered++;
          }
        }
      uint8_t *out = &rgba[((size_t)y * size + x) * 4];
      if (covered) {
        out[0] = (uint8_t)(r / covered);
        out[1] = (uint8_t)(g / covered);
        out[2] = (uint8_t)(b / covered);
      }
      out[3] = (uint8_t)(covered * 255 / (oversample * oversample));
    }
  return rgba;
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("mkicon");
  static const option longopts[] = {{"size", required_argument, nullptr, 's'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  int size = 48;
  const char *out = nullptr;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":s:o:hV", longopts, nullptr)) != -1;) {
    switch (c) {
    case 's': {
      long v;
      if (!cli_int(optarg, 16, 1024, v))
        cli_usage_error("mkicon", "the size must be a whole number from 16 to 1024");
      size = (int)v;
      break;
    }
    case 'o': out = cli_path("mkicon", "--output", optarg); break;
    case 'h': fputs(usage, stdout); return 0;
    case 'V': cli_print_version("mkicon"); return 0;
    default: cli_bad_option("mkicon", c, argv);
    }
  }
  if (optind < argc) cli_usage_error("mkicon", "unexpected argument '%s'", argv[optind]);
  if (!out) cli_usage_error("mkicon", "no output file (-o FILE)");

  int side = size * oversample;
  SDL_Surface *surface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 16, 0xF800, 0x07E0, 0x001F, 0);
  if (!surface) {
    fprintf(stderr, "mkicon: SDL says: %s\n", SDL_GetError());
    return 1;
  }
  screen_use_surface(surface);
  if (!modules_init()) return 1;
  memset(draw.layers, 0, draw.se * 2);
  // White, so that only the outline pass paints black where nothing was drawn.
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) (the_screen().pixels)[(size_t)y * draw.rs + x] = 0xFFFF;
  draw_icon_flower(side);
  render_edges();

  std::vector<uint8_t> rgba = downsample(size);
  std::vector<uint8_t> png = png_encode_rgba(rgba.data(), size, size);
  std::string error = "out of memory";
  int ok = !png.empty() && write_whole_file(out, png.data(), png.size(), &error);
  if (!ok) fprintf(stderr, "mkicon: %s\n", cli_escaped(error).c_str());
  modules_shut();
  SDL_FreeSurface(surface);
  return ok ? 0 : 1;
}
