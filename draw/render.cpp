// Drawing buffers and palettes, the triangle and disc rasteriser, edge
// outlining, and the sky and the sun.
#include "draw/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>


draw_state draw;

// floor(sqrt(i)) counted up at compile time: the root steps on where the
// next square begins.
static constexpr std::array<int32_t, 32768> make_isqrt() {
  std::array<int32_t, 32768> t{};
  int32_t r = 0;
  for (int32_t i = 0; i < 32768; i++) {
    if ((r + 1) * (r + 1) <= i) r++;
    t[i] = r;
  }
  return t;
}
constexpr std::array<int32_t, 32768> isqrt = make_isqrt();

void *(*render_alloc)(size_t bytes) = malloc;

// The source palette. 6..18 are greys 304 - 16 * index; 25..55 are unused
// by any drawing but kept so the table matches the palette's full layout.
static const uint8_t source_palette[56][3] = {
    {0, 0, 0},       {0, 0, 0},       {255, 255, 0},   {64, 255, 64},
    {255, 255, 255}, {224, 224, 224}, {208, 208, 208}, {192, 192, 192},
    {176, 176, 176}, {160, 160, 160}, {144, 144, 144}, {128, 128, 128},
    {112, 112, 112}, {96, 96, 96},    {80, 80, 80},    {64, 64, 64},
    {48, 48, 48},    {32, 32, 32},    {16, 16, 16},    {0, 0, 0},
    {64, 255, 255},  {255, 32, 32},   {238, 187, 0},   {255, 255, 187},
    {160, 0, 160},   {1, 6, 8},       {1, 6, 8},       {2, 12, 15},
    {3, 18, 23},     {3, 24, 31},     {4, 30, 38},     {5, 36, 46},
    {6, 42, 54},     {7, 48, 61},     {8, 54, 69},     {9, 60, 77},
    {10, 66, 84},    {10, 72, 92},    {11, 78, 100},   {12, 84, 107},
    {13, 90, 115},   {14, 95, 123},   {15, 101, 130},  {16, 107, 138},
    {16, 113, 146},  {17, 119, 153},  {18, 125, 161},  {19, 131, 169},
    {20, 137, 176},  {21, 143, 184},  {22, 149, 192},  {23, 155, 199},
    {23, 161, 207},  {24, 167, 215},  {25, 173, 222},  {26, 179, 230},
};

// ---------------------------------------------------------------- helpers

static uint16_t map_rgb(int r, int g, int b) {
  return screen_colour(r, g, b);
}

static uint16_t *screen_pixels() { return the_screen().pixels; }

// Stores the eight bytes of a repeating pattern (its period dividing 8) over
// n bytes from p, n >= 1, in stores of 16, 8 or 4 bytes, or a short copy: the
// last store of a span at least one store long ends on its last byte,
// overlapping the one before, so no span ends in a byte-by-byte loop (most
// spans are short). The stores start at even offsets from p when n is even,
// so a 16-bit pattern stays in step.
static inline void fill_bytes(uint8_t *p, size_t n, uint64_t eight) {
  typedef uint64_t v2 __attribute__((vector_size(16)));
  const v2 sixteen = {eight, eight};
  const uint32_t four = (uint32_t)eight;
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) memcpy(p + i, &sixteen, 16);
    memcpy(p + n - 16, &sixteen, 16);
  } else if (n >= 8) {
    memcpy(p, &eight, 8);
    memcpy(p + n - 8, &eight, 8);
  } else if (n >= 4) {
    memcpy(p, &four, 4);
    memcpy(p + n - 4, &four, 4);
  } else {
    const uint8_t *first = (const uint8_t *)&eight;  // as the stores above lay the pattern
    for (size_t i = 0; i < n; i++) p[i] = first[i];
  }
}

// Stores colour into n pixels from p.
static inline void fill16(uint16_t *p, int n, uint16_t colour) {
  if (n > 0) fill_bytes((uint8_t *)p, 2 * (size_t)n, colour * 0x0001000100010001ull);
}

// Stores v into n bytes from p; memset where a call costs less than the
// stores (long spans).
static inline void fill8(uint8_t *p, int n, uint8_t v) {
  if (n >= 256) return (void)memset(p, v, n);
  if (n > 0) fill_bytes(p, (size_t)n, v * 0x0101010101010101ull);
}

// What one primitive paints with: the screen as it stands when it starts,
// and its colour, layer and identifier.
struct paint {
  uint16_t *px;
  int w;
  uint16_t colour;
  uint8_t layer, id;
};

static paint paint_of(uint16_t colour, int layer, int id) {
  const screen_context &s = the_screen();
  return {s.pixels, s.w, colour, (uint8_t)layer, (uint8_t)id};
}

static inline void fill_span(const paint &p, int y, int x0, int x1) {
  int n = x1 - x0 + 1;
  fill16(p.px + (size_t)y * draw.rs + x0, n, p.colour);
  size_t cell = (size_t)y * p.w + x0;
  fill8(draw.layers + cell, n, p.layer);
  fill8(draw.click + cell, n, p.id);
}

static void measure_mark(int x0, int y0, int x1, int y1);
static void measure_call(std::initializer_list<int32_t> args);
static void clipped_span(const paint &p, int y, int x0, int x1);

// Fills columns x0..x1 (already clipped, x0 <= x1) of row y: colour, layer
// and identifier. While measuring it marks the tiles instead, with the
// pixels around the span where an outline may fall (its width on each side).
static inline void span(const paint &p, int y, int x0, int x1) {
  if (draw.damage.measuring) {
    const int k = draw.layout.outline;
    return measure_mark(x0 - k, y - k, x1 + k, y + k);
  }
  if (draw.damage.clipping) return clipped_span(p, y, x0, x1);
  fill_span(p, y, x0, x1);
}

// ---------------------------------------------------------------- triangle

// Edge positions and slopes are 24.8 but held in 64 bits: with 32-bit corner
// coordinates a slope can reach 2^40. An edge is only ever stepped over rows
// of its own height, so a position moves at most |dx| * 256 <= 2^40 from its
// corner and never leaves 64 bits.
typedef int64_t fix;

static fix slope(const shape_point *p, const shape_point *q) {
  return ((fix)q->sx - p->sx) * 256 / ((fix)q->sy - p->sy);
}

static inline void poly_row(const paint &p, int y, fix l, fix r) {
  fix x0 = l >> 8, x1 = r >> 8;
  if (x0 < 0) x0 = 0;
  if (x1 > draw.sxe) x1 = draw.sxe;
  if (x0 <= x1) span(p, y, (int)x0, (int)x1);
}

static int64_t floor_div(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// While measuring, rows y0..y1-1 of a triangle (edges at l and r on row y0,
// stepping by ls and rs) are marked a group at a time instead of row by
// row: the rows of a group reach the same tile rows with the outline's
// width around them, so one rectangle from the group's leftmost column to
// its rightmost covers the tiles its rows would mark one by one. An edge is
// a straight line, so those columns are on the group's first or last row.
// (Only a sliver whose rows step sideways past one another marks a few
// tiles more; more repainted tiles never change a frame.)
static void measure_rows(int64_t y0, int64_t y1, fix l, fix ls, fix r, fix rs) {
  const int64_t k = draw.layout.outline, t = damage_tile;
  for (int64_t a = y0; a < y1;) {
    const int64_t below = (floor_div(a + k, t) + 1) * t - k, above = (floor_div(a - k, t) + 1) * t + k;
    const int64_t end = std::min(std::min(below, above), y1), last = end - 1;
    const fix la = l + ls * (a - y0), lb = l + ls * (last - y0);
    const fix ra = r + rs * (a - y0), rb = r + rs * (last - y0);
    const int64_t x0 = std::max<int64_t>(std::min(la, lb) >> 8, 0);
    const int64_t x1 = std::min<int64_t>(std::max(ra, rb) >> 8, draw.sxe);
    if (x0 <= x1) measure_mark((int)(x0 - k), (int)(a - k), (int)(x1 + k), (int)(last + k));
    a = end;
  }
}

// Rows y0..y1-1 of a triangle, 0 <= y0 and y1 <= the screen's height.
static void poly_rows(const paint &p, int64_t y0, int64_t y1, fix l, fix ls, fix r, fix rs) {
  if (draw.damage.measuring) return measure_rows(y0, y1, l, ls, r, rs);
  for (int64_t y = y0; y < y1; y++, l += ls, r += rs) poly_row(p, (int)y, l, r);
}

void ph_poly(const shape_point *a, const shape_point *b, const shape_point *c,
             uint16_t colour, int layer, int id) {
  if (draw.damage.measuring) measure_call({0, a->sx, a->sy, b->sx, b->sy, c->sx, c->sy, colour, layer, id});
  if (a->sy == b->sy && b->sy == c->sy) return;
  if (a->sx == b->sx && b->sx == c->sx) return;
  const shape_point *t = a, *m = b, *bt = c;
  if (m->sy < t->sy) std::swap(t, m);
  if (bt->sy < m->sy) std::swap(m, bt);
  if (m->sy < t->sy) std::swap(t, m);
  const paint pt = paint_of(colour, layer, id);
  const int h = the_screen().h;
  if (bt->sy < 0 || t->sy >= h) return;

  fix l, r, ls, rsl;
  int64_t y;
  if (t->sy == m->sy) {
    const shape_point *lc = t, *rc = m;
    if (rc->sx < lc->sx) std::swap(lc, rc);
    l = (fix)lc->sx * 256;
    ls = slope(lc, bt);
    r = (fix)rc->sx * 256;
    rsl = slope(rc, bt);
    y = t->sy;
  } else {
    fix stm = slope(t, m), stb = slope(t, bt);
    bool mleft = stm < stb;
    ls = mleft ? stm : stb;
    rsl = mleft ? stb : stm;
    l = r = (fix)t->sx * 256;
    if (m->sy < 0) {
      fix along = (fix)t->sx * 256 + stb * ((int64_t)m->sy - t->sy);
      if (mleft) r = along;
      else l = along;
    } else {
      y = t->sy;
      if (y < 0) {
        l += ls * -y;
        r += rsl * -y;
        y = 0;
      }
      if (y < m->sy) {
        const int64_t end = m->sy < h ? m->sy : h;
        poly_rows(pt, y, end, l, ls, r, rsl);
        l += ls * (end - y);
        r += rsl * (end - y);
        y = end;
        if (y >= h) return;
      }
    }
    if (m->sy == bt->sy) return;
    if (mleft) {
      l = (fix)m->sx * 256;
      ls = slope(m, bt);
    } else {
      r = (fix)m->sx * 256;
      rsl = slope(m, bt);
    }
    y = m->sy;
  }
  if (y < 0) {
    l += ls * -y;
    r += rsl * -y;
    y = 0;
  }
  const int64_t yend = bt->sy < h ? bt->sy : h;
  if (y < yend) poly_rows(pt, y, yend, l, ls, r, rsl);
}

// ---------------------------------------------------------------- disc

// Rows are independent and all get the same values, so drawing them top to
// bottom over the visible range gives the same pixels as pairing each upper
// row with its lower twin, and skips the rows off screen.
void circle(int cx, int cy, int r, uint16_t colour, int layer, int id) {
  if (draw.damage.measuring) measure_call({1, cx, cy, r, colour, layer, id});
  const paint pt = paint_of(colour, layer, id);
  if (r < 0 || (int64_t)cy + r < 0 || (int64_t)cy - r >= the_screen().h) return;
  int64_t y0 = (int64_t)cy - r + 1, y1 = (int64_t)cy + r - 1;
  if (y0 < 0) y0 = 0;
  if (y1 > draw.sye) y1 = draw.sye;
  int64_t rr = (int64_t)r * r;
  for (int64_t y = y0; y <= y1; y++) {
    int64_t d = y - cy;
    int64_t n = rr - d * d;
    int64_t w = n < 32768 ? isqrt[n] : (int64_t)std::sqrt((double)n);
    int64_t x0 = cx - w, x1 = cx + w;
    if (x0 < 0) x0 = 0;
    if (x1 > pt.w) x1 = pt.w;
    if (x0 < x1) span(pt, (int)y, (int)x0, (int)(x1 - 1));
  }
}

// ---------------------------------------------------------------- outlines

// Neighbour directions, as bits of a comparison set.
enum {
  nb_al = 1, nb_a = 2, nb_ar = 4, nb_l = 8,
  nb_r = 16, nb_bl = 32, nb_b = 64, nb_br = 128,
};
static const int nb_dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
static const int nb_dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The sets of the whole-screen pass. Inner pixels leave out the pixel above;
// the bottom row leaves out above-right, its right corner also above.
static const int set_inner = nb_al | nb_ar | nb_l | nb_r | nb_bl | nb_b | nb_br;
static const int set_top = nb_l | nb_r | nb_bl | nb_b | nb_br;
static const int set_left = nb_a | nb_ar | nb_r | nb_b | nb_br;
static const int set_right = nb_al | nb_a | nb_l | nb_bl | nb_b;
static const int set_bottom = nb_al | nb_a | nb_l | nb_r;
static const int set_topleft = nb_r | nb_b | nb_br;
static const int set_topright = nb_l | nb_bl | nb_b;
static const int set_bottomleft = nb_a | nb_ar | nb_r;
static const int set_bottomright = nb_al | nb_l;
// The last row of an edge zone compares all five above and beside it.
static const int set_zone_last = nb_al | nb_a | nb_ar | nb_l | nb_r;

// A byte of 1 for each non-zero byte of d, 0 for each zero one.
static inline uint64_t nonzero_bytes(uint64_t d) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return (((d & low7) + low7) | d) >> 7 & 0x0101010101010101ull;
}

// Blacks out the pixels of row[x..x+3] whose byte in d (the low four) is
// non-zero: each byte becomes a 16-bit lane of all ones or zeros.
static inline void black_four(uint16_t *row, int x, uint64_t d) {
  uint64_t lanes = nonzero_bytes(d) & 0xFFFFFFFFull;
  lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFull;
  lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFull;
  uint64_t px;
  memcpy(&px, row + x, 8);
  px &= ~(lanes * 0xFFFF);
  memcpy(row + x, &px, 8);
}

// Where the outline rule's verdicts go: one(x, y) outlines a pixel,
// eight(x, y, d) the pixels x..x+7 whose byte in d is non-zero (byte i is
// pixel x + i). The screen paints them black at once; the mask of wide
// outlines sets their bits (bit i of word j is column 64 j + i), and takes
// its inner pixels sixteen at a time (outline_row_part below).
struct to_screen {
  uint16_t *px;
  int stride;
  void one(int x, int y) const { px[(size_t)y * stride + x] = 0; }
  void eight(int x, int y, uint64_t d) const {
    uint16_t *row = px + (size_t)y * stride;
    black_four(row, x, d);
    black_four(row, x + 4, d >> 32);
  }
};

struct to_mask {
  uint64_t *bits;
  int words;
  void one(int x, int y) const { bits[(size_t)y * words + (x >> 6)] |= 1ull << (x & 63); }
};

// Outlines (x, y) of a w x h layer map against the neighbours of set that
// lie on the map.
template <class Sink>
static void outline_px_of(const uint8_t *map, int w, int h, const Sink &out, int x, int y, int set) {
  uint8_t v = map[(size_t)y * w + x];
  for (int k = 0; k < 8; k++) {
    if (!(set & (1 << k))) continue;
    int nx = x + nb_dx[k], ny = y + nb_dy[k];
    if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
    if (map[(size_t)ny * w + nx] != v) {
      out.one(x, y);
      return;
    }
  }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static const bool little_endian = false;
#else
static const bool little_endian = true;
#endif

typedef uint8_t v16 __attribute__((vector_size(16)));

static inline v16 load16(const uint8_t *p) {
  v16 v;
  memcpy(&v, p, 16);
  return v;
}

static inline uint64_t load8(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Inner pixel x of row y (not on the map's border): kept only when all
// seven compared neighbours hold its layer.
template <class Sink>
static inline void outline_inner_px(const Sink &out, int y, const uint8_t *up, const uint8_t *mid,
                                    const uint8_t *down, int x) {
  uint8_t v = mid[x];
  if (up[x - 1] != v || up[x + 1] != v || mid[x - 1] != v || mid[x + 1] != v ||
      down[x - 1] != v || down[x] != v || down[x + 1] != v)
    out.one(x, y);
}

// Inner columns x0..x1 of a row (0 < x0, x1 < last column). Eight pixels at
// a time: each byte of the xor of a word of layers with its seven neighbour
// words is zero exactly when that pixel matches all its neighbours, so a
// zero word skips eight pixels of a flat region at once, and the bytes of
// any other word say which of its pixels to black out.
template <class Sink>
static void outline_inner_span(const Sink &out, int y, const uint8_t *up, const uint8_t *mid,
                               const uint8_t *down, int x0, int x1) {
  int x = x0;
  // Sixteen at a time first, while the words stay flat.
  for (; x + 16 <= x1 + 1; x += 16) {
    const v16 m = load16(mid + x);
    const v16 d = (m ^ load16(up + x - 1)) | (m ^ load16(up + x + 1)) | (m ^ load16(mid + x - 1)) |
                  (m ^ load16(mid + x + 1)) | (m ^ load16(down + x - 1)) | (m ^ load16(down + x)) |
                  (m ^ load16(down + x + 1));
    uint64_t half[2];
    memcpy(half, &d, 16);
    if (!(half[0] | half[1])) continue;
    if (!little_endian) break;
    out.eight(x, y, half[0]);
    out.eight(x + 8, y, half[1]);
  }
  for (; x + 8 <= x1 + 1; x += 8) {
    uint64_t m = load8(mid + x);
    uint64_t diff = (m ^ load8(up + x - 1)) | (m ^ load8(up + x + 1)) |
                    (m ^ load8(mid + x - 1)) | (m ^ load8(mid + x + 1)) |
                    (m ^ load8(down + x - 1)) | (m ^ load8(down + x)) |
                    (m ^ load8(down + x + 1));
    if (!diff) continue;
    if (little_endian) {
      // Byte i of the words is pixel x + i.
      out.eight(x, y, diff);
    } else {
      for (int i = 0; i < 8; i++) outline_inner_px(out, y, up, mid, down, x + i);
    }
  }
  for (; x <= x1; x++) outline_inner_px(out, y, up, mid, down, x);
}

// The map is cut into at most 64 column blocks (64 pixels wide up to 4 096
// pixels, wider beyond); a row's block mask has bit b set when block b of
// that row holds a drawn layer.
static int block_width(int w) {
  int b = (w + 63) / 64;
  return b <= 64 ? 64 : (b + 7) / 8 * 8;
}

static uint64_t drawn_blocks(const uint8_t *row, int w, int bw) {
  uint64_t mask = 0;
  int b = 0, x = 0;
  if (bw == 64) {
    // Whole blocks of the usual width, as a tree of independent loads.
    for (; x + 64 <= w; x += 64, b++) {
      const uint8_t *p = row + x;
      uint64_t any = ((load8(p) | load8(p + 8)) | (load8(p + 16) | load8(p + 24))) |
                     ((load8(p + 32) | load8(p + 40)) | (load8(p + 48) | load8(p + 56)));
      if (any) mask |= 1ull << b;
    }
  }
  for (; x < w; b++, x += bw) {
    const int end = x + bw < w ? x + bw : w;
    uint64_t any = 0;
    int i = x;
    for (; i + 8 <= end; i += 8) any |= load8(row + i);
    for (; i < end; i++) any |= row[i];
    if (any) mask |= 1ull << b;
  }
  return mask;
}

// Columns x0..x1 of row y by the whole-screen rule.
template <class Sink>
static void outline_row_part(const uint8_t *map, int w, int h, const Sink &out, int y, int x0, int x1) {
  const int xe = w - 1, ye = h - 1;
  bool top = y == 0, bottom = y == ye;
  int lset = top ? set_topleft : bottom ? set_bottomleft : set_left;
  int rset = top ? set_topright : bottom ? set_bottomright : set_right;
  int mset = top ? set_top : bottom ? set_bottom : set_inner;
  // A one-pixel-wide map visits its column once.
  if (x0 == 0) outline_px_of(map, w, h, out, 0, y, lset);
  if (x1 == xe && xe > 0) outline_px_of(map, w, h, out, xe, y, rset);
  if (x0 < 1) x0 = 1;
  if (x1 > xe - 1) x1 = xe - 1;
  if (x0 > x1) return;
  if (top || bottom) {
    for (int x = x0; x <= x1; x++) outline_px_of(map, w, h, out, x, y, mset);
  } else {
    const uint8_t *mid = map + (size_t)y * w;
    outline_inner_span(out, y, mid - w, mid, mid + w, x0, x1);
  }
}

// The one-pixel rule into the mask of wide outlines, sixteen pixels to a step.

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// The sixteen bits of a comparison (bit i for byte i): set where the byte
// of d is non-zero.
static inline uint32_t nonzero_bits(v16 d) {
#if defined(__SSE2__)
  return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8((__m128i)d, _mm_setzero_si128())) ^ 0xFFFFu;
#elif defined(__wasm_simd128__)
  return wasm_i8x16_bitmask(wasm_i8x16_ne((v128_t)d, wasm_i8x16_splat(0)));
#else
  // (little endian only: byte i of each half is pixel i of it)
  uint64_t half[2];
  memcpy(half, &d, 16);
  const uint64_t gather = 0x0102040810204080ull;  // the low bit of byte i into bit 56 + i
  return (uint32_t)(nonzero_bytes(half[0]) * gather >> 56 | (nonzero_bytes(half[1]) * gather >> 56) << 8);
#endif
}

// The seven neighbours a row compares, as rows already moved by their
// column offsets: pixel x is outlined when m[x] differs from any n[k][x].
struct row_neighbours {
  const uint8_t *m, *n[7];
};

static row_neighbours neighbours_of(const uint8_t *map, int w, int h, int y) {
  const uint8_t *mid = map + (size_t)y * w, *up = mid - w, *down = mid + w;
  if (y == 0) return {mid, {mid - 1, mid + 1, mid - 1, mid + 1, down - 1, down, down + 1}};  // l r bl b br
  if (y == h - 1) return {mid, {up - 1, up, mid - 1, mid + 1, up - 1, up, mid + 1}};       // al a l r
  return {mid, {up - 1, up + 1, mid - 1, mid + 1, down - 1, down, down + 1}};
}

static inline uint32_t outlined16(const row_neighbours &nb, int x) {
  const v16 m = load16(nb.m + x);
  const v16 d = ((m ^ load16(nb.n[0] + x)) | (m ^ load16(nb.n[1] + x))) |
                ((m ^ load16(nb.n[2] + x)) | (m ^ load16(nb.n[3] + x))) |
                ((m ^ load16(nb.n[4] + x)) | (m ^ load16(nb.n[5] + x))) | (m ^ load16(nb.n[6] + x));
  return nonzero_bits(d);
}

// Columns x0..x1 of row y by the whole-screen rule, into the mask, in
// steps of sixteen from x0, the last one moved back to end on x1 (a step's
// bits go into one word or two). The mask only ever holds the outline, so a
// range narrower than a step may take in the pixels beside it. The border
// columns compare fewer neighbours.
static void outline_row_part(const uint8_t *map, int w, int h, const to_mask &out, int y, int x0, int x1) {
  const int xe = w - 1;
  bool top = y == 0, bottom = y == h - 1;
  if (x0 == 0) outline_px_of(map, w, h, out, 0, y, top ? set_topleft : bottom ? set_bottomleft : set_left);
  if (x1 == xe && xe > 0) outline_px_of(map, w, h, out, xe, y, top ? set_topright : bottom ? set_bottomright : set_right);
  int a = x0 > 1 ? x0 : 1, b = x1 < xe - 1 ? x1 : xe - 1;
  if (a > b) return;
  if (b - a < 15) b = a + 15 < xe - 1 ? a + 15 : xe - 1;
  if (b - a < 15) a = b - 15 > 1 ? b - 15 : 1;
  const int mset = top ? set_top : bottom ? set_bottom : set_inner;
  if (b - a < 15 || h < 2 || !little_endian) {
    for (int x = a; x <= b; x++) outline_px_of(map, w, h, out, x, y, mset);
    return;
  }
  const row_neighbours nb = neighbours_of(map, w, h, y);
  uint64_t *row = out.bits + (size_t)y * out.words;
  const auto step = [&](int x) {
    if (const uint64_t bits = outlined16(nb, x)) {
      const int off = x & 63;
      row[x >> 6] |= bits << off;
      if (off > 48) row[(x >> 6) + 1] |= bits >> (64 - off);  // x + 15 < w: the row has that word
    }
  };
  for (int x = a; x < b - 15; x += 16) step(x);
  step(b - 15);
}

// Outlines rows y0..y1 of a w x h layer map into out by the whole-screen
// rule. A pixel compares only pixels of its own column and
// the two beside it, in its row and the rows above and below, so where
// those hold nothing drawn every comparison is equal: row by row, only
// the blocks that hold a drawn layer in one of the three rows, and the
// blocks beside them, are visited.
template <class Sink>
static void outline_map(const uint8_t *map, int w, int h, const Sink &out, int y0, int y1) {
  const int bw = block_width(w);
  uint64_t above = y0 > 0 ? drawn_blocks(map + (size_t)(y0 - 1) * w, w, bw) : 0;
  uint64_t here = drawn_blocks(map + (size_t)y0 * w, w, bw);
  for (int y = y0; y <= y1; y++) {
    const uint64_t below = y + 1 < h ? drawn_blocks(map + (size_t)(y + 1) * w, w, bw) : 0;
    uint64_t visit = above | here | below;
    visit |= visit << 1 | visit >> 1;
    above = here;
    here = below;
    while (visit) {
      const int first = __builtin_ctzll(visit);
      const uint64_t from_first = visit >> first;
      const int count = ~from_first ? __builtin_ctzll(~from_first) : 64 - first;
      visit = count + first >= 64 ? 0 : visit & (~0ull << (first + count));
      const int64_t x1 = (int64_t)(first + count) * bw - 1;
      outline_row_part(map, w, h, out, y, first * bw, x1 < w - 1 ? (int)x1 : w - 1);
    }
  }
}

// ---------------------------------------------------------------- wide outlines

// An outline k pixels wide on each side of an edge is the one-pixel outline
// grown by a disc of radius r = k - 1: a pixel is painted when a pixel of
// the one-pixel outline lies within the disc around it. The one-pixel
// outline goes into a bit mask first (by the same rule, so a wide outline
// covers the narrow one); then each mask row is grown across by the half
// widths of the disc's rows, and a screen row is the union of the rows
// around it, each grown by the half width of its distance.

// Half width of row d of the disc of radius r: floor(sqrt((r + 1/2)^2 - d^2)),
// so that a radius of 1 is the 3 x 3 square and larger ones are round.
static int disc_half_width(int r, int d) {
  return (int)std::sqrt((r + 0.5) * (r + 0.5) - (double)d * d);
}

// The words of the mask, then the grown rows: a ring of 2 r + 1 slots of
// r + 1 rows each (at most one row for each half width of the disc), and
// one row for the columns being painted.
static size_t wide_outline_words(int w, int h, int r) {
  size_t n = (size_t)(w + 63) / 64;
  return n * ((size_t)h + (size_t)(2 * r + 1) * (r + 1) + 1);
}

// The ring of grown mask rows: 2 r + 1 slots, one for each of the mask
// rows within r of the screen row being painted. A slot holds its row grown
// by each distinct half width of the disc (its levels, narrowest first);
// rows of the disc as wide as each other share a level. The words of a row
// go in groups (a word to a group up to 64 words, 4 096 pixels; 2^shift
// words beyond), and each slot knows the groups it holds grown bits in:
// every other word of the slot is zero, so a screen row reads only the
// groups some slot holds, and reads them with no bounds.
enum { wide_max_r = 15 };
struct wide_ring {
  int r, n, slots, levels, shift;
  int level_of[wide_max_r + 1];  // the level of disc row d
  // Each level is the one before spread by a few steps: step k spreads by
  // steps[k] columns each way and makes a level when stores[k] is set.
  int step_count;
  int steps[wide_max_r + 1];
  bool stores[wide_max_r + 1];
  uint64_t *ring;
  uint64_t *paint;                     // the columns being painted, a bit each
  uint64_t held[2 * wide_max_r + 1];  // groups each slot holds bits in
};

static wide_ring make_ring() {
  wide_ring g;
  g.r = draw.layout.outline - 1, g.n = draw.edge_words, g.slots = 2 * g.r + 1;
  // No step spreads more than one column past what the steps before reach,
  // so that any spread up to the width is a sum of some of them, each taken
  // one way: a bit that comes in from a word beside then needs no step back.
  g.levels = 0, g.step_count = 0;
  int have = 0;
  for (int d = g.r; d >= 0; d--) {
    const int half = disc_half_width(g.r, d);
    if (!g.levels || half > have) {
      while (have < half) {
        const int step = half - have < have + 1 ? half - have : have + 1;
        g.steps[g.step_count] = step, g.stores[g.step_count++] = false;
        have += step;
      }
      g.stores[g.step_count - 1] = true;
      g.levels++;
    }
    g.level_of[d] = g.levels - 1;
  }
  g.shift = 0;
  while ((g.n - 1) >> g.shift >= 64) g.shift++;
  g.ring = draw.edgebits + (size_t)the_screen().h * g.n;
  g.paint = g.ring + (size_t)g.slots * (g.r + 1) * g.n;
  // Every slot starts empty: all its words zero, no groups held.
  memset(g.ring, 0, (size_t)g.slots * g.levels * g.n * 8);
  for (int s = 0; s < g.slots; s++) g.held[s] = 0;
  return g;
}

// Groups first..last as a set.
static inline uint64_t group_span(int first, int last) {
  return ((2ull << last) - 1) & (~0ull << first);
}

// Calls f(j) for each word j of the groups in set.
template <class F>
static inline void for_group_words(const wide_ring &g, uint64_t set, const F &f) {
  if (!g.shift) {
    for (; set; set &= set - 1) f(__builtin_ctzll(set));
    return;
  }
  for (; set; set &= set - 1) {
    const int first = __builtin_ctzll(set) << g.shift, end = first + (1 << g.shift) < g.n ? first + (1 << g.shift) : g.n;
    for (int j = first; j < end; j++) f(j);
  }
}

// Grows word j of a mask row into the levels of its slot (a row apart),
// step by step. Bits come in from the words beside only moving towards it,
// so those are spread one way only. The words beside are read wherever
// they are: a mask row holds nothing but the outline (or nothing there).
static inline void grow_word(const wide_ring &g, uint64_t *slot, const uint64_t *row, int j) {
  uint64_t before = j > 0 ? row[j - 1] : 0, word = row[j], after = j + 1 < g.n ? row[j + 1] : 0;
  uint64_t *level = slot + j;
  for (int k = 0; k < g.step_count; k++) {
    const int s = g.steps[k];
    word |= word << s | word >> s | before >> (64 - s) | after << (64 - s);
    before |= before << s;
    after |= after >> s;
    if (g.stores[k]) *level = word, level += g.n;
  }
}

// Grows mask row v into its slot over the word ranges words[0..count-1]
// (pairs, in order, apart). Bits of the row outside them may be left out:
// they lie more than r columns from any pixel painted from this slot. The
// groups the slot held for the row before and no longer holds are cleared.
static void ring_fill(wide_ring &g, int v, const int32_t *words, int count) {
  const uint64_t *row = draw.edgebits + (size_t)v * g.n;
  const int s = v % g.slots;
  // A word's bits grow into the word before only from its first r columns,
  // into the word after only from its last r.
  const uint64_t first_r = (1ull << g.r) - 1, last_r = ~0ull << (64 - g.r);
  uint64_t held = 0, reach = 0;
  for (int i = 0; i < count; i++) {
    const int a = words[2 * i], b = words[2 * i + 1];
    reach |= group_span(a >> g.shift, b >> g.shift);
    for (int j = a; j <= b; j++) {
      const uint64_t bits = row[j];
      if (!bits) continue;
      held |= 1ull << (j >> g.shift);
      if (bits & first_r && j > 0) held |= 1ull << ((j - 1) >> g.shift);
      if (bits & last_r && j + 1 < g.n) held |= 1ull << ((j + 1) >> g.shift);
    }
  }
  held &= reach;
  uint64_t *slot = g.ring + (size_t)s * g.levels * g.n;
  for_group_words(g, g.held[s] & ~held, [&](int j) {
    for (int l = 0; l < g.levels; l++) slot[(size_t)l * g.n + j] = 0;
  });
  for_group_words(g, held, [&](int j) { grow_word(g, slot, row, j); });
  g.held[s] = held;
}

// Sets the paint row to the columns of runs[0..count-1] (pairs) and
// returns the groups they lie in.
static uint64_t paint_columns(wide_ring &g, const int32_t *runs, int count) {
  memset(g.paint, 0, (size_t)g.n * 8);
  uint64_t groups = 0;
  for (int i = 0; i < count; i++) {
    const int x0 = runs[2 * i], x1 = runs[2 * i + 1];
    for (int j = x0 >> 6; j <= x1 >> 6; j++) {
      uint64_t bits = ~0ull;
      if (j == x0 >> 6) bits &= ~0ull << (x0 & 63);
      if (j == x1 >> 6) bits &= (2ull << (x1 & 63)) - 1;
      g.paint[j] |= bits;
    }
    groups |= group_span((x0 >> 6) >> g.shift, (x1 >> 6) >> g.shift);
  }
  return groups;
}

// Paints screen row y where the paint row has bits (in the groups paint):
// the union of every mask row lo..hi (those within r of y, all in the ring)
// grown by the half width of its distance.
static void paint_wide_row(const wide_ring &g, int y, int lo, int hi, uint64_t paint) {
  const uint64_t *grown[2 * wide_max_r + 1];
  int rows = 0;
  uint64_t held = 0;
  for (int v = lo, s = lo % g.slots; v <= hi; v++, s = s + 1 < g.slots ? s + 1 : 0) {
    held |= g.held[s];
    grown[rows++] = g.ring + ((size_t)s * g.levels + g.level_of[v > y ? v - y : y - v]) * g.n;
  }
  uint16_t *px = screen_pixels() + (size_t)y * draw.rs;
  for_group_words(g, held & paint, [&](int j) {
    uint64_t bits = 0, more = 0;  // two chains of ORs, two rows to a turn
    int k = 0;
    for (; k + 2 <= rows; k += 2) bits |= grown[k][j], more |= grown[k + 1][j];
    if (k < rows) bits |= grown[k][j];
    bits = (bits | more) & g.paint[j];
    while (bits) {  // runs of set bits, as wide outlines make them
      const int at = __builtin_ctzll(bits), run = ~bits >> at ? __builtin_ctzll(~bits >> at) : 64 - at;
      fill16(px + j * 64 + at, run, 0);
      bits = run + at >= 64 ? 0 : bits & (~0ull << (at + run));
    }
  });
}

// The wide outline of screen rows y0..y1, columns x0..x1: the one-pixel
// outline is marked r rows beyond them, where it still reaches them.
static void wide_edges(int y0, int y1, int x0, int x1) {
  const int w = the_screen().w, h = the_screen().h, n = draw.edge_words, r = draw.layout.outline - 1;
  const int m0 = y0 - r > 0 ? y0 - r : 0, m1 = y1 + r < h - 1 ? y1 + r : h - 1;
  memset(draw.edgebits + (size_t)m0 * n, 0, (size_t)(m1 - m0 + 1) * n * 8);
  outline_map(draw.layers, w, h, to_mask{draw.edgebits, n}, m0, m1);
  wide_ring g = make_ring();
  const int32_t reach[2] = {(x0 - r > 0 ? x0 - r : 0) >> 6, (x1 + r < w - 1 ? x1 + r : w - 1) >> 6};
  const int32_t columns[2] = {x0, x1};
  const uint64_t paint = paint_columns(g, columns, 1);
  int filled = y0 - r - 1 > m0 - 1 ? y0 - r - 1 : m0 - 1;  // last mask row in the ring
  for (int y = y0; y <= y1; y++) {
    const int lo = y - r > m0 ? y - r : m0, hi = y + r < m1 ? y + r : m1;
    while (filled < hi) ring_fill(g, ++filled, reach, 1);
    paint_wide_row(g, y, lo, hi, paint);
  }
}

// Merges column ranges (pairs, sorted by their first column) in place:
// those that overlap, or touch when touching, become one. Returns how many
// are left.
static int merge_ranges(int32_t *p, int count, bool touching) {
  int out = 0;
  for (int i = 0; i < count; i++) {
    if (out && p[2 * i] <= p[2 * out - 1] + (touching ? 1 : 0)) {
      if (p[2 * i + 1] > p[2 * out - 1]) p[2 * out - 1] = p[2 * i + 1];
    } else {
      p[2 * out] = p[2 * i], p[2 * out + 1] = p[2 * i + 1];
      out++;
    }
  }
  return out;
}

// Pairs of column ranges turned into the word ranges that hold them,
// merged where they share a word.
static int word_ranges(const int32_t *cols, int count, std::vector<int32_t> &words) {
  words.resize(2 * (size_t)count);
  for (int i = 0; i < 2 * count; i++) words[i] = cols[i] >> 6;
  return merge_ranges(words.data(), count, false);
}

// While a frame repaints only some tiles, only their pixels are outlined;
// a pixel compares its neighbours whatever tile they are in, and those
// outside the repainted tiles hold what they held in the frame before,
// which is what this frame has there too. A wide outline reaches r = k - 1
// pixels from the one-pixel outline, so each mask row is marked in the
// columns within r of the runs of the bands of tiles within r rows of it
// (up to three bands), and grown there, once, as the painting goes down
// the screen; only the runs are painted.
static void partial_wide_edges() {
  const int w = the_screen().w, h = the_screen().h, n = draw.edge_words, r = draw.layout.outline - 1;
  const to_mask mask{draw.edgebits, n};
  wide_ring g = make_ring();
  std::vector<int32_t> &cols = draw.edge_cols, &reach = draw.edge_reach;
  std::vector<uint64_t> &keys = draw.edge_keys;  // column ranges as first << 32 | last, to sort
  int reach_count = 0, from_band = -1, to_band = -1;
  // Mask row v, marked and grown for the bands within r rows of it.
  auto fill = [&](int v) {
    const int ta = (v - r > 0 ? v - r : 0) / damage_tile, tb = (v + r < h - 1 ? v + r : h - 1) / damage_tile;
    if (ta != from_band || tb != to_band) {
      from_band = ta, to_band = tb;
      cols.clear();
      for (int t = ta; t <= tb; t++) {
        const int32_t *runs;
        const int count = damage_row_runs(t * damage_tile, &runs);
        for (int i = 0; i < count; i++) {
          cols.push_back(runs[2 * i] - r > 0 ? runs[2 * i] - r : 0);
          cols.push_back(runs[2 * i + 1] + r < w - 1 ? runs[2 * i + 1] + r : w - 1);
        }
      }
      // Each band's runs are in order, the bands' together are not.
      const int count = (int)cols.size() / 2;
      keys.resize(count);
      for (int i = 0; i < count; i++) keys[i] = (uint64_t)cols[2 * i] << 32 | (uint32_t)cols[2 * i + 1];
      if (tb > ta) std::sort(keys.begin(), keys.end());
      for (int i = 0; i < count; i++) cols[2 * i] = (int32_t)(keys[i] >> 32), cols[2 * i + 1] = (int32_t)keys[i];
      cols.resize(2 * (size_t)merge_ranges(cols.data(), count, true));
      reach_count = word_ranges(cols.data(), (int)cols.size() / 2, reach);
    }
    memset(draw.edgebits + (size_t)v * n, 0, (size_t)n * 8);
    for (size_t i = 0; i < cols.size(); i += 2) outline_row_part(draw.layers, w, h, mask, v, cols[i], cols[i + 1]);
    ring_fill(g, v, reach.data(), reach_count);
  };
  int filled = -1;  // last mask row in the ring
  for (int y0 = 0; y0 < h; y0 += damage_tile) {
    const int32_t *runs;
    const int count = damage_row_runs(y0, &runs);
    if (!count) continue;
    const int y1 = std::min(y0 + damage_tile - 1, h - 1);
    const uint64_t paint = paint_columns(g, runs, count);
    for (int y = y0; y <= y1; y++) {
      const int lo = y - r > 0 ? y - r : 0, hi = y + r < h - 1 ? y + r : h - 1;
      if (filled < lo - 1) filled = lo - 1;
      while (filled < hi) fill(++filled);
      paint_wide_row(g, y, lo, hi, paint);
    }
  }
}

void render_edges() {
  const int w = the_screen().w, h = the_screen().h;
  const bool wide = draw.layout.outline > 1 && draw.edgebits;
  if (!draw.damage.partial) {
    if (wide) return wide_edges(0, h - 1, 0, w - 1);
    return outline_map(draw.layers, w, h, to_screen{screen_pixels(), draw.rs}, 0, h - 1);
  }
  if (wide) return partial_wide_edges();
  const to_screen screen{screen_pixels(), draw.rs};
  for (int y = 0; y < h; y++) {
    const int32_t *runs;
    int n = damage_row_runs(y, &runs);
    for (int i = 0; i < n; i++) outline_row_part(draw.layers, w, h, screen, y, runs[2 * i], runs[2 * i + 1]);
  }
}

void render_edge_zone(int32_t *box) {
  int64_t left = box[0], right = box[1], top = box[2];
  int64_t last = (int64_t)box[3] + 1;
  if (last >= draw.sye) {
    box[3] = draw.sye;
    last = draw.sye;
  }
  if (left < 0) left = 0;
  if (right > draw.sxe) right = draw.sxe;
  if (top < 0) top = 0;
  if (left > right || top > last) return;
  if (draw.layout.outline > 1 && draw.edgebits) return wide_edges((int)top, (int)last, (int)left, (int)right);
  const to_screen out{screen_pixels(), draw.rs};
  for (int64_t y = top; y <= last; y++) {
    int set = y == 0 ? set_top : y == draw.sye ? set_zone_last : set_inner;
    for (int64_t x = left; x <= right; x++)
      outline_px_of(draw.layers, the_screen().w, the_screen().h, out, (int)x, (int)y, set);
  }
}

// ---------------------------------------------------------------- damage

static damage_state &dmg() { return draw.damage; }

// Tiles rows ty0..ty1, n tiles from t0 in each.
struct tile_quad {
  int32_t ty0, ty1, t0, n;
};

// The tiles under pixels x0..x1, y0..y1 (inclusive, clipped to the
// screen); false when none are.
static bool tiles_under(int x0, int y0, int x1, int y1, tile_quad &q) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, draw.sxe), y1 = std::min(y1, draw.sye);
  if (x0 > x1 || y0 > y1) return false;
  q.ty0 = y0 / damage_tile, q.ty1 = y1 / damage_tile;
  q.t0 = x0 / damage_tile, q.n = x1 / damage_tile - q.t0 + 1;
  return true;
}

static void mark_quad(std::vector<uint8_t> &tiles, const tile_quad &q) {
  if (tiles.empty()) return;
  for (int ty = q.ty0; ty <= q.ty1; ty++) memset(&tiles[(size_t)ty * dmg().tw + q.t0], 1, q.n);
}

// Marks the tiles under pixels x0..x1, y0..y1 (inclusive, clipped to the
// screen).
static void mark_tiles(std::vector<uint8_t> &tiles, int x0, int y0, int x1, int y1) {
  tile_quad q;
  if (tiles_under(x0, y0, x1, y1, q)) mark_quad(tiles, q);
}

// Marks the quads of a list (object::tiles).
static void mark_quads(std::vector<uint8_t> &tiles, const std::vector<int32_t> &quads) {
  for (size_t i = 0; i + 4 <= quads.size(); i += 4)
    mark_quad(tiles, {quads[i], quads[i + 1], quads[i + 2], quads[i + 3]});
}

// What a measured span covers: the open object's tiles, else `now`. The
// spans of one object mostly repeat the quad before (rows of one tile row).
static void measure_mark(int x0, int y0, int x1, int y1) {
  damage_state &d = dmg();
  if (d.object_open < 0) return mark_tiles(d.now, x0, y0, x1, y1);
  tile_quad q;
  if (!tiles_under(x0, y0, x1, y1, q)) return;
  std::vector<int32_t> &t = d.objects[d.object_open].tiles;
  const size_t e = t.size();
  if (e >= 4 && t[e - 4] == q.ty0 && t[e - 3] == q.ty1 && t[e - 2] == q.t0 && t[e - 1] == q.n) return;
  t.insert(t.end(), {q.ty0, q.ty1, q.t0, q.n});
}

static void measure_call(std::initializer_list<int32_t> args) {
  damage_state &d = dmg();
  if (d.object_open >= 0) d.objects[d.object_open].calls.insert(d.objects[d.object_open].calls.end(), args);
}

bool damage_measuring() { return dmg().measuring; }

void damage_object_begin(int slot) {
  damage_state &d = dmg();
  if ((size_t)slot >= d.objects.size()) d.objects.resize(slot + 1);
  damage_state::object &o = d.objects[slot];
  std::swap(o.calls, o.calls_before);
  std::swap(o.tiles, o.tiles_before);
  o.calls.clear(), o.tiles.clear();
  o.frame_before = o.frame, o.frame = d.frame;
  d.object_open = slot;
}

// A changed object repaints where it is and, when the frame before drew it,
// where it was.
void damage_object_end() {
  damage_state &d = dmg();
  damage_state::object &o = d.objects[d.object_open];
  d.object_open = -1;
  const bool drawn_before = o.frame_before != 0 && o.frame_before + 1 == d.frame;
  o.changed = !drawn_before || o.calls != o.calls_before;
  if (!o.changed) return;
  mark_quads(d.mask, o.tiles);
  if (drawn_before) mark_quads(d.mask, o.tiles_before);
}

// Objects the frame before measured and this one did not: where they were.
static void mark_objects_gone() {
  damage_state &d = dmg();
  for (const damage_state::object &o : d.objects)
    if (o.frame != 0 && o.frame + 1 == d.frame) mark_quads(d.mask, o.tiles);
}

// Whether the frame repaints a tile of the quad.
static bool quad_repainted(const tile_quad &q) {
  const damage_state &d = dmg();
  for (int ty = q.ty0; ty <= q.ty1; ty++)
    if (memchr(&d.mask[(size_t)ty * d.tw + q.t0], 1, q.n)) return true;
  return false;
}

bool damage_touches(int x0, int y0, int x1, int y1) {
  if (!dmg().clipping) return true;
  tile_quad q;
  return tiles_under(x0, y0, x1, y1, q) && quad_repainted(q);
}

bool damage_object_changed(int slot) {
  const damage_state &d = dmg();
  if (!d.partial || (size_t)slot >= d.objects.size() || d.objects[slot].frame != d.frame) return true;
  return d.objects[slot].changed;
}

bool damage_object_shows(int slot) {
  const damage_state &d = dmg();
  if (!d.partial) return true;
  if ((size_t)slot >= d.objects.size() || d.objects[slot].frame != d.frame) return true;  // not measured: clipped
  const std::vector<int32_t> &q = d.objects[slot].tiles;
  for (size_t i = 0; i + 4 <= q.size(); i += 4)
    if (quad_repainted({q[i], q[i + 1], q[i + 2], q[i + 3]})) return true;
  return false;
}

static void clipped_span(const paint &p, int y, int x0, int x1) {
  const int32_t *runs;
  int n = damage_row_runs(y, &runs);
  for (int i = 0; i < n && runs[2 * i] <= x1; i++) {
    int a = std::max(x0, runs[2 * i]), b = std::min(x1, runs[2 * i + 1]);
    if (a <= b) fill_span(p, y, a, b);
  }
}

void damage_measure_begin() {
  damage_state &d = dmg();
  const int tw = (the_screen().w + damage_tile - 1) / damage_tile;
  const int th = (the_screen().h + damage_tile - 1) / damage_tile;
  if (tw != d.tw || th != d.th || d.before.size() != (size_t)tw * th) {
    d.tw = tw, d.th = th;
    d.before.assign((size_t)tw * th, 0);
    d.objects.clear();  // their tiles are of the old size
    d.known = false;
  }
  d.frame++;
  d.now.assign((size_t)tw * th, 0);
  d.mask.assign((size_t)tw * th, 0);
  d.measuring = true;
}

void damage_measure_end() { dmg().measuring = false; }

void damage_forget() { dmg().known = false; }

void damage_note(int x0, int y0, int x1, int y1) { mark_tiles(dmg().now, x0, y0, x1, y1); }

void damage_add(int x0, int y0, int x1, int y1) { mark_tiles(dmg().mask, x0, y0, x1, y1); }

// The runs of each tile row of the mask, in pixels.
static void build_runs() {
  damage_state &d = dmg();
  d.runs.clear();
  d.run_first.assign(d.th, 0);
  d.run_count.assign(d.th, 0);
  for (int ty = 0; ty < d.th; ty++) {
    d.run_first[ty] = (int32_t)d.runs.size() / 2;
    const uint8_t *row = &d.mask[(size_t)ty * d.tw];
    for (int tx = 0; tx < d.tw;) {
      if (!row[tx]) {
        tx++;
        continue;
      }
      int end = tx;
      while (end + 1 < d.tw && row[end + 1]) end++;
      d.runs.push_back(tx * damage_tile);
      d.runs.push_back(std::min((end + 1) * damage_tile - 1, draw.sxe));
      d.run_count[ty]++;
      tx = end + 1;
    }
  }
}

// Copies bg into the screen over the repainted pixels of row y and clears
// the maps there (maps only when !image).
static void restore_row(const screen_context &s, int y, bool image) {
  const int32_t *runs;
  int n = damage_row_runs(y, &runs);
  for (int i = 0; i < n; i++) {
    const int a = runs[2 * i], len = runs[2 * i + 1] - a + 1;
    if (image) memcpy(s.pixels + (size_t)y * draw.rs + a, draw.bg + (size_t)y * draw.rs + a, (size_t)len * 2);
    size_t cell = (size_t)y * s.w + a;
    memset(draw.layers + cell, 0, len);
    memset(draw.click + cell, 0, len);
  }
}

void damage_begin(bool whole) {
  damage_state &d = dmg();
  d.whole = whole || d.full_repaint || !d.known || d.pixels != the_screen().pixels || d.mask.empty();
  if (d.whole) {
    memset(draw.layers, 0, 2 * draw.se);
    memcpy(the_screen().pixels, draw.bg, draw.bss);
  } else {
    mark_objects_gone();
    for (size_t i = 0; i < d.mask.size(); i++) d.mask[i] |= d.now[i] | d.before[i];
    build_runs();
    d.partial = true;
    const screen_context &s = the_screen();
    for (int y = 0; y < s.h; y++) restore_row(s, y, true);
  }
  d.before = d.now;
  d.known = !d.now.empty();
  d.pixels = the_screen().pixels;
}

void damage_clear_maps() {
  if (!dmg().partial) {
    memset(draw.layers, 0, 2 * draw.se);
    return;
  }
  const screen_context &s = the_screen();
  for (int y = 0; y < s.h; y++) restore_row(s, y, false);
}

int damage_row_runs(int y, const int32_t **runs) {
  const damage_state &d = dmg();
  static const int32_t nothing[2] = {0, -1};
  if (!d.partial) {
    *runs = nothing;
    return 0;
  }
  const int ty = y / damage_tile;
  *runs = d.runs.data() + 2 * (size_t)d.run_first[ty];
  return d.run_count[ty];
}

bool damage_covers(int x, int y) {
  const damage_state &d = dmg();
  return !d.clipping || d.mask[(size_t)(y / damage_tile) * d.tw + x / damage_tile];
}

// The repainted tiles as rectangles, grown down tile row by tile row: a
// run continues a rectangle reaching the row above that has its very
// columns, or, when widen, one it touches or nearly touches (a tile
// apart), which it widens, so that an object's tiles become one rectangle
// (covering a few tiles more).
static std::vector<screen_rect> changed_rects(bool widen) {
  const damage_state &d = dmg();
  std::vector<screen_rect> rects;
  std::vector<int> open;  // indices into rects that reach the tile row above
  for (int ty = 0; ty < d.th; ty++) {
    std::vector<int> next;
    const int y = ty * damage_tile, bottom = std::min(y + damage_tile, the_screen().h);
    for (int i = 0; i < d.run_count[ty]; i++) {
      const int a = d.runs[2 * (d.run_first[ty] + i)], b = d.runs[2 * (d.run_first[ty] + i) + 1];
      int found = -1;
      for (int k : open) {
        const screen_rect &r = rects[k];
        if (widen ? r.x <= b + damage_tile && a <= r.x + r.w + damage_tile : r.x == a && r.w == b - a + 1) found = k;
      }
      if (found < 0) {
        rects.push_back({a, y, b - a + 1, 0});
        found = (int)rects.size() - 1;
      }
      screen_rect &r = rects[found];
      const int x1 = std::max(r.x + r.w, b + 1);
      r.x = std::min(r.x, a), r.w = x1 - r.x, r.h = bottom - r.y;
      if (std::find(next.begin(), next.end(), found) == next.end()) next.push_back(found);
    }
    open = next;
  }
  return rects;
}

// One rectangle per band of tile rows, as wide as that band's runs reach:
// at most max.
static std::vector<screen_rect> band_rects(int max) {
  const damage_state &d = dmg();
  std::vector<screen_rect> rects;
  const int band = (d.th + max - 1) / max;
  for (int t0 = 0; t0 < d.th; t0 += band) {
    int x0 = INT_MAX, x1 = -1, y1 = 0;
    for (int ty = t0; ty < std::min(t0 + band, d.th); ty++)
      for (int i = 0; i < d.run_count[ty]; i++) {
        x0 = std::min(x0, (int)d.runs[2 * (d.run_first[ty] + i)]);
        x1 = std::max(x1, (int)d.runs[2 * (d.run_first[ty] + i) + 1]);
        y1 = std::min((ty + 1) * damage_tile, the_screen().h);
      }
    if (x1 >= 0) rects.push_back({x0, t0 * damage_tile, x1 - x0 + 1, y1 - t0 * damage_tile});
  }
  return rects;
}

static int64_t area_of(const std::vector<screen_rect> &rects) {
  int64_t area = 0;
  for (const screen_rect &r : rects) area += (int64_t)r.w * r.h;
  return area;
}

// The rectangles for the presenter: the exact ones, or when they are more
// than it takes the widened ones or the bands, whichever cover less; -1
// when they would cover most of the screen (the presenter shows all of it).
static int list_changed(screen_rect *out, int max) {
  std::vector<screen_rect> rects = changed_rects(false);
  if ((int)rects.size() > max) {
    std::vector<screen_rect> widened = changed_rects(true), bands = band_rects(max);
    rects = (int)widened.size() <= max && area_of(widened) < area_of(bands) ? widened : bands;
  }
  if (area_of(rects) * 4 > (int64_t)draw.se * 3) return -1;
  std::copy(rects.begin(), rects.end(), out);
  return (int)rects.size();
}

void damage_end() {
  damage_state &d = dmg();
  screen_context &c = the_screen();
  c.all_changed = true;
  c.changed_count = 0;
  if (!d.whole) {
    int n = list_changed(c.changed, screen_context::max_changed);
    if (n >= 0) c.all_changed = false, c.changed_count = n;
  }
  d.told_all = c.all_changed, d.told_count = c.changed_count;
  std::copy(c.changed, c.changed + c.changed_count, d.told);
  d.clipping = d.partial = false;
  d.whole = true;
}

void damage_clip(bool on) { dmg().clipping = on && dmg().partial; }

// ---------------------------------------------------------------- sky

// Paints row y of bg in one colour over its sw pixels.
static void fill_bg_row(int y, uint16_t colour) { fill16(draw.bg + (size_t)y * draw.rs, the_screen().w, colour); }

// Per-row steps of the day sky, 24.8: (45, 225, 245) at the top toward white.
struct day_sky {
  int r = 0x2D00, g = 0xE100, b = 0xF500;
  int dr = 0xD200 / the_screen().h, dg = 0x1E00 / the_screen().h, db = 0xA00 / the_screen().h;
  void next() { r += dr; g += dg; b += db; }
};

void create_bg() {
  int r = 0, g = 0, b = 0;
  if (draw.midy > 0) {
    int dr = 0x5500 / draw.midy, dg = 0x800 / draw.midy, db = 0x4100 / draw.midy;
    for (int k = 0; k < draw.midy; k++) {
      for (int row : {k, the_screen().h - 1 - k}) {
        uint8_t *p = draw.skyrgb + (size_t)row * 3;
        p[0] = (uint8_t)((r >> 8) + (rand() & 3));
        p[1] = (uint8_t)((g >> 8) + (rand() & 3));
        p[2] = (uint8_t)((b >> 8) + (rand() & 3));
      }
      r += dr;
      g += dg;
      b += db;
    }
  }
  // An odd height leaves the middle row to the mirrored loop's next step.
  if (the_screen().h & 1) {
    uint8_t *p = draw.skyrgb + (size_t)draw.midy * 3;
    p[0] = (uint8_t)(r >> 8);
    p[1] = (uint8_t)(g >> 8);
    p[2] = (uint8_t)(b >> 8);
  }
  for (int y = 0; y < the_screen().h; y++) {
    const uint8_t *p = draw.skyrgb + (size_t)y * 3;
    fill_bg_row(y, map_rgb(p[0], p[1], p[2]));
  }
}

void sunrise(int t) {
  day_sky d;
  for (int y = 0; y < the_screen().h; y++, d.next()) {
    const uint8_t *n = draw.skyrgb + (size_t)y * 3;
    fill_bg_row(y, map_rgb(((d.r >> 8) * t + n[0] * (256 - t)) >> 8,
                           ((d.g >> 8) * t + n[1] * (256 - t)) >> 8,
                           ((d.b >> 8) * t + n[2] * (256 - t)) >> 8));
  }
}

// The captions' shades from the day sky's top colour (paper) toward near
// black, darkened by t / 256 as the sunset darkens the sky: the paper of a
// caption stays the colour of the sky behind it.
static void caption_palette(int t) {
  for (int i = 0; i < 16; i++)
    draw.skytxtpal[4 + i] = map_rgb((((0x2D00 - 0x2D0 * i) >> 8) * t) >> 8,
                                    (((0xE100 - 0xE10 * i) >> 8) * t) >> 8,
                                    (((0xF500 - 0xF50 * i) >> 8) * t) >> 8);
}

void sunset(int t) {
  caption_palette(t);
  for (int i = 0; i < 55; i++)
    draw.pal[i] = map_rgb((t * draw.spal[i][0]) >> 8, (t * draw.spal[i][1]) >> 8,
                     (t * draw.spal[i][2]) >> 8);
  day_sky d;
  for (int y = 0; y < the_screen().h; y++, d.next())
    fill_bg_row(y, map_rgb(((d.r >> 8) * t) >> 8, ((d.g >> 8) * t) >> 8,
                           ((d.b >> 8) * t) >> 8));
}

void render_sun(shape_point *rays, int x, int y, int r, float angle) {
  float s = (float)std::sin((double)angle), c = (float)std::cos((double)angle);
  float fx = (float)x, fy = (float)y;
  for (int i = 0; i < 32; i++) {
    shape_point &p = rays[i];
    p.sx = trunc_px((s * p.x + fx) - c * p.y);
    p.sy = trunc_px((s * p.y + c * p.x) + fy);
  }
  for (int k = 0; k < 8; k++) {
    shape_point *q = rays + 4 * k;
    ph_poly(q, q + 1, q + 2, draw.pal[2], layer_plain, hit_sun);
    ph_poly(q, q + 2, q + 3, draw.pal[2], layer_plain, hit_sun);
  }
  circle(x, y, r, draw.pal[2], layer_plain, hit_sun);
}

// ---------------------------------------------------------------- set-up

// The planet's radius is held so that its centre, in 24.8, stays far inside
// 32 bits; only absurdly wide screens (over 60 times their height) reach it.
static const int64_t max_planet_r = 4000000;

int touch_target() { return the_screen().text_line_floor * 44 / 16; }

screen_layout derive_layout(int w, int h) {
  screen_layout l{};
  int64_t wide = 4 * (int64_t)h / 3, high = 3 * (int64_t)w / 4;
  l.unit = w < wide ? w : (int)wide;
  l.rows43 = h < high ? h : (int)high;
  if (l.unit < 1) l.unit = 1;
  if (l.rows43 < 1) l.rows43 = 1;
  // A phone held upright gets a garden as tall as itself, not a 4:3 strip:
  // the stage grows with the height up to 9:16, where its stalks would
  // begin to look like threads.
  int64_t tallest = 16 * (int64_t)l.unit / 9;
  l.stageh = h < tallest ? h : (int)tallest;
  if (l.stageh < l.rows43) l.stageh = l.rows43;
  l.stagey = (int)((int64_t)(h - l.stageh) * 13 / 18);
  l.stalkrise = (float)l.stageh / (float)l.rows43;
  l.bigtext = l.rows43 >= 400;
  l.textscale = l.rows43 >= 960 ? l.rows43 / 480 : 1;
  if (l.textscale > 8) l.textscale = 8;
  // Outlines keep their share of the stage, as on a 320 x 240 screen, up to
  // the stage at which the text stops growing.
  l.outline = l.rows43 / 240 < 1 ? 1 : l.rows43 / 240 > 16 ? 16 : l.rows43 / 240;
  if (the_screen().text_line_floor > 12 * l.textscale && w >= 360) {
    l.bigtext = 1;
    while (24 * l.textscale < the_screen().text_line_floor && 360 * (l.textscale + 1) <= w && l.textscale < 8) l.textscale++;
  }
  // A circle through the horizon at 0.7 w whose drop toward the left edge
  // is the same share of a 4:3 stage at every width: the radius grows with
  // the square of the width. On a 4:3 screen it is 4 w / 3, its centre at
  // 2.5 h. The horizon lies at the same share of a taller stage.
  int64_t r = 4 * (int64_t)w * w / (3 * (int64_t)l.unit);
  if (r > max_planet_r) r = max_planet_r;
  l.planetr = (int)r;
  int64_t horizon43 = 2 * l.rows43 + l.rows43 / 2 - 4 * (int64_t)l.unit / 3;
  l.planety = l.stagey + (int)(horizon43 * l.stageh / l.rows43) + l.planetr;
  l.cloudturn = (float)l.unit / (float)w;
  return l;
}

static int out_of_memory() {
  puts("Out of memory");
  return 0;
}

static int narrow_surface() {
  puts("Screen surface narrower than the window");
  return 0;
}

void draw_reset() {
  render_shut();
  const bool full_repaint = draw.damage.full_repaint;
  draw = draw_state{};
  draw.damage.full_repaint = full_repaint;
  memcpy(draw.spal, source_palette, sizeof draw.spal);
}

int render_init() {
  draw_reset();
  draw.midx = the_screen().w / 2;
  draw.midy = the_screen().h / 2;
  draw.qsh = the_screen().h / 4;
  draw.sxe = the_screen().w - 1;
  draw.sye = the_screen().h - 1;
  draw.rs = the_screen().pitch;
  if (!the_screen().pixels) return narrow_surface();

  caption_palette(256);
  for (int i = 0; i < 14; i++)
    draw.logopal[1 + i] = map_rgb(255 - 17 * i, (0xFF00 - 0xFC9 * i) >> 8,
                             (0xFF00 - 0xE92 * i) >> 8);
  draw.logopal[15] = map_rgb(0, 0, 0);

  // Every index into the buffers is formed in int arithmetic (y * rs + x,
  // y * sw + x), so sizes past INT_MAX are refused like a failed malloc.
  int64_t cells = (int64_t)the_screen().w * the_screen().h;
  int64_t image = (int64_t)the_screen().h * 2 * draw.rs;
  if (the_screen().w <= 0 || the_screen().h <= 0 || cells * 2 > INT_MAX || image > INT_MAX)
    return out_of_memory();
  // Rows of the surface must hold sw pixels, or every span could run past them.
  if (draw.rs < the_screen().w) return narrow_surface();
  draw.se = (size_t)cells;
  draw.bss = (size_t)image;
  draw.layout = derive_layout(the_screen().w, the_screen().h);
  screen_context &c = the_screen();
  c.stage_unit = draw.layout.unit, c.stage_rows = draw.layout.stageh;
  c.stage_top = draw.layout.stagey, c.text_scale = draw.layout.textscale;

  draw.layers = (uint8_t *)render_alloc(draw.se * 2);
  if (!draw.layers) return out_of_memory();
  draw.bg = (uint16_t *)render_alloc(draw.bss);
  if (!draw.bg) return out_of_memory();
  draw.skyrgb = (uint8_t *)render_alloc((size_t)the_screen().h * 3);
  if (!draw.skyrgb) return out_of_memory();
  if (draw.layout.outline > 1) {
    draw.edge_words = (the_screen().w + 63) / 64;
    size_t words = wide_outline_words(the_screen().w, the_screen().h, draw.layout.outline - 1);
    draw.edgebits = (uint64_t *)render_alloc(words * 8);
    if (!draw.edgebits) return out_of_memory();
  }
  draw.click = draw.layers + draw.se;
  memset(draw.layers, 0, draw.se * 2);
  memset(draw.bg, 0, draw.bss);  // the padding past sw of each row stays defined

  create_bg();
  for (int i = 0; i < 55; i++) draw.pal[i] = map_rgb(draw.spal[i][0], draw.spal[i][1], draw.spal[i][2]);
  return 1;
}

int render_resize() {
  draw_state kept = draw;
  if (!render_init()) return 0;
  // the screen's pixel format stays, so the mapped colours do too
  memcpy(draw.spal, kept.spal, sizeof draw.spal);
  memcpy(draw.pal, kept.pal, sizeof draw.pal);
  return 1;
}

void render_shut() {
  free(draw.layers);
  free(draw.bg);
  free(draw.skyrgb);
  free(draw.edgebits);
  draw.edgebits = nullptr;
  draw.layers = draw.click = draw.skyrgb = nullptr;
  draw.bg = nullptr;
}
