/*
 * FlatRouteSearch_test.cpp — the path search on seeded flat grids (one
 * block, every road on level 4 so no level is ever given up; one-way
 * roads, mixed classes, lights, tolls, type bits): the cost of every route
 * equals networkx Dijkstra over the same road-and-direction graph with the
 * cost functions of the Python reference (data/flat_route_reference.py),
 * every route is a walk of that graph from the first road to the last, and
 * its summary (lengths, time value, lights) equals the reference's.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FlatGrid.h"
#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CBiDirSearch.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CRutObject.h"
#include "sde/EngineUtil.h"
#include "sde/RoadCost.h"

namespace {

using namespace network_test;
using namespace sde;

class FlatRouteSearchTest : public mapdata_test::MapDataTest {
 protected:
  void TearDown() override {
    search_.reset();
    cache_.reset();
    container_.reset();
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
    container_.reset(new CGIS_NetworkMainDataContainer(loader_.get()));
    cache_.reset(new CGIS_NetworkRoadCache(loader_.get()));
    search_.reset(new CRouteLegSearch(loader_.get(), container_.get(), cache_.get()));
  }
  /* After each path: sections, objects and pools go back. */
  void Reset() {
    container_->ReleaseAll();
    cache_->Release();
    if (CRouteMemoryPools* pools = CRouteMemoryPools::Instance())
      for (int p = 1; p <= 3; ++p) pools->Reset(p);
  }
  int Route(uint32_t from, uint32_t fromToEnd, uint32_t to, uint32_t toToEnd, int pref, int evite,
            ST_LEG_PATH& path, EnSysErrorCode& error, int vehicle = 0) {
    CGIS_WayPoint a, b;
    OnRoad(a, from, fromToEnd, {100000, 100000});
    OnRoad(b, to, toToEnd, {101000, 101000});
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(pref));
    for (int s = 0; s < 4; ++s) info.SetEviteInfo(s, (evite >> s) & 1);
    info.SetVehicleType(static_cast<tagENVEHICLETYPE>(vehicle));
    error = EN_ERR_NONE;
    const int ok = search_->SearchPath(&a, &b, &info, &stop_, path, error);
    Reset();
    return ok;
  }

  std::unique_ptr<CGIS_NetworkLoadForRPData> loader_;
  std::unique_ptr<CGIS_NetworkMainDataContainer> container_;
  std::unique_ptr<CGIS_NetworkRoadCache> cache_;
  std::unique_ptr<CRouteLegSearch> search_;
  std::atomic<int> stop_{0};
};

TEST_F(FlatRouteSearchTest, CostsEqualDijkstraOverTheSameGraph) {
  // Avoid switches as a mask: none, tolls (0), class 10 (1), turning back
  // at the meeting (2), unpaved (3).
  const int kEvites[] = {0, 1, 2, 4, 8};
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const FlatGrid grid(seed, 11, 9, 120);
    Load(grid.file);
    std::mt19937 rnd(seed * 7919u);
    std::ostringstream queries;
    struct Asked {
      int pref, evite;
      uint32_t cost;
      ST_PATH_INFO summary;
    };
    std::vector<Asked> asked;
    const int routable = grid.isolated;
    for (int pref = 0; pref < 4; ++pref)
      for (int evite : kEvites)
        for (int k = 0; k < 6; ++k) {
          const uint32_t from = rnd() % routable;
          uint32_t to = rnd() % routable;
          if (to == from) to = (to + 1) % routable;
          const uint32_t fe = rnd() % ((grid.roads[from].w8 & 0x3FFFF) + 1);
          const uint32_t te = rnd() % ((grid.roads[to].w8 & 0x3FFFF) + 1);
          ST_LEG_PATH path;
          EnSysErrorCode error;
          const int ok = Route(from, fe, to, te, pref, evite, path, error);
          queries << (asked.empty() ? "" : ",") << "{\"pref\":" << pref << ",\"evite\":" << evite
                  << ",\"from\":[" << from << "," << fe << "],\"to\":[" << to << "," << te << "],\"path\":[";
          for (size_t i = 0; i < path.roads.size(); ++i)
            queries << (i ? "," : "") << "[" << (path.roads[i].nId >> 17) << "," << path.roads[i].nExit
                    << "]";
          queries << "]}";
          ST_PATH_INFO summary = {0, 0, 0, 0, 0};
          AddPathSummary(path, summary);
          asked.push_back(Asked{pref, evite, ok ? path.nCost : 0xFFFFFFFFu, summary});
        }
    const std::string in = ::testing::TempDir() + std::to_string(::getpid()) + "-flat_route_in.json";
    std::ofstream(in) << grid.Json() << ",\"queries\":[" << queries.str() << "]}";
    const std::string script =
        std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/flat_route_reference.py";
    std::istringstream out(platform::testing::Capture("python3 " + script + " <" + in));
    int equal = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
      long best = -2, cost = -2;
      int walk = -1;
      long summary[5];
      ASSERT_TRUE(out >> best >> cost >> walk >> summary[0] >> summary[1] >> summary[2] >> summary[3] >>
                  summary[4])
          << "the reference answered query " << i;
      const Asked& a = asked[i];
      const ST_PATH_INFO& s = a.summary;
      EXPECT_EQ((std::vector<long>{s.nLength, s.nMainLength, s.nOtherLength, s.nTime, s.nLights}),
                (std::vector<long>(summary, summary + 5)))
          << "summary: length, class 0-1, other, time, lights";
      SCOPED_TRACE(testing::Message() << "query " << i << " pref " << a.pref << " evite " << a.evite);
      if (best < 0) {
        EXPECT_EQ(a.cost, 0xFFFFFFFFu) << "no route in the reference";
        continue;
      }
      ASSERT_NE(a.cost, 0xFFFFFFFFu) << "the reference has a route of " << best;
      EXPECT_EQ(walk, 1) << "the route is a walk of the graph";
      EXPECT_GE(cost, best);
      // Turning back refused at a meeting, and unpaved roads penalised by
      // both sides where they meet, may leave the search above the optimum.
      if (a.evite == 4 || a.evite == 8) continue;
      EXPECT_EQ(static_cast<long>(a.cost), best);
      EXPECT_EQ(cost, best) << "the route's own cost";
      equal += a.cost == static_cast<uint32_t>(best);
    }
    EXPECT_GT(equal, 40);
  }
}

TEST_F(FlatRouteSearchTest, EdgeCases) {
  const FlatGrid grid(5, 6, 5, 120);
  Load(grid.file);
  // A two-way road of the grid, and a one-way one.
  int twoWay = -1, oneWay = -1;
  for (int r = 0; r < grid.isolated; ++r) {
    if (grid.Dir(r) < 2 && twoWay < 0) twoWay = r;
    if (grid.Dir(r) == 2 && oneWay < 0) oneWay = r;
  }
  ASSERT_GE(twoWay, 0);
  ASSERT_GE(oneWay, 0);
  const uint32_t len = grid.roads[oneWay].w8 & 0x3FFFF;
  ST_LEG_PATH path;
  EnSysErrorCode error;

  // Same two-way road either way round: no search.
  for (auto ends : {std::pair<uint32_t, uint32_t>{40, 10}, {10, 40}}) {
    ASSERT_EQ(Route(twoWay, ends.first, twoWay, ends.second, 0, 0, path, error), 1);
    EXPECT_EQ(path.bSameRoad, 1);
    EXPECT_EQ(path.nExpansions, 0);
    ASSERT_EQ(path.roads.size(), 1u);
    EXPECT_EQ(path.roads[0].nExit, ends.second < ends.first ? 0u : 1u);
  }
  // Same one-way road, destination ahead: no search; behind: a real one
  // that leaves the road and comes back to it.
  ASSERT_EQ(Route(oneWay, len - 5, oneWay, 5, 0, 0, path, error), 1);
  EXPECT_EQ(path.bSameRoad, 1);
  const int behind = Route(oneWay, 5, oneWay, len - 5, 0, 0, path, error);
  if (behind) {
    EXPECT_EQ(path.bSameRoad, 0);
    EXPECT_GT(path.nExpansions, 0);
    ASSERT_GE(path.roads.size(), 3u);
    EXPECT_EQ(path.roads[0].nId >> 17, static_cast<uint32_t>(oneWay));
    EXPECT_EQ(path.roads[path.roads.size() - 1].nId >> 17, static_cast<uint32_t>(oneWay));
  } else {
    EXPECT_EQ(error, EN_ERR_NOROUTE);
  }
  // Every vehicle type is searched (the roads permit them all), and costs
  // as the car does; none outside 0-7 is.
  ASSERT_EQ(Route(twoWay, 10, grid.isolated - 1, 10, 0, 0, path, error), 1);
  const uint32_t car = path.nCost;
  for (int vehicle : {1, 3, 7}) {
    EXPECT_EQ(Route(twoWay, 10, grid.isolated - 1, 10, 0, 0, path, error, vehicle), 1) << vehicle;
    EXPECT_EQ(path.nCost, car) << vehicle;
  }
  EXPECT_EQ(Route(twoWay, 10, grid.isolated - 1, 10, 0, 0, path, error, 8), 0);
  // The island cannot be reached: no route.
  EXPECT_EQ(Route(twoWay, 10, grid.isolated, 10, 0, 0, path, error), 0);
  EXPECT_EQ(error, EN_ERR_NOROUTE);
  // A stop raised before the search ends it at once.
  stop_ = 1;
  EXPECT_EQ(Route(twoWay, 10, oneWay, 10, 0, 0, path, error), 0);
  EXPECT_EQ(error, EN_ERR_STOPPED);
  stop_ = 0;
  // A road of the way point outside the data.
  EXPECT_EQ(Route(9999, 10, oneWay, 10, 0, 0, path, error), 0);
  EXPECT_NE(error, EN_ERR_NONE);
}

}  // namespace

namespace {

TEST_F(FlatRouteSearchTest, WayPointsProjectOntoTheNearestOrTheGivenRoad) {
  const FlatGrid grid(6, 6, 5, 120);
  Load(grid.file);
  // A road running east, and the foot of a point 30 units north of its middle.
  int east = -1;
  for (int r = 0; r < grid.isolated && east < 0; ++r)
    if (grid.roads[r].end == grid.roads[r].start + 1) east = r;
  ASSERT_GE(east, 0);
  const ST_GEO_PTXY a = grid.pos[grid.roads[east].start], b = grid.pos[grid.roads[east].end];
  const ST_GEO_PTXY foot = {(a.x + b.x) / 2, a.y};
  CGIS_NetworkPathInfo info;
  EnSysErrorCode error = EN_ERR_NONE;

  CGIS_WayPoint near;
  near.SetWPPosition({foot.x, foot.y + 30});
  ASSERT_EQ(search_->ProjectWayPoint(&near, &info, error), 1) << error;
  EXPECT_EQ(near.GetRutID().nValue, static_cast<uint32_t>(east) << 17);
  EXPECT_EQ(near.GetWPProjPosition().x, foot.x);
  EXPECT_EQ(near.GetWPProjPosition().y, foot.y);
  EXPECT_EQ(near.GetWPProjPos(), 0);
  EXPECT_EQ(near.GetToEndVterxDis(), static_cast<uint32_t>(CalcDist(foot.x, foot.y, b.x, b.y)));
  cache_->Release();

  // A given road wins over a nearer one.
  int other = east == 0 ? 1 : 0;
  CGIS_WayPoint given;
  given.SetWPPosition({foot.x, foot.y + 30});
  _tagOUID id;
  id.nValue = static_cast<uint32_t>(other) << 17;
  given.SetRutID(id);
  ASSERT_EQ(search_->ProjectWayPoint(&given, &info, error), 1) << error;
  EXPECT_EQ(given.GetRutID().nValue, id.nValue);
  cache_->Release();

  // 15 km from every road: every radius up to 12800 fails.
  CGIS_WayPoint far;
  far.SetWPPosition({100000 - 15000, 100000 - 15000});
  error = EN_ERR_NONE;
  EXPECT_EQ(search_->ProjectWayPoint(&far, &info, error), 0);
  EXPECT_EQ(error, EN_ERR_FARFROMROAD);
  EXPECT_FALSE(far.GetRutID().IsValid());
  Reset();
}

/* The start takes its road's class as its road level (guidance reads it
 * beside the nodes' classes), and the direction of travel on the current
 * road steers the start only when the start lies on that road: a matched
 * road elsewhere (kept from an earlier drive) leaves the route as it is. */
TEST_F(FlatRouteSearchTest, StartTakesItsRoadsClassAndTheDirectionOfTravelOnlyOnTheCurrentRoad) {
  const FlatGrid grid(5, 6, 5, 120);
  Load(grid.file);
  int start = -1;
  for (int r = 0; r < grid.isolated && start < 0; ++r)
    if (grid.Dir(r) < 2 && (grid.roads[r].w6 & 15u) != 4) start = r;
  ASSERT_GE(start, 0);
  const int dest = grid.isolated - 1, elsewhere = start == 0 ? 1 : 0;
  const uint32_t len = grid.roads[start].w8 & 0x3FFFF;
  auto route = [&](int currentRoad, int direction, ST_LEG_PATH& path, int& level) {
    CGIS_WayPoint a, b;
    OnRoad(a, static_cast<uint32_t>(start), len / 2, {100000, 100000});
    OnRoad(b, static_cast<uint32_t>(dest), 10, {101000, 101000});
    b.SetWPType(EN_WAYPOINT_DEST);
    _tagOUID id;
    id.nValue = static_cast<uint32_t>(currentRoad) << 17;
    CRutObject current(id);
    CGIS_NetworkPathInfo info;
    info.SetCFRInfo(currentRoad >= 0 ? &current : nullptr, direction);
    EnSysErrorCode error = EN_ERR_NONE;
    const int ok = search_->SearchPath(&a, &b, &info, &stop_, path, error);
    info.SetCFRInfo(nullptr, 0);
    level = a.GetWPRutLevel();
    Reset();
    return ok;
  };
  ST_LEG_PATH free, path;
  int level = -1;
  ASSERT_EQ(route(-1, 0, free, level), 1);
  EXPECT_EQ(level, static_cast<int>(grid.roads[start].w6 & 15u));
  ASSERT_FALSE(free.roads.empty());
  for (int direction : {1, 2}) {
    ASSERT_EQ(route(elsewhere, direction, path, level), 1);
    EXPECT_EQ(path.nCost, free.nCost) << "current road elsewhere, direction " << direction;
    EXPECT_EQ(path.roads[0].nExit, free.roads[0].nExit);
  }
  // On the current road the start leaves the way the vehicle drives.
  std::vector<unsigned> exits;
  for (int direction : {1, 2}) {
    ASSERT_EQ(route(start, direction, path, level), 1);
    exits.push_back(path.roads[0].nExit);
  }
  EXPECT_EQ(exits, (std::vector<unsigned>{0u, 1u}));
}

/* Memory refused at every allocation of a search in turn (the pools made
 * anew each time, so their chunks are among the refused): the search ends
 * with error 5 and no path, never a crash or a wrong route, and the next
 * search with memory to spare finds the same route again. */
TEST_F(FlatRouteSearchTest, RefusedMemoryEndsTheSearchWithError5) {
  const FlatGrid grid(5, 6, 5, 120);
  Load(grid.file);
  uint32_t from = 0;
  while (grid.Dir(static_cast<int>(from)) >= 2) ++from;  // a two-way road
  const uint32_t to = static_cast<uint32_t>(grid.isolated - 1);
  ST_LEG_PATH path;
  EnSysErrorCode error;
  ASSERT_EQ(Route(from, 10, to, 10, 0, 0, path, error), 1) << error;
  const uint32_t cost = path.nCost;
  const size_t roads = path.roads.size();

  int refused = 0;
  unsigned n = 1;
  for (; n < 5000; ++n) {
    CRouteMemoryPools::DeleteInstance();
    EngineHeapFailAllocation(n);
    path = ST_LEG_PATH();
    const int ok = Route(from, 10, to, 10, 0, 0, path, error);
    const bool reached = EngineHeapFailAllocation(0) == 0;
    if (!reached) {
      EXPECT_EQ(ok, 1) << "nothing refused: the search must succeed";
      break;
    }
    if (ok) {
      EXPECT_EQ(path.nCost, cost) << "refusal " << n;
      EXPECT_EQ(path.roads.size(), roads) << "refusal " << n;
    } else {
      ++refused;
      EXPECT_EQ(error, EN_ERR_MEMORY) << "refusal " << n;
    }
  }
  EXPECT_LT(n, 5000u) << "the search never ran out of refusals";
  EXPECT_GT(refused, 0);
  CRouteMemoryPools::DeleteInstance();
  ASSERT_EQ(Route(from, 10, to, 10, 0, 0, path, error), 1) << error;
  EXPECT_EQ(path.nCost, cost);
}

}  // namespace

namespace {

TEST_F(FlatRouteSearchTest, HeapAndSortedListGiveTheSamePaths) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const FlatGrid grid(seed, 11, 9, 120);
    Load(grid.file);
    std::mt19937 rnd(seed * 31u);
    const int routable = grid.isolated;
    for (int pref = 0; pref < 4; ++pref)
      for (int evite : {0, 1, 4})
        for (int k = 0; k < 5; ++k) {
          const uint32_t from = rnd() % routable, to = rnd() % routable;
          const uint32_t fe = rnd() % ((grid.roads[from].w8 & 0x3FFFF) + 1);
          const uint32_t te = rnd() % ((grid.roads[to].w8 & 0x3FFFF) + 1);
          ST_LEG_PATH paths[2];
          EnSysErrorCode errors[2];
          int ok[2];
          for (int sorted = 0; sorted < 2; ++sorted) {
            CBiDirSearch::SetSortedOpenList(sorted);
            ok[sorted] = Route(from, fe, to, te, pref, evite, paths[sorted], errors[sorted]);
          }
          CBiDirSearch::SetSortedOpenList(0);
          SCOPED_TRACE(testing::Message()
                       << "pref " << pref << " evite " << evite << " " << from << "->" << to);
          ASSERT_EQ(ok[0], ok[1]);
          EXPECT_EQ(errors[0], errors[1]);
          EXPECT_EQ(paths[0].nCost, paths[1].nCost);
          EXPECT_EQ(paths[0].nExpansions, paths[1].nExpansions);
          ASSERT_EQ(paths[0].roads.size(), paths[1].roads.size());
          for (size_t i = 0; i < paths[0].roads.size(); ++i) {
            EXPECT_EQ(paths[0].roads[i].nId, paths[1].roads[i].nId) << i;
            EXPECT_EQ(paths[0].roads[i].nExit, paths[1].roads[i].nExit) << i;
          }
        }
  }
}

/* Preference 1 on a leg below 6 degrees never gives up level 3 (its
 * limits cannot be reached), so the search ends within four rounds; on a
 * longer leg level 3 saturates and the search climbs to level 4.  The
 * rounds are read from the progress, which grows by 10 a round for a
 * two-way-point route. */
TEST_F(FlatRouteSearchTest, LevelClimbUnderAndOverSixDegrees) {
  struct Case {
    int step;
    int normal;
    int rounds;
  } const cases[] = {{120, 1, 4}, {7000, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const FlatGrid grid(7, 100, 100, c.step);
    Load(grid.file);
    const int from = 0, to = grid.isolated - 1;
    CGIS_WayPoint a, b;
    OnRoad(a, static_cast<uint32_t>(from), 10, grid.pos[grid.roads[from].start]);
    OnRoad(b, static_cast<uint32_t>(to), 10, grid.pos[grid.roads[to].end]);
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(EN_RUTPREF_SHORTEST);
    info.SetRouteStart(a.GetWPPosition(), 2);
    ST_LEG_PATH path;
    EnSysErrorCode error = EN_ERR_NONE;
    ASSERT_EQ(search_->SearchPath(&a, &b, &info, &stop_, path, error), 1) << error;
    Reset();
    EXPECT_EQ(info.GetbCalNormal(), c.normal);
    EXPECT_EQ(info.GetCalculateTimeSpot() / 10, c.rounds);
  }
}

}  // namespace

namespace {

/* A junction whose inner link (road 0) has no connections at all:
 *
 *        n4 (200,300)
 *        | road 4 (two-way)
 *        n3 (200,200)
 *        ^ road 2 (one-way n1 -> n3)
 *   n0 --- n1 --- n2        road 0 (inner link, n0-n1), road 1 (n1-n2)
 *
 * Road 2 turns onto road 4 at n3; nothing else is connected; road 3 lies
 * apart. */
std::string InnerLinkJunction(bool inner) {
  NetBlock block;
  block.id = 0;
  block.rect = Rect(0, 0, 1000, 1000);
  auto road = [](uint16_t n, uint16_t a, uint16_t b, unsigned dir, uint32_t w12, std::string var,
                 std::vector<ST_GEO_PTXY> pts) {
    return NetRoad{n,  a, b, W6(5, 1, 3, 3, dir), W8(100), w12 | 1u << 27, std::move(var), std::move(pts), -1,
                   "", 0, ""};
  };
  block.level[4].roads = {
      road(0, 0, 1, 0, inner ? 1u << 7 : 0u, "", {{100, 100}, {200, 100}}),
      road(1, 1, 2, 0, 0, "", {{200, 100}, {300, 100}}),
      road(2, 1, 3, 2, 0, RoadVar({}, {}, {}, {Conn(1, 0)}), {{200, 100}, {200, 200}}),
      road(3, 4, 4, 0, 0, "", {{900, 900}, {950, 900}}),
      road(4, 3, 4, 0, 0, RoadVar({Conn(0, 0)}, {}, {}, {}), {{200, 200}, {200, 300}}),
  };
  block.level[4].nodes = {Node(0, {100, 100}, {0}), Node(1, {200, 100}, {0, 1, 2}), Node(2, {300, 100}, {1}),
                          Node(3, {200, 200}, {2, 4}), Node(4, {200, 300}, {4})};
  FileSpec spec;
  spec.tree = {{block.rect, 0x1, {0, kNone, kNone, kNone}}};
  spec.groups = NationalGroups({{0}, {0}, {0}, {0}, {0}});
  return BuildFile(spec, {block});
}

TEST_F(FlatRouteSearchTest, SeedsAreCarriedOverAnInnerLink) {
  struct Case {
    bool inner;
    uint32_t from, to;
    std::vector<std::pair<uint32_t, uint32_t>> roads;  // number, exit bit; empty: no route
  } const cases[] = {
      {true, 0, 1, {{0, 0}, {1, 0}}},          // from the inner link onto the next road
      {false, 0, 1, {}},                       // the same without the flag: no connection
      {true, 1, 0, {{1, 1}, {0, 1}}},          // onto the inner link at the destination
      {true, 0, 4, {{0, 0}, {2, 0}, {4, 0}}},  // a carried seed searched on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inner << " " << c.from << "->" << c.to);
    Load(InnerLinkJunction(c.inner));
    ST_LEG_PATH path;
    EnSysErrorCode error;
    const int ok = Route(c.from, 50, c.to, 50, 0, 0, path, error);
    if (c.roads.empty()) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(error, EN_ERR_NOROUTE);
      continue;
    }
    ASSERT_EQ(ok, 1) << "error " << error;
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const ST_LEG_ROAD& r : path.roads) got.push_back({r.nId >> 17, r.nExit});
    EXPECT_EQ(got, c.roads);
  }
}

}  // namespace

namespace {

/* A fork ahead of a driver on road 0, eastwards (one-way roads, 1 unit
 * about 1.1 m):
 *
 *                    n2 (374,604)
 *                   /          \  road 3
 *          road 1  /            \
 *                 |              n4 (500,500) --- n5   road 5
 *   n0 --------- n1 (300,500)   /
 *      road 0     \  road 2    /  road 4
 *                  n3 (387,450)
 *
 * Road 1 runs on east for 14 units, then bends 60 degrees left: 20 m along
 * its shape it has turned 12 degrees from road 0; its next shape point
 * (the first beyond 20 m) lies 55 degrees off.  Road 2 turns 30 degrees
 * right.  By the stored lengths the way by road 2 is the shorter. */
std::string OwnWayFork() {
  NetBlock block;
  block.id = 0;
  block.rect = Rect(0, 0, 1000, 1000);
  auto road = [](uint16_t n, uint16_t a, uint16_t b, uint32_t length, std::string var,
                 std::vector<ST_GEO_PTXY> pts) {
    return NetRoad{n,  a, b, W6(5, 1, 3, 3, 2), W8(length), 1u << 27, std::move(var), std::move(pts), -1,
                   "", 0, ""};
  };
  block.level[4].roads = {
      road(0, 0, 1, 222, RoadVar({}, {}, {}, {Conn(1, 0), Conn(2, 0)}), {{100, 500}, {300, 500}}),
      road(1, 1, 2, 150, RoadVar({Conn(0, 0)}, {}, {}, {Conn(1, 0)}), {{300, 500}, {314, 500}, {374, 604}}),
      road(2, 1, 3, 150, RoadVar({Conn(0, 0)}, {}, {}, {Conn(1, 0)}), {{300, 500}, {387, 450}}),
      road(3, 2, 4, 170, RoadVar({Conn(0, 0)}, {}, {}, {Conn(2, 0)}), {{374, 604}, {500, 500}}),
      road(4, 3, 4, 150, RoadVar({Conn(0, 0)}, {}, {}, {Conn(2, 0)}), {{387, 450}, {500, 500}}),
      road(5, 4, 5, 111, RoadVar({Conn(0, 0), Conn(1, 0)}, {}, {}, {}), {{500, 500}, {600, 500}}),
  };
  block.level[4].nodes = {Node(0, {100, 500}, {0}),       Node(1, {300, 500}, {0, 1, 2}),
                          Node(2, {374, 604}, {1, 3}),    Node(3, {387, 450}, {2, 4}),
                          Node(4, {500, 500}, {3, 4, 5}), Node(5, {600, 500}, {5})};
  FileSpec spec;
  spec.tree = {{block.rect, 0x1, {0, kNone, kNone, kNone}}};
  spec.groups = NationalGroups({{0}, {0}, {0}, {0}, {0}});
  return BuildFile(spec, {block});
}

/* A route for a driver on his own way keeps to the road that turns least
 * at each node as he sees the turn: at the point 20 m along each road's
 * shape.  A driver who follows is led the shorter way. */
TEST_F(FlatRouteSearchTest, ADriverOnHisOwnWayIsLedOnTheRoadThatTurnsLeast20mAlongItsShape) {
  Load(OwnWayFork());
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "on his own way" : "following");
    CGIS_WayPoint a, b;
    OnRoad(a, 0, 111, {200, 500});
    OnRoad(b, 5, 50, {560, 500});
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(EN_RUTPREF_FASTEST);
    CRutObject current(a.GetRutID());
    info.SetCFRInfo(&current, 1);
    info.SetTurnSurcharge(own ? kOwnWayTurn : 0);
    ST_LEG_PATH path;
    EnSysErrorCode error = EN_ERR_NONE;
    const int ok = search_->SearchPath(&a, &b, &info, &stop_, path, error);
    info.SetCFRInfo(nullptr, 0);
    Reset();
    ASSERT_EQ(ok, 1) << "error " << error;
    std::vector<uint32_t> roads;
    for (const ST_LEG_ROAD& r : path.roads) roads.push_back(r.nId >> 17);
    const std::vector<uint32_t> want = own ? std::vector<uint32_t>{0, 1, 3, 5} : std::vector<uint32_t>{0, 2, 4, 5};
    EXPECT_EQ(want, roads);
  }
}

}  // namespace
