/*
 * RoadNetworkFormat_test.cpp — the hand-written one-block file of
 * RoadNetworkGolden.h (headers, a quadtree node, a block entry, level
 * headers, a road with connections and a restriction entry of two periods,
 * nodes with substitute, second list, partner and road list, a geometry
 * record with every item, an expansion table with two keys, group lists),
 * checked against the test builder and decoded by every reader: the road
 * loader, the network container and the road cache; the local layout's
 * 28- and 32-byte block entries and group lists against the test builder,
 * whose files the readers' local-layout tests read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetworkFixture.h"
#include "RoadNetworkGolden.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CRouteMemoryPools.h"

namespace {

using namespace network_test;
using namespace network_golden;

// Drops the route memory pools after each test, on top of what the map data fixture does. The two
// layout tests compare byte strings without opening a map, so a failure there means that the test
// builder and the hand-written bytes disagree; a failure in the decoding test alone points to a
// reader.
class RoadNetworkFormatTest : public mapdata_test::MapDataTest {
 protected:
  void TearDown() override {
    sde::CRouteMemoryPools::DeleteInstance();
    MapDataTest::TearDown();
  }
};

TEST_F(RoadNetworkFormatTest, PiecesAreWhereTheFormatPutsThem) {
  const std::string f = GoldenFile();
  // The group lists start at 592 and take 20 bytes. A piece of the wrong length would shift all
  // that follows it, so the test stops here before it cuts at fixed offsets.
  ASSERT_EQ(f.size(), 612u);
  EXPECT_EQ(f.substr(376, 20), Hex(kRoad));
  EXPECT_EQ(f.substr(491, 20), Hex(kGeometry));
  EXPECT_EQ(f.substr(562, 30), Hex(kExpansion));
  // The test builder writes the same pieces from their fields.
  EXPECT_EQ(RoadVar({0x0010}, {Conn(0, 0, 2, 1)}, {Conn(0, 0, 0, 0, 0, 1)}, {Conn(0, 0, 4, 0, 1)},
                    {{0, {{0x00E00000, 0, 0x01200000, 0}, {0x02000000, 0, 0x7A400000, 0}}}}),
            Hex(kRoadPart));
  // The arguments give the node a road list, a partner, a substitute and a second list, which the
  // builder has to turn into the flags by itself. The variable part is 4 + 1 + 2 + 4 + 2 = 13
  // bytes; the last two bytes of kNodeParts are node 1's.
  const NetNode n0 = Node(0, {100, 200}, {0}, 0, Id(3, 9), Id(0, 5), {0});
  EXPECT_EQ(n0.flags, 0x0C05);
  EXPECT_EQ(n0.var, Hex(kNodeParts).substr(0, 13));
  EXPECT_EQ(ExpansionTable({{0, 0, {{0, 0x0009}, {0, 0x0016}}}, {0, 1, {{0, 0x0001}}}}), Hex(kExpansion));
  NetLevel level;
  // The mask passed here is 0x80888080 while the golden record holds 0x80888099: the builder has
  // to add 0x19 itself for the name block and the three bytes of "B28". It also turns the points
  // into deltas: (200, 250) − (100, 200) = (100, 50).
  NetRoad road{0, 0, 1, W6(3, 1, 2, 3, 2), W8(1234, 0x80), 0x08040001, "x", {{100, 200}, {200, 250}, {300, 200}},
               16, "B28", 1u << 7 | 1u << 15 | 1u << 19 | 1u << 23 | 1u << 31,
               Hex("0000 05 02 4100 6200 00000000 0c000000 22000000 0000 0000 21 00 01 02 0000 03 04")};
  level.roads = {road};
  EXPECT_EQ(GeometrySection(level), Hex(kGeometry) + Hex(kGeometryData));
  EXPECT_EQ(W6(3, 1, 2, 3, 2), 0x2D13);
}

TEST_F(RoadNetworkFormatTest, LocalLayoutEntriesAndGroupsAreWhereTheFormatPutsThem) {
  // The test builder, whose files the local-layout tests of the readers
  // read, lays out the hand-written entries and group lists.
  std::vector<NetBlock> blocks(1);
  blocks[0].id = 7;
  blocks[0].rect = Rect(0, 0, 1000, 1000);
  FileSpec base = LocalBaseSpec();
  base.tree = {{Rect(0, 0, 1000, 1000), 0x1, {0, kNone, kNone, kNone}}};
  base.groups = LocalGroups({{0}, {0}, {0}, {0}});
  // The lists are compared from the byte before the first count, so that byte is set to the 00
  // with which kLocalGroups begins.
  base.groups[0] = 0;
  Layout layout;
  const std::string b = BuildFile(base, blocks, &layout);
  EXPECT_EQ(b.substr(228, 28), Hex(kBlockEntry28));
  // Without a length the cut runs to the end of the file, so the group lists must also be the last
  // piece: 1 + 4 × 2 + 4 × 2 = 17 bytes.
  EXPECT_EQ(b.substr(layout.groups), Hex(kLocalGroups));
  const std::string set = BuildFile(LocalSetSpec(), blocks);
  EXPECT_EQ(set.substr(192, 32), Hex(kBlockEntry32));
}

TEST_F(RoadNetworkFormatTest, EveryReaderDecodesTheGolden) {
  Put("dg.ini", "[map_data_path]\r\n");
  Put("data.a12", GoldenFile());
  Open(1);
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;

  auto* loader = Loader<sde::CGIS_LoadForRut>(sde::EN_LOADER_RUT);
  int count = 0, roadCount = 0, nodeCount = 0;
  sde::CGIS_FeaRut* fea = nullptr;
  sde::CNetRutForMatch* roads = nullptr;
  sde::CNetVtxForMatch* nodes = nullptr;
  ASSERT_EQ(loader->LoadFeaRut(0, count, fea, nullptr, error), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(fea[0].GetPtNum(), 3);
  EXPECT_EQ(fea[0].GetPtList()[1].y, 250);
  // The second delta is stored as 0xFFCE, −50, so y goes 200, 250, 200; a reader that took it as
  // unsigned would fail here.
  EXPECT_EQ(fea[0].GetPtList()[2].y, 200);
  EXPECT_EQ(fea[0].GetNameOffset(), 16);
  EXPECT_STREQ(fea[0].GetShortName(), "B28");
  sde::CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
  ASSERT_EQ(loader->LoadNetRut(0, roadCount, roads, nodeCount, nodes, nullptr, error), 1);
  ASSERT_EQ(roadCount, 1);
  ASSERT_EQ(nodeCount, 2);
  EXPECT_EQ(roads[0].GetRutLength(), 1234u);
  EXPECT_EQ(roads[0].GetRutDirection(), 2u);
  EXPECT_EQ(roads[0].GetRutLevel(), 3u);
  // W12 0x08040001 >> 3 is 0x01008000, bits 15 and 24; the attribute keeps bit 15 and must not
  // show bit 24.
  EXPECT_EQ(roads[0].GetRutAttr(), 1u << 15) << "the tunnel bit of the type mask";
  EXPECT_EQ(nodes[0].GetEdgeRutID(), 9);
  EXPECT_EQ(nodes[0].GetEdgeBreadthID(), 3u);
  EXPECT_EQ(nodes[0].GetSubstituteID(), Id(0, 5));
  EXPECT_EQ(nodes[0].GetFlags(), sde::CNetVtxForMatch::FLAG_SECOND_LIST | sde::CNetVtxForMatch::FLAG_SUBSTITUTE);
  EXPECT_EQ(nodes[1].GetFlags(), sde::CNetVtxForMatch::FLAG_LIGHT);
  EXPECT_EQ(nodes[1].GetRutIDValue(0), 0u);
  sde::CGIS_LoadForRut::FreeNetRuts(roads, nodes, nodeCount, nullptr);

  sde::CGIS_NetworkLoadForRPData dir(Mng());
  ASSERT_EQ(dir.IsLoaded(), 1);
  EXPECT_EQ(dir.GetBlockId(0), 7);
  sde::CGIS_NetworkMainDataContainer net(&dir);
  sde::ST_NET_RUT r{};
  ASSERT_EQ(net.GetRoad(0, 0, r, error), 1);
  EXPECT_EQ(r.GetW12(), 0x08040001u);
  ASSERT_EQ(r.nForward, 1);
  ASSERT_EQ(r.forward[0].nPeriods, 2);
  EXPECT_EQ(r.forward[0].start[1].nTime, 0x02000000u);
  // Hours start at bit 21 and minutes at bit 26: 18 << 21 | 30 << 26 = 0x7A400000 is 18:30.
  EXPECT_EQ(r.forward[0].end[1].nTime, 0x7A400000u);
  // In the order in which the road part stores them. The four entries differ, so reading one list
  // for another fails: 0x0140 is turn 2 and column 1, 0x0010 the next exit bit, 0x0280 turn 4 and
  // toll, 0x4000 one extra unit.
  const struct {
    unsigned exitBit;
    int side;
    uint16_t entry;
  } lists[] = {{1, 1, 0x0140}, {1, 0, 0x0010}, {0, 1, 0x0280}, {0, 0, 0x4000}};
  for (const auto& l : lists) {
    uint16_t entries[sde::CGIS_NetworkMainDataContainer::kMaxConnections];
    int n = 0;
    ASSERT_EQ(net.GetConnections(r, l.exitBit, l.side, n, entries, error), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(entries[0], l.entry);
  }
  sde::ST_NET_VTX v{};
  ASSERT_EQ(net.GetNode(0, 0, v, error), 1);
  EXPECT_EQ(v.nSubstitute, Id(0, 5));
  EXPECT_EQ(v.nSecond, 1);
  EXPECT_EQ(v.second[0], 0u);
  EXPECT_EQ(v.nPartner, Id(3, 9));
  EXPECT_EQ(v.roads[0], 0u);

  sde::CGIS_NetworkRoadCache cache(&dir);
  sde::ST_NET_RUTOBJ* o = cache.GetRoadObject(0u, error);
  ASSERT_NE(o, nullptr) << error;
  EXPECT_EQ(o->GetPointCount(), 3);
  EXPECT_EQ(o->nNameOffset, 16);
  EXPECT_EQ(std::wstring(o->pShortName), L"B28");
  ASSERT_EQ(o->GetSignCount(), 1);
  ASSERT_NE(o->FindSign(0), nullptr);
  EXPECT_EQ(o->FindSign(0)->nValue, 5);
  EXPECT_EQ(std::wstring(o->FindSign(0)->text), L"Ab");
  ASSERT_NE(o->FindRecord12(0), nullptr);
  EXPECT_EQ(o->FindRecord12(0)->nArrow, 34);
  EXPECT_EQ(o->InFirstList(0), 1);
  EXPECT_EQ(o->IndexInSecondList(0), 0);
  EXPECT_EQ(o->IndexInSecondList(1), -1);
  ASSERT_EQ(o->nLaneBytes, 8);
  EXPECT_EQ(o->pLanes[0], 0x21);
  EXPECT_EQ(o->pLanes[7], 0x04);
  int n = 0;
  const sde::ST_NET_EXPITEM* items = cache.GetExpansion(0, 0, 0, n, error);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(items[1].nFlags, 0x0016);
  items = cache.GetExpansion(0, 0, 1, n, error);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(items[0].nFlags, 1);
  // No key has 1 as its first road. The call must give a null pointer and also set n back from the
  // 1 of the previous call.
  EXPECT_EQ(cache.GetExpansion(0, 1, 0, n, error), nullptr);
  EXPECT_EQ(n, 0);
  cache.Release();
}

}  // namespace
