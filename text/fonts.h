// Bitmap fonts and text printing: the two compiled-in fonts, the active
// font's metrics, the text box sizes that scale with it, measuring, and the
// opaque glyph printers for the screen and the text box bitmap.
#pragma once

#include <cstdint>
#include <vector>

// The glyph order fntab and the column tables foffsb, foffss.
#include "assets/fonttab.h"

// The font's state: the active font and the text box sizes that go with
// it, chosen by text_init from the layout's stage (big from 400 rows of
// stage, which is sh >= 400 on a 4:3 screen; from 960 rows the big font
// zoomed by the text scale, every metric times that scale).
//
// Text box sizes in pixels (the big box times the text scale):
//            big     | small, sw >= 320    | small, sw < 320
//   tbw       360    |        180          |        166
//   tbh       192    |         96          |         88
//   tbaw      316    |        158          |        142
//   tbbrd       8    |          4          |          4
struct font_state {
  const uint8_t *fdat;   // strip: fontheight rows of fm bytes, shade 4 paper .. 19 ink
  const int32_t *foffs;  // its column table (foffsb or foffss)
  int fm;                // strip width and row stride: 714 or 367 (big: times the scale)
  int fontheight;        // glyph rows: 24 or 12 (big: times the scale)
  int spcw;              // blank cell width: 8 or 4 (big: times the scale)

  int tbw;    // box width
  int tbh;    // box height (hit tests, drag limits)
  int tbaw;   // text area width = text box bitmap width
  int tbbrd;  // inset of the text area from the box's left edge

  // The big font zoomed by the layout's text scale, pixel by pixel, for
  // screens of 960 rows and more; printing and measuring read it like the
  // compiled-in strips.
  std::vector<uint8_t> zoomed_strip;
  int32_t zoomed_offs[55];
};
extern font_state font;

// Returns the font to its start-up values: the small font and the box for
// a screen 320 or more wide.
void font_reset();

// Returns the text box, the captions and the intro titles to their
// start-up values, then chooses the font and the box sizes from the layout
// and sw;
// returns 1.
// Call once after the drawing buffers exist, before anything is measured.
int text_init();

// Chooses the font and the box sizes for the layout and the screen, as
// text_init does, and nothing else.
void choose_font();

// After the screen changed size: chooses the font again and lays the open
// text out afresh for it, its scroll offset kept at the same share of the
// the text.
void text_resize();

// Releases the text box bitmap (textbox_reset); called at exit.
void text_shut();

// Width of c's glyph in the active font, or spcw if c has none.
int charwidth(int c);

// Sum of charwidth over the zero-terminated str; no clipping.
int textlen(const char *str);

// Prints str on screen with its left edge at column x (may be negative) and
// its top at row y; shade b takes palette[b] (entries 4..19 used). Clipped
// at columns 0 and sw; rows y .. y + fontheight - 1 must be on screen.
void textprint(int x, int y, const char *str, const uint16_t *palette);

// Prints str into the text box bitmap tbab at column x, row y, with pal.
// Does nothing while no bitmap is allocated.
void textboxprint(int x, int y, const char *str);

// As textprint, but each glyph pixel (paper included) is capped at a random
// shade that rises with level: 0 paints paper only, 31 shows true shades.
void textprintfade(int x, int y, int level, const char *str, const uint16_t *palette);
