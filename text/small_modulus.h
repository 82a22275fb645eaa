// v % d for v < 2^31 and 1 <= d <= 16 by a product and a shift instead of
// a division: the fading captions draw a number per pixel and take it
// modulo the fade's range. With 2^(l-1) < d <= 2^l and
// m = ceil(2^(31+l) / d) (under 2^32, so v * m fits 64 bits),
// v * m / 2^(31+l) exceeds v / d by less than 2^31 * d / (d * 2^(31+l)) =
// 2^-l <= 1/d: too little to reach the next whole number, so its floor is
// v / d exactly.
#pragma once

#include <cstdint>

struct small_modulus {
  uint32_t d;
  int shift = 31;
  uint64_t m;
  explicit small_modulus(uint32_t divisor) : d(divisor) {
    while ((1u << (shift - 31)) < d) shift++;
    m = (((uint64_t)1 << shift) + d - 1) / d;
  }
  uint32_t of(uint32_t v) const { return v - (uint32_t)((v * m) >> shift) * d; }
};
