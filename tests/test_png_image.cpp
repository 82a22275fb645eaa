// The PNG encoder: its checksums against published check values, and a file
// taken apart again chunk by chunk, with its stored deflate blocks undone.
#include "tools/lib/png_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t be32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

TEST(PngImage, ChecksumsMatchTheirCheckValues) {
  struct sum_case {
    const char *text;
    uint32_t crc, adler;
  };
  const sum_case cases[] = {
      {"", 0x00000000, 0x00000001},
      {"123456789", 0xCBF43926, 0x091E01DE},
      {"IEND", 0xAE426082, 0x02D70121},
      {"Wikipedia", 0xADAAC02E, 0x11E60398},
  };
  for (const sum_case &c : cases) {
    const uint8_t *p = (const uint8_t *)c.text;
    size_t n = strlen(c.text);
    EXPECT_EQ(png_crc32(p, n), c.crc) << c.text;
    EXPECT_EQ(png_adler32(p, n), c.adler) << c.text;
    // Continuing a sum over a split input gives the sum of the whole.
    EXPECT_EQ(png_crc32(p + n / 2, n - n / 2, png_crc32(p, n / 2)), c.crc) << c.text;
    EXPECT_EQ(png_adler32(p + n / 2, n - n / 2, png_adler32(p, n / 2)), c.adler) << c.text;
  }
}

struct chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits a PNG file into chunks, checking the signature and every CRC.
std::vector<chunk> read_chunks(const std::vector<uint8_t> &file) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<chunk> chunks;
  EXPECT_EQ(memcmp(file.data(), signature, 8), 0);
  for (size_t pos = 8; pos + 12 <= file.size();) {
    uint32_t n = be32(&file[pos]);
    EXPECT_LE(pos + 12 + n, file.size());
    if (pos + 12 + n > file.size()) break;
    EXPECT_EQ(be32(&file[pos + 8 + n]), png_crc32(&file[pos + 4], n + 4));
    chunks.push_back({std::string((const char *)&file[pos + 4], 4),
                      std::vector<uint8_t>(&file[pos + 8], &file[pos + 8 + n])});
    pos += 12 + n;
  }
  return chunks;
}

// Undoes a zlib stream made only of stored blocks; counts the blocks.
std::vector<uint8_t> inflate_stored(const std::vector<uint8_t> &z, int &blocks) {
  std::vector<uint8_t> raw;
  EXPECT_EQ(z[0] & 0x0F, 8);  // deflate
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
  size_t pos = 2;
  blocks = 0;
  for (bool last = false; !last && pos + 5 <= z.size(); blocks++) {
    last = z[pos] & 1;
    EXPECT_EQ(z[pos] >> 1, 0) << "block " << blocks << " is not stored";
    unsigned n = z[pos + 1] | z[pos + 2] << 8, notn = z[pos + 3] | z[pos + 4] << 8;
    EXPECT_EQ(n ^ notn, 0xFFFFu);
    pos += 5;
    if (pos + n > z.size()) break;
    raw.insert(raw.end(), z.begin() + (long)pos, z.begin() + (long)(pos + n));
    pos += n;
  }
  EXPECT_EQ(pos + 4, z.size());
  if (pos + 4 == z.size()) {
    EXPECT_EQ(be32(&z[pos]), png_adler32(raw.data(), raw.size()));
  }
  return raw;
}

TEST(PngImage, FileHoldsTheRowsBehindFilterBytes) {
  // 131 x 127 pixels: 127 rows of 1 + 524 bytes, more than one stored block
  // holds, so the split between blocks is crossed.
  const int w = 131, h = 127;
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (uint8_t)(i * 7 + i / 97);
  std::vector<chunk> chunks = read_chunks(png_encode_rgba(rgba.data(), w, h));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());

  const std::vector<uint8_t> &ihdr = chunks[0].data;
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(be32(&ihdr[0]), (uint32_t)w);
  EXPECT_EQ(be32(&ihdr[4]), (uint32_t)h);
  EXPECT_EQ(std::vector<uint8_t>(ihdr.begin() + 8, ihdr.end()),
            (std::vector<uint8_t>{8, 6, 0, 0, 0}));

  int blocks = 0;
  std::vector<uint8_t> raw = inflate_stored(chunks[1].data, blocks);
  EXPECT_EQ(blocks, 2);
  ASSERT_EQ(raw.size(), (size_t)h * (1 + w * 4));
  for (int y = 0; y < h; y++) {
    const uint8_t *row = &raw[(size_t)y * (1 + w * 4)];
    ASSERT_EQ(row[0], 0) << "row " << y;
    ASSERT_EQ(memcmp(row + 1, &rgba[(size_t)y * w * 4], (size_t)w * 4), 0) << "row " << y;
  }
}

TEST(PngImage, OnePixelImageIsOneShortBlock) {
  const uint8_t px[4] = {1, 2, 3, 4};
  std::vector<chunk> chunks = read_chunks(png_encode_rgba(px, 1, 1));
  ASSERT_EQ(chunks.size(), 3u);
  int blocks = 0;
  EXPECT_EQ(inflate_stored(chunks[1].data, blocks), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(blocks, 1);
}

}  // namespace
