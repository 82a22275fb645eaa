// PNG encoding: the framing PNG asks for around one zlib stream.
#include "tools/lib/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

void put32(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back((uint8_t)(v >> 24));
  out.push_back((uint8_t)(v >> 16));
  out.push_back((uint8_t)(v >> 8));
  out.push_back((uint8_t)v);
}

// Length, type, data, and the CRC over type and data.
void put_chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
  put32(out, (uint32_t)data.size());
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, png_crc32(out.data() + start, out.size() - start));
}

// The raw bytes as a zlib stream at zlib's best compression: the icons'
// flat colours and clear corners shrink to a few per cent.
std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t> &raw) {
  uLongf n = compressBound((uLong)raw.size());
  std::vector<uint8_t> z(n);
  if (compress2(z.data(), &n, raw.data(), (uLong)raw.size(), Z_BEST_COMPRESSION) != Z_OK) return {};
  z.resize(n);
  return z;
}

}  // namespace

uint32_t png_crc32(const uint8_t *data, size_t n, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> png_encode_rgba(const uint8_t *rgba, int w, int h) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(signature, signature + 8);

  std::vector<uint8_t> ihdr;
  put32(ihdr, (uint32_t)w);
  put32(ihdr, (uint32_t)h);
  ihdr.push_back(8);  // bits per channel
  ihdr.push_back(6);  // colour type: RGBA
  ihdr.push_back(0);  // compression: deflate
  ihdr.push_back(0);  // filter method 0
  ihdr.push_back(0);  // no interlace
  put_chunk(out, "IHDR", ihdr);

  // Each row is led by its filter type byte, 0 (none).
  size_t row = (size_t)w * 4;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * (size_t)h);
  for (int y = 0; y < h; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba + row * (size_t)y, rgba + row * (size_t)(y + 1));
  }
  std::vector<uint8_t> idat = zlib_deflate(raw);
  if (idat.empty()) return {};
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}
