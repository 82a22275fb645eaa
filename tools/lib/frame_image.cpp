/*
 * Turns an SDL surface into a 24-bit BMP held in a byte vector, then writes that vector in one
 * call. The headers go first, 54 bytes in all, then the pixels, each read by pixel_value and split
 * into channels by SDL_GetRGB. Failures are printed to standard output and give 0.
 */
#include "tools/lib/frame_image.h"

#include "tools/lib/atomic_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

static void put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(v & 255);
  b.push_back((v >> 8) & 255);
}

static void put32(std::vector<uint8_t> &b, uint32_t v) {
  // BMP numbers are little-endian, so the low half goes first.
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Pixel value at (x, y) of a surface of 1 to 4 bytes per pixel.
static Uint32 pixel_value(const SDL_Surface *s, int x, int y) {
  // Rows are stepped by pitch, since SDL may pad them beyond w pixels.
  const Uint8 *p = (const Uint8 *)s->pixels + (size_t)y * s->pitch + (size_t)x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
  case 1: return p[0];
  case 2: return *(const Uint16 *)p;
  case 3: return p[0] | p[1] << 8 | p[2] << 16;
  default: return *(const Uint32 *)p;
  }
}

int frame_image_save(SDL_Surface *surface, const char *path) {
  if (!surface) {
    puts("SDL says: no surface to save");
    return 0;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) {
    printf("SDL says: %s\n", SDL_GetError());
    return 0;
  }
  const int w = surface->w, h = surface->h;
  // For w = 5 the 15 bytes of colour become (15 + 3) & ~3 = 16, one byte of padding.
  const uint32_t row = ((uint32_t)w * 3 + 3) & ~3u;  // rows padded to 4 bytes
  const uint32_t data = row * (uint32_t)h;
  std::vector<uint8_t> bmp;
  bmp.reserve(54 + data);
  bmp.push_back('B');
  bmp.push_back('M');
  put32(bmp, 54 + data);
  put32(bmp, 0);
  put32(bmp, 54);           // offset of the pixels
  put32(bmp, 40);           // info header size
  put32(bmp, (uint32_t)w);
  put32(bmp, (uint32_t)h);  // positive: rows stored bottom-up
  put16(bmp, 1);            // planes
  put16(bmp, 24);           // bits per pixel
  put32(bmp, 0);            // no compression
  put32(bmp, data);
  put32(bmp, 2835);         // 72 dpi
  put32(bmp, 2835);
  put32(bmp, 0);
  put32(bmp, 0);
  // Bottom row first, as the positive height promises, and each pixel as blue, green, red.
  for (int y = h - 1; y >= 0; y--) {
    for (int x = 0; x < w; x++) {
      Uint8 r, g, b;
      SDL_GetRGB(pixel_value(surface, x, y), surface->format, &r, &g, &b);
      bmp.push_back(b);
      bmp.push_back(g);
      bmp.push_back(r);
    }
    for (uint32_t k = (uint32_t)w * 3; k < row; k++) bmp.push_back(0);
  }
  // Unlocked before the write, so a failed write cannot return with the surface still locked.
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  if (!write_whole_file(path, bmp.data(), bmp.size())) {
    printf("Cannot write %s\n", path);
    return 0;
  }
  return 1;
}
