/*
 * PictureFixture.h — hand-made BMP files and picture packs for the picture
 * and icon tests, and zip archives for vehicle icons.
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

/* A zip archive; entries are stored, or deflated when `deflate` is set. */
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate = false) {
  Bytes out, dir;
  for (const auto& e : entries) {
    std::string data = e.second;
    if (deflate) {
      std::string z = mapdata_test::Deflate(e.second);
      data = z.substr(2, z.size() - 6);  // raw deflate: no zlib head or check
    }
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.second.data()), e.second.size());
    const uint32_t at = static_cast<uint32_t>(out.size());
    const unsigned method = deflate ? 8 : 0;
    out.u32(0x04034b50).u16(20).u16(0).u16(method).u16(0).u16(0).u32(crc).u32(static_cast<uint32_t>(data.size()))
        .u32(static_cast<uint32_t>(e.second.size())).u16(static_cast<unsigned>(e.first.size())).u16(0)
        .raw(e.first).raw(data);
    dir.u32(0x02014b50).u16(20).u16(20).u16(0).u16(method).u16(0).u16(0).u32(crc)
        .u32(static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(e.second.size()))
        .u16(static_cast<unsigned>(e.first.size())).u16(0).u16(0).u16(0).u16(0).u32(0).u32(at).raw(e.first);
  }
  const uint32_t dirAt = static_cast<uint32_t>(out.size());
  out.raw(dir.s).u32(0x06054b50).u16(0).u16(0).u16(static_cast<unsigned>(entries.size()))
      .u16(static_cast<unsigned>(entries.size())).u32(static_cast<uint32_t>(dir.size())).u32(dirAt).u16(0);
  return out.s;
}

}  // namespace mapdata_test

#endif  // MAPDATA_TESTS_PICTUREFIXTURE_H
