// Follow-track navigation: one update (VL_Trk_GetTrackNaviInfo) per fix
// while walking along a 10,000-point track, beside the least any update
// must do on the same points for the same fixes: one plain nearest-segment
// pass (projection in double precision, squared distances, no bookkeeping).
// The update also sums the remaining distance and looks for the next turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CMapView.h"
#include "sde/CSTrackFile.h"
#include "sde/CSTrackManager.h"
#include "sde/CSTrackNavi.h"
#include "sde/EngineHeap.h"
#include "sde/TrackText.h"

namespace {

using sde::ST_GEO_PTXY;

const size_t kPoints = 10000;
const size_t kFixes = 512;

struct Fixture {
  Fixture() : root("trknavibench-") {
    std::filesystem::create_directories(root.Host("SDMMC/Track"));
    // A winding walk of 10,000 points, 5–40 units apart.
    std::mt19937 rng(21122);
    double x = 952100, y = 4714100, dir = 0.3;
    STrackPointList list;
    std::vector<tagSTrackPoint> storage(kPoints);
    for (size_t i = 0; i < kPoints; ++i) {
      tagSTrackPoint& p = storage[i];
      std::memset(&p, 0, sizeof p);
      p.x = std::floor(x) * 0.00001;
      p.y = std::floor(y) * 0.00001;
      p.time = static_cast<uint32_t>(1000 + i);
      list.push_back(&p);
      points.push_back({static_cast<int32_t>(p.x * 100000), static_cast<int32_t>(p.y * 100000)});
      dir += std::uniform_real_distribution<double>(-0.5, 0.5)(rng);
      const double leg = std::uniform_real_distribution<double>(5, 40)(rng);
      x += leg * std::cos(dir);
      y += leg * std::sin(dir);
    }
    tagSTrackInfo info;
    sde::WideToField(L"Walk", info.name, 64);
    if (!CSTrackFile::GetInstance()->SaveTrack(L"\\SDMMC/walk.trk", &info, &list)) std::abort();
    if (!CSTrackManager::GetInstance()->Init(L"\\SDMMC", 1, 0)) std::abort();
    // Fixes along the track, a few units off it.
    for (size_t f = 0; f < kFixes; ++f) {
      const ST_GEO_PTXY& b = points[f * (kPoints - 1) / kFixes];
      fixes.push_back({b.x + static_cast<int32_t>(rng() % 21) - 10, b.y + static_cast<int32_t>(rng() % 21) - 10});
    }
    sde::CMapView::Init();
    view.reset(new sde::CMapView);
  }
  platform::testing::TempDeviceRoot root;
  std::vector<ST_GEO_PTXY> points, fixes;
  std::unique_ptr<sde::CMapView> view;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Ours_NaviUpdate(benchmark::State& state) {
  Fixture& f = Fix();
  if (VL_Trk_BeginTrackNavi(f.fixes[0], 0, "\\SDMMC/walk.trk") != 1) state.SkipWithError("no start");
  tagSTrackNaviInfo info;
  size_t i = 0;
  for (auto _ : state) {
    const ST_GEO_PTXY& p = f.fixes[i++ % kFixes];
    if (VL_Trk_GetTrackNaviInfo(f.view.get(), p, 1.4f, &info, 90) != 1) state.SkipWithError("no update");
    benchmark::DoNotOptimize(info);
  }
  VL_Trk_StopTrackNavi();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The nearest segment of each fix and nothing else.
void BM_Pass_NaviUpdate(benchmark::State& state) {
  Fixture& f = Fix();
  const std::vector<ST_GEO_PTXY>& r = f.points;
  size_t i = 0;
  for (auto _ : state) {
    const ST_GEO_PTXY& p = f.fixes[i++ % kFixes];
    double best = 1e300;
    size_t bestIndex = 0;
    for (size_t k = 0; k + 1 < r.size(); ++k) {
      const double ax = r[k].x, ay = r[k].y;
      const double dx = r[k + 1].x - ax, dy = r[k + 1].y - ay;
      const double len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len2 : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      const double ex = p.x - (ax + t * dx), ey = p.y - (ay + t * dy);
      const double d2 = ex * ex + ey * ey;
      if (d2 < best) best = d2, bestIndex = k;
    }
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(bestIndex);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_Ours_NaviUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pass_NaviUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Pass_"}}); }
