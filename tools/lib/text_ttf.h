// A small TrueType reader and an anti-aliasing outline filler, used by the
// tools that make the fonts and the intro letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ttf_point {
  double x, y;  // font units, y up (outlines); pixels, y down (after placing)
};
using ttf_contour = std::vector<ttf_point>;  // a closed polygon, last point joins the first

struct ttf_font {
  std::vector<uint8_t> data;  // the whole file
  uint32_t glyf = 0, loca = 0, cmap4 = 0;  // table offsets (cmap4: the format 4 subtable)
  uint32_t glyf_len = 0;
  int upem = 0;        // font units per em
  int locfmt = 0;      // 0 short loca offsets, 1 long
  int nglyphs = 0;
};

// Reads a TrueType file. Prints one line and returns false on failure.
bool ttf_load(ttf_font &f, const std::string &path);

// Glyph index of a character code below 65536, 0 (the missing glyph) if none.
int ttf_glyph_index(const ttf_font &f, int code);

// The glyph's outline flattened to polygons, in font units. False if the
// glyph data is malformed (an empty glyph gives true and no contours).
bool ttf_outline(const ttf_font &f, int glyph, std::vector<ttf_contour> &out);

// Bounding box of contours: x0, y0, x1, y1. Zero box for no contours.
void contour_bounds(const std::vector<ttf_contour> &cs, double box[4]);

// Coverage 0..1 of each pixel of a w x h canvas by the polygons (pixel
// coordinates, y down), non-zero winding, 16 sub-rows per pixel row and exact
// horizontal span coverage.
std::vector<float> fill_coverage(const std::vector<ttf_contour> &cs, int w, int h);
