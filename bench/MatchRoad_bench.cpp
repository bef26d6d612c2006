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
 *   the fixes in drive order, the drive started again at its end.  Target:
 *   under 50 µs per fix.  It has no peer: scoring, junctions and the
 *   history are the matcher's own.
 * - /Lookup: the matcher's nearest-road lookup for one fix (the blocks
 *   around it required from its cache, the roads within 60 units collected
 *   with their distances, the nearest taken), as the matcher does it when
 *   the fix has left the area of its last lookup.
 * - /RTree, the peer of /Lookup: the same from a Boost.Geometry R-tree
 *   (quadratic, 16) over every segment of the blocks the matcher read
 *   during the drive: the segments whose box meets the square of 60 units
 *   around the fix, the distance to each, the least per road.
 *   Before timing, both answer every fix of the drive; the nearest road's
 *   distance must agree within 1.5 units (the matcher's foot points are
 *   whole units), else both runs fail.  Target: /Lookup within 2× /RTree.
 * Items: fixes.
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
using Box = bg::model::box<Point>;
using Entry = std::pair<Segment, uint32_t>;  // a segment and its road's id

// The lookup radius (map units), as the matcher's candidate radius at
// moderate accuracy.
constexpr double kRadius = 60.0;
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
  bgi::rtree<Entry, bgi::quadratic<16>> tree;
  CMiniLocation* loc = nullptr;
  std::unique_ptr<CGIS_NetworkLoadForRPData> dir;
  std::unique_ptr<CRoadMatcher> lookup;  // a matcher of its own for /Lookup
  std::string mismatch;                  // how the two lookups differ, if they do
};

/* The matcher's nearest road within kRadius of p and its distance (-1 when
 * there is none). */
double OursNearest(CRoadMatcher& m, const ST_GEO_PTXY& p) {
  m.m_dCandRadius = kRadius;
  if (!m.LoadNetworkAround(p)) return -2;
  m.CollectCandidates(p);
  CGIS_FeaRut* road = m.GetNearestCandidate(kRadius);
  if (!road) return -1;
  double d = 0;
  for (size_t i = 0; i < m.m_candRoads.size(); ++i)
    if (m.m_candRoads[i] == road) d = m.m_candDists[i];
  return d;
}

/* The same from the R-tree: the least distance of the roads within kRadius
 * (-1 when there is none), and the number of roads within it. */
double PeerNearest(const Drive& d, const ST_GEO_PTXY& p, std::vector<Entry>& hits, std::vector<std::pair<uint32_t, double>>& roads) {
  hits.clear();
  roads.clear();
  const Point at(p.x, p.y);
  d.tree.query(bgi::intersects(Box(Point(p.x - kRadius, p.y - kRadius), Point(p.x + kRadius, p.y + kRadius))),
               std::back_inserter(hits));
  for (const Entry& e : hits) {
    const double dist = bg::distance(at, e.first);
    if (dist > kRadius) continue;
    auto r = std::find_if(roads.begin(), roads.end(), [&](const auto& x) { return x.first == e.second; });
    if (r == roads.end())
      roads.emplace_back(e.second, dist);
    else
      r->second = std::min(r->second, dist);
  }
  double best = -1;
  for (const auto& r : roads)
    if (best < 0 || r.second < best) best = r.second;
  return best;
}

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
  std::vector<Entry> segments;
  for (uint32_t b : d.blocks) {
    int count = 0;
    CGIS_FeaRut* fea = nullptr;
    if (!loader->LoadFeaRut(static_cast<int>(b), count, fea, nullptr, error)) continue;
    for (int i = 0; i < count; ++i)
      for (int k = 1; k < fea[i].GetPtNum(); ++k) {
        const ST_GEO_PTXY p = fea[i].GetPtList()[k - 1], q = fea[i].GetPtList()[k];
        segments.emplace_back(Segment(Point(p.x, p.y), Point(q.x, q.y)), fea[i].GetRutID());
      }
    CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
  }
  d.tree = bgi::rtree<Entry, bgi::quadratic<16>>(segments.begin(), segments.end());
  // Both lookups answer every fix: the nearest road's distance must agree.
  d.lookup.reset(new CRoadMatcher(mng));
  d.lookup->SetNetworkDirectory(d.dir.get());
  std::vector<Entry> hits;
  std::vector<std::pair<uint32_t, double>> near;
  int differ = 0, found = 0;
  for (const Fix& f : d.fixes) {
    const double ours = OursNearest(*d.lookup, f.pos), peer = PeerNearest(d, f.pos, hits, near);
    found += ours >= 0;
    // At the edge of the radius one side may round in, the other out.
    const bool same = ours >= 0 && peer >= 0 ? std::fabs(ours - peer) <= 1.5
                                             : (ours < 0 ? peer < 0 || peer > kRadius - 1.5 : ours > kRadius - 1.5);
    if (!same && differ++ < 5) {
      char line[160];
      std::snprintf(line, sizeof line, "fix %d,%d: nearest road at %.2f (matcher) and %.2f (R-tree); ", f.pos.x,
                    f.pos.y, ours, peer);
      d.mismatch += line;
    }
  }
  if (differ) d.mismatch = std::to_string(differ) + " of " + std::to_string(d.fixes.size()) + " fixes differ: " + d.mismatch;
  std::printf("lookup check: %zu fixes, a road within %.0f units at %d, %d differ\n", d.fixes.size(), kRadius, found,
              differ);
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

void BM_Match_Lookup(benchmark::State& state) {
  Drive& d = TheDrive();
  if (!d.ok) return state.SkipWithError(d.why.c_str());
  if (!d.mismatch.empty()) return peerratio::Mismatch(state, d.mismatch);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(OursNearest(*d.lookup, d.fixes[i].pos));
    if (++i == d.fixes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Match_Lookup);

void BM_Match_RTree(benchmark::State& state) {
  Drive& d = TheDrive();
  if (!d.ok) return state.SkipWithError(d.why.c_str());
  if (!d.mismatch.empty()) return peerratio::Mismatch(state, d.mismatch);
  size_t i = 0;
  std::vector<Entry> hits;
  std::vector<std::pair<uint32_t, double>> near;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PeerNearest(d, d.fixes[i].pos, hits, near));
    if (++i == d.fixes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Match_RTree);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Lookup", "_RTree"}}); }
