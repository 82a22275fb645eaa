// The glyph order and the column tables of the two fonts (the strips are in
// assets/fonts.h).
#pragma once

#include <cstdint>

// Glyph order: glyph i is the character fntab[i]. 54 characters:
// a..z (0..25), 0..9 (26..35), then ! = . , : ; ( ) " / _ - # % * ' ? @.
// Any other byte (space, upper case, newline, markup, >= 128) has no glyph
// and is measured and printed as a blank paper cell spcw pixels wide.
extern const char *const fntab;

// Column tables: entry i (0..53) is glyph i's first strip column, entry 54 is
// the strip width. Widths are advances; spacing is drawn into the glyphs.
extern const int32_t foffsb[55];  // big font, strip 714 x 24
extern const int32_t foffss[55];  // small font, strip 367 x 12
