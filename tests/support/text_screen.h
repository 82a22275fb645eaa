// A screen for text tests: a draw_screen of w x h, so the text module has
// started too: the caption state idle, no box bitmap and the intro titles
// set up.
#pragma once

#include <string>
#include <vector>

#include "support/draw_screen.h"

struct text_screen : draw_screen {
  text_screen(int w, int h, int stride = 0);

  // Screen pixels of rows y0 .. y1 - 1, columns 0 .. sw - 1.
  std::vector<uint16_t> rows(int y0, int y1);
};

// A palette whose entry i is 0x100 + i, so a pixel names its shade.
extern const uint16_t shade_palette[20];
