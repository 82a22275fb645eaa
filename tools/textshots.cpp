// textshots: draws the text module's pictures into an off-screen frame and
// saves them as BMP files, to look at: captions fading, the box open with
// each text and while it opens, and the intro titles over time.
#include "platform/screen_sdl.h"
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/modules.h"
#include "assets/texts.h"
#include "assets/tunes.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/scrollbox.h"
#include "text/text.h"
#include "tools/lib/cli.h"
#include "tools/lib/frame_image.h"

static void usage() {
  puts("usage: textshots [-r WxH] [-o DIR]\n"
       "Writes DIR/caption.bmp (a caption at eight moments of its fade, top to\n"
       "bottom), DIR/box<k>.bmp (the box open with text k, 0..7),\n"
       "DIR/boxopen.bmp (the box at a quarter and half open, arrow held) and\n"
       "DIR/intro<n>.bmp (the titles at chosen ticks).\n"
       "\n"
       "  -r, --size WxH     screen size, 256x192 to 8192x8192 (default 320x240)\n"
       "  -o, --output DIR   directory for the pictures (default .)\n"
       "  -h, --help         show this text\n"
       "  -V, --version      show the version");
}

// Rows start draw.rs pixels apart, which need not equal the visible width, so the surface is
// filled row by row. The layer marks are zeroed too, so a picture does not inherit them from the
// one before.
static void fill(uint16_t colour) {
  uint16_t *px = the_screen().pixels;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) px[y * draw.rs + x] = colour;
  memset(draw.layers, 0, draw.se * 2);
}

// Returns 1 on success and 0 on failure, the reverse of an exit status; callers test it with "!".
static int save(const std::string &dir, const std::string &name) {
  std::string path = dir + "/" + name + ".bmp";
  if (!frame_image_save(screen_surface(), path.c_str())) return 0;
  printf("%s\n", path.c_str());
  return 1;
}

// Song position set by hand in main. The intro code reads it through the intro_songpos hook, so
// the titles can be stepped without playing music.
static int fake_pos;
static int fake_songpos() { return fake_pos; }

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("textshots");
  std::string dir = ".";
  static const option longs[] = {
      {"size", required_argument, nullptr, 'r'}, {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":r:o:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': usage(); return 0;
    case 'V': cli_print_version("textshots"); return 0;
    case 'r':
      // The size is parsed straight into the_screen(), from which open_screen takes it further
      // down.
      if (!cli_size(optarg, 256, 8192, 192, 8192, the_screen().w, the_screen().h))
        cli_usage_error("textshots", "--size wants WxH, 256x192 to 8192x8192: %s", optarg);
      break;
    case 'o': dir = cli_path("textshots", "--output", optarg); break;
    default: cli_bad_option("textshots", c, argv);
    }
  }
  if (optind < argc) cli_usage_error("textshots", "unexpected argument: %s", argv[optind]);
  // The dummy driver needs no display. The final 0 keeps a driver already named in the
  // environment, and the call must come before SDL_Init reads the variable.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO) < 0 || !open_screen(the_screen().w, the_screen().h, false)) {
    printf("SDL says: %s\n", SDL_GetError());
    return 1;
  }
  if (!modules_init()) return 1;

  // A caption: fade-in levels 4, 12, 24, the hold, fade-out levels 24, 12, 4, 1.
  // The caption the garden shows for tune 3, from the disk's own words.
  char cap[256];
  snprintf(cap, sizeof cap, "now playing: \"%s\" by %s", tunename[3], author[3]);
  // The tick at which the hold ends, later for longer captions. From there the level falls by one
  // a tick from 31: e + 7 gives 24 and e + 30 gives 1. A caption of 40 characters has e = 130 and
  // its last picture at tick 160.
  int e = (int)strlen(cap) + 90;
  const int at[8] = {4, 12, 24, 60, e + 7, e + 19, e + 27, e + 30};
  // One text row for each of the eight moments, using the screen's colour masks so the copied
  // pixels keep their layout.
  SDL_Surface *strip = SDL_CreateRGBSurface(SDL_SWSURFACE, the_screen().w, 8 * font.fontheight, 16, screen_surface()->format->Rmask,
                                            screen_surface()->format->Gmask, screen_surface()->format->Bmask, 0);
  fill(draw.skytxtpal[4]);
  fade_in(cap, 1);
  int pos = 0;
  for (int k = 0; k < 8; k++) {
    // captions_step takes the ticks since the last picture, not an absolute time: 4, 8, 12, 36 and
    // so on. The moments in at must therefore ascend.
    captions_step(at[k] - pos);
    draw_caption();
    pos = at[k];
    // The caption is taken from the top font.fontheight rows of the screen and placed in row k of
    // the strip. The blit ignores the width and height of the target rectangle.
    SDL_Rect from = {0, 0, (Uint16)the_screen().w, (Uint16)font.fontheight}, to = {0, (Sint16)(k * font.fontheight), 0, 0};
    SDL_BlitSurface(screen_surface(), &from, strip, &to);
  }
  std::string path = dir + "/caption.bmp";
  if (!frame_image_save(strip, path.c_str())) return 1;
  printf("%s\n", path.c_str());

  // The box with each text, where the garden first puts it.
  uint16_t grass = (uint16_t)SDL_MapRGB(screen_surface()->format, 32, 192, 32);
  // If the box would start left of the screen, it moves to a sixteenth of the width. At 320x240
  // that is x 20, with y at 30 and the pointer at 30, 40.
  textbox.tbx = draw.midx - font.tbw < 0 ? the_screen().w / 16 : draw.midx - font.tbw;
  textbox.tby = the_screen().h / 8;
  int pointerx = textbox.tbx + 10, pointery = textbox.tby + 10;
  // The fill removes the previous box, and the layout has to be done for text k before the box is
  // drawn.
  for (int k = 0; k < 8; k++) {
    fill(grass);
    textbox_layout(othertexts[k]);
    render_scrollbox(1.0f, layer_box, hit_box_close, hit_box_knob, hit_box_body, pointerx, pointery);
    render_edges();
    if (!save(dir, "box" + std::to_string(k))) return 1;
  }
  // Both stages share one picture, so there is no fill between the two draws. The box moves to the
  // right half for the second, and tbpressed is set for that one alone.
  fill(grass);
  textbox_layout(othertexts[0]);
  textbox.tbx = 4;
  render_scrollbox(0.25f, layer_box, hit_box_close, hit_box_knob, hit_box_body, pointerx, pointery);
  textbox.tbx = the_screen().w / 2;
  textbox.tbpressed = 3;
  render_scrollbox(0.5f, layer_box, hit_box_close, hit_box_knob, hit_box_body, pointerx, pointery);
  textbox.tbpressed = 0;
  render_edges();
  if (!save(dir, "boxopen")) return 1;

  // The titles on a song of one row every 5.5 ticks (tempo 6), from pos 64.
  intro_setup();
  intro_songpos = fake_songpos;
  // Must be in ascending order: tick only runs forward, so a smaller entry would show the same
  // state as the shot before it.
  static const int shots[] = {8, 20, 60, 100, 260, 290, 330, 400, 660, 700, 800, 1370, 1400};
  int tick = 0;
  for (int n = 0; n < (int)(sizeof shots / sizeof *shots); n++) {
    for (; tick < shots[n]; tick++) {
      // A row lasts 11/2 ticks, so the row is tick * 2 / 11, multiplied first to keep the half
      // tick. Tick 5 is still at 64, tick 6 gives 65 and tick 11 gives 66.
      fake_pos = 64 + tick * 2 / 11;
      // Called once for every tick, also between shots, because the titles' state builds up from
      // step to step.
      intro_timing();
    }
    fill((uint16_t)SDL_MapRGB(screen_surface()->format, 8, 8, 40));
    render_intro_text(intro.intropart);
    if (!save(dir, "intro" + std::to_string(n))) return 1;
  }
  SDL_FreeSurface(strip);
  SDL_Quit();
  return 0;
}
