// The scene: the eight parts of the show, the 22 ms tick that animates them,
// the frame compositor, clouds and butterflies in motion, the pointer
// actions and the now-playing caption.
//
// Threads. The tick runs on the timer thread, the compositor and the pointer
// actions on the main thread. Every record and scalar below is guarded by
// `scene_lock`: the tick holds it while it advances, the compositor while it
// draws (pointer actions and start_part run inside the compositor). Only
// `part` is also read without the lock, so it is an atomic stored with
// release once the new part is ready. Lock order: scene_lock, then the
// caption mutex of the text module.
#pragma once

#include <SDL/SDL.h>
#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int nstars = 32;   // records in stars
constexpr int nclouds = 4;   // records in clouds
constexpr int nbflys = 2;    // records in bflys and in bbflys
constexpr int nflwrs = 2;    // records in flwr
constexpr int npetals = 8;   // petals per flower
constexpr int nfpets = 32;   // records in the fpt ring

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

// Petal i of a flower points in direction i*pi/4.
struct petal_rec {
  int32_t attached;  // flag: on its flower
  int32_t wobbling;  // flag: springs after opening
  int32_t opening;   // flag: unfolds
  int32_t id;        // hit id (low byte): 1..8 flower 0, 9..16 flower 1
  float ox, oy;      // offset of the base from the head centre (drawing)
  float len;         // size factor across the petal (shape x)
  float wid;         // size factor along the petal (shape y); drawn while > 0
  float angle;       // radians, direction (drawing)
  float cosa, sina;  // cosine and sine of angle (drawing)
  float phase;       // radians, wobble phase
  float amp;         // wobble amplitude
  int32_t px, py;    // pixels, screen position of the base (drawing)
};

struct flower_rec {
  int32_t x, y;       // pixels, foot of the stalk
  int32_t count;      // growth counter, up by 1 per tick to 54; stalk shows count/3 segments
  int32_t headr;      // 24.8, current head radius
  int32_t headmax;    // pixels, full head radius
  int32_t headgrow;   // 24.8, head radius step per tick
  float scale;        // size factor of stalk and petals
  petal_rec petals[npetals];
};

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

// Scene records. The sun's rays `sunrays` (8 rays x 4 shape_point corners)
// live with shape_point in draw/render.h; start_part(5) fills their model
// coordinates.
extern star_rec stars[nstars];
extern cloud_rec clouds[nclouds];  // kept sorted by speed, ascending
extern bfly_rec bflys[nbflys];     // small butterflies, can be hit
extern bfly_rec bbflys[nbflys];    // big butterflies, lower and slower
extern flower_rec flwr[nflwrs];
extern fpet_rec fpt[nfpets];       // ring of flying petals

// The current scene part 1..8, 0 before render_init enters part 1. Stored
// with release by start_part after the part's state is ready.
extern std::atomic<int> part;

// Scene scalars (24.8 where marked).
extern int plx, ply, plr;       // 24.8, planet centre and radius
extern int pldx, pldy, pldr;    // 24.8, their steps per tick
extern int ptrg;                // pixels, planet target: x in part 2, y in part 3
extern int sunx;                // pixels, sun centre x
extern int suny;                // 24.8, sun centre y
extern int sunr;                // pixels, sun radius
extern int sunty;               // pixels, target of the sun centre y
extern int sundy;               // 24.8, sun y step per tick (negative: rising)
extern float sunang;            // radians, rotation of the rays
extern int gcount;              // sky progress 0..256 for sunrise and sunset
extern int pl_r, pl_g;          // 24.8, ground colour channels
extern int pl_rd, pl_gd;        // their steps per tick
extern float fla1, fla2;        // radians, sway phases of the two stalks
extern float bfbnc;             // pixels, butterfly bob height
extern float deaddrop;          // 24.8 units per tick, fall step of a hit butterfly
extern int nextfpet;            // next fpt slot, 0..31
extern int fader, fadeadd;      // caption clock, handed to do_fade each frame
extern int notxttime;           // ticks since the author notes ran out
extern int tbtxtnum;            // index of the next idle line in top_blah

// Text box state driven by the scene (the widget is in text/scrollbox).
extern int tbon;                // the box is shown
extern int tbclos;              // the box is closing
extern float tbsc;              // opening scale 0..1
extern float tbadd;             // scale step per tick
extern int tbx, tby;            // pixels, top-left corner at full size
extern int tbpressed;           // control held: 0 none, 1 close, 2 up, 3 down
extern int dragger;             // the scroll knob is being dragged
extern int wdragger;            // the box is being moved
extern int wdxo, wdyo;          // pixels, box corner minus the pointer at grab

// Now-playing texts: each half of nptxt and antxt hold 0-terminated text;
// writes are bounded, a piece that does not fit is cut.
extern char nptxt[512];         // title caption; + 256: composer line on narrow screens
extern char antxt[512];         // the piece of notes being shown
extern const char *antxtptr;    // rest of the notes still to show, or null

// The scene lock; see the top of this file.
extern std::mutex scene_lock;

// Prepares scene part n and then enters it. Caller holds scene_lock (or no
// other thread runs yet).
void start_part(int n);

// The 22 ms timer callback: posts a frame request, then advances the current
// part by one tick under scene_lock. Returns interval.
Uint32 timing(Uint32 interval, void *param);

// Draws one frame and flips it, under scene_lock. 1 when the sunset is over.
int render();

// One tick of the clouds and butterflies (parts 7 and 8).
void naturetiming();

// Give cloud slot i (0..3) or butterfly i (0..1) a new crossing.
void reset_cloud(int i);
void reset_bfly(int i);
void reset_bbfly(int i);

// Bubble sort of the cloud slots by speed, ascending; equal speeds keep order.
void sort_clouds_by_speed();

// Carries out the action of hit id 0..255 (part 7, from the compositor).
void user_interaction(int id);

// Shows the title caption of the tune playing (now: 1 replace, 0 queue)
// and restarts the composer's notes.
void show_now_playing(int now);

// Queues the next screen-wide piece of the notes, if any are left.
void nextauthnote();
