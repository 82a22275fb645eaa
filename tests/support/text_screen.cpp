/*
 * Gives text tests a started screen and copies its pixels out row by row for comparison.
 */
#include "support/text_screen.h"

#include "platform/screen.h"

const uint16_t shade_palette[20] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106,
                                    0x107, 0x108, 0x109, 0x10a, 0x10b, 0x10c, 0x10d,
                                    0x10e, 0x10f, 0x110, 0x111, 0x112, 0x113};

text_screen::text_screen(int w, int h, int stride_) : draw_screen(w, h, stride_) {}

std::vector<uint16_t> text_screen::rows(int y0, int y1) {
  std::vector<uint16_t> v;
  // Pixel (x, y) lands at index (y - y0) * width + x; an empty row range gives an empty vector.
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < the_screen().w; x++) v.push_back(px(x, y));
  return v;
}
