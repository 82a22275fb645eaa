// The show recorder's core; see recorder.h.
#include "tools/lib/recorder.h"

#include "tools/lib/frame_image.h"

#include "platform/screen_sdl.h"
#include "platform/system.h"

#include "app/audio.h"
#include "app/modules.h"
#include "app/shell.h"
#include "replayer/qbl_replay.h"
#include "text/text.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// The device buffer of the program: 4096 sample frames of 16-bit stereo.
static const int device_frames = 4096;
// Sample frames per tick, times 10: 22 ms at 44 100 Hz is 970.2.
static const long long tick_frames_x10 = 9702;

// Each line starts with the tick it belongs to, and text beyond the 600-byte buffer is cut off.
// With log_keep 100 the log grows to 200 lines, is then cut to the newest 100, and the new line
// makes 101; log_lines counts on regardless.
static void logf(recorder &r, const char *fmt, ...) {
  char line[600];
  int n = snprintf(line, sizeof line, "tick %d: ", r.tick);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line + n, sizeof line - n, fmt, ap);
  va_end(ap);
  // Dropping the older half at once keeps the cost per line constant.
  if (r.cfg.log_keep && r.log.size() >= 2 * r.cfg.log_keep)
    r.log.erase(r.log.begin(), r.log.end() - (long)r.cfg.log_keep);
  r.log.push_back(line);
  r.log_lines++;
  // Flushed line by line, so the file is up to date even if the program dies in the next tick.
  if (r.cfg.log) fprintf(r.cfg.log, "%s\n", line), fflush(r.cfg.log);
}

// ---------------------------------------------------------------- parsing

static const struct {
  const char *name;
  int sym;
} key_names[] = {
    {"return", key::enter}, {"escape", key::escape}, {"space", key::space},
    {"shift", key::left_shift}, {"f", key::f},       {"f1", key::f1},
};

// Moves s past the number only on success; on failure s and v keep their values. The limit of a
// million either way also catches numbers too long for strtol, which returns the largest or
// smallest long for them.
static bool parse_int(const char *&s, int &v) {
  char *end;
  long n = strtol(s, &end, 10);
  if (end == s || n < -1000000 || n > 1000000) return false;
  v = (int)n;
  s = end;
  return true;
}

// The separator test steps s forward even when it fails, possibly past the closing zero. After a
// false return s must not be read again; the && chains in rec_parse_event see to that.
static bool parse_point(const char *&s, int &x, int &y) {
  return parse_int(s, x) && *s++ == ',' && parse_int(s, y);
}

// "X,Y" or "#N".
static bool parse_place(const char *&s, rec_event &e) {
  if (*s == '#') {
    s++;
    return parse_int(s, e.id) && e.id >= 0 && e.id <= 255;
  }
  // An id of -1 tells expand to use x and y; any id from 0 up makes it look the object up instead.
  e.id = -1;
  return parse_point(s, e.x, e.y);
}

// The text is split at the first '@', then read strictly left to right. "drag@5:#12:300,40" gives
// kind drag, tick 5, id 12 and end 300,40, while steps keeps its default of 10. e is reset first,
// so a failed parse leaves it partly filled, not as it was.
int rec_parse_event(const char *text, rec_event &e, std::string *error) {
  e = rec_event{};
  const char *at = strchr(text, '@');
  std::string kind(text, at ? (size_t)(at - text) : strlen(text));
  const char *s = at ? at + 1 : "";
  // Tick 0 is refused because rec_step raises the counter to 1 before it looks at the events.
  bool ok = at && parse_int(s, e.tick) && e.tick >= 1 && *s++ == ':';
  if (ok && kind == "key") {
    e.kind = rec_event::key;
    ok = false;
    for (const auto &k : key_names)
      if (strcmp(s, k.name) == 0) e.sym = k.sym, ok = true;
    // Names are tried first and must match the whole rest of the text; only then is it read as a
    // key code. The !*s test refuses trailing characters, so "13x" fails.
    if (!ok) ok = parse_int(s, e.sym) && !*s && e.sym > 0 && e.sym < key::limit;
  } else if (ok && kind == "click") {
    e.kind = rec_event::click;
    ok = parse_place(s, e) && !*s;
  } else if (ok && kind == "tap") {
    e.kind = rec_event::tap;
    ok = parse_place(s, e) && !*s;
  } else if (ok && kind == "drag") {
    e.kind = rec_event::drag;
    ok = parse_place(s, e) && *s++ == ':' && parse_point(s, e.x2, e.y2) && !*s;
  } else if (ok && kind == "resize") {
    // the size as -r takes it: raised to 256 x 192, at most 8192 x 8192
    e.kind = rec_event::resize;
    ok = parse_int(s, e.x) && *s++ == 'x' && parse_int(s, e.y) && !*s && e.x >= 1 && e.y >= 1 &&
         e.x <= 8192 && e.y <= 8192;
  } else {
    ok = false;
  }
  if (!ok && error) *error = std::string("bad event \"") + text + "\"";
  return ok;
}

// ---------------------------------------------------------------- input

// A pointer event of the left button, held to the 16-bit range the
// platform's events carry.
static input_event mouse_event(input_event::kind_t kind, int x, int y) {
  // Held to the range at both ends: -5 becomes 0 and 70000 becomes 65535. A place outside the
  // screen but inside that range passes unchanged.
  input_event ev;
  ev.kind = kind;
  ev.x = x < 0 ? 0 : x > 65535 ? 65535 : x;
  ev.y = y < 0 ? 0 : y > 65535 ? 65535 : y;
  ev.left = true;
  return ev;
}

// Both vectors grow together here and shrink together in rec_step; an entry's index is what links
// an event to its tick.
static void later(recorder &r, int tick, const input_event &ev) {
  r.later.push_back(ev);
  r.later_tick.push_back(tick);
}

// Works on the hit ids in draw.click and returns 0 when there are none. x and y are left alone
// unless a pixel is found. For a 3 x 3 object the middle pixel gets 2 and the eight around it 1,
// so the middle is chosen.
int rec_find_hit(int id, int &x, int &y) {
  if (!draw.click) return 0;
  // City-block distance of each pixel of the object to the nearest pixel
  // outside it (the screen's edge counts as outside), in two sweeps.
  std::vector<int> d(draw.se);
  for (int py = 0; py < the_screen().h; py++)
    for (int px = 0; px < the_screen().w; px++) {
      size_t i = (size_t)py * the_screen().w + px;
      // Pixels of other objects keep distance 0, which is what makes them count as outside for
      // their neighbours.
      if (draw.click[i] != id) continue;
      int up = py > 0 ? d[i - the_screen().w] : 0, left = px > 0 ? d[i - 1] : 0;
      d[i] = 1 + (up < left ? up : left);
    }
  int best = 0;
  for (int py = the_screen().h - 1; py >= 0; py--)
    for (int px = the_screen().w - 1; px >= 0; px--) {
      size_t i = (size_t)py * the_screen().w + px;
      if (!d[i]) continue;
      // The first sweep only knew the distances to the top and left; this one lowers them where
      // the bottom or right edge is nearer.
      int down = py < the_screen().h - 1 ? d[i + the_screen().w] : 0, right = px < the_screen().w - 1 ? d[i + 1] : 0;
      int v = 1 + (down < right ? down : right);
      if (v < d[i]) d[i] = v;
      if (d[i] >= best) best = d[i], x = px, y = py;  // ties: the topmost, leftmost
    }
  return best > 0;
}

// Turns a scripted event that is due now into platform events, some of them
// for later ticks (releases and drag moves).
static void expand(recorder &r, const rec_event &e) {
  // The events queued here for the current tick still go out in it, since rec_step empties the
  // later list after calling this.
  if (e.kind == rec_event::resize) {
    input_event ev;
    ev.kind = input_event::resize;
    ev.x = e.x, ev.y = e.y;
    later(r, r.tick, ev);
    logf(r, "resize %dx%d", e.x, e.y);
    return;
  }
  if (e.kind == rec_event::key) {
    input_event ev;
    ev.kind = input_event::key_down;
    ev.code = e.sym;
    later(r, r.tick, ev);
    logf(r, "key %d", e.sym);
    return;
  }
  int x = e.x, y = e.y;
  // The object is looked up when the event is due, not when it was scheduled, because it may have
  // moved by then. If it is not on the screen the whole action is dropped, with only a log line.
  if (e.id >= 0 && !rec_find_hit(e.id, x, y)) {
    logf(r, "no pixel with hit id %d", e.id);
    return;
  }
  later(r, r.tick, mouse_event(input_event::pointer_move, x, y));
  later(r, r.tick, mouse_event(input_event::pointer_down, x, y));
  int end = e.kind == rec_event::tap ? r.tick : r.tick + 1;
  if (e.kind == rec_event::drag) {
    int n = e.steps > 0 ? e.steps : 1;
    // A drag from x 100 to 200 in 10 steps begun on tick 5 moves to 110 on tick 6 and to 200 on
    // tick 15; the release follows on tick 16. Multiplying before dividing makes the last move
    // land exactly on the end point.
    for (int k = 1; k <= n; k++)
      later(r, r.tick + k,
            mouse_event(input_event::pointer_move, x + (e.x2 - x) * k / n, y + (e.y2 - y) * k / n));
    end = r.tick + n + 1;
    logf(r, "drag %d,%d to %d,%d", x, y, e.x2, e.y2);
  } else {
    // The bounds are checked before draw.click is indexed, since a scripted place may lie off the
    // screen; such a press is logged with hit_none.
    bool on = draw.click && x >= 0 && x < the_screen().w && y >= 0 && y < the_screen().h;
    logf(r, "%s %d,%d (id %d)", e.kind == rec_event::tap ? "tap" : "click", x, y,
         on ? (int)draw.click[(size_t)y * the_screen().w + x] : (int)hit_none);
  }
  // Queued last so that a tap's release, due on the same tick as its press, still comes after it.
  later(r, end, mouse_event(input_event::pointer_up, e.kind == rec_event::drag ? e.x2 : x,
                            e.kind == rec_event::drag ? e.y2 : y));
}

// ---------------------------------------------------------------- run

int rec_start(recorder &r, const rec_config &cfg) {
  r = recorder{};
  r.cfg = cfg;
  // The final 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  the_screen().w = cfg.w < 256 ? 256 : cfg.w;
  the_screen().h = cfg.h < 192 ? 192 : cfg.h;
  modules_reset();
  // Seeded before modules_init, so whatever draws from rand() from there on repeats for the same
  // seed.
  srand(cfg.seed);
  // No timer and no audio device: the recorder is the clock and the device.
  if (!platform_start(false)) {
    logf(r, "SDL says: %s", platform_error());
    return 0;
  }
  // Set as soon as the platform runs, so that rec_finish still shuts everything down when a later
  // step here fails.
  r.up = true;
  if (!open_screen(the_screen().w, the_screen().h, false)) {
    logf(r, "SDL says: %s", platform_error());
    return 0;
  }
  if (!modules_init()) {
    logf(r, "module start failed");
    return 0;
  }
  if (!cfg.wav_path.empty() && !wav_open(r.wav, cfg.wav_path.c_str())) {
    logf(r, "audio file: %s", r.wav.error.c_str());
    return 0;
  }
  qbl_InitReplayer();
  start_tune(0);
  return 1;
}

void rec_schedule(recorder &r, const rec_event &e) { r.pending.push_back(e); }

// The device asks for a buffer whenever one is due, unless audio is paused.
static void run_audio(recorder &r) {
  // While paused the amount due stands still too, so resuming does not bring a burst of missed
  // buffers.
  if (shell.paused) return;
  r.audio_due += tick_frames_x10;
  static int16_t buf[device_frames * 2];
  // Counting in tenths keeps 970.2 frames a tick exact. A buffer needs 40960 tenths: four ticks
  // give 38808, the fifth 48510, so the first buffer comes on tick 5 and the second, at 81920, on
  // tick 9.
  while ((r.audio_frames + device_frames) * 10 <= r.audio_due) {
    memset(buf, 0, sizeof buf);
    audio_callback(nullptr, (uint8_t *)buf, (int)sizeof buf);
    r.audio_frames += device_frames;
    if (r.cfg.audio_tap) r.cfg.audio_tap(buf, device_frames, r.cfg.audio_ctx);
    // A failed write gives up the audio file but not the show; buffers still go to audio_tap.
    if (wav_is_open(r.wav) && !wav_append(r.wav, buf, device_frames)) {
      logf(r, "audio file: %s", r.wav.error.c_str());
      wav_abort(r.wav);
    }
  }
}

// Compares the show's state with what was last logged. The last part and tune start at -1, so the
// first tick logs both.
static void note_changes(recorder &r) {
  int p = scene.part.load();
  if (p != r.last_part) logf(r, "part %d", p), r.last_part = p;
  if (audio.ctune != r.last_tune) logf(r, "tune %d \"%s\"", audio.ctune.load(), tunename[audio.ctune]), r.last_tune = audio.ctune;
  // A caption counts as new when its pointer differs or its fade position has dropped back, which
  // catches the same text being shown again.
  if (captions.fadetext && (captions.fadetext != r.last_fadetext || captions.fadepos < r.last_fadepos))
    logf(r, "caption \"%.500s\"", captions.fadetext);
  r.last_fadetext = captions.fadetext;
  r.last_fadepos = captions.fadepos;
  if (scene.tbon != r.last_box) logf(r, scene.tbon ? "box opened" : "box closed"), r.last_box = scene.tbon;
}

// The order matters: scripted input is queued before the scene tick and the audio, and handled
// after them, so a press acts on the state this tick has produced. Changes are logged last,
// including those made by input or by render.
int rec_step(recorder &r) {
  if (r.ended || !r.up) return 0;
  r.tick++;
  for (size_t i = 0; i < r.pending.size();) {
    // Erasing moves the next event into slot i, so i advances only when nothing is removed. Events
    // due on the same tick keep the order they were scheduled in.
    if (r.pending[i].tick <= r.tick) {
      rec_event e = r.pending[i];
      r.pending.erase(r.pending.begin() + i);
      expand(r, e);
    } else {
      i++;
    }
  }
  for (size_t i = 0; i < r.later.size();) {
    if (r.later_tick[i] <= r.tick) {
      push_input(r.later[i]);
      r.later.erase(r.later.begin() + i);
      r.later_tick.erase(r.later_tick.begin() + i);
    } else {
      i++;
    }
  }
  // The 22 ms here and tick_frames_x10 describe the same tick; changing one alone would let sound
  // and picture drift apart.
  timing(22, nullptr);
  run_audio(r);
  event_batch_result res{0, 0};
  input_event ev;
  while (poll_input(ev)) handle_event(ev, res);
  if (res.resize_w && !modules_resize(res.resize_w, res.resize_h)) {
    r.ended = 2;
    logf(r, "resize to %dx%d failed", res.resize_w, res.resize_h);
    return 0;
  }
  int done = 0;
  int every = r.cfg.frame_every > 1 ? r.cfg.frame_every : 1;
  // With frame_every 3, frames are composed on ticks 3, 6, 9 and so on; values below 1 act as 1.
  if (res.frame && r.tick % every == 0) {
    r.frames++;
    const auto t0 = std::chrono::steady_clock::now();
    done = render();
    r.render_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  note_changes(r);
  // When the sunset ends on the same tick as a quit, the sunset wins and ended is 1.
  if (done) {
    r.ended = 1;
    logf(r, "the sunset is over");
  } else if (res.quit) {
    r.ended = 2;
    logf(r, "quit");
  }
  return !r.ended;
}

int rec_save_frame(recorder &r, const char *path) {
  if (!screen_surface() || !frame_image_save(screen_surface(), path)) {
    logf(r, "frame %s not written", path);
    return 0;
  }
  logf(r, "frame %s", path);
  return 1;
}

int rec_finish(recorder &r, std::string *error) {
  // An error text left from earlier counts as failure even if the file is no longer open; with no
  // audio file the text is empty and the result is 1.
  int ok = r.wav.error.empty();
  if (wav_is_open(r.wav)) {
    ok = wav_close(r.wav);
    if (!ok) logf(r, "audio file: %s", r.wav.error.c_str());
  }
  if (!ok && error) *error = "audio file: " + r.wav.error;
  if (r.up) {
    platform_stop();
    modules_shut();
    // Cleared so that a second call does not shut down again and rec_step refuses to run.
    r.up = false;
  }
  return ok;
}

// ---------------------------------------------------------------- live

#include <chrono>
#include <random>
#include <thread>

static void push_mouse(input_event::kind_t kind, int x, int y) { push_input(mouse_event(kind, x, y)); }

// Plays the listener from outside the program: only push_input crosses
// into it, so this thread shares no state with the show.
static void clicker(int w, int h, int seconds, unsigned seed, int *presses) {
  // The seed fixes the sequence of places, but the pauses are real time, so which state of the
  // show each press meets can differ from run to run.
  std::mt19937 rng(seed);
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pause(500);  // let the program open its window
  int count = 0;
  for (int n = 0; std::chrono::steady_clock::now() < end; n++, count++) {
    // Keeps x in the right two thirds: for w 320 it runs from 106 to 319.
    int x = w / 3 + (int)(rng() % (unsigned)(w - w / 3));
    int y = (int)(rng() % (unsigned)h);
    push_mouse(input_event::pointer_move, x, y);
    push_mouse(input_event::pointer_down, x, y);
    if (n % 7 == 0) {  // a drag
      for (int k = 1; k <= 5; k++) {
        pause(20);
        push_mouse(input_event::pointer_move, x + k * 6, y - k * 4);
      }
    }
    pause(30);
    push_mouse(input_event::pointer_up, x, y);
    if (n % 40 == 0) {
      input_event ev;
      ev.kind = input_event::key_down;
      // Reached on every 40th round: n 0, 80, 160 press shift and n 40, 120 press space.
      ev.code = n % 80 ? key::space : key::left_shift;
      push_input(ev);
    }
    pause(40);
  }
  input_event quit;
  quit.kind = input_event::quit;
  *presses = count;
  // The count is stored before this, the thread's last act; rec_live reads it only after join.
  push_input(quit);
}

int rec_live(int w, int h, int seconds, unsigned seed) {
  // The drivers must be in the environment before SDL_Init reads it.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char size[64];
  snprintf(size, sizeof size, "-r%dx%d", w, h);
  char prog[] = "florisong", win[] = "-w";
  char *argv[] = {prog, win, size, nullptr};
  // The event queue must exist before the listener pushes into it, and its
  // lock must be made before the listener's thread starts: the program's
  // own SDL_Init then leaves the video and event part as it is.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) {
    fprintf(stderr, "SDL says: %s\n", SDL_GetError());
    return 1;
  }
  int presses = 0;
  // The size is raised as the program raises its window, so the clicks cover the real one. presses
  // lives on this stack frame, so the thread must be joined before returning.
  std::thread listener(clicker, w < 256 ? 256 : w, h < 192 ? 192 : h, seconds, seed, &presses);
  int status = shell_main(3, argv);
  // Waits out the listener's full time even if the program has ended earlier.
  listener.join();
  printf("live: %d presses in %d s; the show was in part %d, tune %d\n", presses, seconds,
         scene.part.load(), audio.ctune.load());
  return status;
}
