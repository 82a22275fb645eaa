// Text drawing per frame: a caption printed plain and while it sparkles,
// the scroll box fully open over a long text, and one box layout.
#include "platform/screen_sdl.h"
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>

#include "app/modules.h"
#include "assets/texts.h"
#include "draw/render.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/scrollbox.h"
#include "text/text.h"

namespace {

// A 16-bit screen of w x h with the drawing buffers and the text module set up.
struct bench_screen {
  bench_screen(int w, int h) {
    the_screen().w = w, the_screen().h = h;
    surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (surface) screen_use_surface(surface);
    ok = surface && modules_init();
  }
  ~bench_screen() {
    modules_shut();
    SDL_FreeSurface(surface);
  }
  SDL_Surface *surface = nullptr;
  bool ok = false;
};

const char *caption = "now playing: \"morning over the meadow\" by little wren";

void BM_CaptionPlain(benchmark::State &st) {
  bench_screen s((int)st.range(0), (int)st.range(1));
  if (!s.ok) return st.SkipWithError("set-up failed");
  for (auto _ : st) textprint(0, 0, caption, draw.skytxtpal);
  st.SetItemsProcessed(st.iterations() * textlen(caption) * font.fontheight);  // pixels
}
BENCHMARK(BM_CaptionPlain)->Args({320, 240})->Args({640, 480});

void BM_CaptionSparkle(benchmark::State &st) {
  bench_screen s((int)st.range(0), (int)st.range(1));
  if (!s.ok) return st.SkipWithError("set-up failed");
  int level = 1;
  for (auto _ : st) {
    textprintfade(0, 0, level, caption, draw.skytxtpal);
    level = level % 31 + 1;
  }
  st.SetItemsProcessed(st.iterations() * textlen(caption) * font.fontheight);
}
BENCHMARK(BM_CaptionSparkle)->Args({320, 240})->Args({640, 480});

void BM_ScrollBoxOpen(benchmark::State &st) {
  bench_screen s((int)st.range(0), (int)st.range(1));
  if (!s.ok) return st.SkipWithError("set-up failed");
  textbox_layout(othertexts[0]);
  textbox.tbx = 10, textbox.tby = 20, textbox.tbpressed = 0;
  for (auto _ : st) render_scrollbox(1.0f, layer_box, hit_box_close, hit_box_knob, hit_box_body, 0, 0);  // pointer off the box
}
BENCHMARK(BM_ScrollBoxOpen)->Args({320, 240})->Args({640, 480});

void BM_BoxLayout(benchmark::State &st) {
  bench_screen s((int)st.range(0), (int)st.range(1));
  if (!s.ok) return st.SkipWithError("set-up failed");
  for (auto _ : st) textbox_layout(othertexts[0]);
}
BENCHMARK(BM_BoxLayout)->Args({320, 240})->Args({640, 480});

}  // namespace
