/*
 * TerrainFixture.h — a small terrain file written out byte by byte for the
 * terrain tests: one contour level with one two-line tile and one relief
 * level with one 2 × 2 tile over the square (1000, 1000)–(3000, 3000).
 */
#ifndef VIEW_TERRAIN_TESTS_TERRAINFIXTURE_H
#define VIEW_TERRAIN_TESTS_TERRAINFIXTURE_H

#include <cstdint>
#include <string>

namespace terrain_test {

/* Offsets of the fields the damage tests change. */
constexpr size_t kContourCountAt = 28;
constexpr size_t kContourTableAt = 36;
constexpr size_t kReliefTableAt = 44;
constexpr size_t kContourLevelAt = 48;
constexpr size_t kReliefLevelAt = 88;
constexpr size_t kContourIndexAt = 128;
constexpr size_t kReliefIndexAt = 144;
constexpr size_t kContourDataAt = 148;
constexpr size_t kReliefPixelsAt = 204;
constexpr size_t kGoldenSize = 216;

inline std::string FromHex(const char* hex) {
  std::string out;
  int nibbles = 0, value = 0;
  for (const char* c = hex; *c; ++c) {
    int v;
    if (*c >= '0' && *c <= '9') v = *c - '0';
    else if (*c >= 'a' && *c <= 'f') v = *c - 'a' + 10;
    else continue;
    value = value * 16 + v;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = value = 0;
    }
  }
  return out;
}

/* The golden file. */
inline std::string Golden() {
  return FromHex(
      // header: tag, 8 unused, extent left 1000 top 3000 right 3000 bottom 1000
      "434f4e44 00000000 00000000 e8030000 b80b0000 b80b0000 e8030000"
      // one contour level, 6 unused, table at 48; one relief level, 2 unused, table at 88
      "0100 000000000000 30000000 0100 0000 58000000"
      // contour level: unused, 1 column, 1 row, 8 unused, tile 2000.0 × 2000.0, interval 10, unused, index at 128
      "00000000 0100 0100 0000000000000000 00000000 00409f40 00000000 00409f40 0a00 0000 80000000"
      // relief level: unused, 1 × 1 tiles of 2 × 2 pixels, 4 unused, tile 2000.0 × 2000.0, index at 144, unused
      "00000000 0100 0100 0200 0200 00000000 00000000 00409f40 00000000 00409f40 90000000 00000000"
      // contour index: unused, data at 148, 56 bytes, 2 lines, unused
      "00000000 94000000 38000000 0200 0000"
      // relief index: pixels at 204
      "cc000000"
      // contour data: 100 m with 2 points from 16, −20 m with 3 points from 32
      "6400 0200 10000000  ecff 0300 20000000"
      "e8030000 e8030000 b80b0000 b80b0000"
      "e8030000 b80b0000 d0070000 d0070000 b80b0000 e8030000"
      // relief pixels, bottom row first: (1,2,3) (4,5,6), then the top row (7,8,9) (10,11,12)
      "010203 040506 070809 0a0b0c");
}

inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void PutF64(std::string& s, size_t at, double v) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof v, "binary64");
  __builtin_memcpy(&bits, &v, sizeof v);
  for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace terrain_test

#endif  // VIEW_TERRAIN_TESTS_TERRAINFIXTURE_H
