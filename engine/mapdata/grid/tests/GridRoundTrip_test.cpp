/*
 * GridRoundTrip_test.cpp — the grid files the compiler writes from the
 * Liechtenstein extract (`mapmaker extra`, run by the build into
 * testdata/extra-out) read through the grid data manager: raw tiles equal
 * GDAL's reading of the rasterised level after the pixel conversion, ETC1
 * tiles equal etc1tool's decode of the same data, the synthetic PVRTC
 * tiles give their hand-built colours, and every tile equals the Python
 * decoder's (tools/mapmaker/verify/texture.py grid).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/Imaging.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMGridMng.h"

namespace {

namespace fs = std::filesystem;
// The tests run a grid file through the path the engine takes: copy it onto the test device, load
// it with CMGridDataMng into a grid layer, then flatten the layer's blocks into Tile records. The
// expected pixels come by a separate route, from a Python script, etc1tool or fixed colours, and
// are compared byte by byte. Most comparisons count differing pixels and assert the total, so a
// broken tile gives one failure and not 65536. Tiles are matched by level, column and row, so the
// order in which the layer lists them does not matter.
const std::string kExtra = CORVANE_TEST_EXTRA;
const std::string kTexture = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/texture.py";
const std::string kReference = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/grid_reference.py";
// Liechtenstein and a margin, in map units.
const sde::ST_GEO_RECT kLiechtenstein{940000, 4730000, 966000, 4702000};

using platform::testing::ReadAll;

// The pixels are borrowed from the grid object and nothing here frees them. The comparisons read
// them as three bytes a pixel in rows without padding, blue first for raw24, ETC1 and PVRTC files
// but red first for raw565.
struct Tile {
  int level;
  unsigned long column, row;
  const unsigned char* pixels;
};

class GridRoundTrip : public platform::testing::DeviceRootTest {
 protected:
  /* The tiles of the finest level over Liechtenstein. */
  std::vector<Tile> Load(const std::string& file, sde::CMGridDataMng*& mng) {
    fs::create_directories(device_.Host("grid"));
    fs::copy_file(kExtra + "/grid/" + file, device_.Host("grid/" + file),
                  fs::copy_options::overwrite_existing);
    mng = new sde::CMGridDataMng;
    EXPECT_EQ(mng->SetFilePath(("\\grid\\" + file).c_str()), 1);
    sde::CMDataLayer* layer = layers_.CreateLayer("grid_file", sde::MLAYER_GRID);
    layer->SetDataLoader(mng);
    mng->SetGridLayer(layer);
    // The rectangle runs left, top, right, bottom, with top the larger number. The synthetic PVRTC
    // tiles do not lie over Liechtenstein, so that file is loaded with a far wider rectangle.
    EXPECT_EQ(mng->Load(file == "pvrtc.grd" ? sde::ST_GEO_RECT{-18000000, 9000000, 18000000, -9000000}
                                            : kLiechtenstein,
                        0),
              1);
    std::vector<Tile> tiles;
    sde::CMPtrList* list = layer->GetObjects(0);
    // A missing object list yields an empty vector, which the callers' size assertions turn into a
    // failure. GetNext advances p, so the loop ends when no position is left.
    for (sde::MPOSITION p = list ? list->GetHeadPosition() : nullptr; p;) {
      auto* g = static_cast<sde::CMFeaGrid*>(list->GetNext(p));
      int level;
      unsigned long c, r, length;
      g->GetBlockPos(level, c, r);
      tiles.push_back({level, c, r, g->GetBlockData(length)});
    }
    return tiles;
  }
  sde::CMDataLayerMng layers_;
};

TEST_F(GridRoundTrip, RawTilesEqualGdalsReadingOfTheSource) {
  platform::testing::ScratchDir dir("gridref-");
  const std::string rgb = std::string(dir) + "/l12.rgb";
  // The script writes the converted raster to the rgb file and prints its width and height, which
  // the next lines parse.
  const std::string size = platform::testing::Capture("/usr/bin/python3 '" + kReference + "' '" + kExtra +
                                                      "/grid/source-L12.raw' '" + rgb + "'");
  int W = 0, H = 0;
  ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &W, &H), 2) << size;
  const std::string source = ReadAll(rgb);
  // The index computed for each pixel relies on exactly three bytes a pixel and rows of W pixels
  // without padding.
  ASSERT_EQ(source.size(), static_cast<size_t>(W) * H * 3);
  for (const char* file : {"raw24.grd", "raw565.grd"}) {
    SCOPED_TRACE(file);
    sde::CMGridDataMng* mng = nullptr;
    const std::vector<Tile> tiles = Load(file, mng);
    ASSERT_GT(tiles.size(), 4u);
    // The raster starts at the level's lowest column and highest row.
    unsigned long c0 = ~0UL, r1 = 0;
    // Subtracting these two extremes turns tile numbers into raster offsets, so the loaded tiles
    // must include the raster's first column and top row, or every comparison would be shifted.
    for (const Tile& t : tiles) c0 = std::min(c0, t.column), r1 = std::max(r1, t.row);
    const bool full = std::string(file) == "raw24.grd";
    int differing = 0;
    for (const Tile& t : tiles) {
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          // Tile rows count upwards while raster rows count downwards, hence r1 - t.row. For the
          // tile one row below the top and one column in, pixel (3, 2) lies in raster row 258,
          // column 259, so at = 3 * (258 * W + 259).
          const size_t at = 3 * ((static_cast<size_t>(r1 - t.row) * 256 + y) * W + (t.column - c0) * 256 + x);
          const uint8_t R = source[at], G = source[at + 1], B = source[at + 2];
          const uint8_t* p = t.pixels + 3 * (y * 256 + x);
          // The 565 file keeps 5, 6 and 5 bits, and the reader leaves the lost low bits zero: a
          // source pixel of 255, 255, 255 must come back as 248, 252, 248.
          const bool same = full ? (p[0] == B && p[1] == G && p[2] == R)
                                 : (p[0] == (R & 0xF8) && p[1] == (G & 0xFC) && p[2] == (B & 0xF8));
          differing += !same;
        }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(GridRoundTrip, Etc1TilesEqualEtc1toolsDecode) {
  platform::testing::ScratchDir dir("etc1grid-");
  sde::CMGridDataMng* mng = nullptr;
  const std::vector<Tile> tiles = Load("etc1.grd", mng);
  ASSERT_GT(tiles.size(), 4u);
  // The texture data of the same tiles straight from the file.
  const std::string file = ReadAll(kExtra + "/grid/etc1.grd");
  // Reads a little-endian number. The inner cast to uint8_t keeps a byte above 127 from being
  // sign-extended where char is signed.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(file[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(file[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24;
  };
  const int n = static_cast<uint8_t>(file[13]);
  // Level entries are 24 bytes each and start at byte 48, so with three levels the last one starts
  // at 96.
  const size_t entry = 48 + 24 * (n - 1);  // level 12, the last entry
  const uint32_t maxC = u32(entry + 4), minC = u32(entry + 12), minR = u32(entry + 16),
                 table = u32(entry + 20);
  for (const Tile& t : tiles) {
    SCOPED_TRACE(std::to_string(t.column) + "," + std::to_string(t.row));
    // The tile table is row by row with 8 bytes a tile. With five columns, the tile one row and
    // two columns past the minimum is number 7, at table + 56.
    const size_t e = table + 8 * ((t.row - minR) * (maxC - minC + 1) + (t.column - minC));
    const uint32_t offset = u32(e), size = u32(e + 4);
    std::string pkm = "PKM 10";
    // Completes the 16-byte PKM header with five big-endian 16-bit values: the format, the padded
    // sides and the real sides. 256 becomes the bytes 1 and 0.
    for (int v : {0, 256, 256, 256, 256}) pkm += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    // The stored size counts the 52 bytes ahead of the texture data, so both the start and the
    // length are adjusted.
    pkm += file.substr(offset + 52, size - 52);
    const std::string in = std::string(dir) + "/t.pkm", out = std::string(dir) + "/t.png";
    platform::testing::WriteTextFile(in, pkm);
    ASSERT_TRUE(platform::testing::Shell("etc1tool '" + in + "' --decode -o '" + out + "' >/dev/null 2>&1"));
    platform::Image ref;
    ASSERT_TRUE(platform::testing::ReadPng(out, &ref));
    int differing = 0;
    for (int i = 0; i < 256 * 256; ++i) {
      // The decoded PNG has four bytes a pixel with red first, the tile three with blue first,
      // hence the crossed indices below.
      const uint8_t* r = &ref.rgba()[4 * i];
      const uint8_t* p = t.pixels + 3 * i;
      differing += !(p[0] == r[2] && p[1] == r[1] && p[2] == r[0]);
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(GridRoundTrip, PvrtcTilesGiveTheirBuiltColours) {
  sde::CMGridDataMng* mng = nullptr;
  const std::vector<Tile> tiles = Load("pvrtc.grd", mng);
  ASSERT_EQ(tiles.size(), 2u);
  for (const Tile& t : tiles) {
    SCOPED_TRACE(t.column);
    // Column 0: 4 bpp at modulation 0, red; column 1: 2 bpp all bits set, cyan.
    const uint8_t want[3] = {static_cast<uint8_t>(t.column ? 255 : 0),
                             static_cast<uint8_t>(t.column ? 255 : 0),
                             static_cast<uint8_t>(t.column ? 0 : 255)};
    int differing = 0;
    // These tiles are 32 pixels a side, and want is in the tile's blue, green, red order: 0, 0,
    // 255 for red.
    for (int i = 0; i < 32 * 32; ++i) differing += std::memcmp(t.pixels + 3 * i, want, 3) != 0;
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(GridRoundTrip, EveryFileEqualsThePythonDecoder) {
  platform::testing::ScratchDir dir("gridpy-");
  for (const char* file : {"raw24.grd", "raw565.grd", "etc1.grd", "pvrtc.grd"}) {
    SCOPED_TRACE(file);
    const std::string out = std::string(dir) + "/tiles.bgr";
    const std::string list = platform::testing::Capture("/usr/bin/python3 '" + kTexture + "' grid '" +
                                                        kExtra + "/grid/" + file + "' '" + out + "'");
    const std::string pixels = ReadAll(out);
    std::map<std::tuple<int, unsigned long, unsigned long>, std::string> python;
    std::istringstream lines(list);
    int level;
    unsigned long c, r;
    const size_t tile = std::string(file) == "pvrtc.grd" ? 32 * 32 * 3 : 256 * 256 * 3;
    size_t at = 0;
    // The script prints level, column and row for each tile and writes the pixels in the same
    // order, so a running offset pairs the two.
    while (lines >> level >> c >> r) {
      python[{level, c, r}] = pixels.substr(at, tile);
      at += tile;
    }
    // substr shortens a truncated last tile without complaint; this check is what catches it.
    ASSERT_EQ(at, pixels.size());
    sde::CMGridDataMng* mng = nullptr;
    const std::vector<Tile> tiles = Load(file, mng);
    ASSERT_FALSE(tiles.empty());
    for (const Tile& t : tiles) {
      // The lookup goes from loaded tiles to Python's, so tiles that Python lists outside the
      // loaded rectangle are accepted.
      auto it = python.find({t.level, t.column, t.row});
      ASSERT_NE(it, python.end()) << t.level << " " << t.column << " " << t.row;
      EXPECT_EQ(it->second, std::string(reinterpret_cast<const char*>(t.pixels), tile));
    }
  }
}

}  // namespace
