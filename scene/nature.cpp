// Clouds and butterflies in motion: every object is always on a crossing;
// when one ends, the object is recycled with new random values. The order
// of the rand() calls is part of the show (a seed replays it exactly).
#include "scene/render.h"


#include <cstdlib>

static const float pi = 3.14159265358979f;

void reset_cloud(int i) {
  cloud_rec &c = scene.clouds[i];
  c.angle = (float)((rand() % 20) * 0.025 + pi / 4);
  int q = draw.layout.stageh / 4;  // a quarter of the stage, qsh on a 4:3 screen
  c.dist = (float)((scene.plr >> 8) + q + rand() % q);
  c.speed = (float)((rand() % 20 + 10) * 0.000105820);  // 10/9450 .. 29/9450
}

// A crossing from one side to beyond the other, in `ticks` ticks on a 4:3
// screen (longer on a wider one, at the same pace); the row is base +
// rand() % span at both ends.
static void new_crossing(bfly_rec &b, int base, int span, int ticks) {
  ticks = (int)((int64_t)ticks * the_screen().w / draw.layout.unit);
  if (rand() & 1) {  // to the right
    b.x = (rand() % the_screen().w - the_screen().w) * 256;
    b.tx = rand() % the_screen().w + the_screen().w;
    b.tilt = pi / 6;
  } else {
    b.x = (rand() % the_screen().w + the_screen().w) * 256;
    b.tx = rand() % the_screen().w - the_screen().w;
    b.tilt = -pi / 6;
  }
  b.y = (rand() % span + base) * 256;
  b.ty = rand() % span + base;
  b.falling = 0;
  b.dx = (b.tx * 256 - b.x) / ticks;
  b.dy = (b.ty * 256 - b.y) / ticks;
}

// Rows are the stage's: the small ones between a quarter and three quarters
// of it, the big ones in its third quarter (qsh and midy on a 4:3 screen).
void reset_bfly(int i) {
  const screen_layout &l = draw.layout;
  new_crossing(scene.bflys[i], l.stagey + l.stageh / 4, l.stageh / 2, 900);
}

void reset_bbfly(int i) {
  const screen_layout &l = draw.layout;
  new_crossing(scene.bbflys[i], l.stagey + l.stageh / 2, l.stageh / 4, 1800);
}

void sort_clouds_by_speed() {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < nclouds; i++)
      if (scene.clouds[i].speed > scene.clouds[i + 1].speed) {
        cloud_rec t = scene.clouds[i];
        scene.clouds[i] = scene.clouds[i + 1];
        scene.clouds[i + 1] = t;
        swapped = true;
      }
  }
}

// One tick of a crossing; true when the butterfly has arrived (it is then
// left where it is for the caller to recycle).
static bool cross(bfly_rec &b) {
  bool right = b.tx >= (b.x >> 8);
  b.x += b.dx;
  if (right ? (b.x >> 8) >= b.tx : (b.x >> 8) <= b.tx) return true;
  b.y += b.dy;
  if (b.wingspd > 0) {
    if (b.wing < 1.0f)
      b.wing += b.wingspd;
    else
      b.wingspd = -b.wingspd;
  }
  // deliberately not `else`: a flip above makes this branch run at once
  if (b.wingspd <= 0) {
    if (b.wing > 0.5f)
      b.wing += b.wingspd;
    else
      b.wingspd = -b.wingspd;
  }
  return false;
}

void naturetiming() {
  bool reset = false;
  for (int i = 0; i < nclouds; i++) {
    // On a screen wider than 4:3 the path spans the width (the compositor
    // turns the kept angle by cloudturn) and the cloud moves no faster over
    // the ground than on 4:3: it takes the longer way in more time.
    scene.clouds[i].angle -= scene.clouds[i].speed * draw.layout.cloudturn;
    if (scene.clouds[i].angle < -pi / 2) reset_cloud(i), reset = true;
  }
  if (reset) sort_clouds_by_speed();
  for (int k = 0; k < nbflys; k++)
    if (cross(scene.bbflys[k])) reset_bbfly(k);
  for (int k = 0; k < nbflys; k++) {
    bfly_rec &b = scene.bflys[k];
    if (b.falling) {
      b.tilt += b.tilt > 0 ? 0.0688889f : -0.0688889f;  // spins the way it leans
      if ((b.y >> 8) < draw.midy + the_screen().h)
        b.y = (int)((float)b.y + scene.deaddrop);
      else
        reset_bfly(k);
    } else if (cross(b)) {
      reset_bfly(k);
    }
  }
}
