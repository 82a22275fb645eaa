// The show in the browser. A page may not block, so the event loop is a
// function the browser calls once per display frame: it runs the ticks that
// are due by the clock, then answers the events queued since the last frame
// as one batch. The audio callback runs from Web Audio; there are no
// threads, so the scene lock and the caption mutex are never contended.
//
// The page (web/index.html, web/page.js) starts the program on the listener's first
// click, tap or key, and calls the functions marked EMSCRIPTEN_KEEPALIVE.
#include "app/platform.h"

#include "app/audio.h"
#include "app/modules.h"
#include "app/shell.h"
#include "draw/render.h"
#include "platform/screen_web.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "scene/render.h"
#include "text/fonts.h"
#include "text/text.h"

#include <cstdio>
#include <emscripten.h>
#include <string>

// ---------------------------------------------------------------- frames drawn

// Frames drawn since the start (the test hook reports it). With ?stats the
// page also asks for the cost of each, split into the compositor, the
// conversion into canvas pixels and putImageData, summed up and printed to
// the console every 2 s with the render size and its scale, the frames
// drawn a second and the share of the screen's pixels pushed.
struct frame_stats {
  int frames = 0;
  double sum = 0, max = 0, convert = 0, put = 0, pixels = 0, since = 0;
};

// The page half's state. skip_ticks is the browser test's hook: ticks
// still to run ahead of the clock (skip_ahead).
struct page_state {
  int frames_drawn;
  int stats_on;
  frame_stats stats;
  int sunset_over;  // the last frame drawn was the end of the sunset, not Escape
  int skip_ticks;
  uint8_t sound[970 * 4];  // 22 ms of 16-bit stereo at 44 100 Hz, decoded and dropped
  int told_tune = -1, told_paused = -1;  // what the page was told last
  std::string json;                      // florisong_test_state's answer
};
static page_state page;

static void count_cost(double now, double ms) {
  const push_costs &push = last_push();
  page.stats.frames++;
  page.stats.sum += ms;
  page.stats.convert += push.convert_ms;
  page.stats.put += push.put_ms;
  page.stats.pixels += (double)push.pixels;
  if (ms > page.stats.max) page.stats.max = ms;
  double window = now - page.stats.since;
  if (window < 2000) return;
  int n = page.stats.frames;
  double mean_convert = page.stats.convert / n, mean_put = page.stats.put / n;
  // Render pixels per device pixel of the canvas as shown: below 1 where
  // the page capped the render size, and the browser scales the picture up.
  double scale = EM_ASM_DOUBLE({
    var shown = Module.canvas.getBoundingClientRect().width * devicePixelRatio;
    return shown > 0 ? $0 / shown : 0;
  }, the_screen().w);
  printf("frames at %dx%d, scale %.3f, scene part %d: %d drawn, %.1f a second, %.2f ms mean (compositor %.2f, conversion %.2f, "
         "putImageData %.2f), %.2f ms max, %.0f%% of the pixels pushed\n",
         the_screen().w, the_screen().h, scale, scene.part.load(), n, n * 1000.0 / window, page.stats.sum / n,
         page.stats.sum / n - mean_convert - mean_put, mean_convert, mean_put, page.stats.max,
         100.0 * page.stats.pixels / n / ((double)the_screen().w * the_screen().h));
  page.stats = frame_stats{};
  page.stats.since = now;
}

static int compose() {
  page.frames_drawn++;
  if (!page.stats_on) return page.sunset_over = render();
  double start = emscripten_get_now();
  int done = page.sunset_over = render();
  double now = emscripten_get_now();
  count_cost(now, now - start);
  return done;
}

// ---------------------------------------------------------------- the frame

static void end_show() {
  emscripten_cancel_main_loop();
  hold_audio(1);  // the browser's SDL goes on calling the callback
  // How it ended (0 the sunset was over, 1 Escape) and where, for the
  // end screen's words.
  EM_ASM({ if (Module.florisongEnded) Module.florisongEnded($0, $1); }, page.sunset_over ? 0 : 1,
         scene.part.load());
  page.sunset_over = 0;
}

// Test hook (only the browser test sets it): ticks still to run ahead of
// the clock. Each runs with 22 ms of its tune decoded and dropped and one
// frame drawn, so the show and the song move on together: the intro's
// titles and cues follow the song. 100 a display frame at most.
static int skip_ahead() {
  for (int i = 0; i < 100 && page.skip_ticks > 0; i++, page.skip_ticks--) {
    audio_callback(nullptr, page.sound, sizeof page.sound);
    timing(22, nullptr);
    if (answer_events(nullptr, compose)) return page.skip_ticks = 0, 1;
  }
  return 0;
}

// Tells the page which tune plays and whether the show is paused, when
// either changes: its control bar and the lock screen's media controls
// show them.
static void tell_page_now_playing() {
  int n = audio.ctune, paused = shell.paused.load();
  if (n == page.told_tune && paused == page.told_paused) return;
  page.told_tune = n, page.told_paused = paused;
  EM_ASM({ if (Module.florisongNow) Module.florisongNow($0, $1, UTF8ToString($2), UTF8ToString($3)); },
         n, paused, tunename[n], author[n]);
}

static void frame() {
  clock_step();
  if ((page.skip_ticks && skip_ahead()) || answer_events(nullptr, compose)) end_show();
  else tell_page_now_playing();
}

int start_clock() { return 1; }  // frame() runs the clock
void stop_clock() {}

int run_show() {
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}

// ---------------------------------------------------------------- called by the page

extern "C" {

// A hidden tab gets no display frames, but keeps its timers while it plays
// sound: the frame function then runs from a 22 ms timeout, so the show
// goes on with the music and is where it belongs when the tab is shown.
EMSCRIPTEN_KEEPALIVE void florisong_hidden(int hidden) {
  if (hidden) emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 22);
  else emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

EMSCRIPTEN_KEEPALIVE void florisong_stats(int on) { page.stats_on = on; }

// The page's viewport changed (a resize, a phone turned, full screen on or
// off): the show takes w x h device pixels with the next frame.
EMSCRIPTEN_KEEPALIVE void florisong_resize(int w, int h) {
  input_event ev;
  ev.kind = input_event::resize;
  ev.x = w, ev.y = h;
  push_input(ev);
}

// Fewest device pixels a line of text takes (text_line_floor); the page
// sets it before the show starts.
EMSCRIPTEN_KEEPALIVE void florisong_text_floor(int px) { the_screen().text_line_floor = px > 0 ? px : 0; }

// Whether the presses come from a finger (1) or a mouse (0): the page
// tells on each press, and at the start for a device without hover.
EMSCRIPTEN_KEEPALIVE void florisong_finger(int on) { shell.finger = on; }

// The page's control bar and media keys: key k of Return (pause), Space
// (louder), Left Shift (quieter), Escape (end) as if pressed, answered with
// the next batch of events.
EMSCRIPTEN_KEEPALIVE void florisong_key(int k) {
  static const int keys[] = {key::enter, key::space, key::left_shift, key::escape};
  if (k < 0 || k > 3) return;
  input_event ev;
  ev.kind = input_event::key_down;
  ev.code = keys[k];
  push_input(ev);
}

// The next (step 1) or previous (-1) tune of the playlist, as its petal
// would start it; only in the garden, where the petals play tunes (the
// intro follows its own tune).
EMSCRIPTEN_KEEPALIVE void florisong_step_tune(int step) {
  if (scene.part.load() != part_garden || shell.paused.load()) return;
  // The petals' tunes go round; from the bonus tune the round starts again.
  const int petals = npetals;  // tunes 0 .. npetals - 1, one a petal of flower 0
  int n = audio.ctune < petals ? (audio.ctune + petals + step) % petals : (step > 0 ? 0 : petals - 1);
  start_tune(n);
  show_now_playing(1);
}

// "play again" on the end screen: the modules start afresh, as in a new
// process, on the same screen, and tune 0 starts the show from the stars.
EMSCRIPTEN_KEEPALIVE void florisong_play_again() {
  input_event ev;
  while (poll_input(ev)) {
  }  // what the end screen was sent is not for the new show
  modules_shut();
  modules_reset();
  if (!modules_init()) return;
  show_pointer(false);
  page.skip_ticks = 0;
  reset_clock();
  start_tune(0);
  emscripten_set_main_loop(frame, 0, 0);
}

// ---- test hooks: only the browser test (tests/web) calls these.

// Runs n ticks ahead of the clock (see skip_ahead).
EMSCRIPTEN_KEEPALIVE void florisong_test_skip(int n) { page.skip_ticks = n > 0 ? n : 0; }

// Where hit id (0..255) was drawn in the last frame: the pixel of that id
// nearest the middle of all of them, as x * 65536 + y, or -1 if none.
EMSCRIPTEN_KEEPALIVE int florisong_test_find(int id) {
  if (!draw.click) return -1;
  long long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++)
      if (draw.click[(size_t)y * the_screen().w + x] == id) sx += x, sy += y, n++;
  if (!n) return -1;
  long long mx = sx / n, my = sy / n, best = -1, bx = 0, by = 0;
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++)
      if (draw.click[(size_t)y * the_screen().w + x] == id) {
        long long d = (x - mx) * (x - mx) + (y - my) * (y - my);
        if (best < 0 || d < best) best = d, bx = x, by = y;
      }
  return (int)(bx * 65536 + by);
}

// The screen's own pixels (5-6-5, one row after the other), to hold the
// canvas against.
EMSCRIPTEN_KEEPALIVE const uint16_t *florisong_test_pixels() { return the_screen().pixels; }

// Adds x, y, w, h to the frame's list of changes (any numbers: the
// presenter cuts them to the screen), up to the list's length.
EMSCRIPTEN_KEEPALIVE void florisong_test_change(int x, int y, int w, int h) {
  screen_context &c = the_screen();
  if (c.all_changed) c.all_changed = false, c.changed_count = 0;
  if (c.changed_count < screen_context::max_changed) c.changed[c.changed_count++] = screen_rect{x, y, w, h};
}

// Sets the screen's mode again at the size it has, as a resize to the same
// size does (which blanks the canvas).
EMSCRIPTEN_KEEPALIVE int florisong_test_reopen() { return resize_screen(the_screen().w, the_screen().h); }

// Fills every pixel of the screen with a pattern of seed's and shows the
// frame with the changes listed since the last (a whole frame if none).
// The show's own frames no longer match the screen then: a test's last act.
EMSCRIPTEN_KEEPALIVE void florisong_test_show(int seed) {
  screen_context &c = the_screen();
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      c.pixels[(size_t)y * c.pitch + x] = (uint16_t)(((uint32_t)(x * 7 + y * 131 + seed * 977) * 2654435761u) >> 16);
  show_screen();
}

// The show's state as JSON: scene part, frames drawn, tune playing, pause,
// volume, the text box (shown, corner, scroll offset, size), the text's
// line height, the side of a finger's touch target and the caption.
EMSCRIPTEN_KEEPALIVE const char *florisong_test_state() {
  std::string caption;
  for (const char *c = captions.fadetext; c && *c; c++) {
    if (*c == '"' || *c == '\\') caption += '\\';
    if ((unsigned char)*c >= 32) caption += *c;
  }
  char head[320];
  snprintf(head, sizeof head,
           "{\"part\":%d,\"frames\":%d,\"tune\":%d,\"paused\":%d,\"volume\":%d,\"box\":%d,\"boxx\":%d,\"boxy\":%d,\"scroll\":%d,\"line\":%d,\"boxw\":%d,\"boxh\":%d,\"target\":%d,",
           scene.part.load(), page.frames_drawn, audio.ctune.load(), shell.paused.load(), shell.volume.load(), scene.tbon,
           textbox.tbx, textbox.tby, textbox.tbyo, font.fontheight, font.tbw, font.tbh, touch_target());
  page.json = std::string(head) + "\"caption\":\"" + caption + "\"}";
  return page.json.c_str();
}

}  // extern "C"
