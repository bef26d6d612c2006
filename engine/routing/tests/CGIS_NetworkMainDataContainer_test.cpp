/*
 * CGIS_NetworkMainDataContainer_test.cpp — the route search's network
 * view on the hand-laid grid: level runs, roads and nodes at level
 * boundaries, connection lists, one-way and border tests, restriction
 * periods, search nodes, damaged records, and the local layout's files.
 */
#include "sde/CGIS_NetworkMainDataContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSearchNodeTable.h"

namespace {

using namespace network_test;
using sde::CGIS_NetworkLoadForRPData;
using sde::CGIS_NetworkMainDataContainer;
using sde::EnSysErrorCode;
using sde::ST_NET_RUT;
using sde::ST_NET_VTX;

// The backward side searches against the driving direction. On a one-way road from n1 to n2 a
// forward search enters at n1 and a backward search at n2, so the same node and road give opposite
// answers for the two sides.
constexpr int kFwd = CGIS_NetworkMainDataContainer::SIDE_FORWARD;
constexpr int kBwd = CGIS_NetworkMainDataContainer::SIDE_BACKWARD;

// Holds a directory and the container that reads roads, nodes and connections through it, both
// rebuilt whenever National stores a new file. The container is given a plain pointer to the
// directory, which itself comes from Mng(), so the order is map data, directory, container, and
// the reverse when they are dropped. Road and Vertex fetch records a test expects to exist; tests
// of missing or damaged records call the container directly to see its result and error code.
class NetworkContainerTest : public mapdata_test::MapDataTest {
 protected:
  // The container goes first, since it works on the directory and its search node tables take
  // memory from the pools. Deleting the pools makes the next test start with new ones.
  void TearDown() override {
    container_.reset();
    dir_.reset();
    sde::CRouteMemoryPools::DeleteInstance();
    MapDataTest::TearDown();
  }
  // Drops the container and the directory before the file is overwritten and the map data
  // reopened, so neither outlives what it was built on. Loops over damaged files rely on this to
  // begin each case with nothing loaded.
  void National(const std::string& file) {
    container_.reset();
    dir_.reset();
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", file);
    Open(1);
    dir_.reset(new CGIS_NetworkLoadForRPData(Mng()));
    ASSERT_EQ(dir_->IsLoaded(), 1);
    container_.reset(new CGIS_NetworkMainDataContainer(dir_.get()));
  }
  ST_NET_RUT Road(int block, int number) {
    ST_NET_RUT r{};
    EnSysErrorCode error = sde::EN_ERR_NONE;
    EXPECT_EQ(container_->GetRoad(block, number, r, error), 1) << block << "/" << number << " error " << error;
    return r;
  }
  ST_NET_VTX Vertex(int block, int number) {
    ST_NET_VTX v{};
    EnSysErrorCode error = sde::EN_ERR_NONE;
    EXPECT_EQ(container_->GetNode(block, number, v, error), 1) << block << "/" << number;
    return v;
  }
  std::unique_ptr<CGIS_NetworkLoadForRPData> dir_;
  std::unique_ptr<CGIS_NetworkMainDataContainer> container_;
};

TEST_F(NetworkContainerTest, RoadsAndNodesAtLevelBoundaries) {
  National(GridNational());
  // Block 0 has roads 0 and 1 at level 4 and road 2 at level 0. The empty levels 3 to 1 also have
  // 2 as their first number, so finding the level of road 2 has to pass over them and end at level
  // 0.
  struct Case {
    const char* legend;
    int block, number, exists, level;
  } cases[] = {
      {"first road of level 4", 0, 0, 1, 4},
      {"last road of level 4", 0, 1, 1, 4},
      {"road number equal to level 0's first number", 0, 2, 1, 0},
      {"past level 0's count", 0, 3, 0, 0},
      {"first road of level 3 in block 3", 3, 0, 1, 3},
      {"empty block", 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ST_NET_RUT r{};
    EnSysErrorCode error = sde::EN_ERR_NONE;
    EXPECT_EQ(container_->GetRoad(c.block, c.number, r, error), c.exists);
    // A missing road is a normal answer: 0 with no error, while damage sets EN_ERR_NETREAD.
    // GetLevelOfRoad gives 0 for it as well, so level 0 alone does not prove that the road exists.
    EXPECT_EQ(error, sde::EN_ERR_NONE);
    EXPECT_EQ(container_->GetLevelOfRoad(c.block, c.number), c.level);
    if (c.exists) {
      EXPECT_EQ(r.GetNumber(), c.number);
    }
  }
  const ST_NET_RUT r0 = Road(0, 0);
  EXPECT_EQ(r0.GetId(), 0u);
  EXPECT_EQ(r0.GetEndId(), Id(0, 1));
  EXPECT_EQ(r0.GetLength(), 120u);
  EXPECT_EQ(r0.GetClass(), 2u);
  ASSERT_EQ(r0.nForward, 1);
  EXPECT_EQ(r0.forward[0].nPartner, 1);
  EXPECT_EQ(r0.forward[0].nPeriods, 1);
  EXPECT_EQ(r0.nBackward, 0);
  EXPECT_EQ(Road(0, 2).GetStartNode(), 3);

  const ST_NET_VTX light = Vertex(0, 1);
  EXPECT_EQ(light.GetRoadCount(), 3);
  EXPECT_EQ(light.GetFlags() & 2, 2);
  EXPECT_EQ(light.roads[2], Id(0, 2));
  EXPECT_EQ(light.roads[3], kNone);
  EXPECT_EQ(light.nPartner, kNone);
  const ST_NET_VTX border = Vertex(0, 2);
  EXPECT_EQ(border.nPartner, Id(1, 0));
  EXPECT_EQ(Vertex(0, 3).GetPosition().x, 200);
  // Below the minimum level: no node, no error.
  container_->SetMinLevel(1);
  ST_NET_VTX v{};
  EnSysErrorCode error = sde::EN_ERR_NONE;
  EXPECT_EQ(container_->GetNode(0, 3, v, error), 0);
  EXPECT_EQ(error, sde::EN_ERR_NONE);
  EXPECT_EQ(container_->GetNode(0, 2, v, error), 1);
}

TEST_F(NetworkContainerTest, LevelRunsReadTheWholeGroup) {
  National(GridNational());
  EnSysErrorCode error = sde::EN_ERR_NONE;
  ASSERT_EQ(container_->LoadLevelRun(0, 4, error), 1);
  EXPECT_EQ(container_->IsLevelLoaded(1, 4), 1) << "block 1 is in block 0's level-4 group";
  EXPECT_EQ(container_->IsLevelLoaded(0, 0), 0);
  // Block 1 has to be released here: if it were still loaded from the group read, the check after
  // SetGroupLoading(0) would find it and fail.
  container_->ReleaseLevel(4);
  EXPECT_EQ(container_->IsLevelLoaded(1, 4), 0);
  container_->SetGroupLoading(0);
  ASSERT_EQ(container_->LoadLevelRun(0, 4, error), 1);
  EXPECT_EQ(container_->IsLevelLoaded(1, 4), 0) << "without group loading the block is read alone";
  EXPECT_EQ(container_->LoadLevelRun(2, 4, error), 1) << "nothing to read";
  container_->ReleaseAll();
  EXPECT_EQ(container_->IsLevelLoaded(0, 4), 0);
}

TEST_F(NetworkContainerTest, ConnectionListsByExitAndSide) {
  National(GridNational());
  const ST_NET_RUT r0 = Road(0, 0);
  // Exit bit and side together choose one of four lists. Bit 0, leaving at the end, selects c2 or
  // c3 and bit 1 selects c0 or c1, the odd one being forward. Leaving at the end on the forward
  // side thus gives c3, with two entries.
  struct Case {
    const char* legend;
    unsigned exitBit;
    int side;
    std::vector<uint16_t> entries;
  } cases[] = {
      {"leave at start, forward: c1 (empty)", 1, kFwd, {}},
      {"leave at start, backward: c0", 1, kBwd, {Conn(0, 1)}},
      {"leave at end, forward: c3", 0, kFwd, {Conn(2, 0, 2, 1, 1), Conn(1, 1, 1)}},
      {"leave at end, backward: c2", 0, kBwd, {Conn(1, 1), Conn(2, 0, 2, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint16_t entries[CGIS_NetworkMainDataContainer::kMaxConnections];
    int count = -1;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    // An empty list returns 0 just as a failure does, so the error code has to tell them apart.
    // count starts at -1 and must come back as 0 for an empty list, because the next line uses it
    // as the length.
    EXPECT_EQ(container_->GetConnections(r0, c.exitBit, c.side, count, entries, error), c.entries.empty() ? 0 : 1);
    EXPECT_EQ(std::vector<uint16_t>(entries, entries + count), c.entries);
    EXPECT_EQ(error, sde::EN_ERR_NONE);
  }
  uint16_t entries[CGIS_NetworkMainDataContainer::kMaxConnections];
  int count = -1;
  EnSysErrorCode error = sde::EN_ERR_NONE;
  EXPECT_EQ(container_->GetConnections(Road(0, 1), 0, kFwd, count, entries, error), 0) << "no variable part";
  EXPECT_EQ(count, 0);
}

TEST_F(NetworkContainerTest, OneWayAndBorderDirection) {
  National(GridNational());
  const ST_NET_RUT both = Road(0, 0), oneWay = Road(0, 1), against = Road(3, 0);
  const ST_NET_VTX n1 = Vertex(0, 1), n2 = Vertex(0, 2), m0 = Vertex(3, 0), m1 = Vertex(3, 1);
  // The one-way rows try each road from both of its ends. Road 0 of block 3 is driven from its
  // last point to its first, so a forward search enters it at m1, its end, and a backward one at
  // m0. The references need the records above to stay alive through the loop.
  struct Case {
    const char* legend;
    const ST_NET_VTX& node;
    const ST_NET_RUT& road;
    int side, allowed;
  } cases[] = {
      {"both ways", n1, both, kFwd, 1},
      {"one way, forward from its start", n1, oneWay, kFwd, 1},
      {"one way, backward at its start", n1, oneWay, kBwd, 0},
      {"one way, forward from its end", n2, oneWay, kFwd, 0},
      {"one way, backward towards its end", n2, oneWay, kBwd, 1},
      {"against the points, forward from its end", m1, against, kFwd, 1},
      {"against the points, forward from its start", m0, against, kFwd, 0},
      {"against the points, backward at its start", m0, against, kBwd, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(CGIS_NetworkMainDataContainer::IsEnterAllowed(c.node, c.road, c.side), c.allowed);
  }
  // Direction 0 stands for the partner road's start and 1 for its end. When both ends are border
  // nodes, the start is chosen only if it is paired with the node's first road. With no border
  // node on the partner the answer is 1, not an error.
  struct Border {
    const char* legend;
    ST_NET_VTX node;
    ST_NET_RUT partner;
    int direction;
  } borders[] = {
      {"only the partner's start is a border node", n2, Road(1, 0), 0},
      {"no border node on the partner", Vertex(1, 0), both, 1},
      {"both border nodes, start paired with the node's first road", n2, against, 0},
      {"both border nodes, start paired with another road", Vertex(1, 0), against, 1},
  };
  for (const Border& b : borders) {
    SCOPED_TRACE(b.legend);
    int direction = -1;
    EnSysErrorCode error = sde::EN_ERR_NONE;
    ASSERT_EQ(container_->GetBorderDirection(b.node, b.partner, direction, error), 1);
    EXPECT_EQ(direction, b.direction);
  }
}

// The year sits in the lowest 12 bits and the minute in the highest 6, so packed values cannot be
// ordered as plain integers: the last minute of 2012 packs to a larger number than the first of
// 2013, yet must compare as earlier.
uint32_t Packed(int year, int month, int day, int hour, int minute) {
  return static_cast<uint32_t>(year | month << 12 | day << 16 | hour << 21 | minute << 26);
}

TEST(NetworkPeriods, ComparePeriod) {
  struct Case {
    const char* legend;
    uint32_t a, b;
    int result;
  } cases[] = {
      {"equal", Packed(2013, 8, 3, 10, 30), Packed(2013, 8, 3, 10, 30), 0},
      {"earlier year", Packed(2012, 12, 31, 23, 59), Packed(2013, 1, 1, 0, 0), -1},
      {"zero year skips the year", Packed(0, 8, 3, 10, 30), Packed(2013, 8, 3, 10, 30), 0},
      {"zero month skips the month", Packed(2013, 0, 3, 10, 30), Packed(2013, 9, 3, 10, 30), 0},
      {"zero day skips the day", Packed(2013, 8, 0, 10, 30), Packed(2013, 8, 9, 9, 30), 1},
      {"hours compared even when zero", Packed(0, 0, 0, 0, 30), Packed(0, 0, 0, 1, 0), -1},
      {"minutes decide last", Packed(0, 0, 0, 7, 45), Packed(0, 0, 0, 7, 44), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(CGIS_NetworkMainDataContainer::ComparePeriod(c.a, c.b), c.result);
    // Swapping the arguments must flip the sign; it also moves a zero field into the second
    // operand, where it has to be skipped as well.
    EXPECT_EQ(CGIS_NetworkMainDataContainer::ComparePeriod(c.b, c.a), -c.result);
  }
}

TEST(NetworkPeriods, TimeRestrictionScan) {
  sde::CGIS_NetworkPathInfo settings;
  settings.SetRouteStart({0, 0}, 2);
  sde::_tagVperiod now1{}, now2{};
  const sde::ST_GEO_PTXY at{500, 500};
  // The periods are built around the time the settings report, so the expected results do not
  // depend on when the test runs. The margin of 120 minutes on both sides leaves room for time
  // passing before the scan.
  settings.GetCurTimeForLimit(now1, now2, at);
  sde::_tagVperiod before = now1, after = now2;
  sde::AddVperiodMinutes(before, -120);
  sde::AddVperiodMinutes(after, 120);
  const sde::ST_NET_PERIOD open{Packed(0, 0, 0, 0, 0), 0}, around{before.nTime, 0}, until{after.nTime, 0};
  sde::_tagVperiod later = after;
  sde::AddVperiodMinutes(later, 600);
  const sde::ST_NET_PERIOD past{later.nTime, 0};
  // A period restricts when the current time falls inside it. The scan goes on past one that does
  // not match, but a 1 beside a start time ends it, so the matching period behind that entry has
  // no effect.
  struct Case {
    const char* legend;
    std::vector<std::pair<sde::ST_NET_PERIOD, sde::ST_NET_PERIOD>> periods;
    bool zeroPeriods;
    int side;
    uint32_t partner;
    int restricted;
  } cases[] = {
      {"no entry for the partner", {{around, until}}, false, kFwd, Id(0, 9), 0},
      {"zero periods always restrict", {}, true, kFwd, Id(0, 4), 1},
      {"now inside the period", {{around, until}}, false, kFwd, Id(0, 4), 1},
      {"now outside the period", {{until, past}}, false, kFwd, Id(0, 4), 0},
      {"a qualifier ends the scan before a restricting period",
       {{{around.nTime, 1}, until}, {around, until}}, false, kFwd, Id(0, 4), 0},
      {"a later period restricts", {{until, past}, {around, until}}, false, kFwd, Id(0, 4), 1},
      {"backward side reads the backward entries", {{around, until}}, false, kBwd, Id(0, 4), 0},
  };
  (void)open;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ST_NET_RUT road{};
    // Only the forward side gets an entry, so the backward case finds none. The period count comes
    // from the list: an empty one gives 0 periods, which restricts at any time.
    road.nForward = 1;
    road.forward[0].nPartner = 4;
    road.forward[0].nPeriods = static_cast<uint8_t>(c.periods.size());
    for (size_t k = 0; k < c.periods.size(); ++k) {
      road.forward[0].start[k] = c.periods[k].first;
      road.forward[0].end[k] = c.periods[k].second;
    }
    EXPECT_EQ(CGIS_NetworkMainDataContainer::IsTimeRestricted(road, c.partner, at, c.side, &settings), c.restricted);
  }
}

TEST_F(NetworkContainerTest, SearchNodesPerRoadAndDrivingDirection) {
  National(GridNational());
  EnSysErrorCode error = sde::EN_ERR_NONE;
  sde::ST_SEARCH_NODE* a = container_->GetSearchNode(0, 1, kFwd, 0, error);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->nBlock, 0xFFFF) << "a new node is zeroed with block 0xFFFF";
  EXPECT_EQ(a->nCost, 0u);
  // Forward leaving at the end and backward leaving at the start drive the
  // road the same way: one node.
  EXPECT_EQ(container_->GetSearchNode(0, 1, kBwd, 1, error), a);
  sde::ST_SEARCH_NODE* b = container_->GetSearchNode(0, 1, kFwd, 1, error);
  EXPECT_NE(b, a);
  EXPECT_EQ(container_->GetSearchNode(0, 1, kBwd, 0, error), b);
  EXPECT_NE(container_->GetSearchNode(1, 1, kFwd, 0, error), a) << "tables are per block";
  // Many nodes spill over several entry blocks and all stay distinct.
  std::vector<sde::ST_SEARCH_NODE*> nodes;
  for (int r = 0; r < 200; ++r) nodes.push_back(container_->GetSearchNode(3, r, kFwd, 0, error));
  for (int r = 0; r < 200; ++r) ASSERT_EQ(container_->GetSearchNode(3, r, kBwd, 1, error), nodes[r]);
  for (int r = 0; r < 200; ++r) ASSERT_EQ(container_->FindSearchNode(3, r, kFwd, 0), nodes[r]);
  EXPECT_EQ(container_->FindSearchNode(3, 200, kFwd, 0), nullptr) << "a lookup makes nothing";
  EXPECT_EQ(container_->FindSearchNode(4, 0, kFwd, 0), nullptr) << "nor a table";
  EXPECT_EQ(container_->GetSearchNode(3, 200, kFwd, 0, error)->nBlock, 0xFFFF) << "not made by the lookup";
  // The setters share one 32-bit word and must not disturb each other. After state 2 and cost 5
  // the exit and side bits remain: 0x80000000 + 0x20000000 + 0x10000000 + 5 = 0xB0000005.
  a->SetCost(0x0FFFFFFF);
  a->SetExitBit(1);
  a->SetSide(1);
  a->SetState(3);
  EXPECT_EQ(a->nCost, 0xFFFFFFFFu) << "cost 28 bits, exit bit 28, side bit 29, state bits 30-31";
  a->SetState(2);
  a->SetCost(5);
  EXPECT_EQ(a->nCost, 0xB0000005u);
  EXPECT_EQ(a->GetState(), 2u);
  EXPECT_EQ(a->GetCost(), 5u);
}

/* The node table's index grows with the table; when pool 2 cannot give it
 * a larger array the table goes on over its 17 chains, losing nothing. */
TEST_F(NetworkContainerTest, NodeTableIndexFallsBackToChainsWhenPoolTwoIsFull) {
  National(GridNational());
  EnSysErrorCode error = sde::EN_ERR_NONE;
  sde::CRouteMemoryPools* pools = sde::CRouteMemoryPools::Instance();
  ASSERT_NE(container_->GetSearchNode(1, 0, kFwd, 0, error), nullptr);  // block 1's table
  ASSERT_NE(container_->GetSearchNode(2, 0, kFwd, 0, error), nullptr);  // block 2's table
  // Block 1's index grows as its table fills.
  for (int r = 1; r < 100; ++r) ASSERT_NE(container_->GetSearchNode(1, r, kFwd, 0, error), nullptr);
  // Pool 2 filled up, then a few separate blocks given back: room for
  // entry blocks, none for a larger index.
  std::vector<void*> filler;
  while (void* p = pools->Alloc(2, 300)) filler.push_back(p);
  // The highest index freed below is 4 * 5 = 20, so at least 21 blocks are needed. Taking every
  // fourth one leaves three blocks in use between the holes, so that they do not join into space
  // for a larger index.
  ASSERT_GT(filler.size(), 20u);
  for (int k = 0; k < 6; ++k) pools->Free(2, filler[4 * k]);
  std::vector<sde::ST_SEARCH_NODE*> nodes(60);
  for (int r = 1; r < 60; ++r) {
    nodes[r] = container_->GetSearchNode(2, r, kFwd, 0, error);
    ASSERT_NE(nodes[r], nullptr) << r;
  }
  // Failing to get a larger index is no error for the caller: the nodes are still made and the
  // code stays EN_ERR_NONE. Block 2 has no roads in the grid, which shows that the table takes a
  // road number as a key without looking it up.
  EXPECT_EQ(error, sde::EN_ERR_NONE);
  for (int r = 1; r < 60; ++r) {
    EXPECT_EQ(container_->FindSearchNode(2, r, kFwd, 0), nodes[r]) << r;
    EXPECT_EQ(container_->GetSearchNode(2, r, kBwd, 1, error), nodes[r]) << r;
  }
  EXPECT_EQ(container_->FindSearchNode(2, 60, kFwd, 0), nullptr);
  ASSERT_NE(container_->GetSearchNodeTable(2), nullptr);
  EXPECT_EQ(container_->GetSearchNodeTable(2)->GetIndexSize(), 0) << "block 2 went back to its chains";
  EXPECT_GE(container_->GetSearchNodeTable(1)->GetIndexSize(), 200) << "block 1 kept its grown index";
  for (int r = 0; r < 100; ++r) EXPECT_NE(container_->FindSearchNode(1, r, kFwd, 0), nullptr) << r;
}

TEST_F(NetworkContainerTest, DamagedRecordsGiveError4) {
  Layout lay;
  const std::string good = GridNational(&lay);
  // Index 16 is level 4 times four blocks plus block 0. The section opens with two 20-byte road
  // records, so the 16-byte node records follow at +40 and node 1 is at +56. Offsets stored in the
  // records count from the section's start.
  const uint32_t net = lay.netAt[16];  // block 0, level 4
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Finds road 0's variable part from the low two bytes of its offset, which is enough while the
  // part starts within the section's first 64 KB. Five 2-byte connections follow its 4-byte head,
  // so 4 + 2 * 5 + 3 is the period count of the first restriction entry.
  auto var0 = [&](const std::string& f) {
    return static_cast<uint32_t>(static_cast<unsigned char>(f[net + 16]) | static_cast<unsigned char>(f[net + 17]) << 8);
  };
  enum What { ROAD0, NODE1, CONNECTIONS };
  struct Case {
    const char* legend;
    What what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"road number differs from its place", ROAD0, [&](std::string& f) { put16(f, net, 1); }},
      {"variable part past the section", ROAD0, [&](std::string& f) { put32(f, net + 16, 0xFFFFFF00u); }},
      {"13 forward restriction entries", ROAD0,
       [&](std::string& f) { f[net + var0(f) + 3] = static_cast<char>((f[net + var0(f) + 3] & 0xF0) | 13); }},
      {"connection counts past the section", ROAD0, [&](std::string& f) { f[net + var0(f)] = 63; }},
      {"a restriction entry with 13 periods", ROAD0,
       [&](std::string& f) { f[net + var0(f) + 4 + 2 * 5 + 3] = 13; }},
      {"a restriction entry with 255 periods", ROAD0,
       [&](std::string& f) { f[net + var0(f) + 4 + 2 * 5 + 3] = static_cast<char>(255); }},
      {"a node with 31 roads", NODE1, [&](std::string& f) { put16(f, net + 40 + 16 + 2, static_cast<uint16_t>(31 << 2)); }},
      {"a node list past the section", NODE1, [&](std::string& f) { put32(f, net + 40 + 16 + 12, 0xFFFFFFF0u); }},
      {"a node road past the block's roads", NODE1,
       [&](std::string& f) {
         const uint32_t v = static_cast<unsigned char>(f[net + 40 + 16 + 12]) |
                            static_cast<unsigned char>(f[net + 40 + 16 + 13]) << 8;
         put16(f, net + v, 300);
       }},
      {"a connection index past the exit node's list", CONNECTIONS,
       [&](std::string& f) { put16(f, net + var0(f) + 4 + 2, Conn(5, 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string file = good;
    c.damage(file);
    National(file);
    EnSysErrorCode error = sde::EN_ERR_NONE;
    int result = -1;
    if (c.what == NODE1) {
      ST_NET_VTX v{};
      result = container_->GetNode(0, 1, v, error);
    } else {
      ST_NET_RUT r{};
      result = container_->GetRoad(0, 0, r, error);
      if (c.what == CONNECTIONS) {
        // The road itself still decodes, because a connection index can only be judged against the
        // exit node's road list, which comes into play in GetConnections. One bad entry voids the
        // whole list, so count is 0 although the list has two entries.
        ASSERT_EQ(result, 1);
        uint16_t entries[CGIS_NetworkMainDataContainer::kMaxConnections];
        int count = -1;
        result = container_->GetConnections(r, 0, kFwd, count, entries, error);
        EXPECT_EQ(count, 0);
      }
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, sde::EN_ERR_NETREAD);
  }
}

TEST_F(NetworkContainerTest, ShortReadOfARunGivesError4) {
  Layout lay;
  std::string file = GridNational(&lay);
  // The directory opens on the full file, so its own checks pass, and no level has been read yet.
  // The later cut lands 8 bytes into the first 20-byte road record, so GetRoad has to notice the
  // short read itself.
  National(file);
  // The file shrinks under the open directory.
  file.resize(lay.netAt[16] + 8);
  Put("data.a12", file);
  ST_NET_RUT r{};
  EnSysErrorCode error = sde::EN_ERR_NONE;
  EXPECT_EQ(container_->GetRoad(0, 0, r, error), 0);
  EXPECT_EQ(error, sde::EN_ERR_NETREAD);
}

/* Local layout: level 2 from the set's file, level 3 from the base file;
 * a block listed by two sets takes the first set's levels. */
TEST_F(NetworkContainerTest, LocalLayoutLevelsComeFromTheirFiles) {
  std::vector<NetBlock> blocks = GridBlocks();
  // The two roads differ only in length, 11 against 22, so the length that comes back tells which
  // set was read.
  NetRoad own{0, 0, 1, W6(4, 3, 4, 3, 0), W8(11), 0, "", {{10, 1010}, {20, 1010}}, -1, "", 0, ""};
  NetRoad other = own;
  other.w8 = W8(22);
  const FileSpec base = LocalBaseSpec(), set = LocalSetSpec();
  // A set file stores its blocks in its own order: oberland holds block 2 first and block 0
  // second, and data.f1 lists them as {2, 0}. The two orders must agree, or a block's levels would
  // be taken from another block's entry.
  std::vector<NetBlock> ober = {blocks[2], blocks[0]};
  ober[0].level[2].roads = {own};
  ober[0].level[2].nodes = {Node(0, {10, 1010}, {0}), Node(1, {20, 1010}, {0})};
  std::vector<NetBlock> unter = {blocks[1], blocks[2]};
  unter[1].level[2].roads = {other};
  unter[1].level[2].nodes = ober[0].level[2].nodes;
  Put("basemap/data.a12", BuildFile(base, blocks));
  Put("basemap/data.f1", mapdata_test::DataF1({{"oberland", {2, 0}}, {"unterland", {1, 2}}}));
  Put("oberland/data.a12", BuildFile(set, ober));
  Put("unterland/data.a12", BuildFile(set, unter));
  Open(0);
  dir_.reset(new CGIS_NetworkLoadForRPData(Mng()));
  ASSERT_EQ(dir_->IsLoaded(), 1);
  EXPECT_EQ(dir_->IsLocal(), 1);
  container_.reset(new CGIS_NetworkMainDataContainer(dir_.get()));
  EXPECT_EQ(Road(2, 0).GetLength(), 11u) << "level 2 from oberland, the first set listing block 2";
  EXPECT_EQ(Road(0, 2).GetLength(), 90u) << "level 0 from oberland's second entry";
  EXPECT_EQ(Road(3, 0).GetLength(), 50u) << "level 3 from the base file";
  EXPECT_EQ(Road(0, 0).GetLength(), 120u) << "level 4 from the base file";
  int first = -1, count = -1;
  ASSERT_EQ(dir_->GetLevelGroup(1, 0, first, count), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 1) << "level 0 of the local layout: one group per block";
  ASSERT_EQ(dir_->GetLevelGroup(3, 4, first, count), 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(count, 2);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the road cache tests a suite name of their own while
// reusing the directory set-up.
class RoadCacheTest : public NetworkContainerTest {};

TEST_F(RoadCacheTest, ABlockSwitchDropsTheObjectsOfTheOldBlock) {
  National(GridNational());
  sde::CGIS_NetworkRoadCache cache(dir_.get());
  EnSysErrorCode error = sde::EN_ERR_NONE;
  sde::ST_NET_RUTOBJ* a = cache.GetRoadObject(0, 0, error);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.GetRoadObject(Id(0, 0), error), a) << "decoded once";
  EXPECT_EQ(std::wstring(a->GetName() ? a->GetName() : L"?"), L"B28") << "no name file: the short name";
  EXPECT_EQ(cache.GetCurrentBlock(), 0);
  // Comparing pointers later would not prove a fresh decode, since the same address may be used
  // again. The written 999 does: it gives way to 7 only if the object is decoded anew. Once block
  // 1 is requested, the pointer a must not be used.
  a->nNameOffset = 999;  // marks the decoded object
  ASSERT_NE(cache.GetRoadObject(1, 0, error), nullptr);
  EXPECT_EQ(cache.GetCurrentBlock(), 1);
  sde::ST_NET_RUTOBJ* again = cache.GetRoadObject(0, 0, error);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nNameOffset, 7) << "decoded afresh after the switch";
  EXPECT_EQ(cache.GetRoadObjectAt(0, 0, 0, error)->nRoad, 2) << "level 0, index 0 is road 2";
  EXPECT_EQ(cache.GetRoadObjectAt(0, 0, 1, error), nullptr);
  EXPECT_EQ(cache.GetRoadObject(0, 3, error), nullptr);
}

TEST_F(RoadCacheTest, DamagedGeometryGivesError4) {
  Layout lay;
  const std::string good = GridNational(&lay);
  const uint32_t geo = lay.geoAt[16];
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* legend;
    uint32_t g;
  } cases[] = {
      {"a second list of 8 roads", 8u << 23},
      {"signs past the section", 200u << 7},
      {"pictures past the section", 15u << 15},
      {"a lane block past the section", 1u << 31},
      {"a name block past the section", 5u},
  };
  // Road 1's data ends the section: each item it claims runs past it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string file = good;
    // Road 1's geometry record is the second 20-byte one, and its word at +4 packs several counts
    // and flags. Each case replaces the whole word, so just one item is claimed at a time.
    put32(file, geo + 20 + 4, c.g);
    National(file);
    sde::CGIS_NetworkRoadCache cache(dir_.get());
    EnSysErrorCode error = sde::EN_ERR_NONE;
    EXPECT_EQ(cache.GetRoadObject(0, 1, error), nullptr);
    EXPECT_EQ(error, sde::EN_ERR_NETREAD);
    EXPECT_NE(cache.GetRoadObject(0, 0, error), nullptr) << "the other roads still decode";
  }
}

}  // namespace
