// The scene's vector shapes and the volume bar. All geometry is single
// precision in the order the products are written; sines and cosines are
// taken in double precision and stored as floats.
#include "draw/shapes.h"

#include <cmath>


// ---------------------------------------------------------------- tables

// The stalk grows from the foot (0, 1) upward; the stem's top edge runs from
// point 13 to point 12, and two leaves fan out from points 6 and 8.
const int32_t stalk_pts[22][2] = {
    {-16, 0},    {16, 0},     {16, -48},   {-16, -48},  {8, -88},
    {-24, -88},  {0, -120},   {-24, -136}, {-48, -112}, {-56, -160},
    {-32, -176}, {-56, -200}, {-32, -216}, {-56, -216}, {0, -152},
    {16, -160},  {24, -152},  {24, -136},  {-88, -120}, {-96, -112},
    {-96, -104}, {-88, -96},
};
// Listed from the foot up because draw_stalk fills a prefix of this list: moving a row changes the
// order in which the stalk grows.
const int32_t stalk_polys[18][3] = {
    {0, 1, 2},  {0, 3, 2},   {2, 4, 3},    {3, 5, 4},    {4, 6, 5},
    {5, 6, 7},  {5, 8, 7},   {8, 9, 7},    {9, 10, 7},   {9, 11, 10},
    {10, 12, 11}, {11, 13, 12}, {6, 14, 15}, {6, 15, 16}, {6, 16, 17},
    {8, 18, 19}, {8, 19, 20}, {8, 20, 21},
};

const int32_t petal_pts[9][2] = {
    {-16, 0}, {16, 0}, {16, -48}, {-16, -48}, {32, -32},
    {12, -32}, {-32, -32}, {-12, -32}, {0, -56},
};
// Two triangles make the rectangle 0..3, two more each side flap, the last the tip. The flaps'
// inner corners at x = 12 and -12 lie inside the rectangle's edges at 16 and -16, so the parts
// overlap and leave no seam.
const int32_t petal_polys[7][3] = {
    {0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {5, 4, 2}, {0, 6, 7}, {6, 3, 7}, {3, 8, 2},
};

// Five spikes, not quite symmetric: the lower ones end at x = -72 and 64.
const int32_t star_pts[10][2] = {
    {-24, -32}, {24, -32}, {0, -104}, {-88, -32}, {-40, 8},
    {88, -32},  {40, 8},   {-72, 80}, {0, 32},    {64, 80},
};
// The first five are the spikes; the last three fan out from point 1 to fill the pentagon 0, 1, 6,
// 8, 4 between them.
const int32_t star_polys[8][3] = {
    {0, 1, 2}, {0, 3, 4}, {1, 5, 6}, {4, 7, 8},
    {6, 8, 9}, {4, 1, 0}, {8, 1, 6}, {8, 1, 4},
};

// Left wing 0..6, right wing 7..13, the wings' diamonds 14..61, body 62..65.
const int32_t bf_pts[66][2] = {
    {-48, -104}, {-88, -64}, {-8, -64},  {-56, -32}, {-8, -8},   {-80, -8},
    {-40, 24},   {0, -64},   {40, -104}, {80, -64},  {48, -32},  {0, -8},
    {72, -8},    {32, 24},   {-48, -96}, {-56, -88}, {-48, -80}, {-40, -88},
    {-36, -84},  {-44, -76}, {-36, -68}, {-28, -76}, {-60, -84}, {-52, -76},
    {-60, -68},  {-68, -76}, {40, -96},  {32, -88},  {40, -80},  {48, -88},
    {28, -84},   {36, -76},  {28, -68},  {20, -76},  {44, -76},  {52, -84},
    {60, -76},   {52, -68},  {-40, 16},  {-28, 4},   {-40, -8},  {-52, 4},
    {32, 16},    {44, 4},    {32, -8},   {20, 4},    {48, 0},    {40, -8},
    {48, -16},   {56, -8},   {16, 0},    {24, -8},   {16, -16},  {8, -8},
    {-24, 0},    {-32, -8},  {-24, -16}, {-16, -8},  {-56, 0},   {-48, -8},
    {-56, -16},  {-64, -8},  {-8, -72},  {0, -72},   {0, 0},     {-8, 0},
};
const int32_t bf_body_polys[2][3] = {{62, 63, 64}, {64, 62, 65}};
const int32_t bf_lwing_polys[5][3] = {
    {0, 1, 2}, {1, 3, 2}, {3, 4, 2}, {3, 5, 4}, {5, 6, 4},
};
const int32_t bf_rwing_polys[5][3] = {
    {7, 8, 9}, {9, 10, 7}, {11, 7, 10}, {11, 12, 10}, {11, 13, 12},
};
// Two triangles a diamond. Neither pattern list shares a point with the other wing or with the
// body. That matters because wing_polys places each point once a draw, and the two wings are
// squeezed by different factors.
const int32_t bf_lptrn_polys[12][3] = {
    {14, 15, 16}, {16, 17, 14}, {18, 19, 20}, {20, 21, 18},
    {22, 23, 24}, {22, 25, 24}, {38, 39, 40}, {38, 41, 40},
    {54, 55, 56}, {54, 57, 56}, {58, 59, 60}, {60, 61, 58},
};
const int32_t bf_rptrn_polys[12][3] = {
    {26, 27, 28}, {28, 29, 26}, {30, 31, 32}, {32, 33, 30},
    {34, 35, 36}, {34, 37, 36}, {42, 43, 44}, {42, 45, 44},
    {46, 47, 48}, {46, 49, 48}, {50, 51, 52}, {52, 53, 50},
};

// The draw routines write sx and sy into these shared points, so a shape must be placed and filled
// before the next one of its kind is begun.
shapes_state shapes;

void shapes_reset() { shapes = shapes_state{}; }

// ---------------------------------------------------------------- helpers

// base + trunc(offset), held to the int32 range: a position handed in far
// off screen moves further off instead of wrapping around.
static inline int32_t at(int base, double offset) {
  // Summed in 64 bits, since the offset alone can reach 2^30: base 2000000000 plus 1073741824
  // would wrap an int32 and is held at 2147483647 instead.
  int64_t v = (int64_t)base + trunc_px(offset);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Sets the model coordinates and nothing else; sx, sy and the pending flags are left for the draw
// routines. The shared N makes the compiler reject tables of unequal length.
template <size_t N>
static void scale_points(shape_point (&dst)[N], const int32_t (&src)[N][2],
                         float fx, float fy) {
  for (size_t i = 0; i < N; i++) {
    dst[i].x = fx * (float)src[i][0];
    dst[i].y = fy * (float)src[i][1];
  }
}

// Reads the corners' sx and sy as they stand, so all of them must be placed before the call.
template <size_t N>
static void fill_polys(shape_point *pts, const int32_t (&polys)[N][3],
                       uint16_t colour, int layer, int id) {
  for (size_t k = 0; k < N; k++)
    ph_poly(&pts[polys[k][0]], &pts[polys[k][1]], &pts[polys[k][2]], colour,
            layer, id);
}

// Cell images: a one-pixel white margin around black; the empty cell's black
// is only a one-pixel frame.
static void build_volume_cells() {
  // The colours are copied out of pal here, so pal must be filled first, and a later change of pal
  // does not reach the cells until they are built again.
  bool large = draw.layout.bigtext;
  int w = large ? 8 : 6, h = large ? 16 : 8;
  uint16_t white = draw.pal[4], black = draw.pal[0];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // In a 6 x 8 cell the filled image is a black block of 4 x 6; the empty one is the outline
      // of that block around 2 x 4 white pixels.
      bool margin = x == 0 || x == w - 1 || y == 0 || y == h - 1;
      bool frame = x == 1 || x == w - 2 || y == 1 || y == h - 2;
      shapes.volon[y * w + x] = margin ? white : black;
      shapes.voloff[y * w + x] = margin ? white : frame ? black : white;
    }
}

// ---------------------------------------------------------------- set-up

int shapes_init() {
  // Shapes are sized by the layout's unit: the screen's width when it is
  // no wider than 4:3, else the width of a 4:3 screen of its height.
  float w = (float)draw.layout.unit;
  // Stalks rise with a stage taller than 4:3; their width, the leaves'
  // reach and the heads stay as wide as the screen allows.
  float b = w * 0.00125f, a = b * 0.7f, up = b * draw.layout.stalkrise;
  // At unit 320 on a 4:3 screen b and up are 0.4 and a is 0.28, so the foot, 32 model units wide,
  // comes to about 9 pixels and the height of 216 to about 86.
  scale_points(shapes.stalk, stalk_pts, a, up);
  // The middle of the stem's top edge: points 13 and 12 have x = -56 and -32, halfway is -44, and
  // -44 * 0.7 = -30.8 takes in the narrower x scale a. It must follow if those points or the 0.7
  // change.
  shapes.stopx = b * -30.8f;
  shapes.stopy = up * -216.0f;
  float e = w * 0.0010526315f;
  scale_points(shapes.petal, petal_pts, e, e);
  float f = w * 0.0009765625f;
  scale_points(shapes.star, star_pts, f, f);
  shapes.starmax = (int)((double)shapes.star[5].x * 0.7);

  float m = w * 0.00083333335f;
  scale_points(shapes.bfly, bf_pts, m, m);
  // Taken from the scaled small butterfly, so this has to come after scale_points has filled bfly.
  for (int i = 0; i < 66; i++) {
    shapes.bbfly[i].x = shapes.bfly[i].x * 0.6f;
    shapes.bbfly[i].y = shapes.bfly[i].y * 0.6f;
  }

  float c = w * 0.0625f;
  // The radii are cut to whole pixels before the centres are derived from them, so each disc,
  // centred its own radius above y = 0, rests on that line exactly.
  shapes.clr1 = (float)(int)c;
  shapes.clr2 = (float)(int)(c * 0.8f);
  shapes.clr3 = (float)(int)(c * 0.7f);
  shapes.clox1 = 0;
  shapes.cloy1 = -shapes.clr1;
  // With radii 20, 16 and 14 the side discs are centred at x = -16 / 2 - 20 = -28 and 14 / 2 + 20
  // = 27, so each overlaps the middle disc.
  shapes.clox2 = shapes.clr2 * -0.5f - shapes.clr1;
  shapes.cloy2 = -shapes.clr2;
  shapes.clox3 = shapes.clr3 * 0.5f + shapes.clr1;
  shapes.cloy3 = -shapes.clr3;
  // Runs between the centres of the side discs, corners in order around the rectangle: draw_cloud
  // splits it along the diagonal 0-2 and relies on that order.
  const float base[4][2] = {{shapes.clox2, -shapes.clr2}, {shapes.clox3, -shapes.clr2}, {shapes.clox3, 0}, {shapes.clox2, 0}};
  for (int i = 0; i < 4; i++) {
    shapes.cloudbot[i].x = base[i][0];
    shapes.cloudbot[i].y = base[i][1];
  }

  build_volume_cells();
  return 1;
}

void shapes_shut() {}

// ---------------------------------------------------------------- plants

screen_pos draw_stalk(float sway, float scale, int x, int y, uint16_t colour,
                      int layer, int id, int count) {
  float c = (float)std::cos((double)sway), s = (float)std::sin((double)sway);
  float fx = (float)x, fy = (float)y;
  // The rotated coordinate is truncated to whole model units before scaling.
  auto place = [&](float px, float py, int32_t &ox, int32_t &oy) {
    // With a rotated coordinate of 10.7, scale 1.5 and x = 100 this gives 10 * 1.5 + 100 = 115,
    // where scaling first would give 116.
    ox = trunc_px((float)trunc_px(c * px - s * py) * scale + fx);
    oy = trunc_px(fy + (float)trunc_px(c * py + s * px) * scale);
  };
  // All 22 corners are placed even when count is small; the fill loop below merely picks how many
  // triangles show.
  for (shape_point &p : shapes.stalk) place(p.x, p.y, p.sx, p.sy);
  // Keeps the loop inside stalk_polys; a count of zero or less draws nothing, yet the top is still
  // returned.
  if (count > 18) count = 18;
  for (int k = 0; k < count; k++)
    ph_poly(&shapes.stalk[stalk_polys[k][0]], &shapes.stalk[stalk_polys[k][1]],
            &shapes.stalk[stalk_polys[k][2]], colour, layer, id);
  screen_pos top;
  // Uses the same rounding as the corners, so a head put there moves in step with the stem as it
  // sways.
  place(shapes.stopx, shapes.stopy, top.x, top.y);
  return top;
}

// Four separate tests rather than else branches: on a fresh box one point has to set both the left
// and the right side, and both the top and the bottom.
void setpetalminmax(int32_t *box, const shape_point *point) {
  if (point->sx < box[0]) box[0] = point->sx;
  if (point->sx > box[1]) box[1] = point->sx;
  if (point->sy < box[2]) box[2] = point->sy;
  if (point->sy > box[3]) box[3] = point->sy;
}

// Rotation keeps a corner's distance from the foot, and no point of a triangle is farther out than
// its corners, so the longest corner distance holds for any direction. At unit 320 with both
// factors 1 it is the tip: 56 * 0.3368 = 18.9, returned as 19.
int petal_reach(float xs, float ys) {
  double reach = 0;
  for (const shape_point &p : shapes.petal) {
    double d = std::sqrt((double)(p.x * xs) * (p.x * xs) + (double)(p.y * ys) * (p.y * ys));
    if (d > reach) reach = d;
  }
  return (int)std::ceil(reach);
}

void draw_petal(int32_t *box, float ca, float sa, float xs, float ys, int px,
                int py, uint16_t colour, int layer, int id) {
  for (shape_point &p : shapes.petal) {
    // xs and ys stretch the petal along its own axes, before the turn. As y runs downward, a
    // positive angle turns it clockwise: the tip, straight up at angle 0, points right at pi/2.
    p.sx = at(px, (ca * p.x) * xs - (sa * p.y) * ys);
    p.sy = at(py, (ca * p.y) * ys + (sa * p.x) * xs);
  }
  // Starts inside out, so the first corner that lies on the screen replaces all four sides.
  if (box) {
    box[0] = the_screen().w;
    box[1] = -1;
    box[2] = the_screen().h;
    box[3] = -1;
  }
  for (const auto &t : petal_polys) {
    const shape_point *a = &shapes.petal[t[0]], *b = &shapes.petal[t[1]], *c = &shapes.petal[t[2]];
    if (box) {
      setpetalminmax(box, a);
      setpetalminmax(box, b);
      setpetalminmax(box, c);
    }
    ph_poly(a, b, c, colour, layer, id);
  }
}

void draw_flower(flower_rec *flower, int cx, int cy, int layer, int headid,
                 uint16_t petalcolour, uint16_t headcolour) {
  // headr has 8 fraction bits, dropped here: 5120 is 20 pixels, which puts the petal feet 19 from
  // the centre, just under the rim of the head.
  float h = (float)(flower->headr >> 8) * 0.95f;
  float a = 0.0f;
  for (petal_rec &p : flower->petals) {
    if (p.attached) {
      p.angle = a;
      p.cosa = (float)std::cos((double)a);
      p.sina = (float)std::sin((double)a);
      p.ox = h * p.sina;
      p.oy = (-h) * p.cosa;
      p.px = at(cx, p.ox);
      p.py = at(cy, p.oy);
      // Adding pi negates the cosine, so wid is 1 - amp * cos(phase), a quarter turn out of step
      // with len. With amp 0.5, phase 0 gives len 1 and wid 0.5, and phase pi/2 gives len 1.5 and
      // wid 1. Without the wobble flag the stored factors are used unchanged.
      if (p.wobbling) {
        p.len = (float)(p.amp * std::sin((double)p.phase) + 1.0);
        p.wid = (float)(p.amp * std::cos(p.phase + 3.14159265) + 1.0);
      }
      // A negative factor would flip the petal to point inward across the head. A petal skipped
      // here still has its angle and position recorded.
      if (p.wid > 0)
        draw_petal(nullptr, p.cosa, p.sina, flower->scale * p.len,
                   flower->scale * p.wid, p.px, p.py, petalcolour, layer,
                   p.id & 0xFF);
    }
    // Advances past missing petals too, so the remaining ones keep their directions.
    a += 0.7853982f;
  }
  // Drawn last to cover the petals' feet. Head and petals share a layer, so no outline falls
  // between them, while their identifiers still tell them apart.
  circle(cx, cy, flower->headr >> 8, headcolour, layer, headid);
}

void draw_star(float size, float angle, int x, int y, uint16_t colour, int layer) {
  float c = (float)std::cos((double)angle), s = (float)std::sin((double)angle);
  for (shape_point &p : shapes.star) {
    p.sx = at(x, (c * p.x - s * p.y) * size);
    p.sy = at(y, (c * p.y + s * p.x) * size);
  }
  fill_polys(shapes.star, star_polys, colour, layer, 0);
}

// ---------------------------------------------------------------- butterfly

// Places the still pending corners of one wing triangle list and fills it.
template <size_t N>
static void wing_polys(shape_point *pts, const int32_t (&polys)[N][3], float c,
                       float s, float wf, int x, int y, uint16_t colour,
                       int layer, int id) {
  for (const auto &t : polys) {
    for (int i : t) {
      shape_point &p = pts[i];
      // Triangles share corners, so the flag saves placing one twice. The caller must raise it
      // before each draw, or the corner keeps its position from the draw before.
      if (!p.pend_wing) continue;
      p.pend_wing = 0;
      // wf acts on the model x before the tilt, so the wing narrows toward the body's axis at x =
      // 0; a negative wf folds it over to the other side.
      p.sx = at(x, (c * p.x) * wf - s * p.y);
      p.sy = at(y, (s * p.x) * wf + c * p.y);
    }
    ph_poly(&pts[t[0]], &pts[t[1]], &pts[t[2]], colour, layer, id);
  }
}

void draw_bf_leftwing(float c, float s, float wf, int x, int y, int layer,
                      int id, uint16_t wingcolour, uint16_t patterncolour,
                      shape_point *points) {
  // The pattern has the wing's layer and identifier, so it shows only because it is filled after
  // the wing.
  wing_polys(points, bf_lwing_polys, c, s, wf, x, y, wingcolour, layer, id);
  wing_polys(points, bf_lptrn_polys, c, s, wf, x, y, patterncolour, layer, id);
}

void draw_bf_rightwing(float c, float s, float wf, int x, int y, int layer,
                       int id, uint16_t wingcolour, uint16_t patterncolour,
                       shape_point *points) {
  wing_polys(points, bf_rwing_polys, c, s, wf, x, y, wingcolour, layer, id);
  wing_polys(points, bf_rptrn_polys, c, s, wf, x, y, patterncolour, layer, id);
}

void draw_butterfly(float tilt, float wing, int x, int y, int layer,
                    int leftlayer, int id, uint16_t bodycolour,
                    uint16_t wingcolour, uint16_t patterncolour, int big) {
  shape_point *pts = big ? shapes.bbfly : shapes.bfly;
  float c = (float)std::cos((double)tilt), s = (float)std::sin((double)tilt);
  // Raised for every point on each call, because the tables are reused by all butterflies of one
  // size.
  for (int i = 0; i < 66; i++) pts[i].pend_body = pts[i].pend_wing = 1;
  for (const auto &t : bf_body_polys) {
    for (int i : t) {
      shape_point &p = pts[i];
      if (!p.pend_body) continue;
      p.pend_body = 0;
      p.sx = at(x, c * p.x - s * p.y);
      p.sy = at(y, c * p.y + s * p.x);
    }
    ph_poly(&pts[t[0]], &pts[t[1]], &pts[t[2]], bodycolour, layer, id);
  }
  // The wing drawn second, squeezed by 0.8 more, lies over the first.
  float second = wing - 0.8f;
  // A tilt of exactly 0 takes the second branch. With wing = 1 the second wing gets 0.2; with wing
  // = 0.5 it gets -0.3 and is folded over. Each wing keeps its own layer in both branches, so
  // swapping the drawing order does not swap the layers.
  if (tilt > 0) {
    draw_bf_leftwing(c, s, wing, x, y, leftlayer, id, wingcolour, patterncolour, pts);
    draw_bf_rightwing(c, s, second, x, y, layer, id, wingcolour, patterncolour, pts);
  } else {
    draw_bf_rightwing(c, s, wing, x, y, layer, id, wingcolour, patterncolour, pts);
    draw_bf_leftwing(c, s, second, x, y, leftlayer, id, wingcolour, patterncolour, pts);
  }
}

// ---------------------------------------------------------------- cloud

void draw_cloud(float angle, int cx, int cy, float dist, float size,
                uint16_t colour, int layer, int id) {
  float c = (float)std::cos((double)angle), s = (float)std::sin((double)angle);
  // A quarter turn back makes angle 0 straight above the centre, at (cx, cy - dist). Turning the
  // shape by the same angle keeps its base facing the centre all the way round.
  float a = angle - 1.5707964f;
  int bx = at(cx, (double)dist * std::cos((double)a));
  int by = at(cy, (double)dist * std::sin((double)a));
  auto place = [&](float mx, float my, int32_t &ox, int32_t &oy) {
    ox = at(bx, (size * mx) * c - (size * my) * s);
    oy = at(by, (size * my) * c + (size * mx) * s);
  };
  const float disc[3][3] = {{shapes.clox1, shapes.cloy1, shapes.clr1}, {shapes.clox2, shapes.cloy2, shapes.clr2}, {shapes.clox3, shapes.cloy3, shapes.clr3}};
  for (const auto &d : disc) {
    int32_t px, py;
    place(d[0], d[1], px, py);
    // Discs and base share one layer and one identifier, so the cloud is outlined and hit as a
    // single shape.
    circle(px, py, trunc_px(size * d[2]), colour, layer, id);
  }
  for (shape_point &p : shapes.cloudbot) place(p.x, p.y, p.sx, p.sy);
  ph_poly(&shapes.cloudbot[0], &shapes.cloudbot[1], &shapes.cloudbot[2], colour, layer, id);
  ph_poly(&shapes.cloudbot[0], &shapes.cloudbot[2], &shapes.cloudbot[3], colour, layer, id);
}

// ---------------------------------------------------------------- volume

void draw_volume(int volume, int below) {
  bool large = draw.layout.bigtext;
  int z = draw.layout.textscale;  // cells grow with the text, pixel by pixel
  int w = large ? 8 : 6, h = large ? 16 : 8;
  // 132 is 16 cells of 8 plus 4, and 100 is 16 cells of 6 plus 4, so 4 columns times the zoom stay
  // free at the right. On a screen 640 wide with large cells at zoom 1 the bar covers columns
  // 508..635.
  int left = the_screen().w - (large ? 132 : 100) * z, top = below + 4 * z;
  int vol = volume;
  // The loops below write pixels directly instead of going through the primitives that mark tiles,
  // so the bar has to report its own rectangle, last column and row included.
  if (draw.damage.measuring) return damage_note(left, top, left + 16 * w * z - 1, top + h * z - 1);
  uint16_t *pixels = the_screen().pixels;
  // A window too small for the bar gets the part that fits.
  for (int i = 0; i < 16; i++) {
    // A volume of 0 or less shows every cell empty, 16 or more every cell filled.
    const uint16_t *cell = i < vol ? shapes.volon : shapes.voloff;
    // Rows are checked against the bottom of the screen alone, so top must not be negative.
    for (int y = 0; y < h * z && top + y <= draw.sye; y++) {
      uint16_t *row = pixels + (size_t)(top + y) * draw.rs;
      for (int x = 0; x < w * z; x++) {
        int col = left + w * z * i + x;
        // Dividing by the zoom repeats each cell pixel: at zoom 2, x = 0 and 1 both read column 0,
        // giving blocks of 2 x 2.
        if (col >= 0 && col <= draw.sxe) row[col] = cell[(y / z) * w + x / z];
      }
    }
  }
}
