/*
 * CRouteMng_test.cpp — the routing tool over a seeded flat grid: the tool
 * comes from the controller, calculates routes of two and more way points
 * (one preference or all four), reports its error codes, adds the roads
 * before a turn to the avoid set, calculates again from a new start, and
 * stops: CalcStop from another thread, and the map-data refresh
 * (StopUseMap / StartUseMap) racing a loop of calculations.
 */
#include "sde/CRouteMng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FlatGrid.h"
#include "mapdata/tests/MapDataFixture.h"
#include "platform/Kernel.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CNavGuide.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

using namespace network_test;
using namespace sde;

/* A turn list of one entry per guidance node and one for the arrival. */
int NodeTurns(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode& error) {
  // The list and its entries come from the path's own pool, while the indices are first gathered
  // in a vector because the entry count must be known before the pool is asked for the pointer
  // array. The path must hold at least one point, as the arrival entry is index n - 1.
  CPathMemoryManage* pool = path->GetPathMemoryManage();
  CGIS_Pathpoint** pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  std::vector<int> at;
  for (int i = 0; i < n; ++i)
    if (pts[i]->GetPathpointType() == EN_PATHPT_NODE) at.push_back(i);
  at.push_back(n - 1);
  list = static_cast<ST_TURN_INFO**>(pool->Alloc(sizeof(ST_TURN_INFO*) * at.size()));
  // The comma expression stores the error code and then yields 0 as the return value; count is
  // left unset on this way out.
  if (!list) return error = EN_ERR_MEMORY, 0;
  for (size_t k = 0; k < at.size(); ++k) {
    list[k] = pool->AllocTurnInfo();
    if (!list[k]) return error = EN_ERR_MEMORY, 0;
    list[k]->nIndex = at[k];
  }
  count = static_cast<int>(at.size());
  return 1;
}

// The fixture borrows the tool from the controller but owns the route. The tool keeps a plain
// pointer to that route, so the two have to be detached before the route is destroyed.
class RouteMngTest : public mapdata_test::MapDataTest {
 protected:
  // Node and Zigzag hard code the width of 40, so a change of the grid size here must be carried
  // over to them.
  RouteMngTest() : grid_(5, 40, 40, 120) {}
  void SetUp() override {
    MapDataTest::SetUp();
    // The builder is static and shared by all paths, so it is set before a route is calculated and
    // cleared again in TearDown, where it would otherwise reach into later tests.
    CGIS_NetworkPath::SetTurnListBuilder(NodeTurns);
  }
  // The order matters: the tool lets go of the route first, then the route is destroyed while the
  // pools still exist, and the base class closes last. tool_ is null here if the test never got
  // through Load.
  void TearDown() override {
    if (tool_) tool_->SetCurRoute(nullptr);
    route_.reset();
    tool_ = nullptr;
    CGIS_NetworkPath::SetTurnListBuilder(nullptr);
    CRouteMemoryPools::DeleteInstance();
    MapDataTest::TearDown();
  }
  // Writes grid_.file as it is at this moment, so a test that alters the bytes must do so before
  // calling Load. With network false the data file is left out, but the tool is still created.
  void Load(bool network = true) {
    Put("dg.ini", "[map_data_path]\r\n");
    if (network) Put("data.a12", grid_.file);
    Open(1);
    tool_ = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
    ASSERT_NE(tool_, nullptr);
    route_.reset(new CGIS_NetworkRoute);
    // The route and the tool share one settings object, so a change made through the tool's
    // GetNetworkPathInfo also applies to the route.
    route_->SetNetworkPathInfo(tool_->GetNetworkPathInfo());
    tool_->SetCurRoute(route_.get());
  }
  /* Way points at grid nodes (index into the grid's positions), the first a
   * start, the last a destination. */
  void WayPoints(const std::vector<int>& nodes, tagENWAYPOINTTYPE last = EN_WAYPOINT_DEST) {
    // Old way points are dropped first, which lets a test call this once per case.
    route_->RemoveAllWp();
    for (size_t i = 0; i < nodes.size(); ++i) {
      CGIS_WayPoint* wp = tool_->CreateWayPoint();
      ASSERT_NE(wp, nullptr);
      // A negative index stands for a position far away from the grid, used to provoke
      // EN_ERR_FARFROMROAD.
      ST_GEO_PTXY at = nodes[i] < 0 ? ST_GEO_PTXY{5000000, 5000000} : grid_.pos[nodes[i]];
      at.x += 7;  // beside the node, on a road
      wp->SetWPPosition(at);
      // The first test wins, so a list of one node gives just a start and the last argument has no
      // effect. Three nodes give start, via and then the type passed as last.
      wp->SetWPType(i == 0 ? EN_WAYPOINT_START : i + 1 == nodes.size() ? last : EN_WAYPOINT_VIA);
      ASSERT_EQ(route_->AddWayPoint(wp), 1);
    }
  }
  // Row times 40 plus column: Node(2, 3) is 3 * 40 + 2 = 122.
  int Node(int i, int j) const { return j * 40 + i; }
  // Clears the old paths and the error before calculating, so callers may pass an uninitialised
  // error. Tests that need the earlier error value kept call CalcRoute directly.
  int Calc(EnSysErrorCode& error, int mode = 0, CGIS_WayPoint* wp = nullptr) {
    route_->ReleaseAllPath();
    error = EN_ERR_NONE;
    return tool_->CalcRoute(mode, wp, error);
  }
  // Reduces a path to its way point marks in path order, skipping shape points and guidance nodes:
  // a plain route gives 0, 4 and one with a single via point gives 0, 3, 4.
  static std::vector<int> MarkTypes(CGIS_NetworkPath* path) {
    std::vector<int> t;
    for (int i = 0; i < path->GetPathPointCount(); ++i) {
      const int type = path->GetPathPointList()[i]->GetPathpointType();
      if (type != EN_PATHPT_SHAPE && type != EN_PATHPT_NODE) t.push_back(type);
    }
    return t;
  }

  FlatGrid grid_;
  CRouteMng* tool_ = nullptr;
  std::unique_ptr<CGIS_NetworkRoute> route_;
};

TEST_F(RouteMngTest, CalculatesARouteAndItsSummary) {
  Load();
  WayPoints({Node(2, 3), Node(30, 35)});
  EnSysErrorCode error;
  ASSERT_EQ(Calc(error), 1) << "error " << error;
  EXPECT_EQ(error, EN_ERR_NONE);
  CGIS_NetworkPath* path = route_->GetNetworkPath();
  EXPECT_EQ(path->GetPathEffective(), 1);
  EXPECT_EQ(route_->GetNetworkPathCount(), 1);
  EXPECT_EQ(MarkTypes(path), (std::vector<int>{0, 4}));
  // From column 2 to column 30 is 28 steps of 120, or 3360. The route must also cross 32 rows, so
  // this is a loose lower bound.
  EXPECT_GT(path->GetPathInfo()->nLength, 28 * 120);
  EXPECT_EQ(path->GetPathInfo()->nLength,
            path->GetPathInfo()->nMainLength + path->GetPathInfo()->nOtherLength);
  // NodeTurns adds an arrival entry to any path, so only a count above 1 shows that a guidance
  // node was found.
  EXPECT_GT(path->GetTurnInfoCount(), 1);
  EXPECT_EQ(tool_->IsBusy(), 0);
}

TEST_F(RouteMngTest, OnePreferenceOrAllFour) {
  Load();
  // Multiple routes stay switched on for both cases; the second still yields one path because it
  // has a via point.
  tool_->GetNetworkPathInfo()->SetIsMultiRoutePlan(1);
  tool_->GetNetworkPathInfo()->SetRoutePreference(EN_RUTPREF_SHORTEST);
  struct Case {
    std::vector<int> nodes;
    std::vector<int> marks;
    int paths;
  } const cases[] = {
      {{Node(1, 1), Node(20, 25)}, {0, 4}, 4},
      {{Node(1, 1), Node(10, 5), Node(20, 25)}, {0, 3, 4}, 1},
  };
  for (const Case& c : cases) {
    WayPoints(c.nodes);
    EnSysErrorCode error;
    ASSERT_EQ(Calc(error), 1) << "error " << error;
    EXPECT_EQ(route_->GetNetworkPathCount(), c.paths);
    EXPECT_EQ(route_->GetActivePath(), EN_RUTPREF_SHORTEST);
    EXPECT_EQ(tool_->GetNetworkPathInfo()->GetRoutePreference(), EN_RUTPREF_SHORTEST);
    // The four slots are indexed by preference, so an effective path must carry its own slot
    // number as its type. Slots that were not calculated are skipped.
    for (int j = 0; j < 4; ++j) {
      CGIS_NetworkPath* p = &route_->GetNetworkALLPath()[j];
      if (!p->GetPathEffective()) continue;
      EXPECT_EQ(p->GetPathType(), j);
      EXPECT_EQ(MarkTypes(p), c.marks);
    }
  }
}

TEST_F(RouteMngTest, ErrorCodes) {
  Load();
  // The start node of the isolated road serves as a way point that lies on a road but cannot be
  // reached from the rest of the grid.
  const int island = static_cast<int>(grid_.roads[grid_.isolated].start);
  struct Case {
    const char* what;
    std::vector<int> nodes;
    tagENWAYPOINTTYPE last;
    int vehicle;
    EnSysErrorCode error;
  } const cases[] = {
      {"one way point", {Node(1, 1)}, EN_WAYPOINT_DEST, 0, EN_ERR_ARGUMENT},
      {"last is a via point", {Node(1, 1), Node(5, 5)}, EN_WAYPOINT_VIA, 0, EN_ERR_ARGUMENT},
      {"far from every road", {Node(1, 1), -1}, EN_WAYPOINT_DEST, 0, EN_ERR_FARFROMROAD},
      {"no route to the island", {Node(1, 1), island}, EN_WAYPOINT_DEST, 0, EN_ERR_NOROUTE},
      {"vehicle type 8", {Node(1, 1), Node(5, 5)}, EN_WAYPOINT_DEST, 8, EN_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WayPoints(c.nodes, c.last);
    // The settings outlive a single calculation, so each case sets its vehicle type, even when it
    // is 0.
    tool_->GetNetworkPathInfo()->SetVehicleType(static_cast<tagENVEHICLETYPE>(c.vehicle));
    EnSysErrorCode error;
    EXPECT_EQ(Calc(error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(route_->GetNetworkPath()->GetPathPointCount(), 0) << "no points on a failed slot";
    EXPECT_EQ(tool_->IsBusy(), 0);
  }
  // The last case left type 8 behind, which alone gives EN_ERR_ARGUMENT and would hide the reason
  // for the two checks below.
  tool_->GetNetworkPathInfo()->SetVehicleType(static_cast<tagENVEHICLETYPE>(0));
  EnSysErrorCode error;
  EXPECT_EQ(tool_->CalcRoute(1, nullptr, error), 0);
  EXPECT_EQ(error, EN_ERR_ARGUMENT) << "mode 1 without a way point";
  tool_->SetCurRoute(nullptr);
  EXPECT_EQ(Calc(error), 0);
  EXPECT_EQ(error, EN_ERR_ARGUMENT) << "no route";
}

TEST_F(RouteMngTest, MissingNetworkIsError2) {
  // The tool and the way points can be set up without the network file; its absence shows only
  // when the calculation runs.
  Load(false);
  WayPoints({Node(1, 1), Node(5, 5)});
  EnSysErrorCode error;
  EXPECT_EQ(Calc(error), 0);
  EXPECT_EQ(error, EN_ERR_FILE);
}

TEST_F(RouteMngTest, DamagedNetworkSectionIsError4) {
  // Every road's variable part pointed far past the section (one block, one
  // tree node, five levels: level 4's network section starts at byte 376).
  const size_t section = 192 + 36 + 40 + 20 * 5 + 8;
  for (int r = 0; r <= grid_.isolated; ++r) {
    // Road records are 20 bytes long and the field to damage is the last four bytes, so road 0 is
    // patched at 376 + 16 = 392.
    const size_t at = section + 20 * static_cast<size_t>(r) + 16;
    // The bytes FF FF FF 7F read in little-endian order as 0x7FFFFFFF, the largest positive signed
    // 32-bit value.
    for (int k = 0; k < 4; ++k) grid_.file[at + k] = static_cast<char>(k == 3 ? 0x7F : 0xFF);
  }
  Load();
  WayPoints({Node(1, 1), Node(5, 5)});
  EnSysErrorCode error;
  EXPECT_EQ(Calc(error), 0);
  EXPECT_EQ(error, EN_ERR_NETREAD);
}

TEST_F(RouteMngTest, StoppedToolLeavesTheErrorAlone) {
  Load();
  WayPoints({Node(1, 1), Node(5, 5)});
  // Through the map-data refresh, as the map data manager calls it.
  VL_MapData_StartRefreshData();
  EXPECT_EQ(tool_->IsUsable(), 0);
  EnSysErrorCode error = EN_ERR_NONE;
  route_->ReleaseAllPath();
  // A code unrelated to this call is planted as a marker. If it is still there afterwards, the
  // refused calculation did not write to error; Calc would have reset it to EN_ERR_NONE.
  error = EN_ERR_STYLE;
  EXPECT_EQ(tool_->CalcRoute(0, nullptr, error), 0);
  EXPECT_EQ(error, EN_ERR_STYLE);
  VL_MapData_EndRefreshData();
  EXPECT_EQ(tool_->IsUsable(), 1);
  EXPECT_EQ(Calc(error), 1) << "error " << error;
}

TEST_F(RouteMngTest, AvoidRoadsBeforeATurn) {
  Load();
  WayPoints({Node(2, 2), Node(12, 14)});
  EnSysErrorCode error;
  ASSERT_EQ(Calc(error), 1);
  CGIS_NetworkPath* path = route_->GetNetworkPath();
  CGIS_NetworkPathInfo* settings = tool_->GetNetworkPathInfo();
  // Turn index 2 is used below, so at least three entries are needed.
  ASSERT_GT(path->GetTurnInfoCount(), 2);
  EXPECT_EQ(tool_->AddAvoidRoadBeforeTurn(0), 1);
  EXPECT_TRUE(settings->GetRouteAvoidSet().empty()) << "no node before the first turn";
  // NodeTurns makes every guidance node a turn, so the stretch from turn 1 up to turn 2 holds
  // exactly one node.
  EXPECT_EQ(tool_->AddAvoidRoadBeforeTurn(2), 1);
  ASSERT_EQ(settings->GetRouteAvoidSet().size(), 1u) << "the node of turn 1";
  const int at = path->GetTurnInfoList()[1]->nIndex;
  EXPECT_EQ(
      settings->IsRouteAvoidRut(*static_cast<CGIS_PathpointNode*>(path->GetPathPointList()[at])->GetRutID()),
      1);
  // Valid indices run from 0 to count - 1, so the count itself is the first one refused.
  EXPECT_EQ(tool_->AddAvoidRoadBeforeTurn(path->GetTurnInfoCount()), 0);
  EXPECT_EQ(tool_->AddAvoidRoadBeforeTurn(-1), 0);
}

TEST_F(RouteMngTest, CalculatesAgainFromANewStart) {
  Load();
  WayPoints({Node(2, 2), Node(10, 20), Node(30, 30)});
  EnSysErrorCode error;
  ASSERT_EQ(Calc(error), 1);
  // Without a guidance position the marks from the path's start remain.
  CGIS_WayPoint* here = tool_->CreateWayPoint();
  here->SetWPPosition(grid_.pos[Node(5, 3)]);
  error = EN_ERR_NONE;
  // Mode 1 puts the given position in place of the old start and keeps the via point and
  // destination, so the count stays at three.
  ASSERT_EQ(tool_->CalcRoute(1, here, error), 1) << "error " << error;
  ASSERT_EQ(route_->GetWayPointCount(), 3);
  EXPECT_EQ(route_->GetWayPointList()[0]->GetWPPosition().x, grid_.pos[Node(5, 3)].x);
  EXPECT_EQ(route_->GetWayPointList()[1]->GetWPType(), EN_WAYPOINT_VIA);
  EXPECT_EQ(route_->GetWayPointList()[2]->GetWPType(), EN_WAYPOINT_DEST);
  EXPECT_EQ(MarkTypes(route_->GetNetworkPath()), (std::vector<int>{0, 3, 4}));
  // A detour needs the guidance.
  EXPECT_EQ(tool_->CalcRoute(2, here, error), 0);
  EXPECT_EQ(error, EN_ERR_ARGUMENT);
  // The test created this way point and still holds it after both calculations, so it gives it
  // back through the tool.
  tool_->DeleteWayPoint(here);
}

/* Modes 1 and 2 with the guidance following the route: the way points
 * already passed are dropped, and a detour avoids the roads ahead of the
 * guidance position up to the detour distance. */
TEST_F(RouteMngTest, FromTheGuidancePositionAndDetour) {
  Load();
  WayPoints({Node(2, 2), Node(10, 20), Node(30, 30)});
  EnSysErrorCode error;
  ASSERT_EQ(Calc(error), 1);
  CNavGuide* guide = static_cast<CNavGuide*>(control_->GetSysTool(EN_TOOL_GUIDE));
  ASSERT_NE(guide, nullptr);
  guide->SetRouteInfo(route_.get());
  ASSERT_EQ(guide->InitNavigate(), 1);
  // Copies the pointers, not the points, so a result must be fetched again after each calculation.
  auto pointsOf = [this]() {
    CGIS_NetworkPath* path = route_->GetNetworkPath();
    return std::vector<CGIS_Pathpoint*>(path->GetPathPointList(),
                                        path->GetPathPointList() + path->GetPathPointCount());
  };
  // Moves the guidance to the path point at index, checks that it reports the same index, and
  // returns the position so that the new start matches the place the guidance believes it is at.
  auto follow = [&](int index) {
    const std::vector<CGIS_Pathpoint*> pts = pointsOf();
    guide->GetNavigateVoice(pts[index]->GetPathpointPosition(), index, 1);
    int current = -1, node = -1;
    guide->GetVoicePosition(current, node);
    EXPECT_EQ(current, index);
    return pts[index]->GetPathpointPosition();
  };

  // Past the via point: the new route runs from here to the destination only.
  std::vector<CGIS_Pathpoint*> pts = pointsOf();
  int via = -1;
  for (size_t i = 0; i < pts.size() && via < 0; ++i)
    if (pts[i]->GetPathpointType() == EN_PATHPT_VIA) via = static_cast<int>(i);
  ASSERT_GT(via, 0);
  // Guarantees that via + 2 exists and is not the last point of the path, so some route is left to
  // calculate.
  ASSERT_LT(via + 3, static_cast<int>(pts.size()));
  CGIS_WayPoint* here = tool_->CreateWayPoint();
  here->SetWPPosition(follow(via + 2));
  ASSERT_EQ(tool_->CalcRoute(CRouteMng::CALC_FROM_POSITION, here, error), 1) << "error " << error;
  ASSERT_EQ(route_->GetWayPointCount(), 2);
  EXPECT_EQ(route_->GetWayPointList()[1]->GetWPType(), EN_WAYPOINT_DEST);
  EXPECT_EQ(MarkTypes(route_->GetNetworkPath()), (std::vector<int>{0, 4}));

  // A detour from a point ahead: the roads of the route's nodes from there
  // on are avoided up to the detour distance, and the new route takes
  // none of them.
  guide->SetRouteInfo(route_.get());
  // The calculation replaced the path, so the guidance must be given the route and initialised
  // again before it can follow it.
  ASSERT_EQ(guide->InitNavigate(), 1);
  pts = pointsOf();
  const int from = static_cast<int>(pts.size()) / 3;
  // Holds road values rather than node pointers, so it stays usable after the detour calculation
  // replaces the path.
  std::vector<uint32_t> ahead;
  float run = 0.0f;
  const uint32_t detour = tool_->GetNetworkPathInfo()->GetDetourDis();
  for (size_t i = from; i < pts.size(); ++i) {
    if (pts[i]->GetPathpointType() != EN_PATHPT_NODE) continue;
    CGIS_PathpointNode* node = static_cast<CGIS_PathpointNode*>(pts[i]);
    ahead.push_back(node->GetRutID()->nValue);
    // The node is recorded before the distance is tested, so the one that crosses the limit is
    // included. With a limit of 500 and nodes 120 apart, the fifth node brings the run to 600 and
    // is still avoided.
    run += node->GetLenToPreNode();
    if (run > static_cast<float>(detour)) break;
  }
  ASSERT_FALSE(ahead.empty());
  here->SetWPPosition(follow(from));
  ASSERT_EQ(tool_->CalcRoute(CRouteMng::CALC_DETOUR, here, error), 1) << "error " << error;
  const auto& avoided = tool_->GetNetworkPathInfo()->GetDetourAvoidSet();
  // The avoid set holds a road once, while ahead may list it several times, so the duplicates are
  // removed before comparing sizes.
  EXPECT_EQ(avoided.size(), std::set<uint32_t>(ahead.begin(), ahead.end()).size());
  for (CGIS_Pathpoint* p : pointsOf())
    if (p->GetPathpointType() == EN_PATHPT_NODE)
      EXPECT_EQ(std::count(ahead.begin(), ahead.end(), static_cast<CGIS_PathpointNode*>(p)->GetRutID()->nValue), 0)
          << "the detour takes an avoided road";
  // TearDown detaches only the tool from the route, so the guidance has to be detached here before
  // the route is destroyed.
  guide->SetRouteInfo(nullptr);
  tool_->DeleteWayPoint(here);
}

/* A long calculation: way points zig-zag over the grid. */
std::vector<int> Zigzag(int legs) {
  std::vector<int> nodes;
  // Gives legs + 1 nodes. Even k lies in row 0, columns 1 to 3, and odd k in row 39, columns 34 to
  // 38, so each leg crosses the whole grid: k = 0, 1, 2 gives nodes 1, 1597 and 3.
  for (int k = 0; k <= legs; ++k) nodes.push_back(k % 2 ? 39 * 40 + 38 - k % 5 : 1 + k % 3);
  return nodes;
}

TEST_F(RouteMngTest, CalcStopFromAnotherThreadEndsWithError11) {
  Load();
  WayPoints(Zigzag(40));
  CGIS_NetworkPathInfo* settings = tool_->GetNetworkPathInfo();
  // The worker writes these while the test thread runs, hence the atomics; -1 marks a value not
  // yet written.
  std::atomic<int> result{-1};
  std::atomic<int> code{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EnSysErrorCode error = EN_ERR_NONE;
    result = tool_->CalcRoute(0, nullptr, error);
    code = error;
    done = true;
  });
  // Progress read from here never decreases.
  int last = 0;
  bool decreased = false;
  while (!done && settings->GetCalculateTimeSpot() == 0) ::Sleep(1);
  // Sampled just before the stop. The checks after the join use it to prove that the stop hit a
  // calculation under way: 0 would mean no progress was seen, 100 that it had already finished.
  const int seen = settings->GetCalculateTimeSpot();
  tool_->CalcStop();
  while (!done) {
    const int p = settings->GetCalculateTimeSpot();
    // Polling goes on after CalcStop until the worker is done, so progress must not fall back
    // while the calculation winds down either.
    decreased = decreased || p < last;
    last = p;
    ::Sleep(1);
  }
  worker.join();
  EXPECT_FALSE(decreased);
  ASSERT_GT(seen, 0);
  ASSERT_LT(seen, 100) << "the calculation ended before it could be stopped";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(code, EN_ERR_STOPPED);
  EXPECT_EQ(route_->GetNetworkPath()->GetPathPointCount(), 0);
}

TEST_F(RouteMngTest, StartUseMapWaitsForTheRunningCalculation) {
  Load();
  WayPoints(Zigzag(40));
  std::atomic<int> code{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EnSysErrorCode error = EN_ERR_NONE;
    tool_->CalcRoute(0, nullptr, error);
    code = error;
    done = true;
  });
  while (!done && tool_->GetNetworkPathInfo()->GetCalculateTimeSpot() == 0) ::Sleep(1);
  ASSERT_FALSE(done) << "the calculation ended before the refresh";
  tool_->StopUseMap();
  tool_->StartUseMap();
  // Read before the join on purpose: once the worker has ended the tool is idle anyway and the
  // check would prove nothing.
  EXPECT_EQ(tool_->IsBusy(), 0) << "StartUseMap returned while the calculation ran";
  worker.join();
  EXPECT_EQ(code, EN_ERR_STOPPED);
}

TEST_F(RouteMngTest, RefreshRacesALoopOfCalculations) {
  Load();
  WayPoints({Node(1, 1), Node(25, 30)});
  std::atomic<bool> refreshing{true};
  // A calculation that returns 0 is sorted by its error: EN_ERR_STOPPED means it was interrupted,
  // and an untouched EN_ERR_NONE means the tool refused to begin. Anything else counts as other
  // and fails the test.
  std::atomic<int> succeeded{0}, stopped{0}, refused{0}, other{0};
  std::thread worker([&] {
    while (refreshing) {
      // Until the join only the worker touches the route; the test thread limits itself to the
      // stop and start calls.
      route_->ReleaseAllPath();
      EnSysErrorCode error = EN_ERR_NONE;
      if (tool_->CalcRoute(0, nullptr, error)) {
        ++succeeded;
      } else if (error == EN_ERR_STOPPED) {
        ++stopped;
      } else if (error == EN_ERR_NONE) {
        ++refused;  // not usable during the refresh
        ::Sleep(0);
      } else {
        ++other;
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    tool_->StopUseMap();
    tool_->StartUseMap();
    // Rounds 0, 4, 8 and so on pause, 50 of the 200, while the rest follow each other at once to
    // hit the calculation at varied moments.
    if (round % 4 == 0) ::Sleep(3);  // time for some calculations to end
  }
  refreshing = false;
  worker.join();
  EXPECT_EQ(other, 0);
  // How the attempts divide depends on thread timing, so only their sum is checked, which shows
  // that the loop ran at all.
  EXPECT_GT(succeeded + stopped + refused, 0);
  EnSysErrorCode error;
  EXPECT_EQ(Calc(error), 1) << "usable after the refresh";
}

}  // namespace
