/*
 * RutQuery_bench.cpp — roads near a point on Liechtenstein, beside a scan
 * of every road.
 *
 * Input: the compiled set of Liechtenstein in the device root's map folder
 * ($CORVANE_DEVICE_ROOT, else the source tree's "device", as ./run and
 * ./test leave it).  1,000 seeded points, half on roads, half anywhere in
 * the roads' box.
 * - /QueryRut: the road query at 100 m (blocks of the search square from
 *   the block cache, warmed by one pass over the points; box test, nearest
 *   point), answer released.  "block reads" counts blocks read while
 *   timed (0 when the cache holds the whole set).
 * - /Scan, the peer: the same nearest-point function (GetNearPoint with the
 *   same bound) over every road's polyline, held decoded in memory, the
 *   roads below 100 m kept and sorted by distance.
 * Items: queries.  Target: /QueryRut at least 20× the scan's rate.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PeerRatio.h"
#include "platform/DevicePath.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMapDataMng.h"
#include "sde/CRouteMng.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/GeoLine.h"
#include "search/queries/CRutQuery.h"

namespace {

using namespace sde;

const double kRadius = 100.0;

struct Scene {
  std::string why;
  std::vector<std::vector<ST_GEO_PTXY>> roads;
  std::vector<ST_GEO_PTXY> points;
  std::unique_ptr<CRutQuery> query;
  unsigned warmReads = 0;
};

Scene& TheScene() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  const char* env = std::getenv("CORVANE_DEVICE_ROOT");
  const std::string root = env ? env : std::string(CORVANE_SOURCE_DIR) + "/device";
  platform::SetDeviceRoot(root);
  CSDEControler* control = CSDEControler::GetSDEControl();
  EnSysErrorCode error = EN_ERR_MEMORY;
  if (!control->InitSDE("\\APP\\cfg2", error)) return s.why = "no engine", s;
  control->SetMapPath("\\SDMMC\\Map", 1);
  auto* mng = static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA));
  auto* route = static_cast<CRouteMng*>(control->GetSysTool(EN_TOOL_ROUTE));
  CGIS_NetworkLoadForRPData* dir = route ? route->GetLordForRPData() : nullptr;
  if (!mng || !dir || !dir->IsLoaded()) return s.why = "no road network in " + root + "/SDMMC/Map", s;
  auto* loader = static_cast<CGIS_LoadForRut*>(mng->GetMapContainer()->GetLoader(EN_LOADER_RUT));
  for (int b = 0; loader && b < dir->GetBlockCount(); ++b) {
    int count = 0;
    CGIS_FeaRut* fea = nullptr;
    if (loader->LoadFeaRut(dir->GetBlockId(b), count, fea, nullptr, error))
      for (int i = 0; i < count; ++i)
        if (fea[i].GetPtNum() >= 2)
          s.roads.emplace_back(fea[i].GetPtList(), fea[i].GetPtList() + fea[i].GetPtNum());
    CGIS_LoadForRut::FreeFeaRuts(fea, count, nullptr);
  }
  if (s.roads.size() < 1000) return s.why = "too few roads", s;
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const auto& r : s.roads)
    for (const ST_GEO_PTXY& p : r)
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  std::mt19937 rnd(48);
  for (int i = 0; i < 500; ++i) {
    const auto& r = s.roads[rnd() % s.roads.size()];
    s.points.push_back(r[rnd() % r.size()]);
    s.points.push_back(
        {x0 + int32_t(rnd() % uint32_t(x1 - x0 + 1)), y0 + int32_t(rnd() % uint32_t(y1 - y0 + 1))});
  }
  s.query.reset(new CRutQuery);
  // Both sides start warm: the scan holds every road decoded, the query
  // has met every point's blocks once.
  for (const ST_GEO_PTXY& p : s.points) {
    uint32_t count = 0;
    s.query->QueryRut(p, kRadius, count);
    s.query->ReleaseQueryRut();
  }
  s.warmReads = s.query->GetBlockReads();
  return s;
}

void BM_Near_QueryRut(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  size_t i = 0, found = 0;
  for (auto _ : state) {
    uint32_t count = 0;
    benchmark::DoNotOptimize(s.query->QueryRut(s.points[i++ % s.points.size()], kRadius, count));
    found += count;
    s.query->ReleaseQueryRut();
  }
  state.counters["roads/query"] = double(found) / double(state.iterations());
  state.counters["block reads"] = double(s.query->GetBlockReads() - s.warmReads);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Near_QueryRut);

void BM_Near_Scan(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.why.empty()) return state.SkipWithError(s.why.c_str());
  size_t i = 0, found = 0;
  std::vector<std::pair<double, size_t>> near;
  for (auto _ : state) {
    const ST_GEO_PTXY p = s.points[i++ % s.points.size()];
    near.clear();
    for (size_t k = 0; k < s.roads.size(); ++k) {
      double d = 0;
      ST_GEO_PTXY q;
      int seg = 0;
      GetNearPoint(s.roads[k].data(), int(s.roads[k].size()), p, d, q, seg, int(kRadius));
      if (d <= kRadius) near.push_back({d, k});
    }
    std::sort(near.begin(), near.end());
    found += near.size();
    benchmark::DoNotOptimize(near.data());
  }
  state.counters["roads/query"] = double(found) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Near_Scan);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_QueryRut", "_Scan"}}); }
