/*
 * MatchRoad_bench.cpp — map matching per fix over a two-hour drive on
 * Liechtenstein, beside the least any matcher must do.
 *
 * Input: the compiled set of Liechtenstein in the device root's map folder
 * ($CORVANE_DEVICE_ROOT, else the source tree's "device", as ./run and
 * ./test leave it).  Routes between seeded pairs of roads are chained into
 * a drive of 7,200 fixes, written by tools/drivesim (sigma 8 m) and read
 * back through the receiver library's parser.
 * - /MatchRoad: one fix through the matching tool (free matching, type 0),
 *   the fixes in drive order, the drive started again at its end.
 * - /RTree, the peer: the nearest road segment of the same fix in a
 *   Boost.Geometry R-tree (quadratic, 16) over every segment of the blocks
 *   the matcher read during the drive.
 * Items: fixes.  Target: under 50 µs per fix for /MatchRoad.
 */
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CNmeaParser.h"
#include "PeerRatio.h"
#include "platform/DevicePath.h"
#include "routing/CRoadMatcher.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;
using namespace sde;

struct Fix {
  ST_GEO_PTXY pos;
  double speed, course;
  int64_t time;
  float hdop;
};

struct Drive {
  bool ok = false;
  std::string why;
  std::vector<Fix> fixes;
  std::set<uint32_t> blocks;
  bgi::rtree<Segment, bgi::quadratic<16>> tree;
  CMiniLocation* loc = nullptr;
  std::unique_ptr<CGIS_NetworkLoadForRPData> dir;
};

std::vector<ST_GEO_PTXY> Geometry(CGIS_NetworkRoadCache& cache, uint32_t id) {
  EnSysErrorCode error = EN_ERR_NONE;
  std::vector<ST_GEO_PTXY> pts;
  if (!cache.EnsureRoad(static_cast<int>(id & 0x1FFFF), static_cast<int>(id >> 17), error)) return pts;
  ST_NET_RUTOBJ* obj = cache.GetRoadObject(id, error);
  if (obj) pts.assign(obj->GetPoints(), obj->GetPoints() + obj->GetPointCount());
  return pts;
}

Drive& TheDrive() {
  static Drive d;
  static bool made = false;
  if (made) return d;
  made = true;
  const char* env = std::getenv("CORVANE_DEVICE_ROOT");
  const std::string root = env ? env : std::string(CORVANE_SOURCE_DIR) + "/device";
  platform::SetDeviceRoot(root);
  CSDEControler* control = CSDEControler::GetSDEControl();
  EnSysErrorCode error = EN_ERR_MEMORY;
  if (!control->InitSDE("\\APP\\cfg2", error)) return d.why = "no engine", d;
  control->SetMapPath("\\SDMMC\\Map", 1);
  auto* mng = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
  d.dir.reset(mng ? new CGIS_NetworkLoadForRPData(mng) : nullptr);
  if (!d.dir || !d.dir->IsLoaded()) return d.why = "no road network in " + root + "/SDMMC/Map", d;
  CGIS_NetworkMainDataContainer container(d.dir.get());
  CGIS_NetworkRoadCache cache(d.dir.get());
  CRouteLegSearch search(d.dir.get(), &container, &cache);
  auto reset = [&] {
    container.ReleaseAll();
    cache.Release();
    for (int p = 1; p <= 3; ++p) CRouteMemoryPools::Instance()->Reset(p);
  };
  // Roads to route between: every road of every block.
  std::vector<uint32_t> roads;
  auto* loader = static_cast<CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(EN_LOADER_RUT));
  for (int b = 0; loader && b < d.dir->GetBlockCount(); ++b) {
    int count = 0;
    CGIS_FeaRut* fea = nullptr;
    if (loader->LoadFeaRut(b, count, fea, nullptr, error))
      for (int i = 0; i < count; ++i)
        if (fea[i].GetPtNum() >= 2) roads.push_back(fea[i].GetRutID());
    CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
  }
  if (roads.size() < 100) return d.why = "too few roads", d;
  // Chained routes, their roads' points in travel order.
  std::mt19937 rnd(11);
  std::string rows;
  size_t points = 0;
  ST_GEO_PTXY at = Geometry(cache, roads[rnd() % roads.size()])[0];
  for (int leg = 0; leg < 400 && points < 9000; ++leg) {
    const std::vector<ST_GEO_PTXY> gb = Geometry(cache, roads[rnd() % roads.size()]);
    if (gb.size() < 2 || CalcDist(at.x, at.y, gb[0].x, gb[0].y) < 3000) continue;
    CGIS_WayPoint a, b;
    a.SetWPPosition(at);
    b.SetWPPosition(gb[gb.size() / 2]);
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    if (!search.ProjectWayPoint(&a, &info, error) || !search.ProjectWayPoint(&b, &info, error)) continue;
    cache.Release();
    ST_LEG_PATH path;
    std::atomic<int> stop{0};
    const int ok = search.SearchPath(&a, &b, &info, &stop, path, error);
    reset();
    if (!ok || path.roads.size() < 3) {
      // A start on a piece of road apart from the rest: start elsewhere.
      if (points == 0) at = gb[0];
      continue;
    }
    for (size_t i = 1; i + 1 < path.roads.size(); ++i) {
      std::vector<ST_GEO_PTXY> g = Geometry(cache, path.roads[i].nId);
      if (path.roads[i].nExit == 1) std::reverse(g.begin(), g.end());
      for (const ST_GEO_PTXY& p : g) {
        rows += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(path.roads[i].nId) + " " +
                std::to_string(points) + "\n";
        ++points;
        at = p;
      }
    }
    reset();
  }
  const std::string dir = "/tmp/corvane-matchroad-bench";
  std::system(("mkdir -p " + dir).c_str());
  std::ofstream(dir + "/path.txt") << rows;
  const std::string cmd = "/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR) +
                          "/tools/drivesim/drivesim.py drive --map-units --path " + dir +
                          "/path.txt --seed 3 --sigma 8 --nmea " + dir + "/drive.nmea --truth " + dir + "/drive.truth";
  if (std::system(cmd.c_str()) != 0) return d.why = "drivesim failed", d;
  std::ifstream in(dir + "/drive.nmea", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string log = bytes.str();
  std::vector<GPSInfo> gps;
  CNmeaParser parser;
  parser.SetEpochCallback([](GPSInfo* info, void* user) { static_cast<std::vector<GPSInfo>*>(user)->push_back(*info); },
                          &gps);
  parser.Input(reinterpret_cast<const BYTE*>(log.data()), static_cast<DWORD>(log.size()));
  for (size_t i = 0; i < gps.size() && d.fixes.size() < 7200; ++i) {
    const GPSInfo& g = gps[i];
    d.fixes.push_back({{static_cast<int32_t>(std::lround(g.longitude * 1e5)), static_cast<int32_t>(std::lround(g.latitude * 1e5))},
                       g.speed, g.course,
                       ((int64_t{g.utc.tm_mday} * 24 + g.utc.tm_hour) * 60 + g.utc.tm_min) * 60 + g.utc.tm_sec, g.hdop});
  }
  if (d.fixes.size() < 7200) return d.why = "the drive is short: " + std::to_string(d.fixes.size()) + " fixes", d;
  // One pass through the matcher to learn the blocks it reads.
  d.loc = static_cast<CMiniLocation*>(control->GetSysTool(EN_TOOL_LOCATION));
  d.loc->SetNetworkDirectory(d.dir.get());
  for (const Fix& f : d.fixes) {
    ST_GEO_PTXY m;
    double course = f.course;
    d.loc->MatchRoad(f.pos, m, MATCHROAD_FREE, f.speed, course, f.time, 0, f.hdop);
    for (uint32_t b = 0; b < static_cast<uint32_t>(d.dir->GetBlockCount()); ++b)
      if (d.loc->GetMatcher()->m_cache.IsCached(b)) d.blocks.insert(b);
  }
  std::vector<Segment> segments;
  for (uint32_t b : d.blocks) {
    int count = 0;
    CGIS_FeaRut* fea = nullptr;
    if (!loader->LoadFeaRut(static_cast<int>(b), count, fea, nullptr, error)) continue;
    for (int i = 0; i < count; ++i)
      for (int k = 1; k < fea[i].GetPtNum(); ++k) {
        const ST_GEO_PTXY p = fea[i].GetPtList()[k - 1], q = fea[i].GetPtList()[k];
        segments.emplace_back(Point(p.x, p.y), Point(q.x, q.y));
      }
    CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
  }
  d.tree = bgi::rtree<Segment, bgi::quadratic<16>>(segments.begin(), segments.end());
  d.ok = true;
  return d;
}

void BM_Match_MatchRoad(benchmark::State& state) {
  Drive& d = TheDrive();
  if (!d.ok) return state.SkipWithError(d.why.c_str());
  size_t i = 0;
  int64_t base = 0;
  for (auto _ : state) {
    const Fix& f = d.fixes[i];
    ST_GEO_PTXY m;
    double course = f.course;
    benchmark::DoNotOptimize(d.loc->MatchRoad(f.pos, m, MATCHROAD_FREE, f.speed, course, f.time + base, 0, f.hdop));
    if (++i == d.fixes.size()) i = 0, base += 10000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Match_MatchRoad);

void BM_Match_RTree(benchmark::State& state) {
  Drive& d = TheDrive();
  if (!d.ok) return state.SkipWithError(d.why.c_str());
  size_t i = 0;
  std::vector<Segment> out;
  for (auto _ : state) {
    const Fix& f = d.fixes[i];
    out.clear();
    d.tree.query(bgi::nearest(Point(f.pos.x, f.pos.y), 1), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
    if (++i == d.fixes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Match_RTree);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_MatchRoad", "_RTree"}}); }
