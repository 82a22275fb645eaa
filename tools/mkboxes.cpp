// mkboxes: draws the six scroll box images and writes them as
// assets/boxes.cpp. Shapes are described below in the big box's pixels;
// the small box samples every other pixel, so lines are two pixels wide.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/cli.h"
#include "tools/lib/text_emit.h"

// pal entries the images use.
enum { white = 4, light = 5, mid = 7, line = 10, ink = 11, dline = 14, dink = 19, clear = 20 };

struct image {
  int w, h;
  std::vector<int> px;
  image(int w_, int h_, int fill) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
};

using shape_fn = std::function<bool(double x, double y)>;

// Fraction of pixel (x, y) inside a shape, from 4 x 4 samples.
static double coverage(const shape_fn &in, int x, int y) {
  int n = 0;
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) n += in(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
  return n / 16.0;
}

// Paints a shape in colour `full`, softening its edge over a white ground
// with the two light greys.
static void paint(image &im, const shape_fn &in, int full) {
  for (int y = 0; y < im.h; y++)
    for (int x = 0; x < im.w; x++) {
      double c = coverage(in, x, y);
      int &p = im.px[(size_t)y * im.w + x];
      if (c > 0.7) p = full;
      else if (c > 0.4 && (p == white || p == light)) p = mid;
      else if (c > 0.15 && p == white) p = light;
    }
}

static shape_fn rounded_rect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    double cx = std::fmin(std::fmax(x, x0 + r), x1 - r), cy = std::fmin(std::fmax(y, y0 + r), y1 - r);
    return x >= x0 && x < x1 && y >= y0 && y < y1 && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

static shape_fn ring(shape_fn outer, shape_fn inner) {
  return [=](double x, double y) { return outer(x, y) && !inner(x, y); };
}

// A triangle pointing up (dir -1) or down (dir 1) centred on (cx, cy).
static shape_fn arrow_head(double cx, double cy, double half, int dir) {
  return [=](double x, double y) {
    double t = (y - cy) * -dir / half;  // -1 at the tip, 1 at the base
    return t >= -1 && t <= 1 && std::fabs(x - cx) <= half * (t + 1) / 2 * 1.1;
  };
}

// Shapes centred on the middle of an even pixel (14.5, 12.5) stay
// symmetric when the small box samples the even pixels.

// The arrow button, 28 x 26: a rounded frame on a light ground and a head.
static image arrow_button(int dir, int frame, int head) {
  image im(28, 26, white);
  paint(im, rounded_rect(2, 0.5, 27, 24.5, 6), light);
  paint(im, ring(rounded_rect(2, 0.5, 27, 24.5, 6), rounded_rect(4.5, 3, 24.5, 22, 4)), frame);
  paint(im, arrow_head(14.5, 12.5, 7, dir), head);
  return im;
}

// The close button, 24 x 24: a ring with a cross.
static image close_button(int frame, int cross) {
  image im(24, 24, white);
  auto disc = [](double r) {
    return [=](double x, double y) { return (x - 12.5) * (x - 12.5) + (y - 12.5) * (y - 12.5) <= r * r; };
  };
  paint(im, disc(11), light);
  paint(im, ring(disc(11), disc(8.5)), frame);
  auto bar = [](double x, double y, int s) {
    double u = (x - 12.5) + s * (y - 12.5), v = (x - 12.5) - s * (y - 12.5);
    return std::fabs(u) <= 1.8 && std::fabs(v) <= 8.5;
  };
  paint(im, [&](double x, double y) { return bar(x, y, 1) || bar(x, y, -1); }, cross);
  return im;
}

// An edge of the panel, 360 x 35: white inside curved corners of radius 16,
// transparent outside. top: the corners are at the top rows.
static image panel_edge(bool top) {
  image im(360, 35, clear);
  double y0 = top ? 0 : -60, y1 = top ? 95 : 35;
  shape_fn body = rounded_rect(0, y0, 360, y1, 16);
  for (int y = 0; y < 35; y++)
    for (int x = 0; x < 360; x++)
      if (body(x + 0.5, y + 0.5)) im.px[(size_t)y * 360 + x] = white;
  return im;
}

static void place(image &dst, const image &src, int x, int y) {
  for (int r = 0; r < src.h && y + r < dst.h; r++)
    for (int c = 0; c < src.w && x + c < dst.w; c++)
      dst.px[(size_t)(y + r) * dst.w + x + c] = src.px[(size_t)r * src.w + c];
}

static void usage() {
  puts("usage: mkboxes [-o assets/boxes.cpp] [-p FILE.ppm]\n"
       "  -o, --output FILE; -p, --preview FILE.ppm; -h, --help; -V, --version\n"
       "Draws the scroll box images: the upper and lower edges of the panel\n"
       "with the arrows, the close button and the pressed variants.\n"
       "--preview writes them as one image, 2x enlarged, on a green ground.");
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("mkboxes");
  std::string out = "assets/boxes.cpp", preview;
  static const option longs[] = {
      {"output", required_argument, nullptr, 'o'},
      {"preview", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":o:p:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': usage(); return 0;
    case 'V': cli_print_version("mkboxes"); return 0;
    case 'o': out = cli_path("mkboxes", "--output", optarg); break;
    case 'p': preview = cli_path("mkboxes", "--preview", optarg); break;
    default: cli_bad_option("mkboxes", c, argv);
    }
  }
  if (optind < argc) cli_usage_error("mkboxes", "unexpected argument: %s", argv[optind]);
  image top = panel_edge(true), bot = panel_edge(false);
  place(top, arrow_button(-1, line, ink), 325, 10);
  place(bot, arrow_button(1, line, ink), 325, 0);
  // The scroll track starts under the up arrow, two pixels wide.
  for (int x = 338; x < 340; x++) top.px[34 * 360 + x] = ink;
  struct named {
    const char *name;
    image im;
  } all[6] = {{"sboxtop", top},
              {"sboxbot", bot},
              {"sboxclos", close_button(line, ink)},
              {"sboxclosp", close_button(dline, dink)},
              {"sboxupp", arrow_button(-1, dline, dink)},
              {"sboxdownp", arrow_button(1, dline, dink)}};
  std::string src = "// Generated by tools/mkboxes; do not edit.\n"
                    "// pal entries: 4 white, 5 and 7 light greys, 10 and 11 greys, 14 dark\n"
                    "// grey, 19 black; 20 transparent.\n#include \"assets/boxes.h\"\n\n";
  for (auto &n : all) src += c_array("uint8_t", n.name, n.im.px, n.im.w > 30 ? 30 : n.im.w) + "\n";
  if (!write_file_atomic(out, src)) return 1;
  if (!preview.empty()) {
    static const int grey[] = {255, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0};
    int W = 360 * 2, H = (35 * 2 + 30) * 2 + 60;
    std::vector<int> rgb((size_t)W * H * 3, 0);
    auto put = [&](const image &im, int ox, int oy) {
      for (int y = 0; y < im.h * 2; y++)
        for (int x = 0; x < im.w * 2; x++) {
          int v = im.px[(size_t)(y / 2) * im.w + x / 2];
          size_t at = ((size_t)(oy + y) * W + ox + x) * 3;
          if (v == clear) rgb[at] = 64, rgb[at + 1] = 160, rgb[at + 2] = 64;
          else rgb[at] = rgb[at + 1] = rgb[at + 2] = grey[v - 4];
        }
    };
    put(all[0].im, 0, 0);
    put(all[1].im, 0, 80);
    for (int k = 2; k < 6; k++) put(all[k].im, (k - 2) * 70, 160);
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int v : rgb) ppm += (char)v;
    if (!write_file_atomic(preview, ppm)) return 1;
  }
  return 0;
}
