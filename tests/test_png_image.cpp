// The PNG encoder: its checksum against published check values, and a file
// taken apart again chunk by chunk, its zlib stream inflated.
#include "tools/lib/png_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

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
    uint32_t crc;
  };
  const sum_case cases[] = {{"", 0x00000000}, {"123456789", 0xCBF43926}, {"IEND", 0xAE426082}, {"Wikipedia", 0xADAAC02E}};
  for (const sum_case &c : cases) {
    const uint8_t *p = (const uint8_t *)c.text;
    size_t n = strlen(c.text);
    EXPECT_EQ(png_crc32(p, n), c.crc) << c.text;
    // Continuing a sum over a split input gives the sum of the whole.
    EXPECT_EQ(png_crc32(p + n / 2, n - n / 2, png_crc32(p, n / 2)), c.crc) << c.text;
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

// Inflates a zlib stream of at most max bytes; zlib checks its Adler-32.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t> &z, size_t max) {
  std::vector<uint8_t> raw(max);
  uLongf n = (uLongf)max;
  EXPECT_EQ(uncompress(raw.data(), &n, z.data(), (uLong)z.size()), Z_OK);
  raw.resize(n);
  return raw;
}

TEST(PngImage, FileHoldsTheRowsBehindFilterBytes) {
  // 131 x 127 pixels of a pattern that hardly compresses: 127 rows of
  // 1 + 524 bytes, more than one deflate block.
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

  std::vector<uint8_t> raw = inflate_all(chunks[1].data, (size_t)h * (1 + w * 4) + 1);
  ASSERT_EQ(raw.size(), (size_t)h * (1 + w * 4));
  for (int y = 0; y < h; y++) {
    const uint8_t *row = &raw[(size_t)y * (1 + w * 4)];
    ASSERT_EQ(row[0], 0) << "row " << y;
    ASSERT_EQ(memcmp(row + 1, &rgba[(size_t)y * w * 4], (size_t)w * 4), 0) << "row " << y;
  }
}

TEST(PngImage, SmallAndFlatImagesRoundTrip) {
  const uint8_t px[4] = {1, 2, 3, 4};
  std::vector<chunk> one = read_chunks(png_encode_rgba(px, 1, 1));
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(inflate_all(one[1].data, 6), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
  // An icon's flat colours and clear corners: the file is compressed, not
  // stored (256 x 256 RGBA is 257 KiB raw).
  std::vector<uint8_t> flat(256 * 256 * 4, 0);
  for (size_t i = 0; i < flat.size() / 2; i += 4) flat[i] = flat[i + 3] = 255;
  std::vector<uint8_t> file = png_encode_rgba(flat.data(), 256, 256);
  EXPECT_LT(file.size(), 4000u);
  std::vector<chunk> chunks = read_chunks(file);
  ASSERT_EQ(chunks.size(), 3u);
  std::vector<uint8_t> raw = inflate_all(chunks[1].data, 256 * 1025 + 1);
  ASSERT_EQ(raw.size(), 256u * 1025);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(memcmp(&raw[1], &flat[0], 1024), 0);
  EXPECT_EQ(memcmp(&raw[255 * 1025 + 1], &flat[255 * 1024], 1024), 0);
}

}  // namespace
