// mkletters: draws the intro's letter images from a TrueType font (through
// FreeType) and writes them, with the titles' letter codes, as
// assets/letters.cpp.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/text_emit.h"
#include "tools/lib/font_raster.h"

// The titles, and the alphabet by letter code. Code 0 is the one narrow
// letter; codes 0 and 1 get six images, the others seven. Letters not in
// any title still fill the store.
static const char *titles[3] = {"the seed gardeners", "present", "florisong"};
static const char alphabet[17] = "iltheasdgrnpfouy";

static void usage() {
  puts("usage: mkletters [-f FILE.ttf] [-o assets/letters.cpp] [-p FILE.ppm]\n"
       "  -f, --font FILE.ttf; -o, --output FILE; -p, --preview FILE.ppm;\n"
       "  -h, --help; -V, --version\n"
       "Draws the 110 intro letter images (20 x 20, black outline, white body,\n"
       "coloured from the top down over frames 0..6) from a bold TrueType font\n"
       "(default: DejaVu Sans Mono Bold) and writes them with the titles'\n"
       "letter codes. --preview writes all frames as an image, 4x enlarged.");
}

static int code_of(char c) {
  for (int i = 0; i < 16; i++)
    if (alphabet[i] == c) return i;
  return -1;
}

// The ramp colour of image row r once the colouring has passed it: light at
// the top to dark blue-grey at the bottom.
static int ramp(int r) { return 2 + r * 12 / 19; }

// One letter's shape: 1 body, 2 outline, 0 outside, in 20 x 20.
static bool letter_shape(font_raster &f, char c, int width, std::vector<int> &m) {
  // The body fills the box inside a one-pixel outline: measure the ink at
  // an em of 100 pixels, then load it again squeezed to exactly that box.
  // Unhinted, so the outline scales exactly.
  font_glyph g;
  if (!f.load((unsigned char)c, 100, 100, false, g)) return false;
  double em_x = 100 * (width - 2) / (g.x1 - g.x0), em_y = 100 * 18 / (g.y1 - g.y0);
  if (!f.load((unsigned char)c, em_x, em_y, false, g)) return false;
  std::vector<unsigned char> cov = f.draw(1 - g.x0, 1 + g.y1, 20, 20);
  m.assign(400, 0);
  for (int i = 0; i < 400; i++) m[i] = cov[i] >= 115;  // 45 % covered
  std::vector<int> body = m;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < width; x++) {
      if (body[y * 20 + x]) continue;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int yy = y + dy, xx = x + dx;
          if (yy >= 0 && yy < 20 && xx >= 0 && xx < 20 && body[yy * 20 + xx]) m[y * 20 + x] = 2;
        }
    }
  return true;
}

// The image of a shape in frame f: the top f sixths of the body coloured.
static void letter_frame(const std::vector<int> &m, int f, std::vector<int> &out) {
  int rows = (f * 20 + 3) / 6;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      int v = m[y * 20 + x];
      out.push_back(v == 2 ? 15 : v == 1 ? (y < rows ? ramp(y) : 1) : 0);
    }
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("mkletters");
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  std::string out = "assets/letters.cpp", preview;
  static const option longs[] = {
      {"font", required_argument, nullptr, 'f'},
      {"output", required_argument, nullptr, 'o'},
      {"preview", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":f:o:p:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': usage(); return 0;
    case 'V': cli_print_version("mkletters"); return 0;
    case 'f': font = cli_path("mkletters", "--font", optarg); break;
    case 'o': out = cli_path("mkletters", "--output", optarg); break;
    case 'p': preview = cli_path("mkletters", "--preview", optarg); break;
    default: cli_bad_option("mkletters", c, argv);
    }
  }
  if (optind < argc) cli_usage_error("mkletters", "unexpected argument: %s", argv[optind]);
  // By device and inode, so "./m.ttf" or a link to the font is caught too.
  for (const std::string &path : {out, preview})
    if (same_file(path, font)) {
      cli_error("the output %s is the font %s", path.c_str(), font.c_str());
      return 1;
    }
  font_raster f(font);
  if (!f.ok()) return 1;
  std::vector<int> store;
  for (int code = 0; code < 16; code++) {
    std::vector<int> m;
    if (!letter_shape(f, alphabet[code], code == 0 ? 11 : 18, m)) return 1;
    // Codes 0 and 1 share one image between frames 1 and 2.
    static const int six[6] = {0, 1, 3, 4, 5, 6};
    for (int j = 0; j < (code < 2 ? 6 : 7); j++) letter_frame(m, code < 2 ? six[j] : j, store);
  }
  std::vector<int> order;
  for (const char *t : titles)
    for (const char *p = t; *p; p++) {
      int c = *p == ' ' ? -1 : code_of(*p);
      if (*p != ' ' && c < 0) {
        cli_error("title letter '%c' is not in the alphabet", *p);
        return 1;
      }
      order.push_back(c);
    }
  std::string src = "// Generated by tools/mkletters from " + font.substr(font.rfind('/') + 1) +
                    "; do not edit.\n#include \"assets/letters.h\"\n\n";
  src += c_array("int8_t", "llorder", order, 20,
                 "\"the seed gardeners\", \"present\", \"florisong\"; alphabet \"" +
                     std::string(alphabet) + "\"");
  src += "\n" + c_array("uint8_t", "introfont", store, 20);
  if (!write_file_atomic(out, src)) return 1;
  if (!preview.empty()) {
    // Frames left to right, letters top to bottom, on a mid grey, 4x.
    static const int rgb[16][3] = {
        {96, 96, 96}, {255, 255, 255}, {238, 240, 241}, {221, 224, 227}, {204, 208, 214},
        {187, 193, 200}, {170, 177, 187}, {153, 161, 173}, {136, 145, 160}, {119, 130, 146},
        {102, 114, 133}, {85, 98, 119},  {68, 82, 106},   {51, 66, 92},    {34, 49, 65}, {0, 0, 0}};
    int W = 7 * 22 * 4, H = 16 * 22 * 4;
    std::vector<int> img((size_t)W * H, 0);
    size_t at = 0;
    for (int code = 0; code < 16; code++)
      for (int j = 0; j < (code < 2 ? 6 : 7); j++, at += 400)
        for (int y = 0; y < 80; y++)
          for (int x = 0; x < 80; x++)
            img[(size_t)(code * 88 + y) * W + j * 88 + x] = store[at + (y / 4) * 20 + x / 4];
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int v : img) ppm += std::string{(char)rgb[v][0], (char)rgb[v][1], (char)rgb[v][2]};
    if (!write_file_atomic(preview, ppm)) return 1;
  }
  return 0;
}
