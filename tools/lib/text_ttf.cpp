// A small TrueType reader and an anti-aliasing outline filler.
#include "tools/lib/text_ttf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---- Reading ------------------------------------------------------------------

// Every read is checked against the file size: out of range reads give 0,
// and the outline reader checks its ranges before walking them.
static uint32_t be16(const ttf_font &f, uint32_t at) {
  if (at + 2 > f.data.size()) return 0;
  return (uint32_t)f.data[at] << 8 | f.data[at + 1];
}
static int32_t se16(const ttf_font &f, uint32_t at) { return (int16_t)be16(f, at); }
static uint32_t be32(const ttf_font &f, uint32_t at) { return be16(f, at) << 16 | be16(f, at + 2); }
static uint32_t u8(const ttf_font &f, uint32_t at) { return at < f.data.size() ? f.data[at] : 0; }

// Walks the 16-byte table records that follow the 12-byte file header. The length is compared with
// what remains after off, not added to it, so a huge length cannot wrap around and pass.
static bool find_table(const ttf_font &f, const char *tag, uint32_t &off, uint32_t &len) {
  int n = (int)be16(f, 4);
  for (int i = 0; i < n; i++) {
    uint32_t rec = 12 + 16 * i;
    if (rec + 16 > f.data.size()) return false;
    if (std::equal(tag, tag + 4, f.data.begin() + rec)) {
      off = be32(f, rec + 8);
      len = be32(f, rec + 12);
      return off <= f.data.size() && len <= f.data.size() - off;
    }
  }
  return false;
}

// Loads the whole file and notes where the tables lie; the other functions take offsets from these
// fields, so a font must load successfully before use. On failure f may be partly filled.
bool ttf_load(ttf_font &f, const std::string &path) {
  FILE *fp = fopen(path.c_str(), "rb");
  if (!fp) {
    printf("cannot open %s\n", path.c_str());
    return false;
  }
  f.data.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) f.data.insert(f.data.end(), buf, buf + n);
  fclose(fp);
  uint32_t head, headlen, maxp, maxplen, cmap, cmaplen, loclen;
  // The minimum lengths cover the fields read below: the last one in head ends at byte 52, the
  // glyph count in maxp at byte 6.
  if (!find_table(f, "head", head, headlen) || !find_table(f, "maxp", maxp, maxplen) ||
      !find_table(f, "cmap", cmap, cmaplen) || !find_table(f, "loca", f.loca, loclen) ||
      !find_table(f, "glyf", f.glyf, f.glyf_len) || headlen < 54 || maxplen < 6) {
    printf("%s: not a TrueType font with glyph outlines\n", path.c_str());
    return false;
  }
  f.upem = (int)be16(f, head + 18);
  f.locfmt = se16(f, head + 50);
  f.nglyphs = (int)be16(f, maxp + 4);
  f.cmap4 = 0;
  int nsub = (int)be16(f, cmap + 2);
  for (int i = 0; i < nsub; i++) {
    uint32_t rec = cmap + 4 + 8 * i;
    uint32_t plat = be16(f, rec), enc = be16(f, rec + 2), sub = cmap + be32(f, rec + 4);
    // Only format 4 Unicode subtables are taken; when several match, the last one wins.
    if (be16(f, sub) == 4 && (plat == 0 || (plat == 3 && enc == 1))) f.cmap4 = sub;
  }
  // One entry more than there are glyphs, because a glyph's length is the distance to the next
  // entry: 100 glyphs need 202 bytes in the short format, 404 in the long.
  uint32_t locneed = (uint32_t)(f.nglyphs + 1) * (f.locfmt ? 4 : 2);
  if (!f.cmap4 || f.upem <= 0 || locneed > loclen) {
    printf("%s: no usable character map or glyph index\n", path.c_str());
    return false;
  }
  return true;
}

// Returns 0, the missing glyph, for a code the font does not map. Segments are sorted by end code,
// so the first one ending at or after the code is the only candidate.
int ttf_glyph_index(const ttf_font &f, int code) {
  uint32_t t = f.cmap4;
  int segs = (int)be16(f, t + 6) / 2;
  // Four parallel arrays of 16-bit values; the extra 2 skips a padding word after the end codes.
  uint32_t ends = t + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
           ranges = deltas + 2 * segs;
  for (int i = 0; i < segs; i++) {
    if ((int)be16(f, ends + 2 * i) < code) continue;
    int start = (int)be16(f, starts + 2 * i);
    if (start > code) return 0;
    int delta = se16(f, deltas + 2 * i);
    uint32_t ro = be16(f, ranges + 2 * i);
    // The sum wraps at 16 bits: code 65 with delta -29 gives glyph 36.
    if (!ro) return (code + delta) & 0xffff;
    // A nonzero range offset counts from the position of its own array entry, not from the start
    // of the subtable.
    uint32_t at = ranges + 2 * i + ro + 2 * (code - start);
    int g = (int)be16(f, at);
    return g ? (g + delta) & 0xffff : 0;
  }
  return 0;
}

static bool glyph_range(const ttf_font &f, int g, uint32_t &off, uint32_t &len) {
  if (g < 0 || g >= f.nglyphs) return false;
  uint32_t a, b;
  if (f.locfmt) {
    a = be32(f, f.loca + 4 * g), b = be32(f, f.loca + 4 * g + 4);
  } else {
    // The short format stores offsets halved, hence the doubling.
    a = 2 * be16(f, f.loca + 2 * g), b = 2 * be16(f, f.loca + 2 * g + 2);
  }
  // Equal offsets are valid and mean a glyph without an outline, such as a space.
  if (b < a || b > f.glyf_len) return false;
  off = f.glyf + a;
  len = b - a;
  return true;
}

// Quadratic spline through on- and off-curve points, flattened: 8 steps a curve.
static ttf_contour flatten(const std::vector<ttf_point> &pts, const std::vector<bool> &on) {
  ttf_contour c;
  size_t n = pts.size();
  if (!n) return c;
  // Start at an on-curve point, or the midpoint of the first two off ones.
  size_t s = 0;
  while (s < n && !on[s]) s++;
  // With no on-curve point at all, s stays n and the walk starts at an implied midpoint; the
  // modulo keeps a one-point contour in range.
  ttf_point start = s < n ? pts[s] : ttf_point{(pts[0].x + pts[1 % n].x) / 2, (pts[0].y + pts[1 % n].y) / 2};
  if (s == n) s = 0;
  c.push_back(start);
  ttf_point cur = start;
  // Runs to n inclusive, so the walk comes back to its start and closes the contour.
  for (size_t k = 1; k <= n; k++) {
    size_t i = (s + k) % n;
    if (on[i]) {
      c.push_back(pts[i]);
      cur = pts[i];
      continue;
    }
    size_t j = (i + 1) % n;
    ttf_point ctl = pts[i];
    // Two off-curve points in a row imply an on-curve point halfway: controls (10,0) and (10,10)
    // end the first curve at (10,5).
    ttf_point end = on[j] ? pts[j] : ttf_point{(ctl.x + pts[j].x) / 2, (ctl.y + pts[j].y) / 2};
    for (int t = 1; t <= 8; t++) {
      double u = t / 8.0, v = 1 - u;
      c.push_back({v * v * cur.x + 2 * u * v * ctl.x + u * u * end.x,
                   v * v * cur.y + 2 * u * v * ctl.y + u * u * end.y});
    }
    cur = end;
    // The curve already ended on that on-curve point, so it is skipped.
    if (on[j]) k++;
  }
  return c;
}

// Appends glyph g to out, mapped by m: x' = m[0]x + m[2]y + m[4], y' = m[1]x + m[3]y + m[5].
// Composites call it again for each component, and the depth limit stops one that contains itself.
// On false, out may already hold some contours.
static bool outline_at(const ttf_font &f, int g, const double m[6], std::vector<ttf_contour> &out,
                       int depth) {
  uint32_t off, len;
  if (depth > 8 || !glyph_range(f, g, off, len)) return false;
  if (len == 0) return true;
  if (len < 10) return false;
  uint32_t end = off + len;
  int nc = se16(f, off);
  if (nc >= 0) {
    uint32_t p = off + 10;
    std::vector<int> ends(nc);
    for (int i = 0; i < nc; i++, p += 2) ends[i] = (int)be16(f, p);
    int npts = nc ? ends[nc - 1] + 1 : 0;
    p += 2 + be16(f, p);  // skip the instructions
    std::vector<uint8_t> flags;
    while ((int)flags.size() < npts) {
      if (p >= end) return false;
      uint8_t fl = (uint8_t)u8(f, p++);
      flags.push_back(fl);
      // Bit 8 means the next byte counts further copies: a count of 3 covers four points in all.
      if (fl & 8) {
        if (p >= end) return false;
        for (int r = (int)u8(f, p++); r > 0 && (int)flags.size() < npts; r--) flags.push_back(fl);
      }
    }
    std::vector<ttf_point> pts(npts);
    int v = 0;
    for (int i = 0; i < npts; i++) {  // x coordinates, then y
      uint8_t fl = flags[i];
      // Coordinates are stored as differences, so v runs on. Bit 2 marks a one-byte distance with
      // bit 16 as its sign; without bit 2, bit 16 means unchanged and takes no bytes.
      if (fl & 2) v += (fl & 16) ? (int)u8(f, p) : -(int)u8(f, p), p += 1;
      else if (!(fl & 16)) v += se16(f, p), p += 2;
      pts[i].x = v;
    }
    v = 0;
    for (int i = 0; i < npts; i++) {
      uint8_t fl = flags[i];
      if (fl & 4) v += (fl & 32) ? (int)u8(f, p) : -(int)u8(f, p), p += 1;
      else if (!(fl & 32)) v += se16(f, p), p += 2;
      pts[i].y = v;
    }
    if (p > end) return false;
    int first = 0;
    for (int i = 0; i < nc; i++) {
      // End indices must rise and stay below npts, or the loop below would index outside pts and
      // flags.
      if (ends[i] < first || ends[i] >= npts) return false;
      std::vector<ttf_point> cp;
      std::vector<bool> on;
      for (int k = first; k <= ends[i]; k++) {
        cp.push_back({m[0] * pts[k].x + m[2] * pts[k].y + m[4], m[1] * pts[k].x + m[3] * pts[k].y + m[5]});
        on.push_back(flags[k] & 1);
      }
      out.push_back(flatten(cp, on));
      first = ends[i] + 1;
    }
    return true;
  }
  // A composite: components placed by offsets and an optional scale.
  uint32_t p = off + 10;
  for (;;) {
    if (p + 4 > end) return false;
    uint32_t fl = be16(f, p), sub = be16(f, p + 2);
    p += 4;
    double dx, dy;
    if (fl & 1) dx = se16(f, p), dy = se16(f, p + 2), p += 4;
    else dx = (int8_t)u8(f, p), dy = (int8_t)u8(f, p + 1), p += 2;
    if (!(fl & 2)) dx = dy = 0;  // point matching: not used by the fonts we read
    double a = 1, b = 0, c = 0, d = 1;
    // Scales are fixed point with 14 fraction bits: 8192 is 0.5, 16384 is 1.
    if (fl & 8) a = d = se16(f, p) / 16384.0, p += 2;
    else if (fl & 0x40) a = se16(f, p) / 16384.0, d = se16(f, p + 2) / 16384.0, p += 4;
    else if (fl & 0x80) {
      a = se16(f, p) / 16384.0, b = se16(f, p + 2) / 16384.0;
      c = se16(f, p + 4) / 16384.0, d = se16(f, p + 6) / 16384.0, p += 8;
    }
    // The component's own scale applies first, then its offset, then the parent's matrix, so the
    // offset is not scaled by a to d. With an identity parent, scale 0.5 and dx 100, x 200 lands
    // at 200.
    double mm[6] = {m[0] * a + m[2] * b, m[1] * a + m[3] * b, m[0] * c + m[2] * d,
                    m[1] * c + m[3] * d, m[0] * dx + m[2] * dy + m[4], m[1] * dx + m[3] * dy + m[5]};
    if (!outline_at(f, (int)sub, mm, out, depth + 1)) return false;
    if (!(fl & 0x20)) return true;
  }
}

bool ttf_outline(const ttf_font &f, int glyph, std::vector<ttf_contour> &out) {
  out.clear();
  const double id[6] = {1, 0, 0, 1, 0, 0};
  return outline_at(f, glyph, id, out, 0);
}

// The box is min x, min y, max x, max y; without points it is all zeros.
void contour_bounds(const std::vector<ttf_contour> &cs, double box[4]) {
  bool any = false;
  for (const auto &c : cs)
    for (const auto &p : c) {
      if (!any) box[0] = box[2] = p.x, box[1] = box[3] = p.y, any = true;
      box[0] = std::min(box[0], p.x), box[2] = std::max(box[2], p.x);
      box[1] = std::min(box[1], p.y), box[3] = std::max(box[3], p.y);
    }
  if (!any) box[0] = box[1] = box[2] = box[3] = 0;
}

// ---- Filling ------------------------------------------------------------------

std::vector<float> fill_coverage(const std::vector<ttf_contour> &cs, int w, int h) {
  // Each pixel row is sampled on 16 horizontal lines, with exact coverage along x. Contours must
  // already be in pixel units, y growing with the row number.
  const int sub = 16;
  std::vector<float> cov((size_t)w * h, 0.0f);
  std::vector<std::pair<double, int>> xs;
  for (int y = 0; y < h; y++) {
    float *row = &cov[(size_t)y * w];
    for (int k = 0; k < sub; k++) {
      double sy = y + (k + 0.5) / sub;
      xs.clear();
      for (const auto &c : cs)
        for (size_t i = 0; i < c.size(); i++) {
          const ttf_point &a = c[i], &b = c[(i + 1) % c.size()];
          if (a.y == b.y) continue;
          bool down = a.y < b.y;
          double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
          // The lower end counts and the upper does not, so a vertex shared by two edges going the
          // same way is crossed once.
          if (sy < y0 || sy >= y1) continue;
          xs.push_back({a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y), down ? 1 : -1});
        }
      std::sort(xs.begin(), xs.end());
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); i++) {
        // Nonzero winding: an inner contour running the opposite way brings the sum back to 0 and
        // leaves a hole.
        wind += xs[i].second;
        if (!wind) continue;
        double x0 = std::max(0.0, xs[i].first), x1 = std::min((double)w, xs[i + 1].first);
        for (int px = (int)std::floor(x0); px < w && px < x1; px++) {
          // A span from 2.25 to 4 adds 0.75/16 to pixel 2 and 1/16 to pixel 3.
          double l = std::max(x0, (double)px), r = std::min(x1, px + 1.0);
          if (r > l) row[px] += (float)((r - l) / sub);
        }
      }
    }
    // Spans on one line do not overlap, so this only trims float rounding above 1.
    for (int x = 0; x < w; x++) row[x] = std::min(row[x], 1.0f);
  }
  return cov;
}
