// The scene: the eight parts of the show, the 22 ms tick that animates them,
// the frame compositor, clouds and butterflies in motion, the pointer
// actions and the now-playing caption.
//
// Threads. The tick runs on the timer thread on the desktop (called by the
// shell's timer callback) and changes the show: the parts, the motion and
// the pointer actions, which may start a tune (the audio module's lock).
// The compositor runs on the main thread and only draws what the state
// says. Every field of `scene`, and the pointer state the shell hands in,
// is guarded by `scene_lock`: the tick holds it while it advances, the
// compositor while it draws, the shell while it notes a pointer event.
// Only `part` is also read without the lock, so it is an atomic stored
// with release once the new part is ready. Lock order: scene_lock, then
// the caption mutex of the text module or the audio module's locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "draw/hit_id.h"
#include "draw/render.h"
#include "draw/shapes.h"

constexpr int nstars = 32;   // records in stars
constexpr int nclouds = 4;   // records in clouds
constexpr int nbflys = 2;    // records in bflys and in bbflys
constexpr int nflwrs = 2;    // records in flwr
constexpr int nfpets = 32;   // records in the fpt ring
constexpr int nground = 64;  // landed petals remembered to lay again after a resize

struct star_rec {
  int32_t x;      // 24.8, horizontal position
  int32_t y;      // pixels, vertical position
  float angle;    // radians, rotation of the star shape; +0.0533333 per tick
  float size;     // drawing scale of the star shape
  int32_t speed;  // 24.8, leftward step per tick
};

// A cloud sits on a circle around the planet centre (plx, ply); angle 0 is
// straight above it, positive angles to the right.
struct cloud_rec {
  float angle;  // radians, polar angle; decreases by speed per tick
  float dist;   // pixels from the planet centre
  float speed;  // radians per tick
};

struct bfly_rec {
  int32_t x, y;      // 24.8, position
  int32_t tx, ty;    // pixels, target on the far side, off screen
  int32_t dx, dy;    // 24.8, step per tick
  int32_t falling;   // flag: hit and dropping (small butterflies only)
  float tilt;        // radians, body angle: +pi/6 flying right, -pi/6 left
  float wing;        // wing beat value, 0.5..1.0
  float wingspd;     // signed wing beat step, +-0.0444444
};

// flower_rec and petal_rec, which the shapes draw, are in draw/shapes.h.

struct fpet_rec {
  int32_t flying;   // flag: falling
  int32_t landed;   // flag: reached the ground, waits to be baked into bg
  float angle;      // radians, rotation; -0.04 per tick
  float swayph;     // radians, sway phase; +0.0533333 per tick while falling
  float len;        // size factor across, eased toward 1.0
  float wid;        // size factor along, eased toward 0.2
  int32_t x;        // pixels, centre of the sideways sway
  int32_t y;        // 24.8, height
  int32_t groundy;  // pixels, height at which it lands
  // Bounding box of the last drawing (left, right, top, bottom), pixels,
  // written by draw_petal; kept in this order, callers pass &bx0.
  int32_t bx0, bx1, by0, by1;
};

// The parts of the show, in the order they come.
enum scene_part : int {
  part_none = 0,      // before the scene starts
  part_titles,        // 1: the titles under the stars
  part_planet_in,     // 2: the planet slides in from the right
  part_planet_down,   // 3: it sinks and swells into the ground
  part_stars_out,     // 4: the last stars leave
  part_sunrise,       // 5: the sky turns to day and the sun rises
  part_flowers_grow,  // 6: the two flowers grow
  part_garden,        // 7: the garden, where the listener plays
  part_sunset,        // 8: the sunset; the show ends when it is dark
};

// What the listener did with the pointer, as the shell keeps it (under
// scene_lock). The tick consumes presses, releases and wheel steps (clears
// clicked, enddragger, wheel).
struct pointer_state {
  int clickx, clicky;  // position of the last left-button press
  int clicked;         // a press inside the screen waits to be handled
  int dragx, dragy;    // last known pointer position
  int enddragger;      // a left-button release waits to be handled
  int finger;          // the presses come from a finger: there is no hover
  int wheel;           // wheel steps not yet applied, + down (towards the text's end)
};

// How the text box looked in a frame: the compositor repaints it only when
// this changes (or something around it moves).
struct box_look {
  int shown;                  // drawn at all
  screen_rect area;           // the pixels it covered
  float scale;                // opening
  int tbx, tby, tbyo, used_rows, tbw;
  const char *text;           // the text laid out
  const uint16_t *bitmap;     // where it was laid out
  int pressed, hover;         // control held; close button shown for the pointer

  bool operator==(const box_look &o) const {
    return shown == o.shown && area.x == o.area.x && area.y == o.area.y && area.w == o.area.w &&
           area.h == o.area.h && scale == o.scale && tbx == o.tbx && tby == o.tby && tbyo == o.tbyo &&
           used_rows == o.used_rows && tbw == o.tbw && text == o.text && bitmap == o.bitmap && pressed == o.pressed &&
           hover == o.hover;
  }
};

// The scene's state: every record and scalar of the show.
struct scene_state {
  star_rec stars[nstars];
  cloud_rec clouds[nclouds];  // kept sorted by speed, ascending
  bfly_rec bflys[nbflys];     // small butterflies, can be hit
  bfly_rec bbflys[nbflys];    // big butterflies, lower and slower
  flower_rec flwr[nflwrs];
  fpet_rec fpt[nfpets];       // ring of flying petals
  // The last nground petals baked into the ground, as they were baked: a
  // new size makes a new bg, and they are laid into it again.
  fpet_rec ground[nground];
  int nextground;             // next ground slot, 0..nground - 1
  int grounded;               // petals baked so far, at most nground counted
  // The sun's eight rays, corners 4k..4k+3 of ray k: start_part(5) sets
  // the model x, y around the origin, render_sun the screen positions.
  shape_point sunrays[32];

  // The current scene_part. Stored with release by start_part after the
  // part's state is ready.
  std::atomic<int> part{0};

  // Scalars (24.8 where marked).
  int plx, ply, plr;       // 24.8, planet centre and radius
  int plx_step, ply_step, plr_step;    // 24.8, their steps per tick
  int ptrg;                // pixels, planet target: x in part 2, y in part 3
  int sunx;                // pixels, sun centre x
  int suny;                // 24.8, sun centre y
  int sunr;                // pixels, sun radius
  int sunty;               // pixels, target of the sun centre y
  int sundy;               // 24.8, sun y step per tick (negative: rising)
  float sunang;            // radians, rotation of the rays
  int gcount;              // sky progress 0..256 for sunrise and sunset
  int pl_r, pl_g;          // 24.8, ground colour channels
  int pl_rd, pl_gd;        // their steps per tick
  float sway_phase0, sway_phase1;        // radians, sway phases of the two stalks
  float bfbnc;             // pixels, butterfly bob height
  float deaddrop;          // 24.8 units per tick, fall step of a hit butterfly
  int nextfpet;            // next fpt slot, 0..31
  int notxttime;           // ticks since the author notes ran out
  int tbtxtnum;            // index of the next idle line in idle_captions

  // The text box's opening and the pointer's hold on it (the box itself,
  // its place and its pressed control are the text box's: text/text.h).
  int tbon;                // the box is shown
  int tbclos;              // the box is closing
  float tbsc;              // opening scale 0..1
  float tbadd;             // scale step per tick
  int dragger;             // the scroll knob is being dragged
  int wdragger;            // the box is being moved
  int wdxo, wdyo;          // pixels, box corner minus the pointer at grab
  int tdragger;            // a finger scrolls the text
  int tdy, tdyo;           // the finger's row and the scroll offset at grab

  // Now-playing texts: each half of nptxt and antxt hold 0-terminated
  // text; writes are bounded, a piece that does not fit is cut.
  char nptxt[512];         // title caption; + 256: composer line on narrow screens
  char antxt[512];         // the piece of notes being shown
  const char *antxtptr;    // rest of the notes still to show, or null

  // The compositor's frame: the part the frame shown last showed, the
  // volume bar of the frame being composed (read once for it, -1 none) and
  // the text box as the frame shown last drew it.
  int frame_part;
  int frame_volume;
  box_look frame_box;

  pointer_state idle_pointer;  // the host's pointer until the program hands in its own
};
extern scene_state scene;

// What the scene needs of the program above it, handed in once by the
// program's start-up: the pointer, the volume bar, the tune playlist and
// the song clock. Until then the scene sees an idle pointer, no volume bar,
// tune 0 playing at position 0, and tune changes do nothing. The pointer
// is shown from the garden on; the program follows scene.part for that on
// its main thread (the tick may run elsewhere).
struct scene_host {
  pointer_state *pointer;     // the shell's pointer state
  int (*volume_bar)();        // volume 0..16 while its bar is shown, else -1
  int (*playing)();           // index of the tune playing, 0 .. tune_count - 1
  void (*play)(int n);        // starts tune n
  int (*song_position)();     // position of the tune playing
};
extern scene_host host;

// Returns the scene's state to its start-up values (part 0).
void scene_reset();

// Resets the scene and enters part 1. Call after the drawing and text
// modules have started; returns 1.
int scene_init();

// The scene lock; see the top of this file.
extern std::mutex scene_lock;

// Prepares scene part n and then enters it. Caller holds scene_lock (or no
// other thread runs yet).
void start_part(int n);

// What the screen was before a resize: its size, layout and text box.
struct screen_before {
  screen_layout layout;
  int w, h;
  int tbw, tbh, fontheight;
};

// After the screen changed size (render_resize, shapes_init and
// text_resize done): moves what the show holds to the new layout, each
// place at the same share of the screen or the stage as before (the
// flowers, the planet and the sun where the new layout puts them), the
// text box at the same share of the room it can move in, and rebuilds bg
// for the part with the petals on the ground. The part, the tick, the
// petals' and butterflies' states and the text stay. Caller holds
// scene_lock and the screen is not locked.
void scene_resize(const screen_before &before);

// One 22 ms tick under scene_lock (the timer callback `timing` calls it
// unless the music is paused): first what follows from the frame drawn
// last (a part that has ended gives way to the next, a held arrow scrolls
// the box, the pointer's presses, drags, releases and wheel steps act),
// then the current part advances.
void scene_tick();

// 1 once the sunset is over (the sky is dark): the show has ended. Caller
// holds scene_lock (or no other thread runs).
int scene_over();

// Draws one frame from the state and flips it, under scene_lock; changes
// nothing of the show. Returns scene_over().
int render();

// The control of the open big box that a finger pressing screen pixel
// (x, y) takes: hit_box_close, hit_box_up, hit_box_knob or hit_box_down,
// or hit_none. Each control has a touch target touch_target() pixels
// square around it, moved onto the screen where the box stands at an
// edge; the knob's is the scroll column between the arrows' targets. None
// without a touch target (the desktop), for the small box, or while the
// box is not fully open. The knob drawn in the frame takes a press before
// these (the compositor sees to that).
int box_finger_control(int x, int y);

// One tick of the clouds and butterflies (parts 7 and 8).
void naturetiming();

// Give cloud slot i (0..3) or butterfly i (0..1) a new crossing.
void reset_cloud(int i);
void reset_bfly(int i);
void reset_bbfly(int i);

// Bubble sort of the cloud slots by speed, ascending; equal speeds keep order.
void sort_clouds_by_speed();

// Carries out the action of hit id 0..255 (part 7, from the tick); starts
// drags from the press position in host.pointer.
void user_interaction(int id);

// The lowest row a petal's foot may rest on, its petal and outline whole
// on screen above the bottom edge.
int lowest_landing_row();

// Shows the title caption of the tune playing (now: 1 replace, 0 queue)
// and restarts the composer's notes.
void show_now_playing(int now);

// Queues the next screen-wide piece of the notes, if any are left.
void nextauthnote();
