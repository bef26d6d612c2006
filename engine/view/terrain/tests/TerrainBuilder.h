/*
 * TerrainBuilder.h — writes terrain files of any shape for the layer
 * tests: contour levels with lines per tile and relief levels with pixels
 * from a function, laid out header, level tables, indexes, data.
 */
#ifndef VIEW_TERRAIN_TESTS_TERRAINBUILDER_H
#define VIEW_TERRAIN_TESTS_TERRAINBUILDER_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "view/terrain/tests/TerrainFixture.h"

namespace terrain_test {

// Turns plain descriptions of levels and tiles into the bytes of a terrain file held in a string.
// BuildTerrain reserves zeroed space for the header, the level tables and each level's index,
// appends the tile data, and patches offsets into the reserved space once the position of the data
// is known. Zeros left unpatched carry meaning, because an offset of 0 tells the reader that a
// table or tile is absent. Sizes and counts are written without a check, so the caller keeps them
// consistent.
struct Line {
  int elevation;
  std::vector<std::pair<int, int>> points;  // map units
};

// Tile keys must lie inside columns × rows, because the place of an index entry is computed from
// them unchecked. A tile left out of the map keeps a zeroed entry and does not exist for the
// reader.
struct ContourLevel {
  int columns = 1, rows = 1;
  double tileWidth = 1000, tileHeight = 1000;
  int interval = 10;
  std::map<std::pair<int, int>, std::vector<Line>> tiles;  // (column, row) → lines
};

// The resolution in map units per pixel is tileWidth / imageWidth, so 1000 / 2 = 500 with the
// defaults.
struct ReliefLevel {
  int columns = 1, rows = 1;
  int imageWidth = 2, imageHeight = 2;
  double tileWidth = 1000, tileHeight = 1000;
  /* Grey value of pixel (x, y) of tile (column, row), y from the top. */
  std::function<int(int column, int row, int x, int y)> grey = [](int, int, int, int) { return 128; };
  std::set<std::pair<int, int>> missing;  // tiles without data
};

// Map y grows upward, so top is the larger value, as in {0, 4000, 4000, 0}.
struct Extent {
  int left, top, right, bottom;
};

inline std::string BuildTerrain(const Extent& e, const std::vector<ContourLevel>& contours,
                                const std::vector<ReliefLevel>& reliefs) {
  std::string s(48, '\0');
  s.replace(0, 4, "COND");
  Put32(s, 12, static_cast<uint32_t>(e.left));
  Put32(s, 16, static_cast<uint32_t>(e.top));
  Put32(s, 20, static_cast<uint32_t>(e.right));
  Put32(s, 24, static_cast<uint32_t>(e.bottom));
  Put16(s, 28, static_cast<uint16_t>(contours.size()));
  Put16(s, 40, static_cast<uint16_t>(reliefs.size()));
  // The tables follow the 48 header bytes directly: with 3 contour levels the contour table starts
  // at 48 and the relief table at 48 + 3 × 40 = 168.
  const size_t contourTable = s.size();
  if (!contours.empty()) Put32(s, 36, static_cast<uint32_t>(contourTable));
  s.append(40 * contours.size(), '\0');
  const size_t reliefTable = s.size();
  if (!reliefs.empty()) Put32(s, 44, static_cast<uint32_t>(reliefTable));
  s.append(40 * reliefs.size(), '\0');

  for (size_t i = 0; i < contours.size(); ++i) {
    const ContourLevel& c = contours[i];
    const size_t rec = contourTable + 40 * i;
    Put16(s, rec + 4, static_cast<uint16_t>(c.columns));
    Put16(s, rec + 6, static_cast<uint16_t>(c.rows));
    PutF64(s, rec + 16, c.tileWidth);
    PutF64(s, rec + 24, c.tileHeight);
    Put16(s, rec + 32, static_cast<uint16_t>(c.interval));
    const size_t index = s.size();
    Put32(s, rec + 36, static_cast<uint32_t>(index));
    s.append(16 * static_cast<size_t>(c.columns) * c.rows, '\0');
    for (const auto& tile : c.tiles) {
      const std::vector<Line>& lines = tile.second;
      std::string block(8 * lines.size(), '\0');
      for (size_t k = 0; k < lines.size(); ++k) {
        Put16(block, 8 * k, static_cast<uint16_t>(lines[k].elevation));
        Put16(block, 8 * k + 2, static_cast<uint16_t>(lines[k].points.size()));
        // The block's current size is the offset of this line's first point, since its points are
        // appended next. Two lines give 16 bytes of headers, so the first line's points start at
        // 16 and, if it has 2 points, the second line's start at 32.
        Put32(block, 8 * k + 4, static_cast<uint32_t>(block.size()));
        for (const auto& p : lines[k].points) {
          std::string xy(8, '\0');
          Put32(xy, 0, static_cast<uint32_t>(p.first));
          Put32(xy, 4, static_cast<uint32_t>(p.second));
          block += xy;
        }
      }
      // Row-major order: tile (1, 2) of a level with 4 columns is entry 1 + 2 × 4 = 9, which lies
      // 144 bytes into the index.
      const size_t entry =
          index + 16 * (tile.first.first + static_cast<size_t>(tile.first.second) * c.columns);
      // The block is appended after its entry is filled, so the string's size is still the block's
      // start here.
      Put32(s, entry + 4, static_cast<uint32_t>(s.size()));
      Put32(s, entry + 8, static_cast<uint32_t>(block.size()));
      Put16(s, entry + 12, static_cast<uint16_t>(lines.size()));
      s += block;
    }
  }
  for (size_t i = 0; i < reliefs.size(); ++i) {
    const ReliefLevel& r = reliefs[i];
    const size_t rec = reliefTable + 40 * i;
    Put16(s, rec + 4, static_cast<uint16_t>(r.columns));
    Put16(s, rec + 6, static_cast<uint16_t>(r.rows));
    Put16(s, rec + 8, static_cast<uint16_t>(r.imageWidth));
    Put16(s, rec + 10, static_cast<uint16_t>(r.imageHeight));
    PutF64(s, rec + 16, r.tileWidth);
    PutF64(s, rec + 24, r.tileHeight);
    const size_t index = s.size();
    Put32(s, rec + 32, static_cast<uint32_t>(index));
    s.append(4 * static_cast<size_t>(r.columns) * r.rows, '\0');
    for (int row = 0; row < r.rows; ++row) {
      for (int col = 0; col < r.columns; ++col) {
        // Skipping leaves the entry's offset at 0.
        if (r.missing.count({col, row})) continue;
        Put32(s, index + 4 * (col + static_cast<size_t>(row) * r.columns), static_cast<uint32_t>(s.size()));
        // The grey function counts y from the top, so y runs downward here; its one value fills
        // the three colour bytes of the pixel.
        for (int y = r.imageHeight - 1; y >= 0; --y)  // bottom row first
          for (int x = 0; x < r.imageWidth; ++x) s.append(3, static_cast<char>(r.grey(col, row, x, y)));
      }
    }
  }
  return s;
}

}  // namespace terrain_test

#endif  // VIEW_TERRAIN_TESTS_TERRAINBUILDER_H
