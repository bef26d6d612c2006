// Terrain files (".mimg"): contour and relief pyramids of one rectangular
// area.  The writer lays out the model byte for byte (layout in the
// engine's view/terrain/TerrainFormat.h; unused bytes are 0); the dump is
// what the independent decoder in verify/ is compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Mutate.h"
#include "Writers.h"

namespace mapmaker {

struct TerrainPoint {
  int32_t x, y;  // map units (1e-5 degree)
};

struct ContourLine {
  int elevation;  // metres
  std::vector<TerrainPoint> points;
};

struct ContourLevel {
  int columns = 0, rows = 0;
  double tileWidth = 0, tileHeight = 0;  // map units
  int interval = 0;                      // metres
  // Row-major (column + row × columns); an empty tile is written as no tile.
  std::vector<std::vector<ContourLine>> tiles;
};

struct ReliefLevel {
  int columns = 0, rows = 0;
  int imageWidth = 0, imageHeight = 0;
  double tileWidth = 0, tileHeight = 0;
  // Row-major; each tile is imageHeight rows of imageWidth × 3 bytes (blue,
  // green, red), top row first, or empty for no tile.
  std::vector<std::vector<uint8_t>> tiles;
};

struct TerrainModel {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<ContourLevel> contours;  // finest first
  std::vector<ReliefLevel> reliefs;    // finest first
};

Bytes WriteTerrainFile(const TerrainModel& model);

// The decoded content of a terrain file as JSON (header, levels, every
// tile's lines and pixels); a damaged file is a BuildError.
nlohmann::json DumpTerrainFile(const Bytes& file);

// Damaged copies particular to terrain files: level counts and table
// offsets past the end, zero, NaN and infinite tile sizes, huge grids and
// images, index entries, line counts and point ranges past their blocks.
std::vector<Mutation> MutateTerrainBytes(const std::string& baseName, const Bytes& file);

}  // namespace mapmaker
