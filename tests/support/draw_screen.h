// A software screen for drawing and text tests: a 16-bit (5-6-5) surface
// over a buffer the test owns, with the modules started on it as the program
// starts them (modules_init). One at a time: the modules' state is global.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Pixel layouts. 5-6-5 is the program's; the two 8-8 layouts each keep two
// channels whole, so two runs together show a colour's exact 8-bit values.
struct pixel_masks {
  uint32_t r, g, b;
};
constexpr pixel_masks rgb565 = {0xF800, 0x07E0, 0x001F};
constexpr pixel_masks rg88 = {0xFF00, 0x00FF, 0};
constexpr pixel_masks gb88 = {0, 0xFF00, 0x00FF};

struct rgb8 {
  int r, g, b;
  bool operator==(const rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &os, const rgb8 &c);

// The colour of one pixel value seen in both 8-8 layouts.
inline rgb8 exact_rgb(uint16_t in_rg88, uint16_t in_gb88) {
  return {in_rg88 >> 8, in_rg88 & 255, in_gb88 & 255};
}

struct draw_screen {
  // stride is the row stride in pixels (0: the width); pixels past the
  // width of each row are filled with pad_value.
  draw_screen(int w, int h, int stride = 0, pixel_masks masks = rgb565);
  ~draw_screen();

  static constexpr uint16_t pad_value = 0xBEEF;
  static constexpr uint16_t paper = 0x1234;  // screen colour after clear()

  bool ok = false;  // modules_init returned 1
  int stride = 0;
  std::vector<uint16_t> pixels;
  SDL_Surface *surface = nullptr;

  uint16_t &px(int x, int y) { return pixels[(size_t)y * stride + x]; }
  uint8_t layer(int x, int y) const;
  uint8_t id(int x, int y) const;
  uint16_t rgb(int r, int g, int b) const;  // SDL_MapRGB on the surface

  // Screen pixels (inside the width) to paper, layers and click to 0.
  void clear();

  // The runs of pixels with a non-zero layer, row by row, as "y:a-b"
  // separated by spaces ("3:0-10 4:2-2,5-6"); "" when nothing is drawn.
  std::string spans() const;

  // Rows of text, '#' where the screen pixel is the outline colour 0 and
  // '.' elsewhere.
  std::vector<std::string> outline_map() const;
};
