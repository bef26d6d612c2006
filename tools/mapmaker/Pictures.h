// The icon and picture packs and the junction index (docs/MAPDATA.md §3.8):
//
//   data.b0, data.i1   icon packs, 16 × 16 and 24 × 24 PNGs with alpha
//                      rendered from the SVGs that rules/icons.tsv names
//   data.j2            junction pictures: per junction a schematic
//                      background (8, 16 or 24 bits) and one arrow per
//                      (entering, leaving) road pair, of the background's size
//   data.a2            expanded pictures: enlarged backgrounds with an arrow
//   data.j1            junction index from (entering road, leaving road) to
//                      (background, arrow), under the road network's head
//
// Pack: u32 N, N × {u32 picture id, u32 0, u32 offset, u32 compressed size,
// u32 uncompressed size}, then the zlib streams in entry order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "DataSet.h"
#include "Model.h"
#include "Plan.h"
#include "Writers.h"

namespace mapmaker {

// RGBA pixels, top row first.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Raster() = default;
  Raster(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A BMP file (40-byte information head, rows bottom-up padded to 4 bytes,
// pixel data right after the head and the palette) of 8 (palette of the
// colours used, at most 256), 16 (5-5-5), 24 or 32 bits.
Bytes WriteBmp(const Raster& r, int bits);

struct PackEntry {
  uint32_t id = 0;
  Bytes data;  // a whole BMP or PNG file
};
Bytes WritePack(const std::vector<PackEntry>& entries);

struct IconRule {
  int index = 0;
  std::string svg;  // below the symbols folder
  std::string what;
};
// rules/icons.tsv: indices dense from 0, each SVG present.
std::vector<IconRule> LoadIconRules(const std::string& rulesDir);

// The SVG rendered at size × size (librsvg and cairo), as a PNG with alpha.
Bytes RenderSvgPng(const std::string& path, int size);

// The 128-byte head of the road network: the version words at 8, 12, 16 and
// 18, every other byte 0.  data.j1 carries it so the engine uses the index
// only with the road network it was made for.
Bytes RoadNetworkHead(const Versions& v);

struct PictureFiles {
  std::vector<OutFile> files;
  nlohmann::json dump;  // keyed like DumpDataSet's "files"
};

// Every file above for the national layout, and their dump.
PictureFiles CompilePictures(const std::string& rulesDir, const std::string& symbolsDir, const Model& model,
                             const DataSetPlan& plan, BuildLog& log);

}  // namespace mapmaker
