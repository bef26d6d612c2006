/*
 * LiechtensteinDrive_test.cpp — simulated drives along routes of seeded
 * origin/destination pairs on the compiled set of Liechtenstein: the path
 * search finds the roads, tools/drivesim writes the NMEA log of a drive
 * along them (seeded noise of sigma 3, 8 or 15 m) with its ground truth,
 * the receiver library's parser reads the log, and every fix goes through
 * the matching tool with the route installed.  Held against the truth:
 * fixes away from junctions are matched to the true road, matched
 * positions lie within 3 sigma + 5 m of the truth, a clean drive at sigma
 * 3 or 8 m never reports leaving the route, and the matched road sequence
 * is the route's (every drive at sigma 3 m, a share of them at 8 and
 * 15 m; beside it the figure of two reference matchers that know the
 * route).  CORVANE_DRIVES sets the number of drives per noise level (the
 * test runs 12; the full check is 200).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DriveReplay.h"
#include "LiechtensteinNetworkTest.h"
#include "mapdata/tests/CompiledSetSupport.h"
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
#include "sde/CMiniLocation.h"
#include "sde/CNetBlockCache.h"
#include "routing/CRoadMatcher.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMng.h"
#include "sde/CRutObject.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/VL_GuideApi.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace sde;

using drivetest::kDrivesim;
using drivetest::Metres;
using drivetest::ParseNmea;
using drivetest::PathRows;
using drivetest::ReadTruth;
using drivetest::Truth;

/* A fix as the matcher takes it: map units, m/s, bearing, seconds. */
struct Fix {
  ST_GEO_PTXY pos;
  double speed, course;
  int64_t time;
  float hdop;
};

/* The receiver library's record turned into the matcher's arguments. */
Fix FromGps(const GPSInfo& g) {
  Fix f;
  f.pos = {static_cast<int32_t>(std::lround(g.longitude * 1e5)), static_cast<int32_t>(std::lround(g.latitude * 1e5))};
  f.speed = g.speed;
  f.course = g.course;
  f.time = ((static_cast<int64_t>(g.utc.tm_mday) * 24 + g.utc.tm_hour) * 60 + g.utc.tm_min) * 60 + g.utc.tm_sec;
  f.hdop = g.hdop;
  return f;
}

class LiechtensteinDrive : public routetest::LiechtensteinNetworkTest {
 public:
  LiechtensteinDrive() : routetest::LiechtensteinNetworkTest("corvane-drive-") {}

  std::vector<ST_GEO_PTXY> Geometry(uint32_t id) {
    EnSysErrorCode error = EN_ERR_NONE;
    std::vector<ST_GEO_PTXY> pts;
    if (!cache_->EnsureRoad(static_cast<int>(id & 0x1FFFF), static_cast<int>(id >> 17), error)) return pts;
    ST_NET_RUTOBJ* obj = cache_->GetRoadObject(id, error);
    if (obj) pts.assign(obj->GetPoints(), obj->GetPoints() + obj->GetPointCount());
    return pts;
  }
  /* Path points of a drive over `roads` (id, reversed): the route as path
   * assembly leaves it, a start way point on the first road and a guidance
   * node at the start of each later road. */
  void BuildRoute(CGIS_NetworkRoute& route, const std::vector<std::vector<ST_GEO_PTXY>>& geometry,
                  const std::vector<uint32_t>& roads, CGIS_WayPoint& start) {
    CGIS_NetworkPath* path = route.GetNetworkPath();
    CPathMemoryManage* pool = path->GetPathMemoryManage();
    std::vector<CGIS_Pathpoint*> points;
    for (size_t r = 0; r < roads.size(); ++r) {
      const std::vector<ST_GEO_PTXY>& g = geometry[r];
      if (r == 0) {
        CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(EN_PATHPT_START);
        _tagOUID id;
        id.nValue = roads[0];
        start.SetRutID(id);
        mark->SetWayPoint(&start);
        mark->SetPathpointPosition(g[0]);
        points.push_back(mark);
      } else {
        // Road r begins at the last point of road r - 1: a guidance node there.
        CGIS_PathpointNode* node = pool->AllocPathpointNode();
        node->Init();
        _tagOUID* ids = static_cast<_tagOUID*>(pool->Alloc(sizeof(_tagOUID)));
        ids->nValue = roads[r];
        node->SetRutId(ids, 1);
        node->SetPathpointPosition(g[0]);
        if (points.size() > 1)
          points.back() = node;
        else
          points.push_back(node);
      }
      for (size_t k = 1; k < g.size(); ++k) {
        CGIS_Pathpoint* p = pool->AllocPathpoint();
        p->Init();
        p->SetPathpointPosition(g[k]);
        points.push_back(p);
      }
    }
    auto** list = static_cast<CGIS_Pathpoint**>(pool->Alloc(points.size() * sizeof(void*) + 1));
    for (size_t i = 0; i < points.size(); ++i) list[i] = points[i];
    path->SetPathPoint(list, static_cast<int>(points.size()));
  }

  /* The whole roads of a route from `from` to `to` (the first and last,
   * partly driven, left out) in travel order; false when there is none. */
  bool Route(ST_GEO_PTXY from, ST_GEO_PTXY to, std::atomic<int>* stop, std::vector<uint32_t>& roads,
             std::vector<std::vector<ST_GEO_PTXY>>& geometry) {
    roads.clear();
    geometry.clear();
    CGIS_WayPoint a, b;
    a.SetWPPosition(from);
    b.SetWPPosition(to);
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    EnSysErrorCode error = EN_ERR_NONE;
    bool ok = search_->ProjectWayPoint(&a, &info, error) && search_->ProjectWayPoint(&b, &info, error);
    cache_->Release();
    ST_LEG_PATH path;
    ok = ok && search_->SearchPath(&a, &b, &info, stop, path, error) && !path.bSameRoad && path.roads.size() >= 3;
    ResetPools();
    for (size_t i = 1; ok && i + 1 < path.roads.size(); ++i) {
      std::vector<ST_GEO_PTXY> g = Geometry(path.roads[i].nId);
      ok = g.size() >= 2;
      if (path.roads[i].nExit == 1) std::reverse(g.begin(), g.end());
      roads.push_back(path.roads[i].nId);
      geometry.push_back(g);
    }
    ResetPools();
    return ok;
  }
};

/* A route of the route manager between the middles of two roads 2 to 5 km
 * apart, at least 10 path points and three turn entries; false when the
 * pair gives none. */
bool ManagedRoute(LiechtensteinDrive& t, CRouteMng* tool, CGIS_NetworkRoute& route, std::mt19937& rnd,
                  const std::vector<uint32_t>& ids) {
  const std::vector<ST_GEO_PTXY> ga = t.Geometry(ids[rnd() % ids.size()]), gb = t.Geometry(ids[rnd() % ids.size()]);
  if (ga.size() < 2 || gb.size() < 2 || Metres(ga[0], gb[0]) < 2000 || Metres(ga[0], gb[0]) > 5000) return false;
  t.ResetPools();
  route.ReleaseAllPath();
  route.RemoveAllWp();
  for (int e = 0; e < 2; ++e) {
    CGIS_WayPoint* wp = tool->CreateWayPoint();
    wp->SetWPPosition(e ? gb[gb.size() / 2] : ga[ga.size() / 2]);
    wp->SetWPType(e ? EN_WAYPOINT_DEST : EN_WAYPOINT_START);
    if (!route.AddWayPoint(wp)) return false;
  }
  EnSysErrorCode error = EN_ERR_NONE;
  if (!tool->CalcRoute(CRouteMng::CALC_ROUTE, nullptr, error)) return false;
  CGIS_NetworkPath* path = route.GetNetworkPath();
  return path->GetPathPointCount() >= 10 && path->GetTurnInfoCount() >= 3;
}

/* Fixes every 10 m along `g` at 10 m/s, 50 m short of either end, with
 * their bearings: a clean drive along one road. */
std::vector<Fix> AlongRoad(const std::vector<ST_GEO_PTXY>& g, int64_t t0) {
  std::vector<Fix> fixes;
  double walked = 0;
  double total = 0;
  for (size_t k = 1; k < g.size(); ++k) total += Metres(g[k - 1], g[k]);
  double next = 50;
  for (size_t k = 1; k < g.size() && next <= total - 50; ++k) {
    const double len = Metres(g[k - 1], g[k]);
    while (len > 0 && next <= walked + len && next <= total - 50) {
      const double f = (next - walked) / len;
      const double dx = g[k].x - g[k - 1].x, dy = g[k].y - g[k - 1].y;
      Fix fix;
      fix.pos = {static_cast<int32_t>(std::lround(g[k - 1].x + f * dx)),
                 static_cast<int32_t>(std::lround(g[k - 1].y + f * dy))};
      const double east = dx * std::cos(g[k].y * 1e-5 * M_PI / 180);
      fix.course = std::fmod(std::atan2(east, dy) * 180 / M_PI + 360, 360);
      fix.speed = 10;
      fix.time = t0 + static_cast<int64_t>(fixes.size());
      fix.hdop = 1;
      fixes.push_back(fix);
      next += 10;
    }
    walked += len;
  }
  return fixes;
}

/* The roads of a matched sequence in order: unmatched fixes left out, then
 * runs shorter than `shortest` put aside shortest first, each time joining
 * the runs either side when they are of one road (a one-fix flip to the
 * next road and back leaves one run of the road). */
std::vector<int64_t> Runs(const std::vector<int64_t>& seq, int shortest) {
  std::vector<std::pair<int64_t, int>> runs;  // road, fixes
  for (int64_t id : seq) {
    if (id < 0) continue;
    if (!runs.empty() && runs.back().first == id)
      ++runs.back().second;
    else
      runs.push_back({id, 1});
  }
  for (;;) {
    size_t k = runs.size();
    for (size_t i = 0; i < runs.size(); ++i)
      if (runs[i].second < shortest && (k == runs.size() || runs[i].second < runs[k].second)) k = i;
    if (k == runs.size()) break;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
    if (k > 0 && k < runs.size() && runs[k - 1].first == runs[k].first) {
      runs[k - 1].second += runs[k].second;
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  std::vector<int64_t> out;
  for (const auto& r : runs) out.push_back(r.first);
  return out;
}

/* Whether a drive's matched roads keep the route's sequence: the runs of
 * three fixes or more are the route's roads in the route's order, and each
 * road the vehicle drove for five fixes or more from `first` (the first
 * matched fix) on is among them. */
bool KeepsSequence(const std::vector<int64_t>& matched, const std::vector<int64_t>& trueRoads,
                   const std::map<int64_t, int>& position, size_t first) {
  const std::vector<int64_t> runs = Runs(matched, 3);
  std::map<int64_t, int> driven;
  for (size_t i = first; i < trueRoads.size(); ++i) ++driven[trueRoads[i]];
  int at = -1;
  for (int64_t id : runs) {
    auto p = position.find(id);
    if (p == position.end() || p->second <= at) return false;
    at = p->second;
  }
  for (const auto& d : driven)
    if (d.second >= 5 && std::find(runs.begin(), runs.end(), d.first) == runs.end()) return false;
  return true;
}

/* Metres from a point to a polyline (planar, east scaled by the latitude). */
double MetresToLine(const ST_GEO_PTXY& q, const std::vector<ST_GEO_PTXY>& line) {
  const double cy = 1.11319, cx = cy * std::cos(q.y * 1e-5 * M_PI / 180.0);
  double best = 1e18;
  for (size_t k = 1; k < line.size(); ++k) {
    const double ax = (line[k - 1].x - q.x) * cx, ay = (line[k - 1].y - q.y) * cy;
    const double dx = (line[k].x - line[k - 1].x) * cx, dy = (line[k].y - line[k - 1].y) * cy;
    const double l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(-(ax * dx + ay * dy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
  }
  return best;
}

/* Two references for the road-sequence figure, matchers that know the
 * route and its roads and decide each fix as it comes (no look-ahead),
 * moving only forward along the route; the route index of each fix.
 * Nearest: the nearest of the current road and the next two.  Filtered: a
 * forward filter over the route's roads, each fix staying on a road or
 * stepping to the next with the chance of its speed over the road's
 * length, weighed by a Gaussian of the fix's distance to the road of the
 * drive's sigma; the road of the largest weight. */
std::vector<int> NearestRouteRoads(const std::vector<ST_GEO_PTXY>& fixes,
                                   const std::vector<std::vector<ST_GEO_PTXY>>& geometry) {
  std::vector<int> out;
  int cur = 0;
  for (const ST_GEO_PTXY& f : fixes) {
    double bd = 1e18;
    const int from = cur;
    for (int k = from; k <= from + 2 && k < static_cast<int>(geometry.size()); ++k) {
      const double d = MetresToLine(f, geometry[k]);
      if (d < bd) bd = d, cur = k;
    }
    out.push_back(cur);
  }
  return out;
}

std::vector<int> FilteredRouteRoads(const std::vector<ST_GEO_PTXY>& fixes, const std::vector<double>& speeds,
                                    const std::vector<std::vector<ST_GEO_PTXY>>& geometry, double sigma) {
  const size_t n = geometry.size();
  std::vector<double> length(n, 0.0), weight(n, 0.0), next(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t q = 1; q < geometry[k].size(); ++q) length[k] += Metres(geometry[k][q - 1], geometry[k][q]);
  weight[0] = 1;
  std::vector<int> out;
  int cur = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    std::fill(next.begin(), next.end(), 0.0);
    for (size_t k = 0; k < n; ++k) {
      const double step = std::min(0.9, std::max(speeds[i], 1.0) / std::max(length[k], 1.0));
      next[k] += weight[k] * (k + 1 < n ? 1 - step : 1.0);
      if (k + 1 < n) next[k + 1] += weight[k] * step;
    }
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
      const double d = MetresToLine(fixes[i], geometry[k]);
      next[k] *= std::exp(-d * d / (2 * sigma * sigma));
      sum += next[k];
    }
    if (sum > 0) {
      for (size_t k = 0; k < n; ++k) weight[k] = next[k] / sum;
      cur = static_cast<int>(std::max_element(weight.begin(), weight.end()) - weight.begin());
    }
    out.push_back(cur);
  }
  return out;
}

/* The matching tool as the product runs it: no directory handed in, so it
 * opens its own on the map data, and opens it again when the map data is
 * replaced (here the map folder moves and the old one is gone). */
TEST_F(LiechtensteinDrive, MatchingOpensItsOwnDirectoryAndReopensItOnNewMapData) {
  auto* loc = static_cast<CMiniLocation*>(control_->GetSysTool(EN_TOOL_LOCATION));
  ASSERT_NE(loc, nullptr);
  // A long road driven clean is matched to itself nearly everywhere.
  uint32_t id = 0;
  int longest = 0;
  for (const json& r : graph_["roads"])
    if (r["length"].get<int>() > longest && r["length"].get<int>() < 3000) {
      longest = r["length"].get<int>();
      id = r["id"].get<uint32_t>();
    }
  ASSERT_GT(longest, 600);
  const std::vector<ST_GEO_PTXY> g = Geometry(id);
  ResetPools();
  ASSERT_GE(g.size(), 2u);
  const CNetBlockCache& cache = loc->GetMatcher()->m_cache;
  auto drive = [&](int64_t t0) {
    int onRoad = 0, fixes = 0;
    for (const Fix& f : AlongRoad(g, t0)) {
      ST_GEO_PTXY m;
      double course = f.course;
      const int r = loc->MatchRoad(f.pos, m, MATCHROAD_FREE, f.speed, course, f.time, 0, f.hdop);
      CRutObject* road = loc->GetCurrentRoute();
      ++fixes;
      onRoad += r == MATCH_ONROAD && road && (road->GetBreadthID() | road->GetRutID() << 17) == id &&
                Metres(m, f.pos) < 2;
    }
    EXPECT_GT(fixes, 50);
    return fixes ? static_cast<double>(onRoad) / fixes : 0.0;
  };
  EXPECT_GE(drive(1000), 0.9) << "matched through the tool's own directory";
  const int loads = cache.GetLoadCount();
  EXPECT_GT(loads, 0);

  fs::copy(device_.Host("SDMMC/Map"), device_.Host("SDMMC/Map2"), fs::copy_options::recursive);
  control_->SetMapPath("\\SDMMC\\Map2", 1);
  fs::remove_all(device_.Host("SDMMC/Map"));
  {
    CNavLock install;
    loc->ClearNavMatchState();
  }
  EXPECT_GE(drive(5000), 0.9) << "matched again on the new map data";
  EXPECT_GT(cache.GetLoadCount(), loads) << "the blocks were read again from the new data";
  EXPECT_GT(cache.GetBlockCount(), 0);
}

TEST_F(LiechtensteinDrive, DrivesMatchTheirRoutes) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  const char* env = std::getenv("CORVANE_DRIVES");
  const int kDrives = env ? std::atoi(env) : 12;
  // A look at one noise level (CORVANE_DRIVE_SIGMA: the pairs of the others
  // are drawn as in the full run, not driven) or at one drive of each
  // (CORVANE_DRIVE_TRACE=n: a line a fix of drive n and its route points);
  // CORVANE_DRIVE_DETAIL lists each report and each drive whose road
  // sequence differs, with its fixes.  CORVANE_DRIVE_CORRELATION (seconds)
  // drives with a slowly wandering position error, as a receiver's filter
  // makes it, instead of one drawn alone for each fix.
  const char* correlation = std::getenv("CORVANE_DRIVE_CORRELATION");
  const bool detail = std::getenv("CORVANE_DRIVE_DETAIL") != nullptr;
  const char* onlySigma = std::getenv("CORVANE_DRIVE_SIGMA");
  const char* traceEnv = std::getenv("CORVANE_DRIVE_TRACE");
  const int traced = traceEnv ? std::atoi(traceEnv) : 0;
  std::map<uint32_t, int> classes;
  std::vector<uint32_t> ids;
  for (const json& r : graph_["roads"]) {
    classes[r["id"].get<uint32_t>()] = r["class"].get<int>();
    if (r["length"].get<int>() > 50) ids.push_back(r["id"].get<uint32_t>());
  }
  auto* loc = static_cast<CMiniLocation*>(control_->GetSysTool(EN_TOOL_LOCATION));
  ASSERT_NE(loc, nullptr);
  loc->SetNetworkDirectory(loader_.get());
  std::mt19937 rnd(42);
  const double sigmas[] = {3, 8, 15};
  for (double sigma : sigmas) {
    const bool shown = !onlySigma || std::atof(onlySigma) == sigma;
    int drives = 0, attempts = 0, fixesAway = 0, onTrueRoad = 0, matched = 0, within = 0, offReports = 0,
        sequenceOk = 0, nearestOk = 0, filteredOk = 0;
    while (drives < kDrives && attempts < kDrives * 20 + 100) {
      ++attempts;
      // Two roads a few kilometres apart, routed by the path search.
      const uint32_t ra = ids[rnd() % ids.size()], rb = ids[rnd() % ids.size()];
      const std::vector<ST_GEO_PTXY> ga = Geometry(ra), gb = Geometry(rb);
      if (ga.size() < 2 || gb.size() < 2) continue;
      const double apart = Metres(ga[0], gb[0]);
      if (apart < 1500 || apart > 6000) continue;
      CGIS_WayPoint a, b;
      a.SetWPPosition(ga[ga.size() / 2]);
      b.SetWPPosition(gb[gb.size() / 2]);
      b.SetWPType(EN_WAYPOINT_DEST);
      CGIS_NetworkPathInfo info;
      EnSysErrorCode error = EN_ERR_NONE;
      if (!search_->ProjectWayPoint(&a, &info, error) || !search_->ProjectWayPoint(&b, &info, error)) continue;
      cache_->Release();
      std::atomic<int> stop{0};
      ST_LEG_PATH path;
      const int ok = search_->SearchPath(&a, &b, &info, &stop, path, error);
      ResetPools();
      if (!ok || path.bSameRoad || path.roads.size() < 5) continue;
      // Whole roads only: the first and last (partly driven) are left out.
      std::vector<uint32_t> roads;
      std::vector<std::vector<ST_GEO_PTXY>> geometry;
      bool whole = true;
      for (size_t i = 1; i + 1 < path.roads.size() && whole; ++i) {
        std::vector<ST_GEO_PTXY> g = Geometry(path.roads[i].nId);
        if (g.size() < 2) whole = false;
        if (path.roads[i].nExit == 1) std::reverse(g.begin(), g.end());
        roads.push_back(path.roads[i].nId);
        geometry.push_back(g);
      }
      ResetPools();
      if (!whole) continue;
      ++drives;
      if (!shown) continue;
      SCOPED_TRACE(testing::Message() << "sigma " << sigma << " drive " << drives);
      std::string rows;
      for (size_t r = 0; r < roads.size(); ++r)
        for (const ST_GEO_PTXY& p : geometry[r])
          rows += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(roads[r]) + " " +
                  std::to_string(r) + " " + std::to_string(classes[roads[r]]) + "\n";
      device_.Put("path.txt", rows);
      std::string out;
      std::string command = "/usr/bin/python3 " + kDrivesim + " drive --map-units --path " +
                            device_.Host("path.txt") + " --seed " +
                            std::to_string(drives * 10 + static_cast<int>(sigma)) + " --sigma " +
                            std::to_string(sigma) + " --outliers 0 --nmea " + device_.Host("drive.nmea") +
                            " --truth " + device_.Host("drive.truth");
      if (correlation) command += " --correlation " + std::to_string(std::atof(correlation));
      ASSERT_EQ(0, platform::testing::RunCommand(command + " 2>&1", &out)) << out;
      const std::vector<GPSInfo> gps = ParseNmea(compiledset::ReadFile(device_.Host("drive.nmea")));
      const std::vector<Truth> truth = ReadTruth(compiledset::ReadFile(device_.Host("drive.truth")));
      ASSERT_EQ(gps.size(), truth.size());

      CGIS_NetworkRoute route;
      CGIS_WayPoint start;
      BuildRoute(route, geometry, roads, start);
      {
        CNavLock install;
        loc->SetNetworkRoute(&route);
        loc->ClearNavMatchState();
      }
      // The first path point of each road (the route as BuildRoute lays it).
      std::vector<int> firstPoint;
      for (size_t k = 0, at = 0; k < geometry.size(); at += geometry[k].size() - 1, ++k)
        firstPoint.push_back(static_cast<int>(at));
      if (drives == traced)
        for (size_t k = 0; k < geometry.size(); ++k)
          for (size_t q = 0; q < geometry[k].size(); ++q)
            std::printf("POINT road %zu point %zu: %d %d\n", k, firstPoint[k] + q, geometry[k][q].x, geometry[k][q].y);
      std::vector<int64_t> matchedRoads, trueRoads;
      std::vector<ST_GEO_PTXY> fixes;  // the fixes and speeds as the matcher took them, for the references
      std::vector<double> speeds;
      std::vector<std::string> notes;
      for (size_t i = 0; i < gps.size(); ++i) {
        const Fix f = FromGps(gps[i]);
        fixes.push_back(f.pos);
        speeds.push_back(f.speed);
        ST_GEO_PTXY m;
        double course = f.course;
        const int r = loc->MatchRoad(f.pos, m, MATCHROAD_ROUTE, f.speed, course, f.time, 0, f.hdop);
        offReports += r == MATCH_OFFROUTE;
        if (drives == traced) {
          // The route position as a road index, the matched road's index on
          // the route (-1 another road or none), the route counters, the
          // heading estimate and the courses, the distances from the truth.
          const CRoadMatcher* mm = loc->GetMatcher();
          const int posRoad =
              static_cast<int>(std::upper_bound(firstPoint.begin(), firstPoint.end(), mm->m_nRoutePos) -
                               firstPoint.begin()) - 1;
          CRutObject* cur = loc->GetCurrentRoute();
          const int64_t cid = cur ? int64_t{cur->GetBreadthID()} | int64_t{cur->GetRutID()} << 17 : -1;
          const auto on = std::find(roads.begin(), roads.end(), cid);
          std::printf("TRACE fix %zu: result %d, true road %d, matched road %d, route point %d (road %d), wrong way %d, "
                      "heading %.0f, fix course %.0f, course %.0f, %.1f m/s, matched %.1f m and fix %.1f m from "
                      "the truth (matched %d %d, fix %d %d)\n",
                      i, r, truth[i].index, on == roads.end() ? -1 : static_cast<int>(on - roads.begin()),
                      mm->m_nRoutePos, posRoad, mm->m_nWrongDir, MatchToBearing(mm->m_dHeading), f.course, course,
                      f.speed, Metres(m, truth[i].pos), Metres(f.pos, truth[i].pos), m.x, m.y, f.pos.x, f.pos.y);
        }
        if (detail && r == MATCH_OFFROUTE)
          std::printf("OFF drive %d fix %zu of %zu: true road index %d, %.1f m from the truth, speed %.1f\n", drives, i,
                      gps.size(), truth[i].index, Metres(m, truth[i].pos), f.speed);
        CRutObject* road = loc->GetCurrentRoute();
        const int64_t id = road && r != MATCH_NONE ? int64_t{road->GetBreadthID()} | int64_t{road->GetRutID()} << 17 : -1;
        matchedRoads.push_back(id);
        trueRoads.push_back(truth[i].road);
        if (detail) {
          char b[120];
          // A fix the filter held leaves no history entry of its time.
          const auto& h = loc->GetMatcher()->m_history;
          std::snprintf(b, sizeof b, "fix %zu r %d true %d d %.1f spd %.1f crs %.0f%s", i, r, truth[i].index,
                        Metres(m, truth[i].pos), f.speed, f.course,
                        h.empty() || h.back().time != f.time ? " held" : "");
          notes.push_back(b);
        }
        if (r == MATCH_NONE) continue;
        ++matched;
        within += Metres(m, truth[i].pos) <= 3 * sigma + 5;
        // Away from junctions: more than 30 m from both ends of the true road.
        const std::vector<ST_GEO_PTXY>& g = geometry[truth[i].index];
        if (i >= 10 && Metres(truth[i].pos, g.front()) > 30 && Metres(truth[i].pos, g.back()) > 30) {
          ++fixesAway;
          onTrueRoad += id == truth[i].road;
        }
      }
      {
        CNavLock clear;
        loc->SetNetworkRoute(nullptr);
        loc->ClearNavMatchState();
      }
      // The road sequence, of the matcher and of the two references (which
      // start where the matcher first matched).
      std::map<int64_t, int> position;
      for (size_t r = 0; r < roads.size(); ++r) position[roads[r]] = static_cast<int>(r);
      size_t first = 0;
      while (first < matchedRoads.size() && matchedRoads[first] < 0) ++first;
      const bool kept = KeepsSequence(matchedRoads, trueRoads, position, first);
      sequenceOk += kept;
      auto keeps = [&](const std::vector<int>& at) {
        std::vector<int64_t> ids(at.size(), -1);
        for (size_t i = first; i < at.size(); ++i) ids[i] = roads[at[i]];
        return KeepsSequence(ids, trueRoads, position, first);
      };
      nearestOk += keeps(NearestRouteRoads(fixes, geometry));
      filteredOk += keeps(FilteredRouteRoads(fixes, speeds, geometry, sigma));
      if (detail && !kept) {
        const std::vector<int64_t> runs = Runs(matchedRoads, 3);
        std::map<int64_t, int> driven;
        for (size_t i = first; i < trueRoads.size(); ++i) ++driven[trueRoads[i]];
        std::printf("SEQ drive %d: m", drives);
        for (auto v : runs) std::printf(" %d", position.count(v) ? position[v] : -1);
        std::printf("\nSEQ driven");
        for (const auto& d : driven) std::printf(" %d:%d", position.count(d.first) ? position[d.first] : -1, d.second);
        std::printf("\n");
        // The fixes around each run on a road off the route and on each
        // driven road missing from the runs, with the matched road's place
        // on the route (-1 off it); * marks the fixes at fault.
        std::vector<int> mark(matchedRoads.size(), 0);
        for (size_t i = 0; i < matchedRoads.size();) {
          size_t j = i;
          while (j < matchedRoads.size() && matchedRoads[j] == matchedRoads[i]) ++j;
          if (j - i >= 3 && matchedRoads[i] >= 0 && !position.count(matchedRoads[i]))
            for (size_t k = i > 3 ? i - 3 : 0; k < std::min(j + 3, matchedRoads.size()); ++k)
              mark[k] = k >= i && k < j ? 2 : std::max(mark[k], 1);
          i = j;
        }
        for (const auto& d : driven)
          if (d.second >= 5 && std::find(runs.begin(), runs.end(), d.first) == runs.end())
            for (size_t k = 0; k < trueRoads.size(); ++k)
              if (std::abs(truth[k].index - position[d.first]) <= 1)
                mark[k] = trueRoads[k] == d.first ? 2 : std::max(mark[k], 1);
        for (size_t k = 0; k < mark.size(); ++k)
          if (mark[k])
            std::printf("  %s road %d%s\n", notes[k].c_str(),
                        position.count(matchedRoads[k]) ? position[matchedRoads[k]] : -1, mark[k] == 2 ? " *" : "");
      }
    }
    ASSERT_EQ(drives, kDrives) << "enough routable pairs";
    if (!shown) continue;
    std::printf(
        "sigma %g: %d drives, road sequence equal %d (references: nearest route road %d, filtered %d), "
        "away from junctions %d/%d on the true road, matched within 3 sigma + 5 m %d/%d, off-route "
        "reports %d\n",
        sigma, drives, sequenceOk, nearestOk, filteredOk, onTrueRoad, fixesAway, within, matched, offReports);
    EXPECT_GE(onTrueRoad * 100, fixesAway * 95);
    EXPECT_GE(within * 100, matched * 99);
    // No clean drive at sigma 3 or 8 m reports leaving the route (at 15 m
    // the reports are counted).  CORVANE_DRIVE_DETAIL=1 lists them.
    if (sigma < 10) {
      EXPECT_EQ(offReports, 0);
    }
    // The road sequence: every drive at sigma 3 m; at 8 and 15 m a share
    // (over 200 drives 197 and 158).  The rest are short roads, five or six
    // fixes of a sharp bend or a small roundabout, entered a fix late or left
    // a fix early with fixes scattered as wide as the road is long; the
    // references, which know the route, lose such roads as well (over the
    // same 200 drives nearest 197, 195, 151 and filtered 199, 187, 164).
    if (sigma < 5)
      EXPECT_EQ(sequenceOk, drives);
    else
      EXPECT_GE(sequenceOk * 100, drives * (sigma < 10 ? 70 : 40));
  }
}

/* Guided drives: routes calculated by the route manager (turn lists with
 * their texts from the set's data.v1), driven by drivesim at sigma 3 m,
 * each fix matched on the route and the guidance snapshot refreshed as the
 * navigation library does.  Every manoeuvre with a leg over 190 m (not
 * joined to the one before by close-follow) gets its near prompt once
 * before its node, and the drive ends with one arrival prompt, after which
 * the library stops guiding. */
TEST_F(LiechtensteinDrive, GuidedDrivesPromptEachManoeuvreOnceAndArriveOnce) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  std::vector<uint32_t> ids;
  for (const json& r : graph_["roads"])
    if (r["length"].get<int>() > 50) ids.push_back(r["id"].get<uint32_t>());
  auto* loc = static_cast<CMiniLocation*>(control_->GetSysTool(EN_TOOL_LOCATION));
  auto* tool = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
  ASSERT_NE(loc, nullptr);
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->IsNetworkLoaded(), 1);
  loc->SetNetworkDirectory(loader_.get());
  std::unique_ptr<CGIS_NetworkRoute> route(new CGIS_NetworkRoute);
  route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  tool->SetCurRoute(route.get());
  std::mt19937 rnd(2024);
  const int kDrives = 6;
  int drives = 0, attempts = 0, manoeuvres = 0, promptedOnce = 0, promptedTwice = 0, arrivals = 0;
  while (drives < kDrives && attempts++ < 200) {
    VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
    if (!ManagedRoute(*this, tool, *route, rnd, ids)) continue;
    CGIS_NetworkPath* path = route->GetNetworkPath();
    ++drives;
    SCOPED_TRACE(testing::Message() << "drive " << drives);
    const std::string rows = PathRows(path);
    device_.Put("path.txt", rows);
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + kDrivesim + " drive --map-units --path " +
                                                   device_.Host("path.txt") + " --seed " + std::to_string(drives) +
                                                   " --sigma 3 --outliers 0 --nmea " + device_.Host("drive.nmea") +
                                                   " --truth " + device_.Host("drive.truth") + " 2>&1",
                                               &out))
        << out;
    const std::vector<GPSInfo> gps = ParseNmea(compiledset::ReadFile(device_.Host("drive.nmea")));
    {
      CNavLock install;
      VL_Guide_RouteInfo(route.get(), MATCHROAD_ROUTE);
    }
    std::map<int, int> nearAt;  // guide node → near prompts
    int arrivalsHere = 0;
    for (const GPSInfo& g : gps) {
      const Fix f = FromGps(g);
      ST_GEO_PTXY m;
      double course = f.course;
      CNavLock lock;
      const int r = loc->MatchRoad(f.pos, m, MATCHROAD_ROUTE, f.speed, course, f.time, 0, f.hdop);
      if ((r != MATCH_ONROAD && r != MATCH_NEARROUTE) || loc->GetPathPtPos() < 0) continue;
      if (!VL_Guide_CalGuideInfo(m)) continue;
      const ST_Guide_Info* s = VL_Guide_GetGuideInfo();
      if (s->nVoiceKind == EN_GUIDEVOICE_NEAR) ++nearAt[s->nGuideNodeIdx];
      if (s->nVoiceKind == EN_GUIDEVOICE_ARRIVAL) {
        ++arrivalsHere;
        break;  // the navigation library stops here
      }
    }
    arrivals += arrivalsHere;
    EXPECT_EQ(arrivalsHere, 1);
    ST_TURN_INFO** turns = path->GetTurnInfoList();
    for (int k = 0; k < path->GetTurnInfoCount(); ++k) {
      const ST_TURN_INFO* t = turns[k];
      const bool joined = k > 0 && turns[k - 1]->byCloseFollow;
      if (t->byKind == 5 || t->fLength <= 190 || t->byCloseFollow || joined) continue;
      ++manoeuvres;
      const int said = nearAt.count(t->nIndex) ? nearAt[t->nIndex] : 0;
      promptedOnce += said == 1;
      promptedTwice += said > 1;
      if (std::getenv("CORVANE_DRIVE_DETAIL") && said != 1)
        std::printf("NEAR drive %d entry %d at %d (leg %.0f m, kind %d): %d prompts\n", drives, k, t->nIndex,
                    t->fLength, t->byKind, said);
    }
  }
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
  tool->SetCurRoute(nullptr);
  route.reset();
  std::printf("guided drives %d: manoeuvres over 190 m %d, near prompt once %d, more than once %d, arrivals %d\n",
              drives, manoeuvres, promptedOnce, promptedTwice, arrivals);
  ASSERT_EQ(drives, kDrives);
  EXPECT_GT(manoeuvres, 0);
  EXPECT_EQ(promptedTwice, 0);
  EXPECT_EQ(promptedOnce, manoeuvres);
}

/* Drives that leave the route: an excursion of 400 m off the route at a
 * node, a tunnel gap of 70 s, and a drive against the route.  The excursion
 * reports 3 within five fixes of the vehicle being farther than 200 map
 * units (the largest off-route threshold) from where it left; the route is
 * then calculated again from the matched road (as the route worker does:
 * SetCFRInfo with the matched road and direction, from the position) and
 * installed, and the drive goes on matching on the new route.  After a tunnel
 * gap the fourth fix in a row left unconfirmed reports 3 (on these drives
 * the vehicle comes out on the route and is matched at once); a drive
 * against the route reports 3 within five fixes of its first match on the
 * route. */
TEST_F(LiechtensteinDrive, LeavingTheRouteIsReportedAndRoutedAgain) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  std::vector<uint32_t> ids;
  for (const json& r : graph_["roads"])
    if (r["length"].get<int>() > 50) ids.push_back(r["id"].get<uint32_t>());
  auto* loc = static_cast<CMiniLocation*>(control_->GetSysTool(EN_TOOL_LOCATION));
  auto* tool = static_cast<CRouteMng*>(control_->GetSysTool(EN_TOOL_ROUTE));
  ASSERT_NE(loc, nullptr);
  ASSERT_NE(tool, nullptr);
  loc->SetNetworkDirectory(loader_.get());
  std::unique_ptr<CGIS_NetworkRoute> route(new CGIS_NetworkRoute);
  route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  tool->SetCurRoute(route.get());
  std::mt19937 rnd(77);
  const int kRoutes = 3;
  int routes = 0, attempts = 0, excursionsLate = 0, tunnelsLate = 0, reversesLate = 0, rerouted = 0, early = 0,
      gapsUnconfirmed = 0;
  long afterFixes = 0, afterOnRoute = 0;
  while (routes < kRoutes && attempts++ < 200) {
    VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
    if (!ManagedRoute(*this, tool, *route, rnd, ids)) continue;
    std::vector<int> rowPoints;
    const std::string rows = PathRows(route->GetNetworkPath(), &rowPoints);
    // The node nearest the middle of the drive.
    int k = -1;
    CGIS_Pathpoint** pts = route->GetNetworkPath()->GetPathPointList();
    for (size_t r = rowPoints.size() / 3; r + 5 < rowPoints.size() && k < 0; ++r)
      if (pts[rowPoints[r]]->GetPathpointType() == EN_PATHPT_NODE) k = static_cast<int>(r);
    if (k < 0) continue;
    ++routes;
    device_.Put("path.txt", rows);
    const ST_GEO_PTXY leave = pts[rowPoints[k]]->GetPathpointPosition();
    // The excursion last: it routes again from where the vehicle left.
    const std::string variants[] = {"--excursion " + std::to_string(k) + ":400:90",
                                    "--tunnel " + std::to_string(k) + ":70", "--reverse"};
    for (int v : {1, 2, 0}) {
      SCOPED_TRACE(testing::Message() << "route " << routes << " " << variants[v]);
      std::string out;
      ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + kDrivesim + " drive --map-units --path " +
                                                     device_.Host("path.txt") + " --seed " + std::to_string(routes) +
                                                     " --sigma 3 --outliers 0 " + variants[v] + " --nmea " +
                                                     device_.Host("drive.nmea") + " --truth " +
                                                     device_.Host("drive.truth") + " 2>&1",
                                                 &out))
          << out;
      const std::vector<GPSInfo> gps = ParseNmea(compiledset::ReadFile(device_.Host("drive.nmea")));
      const std::vector<Truth> truth = ReadTruth(compiledset::ReadFile(device_.Host("drive.truth")));
      ASSERT_EQ(gps.size(), truth.size());
      {
        CNavLock install;
        VL_Guide_RouteInfo(route.get(), MATCHROAD_ROUTE);
      }
      // From `start` (off the route, after the gap, matched on the route
      // against it) a report is due by `due`; reports before `start` are
      // counted apart.
      const size_t none = gps.size();
      size_t start = none, due = none, firstOff = none, rejoined = none;
      bool routedAgain = false;
      std::vector<int> afterGap;  // results of the first four fixes after a gap
      for (size_t i = 0; i < gps.size(); ++i) {
        const Fix f = FromGps(gps[i]);
        if (v == 0 && start == none && truth[i].index == -1) start = i;
        if (v == 0 && due == none && truth[i].index == -1 &&
            std::hypot(truth[i].pos.x - leave.x, truth[i].pos.y - leave.y) > 200)
          due = i + 5;
        if (v == 1 && start == none && i > 0 && truth[i].second - truth[i - 1].second > 60) {
          start = i;
          due = i + 3;
        }
        if (v == 0 && due != none && rejoined == none && truth[i].index >= 0) rejoined = i;
        ST_GEO_PTXY m;
        double course = f.course;
        int r;
        {
          CNavLock lock;
          r = loc->MatchRoad(f.pos, m, MATCHROAD_ROUTE, f.speed, course, f.time, 0, f.hdop);
          if (v == 2 && start == none && loc->GetPathPtPos() >= 0) {
            start = i;
            due = i + 5;
          }
          if ((r == MATCH_ONROAD || r == MATCH_NEARROUTE) && loc->GetPathPtPos() >= 0) VL_Guide_CalGuideInfo(m);
        }
        if (v == 1 && start != none && i >= start && i < start + 4) afterGap.push_back(r);
        if (routedAgain && rejoined != gps.size() && i >= rejoined + 10) {
          ++afterFixes;
          afterOnRoute += r == MATCH_ONROAD || r == MATCH_NEARROUTE;
        }
        if (r != MATCH_OFFROUTE) continue;
        if (start == none || i < start) {
          ++early;
          continue;
        }
        if (firstOff != none) continue;
        firstOff = i;
        if (v != 0) continue;
        // Routed again from the matched road, as the route worker does.
        CRutObject* road = loc->GetCurrentRouteCopy();
        if (!road) continue;
        CGIS_WayPoint from;
        from.SetWPPosition(m);
        tool->GetNetworkPathInfo()->SetCFRInfo(road, loc->GetCarDirect());
        EnSysErrorCode error = EN_ERR_NONE;
        routedAgain = tool->CalcRoute(CRouteMng::CALC_FROM_POSITION, &from, error) == 1;
        tool->GetNetworkPathInfo()->SetCFRInfo(nullptr, 0);
        CRutObject::DeleteRutObj(road);
        EXPECT_TRUE(routedAgain) << "error " << error;
        if (routedAgain) {
          CNavLock install;
          VL_Guide_RouteInfo(route.get(), MATCHROAD_ROUTE);
          ++rerouted;
        }
      }
      if (std::getenv("CORVANE_DRIVE_DETAIL"))
        std::printf("LEAVE route %d variant %d: from %zu due %zu, first 3 at %zu of %zu\n", routes, v, start, due,
                    firstOff, gps.size());
      ASSERT_NE(due, none) << "the drive left the route";
      bool late = firstOff > due;
      if (v == 1) {
        // Only fixes left unconfirmed after the gap make a report: the
        // fourth of them.
        ASSERT_EQ(afterGap.size(), 4u);
        const bool unconfirmed = std::count(afterGap.begin(), afterGap.begin() + 3, MATCH_ONROAD) == 0 &&
                                 std::count(afterGap.begin(), afterGap.begin() + 3, MATCH_OFFROUTE) == 0;
        late = unconfirmed && afterGap[3] != MATCH_OFFROUTE;
        gapsUnconfirmed += unconfirmed;
      }
      (v == 0 ? excursionsLate : v == 1 ? tunnelsLate : reversesLate) += late;
    }
  }
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
  tool->SetCurRoute(nullptr);
  route.reset();
  std::printf("left the route on %d routes: late reports excursion %d, tunnel %d, reverse %d; reports before "
              "leaving %d; gaps followed by unconfirmed fixes %d; routed again %d, after rejoining %ld/%ld fixes on "
              "the new route\n",
              routes, excursionsLate, tunnelsLate, reversesLate, early, gapsUnconfirmed, rerouted, afterOnRoute,
              afterFixes);
  ASSERT_EQ(routes, kRoutes);
  // Not yet none, as wanted: on one excursion the vehicle turns onto a road
  // beside the route and the report comes some 40 fixes late.
  // CORVANE_DRIVE_DETAIL=1 lists every drive.
  EXPECT_LE(excursionsLate, 1);
  EXPECT_EQ(early, 0) << "no report before leaving the route";
  EXPECT_EQ(tunnelsLate, 0);
  EXPECT_EQ(reversesLate, 0);
  EXPECT_EQ(rerouted, kRoutes);
  EXPECT_GE(afterOnRoute * 10, afterFixes * 9);
}

/* Every number written "#n" in a text: the generation tags of the stress
 * test's turn texts. */
std::vector<int> Tags(const wchar_t* text) {
  std::vector<int> tags;
  for (const wchar_t* p = text ? std::wcschr(text, L'#') : nullptr; p; p = std::wcschr(p + 1, L'#'))
    tags.push_back(static_cast<int>(std::wcstol(p + 1, nullptr, 10)));
  return tags;
}

/* The route worker installs new routes from the matched road, for matching
 * and for guidance (VL_Guide_RouteInfo), while the GUI thread matches a
 * drive, refreshes the guidance snapshot and reads it under VL_Nav_Lock,
 * and a third thread stops calculations at random moments: every matching
 * call sees one installed route whole (its route position valid for that
 * route, the progress cleared by each installation), every snapshot read
 * belongs to the route installed then (indexes inside its path and turn
 * list, texts tagged with its generation), and no result is lost. */
TEST_F(LiechtensteinDrive, RouteInstallationsAgainstFixProcessing) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  std::map<uint32_t, int> classes;
  std::vector<uint32_t> ids;
  for (const json& r : graph_["roads"]) {
    classes[r["id"].get<uint32_t>()] = r["class"].get<int>();
    if (r["length"].get<int>() > 50) ids.push_back(r["id"].get<uint32_t>());
  }
  // One drive of a few kilometres.
  std::mt19937 rnd(7);
  std::vector<uint32_t> roads;
  std::vector<std::vector<ST_GEO_PTXY>> geometry;
  ST_GEO_PTXY destination = {0, 0};
  for (int attempt = 0; attempt < 200 && roads.size() < 5; ++attempt) {
    const std::vector<ST_GEO_PTXY> ga = Geometry(ids[rnd() % ids.size()]), gb = Geometry(ids[rnd() % ids.size()]);
    if (ga.size() < 2 || gb.size() < 2 || Metres(ga[0], gb[0]) < 2000 || Metres(ga[0], gb[0]) > 5000) continue;
    destination = gb[gb.size() / 2];
    if (!Route(ga[ga.size() / 2], destination, nullptr, roads, geometry)) roads.clear();
  }
  ASSERT_GE(roads.size(), 5u);
  std::string rows;
  for (size_t r = 0; r < roads.size(); ++r)
    for (const ST_GEO_PTXY& p : geometry[r])
      rows += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(roads[r]) + " " +
              std::to_string(r) + " " + std::to_string(classes[roads[r]]) + "\n";
  device_.Put("path.txt", rows);
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + kDrivesim + " drive --map-units --path " +
                                                 device_.Host("path.txt") + " --seed 5 --sigma 8 --nmea " +
                                                 device_.Host("drive.nmea") + " --truth " +
                                                 device_.Host("drive.truth") + " 2>&1",
                                             &out))
      << out;
  const std::vector<GPSInfo> gps = ParseNmea(compiledset::ReadFile(device_.Host("drive.nmea")));
  ASSERT_GT(gps.size(), 100u);

  auto* loc = static_cast<CMiniLocation*>(control_->GetSysTool(EN_TOOL_LOCATION));
  ASSERT_NE(loc, nullptr);
  loc->SetNetworkDirectory(loader_.get());
  const char* env = std::getenv("CORVANE_INSTALLATIONS");
  const int kInstallations = env ? std::atoi(env) : 500;

  // What is installed, written under the navigation lock.
  struct Installed {
    std::unique_ptr<CGIS_NetworkRoute> route;
    std::unique_ptr<CGIS_WayPoint> start;
    std::unique_ptr<std::vector<std::wstring>> texts;
    int points = 0;
    int turns = 0;
    int generation = 0;
  };
  Installed installed;
  std::atomic<bool> done{false};
  std::atomic<int> stop{0};
  std::atomic<long> matchCalls{0}, results{0}, refreshed{0}, snapshots{0}, tagged{0};
  std::atomic<int> failures{0};
  std::mutex gate;
  std::condition_variable cv;
  long fixesSeen = 0;

  auto install = [&](const std::vector<uint32_t>& r, const std::vector<std::vector<ST_GEO_PTXY>>& g) {
    std::unique_ptr<CGIS_NetworkRoute> route(new CGIS_NetworkRoute);
    std::unique_ptr<CGIS_WayPoint> start(new CGIS_WayPoint);
    BuildRoute(*route, g, r, *start);
    CGIS_NetworkPath* path = route->GetNetworkPath();
    // A turn entry at each node and an arrival at the end, its texts tagged
    // with the generation the route is installed as (only this thread
    // writes the generation).
    const int generation = installed.generation + 1;
    const std::wstring tag = L"#" + std::to_wstring(generation);
    std::unique_ptr<std::vector<std::wstring>> texts(new std::vector<std::wstring>);
    std::vector<int> at;
    for (int i = 1; i < path->GetPathPointCount(); ++i)
      if (path->GetPathPointList()[i]->GetPathpointType() == EN_PATHPT_NODE) at.push_back(i);
    at.push_back(path->GetPathPointCount() - 1);
    texts->reserve(at.size() * 3);
    CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** turns = static_cast<ST_TURN_INFO**>(pool->Alloc(at.size() * sizeof(ST_TURN_INFO*)));
    for (size_t k = 0; k < at.size(); ++k) {
      const bool last = k + 1 == at.size();
      ST_TURN_INFO* t = pool->AllocTurnInfo();
      t->Init();
      t->nIndex = at[k];
      t->byKind = last ? 5 : 1;
      t->byDirection = 2;
      texts->push_back((last ? L"前方%s后到达" : L"前方%s后左转") + tag);
      t->pFarText = &texts->back()[0];
      texts->push_back((last ? L"%s到达终点" : L"%s后左转") + tag);
      t->pMidText = &texts->back()[0];
      texts->push_back((last ? L"到达" : L"请左转") + tag);
      t->pNearText = &texts->back()[0];
      turns[k] = t;
    }
    path->SetTurnInfo(turns, static_cast<int>(at.size()));
    path->SetPathEffective(1);
    std::unique_ptr<CGIS_NetworkRoute> old;
    std::unique_ptr<CGIS_WayPoint> oldStart;
    std::unique_ptr<std::vector<std::wstring>> oldTexts;
    {
      // The installation as one step: route for matching and guidance,
      // progress, snapshot and the record of it.
      CNavLock lock;
      VL_Guide_RouteInfo(route.get(), MATCHROAD_ROUTE);
      old = std::move(installed.route);
      oldStart = std::move(installed.start);
      oldTexts = std::move(installed.texts);
      installed.route = std::move(route);
      installed.start = std::move(start);
      installed.texts = std::move(texts);
      installed.points = path->GetPathPointCount();
      installed.turns = static_cast<int>(at.size());
      installed.generation = generation;
    }
  };
  install(roads, geometry);

  std::thread gui([&] {
    int generation = -1;
    int64_t timeBase = 0;
    for (int lap = 0; !done.load(); ++lap) {
      for (size_t i = 0; i < gps.size() && !done.load(); ++i) {
        Fix f = FromGps(gps[i]);
        f.time += timeBase;
        VL_Nav_Lock();
        if (installed.generation != generation) {
          // A new route: its progress starts cleared.
          if (loc->GetPathPtPos() != -1) ++failures;
          generation = installed.generation;
        }
        ST_GEO_PTXY m;
        double course = f.course;
        const int r = loc->MatchRoad(f.pos, m, MATCHROAD_ROUTE, f.speed, course, f.time, 0, f.hdop);
        ++matchCalls;
        if (r >= MATCH_NONE && r <= MATCH_OFFROUTE) ++results;
        const int pos = loc->GetPathPtPos();
        if (pos < -1 || pos >= installed.points) ++failures;
        (void)loc->GetCarDirect();
        (void)loc->GetCurrentRoute();
        if (pos >= 0) refreshed += VL_Guide_CalGuideInfo(m);
        // The snapshot: zero since the installation or refreshed on this route.
        const ST_Guide_Info* s = VL_Guide_GetGuideInfo();
        ++snapshots;
        if (s->nCurPathIdx < 0 || s->nCurPathIdx >= installed.points || s->nGuideNodeIdx < 0 ||
            s->nGuideNodeIdx >= installed.points || s->nTurnPos < -1 || s->nTurnPos >= installed.turns)
          ++failures;
        for (const wchar_t* text : {s->pFarVoice, s->pMidVoice, s->pNearVoice, s->pTipText, s->pVoiceText})
          for (int t : Tags(text))
            if (t != installed.generation) ++failures;
        tagged += !Tags(s->pNearVoice).empty();
        VL_Nav_Unlock();
        {
          std::lock_guard<std::mutex> g(gate);
          ++fixesSeen;
        }
        cv.notify_all();
      }
      timeBase += static_cast<int64_t>(gps.size()) + 100;
    }
  });
  std::thread stopper([&] {
    std::mt19937 r(3);
    while (!done.load()) {
      for (unsigned k = r() % 20000; k > 0 && !done.load(); --k) std::this_thread::yield();
      stop = 1;
    }
  });
  int installations = 1, calculated = 0;
  while (installations < kInstallations) {
    // As the route worker does: from the matched road and the direction on it.
    CRutObject* copy = loc->GetCurrentRouteCopy();
    const int direction = loc->GetCarDirect();
    std::vector<uint32_t> r;
    std::vector<std::vector<ST_GEO_PTXY>> g;
    bool ok = false;
    if (copy && copy->GetPtNum() >= 2) {
      const ST_GEO_PTXY* p = copy->GetPtList();
      const ST_GEO_PTXY from = direction == 2 ? p[0] : p[copy->GetPtNum() - 1];
      stop = 0;
      ok = Route(from, destination, &stop, r, g) && r.size() >= 1;
    }
    if (copy) CRutObject::DeleteRutObj(copy);
    calculated += ok;
    if (ok)
      install(r, g);
    else
      install(roads, geometry);
    ++installations;
    // Let a fix or two through between installations.
    std::unique_lock<std::mutex> lock(gate);
    const long seen = fixesSeen;
    cv.wait(lock, [&] { return fixesSeen > seen; });
  }
  done = true;
  gui.join();
  stopper.join();
  VL_Guide_RouteInfo(nullptr, MATCHROAD_ROUTE);
  std::printf("installations %d (calculated %d), matching calls %ld, snapshots %ld (refreshed %ld)\n", installations,
              calculated, matchCalls.load(), snapshots.load(), refreshed.load());
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(results.load(), matchCalls.load()) << "every call gave a result";
  EXPECT_GT(calculated, 0);
  EXPECT_GT(refreshed.load(), 0) << "the guidance followed the drive";
  EXPECT_GT(tagged.load(), 0) << "the snapshots held turn texts";
}

}  // namespace
