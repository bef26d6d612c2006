/*
 * CGIS_LoadForDistrict_test.cpp — district codes from the fixture's
 * district blocks in both modes, the one-block cache, and damaged blocks
 * that must give 0 without reading outside the block.
 */
#include "sde/CGIS_LoadForDistrict.h"

#include <gtest/gtest.h>

#include "MapDataFixture.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::BlockRecord;
using mapdata_test::Deflate;
using mapdata_test::District;
using mapdata_test::DistrictBlock;
using mapdata_test::GridDsp;
using mapdata_test::GridNodes;
using mapdata_test::MapDataTest;
using mapdata_test::Rect;
using sde::CGIS_LoadForBreadthIndex;
using sde::CGIS_LoadForDistrict;

// Runs the same two-step lookup against small in-memory data sets: a point is resolved to its
// breadth leaf, then the district loader tests the point against the districts in that leaf's
// block and gives the code, or 0 when nothing holds it. Files must be put on the device before the
// container is opened, since each test builds its data first and then opens in mode 1 (one
// data.a11) or mode 0 (data.a6 with a regional data.a11).
class DistrictTest : public MapDataTest {
 protected:
  CGIS_LoadForDistrict* Districts() { return Loader<CGIS_LoadForDistrict>(sde::EN_LOADER_DISTRICT); }
  // The index's error is not looked at and its leaf goes on unchecked, so a point outside the grid
  // relies on the district lookup itself answering 0.
  unsigned long CodeAt(int x, int y) {
    sde::EnSysErrorCode error;
    const sde::ST_GEO_PTXY p{x, y};
    const sde::ST_BreadthInfo* leaf =
        Loader<CGIS_LoadForBreadthIndex>(sde::EN_LOADER_BREADTHINDEX)->GetBreadthInfo(p, error);
    return Districts()->GetDistrictCode(leaf, p);
  }
  void National(const std::string& dsp) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a11", dsp);
    Open(1);
  }
};

TEST_F(DistrictTest, GivesTheFirstDistrictHoldingThePoint) {
  National(GridDsp());
  // Point (500, 500) shows that passing the rectangle is not enough: the ring refuses it and the
  // search goes on to the next district. At (300, 300) the edge counts as inside.
  const struct {
    const char* legend;
    int x, y;
    unsigned long code;
  } cases[] = {
      {"inside both: the first listed wins", 100, 100, 900101},
      {"in the triangle's rectangle, outside its ring: the next one", 500, 500, 900100},
      {"on the triangle's edge", 300, 300, 900101},
      {"sheet 1: its block record is not kind 0", 1500, 500, 0},
      {"sheet 2: its block has no compressed data", 500, 1500, 0},
      {"sheet 3: inside its district", 1200, 1200, 900201},
      {"sheet 3: outside every district", 1700, 1700, 0},
      {"outside every sheet", 2500, 2500, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeAt(c.x, c.y), c.code) << c.legend;
  EXPECT_EQ(Districts()->GetDistrictCode(nullptr, {1, 1}), 0u);
}

TEST_F(DistrictTest, ReadsABreadthOnceAndAgainForANewDataSet) {
  National(GridDsp());
  EXPECT_EQ(CodeAt(100, 100), 900101u);
  EXPECT_EQ(CodeAt(900, 900), 900100u);
  // Both points lie in sheet 0, so the second is answered without a read; (1200, 1200) is in sheet
  // 3 and costs the second one.
  EXPECT_EQ(Districts()->GetReadCount(), 1);
  EXPECT_EQ(CodeAt(1200, 1200), 900201u);
  EXPECT_EQ(Districts()->GetReadCount(), 2);

  // Same sheet id in a replaced data set: its own districts, not the cache.
  device_.Put("SDMMC/Other/dg.ini", "[map_data_path]\r\n");
  device_.Put("SDMMC/Other/data.a11", GridDsp(900300));
  control_->SetMapPath("\\SDMMC\\Other", 1);
  EXPECT_EQ(CodeAt(100, 100), 900300u);
}

TEST_F(DistrictTest, EmptySheetHasNoDistricts) {
  // Sheet 3 is empty (no directory records, offset 0); sheet 0's block at
  // offset 0 covers the whole grid and must not answer for it.
  const std::vector<District> all = {
      {Rect(0, 0, 2000, 2000), {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}}, 900999}};
  const std::string block = DistrictBlock(all);
  std::vector<mapdata_test::Node> nodes = GridNodes();
  // Offset 0 by itself is also where sheet 0's block lies, and that block's district covers (1500,
  // 1500), so following it would give 900999 instead of 0.
  nodes[6].child = 0;
  nodes[6].offset = 0;
  const std::string dsp =
      mapdata_test::Dsp(nodes, 3, {{0, 0, 1, Deflate(block), static_cast<uint32_t>(block.size())}});
  National(dsp);
  // Asked first to show that the file reads, so the 0 that follows comes from the empty sheet and
  // not from a bad block.
  EXPECT_EQ(CodeAt(500, 500), 900999u);
  EXPECT_EQ(CodeAt(1500, 1500), 0u);

  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0, 1, 2, 3}}}));
  Put("basemap/data.a6", dsp);
  Put("oberland/data.a11", dsp);
  Open(0);
  EXPECT_EQ(CodeAt(1500, 1500), 0u) << "base-map mode";
}

TEST_F(DistrictTest, BaseMapModeDescendsTheBaseMapTree) {
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {0, 1, 2, 3}}}));
  Put("basemap/data.a6", GridDsp(900400));
  // This file keeps the default 900101 at (100, 100), so the 900400 expected there can come only
  // from data.a6.
  Put("oberland/data.a11", GridDsp());
  Open(0);
  EXPECT_EQ(CodeAt(100, 100), 900400u);
  EXPECT_EQ(CodeAt(1200, 1200), 900201u);
}

TEST_F(DistrictTest, DamagedBlocksGiveNoCode) {
  const std::vector<District> ds = {
      {Rect(0, 0, 1000, 1000), {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, 900100}};
  const std::string block = DistrictBlock(ds);
  const uint32_t size = static_cast<uint32_t>(block.size());
  // Patches a copy, so the original block stays intact for the other cases and the recorded size
  // still fits.
  auto with = [](std::string b, size_t at, uint32_t v) {
    mapdata_test::Bytes bytes{b};
    bytes.put32(at, v);
    return bytes.s;
  };
  auto dsp = [&](BlockRecord r) { return mapdata_test::Dsp(GridNodes(), 3, {r}); };
  std::string flipped = Deflate(block);
  flipped[flipped.size() / 2] ^= 0x5A;
  // The inflated size must match exactly: four bytes too many or eight too few both give 0. The
  // patch at 16 lengthens the ring, the one at 20 moves its start, and 38 leaves a remainder of 2
  // when divided by 4.
  const struct {
    const char* legend;
    std::string file;
  } cases[] = {
      {"inflated size larger than the record says", dsp({0, 0, 1, Deflate(block + "xxxx"), size})},
      {"inflated size smaller than the record says", dsp({0, 0, 1, Deflate(block), size + 8})},
      {"more records than the block holds", dsp({0, 0, 5, Deflate(block), size})},
      {"a ring past the block's end", dsp({0, 0, 1, Deflate(with(block, 16, 0x0000FFFF)), size})},
      {"a ring offset past the block", dsp({0, 0, 1, Deflate(with(block, 20, 0xFFFFFFF0u)), size})},
      {"a ring off a 4-byte boundary", dsp({0, 0, 1, Deflate(with(block, 20, 38)), size})},
      {"corrupt compressed bytes", dsp({0, 0, 1, flipped, size})},
      {"truncated compressed bytes", dsp({0, 0, 1, Deflate(block), size}).substr(0, 232 + 28 * 7 + 44 + 5)},
      {"an absurd inflated size", dsp({0, 0, 1, Deflate(block), 0xFFFFFFF0u})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    National(c.file);
    EXPECT_EQ(CodeAt(500, 500), 0u);
  }
  // Same point and same helpers with nothing damaged, so the zeros above are refusals and not a
  // fault in the test data; it also shows that a good file reads after the failed ones.
  National(dsp({0, 0, 1, Deflate(block), size}));
  EXPECT_EQ(CodeAt(500, 500), 900100u) << "the undamaged block reads";
}

}  // namespace
