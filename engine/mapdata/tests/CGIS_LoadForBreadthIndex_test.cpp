/*
 * CGIS_LoadForBreadthIndex_test.cpp — the breadth index over the 2 × 2
 * sheet fixture: rectangle and point queries, the file of each mode, and
 * damaged trees and heads that must give error 3 without hanging.
 */
#include "sde/CGIS_LoadForBreadthIndex.h"

#include <gtest/gtest.h>

#include <vector>

#include "MapDataFixture.h"
#include "sde/CGIS_MapContainer.h"

namespace {

using mapdata_test::GridDsp;
using mapdata_test::GridNodes;
using mapdata_test::MapDataTest;
using mapdata_test::Node;
using mapdata_test::Rect;
using sde::CGIS_LoadForBreadthIndex;
using sde::EnSysErrorCode;

class BreadthIndexTest : public MapDataTest {
 protected:
  CGIS_LoadForBreadthIndex* Index() { return Loader<CGIS_LoadForBreadthIndex>(sde::EN_LOADER_BREADTHINDEX); }
  // Both files are written before Open, so the data set is complete when the engine opens it in
  // mode 1.
  void National(const std::string& dsp) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a11", dsp);
    Open(1);
  }
  std::vector<int> Ids(sde::ST_GEO_RECT r, int capacity = 16) {
    // One extra element filled with -7 stands behind the capacity and reveals a write past it. The
    // error starts as a failure value, so the later check proves that success clears it.
    std::vector<int> ids(capacity + 1, -7);
    int count = -1;
    EnSysErrorCode error = sde::EN_ERR_FILE;
    EXPECT_TRUE(Index()->GetBreadthId(r, ids.data(), capacity, count, error));
    EXPECT_EQ(error, sde::EN_ERR_NONE);
    EXPECT_EQ(ids[capacity], -7) << "written past the capacity";
    ids.resize(count);
    return ids;
  }
};

TEST_F(BreadthIndexTest, FindsSheetsByRectangleAndPoint) {
  National(GridDsp());
  EXPECT_EQ(Index()->GetBreadthCount(), 4);
  // The root's west half holds sheets 0 and 2 and its east half 1 and 3. The walk finishes one
  // half before the next, which gives this order and not 0 to 3.
  EXPECT_EQ(Ids(Rect(0, 0, 2000, 2000)), (std::vector<int>{0, 2, 1, 3})) << "depth first, children in order";
  EXPECT_EQ(Ids(Rect(1500, 100, 1600, 200)), (std::vector<int>{1}));
  EXPECT_EQ(Ids(Rect(5000, 5000, 6000, 6000)), (std::vector<int>{})) << "outside the root";
  EXPECT_EQ(Ids(Rect(0, 0, 2000, 2000), 2), (std::vector<int>{0, 2})) << "sized form stops at its capacity";

  // This form takes no capacity, so the caller has to size the array by GetBreadthCount, here 4.
  std::vector<int> all(4);
  int count = 0;
  EnSysErrorCode error;
  EXPECT_TRUE(Index()->GetBreadthId(Rect(-10, -10, 3000, 3000), all.data(), count, error));
  EXPECT_EQ(count, 4);

  const struct {
    const char* legend;
    sde::ST_GEO_PTXY point;
    int id;
  } points[] = {
      {"inside sheet 3", {1500, 1500}, 3},
      {"on the edge of the two halves: the first child wins", {1000, 500}, 0},
      {"on the corner of all four", {1000, 1000}, 0},
      {"outside every sheet", {2500, 500}, -1},
  };
  // The edges belong to a sheet, so x = 1000 lies in both halves; the search takes the first child
  // that contains the point and ends at sheet 0.
  for (const auto& p : points) EXPECT_EQ(Index()->GetBreadthId(p.point, error), p.id) << p.legend;
  const sde::ST_BreadthInfo* leaf = Index()->GetBreadthInfo({1500, 500}, error);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->nOffset, 44u);
  EXPECT_EQ(leaf->rect.left, 1000);
}

TEST_F(BreadthIndexTest, ReportsAMissingOrForeignFileAndTriesAgain) {
  Put("dg.ini", "[map_data_path]\r\n");
  Open(1);
  EnSysErrorCode error = sde::EN_ERR_NONE;
  int ids[4], count = 0;
  EXPECT_FALSE(Index()->GetBreadthId(Rect(0, 0, 1, 1), ids, count, error));
  EXPECT_EQ(error, sde::EN_ERR_FILE);

  Put("data.a11", "NOT A DSP FILE" + std::string(300, '\0'));
  Open(1);
  EXPECT_FALSE(Index()->GetBreadthId(Rect(0, 0, 1, 1), ids, count, error));
  EXPECT_EQ(error, sde::EN_ERR_FILETAG);
  EXPECT_EQ(Index()->GetBreadthCount(), -1);

  Put("data.a11", GridDsp());
  // There is no Open before this call: a failed read must not be remembered, or a repaired file
  // would stay unusable.
  EXPECT_EQ(Index()->GetBreadthCount(), 4) << "the next call reads again";
}

TEST_F(BreadthIndexTest, RefusesDamagedHeadsAndTrees) {
  // One helper builds a well-formed file around a damaged tree, the other overwrites four bytes of
  // a good file, so that each case breaks one particular rule.
  auto withNodes = [](std::vector<Node> nodes, uint32_t inner = 3) { return mapdata_test::Dsp(nodes, inner, {}); };
  auto patch = [](std::string s, size_t at, uint32_t v) {
    mapdata_test::Bytes b{s};
    b.put32(at, v);
    return b.s;
  };
  std::vector<Node> cycle = GridNodes();
  // Child offsets count bytes in steps of 28 per node: 0 leads to nodes 0 and 1.
  cycle[1].offset = 0;  // the west half lists the root and itself
  std::vector<Node> shared = GridNodes();
  // 84 / 28 = 3, so this half lists nodes 3 and 4 just as the other one does.
  shared[2].offset = 84;  // both halves list the same leaves
  std::vector<Node> beyond = GridNodes();
  // The tree has seven nodes, 0 to 6. Node 6 still exists, but its sibling 7 lies behind the
  // array, so both children have to be checked.
  beyond[2].offset = 28 * 6;  // two children from node 6: past the array
  std::vector<Node> uneven = GridNodes();
  // Node 3 starts at 84 and node 4 at 112, so 85 points into the middle of a node.
  uneven[1].offset = 85;
  const std::string good = GridDsp();
  const struct {
    const char* legend;
    std::string file;
  } cases[] = {
      {"node bytes not 28 × N", patch(good, 128 + 24, 28 * 7 + 1)},
      {"more inner nodes than nodes", patch(good, 128 + 28, 8)},
      {"node count past the end of the file", patch(patch(good, 128 + 16, 0x01000000), 128 + 24, 28 * 0x01000000)},
      {"truncated node array", good.substr(0, 232 + 28 * 3)},
      {"truncated second head", good.substr(0, 150)},
      {"a tree with a cycle", withNodes(cycle)},
      {"a child listed twice", withNodes(shared)},
      {"children beyond the array", withNodes(beyond)},
      {"a child offset between nodes", withNodes(uneven)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    National(c.file);
    EnSysErrorCode error = sde::EN_ERR_NONE;
    int ids[8], count = 0;
    EXPECT_FALSE(Index()->GetBreadthId(Rect(0, 0, 2000, 2000), ids, count, error));
    EXPECT_EQ(error, sde::EN_ERR_FILETAG);
    // The point query returns -1 both for a damaged file and for a point outside the sheets; the
    // error value tells the two apart.
    EXPECT_EQ(Index()->GetBreadthId(sde::ST_GEO_PTXY{10, 10}, error), -1);
  }

  // A head that claims fewer sheets than the tree has: never more ids than
  // GetBreadthCount are written into the caller's array.
  National(patch(good, 128 + 28, 5));
  // The sheet count is nodes minus inner nodes: 7 - 5 = 2, although the tree still has four
  // leaves.
  ASSERT_EQ(Index()->GetBreadthCount(), 2);
  int ids[3] = {-7, -7, -7}, count = 0;
  EnSysErrorCode error;
  EXPECT_TRUE(Index()->GetBreadthId(Rect(0, 0, 2000, 2000), ids, count, error));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[2], -7);
}

TEST_F(BreadthIndexTest, ReadsTheNewDataSetAfterSetMapPath) {
  National(GridDsp());
  ASSERT_EQ(Index()->GetBreadthCount(), 4);
  // A tree of one node has no inner nodes; its root is itself the sheet, with id 7.
  const std::vector<Node> one = {{7, Rect(0, 0, 500, 500), 1, 1, 0}};
  device_.Put("SDMMC/Other/dg.ini", "[map_data_path]\r\n");
  device_.Put("SDMMC/Other/data.a11", mapdata_test::Dsp(one, 0, {}));
  control_->SetMapPath("\\SDMMC\\Other", 1);
  // An index kept from the first data set would still answer 4 here.
  EXPECT_EQ(Index()->GetBreadthCount(), 1);
  EnSysErrorCode error;
  EXPECT_EQ(Index()->GetBreadthId(sde::ST_GEO_PTXY{100, 100}, error), 7);
}

TEST_F(BreadthIndexTest, BaseMapModeReadsTheFirstSetWhoseFolderExists) {
  // The first set has no folder and is passed over. The third one's file is unreadable as an
  // index, so a count of 4 shows that the second was chosen.
  Put("basemap/data.f1", mapdata_test::DataF1({{"gone", {0}}, {"oberland", {1}}, {"unterland", {2}}}));
  Put("oberland/data.a11", GridDsp());
  Put("unterland/data.a11", "junk");
  Open(0);
  EXPECT_EQ(Index()->GetBreadthCount(), 4);
}

}  // namespace
