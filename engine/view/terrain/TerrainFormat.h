/*
 * TerrainFormat.h — layout of the terrain file ".mimg" and the small
 * readers the terrain list and the terrain file share.
 *
 * All integers little-endian, doubles IEEE binary64, coordinates in map
 * units (1e-5 degree).
 *
 *   header (48 bytes)
 *     0  "COND"            4  unused (8)        12 extent: left, top, right, bottom (i32)
 *     28 u16 contour levels 30 unused (6)       36 u32 contour level table (0 = none)
 *     40 u16 relief levels  42 unused (2)       44 u32 relief level table (0 = none)
 *   contour level (40 bytes, finest first)
 *     0 unused  4 u16 columns  6 u16 rows  8 unused (8)  16 f64 tile width
 *     24 f64 tile height  32 u16 interval (m)  34 unused  36 u32 tile index
 *   relief level (40 bytes, finest first)
 *     0 unused  4 u16 columns  6 u16 rows  8 u16 image width  10 u16 image height
 *     12 unused (4)  16 f64 tile width  24 f64 tile height  32 u32 tile index  36 unused
 *   contour index entry (16 bytes, row-major)
 *     0 unused  4 u32 data offset (0 = no tile)  8 u32 data size  12 u16 lines  14 unused
 *   relief index entry (4 bytes, row-major): u32 pixel block offset (0 = no tile)
 *   contour data block: lines × {i16 elevation, u16 points, u32 first point
 *     from the block start}, then the points as i32 x, y pairs
 *   relief pixel block: height rows of width × 3 bytes (blue, green, red),
 *     bottom row first
 *
 * Unused bytes are written 0.
 */
#ifndef VIEW_TERRAIN_TERRAINFORMAT_H
#define VIEW_TERRAIN_TERRAINFORMAT_H

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sde/GeoTypes.h"

namespace sde {

constexpr const char* kTerrainExtension = ".mimg";
constexpr const char kTerrainTag[4] = {'C', 'O', 'N', 'D'};
constexpr size_t kTerrainHeaderSize = 48;
constexpr size_t kTerrainLevelSize = 40;
constexpr size_t kContourIndexEntrySize = 16;
constexpr size_t kReliefIndexEntrySize = 4;
constexpr size_t kContourLineHeaderSize = 8;
constexpr size_t kContourPointSize = 8;

inline uint16_t TerrainLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t TerrainLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t TerrainLeI32(const unsigned char* p) { return static_cast<int32_t>(TerrainLe32(p)); }
inline double TerrainLeF64(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline ST_GEO_RECT TerrainHeaderExtent(const unsigned char* header) {
  return ST_GEO_RECT{TerrainLeI32(header + 12), TerrainLeI32(header + 16), TerrainLeI32(header + 20),
                     TerrainLeI32(header + 24)};
}

/* Opens a terrain file by its code page 936 device path for reading, or
 * null. */
FILE* OpenTerrainStream(const char* path);

/* Reads the header of the file at `path` into `header`; true when it is
 * whole and starts with the tag. */
bool ReadTerrainHeader(const char* path, unsigned char* header);

}  // namespace sde

#endif  // VIEW_TERRAIN_TERRAINFORMAT_H
