/*
 * CMGridMng_test.cpp — grid files as data layers: header checks, the level
 * choice, the tile range and tile rectangles, pixel conversions, the PVR
 * type rules, the tile cache, damaged files and the import.
 */
#include "sde/CMGridMng.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMDataLayerMng.h"

namespace {

using mapdata_test::Bytes;
using sde::ST_GEO_RECT;

// Builds small grid files in memory, stores them on the test device and checks what the grid
// manager makes of them. A test fills a Grid, Build() turns it into bytes, and Layer() stores
// these, opens them and attaches the manager to a new layer. Load() then puts the wanted tiles
// into that layer, where Tiles() and Pixels() read them back as block positions and hex text. The
// manager must have accepted the file and been given its layer before Load() can succeed. The
// import tests go through the map data fixture's own managers instead.
const ST_GEO_RECT kWorld{-18000000, 9000000, 18000000, -9000000};

// One level of a grid file. The maxima stand before the minima, as in the file's level entry, and
// OneLevel() fills the struct by position, so the order of the fields matters. Both bounds are
// inclusive.
struct Level {
  uint8_t level;
  uint32_t maxC, maxR, minC, minR;
  // A position inside the bounds but not in this map still gets a table entry, with offset and
  // size 0.
  std::map<std::pair<uint32_t, uint32_t>, std::string> tiles;  // (column, row) → bytes
};

/* A grid file: header, level entries, tile tables, tiles. */
struct Grid {
  // Bit 1 of flags must be set for a file to be accepted, hence 2. With compressed at 0, format
  // picks the pixels: 0 is 4-4-4-4, 1 is 5-5-5-1, 2 is 5-6-5 and 3 is 24-bit. With compressed at 1
  // the tiles are PVR textures.
  uint8_t flags = 2, highest = 0, lowest = 0, compressed = 0, format = 2;
  uint16_t width = 4, height = 4;
  std::vector<Level> levels;
  // Lets a test claim more or fewer entries than the file holds; the bytes after the header still
  // follow levels.
  int levelCount = -1;  // the header's n; -1: levels.size()

  // Offsets in the file are absolute, so all table positions are worked out before the first level
  // entry is written. Tile bytes gather in a second buffer, appended at the end. Each level needs
  // max >= min, as the counts are unsigned.
  std::string Build() const {
    Bytes b;
    b.zeros(12).u8(flags).u8(levelCount < 0 ? levels.size() : levelCount).u8(highest).u8(lowest).u8(0);
    b.u8(compressed).u8(format).zeros(5).u16(width).u16(height).zeros(20);
    // The header takes 48 bytes and each level entry 24, its table offset being the last 4. With
    // three levels the first tile table starts at 48 + 72 = 120.
    size_t at = 48 + 24 * levels.size();
    std::vector<size_t> tables;
    for (const Level& l : levels) {
      tables.push_back(at);
      // A table entry is 8 bytes, offset then size. After this loop `at` is the end of the last
      // table, which is where the tile data begins.
      at += 8 * (l.maxC - l.minC + 1) * (l.maxR - l.minR + 1);
    }
    for (size_t i = 0; i < levels.size(); ++i) {
      const Level& l = levels[i];
      b.u8(l.level).zeros(3).u32(l.maxC).u32(l.maxR).u32(l.minC).u32(l.minR).u32(
          static_cast<uint32_t>(tables[i]));
    }
    Bytes data;
    // Entries run row by row with the column fastest, so tile (c, r) is entry (r - minR) * (maxC -
    // minC + 1) + c - minC of its level's table.
    for (const Level& l : levels)
      for (uint32_t r = l.minR; r <= l.maxR; ++r)
        for (uint32_t c = l.minC; c <= l.maxC; ++c) {
          auto it = l.tiles.find({c, r});
          if (it == l.tiles.end()) {
            b.u32(0).u32(0);
            continue;
          }
          b.u32(static_cast<uint32_t>(at + data.size())).u32(static_cast<uint32_t>(it->second.size()));
          data.raw(it->second);
        }
    return b.s + data.s;
  }
};

/* A raw 5-6-5 tile of one value. */
std::string Raw565(int pixels, uint16_t v) {
  Bytes b;
  for (int i = 0; i < pixels; ++i) b.u16(v);
  return b.s;
}

/* A legacy PVR texture: header of headerSize bytes, then data. */
std::string Pvr(uint32_t type, uint32_t w, uint32_t h, const std::string& data, uint32_t headerSize = 52,
                bool twiddled = false) {
  Bytes b;
  // Height comes before width. Bit 0x200 beside the type marks twiddled data. These five words
  // fill 20 bytes and zeros pad the rest, so headerSize must be at least 20.
  b.u32(headerSize).u32(h).u32(w).u32(0).u32(type | (twiddled ? 0x200 : 0));
  b.zeros(headerSize - 20);
  return b.s + data;
}

// Fixture for tests that open a grid file directly, without the map data managers.
class GridTest : public platform::testing::DeviceRootTest {
 protected:
  // Returns null, with mng null too, when the file is refused; the manager is deleted here in that
  // case. After success the layer holds it as its data loader and the tests don't delete it.
  sde::CMDataLayer* Layer(const std::string& bytes, sde::CMGridDataMng*& mng) {
    // A new name for each call keeps a second layer in the same test from overwriting the file
    // that the first one still uses.
    const std::string name = "g" + std::to_string(files_++) + ".grd";
    device_.Put(name, bytes);
    mng = new sde::CMGridDataMng;
    if (!mng->SetFilePath(("\\" + name).c_str())) {
      delete mng;
      mng = nullptr;
      return nullptr;
    }
    sde::CMDataLayer* layer = layers_.CreateLayer("grid_file", sde::MLAYER_GRID);
    // The link is set both ways: the layer gets its loader, and the manager gets the layer that
    // Load() fills.
    layer->SetDataLoader(mng);
    mng->SetGridLayer(layer);
    return layer;
  }
  /* (column, row) of the layer's grid features in order. */
  static std::vector<std::pair<unsigned long, unsigned long>> Tiles(sde::CMDataLayer* layer) {
    std::vector<std::pair<unsigned long, unsigned long>> out;
    sde::CMPtrList* list = layer->GetObjects(0);
    for (sde::MPOSITION p = list ? list->GetHeadPosition() : nullptr; p;) {
      auto* g = static_cast<sde::CMFeaGrid*>(list->GetNext(p));
      int l;
      unsigned long c, r;
      g->GetBlockPos(l, c, r);
      out.push_back({c, r});
    }
    return out;
  }
  // Gives the first `count` bytes of the feature at `index` as upper-case hex, fewer if the block
  // is shorter. A tile that was refused or not decoded leaves no feature, which shows as "absent".
  static std::string Pixels(sde::CMDataLayer* layer, int index, int count) {
    sde::CMPtrList* list = layer->GetObjects(0);
    sde::MPOSITION p = list ? list->GetHeadPosition() : nullptr;
    // GetNext() is called only to move p on; running off the end leaves p null.
    for (int i = 0; p && i < index; ++i) list->GetNext(p);
    if (!p) return "absent";
    unsigned long length = 0;
    const unsigned char* d = static_cast<sde::CMFeaGrid*>(list->GetNext(p))->GetBlockData(length);
    std::string s;
    char hex[4];
    for (int i = 0; i < count && i < static_cast<int>(length); ++i) {
      snprintf(hex, sizeof hex, "%02X", d[i]);
      s += hex;
    }
    return s;
  }
  sde::CMDataLayerMng layers_;
  int files_ = 0;
};

// Highest and lowest are both set to the level, so the file claims exactly the one level that it
// has an entry for.
Grid OneLevel(uint8_t level, uint32_t maxC, uint32_t maxR, uint32_t minC, uint32_t minR) {
  Grid g;
  g.highest = g.lowest = level;
  g.levels.push_back(Level{level, maxC, maxR, minC, minR, {}});
  return g;
}

TEST_F(GridTest, SetFilePathChecksTheHeader) {
  Grid good = OneLevel(0, 0, 0, 0, 0);
  good.levels.push_back(Level{1, 0, 0, 0, 0, {}});
  good.levels.push_back(Level{2, 0, 0, 0, 0, {}});
  good.highest = 2;
  Grid noFlag = good, noLevels = good, noWidth = good, farTable = good;
  // 0xFD has every bit set but bit 1, so the refusal can only come from that bit.
  noFlag.flags = 0xFD;
  noLevels.levelCount = 0;
  noWidth.height = 0;
  // 200 entries would need 48 + 200 * 24 = 4848 bytes, while the file has 144.
  farTable.levelCount = 200;
  Bytes farTiles;
  farTiles.s = good.Build();
  // Overwrites the table offset of the second level entry: 48 for the header, 24 for the first
  // entry, 20 to the offset field. The first level stays intact, so the check has to reach past
  // it.
  farTiles.put32(48 + 24 + 20, 0xFFFFFF00u);
  struct Row {
    const char* legend;
    std::string bytes;
    int result;
  } rows[] = {
      {"flag bit 1 set, three levels", good.Build(), 1},
      {"flag bit 1 clear", noFlag.Build(), 0},
      {"no level entries", noLevels.Build(), 0},
      {"zero tile height", noWidth.Build(), 0},
      {"level entries past the end", farTable.Build(), 0},
      {"a tile table past the end", farTiles.s, 0},
      {"shorter than the header", good.Build().substr(0, 40), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    device_.Put("g.grd", r.bytes);
    sde::CMGridDataMng mng;
    EXPECT_EQ(mng.SetFilePath("\\g.grd"), r.result);
    EXPECT_EQ(mng.Load(kWorld, 0), 0) << "no layer, or no file";
  }
  sde::CMGridDataMng mng;
  EXPECT_EQ(mng.SetFilePath(nullptr), 0);
  EXPECT_EQ(mng.SetFilePath("\\missing.grd"), 0);
}

// The rows fit a limit of 36000000 / 256 = 140625 at level 0, halved with each level. At level 10
// it is 140625 / 1024 = 137.3, so 137 still gets level 10 and 138 drops to 9. Scales beyond the
// level 0 limit stay at 0, and scale 0 gives the highest level.
TEST_F(GridTest, LevelChoice) {
  Grid g = OneLevel(0, 0, 0, 0, 0);
  g.width = 256;
  g.highest = 10;
  device_.Put("g.grd", g.Build());
  sde::CMGridDataMng mng;
  ASSERT_EQ(mng.SetFilePath("\\g.grd"), 1);
  struct Row {
    float scale;
    int level;
  } rows[] = {{1.0f, 10}, {137.0f, 10}, {138.0f, 9}, {200.0f, 9}, {140625.0f, 0}, {140626.0f, 0}, {0.0f, 10}};
  for (const Row& r : rows) EXPECT_EQ(mng.CalcLevel(r.scale), r.level) << r.scale;
}

// The order runs column by column from the west, and within a column from the highest row number
// down, because row 0 is the southernmost.
TEST_F(GridTest, WantsTheLevelsTilesOfTheRectangleWestToEastNorthToSouth) {
  Grid g = OneLevel(0, 1, 0, 0, 0);
  g.levels[0].tiles[{0, 0}] = Raw565(16, 0xFFFF);
  g.levels[0].tiles[{1, 0}] = Raw565(16, 0x0000);
  sde::CMGridDataMng* mng = nullptr;
  sde::CMDataLayer* layer = Layer(g.Build(), mng);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(mng->Load(kWorld, 0), 1);
  using Tile = std::pair<unsigned long, unsigned long>;
  EXPECT_EQ(Tiles(layer), (std::vector<Tile>{{0, 0}, {1, 0}}))
      << "columns 0-2 and rows 0-1 wanted, two exist";
  EXPECT_EQ(Pixels(layer, 0, 3), "F8FCF8");

  Grid g1 = OneLevel(1, 3, 1, 0, 0);
  for (uint32_t c = 0; c <= 3; ++c)
    for (uint32_t r = 0; r <= 1; ++r)
      g1.levels[0].tiles[{c, r}] = Raw565(16, static_cast<uint16_t>(c * 16 + r));
  layer = Layer(g1.Build(), mng);
  ASSERT_NE(layer, nullptr);
  // At level 1 a tile spans 9000000 units. The right edge of -1 stays just inside column 1, and
  // the top and bottom lie on either side of 0, where rows 0 and 1 meet.
  mng->Load(ST_GEO_RECT{-17000000, 100, -1, -100}, 0);
  EXPECT_EQ(Tiles(layer), (std::vector<Tile>{{0, 1}, {0, 0}, {1, 1}, {1, 0}}));
  // Index 1 is tile (0, 0), whose plain bounds would be -18000000 to -9000000 across and -9000000
  // to 0 upwards. The expected values pin the exact rounding: the right edge lies 2 units further
  // east, and top and bottom 1 unit lower.
  const ST_GEO_RECT r =
      static_cast<sde::CMFeaGrid*>(layer->GetObjects(0)->GetAt(layer->GetObjects(0)->FindIndex(1)))
          ->GetBlockRange();
  EXPECT_EQ(r.left, -18000000);
  EXPECT_EQ(r.top, -1);
  EXPECT_EQ(r.right, -8999998);
  EXPECT_EQ(r.bottom, -9000001);
}

// Channels are widened by shifting, without copying high bits down, so 5-6-5 white is F8FCF8 and
// not FFFFFF. Transparent pixels become the fixed colour D0F0F0. A 4 × 4 tile must have exactly 32
// bytes, or 48 at 24 bits; any other size gives no feature.
TEST_F(GridTest, PixelConversions) {
  struct Row {
    const char* legend;
    uint8_t format;
    std::string tile;
    std::string pixel;
  } rows[] = {
      {"5-5-5-1 with bit 0 clear: transparent", 1, Raw565(16, 0xFFFE), "D0F0F0"},
      {"5-5-5-1 with bit 0 set", 1, Raw565(16, 0x8003), "800008"},
      {"5-6-5 white", 2, Raw565(16, 0xFFFF), "F8FCF8"},
      {"5-6-5 green", 2, Raw565(16, 0x07E0), "00FC00"},
      {"4-4-4-4, low bits ignored", 0, Raw565(16, 0x1234), "102030"},
      {"24-bit as stored", 3, std::string(48, '\x5A'), "5A5A5A"},
      {"5-6-5 one byte short: absent", 2, Raw565(16, 0xFFFF).substr(1), "absent"},
      {"5-6-5 one pixel too many: absent", 2, Raw565(17, 0xFFFF), "absent"},
      {"24-bit with 2-byte pixels: absent", 3, Raw565(16, 0xFFFF), "absent"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Grid g = OneLevel(0, 0, 0, 0, 0);
    g.format = r.format;
    g.levels[0].tiles[{0, 0}] = r.tile;
    sde::CMGridDataMng* mng = nullptr;
    sde::CMDataLayer* layer = Layer(g.Build(), mng);
    ASSERT_NE(layer, nullptr);
    mng->Load(kWorld, 0);
    EXPECT_EQ(Pixels(layer, 0, 3), r.pixel);
  }
}

TEST_F(GridTest, CompressedTileRules) {
  // 8 × 8 tiles: an ETC1 block of red, a PVRTC 4 bpp texture of opaque red.
  std::string etc1;
  // The explicit length 8 is needed, as the bytes contain zeros that would end a plain C string.
  // Base red 255 with the first delta of table 0, +2, decodes to FF 02 02; the expected pixel has
  // these bytes reversed, 02 02 FF.
  for (int i = 0; i < 4; ++i) etc1 += std::string("\xF8\x00\x00\x02\x00\x00\x00\x00", 8);
  std::string pvrtc;
  // Modulation 0 selects colour A alone, here opaque 5-bit red 31, which widens to 255.
  for (int i = 0; i < 4; ++i) pvrtc += std::string("\x00\x00\x00\x00\x00\xFC\x00\x80", 8);
  std::string pvrtcPunch;
  // Byte AA holds four 2-bit values of 2, and bit 0 of the colour word turns on the mode in which
  // 2 means alpha 0.
  for (int i = 0; i < 4; ++i) pvrtcPunch += std::string("\xAA\xAA\xAA\xAA\x01\xFC\x00\x80", 8);
  // The 4 × 16 row needs 32 bytes of ETC1 data just like 8 × 8, so only its sides can get it
  // refused. The oversized row has 52 + 32 + 256 bytes against a limit of 52 + 256. Load() returns
  // 1 even where the tile is absent.
  struct Row {
    const char* legend;
    std::string tile;
    std::string pixel;
  } rows[] = {
      {"ETC1 (54)", Pvr(54, 8, 8, etc1), "0202FF"},
      {"ETC1 behind a 44-byte header", Pvr(54, 8, 8, etc1, 44), "0202FF"},
      {"PVRTC 4 bpp (25)", Pvr(25, 8, 8, pvrtc, 52, true), "0000FF"},
      {"PVRTC punch-through: transparent", Pvr(25, 8, 8, pvrtcPunch, 52, true), "D0F0F0"},
      {"type 21: accepted, not decoded", Pvr(21, 8, 8, etc1), "absent"},
      {"type 20: refused", Pvr(20, 8, 8, etc1), "absent"},
      {"twiddled ETC1 refused", Pvr(54, 8, 8, etc1, 52, true), "absent"},
      {"a header of 48 bytes", Pvr(54, 8, 8, etc1, 48), "absent"},
      {"a 40-byte tile", Pvr(54, 8, 8, "").substr(0, 40), "absent"},
      {"texture sides unlike the grid's", Pvr(54, 4, 16, etc1), "absent"},
      {"ETC1 data one block short", Pvr(54, 8, 8, etc1.substr(8)), "absent"},
      {"bigger than header + w × h × 4", Pvr(54, 8, 8, etc1 + std::string(8 * 8 * 4, '\0')), "absent"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Grid g = OneLevel(0, 0, 0, 0, 0);
    g.compressed = 1;
    g.width = g.height = 8;
    g.levels[0].tiles[{0, 0}] = r.tile;
    sde::CMGridDataMng* mng = nullptr;
    sde::CMDataLayer* layer = Layer(g.Build(), mng);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(mng->Load(kWorld, 0), 1);
    EXPECT_EQ(Pixels(layer, 0, 3), r.pixel);
  }
}

TEST_F(GridTest, CacheGrowsWhileEveryTileIsWantedThenReplacesFromTheFirst) {
  // Level 3: 16 × 8 tiles; a 5 × 5 window, then the 5 × 5 window next to it.
  Grid g = OneLevel(3, 15, 7, 0, 0);
  for (uint32_t c = 0; c <= 15; ++c)
    for (uint32_t r = 0; r <= 7; ++r)
      g.levels[0].tiles[{c, r}] = Raw565(16, static_cast<uint16_t>(c << 8 | r));
  sde::CMGridDataMng* mng = nullptr;
  sde::CMDataLayer* layer = Layer(g.Build(), mng);
  ASSERT_NE(layer, nullptr);
  const double span = 18000000.0 / 8;  // map units of a level-3 tile
  auto window = [&](int c0) {
    // The 10 units of inset keep the edges off the tile borders, so the window touches 5 columns
    // and rows 0 to 4 and no neighbours.
    return ST_GEO_RECT{static_cast<int32_t>(-18000000 + c0 * span + 10),
                       static_cast<int32_t>(-9000000 + 5 * span - 10),
                       static_cast<int32_t>(-18000000 + (c0 + 5) * span - 10), -9000000 + 10};
  };
  mng->Load(window(0), 0);
  EXPECT_EQ(Tiles(layer).size(), 25u);
  ASSERT_EQ(mng->GetCacheCount(), 25) << "all 25 wanted: the cache grows past 20";
  // Columns 5 to 9 share no tile with the first window, so all 25 cached tiles are free to be
  // replaced and the count stays at 25.
  mng->Load(window(5), 0);
  EXPECT_EQ(Tiles(layer).size(), 25u);
  ASSERT_EQ(mng->GetCacheCount(), 25);
  // The new tiles took the places of the first 25 in cache order.
  for (int i = 0; i < 25; ++i) {
    int l;
    unsigned long c, r;
    mng->GetCached(i)->GetBlockPos(l, c, r);
    EXPECT_GE(c, 5u) << i;
  }
  // Back to the first window: the tiles are read again.
  mng->Load(window(0), 0);
  EXPECT_EQ(Tiles(layer).size(), 25u);
  EXPECT_EQ(mng->UnLoad(), 1);
  EXPECT_EQ(mng->GetCacheCount(), 0);
  EXPECT_EQ(Tiles(layer).size(), 0u);
}

// Load() still returns 1 here: a chosen level without an entry counts as nothing to show, not as a
// failure.
TEST_F(GridTest, ALevelEntryPastTheTableLoadsNothing) {
  Grid g = OneLevel(0, 0, 0, 0, 0);
  g.highest = 4;  // levels 0..4 but one entry
  g.width = 256;
  g.levels[0].tiles[{0, 0}] = Raw565(16, 0xFFFF);
  sde::CMGridDataMng* mng = nullptr;
  sde::CMDataLayer* layer = Layer(g.Build(), mng);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(mng->Load(kWorld, 0), 1);
  EXPECT_TRUE(Tiles(layer).empty()) << "scale 0 picks level 4, entry 4 of 1";
}

// There are no checks on the results; the test passes if every round runs to its end. The fixed
// seed repeats the same damage, so a failing round can be run again.
TEST_F(GridTest, DamagedFilesNeverCrash) {
  Grid g = OneLevel(1, 3, 1, 0, 0);
  g.compressed = 1;
  g.width = g.height = 8;
  std::string pvrtc;
  for (int i = 0; i < 4; ++i) pvrtc += std::string("\x12\x34\x56\x78\x00\xFC\x00\x80", 8);
  g.levels[0].tiles[{0, 0}] = Pvr(25, 8, 8, pvrtc, 52, true);
  g.levels[0].tiles[{1, 0}] = Pvr(24, 8, 8, pvrtc + pvrtc, 52, true);
  g.levels[0].tiles[{2, 1}] = Pvr(54, 8, 8, pvrtc);
  const std::string good = g.Build();
  std::mt19937 rng(27);
  for (int i = 0; i < 500; ++i) {
    std::string b = good;
    // Every fifth round cuts the file short, possibly to nothing; the others flip one to three
    // bits.
    if (i % 5 == 0) {
      b.resize(rng() % b.size());
    } else {
      for (int k = 0; k < 1 + i % 3; ++k) b[rng() % b.size()] ^= static_cast<char>(1 << (rng() % 8));
      // With one level the tile table starts at 48 + 24, so these 24 bytes are its first three
      // offset and size pairs.
      if (i % 7 == 0) b[48 + 24 + rng() % 24] = '\xFF';  // a huge tile size or offset
    }
    sde::CMGridDataMng* mng = nullptr;
    sde::CMDataLayer* layer = Layer(b, mng);
    // The damage hit something SetFilePath() checks, and Layer() has already deleted the manager.
    if (!layer) continue;
    mng->Load(kWorld, 0);
    mng->Load(ST_GEO_RECT{-100, 100, 100, -100}, 3);
    layers_.DestroyLayer(layer);
  }
}

class GridImportTest : public mapdata_test::MapDataTest {};

// The grid has no tile data, yet it gets a layer: a valid header is enough. The text file in the
// same folder must add none.
TEST_F(GridImportTest, ImportFolderMakesOneLayerPerGridFile) {
  Grid g = OneLevel(0, 0, 0, 0, 0);
  device_.Put("grids/a.grd", g.Build());
  device_.Put("grids/notes.txt", "not a grid file");
  sde::CMGridMng* grids = Mng()->GetGridDataMng();
  ASSERT_NE(grids, nullptr);
  char folder[] = "\\grids";
  EXPECT_EQ(grids->importFolder(folder), 1);
  sde::CMDataLayerMng* layers = Mng()->GetDataLayerMng();
  ASSERT_EQ(layers->GetLayerCount(), 1);
  EXPECT_STREQ(layers->GetLayerFromIndex(0)->GetLayerName(), "grid_file");
  EXPECT_EQ(layers->GetLayerFromIndex(0)->GetLayerType(), sde::MLAYER_GRID);
  char missing[] = "\\grids\\none.grd";
  EXPECT_EQ(grids->importFile(missing), nullptr);
}

TEST_F(GridImportTest, TheScaleComesFromTheStyleFilesTable) {
  // The cast is unchecked, so slot 5 of the container has to hold this loader type.
  auto* config = static_cast<sde::CGIS_LoadForViewConfig*>(Mng()->GetMapContainer()->GetLoader(5));
  ASSERT_NE(config, nullptr);
  const float scales[3] = {1.0f, 200.0f, 150000.0f};
  config->SetMapScale(3, scales);
  Grid g = OneLevel(0, 0, 0, 0, 0);
  g.width = 256;
  g.highest = 10;
  device_.Put("g.grd", g.Build());
  sde::CMGridDataMng mng(config);
  ASSERT_EQ(mng.SetFilePath("\\g.grd"), 1);
  struct Row {
    int scaleLevel;
    int gridLevel;
  } rows[] = {{0, 10}, {1, 9}, {2, 0}, {3, 0}, {40, 0}};
  for (const Row& r : rows) EXPECT_EQ(mng.CalcLevel(mng.ScaleFor(r.scaleLevel)), r.gridLevel) << r.scaleLevel;
}

}  // namespace
