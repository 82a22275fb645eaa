// mkfont: draws the two font strips of the program from TrueType fonts
// (through FreeType, hinted) and writes them as assets/fonts.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/fonttab.h"
#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/font_raster.h"
#include "tools/lib/text_emit.h"

// How one strip is cut. The em is chosen so that, hinted, the x-height and
// the ascenders land on whole pixels and the tallest glyphs fit the rows.
struct strip_spec {
  const char *name;      // array name
  const int32_t *foffs;  // column table
  int height;            // strip rows
  int baseline;          // row whose top edge is the baseline
  double em;             // pixels per em, vertically
  double gamma;          // coverage to shade: shade = 4 + round(15 * cov^gamma)
  const char *borrowed;  // letters taken from the monospaced cut
};

// A few cells are far wider than the plain glyph (the small 'l' is half as
// wide again): stretched that far a stem turns into a bar, and centred it
// leaves holes in words ("he l lo"). Those letters come from the monospaced
// cut of the same family instead, whose 'l' and 'j' carry feet and serifs
// drawn to fill a wide cell (and, in the big strip, a 't' with a wider bar).
static const strip_spec strips[2] = {
    {"fontbig", foffsb, 24, 18, 23.0, 0.80, "jlt"},
    {"fontsmall", foffss, 12, 9, 11.0, 0.75, "jl"},
};

// The cells are fixed, and some are wider or narrower than the glyph's own
// advance. Each glyph is stretched or squeezed sideways (stems stay upright,
// the hinting keeps rows crisp) so that its advance, side bearings included,
// spans the cell: then letters sit as close in a word as the font sets them.
// Stretching stops at max_stretch, past which a glyph looks bloated; what is
// left is shared out on both sides. The ink keeps one blank column, at least.
static const double max_stretch = 1.35, min_squeeze = 0.3;

static void usage() {
  puts("usage: mkfont [-b FILE.ttf] [-s FILE.ttf] [-m FILE.ttf] [-o assets/fonts.cpp] [-p DIR]\n"
       "  -b, --big FILE.ttf; -s, --small FILE.ttf; -m, --mono FILE.ttf: the fonts\n"
       "  -o, --output FILE; -p, --preview DIR; -h, --help; -V, --version\n"
       "Draws the big (714 x 24) and small (367 x 12) font strips from TrueType\n"
       "fonts with FreeType's hinting (default: DejaVu Sans Bold for both, and\n"
       "DejaVu Sans Mono Bold for a few letters whose cells are wide; Debian's\n"
       "fonts-dejavu-core) into a C++ source file. Each glyph is stretched or\n"
       "squeezed sideways so its advance spans its fixed cell.\n"
       "--preview also writes DIR/fontbig.pgm and DIR/fontsmall.pgm.");
}

// Loads glyph c for a cell of w columns and finds where its pen goes.
static bool fit_glyph(font_raster &f, const strip_spec &s, int c, int w, font_glyph &g, double &pen) {
  font_glyph plain;
  if (!f.load(c, s.em, s.em, true, plain)) return false;
  double stretch = std::clamp(w / plain.advance, min_squeeze, max_stretch);
  for (;;) {
    if (!f.load(c, s.em * stretch, s.em, true, g)) return false;
    double ink = g.x1 - g.x0;
    if (ink <= w - 1 || stretch <= min_squeeze) break;
    stretch = std::max(min_squeeze, stretch * (w - 1) / ink);
  }
  // Centre the advance box in the cell, then move the ink's left edge onto
  // a whole column (a crisp left stem) and keep the ink inside the cell with
  // one blank column.
  int cols = (int)std::ceil(g.x1 - g.x0 - 1e-6);
  int left = (int)std::lround((w - g.advance) / 2 + g.x0);
  left = std::clamp(left, 0, std::max(0, w - cols));
  pen = left - g.x0;
  return true;
}

// One strip: rows of shade bytes.
static bool make_strip(font_raster &plain, font_raster &mono, const strip_spec &s, std::vector<int> &out) {
  int fmw = s.foffs[54];
  out.assign((size_t)fmw * s.height, 4);
  for (int i = 0; i < 54; i++) {
    int w = s.foffs[i + 1] - s.foffs[i];
    font_glyph g;
    double pen;
    font_raster &f = strchr(s.borrowed, fntab[i]) ? mono : plain;
    if (!fit_glyph(f, s, (unsigned char)fntab[i], w, g, pen)) return false;
    std::vector<unsigned char> cov = f.draw(pen, s.baseline, w, s.height);
    for (int r = 0; r < s.height; r++)
      for (int c = 0; c < w; c++) {
        double a = cov[(size_t)r * w + c] / 255.0;
        out[(size_t)r * fmw + s.foffs[i] + c] = 4 + (int)std::lround(15.0 * std::pow(a, s.gamma));
      }
  }
  return true;
}

static bool write_preview(const std::string &path, const std::vector<int> &v, int w, int h) {
  std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int x : v) s += (char)(255 - (x - 4) * 17);
  return write_file_atomic(path, s);
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("mkfont");
  std::string fonts[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  std::string out = "assets/fonts.cpp", preview;
  static const option longs[] = {
      {"big", required_argument, nullptr, 'b'},
      {"small", required_argument, nullptr, 's'},
      {"mono", required_argument, nullptr, 'm'},
      {"output", required_argument, nullptr, 'o'},
      {"preview", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":b:s:m:o:p:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': usage(); return 0;
    case 'V': cli_print_version("mkfont"); return 0;
    case 'b': fonts[0] = cli_path("mkfont", "--big", optarg); break;
    case 's': fonts[1] = cli_path("mkfont", "--small", optarg); break;
    case 'm': mono = cli_path("mkfont", "--mono", optarg); break;
    case 'o': out = cli_path("mkfont", "--output", optarg); break;
    case 'p': preview = cli_path("mkfont", "--preview", optarg); break;
    default: cli_bad_option("mkfont", c, argv);
    }
  }
  if (optind < argc) cli_usage_error("mkfont", "unexpected argument: %s", argv[optind]);
  // By device and inode, so "./f.ttf" or a link to a font is caught too.
  for (const std::string &font : {fonts[0], fonts[1], mono})
    if (same_file(out, font)) {
      cli_error("the output %s is the font %s", out.c_str(), font.c_str());
      return 1;
    }
  std::string src = "// Generated by tools/mkfont from " + fonts[0].substr(fonts[0].rfind('/') + 1) +
                    " (big) and " + fonts[1].substr(fonts[1].rfind('/') + 1) +
                    " (small), a few letters from " + mono.substr(mono.rfind('/') + 1) + "; do not edit.\n// Shade bytes, 4 paper .. 19 ink, row after row.\n"
                    "#include \"assets/fonts.h\"\n\n";
  for (int k = 0; k < 2; k++) {
    const strip_spec &s = strips[k];
    font_raster f(fonts[k]), m(mono);
    if (!f.ok() || !m.ok()) return 1;
    std::vector<int> v;
    if (!make_strip(f, m, s, v)) return 1;
    src += c_array("uint8_t", s.name, v, s.foffs[54] < 40 ? s.foffs[54] : 32) + "\n";
    if (!preview.empty() &&
        !write_preview(preview + "/" + s.name + ".pgm", v, s.foffs[54], s.height))
      return 1;
  }
  return write_file_atomic(out, src) ? 0 : 1;
}
