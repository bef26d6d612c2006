/*
 * PictureFixture.h — hand-made BMP files and picture packs for the picture
 * and icon tests.
 */
#ifndef MAPDATA_TESTS_PICTUREFIXTURE_H
#define MAPDATA_TESTS_PICTUREFIXTURE_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MapDataFixture.h"

namespace mapdata_test {

/* Pixel value at (x, y) in stored row order: a palette index (8 bits), a
 * 5-5-5 word (16), 0xRRGGBB (24) or 0xAARRGGBB (32). */
using PixelAt = std::function<uint32_t(int x, int y)>;

/* A BMP file with a 40-byte information head; the palette holds 0xRRGGBB
 * values and its length is written as the colours-used field. */
inline std::string Bmp(int width, int height, int bits, const PixelAt& pixel,
                       const std::vector<uint32_t>& palette = {}, uint32_t compression = 0) {
  const uint32_t stride = ((width * bits + 31) / 32) * 4;
  const uint32_t rows = 54 + 4 * static_cast<uint32_t>(palette.size());
  Bytes b;
  b.raw("BM").u32(rows + stride * height).u32(0).u32(rows);
  b.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(compression).u32(stride * height).u32(2835).u32(2835)
      .u32(static_cast<uint32_t>(palette.size())).u32(0);
  for (uint32_t c : palette) b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
  for (int y = 0; y < height; ++y) {
    const size_t start = b.size();
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits == 8) b.u8(v);
      if (bits == 16) b.u16(v);
      if (bits == 24) b.u8(v).u8(v >> 8).u8(v >> 16);
      if (bits == 32) b.u32(v);
    }
    b.zeros(stride - (b.size() - start));
  }
  return b.s;
}

/* One pack entry: picture id and the stored picture (deflated here). */
struct PackEntry {
  uint32_t id;
  std::string picture;
};

/* A picture pack: count, 20-byte entries, then the deflated pictures. */
inline std::string Pack(const std::vector<PackEntry>& entries) {
  Bytes b;
  b.u32(static_cast<uint32_t>(entries.size()));
  uint32_t at = 4 + 20 * static_cast<uint32_t>(entries.size());
  std::vector<std::string> packed;
  for (const PackEntry& e : entries) {
    packed.push_back(Deflate(e.picture));
    b.u32(e.id).u32(0).u32(at).u32(static_cast<uint32_t>(packed.back().size()))
        .u32(static_cast<uint32_t>(e.picture.size()));
    at += static_cast<uint32_t>(packed.back().size());
  }
  for (const std::string& p : packed) b.raw(p);
  return b.s;
}

}  // namespace mapdata_test

#endif  // MAPDATA_TESTS_PICTUREFIXTURE_H
