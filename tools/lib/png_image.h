// A minimal PNG encoder for 8-bit RGBA images: one IHDR, one IDAT holding
// the rows compressed by zlib, one IEND.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320, start and final xor
// 0xFFFFFFFF), continued from crc (0 for a fresh one).
uint32_t png_crc32(const uint8_t *data, size_t n, uint32_t crc = 0);

// The whole file for a w x h image whose rows of 4 * w bytes (r, g, b, a;
// alpha 0 transparent) follow each other in rgba. Rows are stored with
// filter 0. w and h are 1..65535. Empty when zlib fails (out of memory).
std::vector<uint8_t> png_encode_rgba(const uint8_t *rgba, int w, int h);
