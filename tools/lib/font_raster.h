// Drawing single glyphs of a TrueType font with FreeType, for the tools that
// make the fonts and the intro letters. Only those tools link FreeType; the
// program carries the finished images.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct font_raster_face;  // FreeType's library and face, kept out of sight

// A glyph loaded at one size. Pixels, y up from the baseline.
struct font_glyph {
  double advance = 0;             // pen advance
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box of the outline (x1 = x0 for a blank)
};

class font_raster {
 public:
  // Reads a font file (a small regular file). ok() is false, with one line
  // on stderr, on failure.
  explicit font_raster(const std::string &path);
  ~font_raster();
  bool ok() const { return face_ != nullptr; }

  // Loads character c at an em of em_x by em_y pixels (a squeezed or
  // stretched em when they differ). hinted: FreeType's light hinting snaps
  // the outline to whole pixels vertically, for crisp small sizes; unhinted
  // outlines scale exactly. False (one line on stderr) if the font lacks c.
  bool load(int c, double em_x, double em_y, bool hinted, font_glyph &g);

  // Coverage 0..255 of each pixel of a w x h canvas (rows top down) by the
  // loaded glyph with its origin (pen on the baseline) at pixel (x, y) of the
  // canvas. A whole-pixel y keeps the hinted rows on pixel edges.
  std::vector<unsigned char> draw(double x, double y, int w, int h) const;

 private:
  font_raster_face *face_ = nullptr;
};
