/*
 * CRoutePathBuilder_test.cpp — path points of hand-made road lists over a
 * small junction network: marks over three way points, shape points and
 * node lengths, a border vertex, inner-link junctions and their voiced
 * representative, shortcut expansion, signs ("服务区", toll, free-way),
 * lanes, exits of a chain of linked roads, voice codes and the failures.
 */
#include "sde/CRoutePathBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CGIS_LoadForPic.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/EngineUtil.h"

namespace {

using namespace network_test;
using namespace sde;

std::string Utf16(const std::wstring& s) {
  Bytes b;
  for (wchar_t c : s) b.u16(static_cast<unsigned>(c));
  return b.s;
}

/* Junction network, one block, every road on level 4:
 *
 *   0 "Main"  (1000,1000) (1100,1000) (1200,1000)   class 0, signs, picture, lists, lanes
 *   1         (1200,1000) (1210,1010)               inner link
 *   2         (1210,1010) (1220,1020)               inner link
 *   3 "North" (1220,1020) (1220,1100) (1220,1200)   class 1
 *   4         (1220,1200) (1300,1200)               class 1, second list {5}
 *   5         (1300,1200) (1400,1200) (1500,1200)   class 1
 *   6 "Main"  (1200,1000) (1300,1000)               class 0
 *
 * Road 0's signs point into 3 ("Vaduz") and 6 ("Zurich"); its picture
 * record is for road 3; its first list holds 3; its lanes, left at the end
 * node, are three lanes with an entry for road 3.  The expansion table has
 * the pair (0, 3): roads 2 (item 0, column set) and 1. */
std::string JunctionFile() {
  NetBlock block;
  block.id = 0;
  block.rect = Rect(0, 0, 5000, 5000);
  auto road = [](uint16_t n, unsigned cls, std::vector<ST_GEO_PTXY> pts, std::string name = "") {
    return NetRoad{n, 0, 0, W6(cls, 4, 3, 3, 0), W8(100), 0, "", std::move(pts), -1, std::move(name), 0, ""};
  };
  NetRoad r0 = road(0, 0, {{1000, 1000}, {1100, 1000}, {1200, 1000}}, "Main");
  Bytes tail;
  tail.u16(3).u8(9).u8(5).raw(Utf16(L"Vaduz"));
  tail.u16(6).u8(5).u8(6).raw(Utf16(L"Zurich"));
  tail.u32(3).i32(12).i32(34);  // picture record for road 3
  tail.u16(3);                  // first list
  tail.u16(6);                  // second list
  // Lanes: u none; t three lanes {1, 2, 4}, one entry: road 3 takes {0, 2, 0}.
  tail.u8(0).u8(0x31).u8(1).u8(2).u8(4).u16(3).u8(0).u8(2).u8(0);
  r0.geoTail = tail.s;
  r0.extraG = 2u << 7 | 1u << 15 | 1u << 19 | 1u << 23 | 1u << 31;
  NetRoad r4 = road(4, 1, {{1220, 1200}, {1300, 1200}});
  r4.geoTail = Bytes().u16(5).s;
  r4.extraG = 1u << 23;
  block.level[4].roads = {r0,
                          road(1, 0, {{1200, 1000}, {1210, 1010}}),
                          road(2, 0, {{1210, 1010}, {1220, 1020}}),
                          road(3, 1, {{1220, 1020}, {1220, 1100}, {1220, 1200}}, "North"),
                          r4,
                          road(5, 1, {{1300, 1200}, {1400, 1200}, {1500, 1200}}),
                          road(6, 0, {{1200, 1000}, {1300, 1000}}, "Main")};
  block.level[4].nodes = {Node(0, {1000, 1000}, {0})};
  block.expansion = ExpansionTable({{0, 3, {{2, 0x0002 | 14 << 3}, {1, 0x0001 | 15 << 3}}}});
  FileSpec spec;
  spec.tree = {{block.rect, 0x1, {0, kNone, kNone, kNone}}};
  spec.groups = NationalGroups({{0}, {0}, {0}, {0}, {0}});
  return BuildFile(spec, {block});
}

/* A road of a leg with its entry fields. */
struct R {
  uint32_t id;
  unsigned exit = 0, cls = 0, length = 100, turn = 0, column = 0, extra = 0, border = 0;
  uint32_t mask = 0;
  unsigned conn1011 = 0, toll = 0, mark = 0, conn12 = 0, conn13 = 0;
  ST_LEG_ROAD Leg() const {
    return ST_LEG_ROAD{id, exit, length | cls << 18 | border << 25 | turn << 26 | column << 29 | extra << 30,
                       mask | conn1011 << 24 | toll << 27 | mark << 29 | conn12 << 30 | conn13 << 31};
  }
};

ST_LEG_PATH Leg(const std::vector<R>& roads) {
  ST_LEG_PATH p;
  for (const R& r : roads) p.roads.push_back(r.Leg());
  p.nCost = 0;
  p.bSameRoad = 0;
  p.nExpansions = 0;
  return p;
}

float Metres(std::vector<ST_GEO_PTXY> line) {
  double d = 0;
  for (size_t i = 1; i < line.size(); ++i) d += CalcDist(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y);
  return static_cast<float>(d);
}

class PathBuilderTest : public mapdata_test::MapDataTest {
 protected:
  void TearDown() override {
    builder_.reset();
    path_.reset();
    cache_.reset();
    loader_.reset();
    CRouteMemoryPools::DeleteInstance();
    MapDataTest::TearDown();
  }
  void Load(const std::string& file) {
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", file);
    Open(1);
    loader_.reset(new CGIS_NetworkLoadForRPData(Mng()));
    ASSERT_EQ(loader_->IsLoaded(), 1);
    cache_.reset(new CGIS_NetworkRoadCache(loader_.get()));
    path_.reset(new CGIS_NetworkPath);
    builder_.reset(new CRoutePathBuilder(path_.get(), cache_.get(), Loader<CGIS_LoadForPic>(EN_LOADER_PIC)));
  }
  static void Place(CGIS_WayPoint& wp, tagENWAYPOINTTYPE type, uint32_t road, int seg, ST_GEO_PTXY foot) {
    _tagOUID id;
    id.nValue = road;
    wp.SetRutID(id);
    wp.SetWPType(type);
    wp.SetWPProjPos(static_cast<uint16_t>(seg));
    wp.SetWPProjPosition(foot);
    wp.SetWPPosition(foot);
  }
  /* Builds a leg from way points on the first and last road. */
  std::vector<CGIS_Pathpoint*> Build(const ST_LEG_PATH& leg, int fromSeg, ST_GEO_PTXY fromFoot, int toSeg,
                                     ST_GEO_PTXY toFoot, tagENWAYPOINTTYPE toType = EN_WAYPOINT_DEST) {
    Place(from_, EN_WAYPOINT_START, leg.roads[0].nId, fromSeg, fromFoot);
    Place(to_, toType, leg.roads.back().nId, toSeg, toFoot);
    vector<CGIS_Pathpoint*> points;
    EnSysErrorCode error = EN_ERR_NONE;
    EXPECT_EQ(builder_->BuildLeg(&from_, &to_, leg, points, error), 1) << "error " << error;
    return std::vector<CGIS_Pathpoint*>(points.begin(), points.end());
  }
  static std::vector<int> Types(const std::vector<CGIS_Pathpoint*>& points) {
    std::vector<int> t;
    for (CGIS_Pathpoint* p : points) t.push_back(p->GetPathpointType());
    return t;
  }
  static std::vector<CGIS_PathpointNode*> Nodes(const std::vector<CGIS_Pathpoint*>& points) {
    std::vector<CGIS_PathpointNode*> n;
    for (CGIS_Pathpoint* p : points)
      if (p->GetPathpointType() == EN_PATHPT_NODE) n.push_back(static_cast<CGIS_PathpointNode*>(p));
    return n;
  }
  ST_VOICE_NODE* VNode(CGIS_PathpointNode* n) { return n->GetVNodeInfo(path_->GetPathMemoryManage()); }
  ST_VOICE_RUT* VRut(CGIS_PathpointNode* n) { return n->GetVRutInfo(path_->GetPathMemoryManage()); }

  std::unique_ptr<CGIS_NetworkLoadForRPData> loader_;
  std::unique_ptr<CGIS_NetworkRoadCache> cache_;
  std::unique_ptr<CGIS_NetworkPath> path_;
  std::unique_ptr<CRoutePathBuilder> builder_;
  CGIS_WayPoint from_, to_;
};

TEST_F(PathBuilderTest, MarksShapePointsAndNodeLengthsOverThreeWayPoints) {
  Load(JunctionFile());
  // Leg 1: start on road 0, via point on road 3.
  const std::vector<CGIS_Pathpoint*> first =
      Build(Leg({{Id(0, 0)}, {Id(0, 3), 0, 1}}), 0, {1050, 1000}, 1, {1220, 1150}, EN_WAYPOINT_VIA);
  ASSERT_EQ(Types(first), (std::vector<int>{0, 1, 2, 1, 3}));
  EXPECT_EQ(first[1]->GetPathpointPosition().x, 1100);
  const CGIS_PathpointNode* n = static_cast<CGIS_PathpointNode*>(first[2]);
  EXPECT_EQ(n->GetPathpointPosition().x, 1220);
  EXPECT_EQ(n->GetPathpointPosition().y, 1020);
  EXPECT_EQ(n->GetNextRutID(), 3u);
  EXPECT_EQ(n->GetPBreadthID(), 0u);
  EXPECT_EQ(n->GetRType(), 1);
  EXPECT_FLOAT_EQ(n->GetLenToPreNode(), Metres({{1050, 1000}, {1100, 1000}, {1200, 1000}}));
  const CGIS_PathpointMark* via = static_cast<CGIS_PathpointMark*>(first[4]);
  EXPECT_EQ(via->GetWayPoint(), &to_);
  EXPECT_FLOAT_EQ(via->GetLenToPreNode(), Metres({{1220, 1020}, {1220, 1100}, {1220, 1150}}));
  EXPECT_EQ(static_cast<CGIS_PathpointMark*>(first[0])->GetWayPoint(), &from_);

  // Leg 2 from the via point: no start mark; road 4 has two points and no
  // inner shape point; the node after it counts its whole length, along
  // its points (not the 80 m its record says).
  CGIS_WayPoint via2;
  Place(via2, EN_WAYPOINT_VIA, Id(0, 3), 1, {1220, 1150});
  Place(to_, EN_WAYPOINT_DEST, Id(0, 5), 1, {1450, 1200});
  vector<CGIS_Pathpoint*> second;
  EnSysErrorCode error = EN_ERR_NONE;
  ASSERT_EQ(builder_->BuildLeg(&via2, &to_, Leg({{Id(0, 3), 0, 1}, {Id(0, 4), 0, 1, 80}, {Id(0, 5), 0, 1}}),
                               second, error),
            1);
  const std::vector<CGIS_Pathpoint*> s(second.begin(), second.end());
  ASSERT_EQ(Types(s), (std::vector<int>{2, 2, 1, 4}));
  EXPECT_FLOAT_EQ(static_cast<CGIS_PathpointNode*>(s[0])->GetLenToPreNode(),
                  Metres({{1220, 1150}, {1220, 1200}}));
  EXPECT_FLOAT_EQ(static_cast<CGIS_PathpointNode*>(s[1])->GetLenToPreNode(), Metres({{1220, 1200}, {1300, 1200}}));
  EXPECT_EQ(s[2]->GetPathpointPosition().x, 1400);
  EXPECT_NEAR(static_cast<CGIS_PathpointMark*>(s[3])->GetLenToPreNode(),
              Metres({{1300, 1200}, {1400, 1200}, {1450, 1200}}), 0.01);
}

TEST_F(PathBuilderTest, TravelAgainstTheRoadDirectionReversesItsPoints) {
  Load(JunctionFile());
  // From road 5 (left at its start) back over road 4 to road 3 (entered at its end).
  const std::vector<CGIS_Pathpoint*> p = Build(
      Leg({{Id(0, 5), 1, 1}, {Id(0, 4), 1, 1, 80}, {Id(0, 3), 1, 1}}), 1, {1450, 1200}, 0, {1220, 1050});
  ASSERT_EQ(Types(p), (std::vector<int>{0, 1, 2, 2, 1, 4}));
  EXPECT_EQ(p[1]->GetPathpointPosition().x, 1400);
  EXPECT_EQ(p[2]->GetPathpointPosition().x, 1300);  // road 4's end vertex
  EXPECT_EQ(p[3]->GetPathpointPosition().y, 1200);  // road 3's end vertex
  EXPECT_EQ(p[4]->GetPathpointPosition().y, 1100);
  EXPECT_FLOAT_EQ(static_cast<CGIS_PathpointMark*>(p[5])->GetLenToPreNode(),
                  Metres({{1220, 1200}, {1220, 1100}, {1220, 1050}}));
}

TEST_F(PathBuilderTest, SameRoadLegRunsBetweenTheProjections) {
  Load(JunctionFile());
  struct Case {
    unsigned exit;
    int fromSeg;
    ST_GEO_PTXY fromFoot;
    int toSeg;
    ST_GEO_PTXY toFoot;
    std::vector<int> types;
  };
  const Case cases[] = {
      {0, 0, {1350, 1200}, 1, {1450, 1200}, {0, 1, 4}},
      {1, 1, {1450, 1200}, 0, {1350, 1200}, {0, 1, 4}},
      {0, 1, {1410, 1200}, 1, {1480, 1200}, {0, 4}},
  };
  for (const Case& c : cases) {
    ST_LEG_PATH leg = Leg({{Id(0, 5), c.exit, 1}});
    leg.bSameRoad = 1;
    const std::vector<CGIS_Pathpoint*> p = Build(leg, c.fromSeg, c.fromFoot, c.toSeg, c.toFoot);
    ASSERT_EQ(Types(p), c.types);
    EXPECT_NEAR(static_cast<CGIS_PathpointMark*>(p.back())->GetLenToPreNode(),
                CalcDist(c.fromFoot.x, 1200, c.toFoot.x, 1200), 0.01)
        << "the way along the road";
  }
}

TEST_F(PathBuilderTest, BlockBorderGetsAPlainPoint) {
  Load(GridNational());
  // Block 0 roads 0 and 1, then road 0 of block 1 over the border node.
  const std::vector<CGIS_Pathpoint*> p =
      Build(Leg({{Id(0, 0), 0, 2, 120}, {Id(0, 1), 0, 3, 800}, {Id(1, 0), 0, 3, 300, 0, 0, 0, 1}}), 0,
            {100, 100}, 0, {1200, 200});
  ASSERT_EQ(Types(p), (std::vector<int>{0, 1, 2, 1, 4}));
  EXPECT_EQ(static_cast<CGIS_PathpointNode*>(p[2])->GetRutID()->nValue, Id(0, 1));
  EXPECT_EQ(p[3]->GetPathpointPosition().x, 1000);
  // The border point does not end a stretch: the mark counts road 1 too
  // (along its points).
  EXPECT_FLOAT_EQ(static_cast<CGIS_PathpointMark*>(p[4])->GetLenToPreNode(),
                  Metres({{200, 200}, {1000, 200}, {1200, 200}}));
}

TEST_F(PathBuilderTest, InnerLinkJunctionHasOneVoicedNode) {
  Load(JunctionFile());
  struct Case {
    unsigned column1, column2;
    int voiced;  // which inner link's node takes the voice
  } const cases[] = {{0, 1, 2}, {1, 0, 1}, {0, 0, 1}, {1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column1 << c.column2);
    R in1{Id(0, 1), 0, 0, 14, 0, c.column1};
    R in2{Id(0, 2), 0, 0, 14, 0, c.column2};
    in1.mask = in2.mask = RUT_TYPE_INNER;
    R out{Id(0, 3), 0, 1, 100, 4};  // turning back
    const std::vector<CGIS_PathpointNode*> n =
        Nodes(Build(Leg({{Id(0, 0)}, in1, in2, out}), 0, {1050, 1000}, 1, {1220, 1150}));
    ASSERT_EQ(n.size(), 3u);
    CGIS_PathpointNode* voiced = n[c.voiced - 1];
    for (CGIS_PathpointNode* node : n) EXPECT_EQ(node->GetVoiceValid(), node == voiced ? 1 : 0);
    EXPECT_EQ(VNode(voiced)->byCode[0], 0);
    EXPECT_EQ(VNode(voiced)->byCode[1], 5) << "turning back";
    EXPECT_EQ(VNode(voiced)->byCode[5], 23) << "turning back over inner links";
    EXPECT_EQ(VNode(n[2])->byCode[0], 1);
    EXPECT_EQ(VNode(n[c.voiced == 1 ? 1 : 0])->byCode[6], 26) << "the silent link";
    // The junction's picture goes to the voiced node.
    EXPECT_EQ(voiced->GetCrossImageID(), 12);
    EXPECT_EQ(n[2]->GetNextRutID(), 3u);
  }
}

TEST_F(PathBuilderTest, ShortcutStandsForItsInnerLinks) {
  Load(JunctionFile());
  vector<ST_LEG_ROAD> roads;
  const ST_LEG_PATH leg = Leg({{Id(0, 0)}, {Id(0, 3), 0, 1, 100, 2, 0, 1}, {Id(0, 4), 0, 1, 80}});
  roads.assign(leg.roads.begin(), leg.roads.end());
  EnSysErrorCode error = EN_ERR_NONE;
  ASSERT_EQ(builder_->ExpandShortcuts(roads, error), 1);
  ASSERT_EQ(roads.size(), 5u);
  const uint32_t ids[] = {Id(0, 0), Id(0, 1), Id(0, 2), Id(0, 3), Id(0, 4)};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(roads[i].nId, ids[i]) << i;
  // Item 1 (road 1): exit bit, length 15; item 0 (road 2): column, length 14.
  EXPECT_EQ(roads[1].nExit, 1u);
  EXPECT_EQ(roads[1].nRoadWord & 0x3FFFFu, 15u);
  EXPECT_EQ((roads[1].nRoadWord >> 29) & 1u, 0u);
  EXPECT_EQ(roads[2].nExit, 0u);
  EXPECT_EQ(roads[2].nRoadWord & 0x3FFFFu, 14u);
  EXPECT_EQ((roads[2].nRoadWord >> 29) & 1u, 1u);
  for (int i : {1, 2}) {
    EXPECT_TRUE(roads[i].nAttr & RUT_TYPE_INNER);
    EXPECT_EQ((roads[i].nRoadWord >> 18) & 15u, 1u) << "a copy of the road it leads to";
  }
  // Built: the two inner links are silent nodes, the item with the column
  // bit (road 2) is voiced.
  const std::vector<CGIS_PathpointNode*> n = Nodes(Build(leg, 0, {1050, 1000}, 0, {1250, 1200}));
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ((std::vector<int>{n[0]->GetVoiceValid(), n[1]->GetVoiceValid(), n[2]->GetVoiceValid(),
                              n[3]->GetVoiceValid()}),
            (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(PathBuilderTest, SignsAtAJunction) {
  Load(JunctionFile());
  const wchar_t* kService = L"\u670d\u52a1\u533a";
  const wchar_t* kToll = L"\u6536\u8d39\u7ad9";
  struct Case {
    uint32_t a, b;
    unsigned ca, cb;
    uint32_t mask;
    unsigned conn13;
    const wchar_t* freeway;  // null: none
    unsigned code;
    const wchar_t* sign;  // the node's sign text, null: none
    int signBit;
  } const cases[] = {
      // Road 0 signs into 3 and 6: the free-way sign is the first one into
      // neither road; the sign text the one into road 3.
      {0, 3, 0, 1, 0, 0, L"Zurich", 6, L"Vaduz", 1},
      // A signed road takes the sign into itself.
      {0, 6, 0, 0, 1u << 3, 0, L"Zurich", 6, L"Zurich", 1},
      // Class 2 next road: no free-way sign; the sign bit only for a signed road.
      {0, 3, 0, 2, 0, 1, nullptr, 0, L"Vaduz", 0},
      {0, 3, 0, 2, 1u << 5, 1, nullptr, 0, L"Vaduz", 1},
      // Road 4's second list holds road 5: a toll sign.
      {4, 5, 1, 1, 0, 1, kToll, 5, nullptr, 0},
      // No sign, no list: connection bit 13 gives the service area.
      {3, 4, 1, 1, 0, 1, kService, 0xFFFF, nullptr, 0},
      {3, 4, 1, 0, 1u << 11, 1, kService, 4, nullptr, 0},
      {3, 4, 1, 0, 0, 0, nullptr, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "->" << c.b << " mask " << c.mask);
    R b{Id(0, c.b), 0, c.cb};
    b.mask = c.mask;
    b.conn13 = c.conn13;
    const std::vector<CGIS_PathpointNode*> n =
        Nodes(Build(Leg({{Id(0, c.a), 0, c.ca}, b}), 0, {1000, 1000}, 0, {1000, 1000}));
    ASSERT_EQ(n.size(), 1u);
    const _tagSignInfo* fw = n[0]->GetSignFreeWayMode();
    if (c.freeway) {
      ASSERT_NE(fw, nullptr);
      EXPECT_EQ(std::wstring(fw->szText), c.freeway);
      EXPECT_EQ(fw->nCode, c.code);
    } else {
      EXPECT_EQ(fw, nullptr);
    }
    const _tagSignInfo* s = n[0]->GetSignInfo();
    if (c.sign) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::wstring(s->szText), c.sign);
    } else {
      EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(VRut(n[0])->byCode[4] & 1, c.signBit);
  }
}

TEST_F(PathBuilderTest, SignListLanesAndVoiceCodes) {
  Load(JunctionFile());
  struct Case {
    unsigned aExit, conn1011, byte3, byte12;
  } const cases[] = {
      // Straight on between class 0 and 1: keep-side bits from byte 3;
      // bit 2 the name, bit 3 the same type mask.
      {0, 1, 15, 1 | 4 | 8},
      {0, 2, 38, 4 | 8},
      {0, 3, 37, 2 | 4 | 8},
      {1, 0, 16, 4 | 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conn1011);
    R b{Id(0, 3), 0, 1};
    b.conn1011 = c.conn1011;
    R a{Id(0, 0), c.aExit, 0};
    const std::vector<CGIS_PathpointNode*> n = Nodes(Build(Leg({a, b}), 0, {1000, 1000}, 0, {1220, 1050}));
    ASSERT_EQ(n.size(), 1u);
    const ST_VOICE_NODE* v = VNode(n[0]);
    EXPECT_EQ(v->byCode[0], 1) << "road 3 is in road 0's first list";
    EXPECT_EQ(v->byCode[1], 1);
    EXPECT_EQ(v->byCode[2], 12) << "\"North\" after \"Main\"";
    EXPECT_EQ(v->byCode[3], c.byte3);
    EXPECT_EQ(v->byCode[7], 27);
    EXPECT_EQ(v->byCode[12], c.byte12);
    EXPECT_EQ(std::wstring(n[0]->GetRutAnno()), L"North");
    EXPECT_EQ(n[0]->GetRutAnnoNum(), 5);
    EXPECT_EQ(n[0]->GetCrossStatus(), EN_CROSS_IMAGE);
    EXPECT_EQ(n[0]->GetCrossArrowID(), 34);
    // Both signs of road 0, the one into road 3 flagged.
    ASSERT_EQ(n[0]->GetSignInfoCount(), 2);
    EXPECT_EQ(std::wstring(n[0]->GetSignInfoList()[0].szText), L"Vaduz");
    EXPECT_EQ(n[0]->GetSignInfoList()[0].byNextRoad, 1);
    EXPECT_EQ(n[0]->GetSignInfoList()[0].nValue, 9u);
    EXPECT_EQ(n[0]->GetSignInfoList()[1].byNextRoad, 0);
    // Lanes only for leaving road 0 at its end node.
    const tagST_LANDINFO* lanes = n[0]->GetLaneInfo();
    if (c.aExit) {
      EXPECT_EQ(lanes, nullptr);
      continue;
    }
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(lanes->nLaneCount, 3u);
    EXPECT_EQ((std::vector<int>(lanes->byLanes, lanes->byLanes + 4)), (std::vector<int>{1, 2, 4, 0}));
    EXPECT_EQ((std::vector<int>(lanes->byNextLanes, lanes->byNextLanes + 4)), (std::vector<int>{0, 2, 0, 0}));
  }
  // The same name on both roads.
  const std::vector<CGIS_PathpointNode*> n =
      Nodes(Build(Leg({{Id(0, 0)}, {Id(0, 6)}}), 0, {1000, 1000}, 0, {1250, 1000}));
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->GetCrossStatus(), EN_CROSS_NO_IMAGE) << "road 0 has a picture record for road 3 only";
  EXPECT_EQ(VNode(n[0])->byCode[2], 11);
  EXPECT_EQ(VNode(n[0])->byCode[0], 0) << "road 6 is not in the first list, connection bit 12 clear";
}

TEST_F(PathBuilderTest, ExitsOfLinkedRoadsAreNumberedAtMarkedNodesOnly) {
  Load(JunctionFile());
  R l3{Id(0, 3), 0, 1}, l4{Id(0, 4), 0, 1, 80}, l5{Id(0, 5), 0, 1}, out{Id(0, 6), 0, 0};
  l3.mask = l4.mask = l5.mask = RUT_TYPE_LINKED;
  l3.mark = l4.mark = out.mark = 1;
  const std::vector<CGIS_PathpointNode*> n =
      Nodes(Build(Leg({{Id(0, 0)}, l3, l4, l5, out}), 0, {1000, 1000}, 0, {1250, 1000}));
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(
      (std::vector<int>{n[0]->GetRMOrder(), n[1]->GetRMOrder(), n[2]->GetRMOrder(), n[3]->GetRMOrder()}),
      (std::vector<int>{0, 1, 0, 2}));
  // The junction picture only where the chain is entered.
  EXPECT_EQ((std::vector<int>{n[0]->GetCrossStatus(), n[1]->GetCrossStatus(), n[2]->GetCrossStatus(),
                              n[3]->GetCrossStatus()}),
            (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(VRut(n[1])->byCode[1], 9) << "a linked road";
}

TEST_F(PathBuilderTest, VoiceRoadCodes) {
  struct Case {
    unsigned cls;
    uint32_t mask;
    uint8_t code[5];
  } const cases[] = {
      {0, 0, {6, 10, 13, 36, 0}},
      {1, 0, {8, 10, 13, 36, 2}},
      {10, 0, {34, 10, 13, 36, 0}},
      {4, 1u << 15, {33, 10, 13, 36, 0}},
      {1, 1u << 5 | 1u << 15, {7, 10, 13, 36, 2}},
      {3, 1u << 0 | 1u << 11, {7, 9, 13, 36, 0}},
  };
  for (const Case& c : cases) {
    ST_VOICE_RUT rut = {};
    CRoutePathBuilder::MakeVoiceRut(c.cls << 18, c.mask, rut);
    EXPECT_EQ(std::vector<int>(rut.byCode, rut.byCode + 5), std::vector<int>(c.code, c.code + 5))
        << "class " << c.cls << " mask " << c.mask;
  }
}

TEST_F(PathBuilderTest, FailuresAndShortLists) {
  Load(JunctionFile());
  EnSysErrorCode error = EN_ERR_NONE;
  vector<CGIS_Pathpoint*> points;
  // One road without a same-road leg: nothing.
  Place(from_, EN_WAYPOINT_START, Id(0, 0), 0, {1000, 1000});
  Place(to_, EN_WAYPOINT_DEST, Id(0, 0), 0, {1100, 1000});
  EXPECT_EQ(builder_->BuildLeg(&from_, &to_, Leg({{Id(0, 0)}}), points, error), 1);
  EXPECT_EQ(points.size(), 0u);
  // A road the network does not have.
  EXPECT_EQ(builder_->BuildLeg(&from_, &to_, Leg({{Id(0, 0)}, {Id(0, 40)}}), points, error), 0);
  EXPECT_EQ(error, EN_ERR_NETREAD);
}

}  // namespace
