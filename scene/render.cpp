// Scene parts, the 22 ms tick and the frame compositor.
#include "scene/render.h"

#include "app/audio.h"
#include "app/shell.h"
#include "assets/texts.h"
#include "draw/render.h"
#include "draw/shapes.h"
#include "text/fonts.h"
#include "text/scrollbox.h"
#include "text/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

star_rec stars[nstars];
cloud_rec clouds[nclouds];
bfly_rec bflys[nbflys];
bfly_rec bbflys[nbflys];
flower_rec flwr[nflwrs];
fpet_rec fpt[nfpets];

std::atomic<int> part{0};

int plx, ply, plr;
int pldx, pldy, pldr;
int ptrg;
int sunx, suny, sunr, sunty, sundy;
float sunang;
int gcount;
int pl_r, pl_g, pl_rd, pl_gd;
float fla1, fla2;
float bfbnc;
float deaddrop;
int nextfpet;
int fader, fadeadd;
int notxttime;
int tbtxtnum;

int tbon, tbclos;
float tbsc, tbadd;
int tbx, tby;
int tbpressed;
int dragger, wdragger;
int wdxo, wdyo;

std::mutex scene_lock;

static const double pi = 3.14159265358979323846;

// ---------------------------------------------------------------- parts

// Final height of the planet centre in part 3, by the screen's shape: the
// planet's top becomes the horizon of the garden.
static int planet_target_y() {
  if (sh * 5 / 4 == sw) return (2 * midy) / 3 + 2 * sh;
  if ((16 * sh) / 10 == sw) return (4 * midy) / 3 + 2 * sh;
  if ((16 * sh) / 9 == sw) return 3 * sh;
  return 2 * sh + midy;
}

static void init_stars() {
  for (star_rec &s : stars) {
    s.x = (rand() % sw) * 256;
    s.y = rand() % sh;
    s.angle = (float)((rand() & 255) * 0.00625);
    int k = rand() % 4 + 1;
    s.size = (float)(k * 512 * 0.000333333);
    s.speed = sw * k * 512 / 720;
  }
}

static void init_sunrays() {
  float r = (float)(sunr * 0.9);
  float big = (float)(r * 1.7);
  float a = 0.0f;
  for (int k = 0; k < 8; k++) {
    double b = a + pi / 8;
    shape_point *p = &sunrays[4 * k];
    p[0].x = (float)(big * cos(a)), p[0].y = (float)(big * sin(a));
    p[1].x = (float)(big * cos(b)), p[1].y = (float)(big * sin(b));
    p[2].x = (float)(r * cos(b)), p[2].y = (float)(r * sin(b));
    p[3].x = (float)(r * cos(a)), p[3].y = (float)(r * sin(a));
    a += (float)(pi / 4);
  }
}

static void init_flowers() {
  flower_rec &f0 = flwr[0], &f1 = flwr[1];
  f0.x = (8 * sw) / 10, f0.y = (8 * sh) / 10, f0.count = -20;
  f0.headmax = sw / 15, f0.headgrow = ((sw / 15) * 256) / 30;
  f1.x = sw / 2, f1.y = (13 * sh) / 14, f1.count = 0;
  f1.headmax = sw / 19, f1.headgrow = ((sw / 19) * 256) / 30;
  for (int f = 0; f < nflwrs; f++) {
    flwr[f].headr = 0;
    flwr[f].scale = 0;
    for (int i = 0; i < npetals; i++) {
      petal_rec &p = flwr[f].petals[i];
      p.attached = 1, p.wobbling = 0, p.opening = 1;
      p.phase = (float)pi, p.amp = 0.8f;
      // petal i starts 6 i ticks behind petal 0 (1/6 per tick)
      p.len = p.wid = (float)-i;
      p.id = f == 0 ? i + 1 : i + 9;
    }
  }
}

static void set_butterfly_wings(bfly_rec &b) {
  b.wing = 1.0f;
  b.wingspd = -0.0444444f;
}

static void enter_garden() {
  clicked = 0;  // a click made before the garden is dropped
  SDL_ShowCursor(1);
  if (sw < 320)
    fade_in("click the petals! the sun quits", 1);
  else
    fade_in("click the petals! then the sun when you're done!", 1);
  show_now_playing(0);
  fader = 0, fadeadd = 1;
  tbx = midx - tbw;
  if (tbx < 0) tbx = sw / 16;
  tby = sh / 8;
  tbadd = 0.0222222f;
  tbon = 0, tbclos = 0;
  bfbnc = (float)(sh * 0.0208333);
  deaddrop = (float)((midy / 45) * 256);
  for (int k = 0; k < nbflys; k++) reset_bbfly(k), set_butterfly_wings(bbflys[k]);
  for (int k = 0; k < nbflys; k++) reset_bfly(k), set_butterfly_wings(bflys[k]);
  circle(plx >> 8, ply >> 8, plr >> 8, pal[1], 2, 0);
  for (int i = 0; i < nclouds; i++) reset_cloud(i);
  sort_clouds_by_speed();
  notxttime = 0;
}

void start_part(int n) {
  switch (n) {
    case 1:
      intro_setup();
      init_stars();
      break;
    case 2: {
      ptrg = midx;
      int s = sw / 32;
      plx = (sw + 3 * s) * 256;  // just off the right edge
      ply = midy * 256;
      plr = s * 256;
      pldx = (ptrg * 256 - plx) / 90;
      pldy = 0;
      pldr = ((sw / 6) * 256 - s * 256) / 90;
      break;
    }
    case 3:
      ptrg = planet_target_y();
      pldx = ((7 * sw) / 10 * 256 - plx) / 90;
      pldy = (ptrg * 256 - ply) / 90;
      pldr = ((4 * sw) / 3 * 256 - plr) / 90;
      break;
    case 5:
      sunr = sw / 14;
      sunx = sw / 7;
      sunty = sh / 6 + fontheight;
      suny = (sh + sunr) * 256;  // below the bottom edge
      sundy = ((sunty - (sh + sunr)) * 256) / 128;
      gcount = 0;
      pl_r = pl_g = 0;
      pl_rd = 64, pl_gd = 384;
      init_sunrays();
      break;
    case 6:
      init_flowers();
      break;
    case 7:
      enter_garden();
      break;
    case 8:
      sunty = sunr + sh;
      gcount = 256;
      break;
  }
  // last: the tick chooses what to advance by part
  part.store(n, std::memory_order_release);
}

// ---------------------------------------------------------------- the tick

static void move_stars(int steps, bool wrap) {
  for (star_rec &s : stars) {
    s.x -= steps * s.speed;
    if (wrap && (s.x >> 8) < -(sw / 5)) {
      s.x = (sw + sw / 5) * 256;
      s.y = rand() % sh;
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
  for (fpet_rec &r : fpt) {
    r.angle -= 0.04f;
    ease_toward(r.len, 1.0f);
    ease_toward(r.wid, 0.2f);
    if (r.flying) {
      r.swayph += 0.0533333f;
      if ((r.y >> 8) < r.groundy)
        r.y += (32 * sh) / 45;
      else
        r.landed = 1, r.flying = 0;
    }
  }
}

static void sun_and_stalks_step() {
  sunang -= 0.04f;
  fla1 += 0.0266667f;
  fla2 -= 0.03f;
}

static void sunrise_step() {
  sunang -= 0.04f;
  if (sunty < (suny >> 8)) suny += sundy;
  if (gcount < 256) {
    pl_r += pl_rd, pl_g += pl_gd, gcount += 2;
    int r = (pl_r >> 8) & 255, g = (pl_g >> 8) & 255;
    pal[1] = (uint16_t)SDL_MapRGB(screen->format, r, g, r);
    spal[1][0] = (uint8_t)r, spal[1][1] = (uint8_t)g, spal[1][2] = (uint8_t)r;
  }
}

static void grow_flowers_step() {
  sun_and_stalks_step();
  for (flower_rec &f : flwr) {
    if (f.count < 54)
      f.count += 1;
    else if ((f.headr >> 8) < f.headmax)
      f.headr += f.headgrow;
    if ((f.headr >> 8) >= f.headmax)
      for (petal_rec &p : f.petals) petal_step(p, 0.00888889f, 0.188889f);
  }
  if (flwr[0].count >= 4 && flwr[0].scale < 1.0f) flwr[0].scale += 0.015f;
  if (flwr[1].count >= 4 && flwr[1].scale < 0.68f) flwr[1].scale += 0.01f;
}

// The box scale stays inside 0..1: the box is drawn at this scale, and a
// step past either end would draw it taller than its frame for a tick.
static void open_box(float step) { tbsc = tbsc + step < 1.0f ? tbsc + step : 1.0f; }

static void close_box(float step) {
  tbsc -= step;
  if (tbsc <= 0) tbsc = 0, tbon = 0;
}

static void garden_step() {
  sun_and_stalks_step();
  fader += fadeadd;
  naturetiming();
  if (antxtptr) {
    notxttime = 0;
  } else if (++notxttime >= 450) {
    fade_in(top_blah[tbtxtnum], 0);
    if (!top_blah[++tbtxtnum]) tbtxtnum = 0;
    notxttime = 0;
  }
  if (tbon) {
    if (tbclos)
      close_box(tbadd);
    else
      open_box(tbadd);
  }
  flying_petals_step();
  for (flower_rec &f : flwr)
    for (petal_rec &p : f.petals)
      if (p.attached) petal_step(p, 0.00666667f, 0.166667f);
}

static void sunset_step() {
  sun_and_stalks_step();
  naturetiming();
  if (tbon) {
    close_box(2 * tbadd);  // the box closes first, twice as fast
  } else {
    if (gcount > 0) gcount -= 2;
    if ((suny >> 8) < sunty) suny -= sundy;  // the sun sinks
  }
}

static void advance(int p) {
  switch (p) {
    case 1:
      intro_timing();
      move_stars(1, true);
      break;
    case 2:
      intro_timing();
      if (ptrg < (plx >> 8)) plx += pldx, plr += pldr;
      move_stars(1, true);
      break;
    case 3:
      intro_timing();
      if ((ply >> 8) < ptrg) plx += pldx, ply += pldy, plr += pldr;
      move_stars(1, false);
      break;
    case 4:
      intro_timing();
      move_stars(2, false);
      break;
    case 5: sunrise_step(); break;
    case 6: grow_flowers_step(); break;
    case 7: garden_step(); break;
    case 8: sunset_step(); break;
  }
}

Uint32 timing(Uint32 interval, void *param) {
  if (paused.load(std::memory_order_relaxed)) return interval;
  // the event loop may set 90 meanwhile: never overwrite that with a stale count
  int v = voltimer.load(std::memory_order_relaxed);
  while (v > 0 && !voltimer.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) {
  }
  SDL_Event ev{};
  ev.type = SDL_USEREVENT;
  ev.user.code = 0;
  SDL_PushEvent(&ev);  // the frame request, before the state advances
  std::lock_guard<std::mutex> hold(scene_lock);
  advance(part.load(std::memory_order_acquire));
  return interval;
}

// ---------------------------------------------------------------- compositor

static void volume_step() {
  if (voltimer.load(std::memory_order_relaxed) > 0) draw_volume();
}

static void draw_stars() {
  for (const star_rec &s : stars) draw_star(s.size, s.angle, s.x >> 8, s.y, pal[2], 1);
}

static void draw_planet(int layer) {
  circle(plx >> 8, ply >> 8, plr >> 8, pal[1], layer, 0);
}

static void draw_flower_at(int f, int headid, bool with_head) {
  flower_rec &fl = flwr[f];
  float sway = f == 0 ? (float)(sin(fla1) * 0.1) : (float)(sin(fla2) * 0.08);
  draw_stalk(sway, fl.scale, fl.x, fl.y, pal[3], 1, 0, fl.count / 3);
  if (with_head) draw_flower(&fl, stalktopx, stalktopy, 2, headid, pal[4], pal[2]);
}

static void draw_clouds() {
  for (int i = 0; i < nclouds; i++) {
    const cloud_rec &c = clouds[i];
    draw_cloud(c.angle, plx >> 8, ply >> 8, c.dist, (c.angle + 1.5f) * 0.6666667f, pal[4],
               200 + i, 200 + i);
  }
}

static void draw_big_butterflies() {
  for (int k = 0; k < nbflys; k++) {
    const bfly_rec &b = bbflys[k];
    draw_butterfly(b.tilt, b.wing, b.x >> 8, (b.y >> 8) - (int)(b.wing * bfbnc * 0.6f),
                   140 + k, 160 + k, 0, pal[22], pal[23], pal[24], 1);
  }
}

static void draw_small_butterflies() {
  for (int k = 0; k < nbflys; k++) {
    const bfly_rec &b = bflys[k];
    draw_butterfly(b.tilt, b.wing, b.x >> 8, (b.y >> 8) - (int)(b.wing * bfbnc), 100 + k,
                   120 + k, 100 + k, pal[22], pal[23], pal[24], 0);
  }
}

static void draw_fpet(fpet_rec &r) {
  int sway = (int)((sw / 10) * sin(r.swayph));
  draw_petal(&r.bx0, (float)cos(r.angle), (float)sin(r.angle), r.len, r.wid, r.x + sway,
             r.y >> 8, pal[4], 3, 0);
}

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A landed petal is drawn once more and its rectangle, with whatever lies
// under it, is copied into bg for good.
static void bake_landed_petals() {
  uint16_t *px = (uint16_t *)screen->pixels;
  for (fpet_rec &r : fpt) {
    if (!r.landed) continue;
    r.landed = 0;
    if (r.bx0 >= r.bx1 || r.by0 >= r.by1) continue;  // never drawn
    draw_fpet(r);
    r.bx0 = clampi(r.bx0 - 2, 0, sxe), r.bx1 = clampi(r.bx1 + 2, 0, sxe);
    r.by0 = clampi(r.by0 - 2, 0, sye), r.by1 = clampi(r.by1 + 2, 0, sye);
    render_edge_zone(&r.bx0);  // may move by1 down to sye
    for (int y = r.by0; y <= r.by1; y++)
      memcpy(bg + (size_t)y * rs + r.bx0, px + (size_t)y * rs + r.bx0,
             (size_t)(r.bx1 - r.bx0 + 1) * 2);
  }
}

// Drags and button releases on the text box, then the click of this frame.
static void garden_pointer() {
  if (tbpressed && enddragger) {
    if (tbpressed == 1) tbclos = 1;
    tbpressed = 0;
  }
  if (dragger) {
    if (enddragger)
      dragger = 0;
    else if (tbon && !tbclos && tbsc >= 1.0f)
      textbox_drag(dragy);
  }
  if (wdragger) {
    if (enddragger) {
      wdragger = 0;
    } else {
      tbx = wdxo + dragx, tby = wdyo + dragy;
      if (tbx < 0) tbx = 0;
      if (tbx > sw - tbw) tbx = sw - tbw;
      if (tby < fontheight) tby = fontheight;
      int horizon = (ply - plr) >> 8;
      if (tby > horizon - tbh) tby = horizon - tbh;  // the horizon wins
    }
  }
  enddragger = 0;
  if (clicked) {
    int id = 0;
    if (clickx >= 0 && clickx < sw && clicky >= 0 && clicky < sh)
      id = click[(size_t)clicky * sw + clickx];
    if (id == 22 && clickx > tbx + tbbrd + tbaw) {  // the scroll bar column
      if (clicky <= tby + 34)
        id = 23;
      else if (clicky < tby + tbh - 35)
        id = 20;
      else
        id = 24;
    }
    user_interaction(id);
    clicked = 0;
  }
}

static void draw_intro(bool planet) {
  draw_stars();
  if (planet) draw_planet(2);
  render_edges();
  render_intro_text(intropart);
  volume_step();
}

static void draw_garden() {
  render_sun();
  draw_clouds();
  if (do_fade(fader)) nextauthnote();
  fader = 0;
  draw_big_butterflies();
  if (tbon) render_scrollbox(tbsc, 5, 21, 20, 22);
  draw_flower_at(0, 17, true);
  draw_flower_at(1, 18, true);
  bake_landed_petals();
  for (fpet_rec &r : fpt)
    if (r.flying) draw_fpet(r);
  draw_small_butterflies();
  render_edges();
  volume_step();
  garden_pointer();
}

static int draw_sunset() {
  sunset(gcount);
  render_sun();
  draw_clouds();
  draw_big_butterflies();
  if (tbon) render_scrollbox(tbsc, 5, 21, 20, 22);
  draw_planet(128);
  draw_flower_at(0, 17, true);
  draw_flower_at(1, 18, true);
  draw_small_butterflies();
  render_edges();
  volume_step();
  return gcount <= 0;
}

static bool stars_gone() {
  for (const star_rec &s : stars)
    if ((s.x >> 8) > -starmax) return false;
  return true;
}

static int draw_part(int p) {
  switch (p) {
    case 1:
      draw_intro(false);
      if (tune_position() > 5) start_part(2);
      break;
    case 2:
      draw_intro(true);
      if ((plx >> 8) <= ptrg) start_part(3);
      break;
    case 3:
      draw_intro(true);
      if ((ply >> 8) >= ptrg) start_part(4);
      break;
    case 4:
      draw_intro(true);
      if (stars_gone()) start_part(5);
      break;
    case 5:
      sunrise(gcount);
      if ((suny >> 8) > sunty) {
        render_sun();
        draw_planet(2);  // after the sun: it hides the sun's lower part
        render_edges();
      } else {
        draw_planet(2);
        render_edges();
        memcpy(bg, screen->pixels, bss);  // sky and ground, without the sun
        render_sun();
        render_edges();
      }
      volume_step();
      if ((suny >> 8) <= sunty) start_part(6);
      break;
    case 6:
      render_sun();
      for (int f = 0; f < nflwrs; f++)
        if (flwr[f].count > 0) draw_flower_at(f, 0, flwr[f].headr > 255);
      if (flwr[0].petals[7].opening == 0) start_part(7);
      render_edges();
      volume_step();
      break;
    case 7:
      draw_garden();
      break;
    case 8:
      return draw_sunset();
  }
  return 0;
}

int render() {
  std::lock_guard<std::mutex> hold(scene_lock);
  memset(layers, 0, 2 * se);
  bool lock = SDL_MUSTLOCK(screen);
  if (lock && SDL_LockSurface(screen) < 0) return 0;
  memcpy(screen->pixels, bg, bss);
  int done = draw_part(part.load(std::memory_order_acquire));
  if (lock) SDL_UnlockSurface(screen);
  SDL_Flip(screen);
  return done;
}
