// The scene's vector shapes: stalks, petals, flower heads and stars,
// butterflies and clouds, and the volume bar. Tables are in model units (x to
// the right, y downward, shapes pointing up); shapes_init scales them once to
// the layout's unit (the window width on a 4:3 screen), the draw routines
// rotate and place them every frame.
#pragma once

#include <cstdint>

#include "draw/render.h"

constexpr int npetals = 8;  // petals per flower

// A flower as the scene keeps it; the shapes read it and write the drawing
// fields of its petals back. Petal i points in direction i*pi/4.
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

// Shape tables: points are (x, y) in model units, triangles index the points.
extern const int32_t stalk_pts[22][2];
extern const int32_t stalk_polys[18][3];  // foot upward; 12..14 and 15..17 are the leaves
extern const int32_t petal_pts[9][2];     // foot at the origin, 64 across, 56 long
extern const int32_t petal_polys[7][3];
extern const int32_t star_pts[10][2];
extern const int32_t star_polys[8][3];
extern const int32_t bf_pts[66][2];
extern const int32_t bf_body_polys[2][3];
extern const int32_t bf_lwing_polys[5][3];
extern const int32_t bf_rwing_polys[5][3];
extern const int32_t bf_lptrn_polys[12][3];
extern const int32_t bf_rptrn_polys[12][3];

// The tables scaled to the layout's unit: the shapes' state, remade by
// shapes_init. sx, sy of the points hold the last draw call's screen
// positions.
struct shapes_state {
  shape_point stalk[22], petal[9], star[10];
  shape_point bfly[66];   // small butterflies
  shape_point bbfly[66];  // big butterflies (0.6 of the small ones)

  float stopx, stopy;  // scaled stalk top (centre of the stem's top edge)
  int starmax;         // trunc(star[5].x * 0.7): 19 at unit 320

  // Cloud: three discs resting on y = 0 and a flat base between them.
  float clox1, cloy1, clox2, cloy2, clox3, cloy3;  // disc centres
  float clr1, clr2, clr3;                          // disc radii (20, 16, 14 at unit 320)
  shape_point cloudbot[4];                         // the base rectangle

  // Volume bar cells: 6 x 8 for the small text, else 8 x 16; rows back to
  // back. The bar draws them zoomed by the layout's text scale.
  uint16_t volon[128], voloff[128];  // filled and empty cell
};
extern shapes_state shapes;

// Returns the scaled tables to their start-up values (all zero).
void shapes_reset();

// Scales every table to the layout's unit (sw on a 4:3 screen) and builds
// the volume cells from pal; returns 1.
int shapes_init();

// Nothing to free; kept for the exit handler's symmetry.
void shapes_shut();

// A pixel position on screen.
struct screen_pos {
  int32_t x, y;
};

// Draws the first count stalk triangles (at most 18) rotated by sway, scaled
// by scale, foot at (x, y); returns where the stalk's top is (the head goes
// there), whatever count is.
screen_pos draw_stalk(float sway, float scale, int x, int y, uint16_t colour,
                      int layer, int id, int count);

// Draws one petal with direction (ca, sa), model x scaled by xs and y by ys,
// foot at (px, py). box (null or {left, right, top, bottom}) receives the
// bounding box of its screen corners, unclipped.
void draw_petal(int32_t *box, float ca, float sa, float xs, float ys, int px,
                int py, uint16_t colour, int layer, int id);

// Widens box {left, right, top, bottom} to include point's sx, sy.
void setpetalminmax(int32_t *box, const shape_point *point);

// The farthest, in whole pixels rounded up, that a petal drawn with factors
// xs and ys reaches from its foot, at any direction.
int petal_reach(float xs, float ys);

// Draws a flower's attached petals (each with its own id) and its head
// (headid) around (cx, cy); writes each drawn petal's angle, cosa, sina, ox,
// oy, px, py (and len, wid while it wobbles) back into the record.
void draw_flower(flower_rec *flower, int cx, int cy, int layer, int headid,
                 uint16_t petalcolour, uint16_t headcolour);

// Draws a star of the given size and rotation centred at (x, y), id 0.
void draw_star(float size, float angle, int x, int y, uint16_t colour, int layer);

// Draws a butterfly with its foot at (x, y): body and right wing on layer,
// left wing on leftlayer, all with id; big selects bbfly over bfly.
void draw_butterfly(float tilt, float wing, int x, int y, int layer,
                    int leftlayer, int id, uint16_t bodycolour,
                    uint16_t wingcolour, uint16_t patterncolour, int big);

// One wing with its pattern; c, s are cos and sin of the tilt, wf squeezes
// the model x. Only draw_butterfly calls these.
void draw_bf_leftwing(float c, float s, float wf, int x, int y, int layer,
                      int id, uint16_t wingcolour, uint16_t patterncolour,
                      shape_point *points);
void draw_bf_rightwing(float c, float s, float wf, int x, int y, int layer,
                       int id, uint16_t wingcolour, uint16_t patterncolour,
                       shape_point *points);

// Draws a cloud at polar angle on the circle of radius dist around (cx, cy),
// its base toward the centre, scaled by size.
void draw_cloud(float angle, int cx, int cy, float dist, float size,
                uint16_t colour, int layer, int id);

// Copies the 16 volume cells into the screen's top-right corner (volon for
// cells below volume, 0..16), 4 rows (times the text zoom) under row
// `below`: the scene passes the caption line's last row + 1, so that the bar
// never covers a caption. Touches neither layers nor click.
void draw_volume(int volume, int below = 0);
