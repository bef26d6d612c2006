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
 * the guidance along some of them against a walk of their points.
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
#include "sde/CSDEControler.h"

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

/* The routing tool over the same set: every preference of each pair in one
 * calculation.  The path starts with the start mark and ends with the
 * destination mark; the summary's length is the sum of the compiler's road
 * lengths over the road list; a road entered in the same block is entered
 * at a guidance node carrying its id, one entered from another block at a
 * plain point; the lengths between nodes and marks add up to the route's
 * length less the parts of the first and last road not driven. */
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
      EXPECT_EQ(path->GetPathInfo()->nLength, total);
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

}  // namespace
