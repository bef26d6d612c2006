/*
 * RoadNetworkFormat_test.cpp — a one-block road network file written out
 * byte by byte from the format, piece by piece (headers, a quadtree node,
 * a block entry, level headers, a road with connections and a restriction
 * entry of two periods, nodes with substitute, second list, partner and
 * road list, a geometry record with every item, an expansion table with
 * two keys, group lists), checked against the test builder and decoded by
 * every reader: the road loader, the network container and the road cache.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CRouteMemoryPools.h"

namespace {

using namespace network_test;

std::string Hex(const std::string& text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// Network header at 128: N = 1 at +20, B = 1 at +24, block table at 228 (+52).
const char* kNetHeader =
    "00000000 00000000 00000000 00000000 00000000 01000000 01000000 00000000"
    "00000000 00000000 00000000 00000000 00000000 e4000000 00000000";
// At 188: group lists at 592.
const char* kGroupOffset = "50020000";
// Quadtree node at 192: rect (0, 1000, 1000, 0), leaf mask 1, child 0 = entry at 228.
const char* kTreeNode = "00000000 e8030000 e8030000 00000000 01 000000 e4000000 00000000 00000000 00000000";
// Block entry (40) at 228: id 7, rect, level headers at 268, 288, 308, 328, 348.
const char* kBlockEntry40 =
    "0700 0000 00000000 e8030000 e8030000 00000000 0c010000 20010000 34010000 48010000 5c010000";
// Level 4 header at 348: 1 road, 2 nodes, network 376 (115 bytes), geometry 491 (71 bytes).
const char* kLevelHeader4 = "0100 0200 78010000 73000000 eb010000 47000000";
// Expansion directory at 368: 30 bytes at 562.
const char* kExpansionDir = "1e000000 32020000";
// Road 0 at 376: nodes 0 → 1; W6 class 3, rank 1, P 2, Q 3, one way (0x2d13);
// W8 1234 m, vehicle bit 7 (0x020004d2); W12 kind 1, tunnel, bit 27 (0x08040001);
// variable part at 52.
const char* kRoad = "0000 0000 0100 132d d2040002 01000408 34000000";
// Node 0: flags one road, substitute, second list, partner (0x0c05), (100, 200), part at 100.
// Node 1: one road and a traffic light (0x0006), (300, 200), part at 113.
const char* kNodes = "0000 050c 64000000 c8000000 64000000  0100 0600 2c010000 c8000000 71000000";
// Road part: H = one entry in each list, one forward restriction (0x01041041);
// lists c1 (turn 2, column 1), c0 (next exit bit), c3 (turning back, toll), c2 (one extra unit);
// restriction: partner 0, two periods 07:00–09:00 and 16:00–18:30.
const char* kRoadPart =
    "41100401 4001 1000 8002 0040"
    "0000 00 02 0000e000 00000000 00000002 00000000 00002001 00000000 0000407a 00000000";
// Node 0 part: substitute node 5 of block 0, second list {0}, partner road 9 of
// block 3, road list {0}; node 1 part: road list {0}.
const char* kNodeParts = "00000a00 01 0000 03001200 0000  0000";
// Geometry record at 491: road 0, 3 points, G = name block, 3-byte short name,
// one sign, one picture, one entry in each u16 list, lanes (0x80888099),
// first point (100, 200), data at 20.
const char* kGeometry = "0000 0300 99808880 64000000 c8000000 14000000";
// Data: deltas (100, 50), (100, −50); name offset 16; "B28"; sign {road 0,
// value 5, "Ab"}; picture {road 0, 12, 34}; lists {0}, {0}; lanes u = 0x21
// (two lanes, one entry), t = 0: codes 1 2, entry {road 0, codes 3 4}.
const char* kGeometryData =
    "6400 3200 6400 ceff 10000000 00000000 423238 0000 05 02 4100 6200 00000000 0c000000 22000000 0000 0000"
    "21 00 01 02 0000 03 04";
// Expansion table at 562: keys (0, 0) → 2 items at 18, (0, 1) → 1 item at 26.
const char* kExpansion = "0200 0000 0000 02120000 0000 0100 011a0000 0000 0900 0000 1600 0000 0100";
// Group lists at 592: one group per level.
const char* kGroups = "0100 0000 0100 0000 0100 0000 0100 0000 0100 0000";

std::string GoldenFile() {
  std::string f(128, '\0');
  f += Hex(kNetHeader) + Hex(kGroupOffset) + Hex(kTreeNode) + Hex(kBlockEntry40);
  f += std::string(80, '\0') + Hex(kLevelHeader4) + Hex(kExpansionDir);
  f += Hex(kRoad) + Hex(kNodes) + Hex(kRoadPart) + Hex(kNodeParts);
  f += Hex(kGeometry) + Hex(kGeometryData) + Hex(kExpansion) + Hex(kGroups);
  return f;
}

class RoadNetworkFormatTest : public mapdata_test::MapDataTest {
 protected:
  void TearDown() override {
    sde::CRouteMemoryPools::DeleteInstance();
    MapDataTest::TearDown();
  }
};

TEST_F(RoadNetworkFormatTest, PiecesAreWhereTheFormatPutsThem) {
  const std::string f = GoldenFile();
  ASSERT_EQ(f.size(), 612u);
  EXPECT_EQ(f.substr(376, 20), Hex(kRoad));
  EXPECT_EQ(f.substr(491, 20), Hex(kGeometry));
  EXPECT_EQ(f.substr(562, 30), Hex(kExpansion));
  // The test builder writes the same pieces from their fields.
  EXPECT_EQ(RoadVar({0x0010}, {Conn(0, 0, 2, 1)}, {Conn(0, 0, 0, 0, 0, 1)}, {Conn(0, 0, 4, 0, 1)},
                    {{0, {{0x00E00000, 0, 0x01200000, 0}, {0x02000000, 0, 0x7A400000, 0}}}}),
            Hex(kRoadPart));
  const NetNode n0 = Node(0, {100, 200}, {0}, 0, Id(3, 9), Id(0, 5), {0});
  EXPECT_EQ(n0.flags, 0x0C05);
  EXPECT_EQ(n0.var, Hex(kNodeParts).substr(0, 13));
  EXPECT_EQ(ExpansionTable({{0, 0, {{0, 0x0009}, {0, 0x0016}}}, {0, 1, {{0, 0x0001}}}}), Hex(kExpansion));
  NetLevel level;
  NetRoad road{0, 0, 1, W6(3, 1, 2, 3, 2), W8(1234, 0x80), 0x08040001, "x", {{100, 200}, {200, 250}, {300, 200}},
               16, "B28", 1u << 7 | 1u << 15 | 1u << 19 | 1u << 23 | 1u << 31,
               Hex("0000 05 02 4100 6200 00000000 0c000000 22000000 0000 0000 21 00 01 02 0000 03 04")};
  level.roads = {road};
  EXPECT_EQ(GeometrySection(level), Hex(kGeometry) + Hex(kGeometryData));
  EXPECT_EQ(W6(3, 1, 2, 3, 2), 0x2D13);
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
  EXPECT_EQ(r.forward[0].end[1].nTime, 0x7A400000u);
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
  EXPECT_EQ(cache.GetExpansion(0, 1, 0, n, error), nullptr);
  EXPECT_EQ(n, 0);
  cache.Release();
}

}  // namespace
