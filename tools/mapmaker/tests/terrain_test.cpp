// The terrain file writer and dump against the hand-written golden file.
#include <gtest/gtest.h>

#include <string>

#include "Model.h"
#include "TerrainWriter.h"
#include "view/terrain/tests/TerrainFixture.h"

namespace mapmaker {
namespace {

// Checks the terrain writer and the dump separately against one golden byte string, so a mistake
// shared by both cannot cancel out as it could in a round trip. GoldenModel builds the model that
// string stands for, and its values must change together with the golden data. The refusal cases
// start from the same model and spoil one property each.
TerrainModel GoldenModel() {
  TerrainModel m;
  // Y grows upwards, so top is above bottom. The extent is 2000 × 2000, which the single tile of
  // each level covers exactly.
  m.left = 1000, m.top = 3000, m.right = 3000, m.bottom = 1000;
  ContourLevel c;
  c.columns = c.rows = 1;
  c.tileWidth = c.tileHeight = 2000.0;
  c.interval = 10;
  // The nesting is tile, then contour line, then its elevation and points. One line lies at 100
  // with two points, the other at -20 with three, which exercises signed heights and differing
  // point counts.
  c.tiles = {{{100, {{1000, 1000}, {3000, 3000}}}, {-20, {{1000, 3000}, {2000, 2000}, {3000, 1000}}}}};
  m.contours.push_back(c);
  ReliefLevel r;
  r.columns = r.rows = 1;
  r.imageWidth = r.imageHeight = 2;
  r.tileWidth = r.tileHeight = 2000.0;
  // 2 × 2 pixels of 3 bytes make the 12 bytes a tile must have.
  r.tiles = {{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}};  // top row first
  m.reliefs.push_back(r);
  return m;
}

TEST(TerrainWriter, WritesTheGoldenFile) {
  const Bytes bytes = WriteTerrainFile(GoldenModel());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), terrain_test::Golden());
}

TEST(TerrainWriter, DumpDecodesTheGoldenFile) {
  const std::string golden = terrain_test::Golden();
  const nlohmann::json dump = DumpTerrainFile(Bytes(golden.begin(), golden.end()));
  EXPECT_EQ(dump["extent"], nlohmann::json({1000, 3000, 3000, 1000}));
  const nlohmann::json& tile = dump["contour_levels"][0]["tiles"][0];
  // Asserted because tile[1] is read next.
  ASSERT_EQ(tile.size(), 2u);
  EXPECT_EQ(tile[1]["elevation"], -20);
  EXPECT_EQ(tile[1]["points"], nlohmann::json({{1000, 3000}, {2000, 2000}, {3000, 1000}}));
  // The dump prints relief bytes as hex in the order the model holds them, so 10, 11, 12 appear as
  // 0a0b0c.
  EXPECT_EQ(dump["relief_levels"][0]["tiles"][0], "0708090a0b0c010203040506");
}

TEST(TerrainWriter, RefusesWhatNoReaderCouldUse) {
  const struct {
    const char* name;
    void (*spoil)(TerrainModel&);
  } cases[] = {
      {"zero tile width", [](TerrainModel& m) { m.contours[0].tileWidth = 0; }},
      {"tiles missing", [](TerrainModel& m) { m.reliefs[0].tiles.clear(); }},
      {"short relief tile", [](TerrainModel& m) { m.reliefs[0].tiles[0].pop_back(); }},
      {"elevation beyond 16 bits", [](TerrainModel& m) { m.contours[0].tiles[0][0].elevation = 40000; }},
  };
  for (const auto& c : cases) {
    // A fresh model for each case keeps one spoiled field from causing the next case's exception.
    TerrainModel m = GoldenModel();
    c.spoil(m);
    EXPECT_THROW(WriteTerrainFile(m), BuildError) << c.name;
  }
  // Input cut off after 200 bytes must raise BuildError instead of giving a partial dump.
  const std::string cut = terrain_test::Golden().substr(0, 200);
  EXPECT_THROW(DumpTerrainFile(Bytes(cut.begin(), cut.end())), BuildError);
}

}  // namespace
}  // namespace mapmaker
