// Starting and ending the modules, and what the program hands down to the
// scene and the intro titles.
#include "app/modules.h"

#include "app/audio.h"
#include "app/shell.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "platform/system.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <climits>
#include <cstdio>
#include <mutex>

// ---------------------------------------------------------------- the scene's host

static int volume_bar() {
  return shell.voltimer.load(std::memory_order_relaxed) > 0
             ? shell.volume.load(std::memory_order_relaxed)
             : -1;
}

static int playing() { return audio.ctune; }

static void play(int n) { start_tune(n); }

// The titles follow the song clock that the audio thread publishes; tune is
// an atomic pointer, so the tick may test it while start_tune(0) sets it.
static int playing_songpos() { return audio.tune ? tune_position() * 64 + tune_row() : -1; }

// ---------------------------------------------------------------- start and end

void modules_reset() {
  shell_reset();
  audio_reset();
  draw_reset();
  shapes_reset();
  font_reset();
  textbox_reset();
  captions_reset();
  intro_reset();
  scene_reset();
}

int modules_init() {
  if (!render_init() || !shapes_init() || !text_init()) return 0;
  host = scene_host{&shell, volume_bar, playing, play, tune_position};
  intro_songpos = playing_songpos;
  return scene_init();
}

int modules_resize(int w, int h) {
  w = w < 256 ? 256 : w;
  h = h < 192 ? 192 : h;
  if (w > INT_MAX / 4 / h) return 0;  // as the command line's size guard
  std::lock_guard<std::mutex> hold(scene_lock);
  screen_before before{draw.layout, the_screen().w, the_screen().h, font.tbw, font.tbh, font.fontheight};
  if (!resize_screen(w, h) && !resize_screen(before.w, before.h)) {
    printf("SDL says: %s\n", platform_error());
    return 0;
  }
  // The same size in a new mode (full screen on or off): the frame is
  // drawn afresh from bg, and everything else stays; the new mode may
  // have blanked the screen, so the whole of it.
  if (the_screen().w == before.w && the_screen().h == before.h && the_screen().pitch == draw.rs) {
    damage_forget();
    return 1;
  }
  if (!render_resize() || !shapes_init()) return 0;
  text_resize();
  scene_resize(before);
  return 1;
}

void modules_shut() {
  audio_reset();
  text_shut();
  shapes_shut();
  render_shut();
}
