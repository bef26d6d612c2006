/*
 * MatchScenario_test.cpp — free matching and route matching over a small
 * compiled network (the compiler's fixture front end): a two-way road both
 * ways, a one-way road against its direction, two roads at equal distance,
 * too short a history at 2 m/s, a junction held and given up, a car setting
 * off short of a junction not put on it, the other
 * carriageway offered beside the vehicle, a road's leg or a hairpin road
 * running back beside the road driven, and routes followed, driven against,
 * passed again beside and left.  Fixes pass the fix filter, free matching, the route
 * check and the history in the order of one matching call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "routing/CRoadMatcher.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"

namespace {

namespace fs = std::filesystem;
using sde::CRoadMatcher;
using sde::ST_GEO_PTXY;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

// One 5' sheet; each scenario's roads lie far enough from the others that
// the ±200-unit box around a fix sees only them.
const char* kFixture = R"({
  "extent": [9.50, 47.09, 9.58, 47.16],
  "roads": [
    {"id": 1, "highway": "residential", "name": "Ostweg",
     "nodes": [[1, 9.510, 47.100], [2, 9.520, 47.100]]},
    {"id": 2, "highway": "residential", "name": "Einbahn", "oneway": 1,
     "nodes": [[3, 9.510, 47.110], [4, 9.520, 47.110]]},
    {"id": 3, "highway": "residential", "name": "Nordgleis",
     "nodes": [[5, 9.510, 47.1204], [6, 9.520, 47.1204]]},
    {"id": 4, "highway": "residential", "name": "Suedgleis",
     "nodes": [[7, 9.510, 47.1200], [8, 9.520, 47.1200]]},
    {"id": 5, "highway": "residential", "name": "Langsam",
     "nodes": [[9, 9.510, 47.130], [10, 9.520, 47.130]]},
    {"id": 6, "highway": "tertiary", "name": "Westast",
     "nodes": [[11, 9.530, 47.140], [12, 9.535, 47.140]]},
    {"id": 7, "highway": "tertiary", "name": "Nordast",
     "nodes": [[12, 9.535, 47.140], [13, 9.535, 47.145]]},
    {"id": 8, "highway": "tertiary", "name": "Suedast",
     "nodes": [[12, 9.535, 47.140], [14, 9.535, 47.135]]},
    {"id": 9, "highway": "secondary", "name": "Landstrasse",
     "nodes": [[15, 9.550, 47.150], [16, 9.560, 47.150]]},
    {"id": 10, "highway": "secondary", "name": "Landstrasse",
     "nodes": [[17, 9.550, 47.1504], [18, 9.560, 47.1504]]},
    {"id": 11, "highway": "residential", "name": "Schleife",
     "nodes": [[21, 9.5650, 47.1000], [22, 9.5700, 47.1000], [23, 9.5700, 47.0999], [24, 9.5690, 47.0999]]},
    {"id": 12, "highway": "residential", "name": "Zufahrt",
     "nodes": [[31, 9.5650, 47.1050], [32, 9.5700, 47.1050]]},
    {"id": 13, "highway": "residential", "name": "Kehre",
     "nodes": [[32, 9.5700, 47.1050], [33, 9.5690, 47.10498], [34, 9.5690, 47.1030]]},
    {"id": 14, "highway": "residential", "name": "Nordarm",
     "nodes": [[32, 9.5700, 47.1050], [35, 9.5700, 47.1100]]}
  ]
})";

ST_GEO_PTXY At(double lon, double lat) {
  return {static_cast<int32_t>(lon * 1e5 + 0.5), static_cast<int32_t>(lat * 1e5 + 0.5)};
}

class MatchScenario : public platform::testing::DeviceRootTest {
 public:
  MatchScenario() : platform::testing::DeviceRootTest("corvane-match-") {}

  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    const std::string stage = device_.base() + "/stage", input = device_.base() + "/fixture.json";
    std::ofstream(input) << kFixture;
    compiledset::Shell(kMapmaker + " build --profile li --input " + input + " " + stage + " >/dev/null 2>&1");
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = static_cast<sde::CMapDataMng*>(control_->GetSysTool(sde::EN_TOOL_MAPDATA));
    ASSERT_NE(mng_, nullptr);
    dir_.reset(new sde::CGIS_NetworkLoadForRPData(mng_));
    ASSERT_EQ(dir_->IsLoaded(), 1);
    Fresh();
  }
  void TearDown() override {
    m_.reset();
    dir_.reset();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  void Fresh() {
    m_.reset(new CRoadMatcher(mng_));
    m_->SetNetworkDirectory(dir_.get());
    time_ = 1000;
  }

  /* One fix as a matching call handles it; the result code. */
  int Step(const ST_GEO_PTXY& fix, double speed, double bearing, const sde::CGIS_NetworkRoute* route = nullptr) {
    ++time_;
    out_ = fix;
    course_ = bearing;
    float accuracy = 1.0f;
    ST_GEO_PTXY held;
    if (m_->FilterFix(fix, held, speed, course_, time_, &accuracy)) {
      out_ = held;
      return -1;
    }
    int r = m_->MatchFree(fix, out_, speed, course_, time_, &accuracy);
    if (route && r == 1) r = m_->MatchOnRoute(fix, out_, bearing, course_, course_, route, &accuracy);
    m_->AddHistory(fix, out_, speed, bearing, course_, time_, 0.0, accuracy);
    return r;
  }
  /* Fixes every second at `speed` m/s from `from` along bearing 90 or 270
   * (east, west), or 0 and 180; `count` of them. */
  std::vector<int> Drive(ST_GEO_PTXY from, double bearing, int count, double speed = 10.0,
                         const sde::CGIS_NetworkRoute* route = nullptr) {
    std::vector<int> results;
    const double ux = bearing == 90 ? 1 : bearing == 270 ? -1 : 0, uy = bearing == 0 ? 1 : bearing == 180 ? -1 : 0;
    for (int i = 0; i < count; ++i) {
      const ST_GEO_PTXY fix = {from.x + static_cast<int32_t>(ux * speed * 1.3 * i),
                               from.y + static_cast<int32_t>(uy * speed * 0.9 * i)};
      results.push_back(Step(fix, speed, bearing, route));
    }
    return results;
  }
  /* The road whose first point is `first` (geometry records of the cache). */
  const sde::CGIS_FeaRut* RoadFrom(ST_GEO_PTXY first, ST_GEO_PTXY second) {
    const sde::CGIS_FeaRut* found = nullptr;
    m_->m_cache.ForEachRoad([&](const sde::CGIS_FeaRut& r, const sde::CNetRutForMatch&) {
      const ST_GEO_PTXY* p = r.GetPtList();
      const int n = r.GetPtNum();
      auto same = [](ST_GEO_PTXY a, ST_GEO_PTXY b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; };
      if (n >= 2 && ((same(p[0], first) && same(p[n - 1], second)) || (same(p[0], second) && same(p[n - 1], first))))
        found = &r;
      return !found;
    });
    return found;
  }

  sde::CSDEControler* control_ = nullptr;
  sde::CMapDataMng* mng_ = nullptr;
  std::unique_ptr<sde::CGIS_NetworkLoadForRPData> dir_;
  std::unique_ptr<CRoadMatcher> m_;
  int64_t time_ = 0;
  ST_GEO_PTXY out_ = {0, 0};
  double course_ = 0;
};

TEST_F(MatchScenario, FreeMatchingOnSimpleRoads) {
  struct Case {
    const char* legend;
    ST_GEO_PTXY from;
    double bearing;
    double speed;
    int lastResult;
    int direction;
    int32_t matchedY;  // on the road
  };
  const Case cases[] = {
      {"two-way road eastwards: along the points", At(9.5110, 47.10003), 90, 10, 1, 1, 4710000},
      {"two-way road westwards: against the points", At(9.5190, 47.10003), 270, 10, 1, 2, 4710000},
      {"one-way road along its direction", At(9.5110, 47.11003), 90, 10, 1, 1, 4711000},
      {"one-way road against its direction: never a candidate", At(9.5190, 47.11003), 270, 10, 0, 0, 0},
      {"fewer than four fixes at 2 m/s: no heading, no road", At(9.5110, 47.13003), 90, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    const std::vector<int> results = Drive(c.from, c.bearing, c.speed < 3 ? 3 : 8, c.speed);
    EXPECT_EQ(results.back(), c.lastResult);
    if (c.lastResult == 1) {
      EXPECT_EQ(results[0], 0) << "the first fix has no history to confirm a road";
      EXPECT_EQ(m_->m_nDirection, c.direction);
      EXPECT_EQ(out_.y, c.matchedY);
      EXPECT_EQ(m_->m_nSegment, c.direction == 1 ? 1 : 0) << "the point ahead";
      EXPECT_EQ(course_, c.bearing);
    } else {
      EXPECT_TRUE(m_->m_candMap.empty());
      EXPECT_EQ(m_->m_pCurRoad, nullptr);
    }
  }
}

TEST_F(MatchScenario, EquidistantRoadsKeepTheFirstInserted) {
  Drive(At(9.5110, 47.1202), 90, 4);
  ASSERT_GE(m_->m_candRoads.size(), 2u);
  ASSERT_EQ(m_->m_candMap.size(), 1u) << "one entry for the one distance";
  const sde::MatchCandidate& kept = m_->m_candMap.begin()->second;
  EXPECT_DOUBLE_EQ(m_->m_candMap.begin()->first, 20.0);
  // The first road of the candidate lists that lies at that distance.
  for (size_t i = 0; i < m_->m_candRoads.size(); ++i)
    if (m_->m_candDists[i] == 20.0) {
      EXPECT_EQ(kept.road, m_->m_candRoads[i]);
      break;
    }
}

TEST_F(MatchScenario, JunctionWithoutAWayOnIsHeldThenGivenUp) {
  const ST_GEO_PTXY junction = At(9.535, 47.140);
  // East along the western arm, then on past the junction where no road goes.
  std::vector<int> results;
  std::vector<ST_GEO_PTXY> outs;
  std::vector<ST_GEO_PTXY> fixes;
  for (int i = 0; i < 30; ++i) {
    const ST_GEO_PTXY fix = {At(9.5320, 47.14002).x + 13 * i, At(9.5320, 47.14002).y};
    fixes.push_back(fix);
    results.push_back(Step(fix, 10, 90));
    outs.push_back(out_);
    if (results.back() == 0 && fix.x > junction.x) break;
  }
  ASSERT_EQ(results.back(), 0) << "the road is given up";
  EXPECT_EQ(m_->m_pCurRoad, nullptr);
  int heldBeyond = 0, farHeld = 0;
  for (size_t i = 0; i + 1 < results.size(); ++i) {
    if (fixes[i].x <= junction.x) continue;
    EXPECT_EQ(results[i], 1) << i;
    EXPECT_EQ(outs[i].x, junction.x) << "held at the junction";
    EXPECT_EQ(outs[i].y, junction.y);
    ++heldBeyond;
    // Near the junction the end-check distance is the candidate radius.
    farHeld += sde::MatchDist(fixes[i], junction) > m_->m_dCandRadius;
  }
  EXPECT_GT(heldBeyond, 0);
  EXPECT_LE(farHeld, 2) << "the third fix beyond the end-check distance drops the road";
}

/* A car placed on the western arm 26 units short of the junction, its way
 * on the road not known yet (as a route joined at its start leaves it) and
 * standing until now, sets off east on a course still 45 degrees off the
 * road: the junction is farther than this second's travel could take it,
 * so it is placed on its road short of the junction, not held on it. */
TEST_F(MatchScenario, ACarSettingOffShortOfAJunctionIsNotPutOnIt) {
  const ST_GEO_PTXY junction = At(9.535, 47.140);
  const ST_GEO_PTXY start = {junction.x - 26, junction.y + 1};
  int r = 0;
  for (int i = 6; i >= 0; --i) r = Step({start.x - 7 * i, start.y}, 5.0, 90);
  ASSERT_EQ(r, 1);
  ASSERT_NE(m_->m_pCurRoad, nullptr);
  m_->m_nDirection = 0;
  m_->m_dLastSpeed = 0.0;
  ASSERT_EQ(Step({start.x + 4, start.y}, 3.3, 135), 1);
  EXPECT_LT(out_.x, junction.x - 15) << "not on the junction";
  EXPECT_NEAR(out_.y, junction.y, 2);
}

/* The road along a course under a position, for a route from where the
 * vehicle is: the nearest within the reach whose way there runs within 45
 * degrees of the course, a one-way road only its way; its direction 1
 * along its points, 2 against them. */
TEST_F(MatchScenario, TheRoadAlongACourseUnderAPosition) {
  Drive(At(9.5110, 47.10003), 90, 3);
  Drive(At(9.5110, 47.11003), 90, 3);
  const sde::CGIS_FeaRut* ost = RoadFrom(At(9.510, 47.100), At(9.520, 47.100));
  const sde::CGIS_FeaRut* einbahn = RoadFrom(At(9.510, 47.110), At(9.520, 47.110));
  ASSERT_NE(ost, nullptr);
  ASSERT_NE(einbahn, nullptr);
  struct {
    const char* legend;
    ST_GEO_PTXY at;
    double course;
    const sde::CGIS_FeaRut* road;
    int direction;
  } cases[] = {
      {"along a two-way road", At(9.5150, 47.10005), 90, ost, 1},
      {"against its points", At(9.5150, 47.10005), 265, ost, 2},
      {"across it", At(9.5150, 47.10005), 0, nullptr, 0},
      {"along a one-way road", At(9.5150, 47.11005), 100, einbahn, 1},
      {"against a one-way road", At(9.5150, 47.11005), 270, nullptr, 0},
      {"beyond the reach", At(9.5150, 47.10040), 90, nullptr, 0},
  };
  for (const auto& c : cases) {
    int direction = 0;
    EXPECT_EQ(m_->RoadAlong(c.at, c.course, 20.0, direction), c.road) << c.legend;
    if (c.road) EXPECT_EQ(direction, c.direction) << c.legend;
  }
}

/* A road that turns back on itself (a loop ramp), and a road leaving the
 * junction ahead in a hairpin beside the road driven.  Fixes 8 units south
 * of the road driven lie nearer the leg beside it, which runs the other way
 * and so fits the heading only when taken against its direction: the
 * vehicle stays on the road driven, in its direction. */
TEST_F(MatchScenario, TheLegBesideTheRoadDoesNotTakeTheVehicleBackwards) {
  struct Case {
    const char* legend;
    ST_GEO_PTXY from;  // on the road driven
    int fixes;
    int southFrom;  // the fixes from this one lie 8 units south
  };
  const Case cases[] = {
      {"the same road's other leg after its turn", At(9.5680, 47.1000), 16, 0},
      {"the hairpin road leaving the junction ahead", At(9.5678, 47.1050), 17, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    int matched = 0;
    for (int i = 0; i < c.fixes; ++i) {
      const ST_GEO_PTXY fix = {c.from.x + 13 * i, c.from.y - (i >= c.southFrom ? 8 : 0)};
      if (Step(fix, 10, 90) != 1) continue;
      ++matched;
      EXPECT_EQ(out_.y, c.from.y) << "fix " << i;
      EXPECT_NEAR(course_, 90, 1) << "fix " << i;
      EXPECT_EQ(m_->m_nDirection, 1) << "fix " << i;
    }
    EXPECT_GE(matched, c.fixes - 2);
  }
}

TEST_F(MatchScenario, TheOtherCarriagewayIsOfferedBeside) {
  struct Case {
    const char* legend;
    ST_GEO_PTXY from;
    double bearing;
    int orientation;
  };
  const Case cases[] = {
      {"eastwards on the southern road: the northern on the left", At(9.5510, 47.15002), 90, 1},
      {"eastwards on the northern road: the southern on the right", At(9.5510, 47.15038), 90, 3},
      {"westwards on the northern road: the southern on the left", At(9.5590, 47.15038), 270, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    const std::vector<int> results = Drive(c.from, c.bearing, 6);
    ASSERT_EQ(results.back(), 1);
    sde::CRutObject* others[3] = {nullptr, nullptr, nullptr};
    int count = -1;
    ASSERT_TRUE(m_->GetOtherCandidates(others, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(others[0]->GetOrientation(), c.orientation);
    EXPECT_NE(others[0]->GetRutID(), m_->m_pCurRoad->GetRutNumber());
  }
  // A road with another name beside: only within the accuracy's reach.
  Fresh();
  Drive(At(9.5110, 47.1201), 90, 6);
  sde::CRutObject* others[3];
  int count = -1;
  ASSERT_TRUE(m_->GetOtherCandidates(others, count));
  EXPECT_EQ(count, 1) << "40 units away, within 20 x the accuracy figure";
}

/* A route along the western arm and north at the junction, path points
 * with a start way point on the western arm and a guidance node at the
 * junction leaving by the northern arm. */
class RouteScenario : public MatchScenario {
 protected:
  void SetUp() override {
    MatchScenario::SetUp();
    // Load the blocks once so that the roads can be found.
    ASSERT_TRUE(m_->LoadNetworkAround(At(9.535, 47.140)));
    west_ = RoadFrom(At(9.530, 47.140), At(9.535, 47.140));
    north_ = RoadFrom(At(9.535, 47.140), At(9.535, 47.145));
    ASSERT_NE(west_, nullptr);
    ASSERT_NE(north_, nullptr);
  }
  // ownId: the node names its road only in its own identifier, as a
  // calculated route's nodes do (no road list).
  void Build(sde::CGIS_NetworkRoute& route, const std::vector<ST_GEO_PTXY>& pts, bool against = false,
             bool ownId = false) {
    sde::CGIS_NetworkPath* path = route.GetNetworkPath();
    sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** points = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(pts.size() * sizeof(void*) + 1));
    for (size_t i = 0; i < pts.size(); ++i) {
      sde::CGIS_Pathpoint* p = nullptr;
      if (i == 0) {
        sde::CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(sde::EN_PATHPT_START);
        start_.SetRutID(Ouid((against ? north_ : west_)->GetRutID()));
        mark->SetWayPoint(&start_);
        p = mark;
      } else if (!against && pts[i].x == At(9.535, 47.140).x && pts[i].y == At(9.535, 47.140).y) {
        sde::CGIS_PathpointNode* node = pool->AllocPathpointNode();
        node->Init();
        ids_[0] = Ouid(north_->GetRutID());
        if (ownId)
          *node->GetRutID() = ids_[0];
        else
          node->SetRutId(ids_, 1);
        p = node;
      } else {
        p = pool->AllocPathpoint();
        p->Init();
      }
      p->SetPathpointPosition(pts[i]);
      points[i] = p;
    }
    path->SetPathPoint(points, static_cast<int>(pts.size()));
  }
  static sde::_tagOUID Ouid(uint32_t v) {
    sde::_tagOUID id;
    id.nValue = v;
    return id;
  }

  const sde::CGIS_FeaRut* west_ = nullptr;
  const sde::CGIS_FeaRut* north_ = nullptr;
  sde::CGIS_WayPoint start_;
  sde::_tagOUID ids_[1];
};

TEST_F(RouteScenario, FollowedFromItsFirstPoint) {
  sde::CGIS_NetworkRoute route;
  Build(route, {At(9.531, 47.140), At(9.533, 47.140), At(9.535, 47.140), At(9.535, 47.142), At(9.535, 47.145)});
  const std::vector<int> results = Drive(At(9.5312, 47.14002), 90, 20, 10.0, &route);
  EXPECT_EQ(results[0], 0);
  for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], 1) << i;
  EXPECT_GE(m_->m_nRoutePos, 1) << "past the second path point";
  EXPECT_EQ(m_->m_nRouteNode, 0) << "the start way point is the last node behind";
  EXPECT_EQ(m_->m_pCurRoad, west_);
  EXPECT_EQ(m_->m_ptLastOnRoute.x, out_.x);
}

TEST_F(RouteScenario, TheNodesRoadIsFoundByListOrByItsOwnIdentifier) {
  for (const bool ownId : {false, true}) {
    SCOPED_TRACE(ownId ? "own identifier" : "road list");
    sde::CGIS_NetworkRoute route;
    Build(route, {At(9.531, 47.140), At(9.533, 47.140), At(9.535, 47.140), At(9.535, 47.142), At(9.535, 47.145)},
          false, ownId);
    ASSERT_TRUE(m_->SetCurrentRoad(north_->GetRutID() & 0x1FFFFu, north_->GetRutID() >> 17));
    m_->m_nRouteNode = 0;
    m_->m_nRoutePos = 0;
    EXPECT_TRUE(m_->LocateRoadOnRoute(&route));
    EXPECT_EQ(m_->m_nRouteNode, 2);
    EXPECT_EQ(m_->m_nRoutePos, 2);
  }
}

TEST_F(RouteScenario, RouteOfOnePointIsNotChecked) {
  sde::CGIS_NetworkRoute route;
  Build(route, {At(9.531, 47.140)});
  ST_GEO_PTXY matched = At(9.5315, 47.140);
  double course = 90;
  float accuracy = 1.0f;
  EXPECT_EQ(m_->MatchOnRoute(matched, matched, 90, 90, course, &route, &accuracy), 2);
  EXPECT_EQ(m_->MatchOnRoute(matched, matched, 90, 90, course, nullptr, &accuracy), 2);
  EXPECT_EQ(m_->m_nRoutePos, -1);
}

TEST_F(RouteScenario, DrivenAgainstTheRouteReportsOffRouteOnTheThirdFix) {
  sde::CGIS_NetworkRoute route;
  Build(route, {At(9.530, 47.140), At(9.532, 47.140), At(9.5335, 47.140), At(9.535, 47.140), At(9.535, 47.145)});
  const std::vector<int> results = Drive(At(9.5345, 47.14002), 270, 8, 10.0, &route);
  // Matched from the second fix on; against the route from then: two
  // counted fixes report 2, the third 3.
  ASSERT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 2);
  EXPECT_EQ(results[2], 2);
  EXPECT_EQ(results[3], 3);
}

/* A match on a later pass of the route running back beside the vehicle
 * (the loop's other leg) counts as driving against the route, but the route
 * position stays, so the next fix on the road driven is on the route again.
 * At a node where the route turns sharply, of the two segments touching the
 * matched position the one fitting the course better is taken. */
TEST_F(RouteScenario, ALaterPassOfTheRouteDoesNotCarryTheRoutePosition) {
  ASSERT_TRUE(m_->LoadNetworkAround(At(9.5690, 47.1000)));
  const sde::CGIS_FeaRut* loop = RoadFrom(At(9.5650, 47.1000), At(9.5690, 47.0999));
  ASSERT_NE(loop, nullptr);
  sde::CGIS_NetworkRoute route;
  sde::CGIS_NetworkPath* path = route.GetNetworkPath();
  sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
  const ST_GEO_PTXY pts[] = {At(9.5650, 47.1000), At(9.5700, 47.1000), At(9.5700, 47.0999), At(9.5690, 47.0999)};
  auto** points = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(4 * sizeof(void*)));
  sde::CGIS_PathpointMark* mark = pool->AllocPathpointMark();
  mark->SetPathpointType(sde::EN_PATHPT_START);
  start_.SetRutID(Ouid(loop->GetRutID()));
  mark->SetWayPoint(&start_);
  points[0] = mark;
  for (int i = 1; i < 4; ++i) {
    points[i] = pool->AllocPathpoint();
    points[i]->Init();
  }
  for (int i = 0; i < 4; ++i) points[i]->SetPathpointPosition(pts[i]);
  path->SetPathPoint(points, 4);
  m_->m_nRoutePos = m_->m_nRouteNode = 0;
  float accuracy = 1.0f;
  double course = 90;
  ST_GEO_PTXY fix = At(9.5695, 47.09994), matched = At(9.5695, 47.0999);
  EXPECT_EQ(m_->MatchOnRoute(fix, matched, 90, 90, course, &route, &accuracy), 2);
  EXPECT_EQ(m_->m_nWrongDir, 1);
  EXPECT_EQ(m_->m_nRoutePos, 0) << "not moved to the leg beside";
  fix = At(9.5696, 47.09994), matched = At(9.5696, 47.1000);
  EXPECT_EQ(m_->MatchOnRoute(fix, matched, 90, 90, course, &route, &accuracy), 1);
  EXPECT_EQ(m_->m_nWrongDir, 0);
  EXPECT_EQ(m_->m_nRoutePos, 0);

  // On the corner where the route turns from east to south, heading
  // west-south-west: the segment coming in runs against the course, the
  // one leaving does not.
  m_->m_nRoutePos = m_->m_nRouteNode = 0;
  fix = matched = At(9.5700, 47.1000);
  EXPECT_EQ(m_->MatchOnRoute(fix, matched, 255, 255, course, &route, &accuracy), 1);
  EXPECT_EQ(m_->m_nWrongDir, 0);
  EXPECT_EQ(m_->m_nRoutePos, 1);
}

/* Near the fix the route segment along the heading is taken, though the
 * nearest one turns away (at a junction, the next road's first segment), but
 * not one lying the search radius farther than the nearest: on a winding
 * route that is a bend ahead, not where the vehicle is. */
TEST_F(RouteScenario, TheSegmentAlongTheHeadingIsTakenOnlyNearTheFix) {
  sde::CGIS_NetworkRoute route;
  // East 76 m, then south.
  Build(route, {At(9.531, 47.140), At(9.532, 47.140), At(9.532, 47.1395)});
  struct Case {
    const char* legend;
    ST_GEO_PTXY fix;
    double heading;  // mathematical angle
    int result, routePos;
  } cases[] = {
      // 4.6 m west of the southward segment, 6.7 m south of the eastward one.
      {"heading east before the corner", At(9.53194, 47.13994), 0.0, 1, 0},
      // 5.5 m north of the eastward segment, 38 m west of the southward one.
      {"heading south a bend before it", At(9.5315, 47.14005), 270.0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    m_->m_nRoutePos = m_->m_nRouteNode = 0;
    m_->m_nRouteRoad = 0;
    m_->m_dSearchRadius = 20.0;
    m_->m_dCandRadius = 80.0;
    m_->m_dHeading = c.heading;
    m_->m_ptLastOnRoute = At(9.531, 47.140);
    ST_GEO_PTXY matched = c.fix;
    double course = sde::MatchToBearing(c.heading);
    float accuracy = 1.0f;
    EXPECT_EQ(m_->MatchOnRoute(c.fix, matched, course, course, course, &route, &accuracy), c.result);
    EXPECT_EQ(m_->m_nRoutePos, c.routePos);
  }
}

/* The route turns north at the junction; the vehicle turns south, or goes
 * on east where no road goes (free matching holds it at the junction).  It
 * is on the route only within the junction's reach (the search radius, at
 * least 20 and at most 60 units) of the junction: beyond it the missed
 * turn is not guided any more, and the route is left at once. */
TEST_F(RouteScenario, LeavingTheRouteAtTheJunction) {
  const ST_GEO_PTXY junction = At(9.535, 47.140);
  struct Case {
    const char* legend;
    int dx, dy;  // units from fix to fix past the junction (x 1 or y 2 beside)
    double bearing;
  } cases[] = {
      {"south where the route turns north", 1, -9, 180},
      {"on east where no road goes, held at the junction", 13, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    ASSERT_TRUE(m_->LoadNetworkAround(junction));
    sde::CGIS_NetworkRoute route;
    Build(route, {At(9.531, 47.140), At(9.533, 47.140), junction, At(9.535, 47.142), At(9.535, 47.145)});
    // East along the western arm up to the junction, on the route.
    std::vector<int> results = Drive(At(9.5335, 47.14002), 90, 8, 10.0, &route);
    for (int x = At(9.5335, 47.14002).x + 13 * 8; x <= junction.x; x += 13)
      results.push_back(Step({x, junction.y + 2}, 10, 90, &route));
    ASSERT_EQ(results.back(), 1);
    const double J = std::min(std::max(m_->m_dSearchRadius, 20.0), 60.0);
    int first3 = -1;
    for (int i = 1; i < 30 && first3 < 0; ++i) {
      const ST_GEO_PTXY fix = {junction.x + (c.dy ? 1 : c.dx * i), junction.y + (c.dy ? c.dy * i : 2)};
      const int r = Step(fix, 10, c.bearing, &route);
      const double past = sde::MatchDist(fix, junction);
      if (past > J) {
        EXPECT_NE(r, 1) << "on the route " << past << " units past the junction";
      }
      if (r == 3) {
        first3 = i;
        EXPECT_GT(past, J);
        EXPECT_LE(past, J + 14) << "left by the first fix beyond the junction's reach";
      }
    }
    EXPECT_GT(first3, 0);
  }
  // With a free-matching counter set the match is given up instead.
  sde::CGIS_NetworkRoute route;
  Build(route, {At(9.531, 47.140), At(9.533, 47.140), junction, At(9.535, 47.142), At(9.535, 47.145)});
  Drive(At(9.5320, 47.14002), 90, 8, 10.0, &route);
  m_->m_nOffRoad = 1;
  ST_GEO_PTXY fix = At(9.535, 47.136), matched = At(9.535, 47.136);
  double course = 180;
  float accuracy = 1.0f;
  EXPECT_EQ(m_->MatchOnRoute(fix, matched, 180, 180, course, &route, &accuracy), 0);
  EXPECT_EQ(m_->m_pCurRoad, nullptr);
  EXPECT_EQ(m_->m_nOffRoad, 0);
}

/* Straight on where the route turns, onto a road beside which a later
 * stretch of the route runs: the vehicle is never placed on that stretch
 * (the route position stays at the junction) and leaves the route.  The
 * stretch comes after a road of the route the vehicle did not drive (north
 * and back to the junction), or a long loop away. */
TEST_F(RouteScenario, ALaterStretchBesideTheRoadDrivenIsNotTheVehiclesPlace) {
  struct Case {
    const char* legend;
    std::vector<ST_GEO_PTXY> pts;
  } cases[] = {
      {"22 m beside, after a road not driven",
       {At(9.531, 47.140), At(9.533, 47.140), At(9.535, 47.140), At(9.535, 47.1402), At(9.535, 47.140),
        At(9.5353, 47.1398), At(9.5353, 47.135)}},
      {"on the road driven, after a loop of 700 m",
       {At(9.531, 47.140), At(9.533, 47.140), At(9.535, 47.140), At(9.535, 47.143), At(9.5351, 47.1400),
        At(9.535, 47.1399), At(9.535, 47.135)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Fresh();
    ASSERT_TRUE(m_->LoadNetworkAround(At(9.535, 47.140)));
    sde::CGIS_NetworkRoute route;
    Build(route, c.pts);
    std::vector<int> results = Drive(At(9.5320, 47.14002), 90, 8, 10.0, &route);
    ASSERT_EQ(results.back(), 1);
    int first3 = -1;
    for (int i = 1; i < 30 && first3 < 0; ++i) {
      const int r = Step({At(9.535, 47.140).x + 1, At(9.535, 47.140).y - 9 * i}, 10, 180, &route);
      EXPECT_LE(m_->m_nRoutePos, 2) << "fix " << i;
      if (i > 3) {
        EXPECT_NE(r, 1) << "fix " << i;
      }
      if (r == 3) first3 = i;
    }
    EXPECT_GT(first3, 0) << "the route left";
  }
}

}  // namespace

namespace {

/* The matching tool of the engine on the same route: the holder follows the
 * match, and a fix held after an off-route report reports 2. */
TEST_F(RouteScenario, ToolHolderAndAHeldFixAfterLeaving) {
  auto* loc = static_cast<sde::CMiniLocation*>(control_->GetSysTool(sde::EN_TOOL_LOCATION));
  ASSERT_NE(loc, nullptr);
  sde::CGIS_NetworkRoute route;
  Build(route, {At(9.531, 47.140), At(9.533, 47.140), At(9.535, 47.140), At(9.535, 47.142), At(9.535, 47.145)});
  {
    sde::CNavLock install;
    loc->SetNetworkRoute(&route);
    loc->ClearNavMatchState();
  }
  int64_t t = 5000;
  auto fix = [&](ST_GEO_PTXY p, double speed, double bearing) {
    ST_GEO_PTXY matched;
    double course = bearing;
    return loc->MatchRoad(p, matched, sde::MATCHROAD_ROUTE, speed, course, ++t, 455.0, 1.0f);
  };
  int r = 0;
  for (int i = 0; i < 8; ++i) r = fix({At(9.5320, 47.14002).x + 13 * i, At(9.5320, 47.14002).y}, 10, 90);
  ASSERT_EQ(r, sde::MATCH_ONROAD);
  ASSERT_NE(loc->GetCurrentRoute(), nullptr);
  EXPECT_EQ(loc->GetCurrentRoute()->GetRutID(), west_->GetRutNumber());
  EXPECT_EQ(loc->GetCarDirect(), 1);
  EXPECT_EQ(loc->GetCarRunNextPt(), 1);
  EXPECT_LT(static_cast<unsigned char>(loc->GetCurRutLevel()), 16);
  EXPECT_GE(loc->GetPathPtPos(), 0);
  sde::CRutObject* copy = loc->GetCurrentRouteCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPtNum(), west_->GetPtNum());
  sde::CRutObject::DeleteRutObj(copy);
  // South at the junction: off the route after a while.
  ST_GEO_PTXY last = {0, 0};
  for (int i = 0; i < 30 && r != sde::MATCH_OFFROUTE; ++i) {
    last = {At(9.535, 47.140).x + 1, At(9.535, 47.140).y - 9 * i};
    r = fix(last, 10, 180);
  }
  ASSERT_EQ(r, sde::MATCH_OFFROUTE);
  EXPECT_EQ(loc->GetMatchState(), sde::MATCH_OFFROUTE);
  // Standing still there: held, and reported as near the route.
  EXPECT_EQ(fix({last.x, last.y}, 0.5, 180), sde::MATCH_NEARROUTE);
  EXPECT_EQ(loc->GetMatchState(), sde::MATCH_NEARROUTE);
}

}  // namespace
