// Terrain file writer and dump; see TerrainWriter.h.
#include "TerrainWriter.h"

#include <cmath>
#include <cstring>

#include "ByteWriter.h"
#include "Model.h"

namespace mapmaker {

namespace {

// Writes terrain models to their binary file, reads such files back as JSON, and makes altered
// copies of them. The writer puts down a 48-byte header, the level tables, the tile indexes and
// then the data blocks; offsets are reserved first and patched once their target's position is
// known. The dump follows the same offsets with checked reads, and the mutations overwrite single
// fields at the same positions. The layout is therefore spelled out three times, and a change to
// one must be carried to the other two.
void F64(ByteWriter& w, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) w.U8((bits >> (8 * i)) & 0xFF, "double");
}

// Rejects a level whose grid and tile list disagree, because the file stores no tile count: a
// reader takes columns × rows as the length of the index. Writing !(width > 0) instead of width <=
// 0 also catches NaN.
void CheckLevel(int columns, int rows, double width, double height, size_t tiles, const char* what) {
  if (columns <= 0 || rows <= 0 || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    throw BuildError(std::string(what) + ": empty grid or tile size not positive");
  if (tiles != static_cast<size_t>(columns) * rows) throw BuildError(std::string(what) + ": tile count differs from the grid");
}

}  // namespace

// Works in one pass over a growing buffer. Offsets in the header, tables and indexes count from
// the start of the file, while the point offsets in a contour block count from the start of that
// block.
Bytes WriteTerrainFile(const TerrainModel& m) {
  ByteWriter w;
  w.Raw("COND", 4);
  w.Zeros(8);
  w.I32(m.left);
  w.I32(m.top);
  w.I32(m.right);
  w.I32(m.bottom);
  w.U16(m.contours.size(), "contour levels");
  w.Zeros(6);
  // This word lands at byte 36 and the relief one at byte 44, the positions the dump and the
  // mutations read.
  const size_t contourTable = w.ReserveU32();
  w.U16(m.reliefs.size(), "relief levels");
  w.Zeros(2);
  const size_t reliefTable = w.ReserveU32();

  std::vector<size_t> contourIndex, reliefIndex;
  if (!m.contours.empty()) w.PatchU32(contourTable, w.Size(), "contour table");
  for (const ContourLevel& l : m.contours) {
    // The record below is 40 bytes: grid at 4, tile size at 16 and 24, interval at 32, index
    // offset at 36. Relief records are also 40 bytes, but with the index offset at 32.
    CheckLevel(l.columns, l.rows, l.tileWidth, l.tileHeight, l.tiles.size(), "contour level");
    w.Zeros(4);
    w.U16(l.columns, "tile columns");
    w.U16(l.rows, "tile rows");
    w.Zeros(8);
    F64(w, l.tileWidth);
    F64(w, l.tileHeight);
    w.U16(l.interval, "contour interval");
    w.Zeros(2);
    contourIndex.push_back(w.ReserveU32());
  }
  if (!m.reliefs.empty()) w.PatchU32(reliefTable, w.Size(), "relief table");
  for (const ReliefLevel& l : m.reliefs) {
    CheckLevel(l.columns, l.rows, l.tileWidth, l.tileHeight, l.tiles.size(), "relief level");
    w.Zeros(4);
    w.U16(l.columns, "tile columns");
    w.U16(l.rows, "tile rows");
    w.U16(l.imageWidth, "image width");
    w.U16(l.imageHeight, "image height");
    w.Zeros(4);
    F64(w, l.tileWidth);
    F64(w, l.tileHeight);
    reliefIndex.push_back(w.ReserveU32());
    w.Zeros(4);
  }

  // Indexes first, then the blocks, level by level.
  std::vector<std::vector<size_t>> contourEntries(m.contours.size()), reliefEntries(m.reliefs.size());
  for (size_t i = 0; i < m.contours.size(); ++i) {
    w.PatchU32(contourIndex[i], w.Size(), "contour index");
    for (const auto& tile : m.contours[i].tiles) {
      // An index entry is 16 bytes: four zero bytes, block offset, data size, line count and two
      // zero bytes. The position kept is that of the offset word, four bytes into the entry.
      w.Zeros(4);
      contourEntries[i].push_back(w.ReserveU32());
      w.U32(0, "data size");
      w.U16(tile.size(), "contour lines");
      w.Zeros(2);
    }
  }
  for (size_t i = 0; i < m.reliefs.size(); ++i) {
    w.PatchU32(reliefIndex[i], w.Size(), "relief index");
    for (size_t t = 0; t < m.reliefs[i].tiles.size(); ++t) reliefEntries[i].push_back(w.ReserveU32());
  }
  for (size_t i = 0; i < m.contours.size(); ++i)
    for (size_t t = 0; t < m.contours[i].tiles.size(); ++t) {
      const auto& lines = m.contours[i].tiles[t];
      // An empty tile gets no block, so its offset word stays unpatched and its size stays 0.
      if (lines.empty()) continue;
      const size_t start = w.Size();
      w.PatchU32(contourEntries[i][t], start, "contour block");
      // Points follow the 8-byte line headers. For two lines of 3 and 2 points the first offsets
      // are 16 and 40, and the block is 56 bytes long.
      size_t at = 8 * lines.size();
      for (const ContourLine& line : lines) {
        w.I16(line.elevation, "elevation");
        w.U16(line.points.size(), "line points");
        w.U32(at, "first point");
        at += 8 * line.points.size();
      }
      for (const ContourLine& line : lines)
        for (const TerrainPoint& p : line.points) {
          w.I32(p.x);
          w.I32(p.y);
        }
      // The kept position is the offset word, so the data size is the word right after it.
      w.PatchU32(contourEntries[i][t] + 4, w.Size() - start, "data size");
    }
  for (size_t i = 0; i < m.reliefs.size(); ++i) {
    const ReliefLevel& l = m.reliefs[i];
    const size_t row = static_cast<size_t>(l.imageWidth) * 3;
    for (size_t t = 0; t < l.tiles.size(); ++t) {
      const auto& pixels = l.tiles[t];
      if (pixels.empty()) continue;
      // Each pixel takes three bytes and rows have no padding. A reader derives the block's length
      // from the level's image size alone, so a tile of another size would shift everything it
      // reads.
      if (pixels.size() != row * l.imageHeight) throw BuildError("relief tile of the wrong size");
      w.PatchU32(reliefEntries[i][t], w.Size(), "relief block");
      for (int r = l.imageHeight - 1; r >= 0; --r) w.Raw(pixels.data() + row * r, row);  // bottom row first
    }
  }
  return w.Bytes();
}

namespace {

// Little-endian reads with a bounds check on each one, so a damaged offset ends in a BuildError.
// It only refers to the bytes, which must outlive it.
struct Reader {
  const Bytes& b;
  uint64_t U(size_t at, int n) const {
    if (at + n > b.size()) throw BuildError("terrain file: read past the end at " + std::to_string(at));
    uint64_t v = 0;
    // Goes from the highest byte down, so the byte at the lowest address ends up least
    // significant.
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U(at, 4)); }
  double F64(size_t at) const {
    uint64_t bits = U(at, 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

}  // namespace

// Walks the file from the header through tables and indexes to the blocks, keeping tiles in index
// order. A tile without data becomes null, so positions in the list still match column + row ×
// columns.
nlohmann::json DumpTerrainFile(const Bytes& file) {
  Reader r{file};
  if (file.size() < 48 || std::memcmp(file.data(), "COND", 4) != 0) throw BuildError("not a terrain file");
  nlohmann::json out;
  out["extent"] = {r.I32(12), r.I32(16), r.I32(20), r.I32(24)};
  const int nc = static_cast<int>(r.U(28, 2)), nr = static_cast<int>(r.U(40, 2));
  const size_t ct = r.U(36, 4), rt = r.U(44, 4);
  out["contour_levels"] = nlohmann::json::array();
  // A table offset of zero means there is no table, whatever the level count says.
  for (int i = 0; ct && i < nc; ++i) {
    const size_t at = ct + 40 * i;
    const int cols = static_cast<int>(r.U(at + 4, 2)), rows = static_cast<int>(r.U(at + 6, 2));
    nlohmann::json level = {{"columns", cols}, {"rows", rows}, {"tile_width", r.F64(at + 16)},
                            {"tile_height", r.F64(at + 24)}, {"interval", r.U(at + 32, 2)}};
    const size_t index = r.U(at + 36, 4);
    nlohmann::json tiles = nlohmann::json::array();
    for (int t = 0; t < cols * rows; ++t) {
      const size_t e = index + 16 * t;
      const size_t data = r.U(e + 4, 4), size = r.U(e + 8, 4), lines = r.U(e + 12, 2);
      if (!data) {
        tiles.push_back(nullptr);
        continue;
      }
      nlohmann::json tile = nlohmann::json::array();
      for (size_t k = 0; k < lines; ++k) {
        const size_t h = data + 8 * k;
        const size_t n = r.U(h + 2, 2), first = r.U(h + 4, 4);
        // Keeps each line's points within the size stated for the block; the reads themselves only
        // check against the end of the file.
        if (first + 8 * n > size) throw BuildError("terrain file: points outside their block");
        nlohmann::json pts = nlohmann::json::array();
        for (size_t p = 0; p < n; ++p) pts.push_back({r.I32(data + first + 8 * p), r.I32(data + first + 8 * p + 4)});
        // U returns unsigned values, so the cast restores the sign of heights below zero: 65526
        // becomes -10.
        tile.push_back({{"elevation", static_cast<int16_t>(r.U(h, 2))}, {"points", pts}});
      }
      tiles.push_back(tile);
    }
    level["tiles"] = tiles;
    out["contour_levels"].push_back(level);
  }
  out["relief_levels"] = nlohmann::json::array();
  for (int i = 0; rt && i < nr; ++i) {
    const size_t at = rt + 40 * i;
    const int cols = static_cast<int>(r.U(at + 4, 2)), rows = static_cast<int>(r.U(at + 6, 2));
    const int w = static_cast<int>(r.U(at + 8, 2)), h = static_cast<int>(r.U(at + 10, 2));
    nlohmann::json level = {{"columns", cols}, {"rows", rows}, {"image_width", w}, {"image_height", h},
                            {"tile_width", r.F64(at + 16)}, {"tile_height", r.F64(at + 24)}};
    const size_t index = r.U(at + 32, 4);
    nlohmann::json tiles = nlohmann::json::array();
    for (int t = 0; t < cols * rows; ++t) {
      const size_t data = r.U(index + 4 * t, 4);
      if (!data) {
        tiles.push_back(nullptr);
        continue;
      }
      r.U(data + static_cast<size_t>(w) * h * 3 - 1, 1);  // the whole block lies inside the file
      // Top row first, as hexadecimal text.
      std::string hex;
      static const char* digits = "0123456789abcdef";
      // Blocks hold the bottom row first, so counting y down gives the text from the top row. This
      // undoes the flip made by the writer.
      for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w * 3; ++x) {
          const uint8_t v = file[data + static_cast<size_t>(y) * w * 3 + x];
          // High half first, two digits per byte: 200 becomes "c8".
          hex += digits[v >> 4];
          hex += digits[v & 15];
        }
      tiles.push_back(hex);
    }
    level["tiles"] = tiles;
    out["relief_levels"].push_back(level);
  }
  return out;
}

}  // namespace mapmaker

namespace mapmaker {

// Each result is a copy of the whole input with one run of bytes overwritten, named base.what. The
// input should be a well-formed file, since the positions are found by following its own offsets.
std::vector<Mutation> MutateTerrainBytes(const std::string& base, const Bytes& b) {
  std::vector<Mutation> out;
  auto set = [&](const std::string& what, size_t at, uint64_t v, int n) {
    // A field that would reach past the end is skipped, so a short input yields fewer mutations
    // instead of failing.
    if (at + n > b.size()) return;
    Bytes c = b;
    for (int i = 0; i < n; ++i) c[at + i] = static_cast<uint8_t>(v >> (8 * i));
    out.push_back({base + "." + what, std::move(c)});
  };
  // Gives 0 when the word lies outside the file, which the tests below treat like an absent table
  // or block.
  auto get32 = [&](size_t at) -> uint32_t {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
  };
  uint64_t nan, inf;
  const double qnan = std::nan(""), pinf = HUGE_VAL;
  // The doubles are copied as bit patterns so that set can write them byte by byte like integers.
  std::memcpy(&nan, &qnan, 8);
  std::memcpy(&inf, &pinf, 8);
  set("contour-levels-huge", 28, 0xFFFF, 2);
  set("relief-levels-huge", 40, 0xFFFF, 2);
  set("contour-table-past-end", 36, 0xFFFFFFF0u, 4);
  set("relief-table-past-end", 44, 0xFFFFFFF0u, 4);
  if (const uint32_t ct = get32(36)) {
    set("contour-grid-huge", ct + 4, 0xFFFFFFFFu, 4);
    set("contour-width-zero", ct + 16, 0, 8);
    set("contour-height-nan", ct + 24, nan, 8);
    set("contour-width-inf", ct + 16, inf, 8);
    set("contour-index-past-end", ct + 36, 0x7FFFFFF0u, 4);
    if (const uint32_t index = get32(ct + 36)) {
      // The first tile that has data.
      for (size_t e = index; e + 16 <= b.size() && e < index + 16 * 4096; e += 16)
        if (const uint32_t data = get32(e + 4)) {
          set("contour-block-past-end", e + 8, 0x7FFFFFF0u, 4);
          set("contour-lines-huge", e + 12, 0xFFFF, 2);
          set("contour-points-huge", data + 2, 0xFFFF, 2);
          set("contour-first-point-past-block", data + 4, 0xFFFFFFF0u, 4);
          // One tile is enough; going on would add further mutations under the same names.
          break;
        }
    }
  }
  if (const uint32_t rt = get32(44)) {
    set("relief-grid-huge", rt + 4, 0xFFFFFFFFu, 4);
    set("relief-image-huge", rt + 8, 0xFFFFFFFFu, 4);
    set("relief-width-zero", rt + 16, 0, 8);
    set("relief-height-nan", rt + 24, nan, 8);
    set("relief-index-past-end", rt + 32, 0x7FFFFFF0u, 4);
    // A relief index is a plain list of 4-byte offsets, so this overwrites the offset of the first
    // tile.
    if (const uint32_t index = get32(rt + 32)) set("relief-pixels-past-end", index, 0x7FFFFFF0u, 4);
  }
  return out;
}

}  // namespace mapmaker
