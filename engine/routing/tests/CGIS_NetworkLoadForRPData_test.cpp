/*
 * CGIS_NetworkLoadForRPData_test.cpp — the road network directory on the
 * hand-laid grid: its tables, the block walk against a brute-force
 * rectangle test, the group lookup, and damaged files that must fail the
 * opening (never crash or hang).
 */
#include "sde/CGIS_NetworkLoadForRPData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"

namespace {

using namespace network_test;
using sde::CGIS_NetworkLoadForRPData;
using sde::ST_GEO_RECT;

// Checks how a road network directory opens and answers queries, using file bytes built in memory
// that a test may alter first. National stores the bytes as data.a12 and opens the map data; a
// test then constructs a directory over Mng(), so the file has to be in place before that. Queries
// on the intact grid are compared with hand-worked tables or a plain loop over the blocks. Altered
// files either end a tree walk early or leave IsLoaded at 0, depending on what was hit.
class NetworkDirectoryTest : public mapdata_test::MapDataTest {
 protected:
  // May be called several times in one test: a loop over damaged files replaces data.a12 and opens
  // the map data again for each case. Construct the directory after the call, not before.
  void National(const std::string& file) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", file);
    Open(1);
  }
};

// Overwrites four bytes in place, lowest byte first; the string is not grown, so at + 4 must stay
// within its size.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

TEST_F(NetworkDirectoryTest, ReadsTheGridDirectory) {
  National(GridNational(nullptr, 5));
  CGIS_NetworkLoadForRPData dir(Mng());
  ASSERT_EQ(dir.IsLoaded(), 1);
  EXPECT_EQ(dir.IsLocal(), 0);
  EXPECT_EQ(dir.GetHeadFlag(), 1);
  EXPECT_EQ(dir.GetBlockCount(), 4);
  EXPECT_EQ(dir.GetTreeNodeCount(), 3);
  EXPECT_EQ(dir.GetBlockId(3), 13);
  EXPECT_EQ(dir.GetBlockRect(1).left, 1000);
  // Block 0: two roads at level 4, none at 3..1, one at 0.
  const uint16_t* roads = dir.GetFirstRoads(0);
  const uint16_t* nodes = dir.GetFirstNodes(0);
  // The arrays are indexed by level, but numbering starts at level 4. Its two roads take numbers 0
  // and 1, levels 3 to 1 are empty and repeat 2, and level 0's road is number 2. Nodes follow the
  // same rule, with three at level 4.
  EXPECT_EQ(std::vector<uint16_t>(roads, roads + 5), (std::vector<uint16_t>{2, 2, 2, 2, 0}));
  EXPECT_EQ(std::vector<uint16_t>(nodes, nodes + 5), (std::vector<uint16_t>{3, 3, 3, 3, 0}));
  EXPECT_EQ(dir.GetLevelHeader(0, 4)->nRoads, 2);
  EXPECT_EQ(dir.GetLevelHeader(0, 0)->nNodes, 1);
  uint32_t size = 0, offset = 0;
  dir.GetExpansionEntry(0, size, offset);
  EXPECT_GT(size, 0u);
  dir.GetExpansionEntry(1, size, offset);
  EXPECT_EQ(size, 0u);
  dir.Release();
  EXPECT_EQ(dir.IsLoaded(), 0);
  EXPECT_EQ(dir.Open(), 1) << "reopening reads the same file again";
}

TEST_F(NetworkDirectoryTest, GroupsOfTheLevelLists) {
  National(GridNational());
  CGIS_NetworkLoadForRPData dir(Mng());
  ASSERT_EQ(dir.IsLoaded(), 1);
  // first is a block index and count the number of blocks from there on. Level 4 pairs the blocks
  // as 0-1 and 2-3, so block 3 gives first 2 and count 2, while at level 0 block 2 stands alone.
  struct Case {
    const char* legend;
    int block, level, first, count;
  } cases[] = {
      {"level 4, first group", 0, 4, 0, 2},   {"level 4, last block of the first group", 1, 4, 0, 2},
      {"level 4, second group", 3, 4, 2, 2},  {"level 0, one group per block", 2, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int first = -1, count = -1;
    ASSERT_EQ(dir.GetLevelGroup(c.block, c.level, first, count), 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);
  }
  int first, count;
  EXPECT_EQ(dir.GetLevelGroup(4, 0, first, count), 0);
  EXPECT_EQ(dir.GetLevelGroup(0, 5, first, count), 0);
}

/* Ids of the blocks a brute-force test finds, in ascending order. */
std::vector<uint16_t> BruteForce(const CGIS_NetworkLoadForRPData& dir, const ST_GEO_RECT& q) {
  std::vector<uint16_t> ids;
  for (int b = 0; b < dir.GetBlockCount(); ++b) {
    const ST_GEO_RECT r = dir.GetBlockRect(b);
    // Strict comparisons treat the rectangles as closed, so touching an edge counts. A query at x
    // = 1000 passes for block 1, whose left is 1000, and for its neighbour ending there.
    if (!(r.right < q.left || q.right < r.left || r.top < q.bottom || q.top < r.bottom)) ids.push_back(dir.GetBlockId(b));
  }
  return ids;
}

// Returns the ids sorted, because the tree need not yield them in block order. room is what the
// search is told it may fill and must not exceed the 16 slots allocated here. The count can be
// larger than room, so the result is cut to the smaller of the two.
std::vector<uint16_t> Walk(const CGIS_NetworkLoadForRPData& dir, const ST_GEO_RECT& q, int room = 16,
                           int* found = nullptr) {
  std::vector<uint16_t> ids(16, 0xFFFF);
  int count = 0;
  EXPECT_EQ(dir.SearchBlocksInRect(q, 0, ids.data(), room, count), 1);
  if (found) *found = count;
  ids.resize(std::min(count, room));
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(NetworkDirectoryTest, BlockWalkEqualsBruteForce) {
  National(GridNational());
  CGIS_NetworkLoadForRPData dir(Mng());
  ASSERT_EQ(dir.IsLoaded(), 1);
  // The fixed seed repeats the same rectangles on each run. Coordinates reach 500 units beyond the
  // 0 to 2000 grid, so rectangles partly or wholly outside it can occur too.
  std::mt19937 rng(39);
  std::uniform_int_distribution<int> coord(-500, 2500);
  for (int i = 0; i < 300; ++i) {
    int x1 = coord(rng), x2 = coord(rng), y1 = coord(rng), y2 = coord(rng);
    const ST_GEO_RECT q = Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    ASSERT_EQ(Walk(dir, q), BruteForce(dir, q)) << q.left << "," << q.bottom << " " << q.right << "," << q.top;
  }
  // A shared edge counts for both blocks; the count exceeds a small room.
  int found = 0;
  EXPECT_EQ(Walk(dir, Rect(1000, 500, 1000, 500)), (std::vector<uint16_t>{10, 11}));
  EXPECT_EQ(Walk(dir, Rect(0, 0, 2000, 2000), 2, &found).size(), 2u);
  EXPECT_EQ(found, 4);
}

TEST_F(NetworkDirectoryTest, DamagedTreesEndTheWalk) {
  // Tree nodes start at byte 192 and take 36 bytes each, with four child offsets from +20; a clear
  // bit in the byte at +16 marks a child as a node. 192 + 36 * 9 would be node 9 of a three-node
  // tree, and 200 lies 8 bytes into the root, where no node starts.
  struct Case {
    const char* legend;
    std::function<void(std::string&)> damage;
    std::vector<uint16_t> ids;  // found over the whole grid
  } cases[] = {
      {"a child pointing back at the root is walked once",
       [](std::string& f) { Put32(f, 192 + 2 * 36 + 20 + 12, 192); }, {10, 11, 12, 13}},
      {"a child beyond the node count ends its parent's walk",
       [](std::string& f) {
         f[192 + 36 + 16] = 0x2;  // node 1: child 0 is now a node
         Put32(f, 192 + 36 + 20, 192 + 36 * 9);
       },
       {11, 13}},
      {"a misaligned node child ends its parent's walk",
       [](std::string& f) { Put32(f, 192 + 20, 200); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string file = GridNational();
    c.damage(file);
    National(file);
    CGIS_NetworkLoadForRPData dir(Mng());
    // These files still open: bad links between nodes show up only in the walk, unlike the bad
    // leaves in the next test.
    ASSERT_EQ(dir.IsLoaded(), 1);
    EXPECT_EQ(Walk(dir, Rect(0, 0, 2000, 2000)), c.ids);
  }
}

TEST_F(NetworkDirectoryTest, DamagedDirectoriesFailTheOpening) {
  Layout lay;
  const std::string good = GridNational(&lay);
  const uint32_t levels = lay.levelHeaders;
  // Level headers take 20 bytes, ordered by level and then block, so level 4 of block 0 is entry 4
  // * 4 + 0 = 16, at byte 320 of their table. The road count is at +0, section offset and size at
  // +4 and +8, geometry size at +16. Block table entries take 40 bytes, so table + 40 * 4 is just
  // past the last of four.
  struct Case {
    const char* legend;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"file shorter than its headers", [](std::string& f) { f.resize(150); }},
      {"cut inside the tree", [](std::string& f) { f.resize(192 + 40); }},
      {"cut inside the block table", [&](std::string& f) { f.resize(lay.table + 50); }},
      {"cut inside the level headers", [&](std::string& f) { f.resize(levels + 30); }},
      {"cut inside the expansion directory", [&](std::string& f) { f.resize(lay.expansionDir + 4); }},
      {"cut inside the sections", [&](std::string& f) { f.resize(lay.netAt[4] + 10); }},
      {"cut inside the group lists", [&](std::string& f) { f.resize(f.size() - 3); }},
      {"node count past the file", [](std::string& f) { Put32(f, 148, 0x10000000); }},
      {"block count past the file", [](std::string& f) { Put32(f, 152, 0x7FFF); }},
      {"block count past 17 bits", [](std::string& f) { Put32(f, 152, 0x20000); }},
      {"block table offset past the file", [](std::string& f) { Put32(f, 180, 0xFFFFFFF0u); }},
      {"a leaf past the block table", [&](std::string& f) { Put32(f, 192 + 36 + 20, lay.table + 40 * 4); }},
      {"a leaf between two entries", [&](std::string& f) { Put32(f, 192 + 36 + 20, lay.table + 20); }},
      {"a leaf before the block table", [](std::string& f) { Put32(f, 192 + 36 + 20, 8); }},
      {"a level header's road count past its section",
       [&](std::string& f) { Put16(f, levels + 20 * (4 * 4 + 0), 300); }},
      {"a section offset past the file", [&](std::string& f) { Put32(f, levels + 20 * (4 * 4 + 0) + 4, 0xFFFFFF00u); }},
      {"a section size overflowing the offset",
       [&](std::string& f) { Put32(f, levels + 20 * (4 * 4 + 0) + 8, 0xFFFFFFFFu); }},
      {"a geometry size past the file", [&](std::string& f) { Put32(f, levels + 20 * (4 * 4 + 0) + 16, 0x7FFFFFFF); }},
      {"an expansion table past the file", [&](std::string& f) { Put32(f, lay.expansionDir + 4, 0xFFFFFFF0u); }},
      {"group list offset past the file", [](std::string& f) { Put32(f, 188, 0x7FFFFFFF); }},
      {"group count overflowing the file", [&](std::string& f) { Put16(f, lay.groups, 0xFFFF); }},
      {"groups not ascending", [&](std::string& f) { Put16(f, lay.groups + 2, 3); }},
      {"a group past the last block", [&](std::string& f) { Put16(f, f.size() - 2, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string file = good;
    c.damage(file);
    National(file);
    CGIS_NetworkLoadForRPData dir(Mng());
    EXPECT_EQ(dir.IsLoaded(), 0);
    int count = 0;
    uint16_t ids[4];
    EXPECT_EQ(dir.SearchBlocksInRect(Rect(0, 0, 2000, 2000), 0, ids, 4, count), 0);
  }
  National(good);
  EXPECT_EQ(CGIS_NetworkLoadForRPData(Mng()).IsLoaded(), 1) << "the undamaged file opens";
}

/* More than 32,767 roads in one block would alias identifiers: refused. */
TEST_F(NetworkDirectoryTest, ABlockOfFortyThousandRoadsIsRefused) {
  Layout lay;
  std::string file = GridNational(&lay);
  const uint32_t region = static_cast<uint32_t>(file.size());
  // One zeroed region serves both levels, for sections and geometry alike, so the offsets and
  // sizes written below stay inside the file. Neither level passes 32,767 roads alone; only their
  // sum of 40,000 does, so the check has to add up the block's levels.
  file.append(20 * 20000 + 16, '\0');
  for (int level : {3, 4}) {
    const size_t h = lay.levelHeaders + 20 * (4 * level + 2);
    Put16(file, h, 20000);
    Put32(file, h + 4, region);
    Put32(file, h + 8, 20 * 20000);
    Put32(file, h + 12, region);
    Put32(file, h + 16, 20 * 20000);
  }
  National(file);
  EXPECT_EQ(CGIS_NetworkLoadForRPData(Mng()).IsLoaded(), 0);
}

TEST_F(NetworkDirectoryTest, MissingFileOrMapData) {
  Put("dg.ini", "[map_data_path]\r\n");
  Open(1);
  // Here the map data opens but data.a12 is absent. The constructor reports that, like a null
  // manager, only through IsLoaded.
  EXPECT_EQ(CGIS_NetworkLoadForRPData(Mng()).IsLoaded(), 0);
  EXPECT_EQ(CGIS_NetworkLoadForRPData(nullptr).IsLoaded(), 0);
}

}  // namespace
