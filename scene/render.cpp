// Scene parts, the 22 ms tick and the frame compositor.
#include "scene/render.h"

#include "assets/texts.h"
#include "platform/record.h"
#include "text/fonts.h"
#include "text/scrollbox.h"
#include "text/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

scene_state scene;

// The host until the program hands in its own: an idle pointer, no volume
// bar, tune 0 standing at position 0, and tune changes that do nothing.
static int no_volume_bar() { return -1; }
static int first_tune() { return 0; }
static void no_tune_change(int) {}
static int song_start() { return 0; }
scene_host host = {&scene.idle_pointer, no_volume_bar, first_tune, no_tune_change, song_start};

void scene_reset() { reset_record(scene); }

std::mutex scene_lock;

static const double pi = 3.14159265358979323846;

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---------------------------------------------------------------- parts

// Sizes scale with the layout's unit; heights of the garden are rows of its
// stage, 4:3 or taller on a portrait screen (draw/render.h). On a 4:3
// screen these are sw, sh and row 0.
static const screen_layout &lay() { return draw.layout; }
static int stage_row(int num, int den) { return lay().stagey + (num * lay().stageh) / den; }

static void init_stars() {
  for (star_rec &s : scene.stars) {
    s.x = (rand() % the_screen().w) * 256;
    s.y = rand() % the_screen().h;
    s.angle = (float)((rand() & 255) * 0.00625);
    int k = rand() % 4 + 1;
    s.size = (float)(k * 512 * 0.000333333);
    s.speed = the_screen().w * k * 512 / 720;
  }
}

static void init_sunrays() {
  float r = (float)(scene.sunr * 0.9);
  float big = (float)(r * 1.7);
  float a = 0.0f;
  for (int k = 0; k < 8; k++) {
    double b = a + pi / 8;
    shape_point *p = &scene.sunrays[4 * k];
    p[0].x = (float)(big * cos(a)), p[0].y = (float)(big * sin(a));
    p[1].x = (float)(big * cos(b)), p[1].y = (float)(big * sin(b));
    p[2].x = (float)(r * cos(b)), p[2].y = (float)(r * sin(b));
    p[3].x = (float)(r * cos(a)), p[3].y = (float)(r * sin(a));
    a += (float)(pi / 4);
  }
}

static void init_flowers() {
  flower_rec &f0 = scene.flwr[0], &f1 = scene.flwr[1];
  int u = lay().unit;
  f0.x = (8 * the_screen().w) / 10, f0.y = stage_row(8, 10), f0.count = -20;
  f0.headmax = u / 15, f0.headgrow = ((u / 15) * 256) / 30;
  f1.x = the_screen().w / 2, f1.y = stage_row(13, 14), f1.count = 0;
  f1.headmax = u / 19, f1.headgrow = ((u / 19) * 256) / 30;
  for (int f = 0; f < nflwrs; f++) {
    scene.flwr[f].headr = 0;
    scene.flwr[f].scale = 0;
    for (int i = 0; i < npetals; i++) {
      petal_rec &p = scene.flwr[f].petals[i];
      p.attached = 1, p.wobbling = 0, p.opening = 1;
      p.phase = (float)pi, p.amp = 0.8f;
      // petal i starts 6 i ticks behind petal 0 (1/6 per tick)
      p.len = p.wid = (float)-i;
      p.id = (f == 0 ? hit_petal0 : hit_petal1) + i;
    }
  }
}

static void set_butterfly_wings(bfly_rec &b) {
  b.wing = 1.0f;
  b.wingspd = -0.0444444f;
}

// A rectangle of the screen, its edges included.
struct rect {
  int x0, y0, x1, y1;
};

static bool overlap(const rect &a, const rect &b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// What a grown flower covers: its petals at rest around the feet its last
// frame gave them (nothing before it was drawn).
static rect flower_bounds(const flower_rec &f) {
  rect b = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  if (f.headr < 256) return b;
  const int reach = petal_reach(f.scale, f.scale);
  for (const petal_rec &p : f.petals) {
    b.x0 = std::min(b.x0, p.px - reach), b.x1 = std::max(b.x1, p.px + reach);
    b.y0 = std::min(b.y0, p.py - reach), b.y1 = std::max(b.y1, p.py + reach);
  }
  return b;
}

// Where the text box opens: in the sky's left half, a sixteenth of the
// width or more from the left edge (a box as wide as the screen, the
// page's zoomed box on a phone, on it with its controls in reach), and on
// a tall screen where it would over a 4:3 stage: halfway up the sky above
// that stage's place, below the sun and clear of the flowers. Where that hides the sun (the
// way to end the show), right of the sun if the box stays clear of the
// flowers there, else under the sun, as low as the horizon lets it.
static void place_box_to_open() {
  const int w = the_screen().w, margin = w / 16, gap = 2 * font.tbbrd;
  textbox.tbx = std::max(draw.midx - font.tbw, margin);
  if (textbox.tbx > w - font.tbw) textbox.tbx = std::max(w - font.tbw, 0);
  const int top43 = (the_screen().h - lay().rows43) * 13 / 18;
  textbox.tby = top43 + lay().rows43 / 8 - top43 / 2;
  const int reach = (int)(scene.sunr * 0.9 * 1.7) + 1, sy = scene.suny >> 8;  // the rays' tips
  const rect sun = {scene.sunx - reach, sy - reach, scene.sunx + reach, sy + reach};
  auto box_at = [](int x, int y) { return rect{x, y, x + font.tbw - 1, y + font.tbh - 1}; };
  if (!overlap(box_at(textbox.tbx, textbox.tby), sun)) return;
  const int right = sun.x1 + 1 + gap;
  const rect there = box_at(right, textbox.tby);
  if (there.x1 < w - margin && !overlap(there, flower_bounds(scene.flwr[0])) &&
      !overlap(there, flower_bounds(scene.flwr[1]))) {
    textbox.tbx = right;
    return;
  }
  const int lowest = ((scene.ply - scene.plr) >> 8) - font.tbh;  // the horizon wins, as in a drag
  textbox.tby = std::min(sun.y1 + 1 + gap, lowest);
}

static void enter_garden() {
  host.pointer->clicked = 0;  // a click made before the garden is dropped
  static const char *const hint = "click the petals! then the sun when you're done!";
  if (the_screen().w < 320 || textlen(hint) > caption_width())
    fade_in("click the petals! the sun quits", 1);
  else
    fade_in(hint, 1);
  show_now_playing(0);
  place_box_to_open();
  scene.tbadd = 0.0222222f;
  scene.tbon = 0, scene.tbclos = 0;
  scene.bfbnc = (float)(lay().stageh * 0.0208333);
  scene.deaddrop = (float)((draw.midy / 45) * 256);
  for (int k = 0; k < nbflys; k++) reset_bbfly(k), set_butterfly_wings(scene.bbflys[k]);
  for (int k = 0; k < nbflys; k++) reset_bfly(k), set_butterfly_wings(scene.bflys[k]);
  // The ground is in bg since the sunrise: drawing the planet again here
  // would cover the flowers of the frame being composed.
  for (int i = 0; i < nclouds; i++) reset_cloud(i);
  sort_clouds_by_speed();
  scene.notxttime = 0;
}

void start_part(int n) {
  switch (n) {
    case part_titles:
      intro_setup();
      init_stars();
      break;
    case part_planet_in: {
      scene.ptrg = draw.midx;
      int s = lay().unit / 32;
      scene.plx = (the_screen().w + 3 * s) * 256;  // just off the right edge
      scene.ply = draw.midy * 256;
      scene.plr = s * 256;
      scene.plx_step = (scene.ptrg * 256 - scene.plx) / 90;
      scene.ply_step = 0;
      scene.plr_step = ((lay().unit / 6) * 256 - s * 256) / 90;
      break;
    }
    case part_planet_down:
      // The planet sinks and swells into the ground: its top becomes the
      // horizon, at 13/18 of the screen height on every shape.
      scene.ptrg = lay().planety;
      scene.plx_step = ((7 * the_screen().w) / 10 * 256 - scene.plx) / 90;
      scene.ply_step = (scene.ptrg * 256 - scene.ply) / 90;
      scene.plr_step = (lay().planetr * 256 - scene.plr) / 90;
      break;
    case part_sunrise:
      scene.sunr = lay().unit / 14;
      scene.sunx = the_screen().w / 7;
      scene.sunty = the_screen().h / 6 + font.fontheight;
      scene.suny = (the_screen().h + scene.sunr) * 256;  // below the bottom edge
      scene.sundy = ((scene.sunty - (the_screen().h + scene.sunr)) * 256) / 128;
      scene.gcount = 0;
      scene.pl_r = scene.pl_g = 0;
      scene.pl_rd = 64, scene.pl_gd = 384;
      init_sunrays();
      draw.daybg = 0;  // the sky turns: bg holds no day ground until its last frame takes it in
      break;
    case part_flowers_grow:
      init_flowers();
      break;
    case part_garden:
      enter_garden();
      break;
    case part_sunset:
      scene.sunty = scene.sunr + the_screen().h;
      scene.gcount = 256;
      captions_fade_out();  // no more notes: the caption shown fades away
      break;
  }
  // last: the tick chooses what to advance by part
  scene.part.store(n, std::memory_order_release);
}

int scene_init() {
  scene_reset();
  start_part(part_titles);
  return 1;
}

// ---------------------------------------------------------------- the tick

static void move_stars(int steps, bool wrap) {
  for (star_rec &s : scene.stars) {
    s.x -= steps * s.speed;
    if (wrap && (s.x >> 8) < -(the_screen().w / 5)) {
      s.x = (the_screen().w + the_screen().w / 5) * 256;
      s.y = rand() % the_screen().h;
    }
    s.angle += 0.0533333f;
  }
}

static void petal_step(petal_rec &p, float decay, float phasestep) {
  if (p.opening) {
    if (p.wid < 1.0f) {
      p.len += 1.0f / 6;
      p.wid += 1.0f / 6;
    } else {
      p.opening = 0, p.wobbling = 1;
      p.amp = 0.8f, p.phase = (float)pi;
    }
  } else if (p.wobbling) {
    p.amp -= decay;
    if (p.amp < 0) p.amp = 0, p.wobbling = 0;
    p.phase += phasestep;
  }
}

static void ease_toward(float &v, float target) {
  if (v < target)
    v = v + 0.04f > target ? target : v + 0.04f;
  else if (v > target)
    v = v - 0.04f < target ? target : v - 0.04f;
}

static void flying_petals_step() {
  for (fpet_rec &r : scene.fpt) {
    r.angle -= 0.04f;
    ease_toward(r.len, 1.0f);
    ease_toward(r.wid, 0.2f);
    if (r.flying) {
      r.swayph += 0.0533333f;
      if ((r.y >> 8) < r.groundy)
        r.y += (32 * lay().stageh) / 45;
      else
        r.landed = 1, r.flying = 0;
    }
  }
}

static void sun_and_stalks_step() {
  scene.sunang -= 0.04f;
  scene.sway_phase0 += 0.0266667f;
  scene.sway_phase1 -= 0.03f;
}

static void sunrise_step() {
  scene.sunang -= 0.04f;
  if (scene.sunty < (scene.suny >> 8)) scene.suny += scene.sundy;
  if (scene.gcount < 256) {
    scene.pl_r += scene.pl_rd, scene.pl_g += scene.pl_gd, scene.gcount += 2;
    int r = (scene.pl_r >> 8) & 255, g = (scene.pl_g >> 8) & 255;
    draw.pal[1] = screen_colour(r, g, r);
    draw.spal[1][0] = (uint8_t)r, draw.spal[1][1] = (uint8_t)g, draw.spal[1][2] = (uint8_t)r;
  }
}

static void grow_flowers_step() {
  sun_and_stalks_step();
  for (flower_rec &f : scene.flwr) {
    if (f.count < 54)
      f.count += 1;
    else if ((f.headr >> 8) < f.headmax)
      f.headr += f.headgrow;
    if ((f.headr >> 8) >= f.headmax)
      for (petal_rec &p : f.petals) petal_step(p, 0.00888889f, 0.188889f);
  }
  if (scene.flwr[0].count >= 4 && scene.flwr[0].scale < 1.0f) scene.flwr[0].scale += 0.015f;
  if (scene.flwr[1].count >= 4 && scene.flwr[1].scale < 0.68f) scene.flwr[1].scale += 0.01f;
}

// The box scale stays inside 0..1: the box is drawn at this scale, and a
// step past either end would draw it taller than its frame for a tick.
static void open_box(float step) { scene.tbsc = scene.tbsc + step < 1.0f ? scene.tbsc + step : 1.0f; }

static void close_box(float step) {
  scene.tbsc -= step;
  if (scene.tbsc <= 0) scene.tbsc = 0, scene.tbon = 0;
}

static void garden_step() {
  sun_and_stalks_step();
  naturetiming();
  if (scene.antxtptr) {
    scene.notxttime = 0;
  } else if (++scene.notxttime >= 450) {
    fade_in(idle_captions[scene.tbtxtnum], 0);
    if (!idle_captions[++scene.tbtxtnum]) scene.tbtxtnum = 0;
    scene.notxttime = 0;
  }
  if (scene.tbon) {
    if (scene.tbclos)
      close_box(scene.tbadd);
    else
      open_box(scene.tbadd);
  }
  flying_petals_step();
  for (flower_rec &f : scene.flwr)
    for (petal_rec &p : f.petals)
      if (p.attached) petal_step(p, 0.00666667f, 0.166667f);
  // Last, so that a caption this tick started or queued counts this tick,
  // and the notes go on once the caption shown is done.
  if (captions_step(1)) nextauthnote();
}

static void sunset_step() {
  sun_and_stalks_step();
  naturetiming();
  flying_petals_step();
  if (scene.tbon) {
    close_box(2 * scene.tbadd);  // the box closes first, twice as fast
  } else {
    if (scene.gcount > 0) scene.gcount -= 2;
    if ((scene.suny >> 8) < scene.sunty) scene.suny -= scene.sundy;  // the sun sinks
  }
  captions_step(1);  // the caption shown fades out; no notes follow it
}

static void advance(int p) {
  switch (p) {
    case part_titles:
      intro_timing();
      move_stars(1, true);
      break;
    case part_planet_in:
      intro_timing();
      if (scene.ptrg < (scene.plx >> 8)) scene.plx += scene.plx_step, scene.plr += scene.plr_step;
      move_stars(1, true);
      break;
    case part_planet_down:
      intro_timing();
      if ((scene.ply >> 8) < scene.ptrg) scene.plx += scene.plx_step, scene.ply += scene.ply_step, scene.plr += scene.plr_step;
      move_stars(1, false);
      break;
    case part_stars_out:
      intro_timing();
      move_stars(2, false);
      break;
    case part_sunrise: sunrise_step(); break;
    case part_flowers_grow: grow_flowers_step(); break;
    case part_garden: garden_step(); break;
    case part_sunset: sunset_step(); break;
  }
}

static bool stars_gone() {
  for (const star_rec &s : scene.stars)
    if ((s.x >> 8) > -shapes.starmax) return false;
  return true;
}

// The part that follows p once the state shows p is over, else p.
static int part_after(int p) {
  switch (p) {
    case part_titles: return host.song_position() > 5 ? part_planet_in : p;
    case part_planet_in: return (scene.plx >> 8) <= scene.ptrg ? part_planet_down : p;
    case part_planet_down: return (scene.ply >> 8) >= scene.ptrg ? part_stars_out : p;
    case part_stars_out: return stars_gone() ? part_sunrise : p;
    case part_sunrise: return (scene.suny >> 8) <= scene.sunty ? part_flowers_grow : p;
    case part_flowers_grow: return scene.flwr[0].petals[7].opening == 0 ? part_garden : p;
  }
  return p;
}

// The button went up: the control held is let go (the close button closes
// the box wherever the pointer is), drags end.
static void release_holds() {
  if (textbox.tbpressed == press_close) scene.tbclos = 1;
  textbox.tbpressed = press_none;
  scene.dragger = 0;
  scene.wdragger = 0;
  scene.tdragger = 0;
}

// The pointer moved with the button held: the knob or the box follows.
static void follow_pointer(const pointer_state &in) {
  if (scene.dragger && scene.tbon && !scene.tbclos && scene.tbsc >= 1.0f) textbox_drag(in.dragy);
  if (scene.tdragger) textbox_scroll_to(scene.tdyo - (in.dragy - scene.tdy));
  if (scene.wdragger) {
    textbox.tbx = scene.wdxo + in.dragx, textbox.tby = scene.wdyo + in.dragy;
    if (textbox.tbx < 0) textbox.tbx = 0;
    if (textbox.tbx > the_screen().w - font.tbw) textbox.tbx = the_screen().w - font.tbw;
    if (textbox.tby < caption_rows()) textbox.tby = caption_rows();  // below the captions
    int horizon = (scene.ply - scene.plr) >> 8;
    if (textbox.tby > horizon - font.tbh) textbox.tby = horizon - font.tbh;  // the horizon wins
  }
}

namespace {

// Screen pixels x0 <= x < x1, y0 <= y < y1.
struct target_rect {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
};

// A t-pixel square centred on (cx, cy), moved onto the screen: a control
// at the screen's edge keeps a whole target.
target_rect target_around(int cx, int cy, int t) {
  int x0 = clampi(cx - t / 2, 0, the_screen().w - t), y0 = clampi(cy - t / 2, 0, the_screen().h - t);
  return {x0, y0, x0 + t, y0 + t};
}

}  // namespace

// A finger is broader than the big box's controls, which are drawn from 24
// pixels (times the zoom): their touch targets are squares of the touch
// target's side around them, reaching out of the box, and the knob takes
// the scroll column between the arrows'.
int box_finger_control(int x, int y) {
  int t = touch_target(), z = draw.layout.textscale;
  if (t <= 0 || font.tbw <= 180 || !scene.tbon || scene.tbsc < 1.0f) return hit_none;
  // Centres in the box's image: the close button at inset 8, 24 wide; the
  // arrows 28 x 26 from column 325, the up one from row 10, the down one
  // from the lower edge's first row (192 - 35).
  const int bx = textbox.tbx, by = textbox.tby, column = bx + 339 * z;
  const target_rect close = target_around(bx + 20 * z, by + 20 * z, t);
  const target_rect up = target_around(column, by + 23 * z, t);
  const target_rect down = target_around(column, by + 170 * z, t);
  const target_rect knob = {up.x0, up.y1, up.x1, down.y0};
  if (close.holds(x, y)) return hit_box_close;
  if (up.holds(x, y)) return hit_box_up;
  if (down.holds(x, y)) return hit_box_down;
  if (knob.holds(x, y)) return hit_box_knob;
  return hit_none;
}

static int finger_control(const pointer_state &in) {
  return in.finger ? box_finger_control(in.clickx, in.clicky) : hit_none;
}

// The action of a press. It reads the hit map of the frame drawn last,
// which is the picture the listener saw and pressed on: the tick runs
// before the next frame is drawn.
static void press(const pointer_state &in) {
  int id = hit_none;
  if (in.clickx >= 0 && in.clickx < the_screen().w && in.clicky >= 0 && in.clicky < the_screen().h)
    id = draw.click[(size_t)in.clicky * the_screen().w + in.clickx];
  // The knob, where it is drawn, stays the knob (it sits at the ends of
  // the track, inside the arrows' targets, when the text is at an end).
  if (int control = id != hit_box_knob ? finger_control(in) : hit_none) return user_interaction(control);
  if (id == hit_box_body && in.clickx > textbox.tbx + font.tbbrd + font.tbaw) {  // the scroll bar column
    int z = font.tbw > 180 ? draw.layout.textscale : 1;
    if (in.clicky <= textbox.tby + 34 * z)
      id = hit_box_up;
    else if (in.clicky < textbox.tby + font.tbh - 35 * z)
      id = hit_box_knob;
    else
      id = hit_box_down;
  }
  // A finger on the text scrolls it, as on a phone; on the title it moves the box.
  if (id == hit_box_body && in.finger && in.clicky >= textbox.tby + textbox_title_rows()) {
    scene.tdragger = 1;
    scene.tdy = in.clicky, scene.tdyo = textbox.tbyo;
    return;
  }
  user_interaction(id);
}

// Drags and button releases on the text box, and the press since the last tick.
// A press means the button was up before it, so whatever an earlier press
// still holds is let go first. A release seen together with the press came
// after it (the shell forgets a release when a press follows): a quick tap
// drained in one batch, as touchpads send them. It lets go of what the
// press took, just as a slow click's release does a tick later.
static void garden_pointer() {
  pointer_state &in = *host.pointer;
  // A wheel step scrolls the open box by a line.
  if (in.wheel && scene.tbon && !scene.tbclos && scene.tbsc >= 1.0f)
    textbox_scroll_to(textbox.tbyo + in.wheel * font.fontheight);
  in.wheel = 0;
  if (in.clicked) {
    release_holds();
    press(in);
    in.clicked = 0;
    if (in.enddragger) release_holds();
  } else if (in.enddragger) {
    release_holds();
  } else {
    follow_pointer(in);
  }
  in.enddragger = 0;
}

// What follows from the frame the listener saw, before the show moves on:
// a part whose end it showed gives way to the next (which this tick then
// advances), a held arrow scrolls the box, and the pointer acts.
static void follow_frame() {
  const int p = scene.part.load(std::memory_order_relaxed);
  const int next = part_after(p);
  if (next != p) start_part(next);
  if ((p == part_garden || p == part_sunset) && scene.tbon) textbox_hold_step(scene.tbsc);
  if (p == part_garden) garden_pointer();
}

void scene_tick() {
  std::lock_guard<std::mutex> hold(scene_lock);
  follow_frame();
  advance(scene.part.load(std::memory_order_acquire));
}

int scene_over() { return scene.part.load(std::memory_order_relaxed) == part_sunset && scene.gcount <= 0; }

// ---------------------------------------------------------------- compositor

// The bar's volume is read once a frame (render), so that what the frame
// measures is what it draws.
static void volume_step() {
  if (scene.frame_volume >= 0) draw_volume(scene.frame_volume, caption_rows());  // under the caption line
}

// The objects that repaint only when their drawing changed (draw/render.h,
// damage objects), one slot each.
enum {
  obj_sun,
  obj_cloud,
  obj_big_bfly = obj_cloud + nclouds,
  obj_small_bfly = obj_big_bfly + nbflys,
  obj_flower = obj_small_bfly + nbflys,
  obj_petal = obj_flower + nflwrs,
};

// Measures paint() as object slot, or paints it if its tiles are
// repainted: clipped to them when it drew the same in the frame before.
template <class F>
static void as_object(int slot, const F &paint) {
  if (damage_measuring()) {
    damage_object_begin(slot);
    paint();
    damage_object_end();
    return;
  }
  if (!damage_object_shows(slot)) return;
  const bool clip = !damage_object_changed(slot);
  if (clip) damage_clip(true);
  paint();
  if (clip) damage_clip(false);
}

static void draw_stars() {
  for (const star_rec &s : scene.stars) draw_star(s.size, s.angle, s.x >> 8, s.y, draw.pal[2], layer_plain);
}

static void draw_planet(int layer) {
  circle(scene.plx >> 8, scene.ply >> 8, scene.plr >> 8, draw.pal[1], layer, 0);
}

static void draw_flower_at(int f, int headid, bool with_head) {
  flower_rec &fl = scene.flwr[f];
  float sway = f == 0 ? (float)(sin(scene.sway_phase0) * 0.1) : (float)(sin(scene.sway_phase1) * 0.08);
  as_object(obj_flower + f, [&] {
    screen_pos top = draw_stalk(sway, fl.scale, fl.x, fl.y, draw.pal[3], layer_plain, 0, fl.count / 3);
    if (with_head) draw_flower(&fl, top.x, top.y, layer_flower, headid, draw.pal[4], draw.pal[2]);
  });
}

// A cloud's angle is kept as on a 4:3 screen; on the wider, flatter ground
// it turns by cloudturn of it, so it crosses the screen in the same time and
// stays as high above the ground. Its size follows the kept angle.
static void draw_clouds() {
  for (int i = 0; i < nclouds; i++) {
    const cloud_rec &c = scene.clouds[i];
    as_object(obj_cloud + i, [&] {
      draw_cloud(c.angle * lay().cloudturn, scene.plx >> 8, scene.ply >> 8, c.dist, (c.angle + 1.5f) * 0.6666667f,
                 draw.pal[4], layer_cloud + i, hit_cloud + i);
    });
  }
}

static void draw_big_butterflies() {
  for (int k = 0; k < nbflys; k++) {
    const bfly_rec &b = scene.bbflys[k];
    as_object(obj_big_bfly + k, [&] {
      draw_butterfly(b.tilt, b.wing, b.x >> 8, (b.y >> 8) - (int)(b.wing * scene.bfbnc * 0.6f),
                     layer_big_bfly + k, layer_big_wing + k, 0, draw.pal[22], draw.pal[23], draw.pal[24], 1);
    });
  }
}

static void draw_small_butterflies() {
  for (int k = 0; k < nbflys; k++) {
    const bfly_rec &b = scene.bflys[k];
    as_object(obj_small_bfly + k, [&] {
      draw_butterfly(b.tilt, b.wing, b.x >> 8, (b.y >> 8) - (int)(b.wing * scene.bfbnc), layer_small_bfly + k,
                     layer_small_wing + k, hit_bfly + k, draw.pal[22], draw.pal[23], draw.pal[24], 0);
    });
  }
}

static void draw_fpet(fpet_rec &r) {
  int sway = (int)((lay().unit / 10) * sin(r.swayph));
  draw_petal(&r.bx0, (float)cos(r.angle), (float)sin(r.angle), r.len, r.wid, r.x + sway,
             r.y >> 8, draw.pal[4], layer_falling, 0);
}

// The flying petals. Measured, a petal's own box is left as it was.
static void draw_flying_petals() {
  for (int i = 0; i < nfpets; i++) {
    fpet_rec &r = scene.fpt[i];
    if (!r.flying) continue;
    as_object(obj_petal + i, [&] {
      if (!damage_measuring()) return draw_fpet(r);
      fpet_rec copy = r;
      draw_fpet(copy);
    });
  }
}

// A petal that landed this tick is remembered among the petals on the
// ground; returns whether it is to be laid there (it was ever drawn).
static bool lay_on_ground(fpet_rec &r) {
  if (!r.landed) return false;
  r.landed = 0;
  if (r.bx0 >= r.bx1 || r.by0 >= r.by1) return false;  // never drawn
  scene.ground[scene.nextground] = r;
  scene.nextground = (scene.nextground + 1) % nground;
  if (scene.grounded < nground) scene.grounded++;
  return true;
}


// Draws r alone on the frame (the maps clear), outlines it against the
// ground and copies its rectangle into bg.
static void bake_petal(fpet_rec &r) {
  uint16_t *px = the_screen().pixels;
  draw_fpet(r);
  const int m = lay().outline + 1;  // the outline reaches outline pixels past the petal
  r.bx0 = clampi(r.bx0 - m, 0, draw.sxe), r.bx1 = clampi(r.bx1 + m, 0, draw.sxe);
  r.by0 = clampi(r.by0 - m, 0, draw.sye), r.by1 = clampi(r.by1 + m, 0, draw.sye);
  render_edge_zone(&r.bx0);  // may move by1 down to sye
  for (int y = r.by0; y <= r.by1; y++)
    memcpy(draw.bg + (size_t)y * draw.rs + r.bx0, px + (size_t)y * draw.rs + r.bx0,
           (size_t)(r.bx1 - r.bx0 + 1) * 2);
}

// A landed petal goes into bg for good. It is drawn once more at the start
// of a frame, alone on the fresh copy of bg, outlined against the ground
// only, and its rectangle is copied back: later in the frame the rectangle
// would also hold whatever was drawn there (a swaying stalk, a cloud) and
// freeze it into the ground. The maps are cleared again after, so the rest
// of the frame sees the petal as ground.
static void bake_landed_petals() {
  bool baked = false;
  for (fpet_rec &r : scene.fpt)
    if (lay_on_ground(r)) bake_petal(r), baked = true;
  if (baked) damage_clear_maps();
}

// The sunset repaints bg in every frame, so the petals on the ground are
// drawn again with the darkening palette, under the flowers, and those that
// land now join them.
static void draw_ground_at_dusk() {
  for (fpet_rec &r : scene.fpt) lay_on_ground(r);
  for (int i = 0; i < scene.grounded; i++) draw_fpet(scene.ground[i]);
}

static void draw_sun() {
  as_object(obj_sun, [] { render_sun(scene.sunrays, scene.sunx, scene.suny >> 8, scene.sunr, scene.sunang); });
}

// A finger has no hover: for it the close button is always shown (the
// box's own corner counts as the pointer over it).
static void draw_box() {
  const pointer_state &in = *host.pointer;
  damage_clip(true);  // a box that looks as before is not measured
  const screen_rect a = scrollbox_area(scene.tbsc);
  if (damage_touches(a.x, a.y, a.x + a.w - 1, a.y + a.h - 1))  // else it is on screen as it stands
    render_scrollbox(scene.tbsc, layer_box, hit_box_close, hit_box_knob, hit_box_body,
                   in.finger ? textbox.tbx : in.dragx, in.finger ? textbox.tby : in.dragy);
  damage_clip(false);
}

static void draw_intro(bool planet) {
  draw_stars();
  if (planet) draw_planet(layer_flower);
  render_edges();
  render_intro_text(intro.intropart);
  volume_step();
}

static void draw_garden() {
  bake_landed_petals();
  draw_sun();
  draw_clouds();
  damage_clip(true);  // a caption printed as before is not measured
  draw_caption();
  damage_clip(false);
  draw_big_butterflies();
  draw_flower_at(0, hit_head0, true);
  draw_flower_at(1, hit_head1, true);
  draw_flying_petals();
  if (scene.tbon) draw_box();  // above the flowers and flying petals, below the small butterflies
  draw_small_butterflies();
  render_edges();
  volume_step();
}

static void draw_sunset() {
  sunset(scene.gcount);
  draw_sun();
  draw_clouds();
  draw_caption();  // the caption's fade-out, begun with the sunset
  draw_big_butterflies();
  draw_planet(layer_dusk_ground);
  draw_ground_at_dusk();
  draw_flower_at(0, hit_head0, true);
  draw_flower_at(1, hit_head1, true);
  for (fpet_rec &r : scene.fpt)
    if (r.flying) draw_fpet(r);
  if (scene.tbon) draw_box();
  draw_small_butterflies();
  render_edges();
  volume_step();
}

// bg becomes the day's sky and ground: the sky the frame began with, the
// planet and its outline, and no sun.
static void take_in_day_bg() {
  draw_planet(layer_flower);
  render_edges();
  memcpy(draw.bg, the_screen().pixels, draw.bss);
  draw.daybg = 1;
}

static void draw_part(int p) {
  // The tick may have left the sunrise before its last frame was drawn:
  // the flowers' first frame then takes in the ground itself.
  if ((p == part_flowers_grow || p == part_garden) && !draw.daybg) {
    take_in_day_bg();
    memset(draw.layers, 0, 2 * draw.se);
  }
  switch (p) {
    case part_titles:
      draw_intro(false);
      break;
    case part_planet_in:
    case part_planet_down:
    case part_stars_out:
      draw_intro(true);
      break;
    case part_sunrise:
      sunrise(scene.gcount);
      if ((scene.suny >> 8) > scene.sunty) {
        draw_sun();
        draw_planet(layer_flower);  // after the sun: it hides the sun's lower part
        render_edges();
      } else {
        take_in_day_bg();
        draw_sun();
        render_edges();
      }
      volume_step();
      break;
    case part_flowers_grow:
      draw_sun();
      for (int f = 0; f < nflwrs; f++)
        if (scene.flwr[f].count > 0) draw_flower_at(f, 0, scene.flwr[f].headr > 255);
      render_edges();
      volume_step();
      break;
    case part_garden:
      draw_garden();
      break;
    case part_sunset:
      draw_sunset();
      break;
  }
}

// ---------------------------------------------------------------- damage

// The pointer the box shows its close button for.
static int box_hover() {
  const pointer_state &in = *host.pointer;
  return scrollbox_hover(in.finger ? textbox.tbx : in.dragx, in.finger ? textbox.tby : in.dragy);
}

// The box is repainted where it is and where it was whenever its look
// changed; a held arrow scrolls it while it is drawn.
static void measure_box() {
  box_look now{};
  if (scene.tbon) {
    now.area = scrollbox_area(scene.tbsc);
    now.shown = now.area.w > 0;
  }
  if (now.shown) {
    now.scale = scene.tbsc;
    now.tbx = textbox.tbx, now.tby = textbox.tby, now.tbyo = textbox.tbyo, now.used_rows = textbox.used_rows, now.tbw = font.tbw;
    now.text = textbox.text, now.bitmap = textbox.tbab;
    now.pressed = textbox.tbpressed, now.hover = box_hover();
  }
  const box_look &was = scene.frame_box;
  bool scrolling = textbox.tbpressed == press_up || textbox.tbpressed == press_down;
  if (!(now == was) || scrolling) {
    const screen_rect &a = now.area, &b = was.area;
    const int k = lay().outline;  // its outline's width around it
    if (was.shown) damage_add(b.x - k, b.y - k, b.x + b.w - 1 + k, b.y + b.h - 1 + k);
    if (now.shown) damage_note(a.x - k, a.y - k, a.x + a.w - 1 + k, a.y + a.h - 1 + k);
  }
  scene.frame_box = now;
}

// A landed petal is baked where it is drawn this frame; the copy keeps its
// record as the last frame drew it. Around it, the outline and the pixel
// of margin the baking copies, and the pixels those compare.
static void measure_landed_petal(const fpet_rec &r) {
  if (r.bx0 >= r.bx1 || r.by0 >= r.by1) return;  // never drawn: not baked
  fpet_rec copy = r;
  draw_fpet(copy);
  const int m = lay().outline + 3;
  damage_note(copy.bx0 - m, copy.by0 - m, copy.bx1 + m, copy.by1 + m + 1);
}

static void measure_garden() {
  for (const fpet_rec &r : scene.fpt)
    if (r.landed) measure_landed_petal(r);
  draw_sun();
  draw_clouds();
  captions_note_damage();
  draw_big_butterflies();
  draw_flower_at(0, hit_head0, true);
  draw_flower_at(1, hit_head1, true);
  draw_flying_petals();
  measure_box();
  draw_small_butterflies();
}

// Marks what part p draws this frame (draw/render.h, damage). Returns
// whether the whole frame must be repainted: a new part, and the parts
// that repaint bg.
static bool measure_part(int p) {
  bool whole = p != scene.frame_part;
  scene.frame_part = p;
  // A frame that takes the day's ground into bg first repaints it all.
  if ((p == part_flowers_grow || p == part_garden) && !draw.daybg) whole = true;
  volume_step();
  switch (p) {
    case part_titles:
    case part_planet_in:
    case part_planet_down:
    case part_stars_out:
      draw_stars();
      if (p != part_titles) draw_planet(layer_flower);
      render_intro_text(intro.intropart);
      break;
    case part_flowers_grow:
      draw_sun();
      for (int f = 0; f < nflwrs; f++)
        if (scene.flwr[f].count > 0) draw_flower_at(f, 0, scene.flwr[f].headr > 255);
      break;
    case part_garden: measure_garden(); break;
    default: whole = true;
  }
  return whole;
}

// A frame repaints what moved since the frame before: the compositor
// measures what this frame will draw, repaints those tiles and the ones
// the frame before drew (draw/render.h, damage), and tells the presenter
// which rectangles changed.
int render() {
  std::lock_guard<std::mutex> hold(scene_lock);
  if (!lock_screen()) return 0;
  const int p = scene.part.load(std::memory_order_acquire);
  scene.frame_volume = host.volume_bar();
  damage_measure_begin();
  bool whole = measure_part(p);
  damage_measure_end();
  damage_begin(whole);
  draw_part(p);
  damage_end();
  show_screen();
  return scene_over();
}

// ---------------------------------------------------------------- a new size

namespace {

// Where a place of the old screen goes on the new one: columns keep their
// share of the width, rows their share of the stage, sizes follow the unit.
struct resize_map {
  screen_layout from, to;
  int ow, w;

  int col(int x) const { return (int)((int64_t)x * w / ow); }
  int row(int y) const {
    return to.stagey + (int)((int64_t)(y - from.stagey) * to.stageh / from.stageh);
  }
  int col8(int x) const { return (int)((int64_t)x * w / ow); }
  int row8(int y) const {
    return to.stagey * 256 + (int)((int64_t)(y - from.stagey * 256) * to.stageh / from.stageh);
  }
  int across(int d) const { return (int)((int64_t)d * w / ow); }
  int down(int d) const { return (int)((int64_t)d * to.stageh / from.stageh); }
  int size(int v) const { return (int)((int64_t)v * to.unit / from.unit); }
};

// v's place between a0 and b0, moved to the same place between a1 and b1.
int same_share(int v, int a0, int b0, int a1, int b1) {
  if (a0 == b0) return b1;
  return a1 + (int)((int64_t)(v - a0) * (b1 - a1) / (b0 - a0));
}

void move_butterfly(bfly_rec &b, const resize_map &m) {
  b.x = m.col8(b.x), b.y = m.row8(b.y);
  b.tx = m.col(b.tx), b.ty = m.row(b.ty);
  b.dx = m.across(b.dx), b.dy = m.down(b.dy);
}

void move_petal(fpet_rec &r, const resize_map &m) {
  r.x = m.col(r.x), r.y = m.row8(r.y), r.groundy = m.row(r.groundy);
  r.bx0 = m.col(r.bx0), r.bx1 = m.col(r.bx1), r.by0 = m.row(r.by0), r.by1 = m.row(r.by1);
}

}  // namespace

// The garden's bg: the day sky as the sunrise left it, the planet, and the
// petals on the ground, each laid in as when it landed.
static void rebuild_day_bg() {
  sunrise(scene.gcount);
  if (!lock_screen()) return;
  memcpy(the_screen().pixels, draw.bg, draw.bss);
  memset(draw.layers, 0, 2 * draw.se);
  take_in_day_bg();
  for (int i = 0; i < scene.grounded; i++) {
    memset(draw.layers, 0, 2 * draw.se);
    bake_petal(scene.ground[i]);
  }
  memset(draw.layers, 0, 2 * draw.se);
  show_screen();
}

void scene_resize(const screen_before &before) {
  const screen_layout &l = lay();
  const int w = the_screen().w, h = the_screen().h;
  const resize_map m{before.layout, l, before.w, w};
  const int part = scene.part.load(std::memory_order_relaxed);

  for (star_rec &s : scene.stars) {
    s.x = m.col8(s.x);
    s.y = (int)((int64_t)s.y * h / before.h);
    s.speed = m.across(s.speed);
  }

  // The clouds keep their height above the ground.
  int old_top = scene.plr >> 8;
  if (part >= part_stars_out) {
    scene.plx = ((7 * w) / 10) * 256, scene.ply = l.planety * 256, scene.plr = l.planetr * 256;
    scene.ptrg = l.planety;
  } else {
    scene.plx = m.col8(scene.plx), scene.ply = m.row8(scene.ply), scene.plr = m.size(scene.plr);
    scene.plx_step = m.across(scene.plx_step), scene.ply_step = m.down(scene.ply_step), scene.plr_step = m.size(scene.plr_step);
    scene.ptrg = part == part_planet_in ? draw.midx : part == part_planet_down ? l.planety : scene.ptrg;
  }
  for (cloud_rec &c : scene.clouds)
    c.dist = (float)((scene.plr >> 8) + (c.dist - old_top) * l.stageh / before.layout.stageh);

  if (part >= part_sunrise) {
    // The sun keeps its share of the way it travels: up in the sunrise,
    // down in the sunset, and in the garden its place.
    int oldr = scene.sunr, garden_y = h / 6 + font.fontheight, old_garden_y = before.h / 6 + before.fontheight;
    scene.sunr = l.unit / 14;
    scene.sunx = w / 7;
    int y = scene.suny >> 8, to;
    if (part == part_sunrise) {
      to = same_share(y, before.h + oldr, scene.sunty, h + scene.sunr, garden_y);
      scene.sunty = garden_y;
      scene.sundy = ((scene.sunty - (h + scene.sunr)) * 256) / 128;
    } else if (part == part_sunset) {
      to = same_share(y, old_garden_y, scene.sunty, garden_y, scene.sunr + h);
      scene.sunty = scene.sunr + h;
    } else {
      to = garden_y + (y - scene.sunty);
      scene.sunty = garden_y;
    }
    scene.suny = to * 256;
    init_sunrays();
  }

  if (part >= part_flowers_grow) {
    flower_rec &f0 = scene.flwr[0], &f1 = scene.flwr[1];
    f0.x = (8 * w) / 10, f0.y = stage_row(8, 10);
    f1.x = w / 2, f1.y = stage_row(13, 14);
    for (flower_rec *f : {&f0, &f1}) f->headr = m.size(f->headr);
    f0.headmax = l.unit / 15, f0.headgrow = ((l.unit / 15) * 256) / 30;
    f1.headmax = l.unit / 19, f1.headgrow = ((l.unit / 19) * 256) / 30;
  }

  if (part >= part_garden) {
    for (bfly_rec &b : scene.bflys) move_butterfly(b, m);
    for (bfly_rec &b : scene.bbflys) move_butterfly(b, m);
    scene.bfbnc = (float)(l.stageh * 0.0208333);
    scene.deaddrop = (float)((draw.midy / 45) * 256);
    // A stage that now reaches the bottom edge would cut the lowest petals.
    const int lowest = lowest_landing_row() > 0 ? lowest_landing_row() : 0;
    for (fpet_rec &r : scene.fpt) move_petal(r, m), r.groundy = std::min(r.groundy, lowest);
    for (int i = 0; i < scene.grounded; i++) {
      fpet_rec &r = scene.ground[i];
      move_petal(r, m);
      if ((r.y >> 8) > lowest) r.y = lowest * 256;
    }
    // The box on screen keeps its share of the room it can move in; a box
    // not shown opens where it first would on the new screen.
    int horizon = (scene.ply - scene.plr) >> 8, old_horizon = before.layout.planety - before.layout.planetr;
    if (!scene.tbon) {
      place_box_to_open();
    } else {
      textbox.tbx = clampi(same_share(textbox.tbx, 0, before.w - before.tbw, 0, w - font.tbw), 0,
                           w - font.tbw > 0 ? w - font.tbw : 0);
      textbox.tby = same_share(textbox.tby, before.fontheight, old_horizon - before.tbh, font.fontheight,
                               horizon - font.tbh);
    }
    if (textbox.tby > horizon - font.tbh) textbox.tby = horizon - font.tbh;
    if (textbox.tby < font.fontheight) textbox.tby = font.fontheight;
  }

  if (part == part_flowers_grow || part == part_garden) rebuild_day_bg();
}
