// Drawing: the screen metrics, the full-screen buffers, the palettes, the
// triangle and disc rasteriser, edge outlining, and the sky and the sun.
//
// Every primitive writes colour, layer and hit-test identifier of a covered
// pixel together. The caller holds the screen surface locked (if it needs
// locking) while anything here draws into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/hit_id.h"
#include "platform/screen.h"  // the_screen()

// Where the scene goes on a screen of any shape. The garden is laid out on
// a stage unit wide: 4:3 (unit x rows43) as wide as the screen or as high
// as it on screens 4:3 and wider, and on taller screens as tall as the
// screen, up to 9:16. Sizes scale with unit, heights of the garden are rows
// of the stage, and the stalks rise with its height (stalkrise). Height past
// a 9:16 stage goes above it as sky and below it as ground, so the horizon
// stays at 13/18 of the screen height; extra width widens the ground (a
// flatter planet) and the paths of clouds and butterflies. On a 4:3 screen
// unit = sw, stageh = rows43 = sh, stagey = 0.
struct screen_layout {
  int unit;         // min(sw, 4 sh / 3): the width sizes scale with
  int rows43;       // min(sh, 3 sw / 4): rows of a 4:3 stage unit wide; the text follows it
  int stageh;       // rows of the stage: sh, at most 16 unit / 9 (9:16)
  int stagey;       // top row of the stage: 13/18 of the spare rows
  int bigtext;      // rows43 is 400 or more: the big font and box
  int textscale;    // integer zoom of fonts, box and titles: 1, or rows43 / 480
  int outline;      // pixels an outline covers on each side of an edge: rows43 / 240, at least 1
  int planetr;      // pixels, radius of the planet as the ground: 4 sw^2 / (3 unit)
  int planety;      // row of its centre: its top (the horizon) at 13/18 of sh
  float cloudturn;  // unit / sw: clouds turn this much slower on the wider ground
  float stalkrise;  // stageh / rows43: the stalks are this much longer than on 4:3
};

// Layer numbers. Outlines fall between neighbouring pixels of different
// layers, so whatever must stand apart from what it overlaps has its own.
enum layer_number : int {
  layer_none = 0,         // nothing drawn on the pixel this frame
  layer_plain = 1,        // stars, stalks and the sun
  layer_flower = 2,       // a flower's petals and head; the planet by day
  layer_falling = 3,      // a plucked petal on its way down
  layer_box = 5,          // the text box
  layer_small_bfly = 100, // + k: small butterfly k, its far wing at layer_small_wing + k
  layer_small_wing = 120,
  layer_dusk_ground = 128,  // the planet while the sun sets
  layer_big_bfly = 140,   // + k: big butterfly k, its far wing at layer_big_wing + k
  layer_big_wing = 160,
  layer_cloud = 200,      // + i: the cloud in slot i
};

// The layout of a w x h screen (w, h >= 1, w * h cells fitting an int, as
// render_init checks before it asks).
screen_layout derive_layout(int w, int h);

// The side of a finger's touch target in screen pixels: 44 CSS pixels (the
// common touch guideline) where the screen's text_line_floor is 16 of them; 0 without a
// floor.
int touch_target();

// Damage: what a frame repaints. The screen is cut into tiles of
// damage_tile x damage_tile pixels. While the compositor measures, the
// primitives and the text printers mark the tiles they would cover (and
// one pixel around, where outlines fall) in `now` instead of drawing; the
// tiles repainted are those of this frame and of the frame before, with
// whatever else changed. What was measured draws only inside them; what
// was not (the text box while it stays as it was) is drawn clipped to
// them. The outline pass visits only them. Between frames nothing is
// clipped.
constexpr int damage_tile = 16;
struct damage_state {
  int tw = 0, th = 0;            // tiles across and down
  std::vector<uint8_t> now;      // 1: tile covered by what moves, this frame
  std::vector<uint8_t> before;   // the same for the frame shown last
  std::vector<uint8_t> mask;     // 1: tile repainted in the frame being composed
  // The repainted tiles as runs of whole pixels: tile row ty has
  // run_count[ty] pairs (first, last column) from runs[run_first[ty]].
  std::vector<int32_t> runs, run_first, run_count;
  bool measuring = false;  // mark `now`, draw nothing
  bool partial = false;    // the frame being composed repaints the mask only
  bool clipping = false;   // and writes keep to it (damage_clip)
  bool whole = true;       // the frame being composed repaints everything
  bool known = false;      // `before` and the screen are the frame shown last
  uint16_t *pixels = nullptr;  // where that frame's pixels were
  bool full_repaint = false;   // always repaint everything (kept across restarts)
  // Objects (damage_object_begin): each keeps what it drew and the tiles it
  // covered, in the frame measured last and in the one before.
  struct object {
    std::vector<int32_t> calls, calls_before;  // the drawing calls' arguments, in order
    std::vector<int32_t> tiles, tiles_before;  // quads: tile rows ty0..ty1, tiles t0.. of n
    unsigned frame = 0, frame_before = 0;      // the measures that took them (0: none)
    bool changed = true;                       // its tiles are repainted: it draws inside them
  };
  std::vector<object> objects;
  int object_open = -1;   // the object being measured, or -1
  unsigned frame = 0;     // counts the measures
  // What the frame composed last told the presenter, kept after showing it
  // used up the screen's own list: for tests and measurements.
  screen_rect told[screen_context::max_changed];
  int told_count = 0;
  bool told_all = true;
};

// The drawing module's state: the screen metrics, the full-screen buffers
// and the palettes.
struct draw_state {
  // Screen metrics, derived by render_init from sw, sh and the surface.
  int midx, midy;  // sw / 2, sh / 2: centre; the night sky is mirrored about midy
  int qsh;         // sh / 4
  int sxe, sye;    // sw - 1, sh - 1: last column and last row
  int rs;          // row stride of screen and bg in pixels (pitch / 2), >= sw
  size_t se;       // sw * sh: cells in one byte map; click = layers + se
  size_t bss;      // sh * rs * 2: bytes of one full-screen 16-bit image
  screen_layout layout;

  // Buffers. Row y of a 16-bit image starts at pixel y * rs, row y of a
  // byte map at cell y * sw. layers and click are one block of 2 * se
  // bytes: clear both with one memset.
  uint16_t *bg;      // background image, sh rows of rs pixels
  int daybg;         // bg holds the day's sky and ground (the scene takes them in once)
  uint8_t *layers;   // layer number per pixel this frame, 0 = nothing drawn
  uint8_t *click;    // hit-test identifier per pixel this frame, 0 = none
  uint8_t *skyrgb;   // night sky colour per row: r, g, b (sh * 3 bytes)
  // Outlines wider than a pixel only (layout.outline > 1): a bit per pixel
  // of the one-pixel outline, edge_words 64-bit words a row, then the rows
  // of it grown across, one per disc width and row of the disc.
  uint64_t *edgebits;
  int edge_words;
  // The wide pass over a partial frame: column ranges and mask word ranges
  // as pairs, and column ranges as sort keys.
  std::vector<int32_t> edge_cols, edge_reach;
  std::vector<uint64_t> edge_keys;

  // Palettes. Colours are 16-bit pixel values from screen_colour.
  uint8_t spal[56][3];     // source palette (r, g, b); [1] is the ground, rewritten at sunrise
  uint16_t pal[55];        // pal[i] = map(spal[i]); darkened by sunset
  uint16_t logopal[16];    // intro logo: 1..14 white down to (34, 49, 65), 15 black, 0 unset
  uint16_t skytxtpal[20];  // captions by font shade: 4..19 (45, 225, 245) down to (2, 14, 15)

  damage_state damage;
};
extern draw_state draw;

// ---- Damage (see damage_state) ---------------------------------------------

// Starts measuring: `now` is cleared and the drawing calls that follow
// mark it instead of drawing, until damage_measure_end.
void damage_measure_begin();
void damage_measure_end();

// Marks the pixels x0..x1, y0..y1 (inclusive, clipped to the screen) in
// `now`: for what the measuring calls cannot tell (text, the box, the
// volume bar). Also works outside measuring.
void damage_note(int x0, int y0, int x1, int y1);

// Marks the same pixels as repainted in this frame only (`mask`), for what
// changed or moved away without being measured; call before damage_begin.
void damage_add(int x0, int y0, int x1, int y1);

// Starts composing a frame on the locked screen: everything when whole (or
// when the frame before is not known), else the tiles of `now`, of
// `before` and of damage_add. In them bg is copied into the screen and
// the maps are cleared; from here on writes are clipped to them, until
// damage_end. `before` becomes `now`.
void damage_begin(bool whole);

// The screen no longer shows the frame composed last (a new video mode at
// the same size blanks it): the next frame repaints it whole.
void damage_forget();

// Ends the frame: lists the repainted rectangles for the presenter (at
// most screen_context::max_changed of them, or all_changed) and stops
// clipping.
void damage_end();

// While on, in a frame that repaints part of the screen, every write to
// the screen and the maps keeps to the repainted tiles: for drawing what
// was not measured.
void damage_clip(bool on);

// Clears the maps in the repainted tiles again (all of them on a whole
// frame).
void damage_clear_maps();

// The runs of row y that the frame repaints, as pairs (first, last column);
// returns how many; none when the frame repaints everything.
int damage_row_runs(int y, const int32_t **runs);

// Whether pixel (x, y) is repainted in this frame (always outside a frame).
bool damage_covers(int x, int y);

// Whether clipped drawing inside pixels x0..x1, y0..y1 (inclusive) could
// change anything: some tile under them is repainted, or nothing clips.
bool damage_touches(int x0, int y0, int x1, int y1);

// Objects: what object slot draws between damage_object_begin(slot) and
// damage_object_end while measuring is compared call by call with what it
// drew in the frame before. Only when that differs (or it was not drawn
// then) are its tiles of both frames repainted; an object that drew the
// same as before leaves the screen as it is. One not measured this frame
// but the frame before has its old tiles repainted.
void damage_object_begin(int slot);
void damage_object_end();

// While composing: whether object slot is to be drawn (some tile of it is
// repainted, or the frame repaints everything), and whether it changed: a
// changed object draws only inside its repainted tiles, an unchanged one
// is drawn clipped to the repainted tiles (damage_clip).
bool damage_object_shows(int slot);
bool damage_object_changed(int slot);

// Whether the calls that follow are being measured, not drawn.
bool damage_measuring();

// Frees the buffers and returns the drawing state to its start-up values
// (no metrics, no buffers, spal the source palette).
void draw_reset();

// isqrt[i] = floor(sqrt(i)) for i = 0..32767 (181 at the end), a constant
// table.
extern const std::array<int32_t, 32768> isqrt;

// One corner of a shape. x, y are model coordinates already scaled to the
// window; sx, sy the screen position its draw routine last gave it.
struct shape_point {
  float x, y;          // model coordinates, y downward
  int32_t sx, sy;      // screen position in pixels
  int32_t pend_body;   // butterfly only: still to be placed for the body
  int32_t pend_wing;   // butterfly only: still to be placed for a wing
};

// Truncates toward zero to a pixel coordinate. Values past +-2^30 (far off
// any screen) are held there, and NaN gives 0, so no conversion overflows.
inline int32_t trunc_px(double v) {
  if (v >= 1073741824.0) return 1073741824;
  if (v <= -1073741824.0) return -1073741824;
  if (v != v) return 0;
  return (int32_t)v;
}

// Allocation used for the buffers (freed with free); tests replace it to
// make one fail.
extern void *(*render_alloc)(size_t bytes);

// Resets the drawing state, derives the metrics, fills the palettes,
// allocates the buffers and makes the night sky. Returns 1, or 0 after printing
// "Out of memory" (also for sizes whose buffers would not fit 32-bit
// indices) or "Screen surface narrower than the window" (no screen, or a
// pitch below sw pixels). Blocks already allocated stay for render_shut.
int render_init();

// render_init for the screen's new size, keeping the palettes as the show
// has made them (the ground's colour, a sunset's darkening): metrics,
// layout and buffers are new, bg holds the night sky. Returns as
// render_init does.
int render_resize();

// Frees the layer block, bg and skyrgb, each only if allocated.
void render_shut();

// Fills the triangle a, b, c (only sx, sy are read): rows from the top corner
// through the row above the bottom corner, spans with both ends included.
void ph_poly(const shape_point *a, const shape_point *b, const shape_point *c,
             uint16_t colour, int layer, int id);

// Fills the disc of radius r around (cx, cy): rows cy - r + 1 .. cy + r - 1,
// each 2 * w pixels from cx - w, w = floor(sqrt(r * r - d * d)).
void circle(int cx, int cy, int r, uint16_t colour, int layer, int id);

// Paints outline colour 0 on every screen pixel whose layer differs from one
// of its compared neighbours (inner pixels do not compare the one above).
// With layout.outline = k > 1 the outline is k pixels wide on each side of
// an edge: every pixel within a disc of radius k - 1 of such a pixel is
// painted too, so outlines reach k pixels outside what a shape covers.
void render_edges();

// The same inside box = {left, right, top, bottom} (inclusive, on screen),
// also visiting the row under it; a bottom at or past sye - 1 is set to sye.
// Wide outlines compare the layers up to outline pixels outside the box.
void render_edge_zone(int32_t *box);

// Builds skyrgb (the night sky, with noise from rand) and paints it into bg.
void create_bg();

// Repaints bg with the night sky blended toward the day sky, t = 0..256.
void sunrise(int t);

// Remaps pal from spal and the captions' skytxtpal at brightness t / 256
// and repaints bg with the day sky at that brightness.
void sunset(int t);

// Draws the sun centred at (x, y), in pixels, with radius r: its eight rays
// (rays: 32 corners, 4 a ray, model x, y around the origin; sx, sy are
// written) turned by angle, and its disc. pal[2], layer 1, hit_sun.
void render_sun(shape_point *rays, int x, int y, int r, float angle);
