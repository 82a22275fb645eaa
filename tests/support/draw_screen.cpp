/*
 * Puts drawing code on an in-memory surface and turns the result into values and strings a test
 * can compare. The constructor hands the surface to the screen before it starts the modules, and
 * the destructor undoes this in reverse. Readers take their size from the_screen() and their data
 * from the global draw buffers or from pixels.
 */
#include "platform/screen_sdl.h"
#include "support/draw_screen.h"

#include <cstring>

#include "app/modules.h"
#include "draw/render.h"

std::ostream &operator<<(std::ostream &os, const rgb8 &c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}


draw_screen::draw_screen(int w, int h, int stride_, pixel_masks masks) {
  stride = stride_ ? stride_ : w;
  pixels.assign((size_t)stride * h, pad_value);
  // SDL wants the pitch in bytes, so a stride of 100 pixels gives 200. The surface borrows the
  // buffer: pixels must not be resized while it lives.
  surface = SDL_CreateRGBSurfaceFrom(pixels.data(), w, h, 16, stride * 2,
                                     masks.r, masks.g, masks.b, 0);
  if (surface) screen_use_surface(surface);
  ok = surface && modules_init();
  if (ok) clear();
}

draw_screen::~draw_screen() {
  modules_shut();
  screen_use_surface(nullptr);
  if (surface) SDL_FreeSurface(surface);
}

uint8_t draw_screen::layer(int x, int y) const { return draw.layers[(size_t)y * the_screen().w + x]; }
uint8_t draw_screen::id(int x, int y) const { return draw.click[(size_t)y * the_screen().w + x]; }

uint16_t draw_screen::rgb(int r, int g, int b) const {
  return (uint16_t)SDL_MapRGB(surface->format, (Uint8)r, (Uint8)g, (Uint8)b);
}

void draw_screen::clear() {
  for (int y = 0; y < the_screen().h; y++)
    for (int x = 0; x < the_screen().w; x++) px(x, y) = paper;
  // One call zeroes layers and click together, which relies on click following layers directly.
  memset(draw.layers, 0, draw.se * 2);
}

std::string draw_screen::spans() const {
  std::string out;
  for (int y = 0; y < the_screen().h; y++) {
    std::string row;
    for (int x = 0; x < the_screen().w; x++) {
      // A run starts where the left neighbour is 0, so layers 0,5,7,0,2 give "1-2,4-4".
      if (!layer(x, y) || (x > 0 && layer(x - 1, y))) continue;
      int e = x;
      while (e + 1 < the_screen().w && layer(e + 1, y)) e++;
      row += (row.empty() ? "" : ",") + std::to_string(x) + "-" + std::to_string(e);
    }
    if (!row.empty()) out += (out.empty() ? "" : " ") + std::to_string(y) + ":" + row;
  }
  return out;
}

std::vector<std::string> draw_screen::outline_map() const {
  std::vector<std::string> rows;
  for (int y = 0; y < the_screen().h; y++) {
    std::string r;
    for (int x = 0; x < the_screen().w; x++) r += pixels[(size_t)y * stride + x] == 0 ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}
