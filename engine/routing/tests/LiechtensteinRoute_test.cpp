/*
 * LiechtensteinRoute_test.cpp — the path search over the compiled road
 * network of Liechtenstein: 250 seeded pairs of positions on routable roads
 * (CORVANE_ROUTE_PAIRS for more), every preference.  Every pair the reference can route gets a route; the
 * route is a walk of the compiler's graph (`mapmaker dump --graph`: one-way
 * roads and connection lists honoured, border pairs crossed); its cost,
 * recomputed by the Python reference (data/route_reference.py), is what
 * the search reports, never below networkx Dijkstra's optimum, within
 * 15 % of it for at least 95 % of the pairs and within 50 % for all (the
 * hierarchy gives up lower levels far from the way points).  The turn
 * lists of the routing tool's routes are held against the geometry, and
 * the guidance along some of them against a walk of their points.  The
 * figures a route shows (its length, through routecli too) are those of
 * the way driven along its points, and its prompts match the road's bends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "GuideWalk.h"
#include "LiechtensteinNetworkTest.h"
#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CRouteMng.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/RoadCost.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace sde;


class LiechtensteinRoute : public routetest::LiechtensteinNetworkTest {
 public:
  LiechtensteinRoute() : routetest::LiechtensteinNetworkTest("corvane-route-") {}

  /* The middle of a road's middle segment, or false. */
  bool PointOn(uint32_t id, ST_GEO_PTXY& at) {
    EnSysErrorCode error = EN_ERR_NONE;
    if (!cache_->EnsureRoad(static_cast<int>(id & 0x1FFFF), static_cast<int>(id >> 17), error)) return false;
    ST_NET_RUTOBJ* obj = cache_->GetRoadObject(id, error);
    if (!obj || obj->GetPointCount() < 2) return false;
    const int k = (obj->GetPointCount() - 1) / 2;
    const ST_GEO_PTXY a = obj->GetPoints()[k], b = obj->GetPoints()[k + 1];
    at = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    return true;
  }
  /* 2 × pairs positions on random roads of the dump (a smaller count
   * gives the first pairs of a larger one). */
  std::vector<ST_GEO_PTXY> SeededPoints(uint32_t seed, int pairs) {
    std::vector<uint32_t> ids;
    for (const json& r : graph_["roads"]) ids.push_back(r["id"].get<uint32_t>());
    std::mt19937 rnd(seed);
    std::vector<ST_GEO_PTXY> points;
    while (static_cast<int>(points.size()) < 2 * pairs) {
      ST_GEO_PTXY at;
      if (PointOn(ids[rnd() % ids.size()], at)) points.push_back(at);
    }
    cache_->Release();
    return points;
  }
  /* The routing tool calculates every preference from `from` to `to` into
   * `route` (its current route); false with the error when it finds none. */
  static bool CalcPair(CRouteMng* tool, CGIS_NetworkRoute* route, ST_GEO_PTXY from, ST_GEO_PTXY to,
                       EnSysErrorCode& error) {
    route->ReleaseAllPath();
    route->RemoveAllWp();
    for (int e = 0; e < 2; ++e) {
      CGIS_WayPoint* wp = tool->CreateWayPoint();
      wp->SetWPPosition(e ? to : from);
      wp->SetWPType(e ? EN_WAYPOINT_DEST : EN_WAYPOINT_START);
      if (!route->AddWayPoint(wp)) return false;
    }
    error = EN_ERR_NONE;
    return tool->CalcRoute(CRouteMng::CALC_ROUTE, nullptr, error) != 0;
  }
};

/* CORVANE_ROUTE_PAIRS sets the number of pairs (250 here; 1,000 for the
 * full check, about four times as long). */
int RoutePairs() {
  const char* env = std::getenv("CORVANE_ROUTE_PAIRS");
  return env && std::atoi(env) > 0 ? std::atoi(env) : 250;
}

TEST_F(LiechtensteinRoute, RoutesAreWalksNearTheOptimum) {
  ASSERT_GT(graph_["roads"].size(), 1000u);
  const int kPairs = RoutePairs();
  const std::vector<ST_GEO_PTXY> points = SeededPoints(40, kPairs);

  json queries = json::array();
  struct Got {
    int ok;
    EnSysErrorCode error;
    uint32_t cost;
  };
  std::vector<Got> got;
  std::atomic<int> stop{0};
  for (int k = 0; k < kPairs; ++k)
    for (int pref = 0; pref < 4; ++pref) {
      CGIS_WayPoint a, b;
      a.SetWPPosition(points[2 * k]);
      b.SetWPPosition(points[2 * k + 1]);
      b.SetWPType(EN_WAYPOINT_DEST);
      CGIS_NetworkPathInfo info;
      info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(pref));
      EnSysErrorCode error = EN_ERR_NONE;
      ASSERT_EQ(search_->ProjectWayPoint(&a, &info, error), 1) << error;
      ASSERT_EQ(search_->ProjectWayPoint(&b, &info, error), 1) << error;
      cache_->Release();
      ST_LEG_PATH path;
      const int ok = search_->SearchPath(&a, &b, &info, &stop, path, error);
      ResetPools();
      got.push_back(Got{ok, error, path.nCost});
      json p = json::array();
      for (size_t i = 0; i < path.roads.size(); ++i) p.push_back({path.roads[i].nId, path.roads[i].nExit});
      // A leg on one road needs no search: nothing to compare.
      if (path.bSameRoad) p = json::array();
      queries.push_back({{"pref", pref},
                         {"from", {a.GetRutID().nValue, a.GetToEndVterxDis()}},
                         {"to", {b.GetRutID().nValue, b.GetToEndVterxDis()}},
                         {"path", p},
                         {"same", path.bSameRoad}});
    }
  const std::string in = device_.base() + "/queries.json";
  std::ofstream(in) << queries.dump();
  const std::string script =
      std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/route_reference.py";
  std::istringstream out(platform::testing::Capture("python3 " + script + " " + dump_ + " <" + in));
  int routed = 0, near = 0, same = 0, optimal = 0;
  double worst = 1.0;
  for (size_t i = 0; i < got.size(); ++i) {
    long best = -2, cost = -2;
    ASSERT_TRUE(out >> best >> cost) << "the reference answered query " << i;
    SCOPED_TRACE(testing::Message() << "query " << i << ": " << queries[i].dump());
    if (queries[i]["same"].get<int>()) {
      ++same;
      continue;
    }
    if (best < 0) {
      EXPECT_EQ(got[i].ok, 0);
      continue;
    }
    ASSERT_EQ(got[i].ok, 1) << "error " << got[i].error << ", optimum " << best;
    ++routed;
    ASSERT_GE(cost, 0) << "the route is a walk of the graph";
    EXPECT_EQ(cost, static_cast<long>(got[i].cost)) << "the reported cost is the route's";
    EXPECT_GE(cost, best);
    EXPECT_LE(cost, best + best / 2);
    near += cost * 100 <= best * 115;
    optimal += cost == best;
    if (best > 0 && static_cast<double>(cost) / best > worst) worst = static_cast<double>(cost) / best;
  }
  std::printf("routes %d (same road %d): optimal %d, within 15 %% %d, worst ratio %.3f\n", routed, same,
              optimal, near, worst);
  EXPECT_GE(routed + same, static_cast<int>(got.size()) * 9 / 10) << "pairs on the main component";
  EXPECT_GE(near * 100, routed * 95);
}

/* A route for a vehicle driving on its road (a new route while driving:
 * the settings hold the road and the direction of travel): the start leaves
 * the way the vehicle drives, and a U-turn in the middle of a road (at a
 * node where the road goes on) costs 30 s more than its turn.  Over seeded
 * pairs, both directions of travel, fastest and economic: the cost the
 * search reports is what the reference (route_reference.py, "moving")
 * gives its road list, never below the reference's optimum.  Two places:
 * 20 m down the Feldkircher Strasse from the Planknerstrasse towards
 * Schaan, on the way to Nendeln, the route goes on ahead by the side road
 * (turning round at it saves too little); on the through road in Vaduz
 * (952223, 4713674 southwards), to the road just behind, it turns round
 * at the next node (the way on is long), but leads on ahead, turning round
 * nowhere (a dead end's turn included), once the driver drove past a
 * U-turn (every U-turn then costs kIgnoredUTurn more). */
TEST_F(LiechtensteinRoute, ANewRouteWhileDrivingTurnsRoundMidRoadOnlyWhereTheWayOnIsLong) {
  std::atomic<int> stop{0};
  struct Query {
    ST_GEO_PTXY from, to;
    int pref, direction;
    int ignored = 0;  // U-turns driven past
  };
  std::vector<Query> queries;
  const std::vector<ST_GEO_PTXY> points = SeededPoints(41, 40);
  for (size_t k = 0; k + 1 < points.size(); k += 2)
    for (int direction : {1, 2})
      for (int pref : {0, 3}) queries.push_back({points[k], points[k + 1], pref, direction});
  const size_t seeded = queries.size();
  const ST_GEO_PTXY feldkircher{951690, 4717066}, nendeln{954000, 4720200};
  const ST_GEO_PTXY vaduz{952221, 4713660}, behind{952230, 4713678};
  queries.push_back({feldkircher, nendeln, 0, 1});
  queries.push_back({vaduz, behind, 0, 1});
  queries.push_back({vaduz, behind, 0, 1, 1});

  json asked = json::array();
  std::vector<ST_LEG_PATH> paths(queries.size());
  for (size_t i = 0; i < queries.size(); ++i) {
    const Query& q = queries[i];
    CGIS_WayPoint a, b;
    a.SetWPPosition(q.from);
    b.SetWPPosition(q.to);
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(q.pref));
    EnSysErrorCode error = EN_ERR_NONE;
    ASSERT_EQ(search_->ProjectWayPoint(&a, &info, error), 1) << error;
    ASSERT_EQ(search_->ProjectWayPoint(&b, &info, error), 1) << error;
    cache_->Release();
    CRutObject current(a.GetRutID());
    info.SetCFRInfo(&current, q.direction);
    info.SetUTurnSurcharge(IgnoredUTurnCost(q.ignored));
    const int ok = search_->SearchPath(&a, &b, &info, &stop, paths[i], error);
    info.SetCFRInfo(nullptr, 0);
    ResetPools();
    ASSERT_EQ(ok, 1) << "query " << i << ", error " << error;
    json p = json::array();
    for (const ST_LEG_ROAD& r : paths[i].roads) p.push_back({r.nId, r.nExit});
    if (paths[i].bSameRoad) p = json::array();
    asked.push_back({{"pref", q.pref},
                     {"from", {a.GetRutID().nValue, a.GetToEndVterxDis()}},
                     {"to", {b.GetRutID().nValue, b.GetToEndVterxDis()}},
                     {"path", p},
                     {"moving", q.direction},
                     {"surcharge", IgnoredUTurnCost(q.ignored)},
                     {"same", paths[i].bSameRoad}});
  }
  const std::string in = device_.base() + "/moving.json";
  std::ofstream(in) << asked.dump();
  const std::string script =
      std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/route_reference.py";
  std::istringstream out(platform::testing::Capture("python3 " + script + " " + dump_ + " <" + in));
  int compared = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    long best = -2, cost = -2;
    ASSERT_TRUE(out >> best >> cost) << "the reference answered query " << i;
    SCOPED_TRACE(testing::Message() << "query " << i << ": " << asked[i].dump());
    // The two places are held to their way only: turning round to a
    // destination just behind, the search's sides may meet on the U-turn,
    // which then costs as a join (10 s less than entering), while the
    // reference joins at the last road.  The way on ahead, after a U-turn
    // driven past, turns round nowhere and is compared.
    if ((i >= seeded && i != seeded + 2) || asked[i]["same"].get<int>()) continue;
    ++compared;
    ASSERT_GE(cost, 0) << "the route is a walk of the graph";
    EXPECT_EQ(cost, static_cast<long>(paths[i].nCost)) << "the reported cost is the route's";
    EXPECT_GE(cost, best);
  }
  EXPECT_GE(compared, static_cast<int>(seeded) * 3 / 4);
  // Where the route turns back onto the road it came by.
  auto turnsRound = [](const ST_LEG_PATH& path) {
    for (size_t k = 1; k < path.roads.size(); ++k)
      if (path.roads[k].nId == path.roads[k - 1].nId) return true;
    return false;
  };
  const ST_LEG_PATH& ahead = paths[seeded];
  ASSERT_FALSE(ahead.roads.empty());
  EXPECT_EQ(0u, ahead.roads[0].nExit) << "leaves towards Schaan";
  EXPECT_FALSE(turnsRound(ahead)) << "on ahead by the side road";
  EXPECT_TRUE(turnsRound(paths[seeded + 1])) << "round at the next node";
  EXPECT_FALSE(turnsRound(paths[seeded + 2])) << "on ahead after a U-turn driven past";
  EXPECT_EQ(paths[seeded + 2].roads[0].nExit, paths[seeded + 1].roads[0].nExit) << "the way the vehicle drives";
}

/* Where a driver who left a route unfollowed is led: on the way he drives,
 * the road that turns least at each node as he sees it (measured 20 m
 * along each road's shape), turning off it only farther on; a driver who
 * follows is led the cheapest way.  Westwards south of Triesen, where a
 * driver set off against his route: the way on turns right at the first
 * junction (+97 degrees); his way goes left there (-64), left again at the
 * next (-79 against +100) and on round the block.  Westwards in Triesen,
 * 38 m short of a fork of +19 and -27 degrees where the way on turns left
 * (-94): his way is the +19 branch, due west (a chord to the roads' first
 * shape points beyond 20 m took the other branch).  The route never turns
 * round in mid-road. */
TEST_F(LiechtensteinRoute, ARouteForADriverOnHisOwnWayTurnsOffItAsLateAsItCan) {
  std::atomic<int> stop{0};
  const int westwards = 1;
  // The middles of the route's second and third roads, for a following
  // driver and for one on his own way.
  auto routed = [&](ST_GEO_PTXY from, ST_GEO_PTXY to, bool own, ST_GEO_PTXY& second, ST_GEO_PTXY& third) {
    CGIS_WayPoint a, b;
    a.SetWPPosition(from);
    b.SetWPPosition(to);
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(EN_RUTPREF_FASTEST);
    EnSysErrorCode error = EN_ERR_NONE;
    ASSERT_EQ(search_->ProjectWayPoint(&a, &info, error), 1) << error;
    ASSERT_EQ(search_->ProjectWayPoint(&b, &info, error), 1) << error;
    cache_->Release();
    CRutObject current(a.GetRutID());
    info.SetCFRInfo(&current, westwards);
    info.SetUTurnSurcharge(IgnoredUTurnCost(own ? 1 : 0));
    info.SetTurnSurcharge(own ? kOwnWayTurn : 0);
    ST_LEG_PATH path;
    const int ok = search_->SearchPath(&a, &b, &info, &stop, path, error);
    info.SetCFRInfo(nullptr, 0);
    ResetPools();
    ASSERT_EQ(ok, 1) << error;
    ASSERT_GE(path.roads.size(), 4u);
    EXPECT_EQ(a.GetRutID().nValue, path.roads[0].nId) << "sets out on the road it is on";
    for (size_t k = 1; k < path.roads.size(); ++k)
      EXPECT_NE(path.roads[k].nId, path.roads[k - 1].nId) << "turns round at road " << k;
    ASSERT_TRUE(PointOn(path.roads[1].nId, second));
    ASSERT_TRUE(PointOn(path.roads[2].nId, third));
  };
  ST_GEO_PTXY second[2], third[2];
  // South of Triesen: the road runs west at y 4708687; the right turn
  // leads north of it, the left ones south.
  for (const bool own : {false, true})
    ASSERT_NO_FATAL_FAILURE(routed({952755, 4708678}, {951745, 4714092}, own, second[own], third[own]));
  EXPECT_GT(second[0].y, 4708695) << "right at the first junction";
  EXPECT_LT(second[1].y, 4708687) << "left there on his own way";
  EXPECT_LT(third[1].y, second[1].y) << "and left again, on south";
  // In Triesen: the fork at 950963,4707312; the left turn leads back east
  // of it, the +19 branch on west at y 4707309.
  for (const bool own : {false, true})
    ASSERT_NO_FATAL_FAILURE(routed({950992, 4707331}, {952773, 4710652}, own, second[own], third[own]));
  EXPECT_GT(second[0].x, 950990) << "left at the fork";
  EXPECT_LT(second[1].x, 950960) << "on west on his own way";
  EXPECT_NEAR(second[1].y, 4707309, 10) << "by the branch that turns least";
}

/* The metres along a path's points. */
double PathMetres(CGIS_NetworkPath* path) {
  CGIS_Pathpoint** pts = path->GetPathPointList();
  double metres = 0;
  for (int i = 1; i < path->GetPathPointCount(); ++i) {
    const ST_GEO_PTXY a = pts[i - 1]->GetPathpointPosition(), b = pts[i]->GetPathpointPosition();
    metres += CalcDist(a.x, a.y, b.x, b.y);
  }
  return metres;
}

/* The routing tool over the same set: every preference of each pair in one
 * calculation.  The path starts with the start mark and ends with the
 * destination mark; a road entered in the same block is entered at a
 * guidance node carrying its id, one entered from another block at a plain
 * point; the summary's length and the lengths between nodes and marks are
 * the metres along the path's points, which lie between the compiler's
 * lengths of the roads driven whole and of all the roads listed. */
TEST_F(LiechtensteinRoute, PathsOfTheRoutingTool) {
  std::map<uint32_t, long> lengths;
  for (const json& r : graph_["roads"]) lengths[r["id"].get<uint32_t>()] = r["length"].get<long>();
  const int kPairs = 250;
  const std::vector<ST_GEO_PTXY> points = SeededPoints(4040, kPairs);
  CRouteMng* tool = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->IsNetworkLoaded(), 1);
  std::unique_ptr<CGIS_NetworkRoute> route(new CGIS_NetworkRoute);
  route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  tool->GetNetworkPathInfo()->SetIsMultiRoutePlan(1);
  tool->SetCurRoute(route.get());
  int routed = 0, noRoute = 0, crossings = 0;
  double worstGap = 0;
  for (int k = 0; k < kPairs; ++k) {
    SCOPED_TRACE(testing::Message() << "pair " << k);
    EnSysErrorCode error = EN_ERR_NONE;
    if (!CalcPair(tool, route.get(), points[2 * k], points[2 * k + 1], error)) {
      EXPECT_EQ(error, EN_ERR_NOROUTE) << "off the main component, nothing else";
      ++noRoute;
      continue;
    }
    ++routed;
    for (int pref = 0; pref < 4; ++pref) {
      SCOPED_TRACE(pref);
      CGIS_NetworkPath* path = &route->GetNetworkALLPath()[pref];
      ASSERT_EQ(path->GetPathEffective(), 1);
      const vector<ST_LEG_ROAD>& roads = tool->GetRoadList(pref);
      ASSERT_GE(roads.size(), 1u);
      long total = 0;
      for (const ST_LEG_ROAD& r : roads) total += lengths.at(r.nId);
      const double along = PathMetres(path);
      EXPECT_NEAR(path->GetPathInfo()->nLength, along, 1.0);
      std::vector<uint32_t> expected;  // roads entered at a guidance node
      for (size_t i = 1; i < roads.size(); ++i) {
        if ((roads[i].nId & 0x1FFFF) == (roads[i - 1].nId & 0x1FFFF))
          expected.push_back(roads[i].nId);
        else
          ++crossings;
      }
      CGIS_Pathpoint** pts = path->GetPathPointList();
      const int n = path->GetPathPointCount();
      ASSERT_GE(n, 2);
      EXPECT_EQ(pts[0]->GetPathpointType(), EN_PATHPT_START);
      EXPECT_EQ(pts[n - 1]->GetPathpointType(), EN_PATHPT_DEST);
      std::vector<uint32_t> nodes;
      double driven = 0;
      for (int i = 0; i < n; ++i) {
        const int type = pts[i]->GetPathpointType();
        if (i > 0 && i < n - 1) {
          EXPECT_TRUE(type == EN_PATHPT_SHAPE || type == EN_PATHPT_NODE) << i;
        }
        if (type == EN_PATHPT_NODE) {
          nodes.push_back(static_cast<CGIS_PathpointNode*>(pts[i])->GetRutID()->nValue);
          driven += static_cast<CGIS_PathpointNode*>(pts[i])->GetLenToPreNode();
        } else if (type != EN_PATHPT_SHAPE) {
          driven += static_cast<CGIS_PathpointMark*>(pts[i])->GetLenToPreNode();
        }
      }
      EXPECT_EQ(nodes, expected);
      EXPECT_NEAR(driven, along, 1.0);
      const double partial =
          roads.size() == 1 ? total : lengths.at(roads[0].nId) + lengths.at(roads.back().nId);
      const double low = total - partial, gap = driven > total ? driven - total
                                                : driven < low ? low - driven
                                                               : 0;
      if (gap > worstGap) worstGap = gap;
      EXPECT_LE(gap, 5 + 0.01 * total) << "driven " << driven << " of " << total;
    }
  }
  tool->SetCurRoute(nullptr);
  route.reset();
  std::printf("routed %d, no route %d, block crossings %d, worst length gap %.1f m\n", routed, noRoute,
              crossings, worstGap);
  EXPECT_GE(routed * 10, kPairs * 9) << "pairs on the main component";
  EXPECT_GT(crossings, 0) << "some routes cross a block border";
}

/* The side a prompt text names: 'L' for 左, 'R' for 右, 0 for neither,
 * '?' for both; the arrival's side suffix does not count. */
char TextSide(const wchar_t* text) {
  std::wstring t = text ? text : L"";
  const size_t suffix = t.find(L",位于");
  if (suffix != std::wstring::npos) t.resize(suffix);
  const bool left = t.find(L'左') != std::wstring::npos, right = t.find(L'右') != std::wstring::npos;
  return left && right ? '?' : left ? 'L' : right ? 'R' : 0;
}

/* A text holds no "%" beyond one distance "%s" (`distance`: the far and
 * mid texts) or none at all (the near text). */
bool PlaceholdersFilled(const wchar_t* text, bool distance) {
  std::wstring t = text;
  const size_t at = distance ? t.find(L"%s") : std::wstring::npos;
  if (at != std::wstring::npos) t.erase(at, 2);
  return t.find(L'%') == std::wstring::npos;
}

/* The turn lists of the routing tool's routes over the same pairs as
 * PathsOfTheRoutingTool (every preference: 1,000 routes).  Every entry has
 * its three texts, no placeholder left but the distance; each route ends
 * with its one arrival, at the destination; the side a turn text names
 * agrees with the sign of the turn angle that data/turn_angles.py measures
 * on the path's points at the manoeuvre for at least 99 % of the sided
 * turns (the others are printed).  CORVANE_TURN_ROUTES sets the number of
 * routes (default 200, the first pairs; 1000 is the full check).
 * The guidance tool then follows the routes of the first pairs, a matched
 * fix on every segment: its guide node, first node ahead, distances and
 * times are those of data/guide_walk.py's walk of the same points. */
TEST_F(LiechtensteinRoute, TurnListsAndGuidanceOfRealRoutes) {
  int routes = 200;
  // The guidance runs along every preference of the first pairs.
  const int kGuidedPairs = 6;
  json walks = json::array();
  std::vector<std::vector<double>> guided;
  if (const char* env = std::getenv("CORVANE_TURN_ROUTES")) routes = std::max(4, std::atoi(env));
  const int pairs = std::min(250, (routes + 3) / 4);
  const std::vector<ST_GEO_PTXY> points = SeededPoints(4040, pairs);
  CRouteMng* tool = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
  ASSERT_NE(tool, nullptr);
  std::unique_ptr<CGIS_NetworkRoute> route(new CGIS_NetworkRoute);
  route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  tool->GetNetworkPathInfo()->SetIsMultiRoutePlan(1);
  tool->SetCurRoute(route.get());

  struct Turn {
    int pair, pref, index, kind;
    char side;
    std::string text;
  };
  std::vector<Turn> turns;
  json measured = json::array();
  int routed = 0, entries = 0;
  for (int k = 0; k < pairs; ++k) {
    SCOPED_TRACE(testing::Message() << "pair " << k);
    EnSysErrorCode error = EN_ERR_NONE;
    if (!CalcPair(tool, route.get(), points[2 * k], points[2 * k + 1], error)) {
      EXPECT_EQ(error, EN_ERR_NOROUTE);
      continue;
    }
    for (int pref = 0; pref < 4; ++pref) {
      SCOPED_TRACE(testing::Message() << "preference " << pref);
      ++routed;
      CGIS_NetworkPath* path = &route->GetNetworkALLPath()[pref];
      CGIS_Pathpoint** pts = path->GetPathPointList();
      const int n = path->GetPathPointCount();
      ST_TURN_INFO** list = path->GetTurnInfoList();
      const int count = path->GetTurnInfoCount();
      ASSERT_GE(count, 1);
      entries += count;
      json geometry = json::array(), indexes = json::array();
      for (int i = 0; i < n; ++i) geometry.push_back({pts[i]->GetPathpointPosition().x, pts[i]->GetPathpointPosition().y});
      int arrivals = 0;
      for (int t = 0; t < count; ++t) {
        const ST_TURN_INFO& e = *list[t];
        SCOPED_TRACE(testing::Message() << "entry " << t << " at point " << e.nIndex << " of " << n);
        ASSERT_TRUE(e.pFarText && e.pMidText && e.pNearText);
        EXPECT_TRUE(*e.pFarText && *e.pMidText && *e.pNearText);
        const std::string near = platform::WideToUtf8(e.pNearText);
        EXPECT_TRUE(PlaceholdersFilled(e.pFarText, true)) << platform::WideToUtf8(e.pFarText);
        EXPECT_TRUE(PlaceholdersFilled(e.pMidText, true)) << platform::WideToUtf8(e.pMidText);
        EXPECT_TRUE(PlaceholdersFilled(e.pNearText, false)) << near;
        const char side = TextSide(e.pNearText);
        EXPECT_NE(side, '?') << near;
        EXPECT_EQ(TextSide(e.pFarText), side) << "far and near name the same side";
        EXPECT_EQ(TextSide(e.pMidText), side) << "mid and near name the same side";
        if (e.byKind == 5) {
          ++arrivals;
          EXPECT_EQ(t, count - 1) << "the arrival is the last entry";
          EXPECT_EQ(e.nIndex, n - 1) << "at the destination";
        }
        if (side == 'L' || side == 'R') {
          turns.push_back(Turn{k, pref, e.nIndex, e.byKind, side, near});
          indexes.push_back(e.nIndex);
        }
      }
      EXPECT_EQ(arrivals, 1);
      measured.push_back({{"points", geometry}, {"turns", indexes}});
      if (k < kGuidedPairs) {
        const tagENROUTEPREFERENCE was = route->GetActivePath();
        route->SetActivePath(static_cast<tagENROUTEPREFERENCE>(pref));
        guidetest::DriveGuidance(route.get(), guidetest::SegmentFixes(route.get()), walks, guided);
        route->SetActivePath(was);
      }
    }
  }
  tool->SetCurRoute(nullptr);
  route.reset();

  const std::string in = device_.base() + "/turns.json";
  std::ofstream(in) << measured.dump();
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/turn_angles.py";
  std::istringstream out(platform::testing::Capture("/usr/bin/python3 " + script + " <" + in));
  int agree = 0;
  std::vector<std::string> others;
  for (const Turn& t : turns) {
    std::string angle;
    ASSERT_TRUE(out >> angle) << "an angle for every turn";
    const double a = angle == "none" ? 0 : std::atof(angle.c_str());
    if ((t.side == 'L' && a > 0) || (t.side == 'R' && a < 0)) {
      ++agree;
      continue;
    }
    std::ostringstream line;
    line << "pair " << t.pair << " preference " << t.pref << " point " << t.index << " kind " << t.kind << ": \""
         << t.text << "\" angle " << angle;
    others.push_back(line.str());
  }
  std::printf("routes %d, entries %d, sided turns %zu, side agrees with the angle %d\n", routed, entries,
              turns.size(), agree);
  for (const std::string& o : others) std::printf("  disagrees: %s\n", o.c_str());
  EXPECT_GE(routed * 10, pairs * 4 * 9) << "pairs on the main component";
  EXPECT_GE(agree * 100, static_cast<int>(turns.size()) * 99);

  // Guidance along the first pairs' routes against the walk.
  int timed = 0;
  const int compared =
      guidetest::ExpectGuidanceMatchesWalk(walks, guided, device_.base() + "/walks.json", &timed);
  std::printf("guided fixes %zu, compared %d (with times %d)\n", guided.size(), compared, timed);
  EXPECT_GT(compared, 500) << "the guidance ran along the routes";
}


/* The turn of a path at point `index`, over `metres` of the roads before
 * and after it: the direction from the point that far back to the point,
 * and from the point to the point that far ahead (interpolated; no farther
 * than the next node or mark either way, so over a short road only that
 * road), in a flat frame; degrees, positive left.  NaN where a way point
 * cuts the stretch short: the road goes on beyond it, the path does not. */
double Bend(CGIS_Pathpoint** pts, int n, int index, double metres) {
  bool cut = false;
  auto along = [&](int step) {
    const ST_GEO_PTXY here = pts[index]->GetPathpointPosition();
    ST_GEO_PTXY last = here;
    double left = metres;
    for (int i = index + step; i >= 0 && i < n; i += step) {
      const ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
      const double d = CalcDist(last.x, last.y, p.x, p.y);
      if (d >= left && d > 0) {
        const double t = left / d;
        return std::make_pair(last.x + (p.x - last.x) * t, last.y + (p.y - last.y) * t);
      }
      left -= d;
      last = p;
      const int type = pts[i]->GetPathpointType();
      cut |= type != EN_PATHPT_SHAPE && type != EN_PATHPT_NODE;
      if (type != EN_PATHPT_SHAPE) break;
    }
    return std::make_pair(static_cast<double>(last.x), static_cast<double>(last.y));
  };
  const ST_GEO_PTXY c = pts[index]->GetPathpointPosition();
  const double k = std::cos(c.y * 1e-5 * M_PI / 180);
  const auto [bx, by] = along(-1);
  const auto [ax, ay] = along(1);
  if (cut) return std::nan("");
  const double ix = (c.x - bx) * k, iy = c.y - by, ox = (ax - c.x) * k, oy = ay - c.y;
  return std::atan2(ix * oy - iy * ox, ix * ox + iy * oy) * 180 / M_PI;
}

// The guidance's limit between straight on and a turn (degrees), and the
// stretch of road over which the map compiler measures a connection.
constexpr double kStraight = 30, kStretch = 20;

/* The turn list's faults on one route: a turn word ("转" with a side) at a
 * bend the compiler calls straight, a manoeuvre other than the arrival at
 * the destination, or not one arrival as the last entry.  One line each. */
std::vector<std::string> TurnFaults(CGIS_NetworkPath* path) {
  std::vector<std::string> faults;
  CGIS_Pathpoint** pts = path->GetPathPointList();
  const int n = path->GetPathPointCount();
  const ST_GEO_PTXY dest = pts[n - 1]->GetPathpointPosition();
  ST_TURN_INFO** list = path->GetTurnInfoList();
  const int count = path->GetTurnInfoCount();
  int arrivals = 0;
  for (int t = 0; t < count; ++t) {
    const ST_TURN_INFO& e = *list[t];
    const std::string near = e.pNearText ? platform::WideToUtf8(e.pNearText) : "";
    std::ostringstream at;
    at << "entry " << t << " at point " << e.nIndex << " of " << n << " \"" << near << "\"";
    if (e.byKind == 5) {
      ++arrivals;
      if (t != count - 1) faults.push_back(at.str() + ": an arrival before the end");
      continue;
    }
    if (e.nIndex < 0 || e.nIndex >= n) continue;
    const ST_GEO_PTXY p = pts[e.nIndex]->GetPathpointPosition();
    if (CalcDist(p.x, p.y, dest.x, dest.y) < 1.0) faults.push_back(at.str() + ": a manoeuvre at the destination");
    const char side = TextSide(e.pNearText);
    if ((side == 'L' || side == 'R') && near.find("转") != std::string::npos) {
      const double bend = Bend(pts, n, e.nIndex, kStretch);
      // A little below the limit: the compiler measures on the roads'
      // own points, before the path's are cut to the way points.
      if (!std::isnan(bend) && std::fabs(bend) < kStraight - 5) {
        std::ostringstream f;
        f << at.str() << ": a turn at a bend of " << bend << " degrees";
        faults.push_back(f.str());
      }
    }
  }
  if (arrivals != 1) faults.push_back("arrivals: " + std::to_string(arrivals));
  return faults;
}

class RouteFigures : public LiechtensteinRoute {
 public:
  void SetUp() override {
    LiechtensteinRoute::SetUp();
    if (HasFatalFailure()) return;
    tool_ = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
    ASSERT_NE(tool_, nullptr);
    route_.reset(new CGIS_NetworkRoute);
    route_->SetNetworkPathInfo(tool_->GetNetworkPathInfo());
    tool_->GetNetworkPathInfo()->SetIsMultiRoutePlan(0);
    tool_->GetNetworkPathInfo()->SetRoutePreference(EN_RUTPREF_SHORTEST);
    tool_->SetCurRoute(route_.get());
  }
  void TearDown() override {
    if (tool_) tool_->SetCurRoute(nullptr);
    route_.reset();
    LiechtensteinRoute::TearDown();
  }
  /* The shortest route's path, or null. */
  CGIS_NetworkPath* Shortest(ST_GEO_PTXY from, ST_GEO_PTXY to) {
    EnSysErrorCode error = EN_ERR_NONE;
    if (!CalcPair(tool_, route_.get(), from, to, error)) return nullptr;
    return route_->GetNetworkPath();
  }
  /* routecli with `args` over the fixture's device root: exit status and
   * everything it wrote. */
  int Routecli(const std::string& args, std::string& out) {
    const int rc = platform::testing::RunCommand(std::string(CORVANE_BIN_DIR) + "/routecli --device-root " +
                                                     device_.root() + " " + args,
                                                 &out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  CRouteMng* tool_ = nullptr;
  std::unique_ptr<CGIS_NetworkRoute> route_;
};

/* Routes of known places, shortest setting: the length shown is the way
 * driven along the points (no more of the first and last road), the turn
 * list has no turn at a straight road's bend and no manoeuvre at the
 * destination, and a destination beside a one-way roundabout is reached
 * without lapping it. */
TEST_F(RouteFigures, KnownPlaces) {
  // A road with three or more points, driven from the middle of its first
  // segment to the middle of its last one.
  std::vector<ST_GEO_PTXY> road;
  for (const json& r : graph_["roads"]) {
    EnSysErrorCode error = EN_ERR_NONE;
    const uint32_t id = r["id"].get<uint32_t>();
    if (r["length"].get<int>() < 150 || !cache_->EnsureRoad(static_cast<int>(id & 0x1FFFF), static_cast<int>(id >> 17), error))
      continue;
    ST_NET_RUTOBJ* obj = cache_->GetRoadObject(id, error);
    if (obj && obj->GetPointCount() >= 4) {
      road.assign(obj->GetPoints(), obj->GetPoints() + obj->GetPointCount());
      break;
    }
  }
  cache_->Release();
  ASSERT_GE(road.size(), 4u);
  auto middle = [](ST_GEO_PTXY a, ST_GEO_PTXY b) { return ST_GEO_PTXY{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const ST_GEO_PTXY first = middle(road[0], road[1]), last = middle(road[road.size() - 2], road.back());
  double inside = CalcDist(first.x, first.y, road[1].x, road[1].y) +
                  CalcDist(road[road.size() - 2].x, road[road.size() - 2].y, last.x, last.y);
  for (size_t i = 2; i + 1 < road.size(); ++i) inside += CalcDist(road[i - 1].x, road[i - 1].y, road[i].x, road[i].y);

  // A junction on a longer route, as a destination of its own.
  CGIS_NetworkPath* longer = Shortest({952100, 4714000}, {950300, 4716500});
  ASSERT_NE(longer, nullptr);
  std::vector<ST_GEO_PTXY> junctions;
  for (int i = 0; i < longer->GetPathPointCount(); ++i)
    if (longer->GetPathPointList()[i]->GetPathpointType() == EN_PATHPT_NODE)
      junctions.push_back(longer->GetPathPointList()[i]->GetPathpointPosition());
  ASSERT_GE(junctions.size(), 3u);

  // A destination on the junction where the route's last road is entered:
  // the route ends there, with no manoeuvre into that road.  The premise,
  // checked on the road list: the destination lies within a metre of the
  // last road's entry.  A junction of the longer route, or a point a unit
  // beside it (so the destination takes a road the route does not arrive
  // by), that the shortest route reaches so.
  auto entersLastRoadAt = [&](ST_GEO_PTXY to) {
    CGIS_NetworkPath* path = Shortest({952100, 4714000}, to);
    const vector<ST_LEG_ROAD>& roads = tool_->GetRoadList(EN_RUTPREF_SHORTEST);
    if (!path || roads.empty()) return false;
    const uint32_t id = roads.back().nId;
    EnSysErrorCode error = EN_ERR_NONE;
    ST_NET_RUTOBJ* obj = cache_->EnsureRoad(static_cast<int>(id & 0x1FFFF), static_cast<int>(id >> 17), error)
                             ? cache_->GetRoadObject(id, error)
                             : nullptr;
    bool at = false;
    if (obj && obj->GetPointCount() >= 2) {
      const ST_GEO_PTXY entry = roads.back().nExit ? obj->GetPoints()[obj->GetPointCount() - 1] : obj->GetPoints()[0];
      const ST_GEO_PTXY dest = path->GetPathPointList()[path->GetPathPointCount() - 1]->GetPathpointPosition();
      at = CalcDist(entry.x, entry.y, dest.x, dest.y) < 1.0;
    }
    cache_->Release();
    return at;
  };
  ST_GEO_PTXY entered = {0, 0};
  bool found = false;
  for (size_t j = 1; j < junctions.size() && !found; ++j)
    for (const ST_GEO_PTXY d : {ST_GEO_PTXY{0, 0}, ST_GEO_PTXY{1, 0}, ST_GEO_PTXY{-1, 0}, ST_GEO_PTXY{0, 1},
                                ST_GEO_PTXY{0, -1}}) {
      entered = {junctions[j].x + d.x, junctions[j].y + d.y};
      if ((found = entersLastRoadAt(entered))) break;
    }
  ASSERT_TRUE(found) << "no destination where the last road is entered";

  struct Case {
    const char* what;
    ST_GEO_PTXY from, to;
    double length;  // metres shown; < 0: not checked
  };
  const Case cases[] = {
      {"along the Gässle, straight on", {952585, 4710641}, {952709, 4710634}, -1},
      {"along the Gässle, the other way", {952709, 4710634}, {952585, 4710641}, -1},
      {"to a node of a one-way roundabout", {950273, 4721075}, {950250, 4721085}, -1},
      {"from a point to itself", {952585, 4710641}, {952585, 4710641}, 0},
      {"inside one road", first, last, inside},
      {"to a junction", {952100, 4714000}, junctions[junctions.size() / 2], -1},
      {"to another junction", {952100, 4714000}, junctions[1], -1},
      {"to the junction where the last road is entered", {952100, 4714000}, entered, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGIS_NetworkPath* path = Shortest(c.from, c.to);
    ASSERT_NE(path, nullptr);
    const double along = PathMetres(path);
    EXPECT_NEAR(path->GetPathInfo()->nLength, along, 1.0);
    if (c.length >= 0) {
      EXPECT_NEAR(path->GetPathInfo()->nLength, c.length, 1.0);
    }
    for (const std::string& f : TurnFaults(path)) ADD_FAILURE() << f;
    if (std::string(c.what).rfind("along the Gässle", 0) == 0) {
      EXPECT_EQ(path->GetTurnInfoCount(), 1) << "the arrival alone";
    }
    if (std::string(c.what) == "to a node of a one-way roundabout") {
      EXPECT_LT(along, 100.0) << "no lap of the roundabout (85 m the way round it)";
    }
  }
}

/* 200 seeded positions anywhere in the country's extent, routed shortest
 * by routecli: the length printed is the way along the points printed and
 * the sum of their lengths, each within a metre, and every position's snap
 * distance is given.  The same pairs through the routing tool: no turn
 * word at a bend below the straight limit, no manoeuvre at a destination,
 * one arrival at the end. */
TEST_F(RouteFigures, RandomPairs) {
  const int kPairs = 200;
  std::mt19937 rnd(9595);
  std::uniform_int_distribution<int> x(947500, 962000), y(4705500, 4726500);
  std::vector<std::pair<ST_GEO_PTXY, ST_GEO_PTXY>> pairs;
  std::ostringstream file;
  for (int k = 0; k < kPairs; ++k) {
    const ST_GEO_PTXY a{x(rnd), y(rnd)}, b{x(rnd), y(rnd)};
    pairs.push_back({a, b});
    file << a.x << " " << a.y << " " << b.x << " " << b.y << "\n";
  }
  device_.Put("pairs.txt", file.str());
  std::string said;
  const int status =
      Routecli("--pref 1 --json --points --pairs " + device_.Host("pairs.txt") + " >" + device_.Host("out.json"), said);
  EXPECT_TRUE(status == 0 || status == 1) << said;
  std::istringstream lines(device_.Read("out.json"));
  std::string line;
  int routed = 0, answered = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '{') continue;
    const json r = json::parse(line, nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << line;
    SCOPED_TRACE(testing::Message() << "route " << answered);
    ++answered;
    if (r["ok"].get<int>() != 1) continue;
    ++routed;
    double along = 0, lens = 0;
    const json& points = r["points"];
    for (size_t i = 0; i < points.size(); ++i) {
      lens += points[i][4].get<double>();
      if (i == 0) continue;
      along += CalcDist(points[i - 1][1].get<double>(), points[i - 1][2].get<double>(), points[i][1].get<double>(),
                        points[i][2].get<double>());
    }
    const double length = r["length"].get<double>();
    EXPECT_NEAR(length, along, 1.0) << "length and the way along the points";
    EXPECT_NEAR(length, lens, 1.0) << "length and the points' lengths";
    ASSERT_EQ(r["snap"].size(), 2u);
    EXPECT_EQ(r.contains("warning"), r["snap"][0].get<double>() > 500 || r["snap"][1].get<double>() > 500);
  }
  EXPECT_EQ(answered, kPairs);
  EXPECT_GE(routed, kPairs * 3 / 4);

  int faults = 0, checked = 0;
  for (int k = 0; k < kPairs; ++k) {
    CGIS_NetworkPath* path = Shortest(pairs[k].first, pairs[k].second);
    if (!path) continue;
    ++checked;
    for (const std::string& f : TurnFaults(path)) {
      ++faults;
      ADD_FAILURE() << "pair " << k << ": " << f;
    }
  }
  std::printf("routecli routed %d of %d; turn lists checked %d, faults %d\n", routed, answered, checked, faults);
  EXPECT_EQ(checked, routed);
}

/* routecli refuses what it cannot route: positions beyond the map units'
 * range, a device root that does not exist (never made), bad lines of a
 * pairs file (each named, the good ones still routed, exit status 1); a
 * position far outside the map is routed with its snap distance and a
 * warning. */
TEST_F(RouteFigures, RoutecliInput) {
  device_.Put("pairs.txt",
              "952585 4710641 952709 4710634\n"
              "952585 4710641 952709\n"
              "4294967296952100 4710641 952709 4710634\n"
              "\n"
              "# a comment\n"
              "952709 4710634 952585 4710641\n");
  const std::string missing = device_.base() + "/no-such-root";
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"4294967296952100,4714000 950300,4716500", 2, {"not a position"}},
      {"952100,4714000 950300,99999999999", 2, {"not a position"}},
      {"--pref 99999999999 952100,4714000 950300,4716500", 2, {"usage"}},
      {"--pairs " + device_.Host("pairs.txt"), 1, {"pairs.txt:2:", "pairs.txt:3:", "\"ok\":1"}},
      {"952100,4714000 940000,4716500", 0, {"\"snap\":[", "\"warning\":", "m from the nearest road"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Routecli("--json " + c.args, out), c.status) << out;
    for (const std::string& s : c.said) EXPECT_NE(out.find(s), std::string::npos) << s << " in\n" << out;
  }
  std::string out;
  const int rc = platform::testing::RunCommand(std::string(CORVANE_BIN_DIR) + "/routecli --device-root " + missing +
                                                   " 952100,4714000 950300,4716500",
                                               &out);
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2) << out;
  EXPECT_NE(out.find("does not exist"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(missing)) << "never made";
  // The pairs file's two good lines are both routed.
  Routecli("--json --pairs " + device_.Host("pairs.txt"), out);
  size_t routes = 0;
  for (size_t at = out.find("\"ok\":1"); at != std::string::npos; at = out.find("\"ok\":1", at + 1)) ++routes;
  EXPECT_EQ(routes, 2u);
}

}  // namespace
