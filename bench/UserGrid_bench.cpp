// User grid: 10,000 WGS 84 points into a Transverse Mercator grid on the
// Xian 1980 ellipsoid with a seven-parameter shift.  WgsToUserGrid (the
// settings read per call, the transformation kept) beside PROJ's proj_trans
// on a PJ created once for the same systems (target: within 3×); both must
// place every point within a millimetre of each other (checked before
// timing, else both runs fail).  Beside them, with no ratio (its records
// differ), a transformation built and destroyed for every point.  The
// table at the end prints the ratio (ours / peer time; above 1 = slower).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <random>
#include <vector>

#include "CControlCenter.h"
#include "CoordTransform.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kPoints = 10000;

ST_UserGridParam Params() {
  ST_UserGridParam p;
  p.a = 6378140.0, p.invFlattening = 298.257;
  p.dx = 24, p.dy = -123, p.dz = -94, p.rx = 0.02, p.ry = -0.25, p.rz = -0.13, p.k = 1.1;
  p.projectionType = PROJ_TM;
  p.centralMeridian = 117, p.scaleFactor = 1, p.falseEasting = 500000;
  return p;
}

const char kUserProj[] =
    "+proj=tmerc +lat_0=0 +lon_0=117 +k_0=1 +x_0=500000 +y_0=0 +a=6378140 +rf=298.257 "
    "+towgs84=24,-123,-94,-0.02,0.25,0.13,1.1 +no_defs +type=crs";

std::vector<std::pair<double, double>> Points() {
  std::mt19937 rng(53);
  std::vector<std::pair<double, double>> v(kPoints);
  for (auto& p : v) {
    p.first = std::uniform_real_distribution<double>(114, 120)(rng);
    p.second = std::uniform_real_distribution<double>(25, 42)(rng);
  }
  return v;
}

struct Settings {
  platform::testing::TempDeviceRoot root{"usergrid_bench_"};
  Settings() {
    std::filesystem::create_directories(root.Host("ResidentFlash/UserData/Config"));
    const ST_UserGridParam p = Params();
    CControlCenter* c = CControlCenter::Instance();
    c->SetCordinateType(static_cast<enCordinateType>(1));
    c->SetCordinateProjectionType(static_cast<enCordinateProjectionType>(p.projectionType));
    c->SetCordinateEllipsoidLongAxle(p.a);
    c->SetCordinateEllipsoidFlatRate(p.invFlattening);
    c->SetCordinateEllipsoidDx(p.dx);
    c->SetCordinateEllipsoidDy(p.dy);
    c->SetCordinateEllipsoidDz(p.dz);
    c->SetCordinateEllipsoidRx(p.rx);
    c->SetCordinateEllipsoidRy(p.ry);
    c->SetCordinateEllipsoidRz(p.rz);
    c->SetCordinateEllipsoidK(p.k);
    c->SetCordinateProjectionCentralMeridian(p.centralMeridian);
    c->SetCordinateProjectionScaleFactor(p.scaleFactor);
    c->SetCordinateProjectionEast(p.falseEasting);
    c->SetCordinateProjectionNorth(0.0);
    c->SetCordinateProjectionLaitudeOrgin(0.0);
  }
};

/* PROJ's transformation for the user grid (null when PROJ refuses it). */
struct ProjGrid {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "+proj=longlat +datum=WGS84 +no_defs +type=crs", kUserProj, nullptr);
  PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  ~ProjGrid() {
    if (pj) proj_destroy(pj);
    if (raw) proj_destroy(raw);
    proj_context_destroy(ctx);
  }
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

// Both sides must place every point within a millimetre of each other.
constexpr double kAgreeMetres = 1e-3;

/* Empty when ours and PROJ agree on every point, else the worst point. */
std::string CompareWithProj() {
  TheSettings();
  ProjGrid proj;
  if (!proj.pj) return "PROJ could not make the transformation";
  double worst = 0;
  std::string at;
  for (const auto& p : Points()) {
    double x = p.first, y = p.second, z = 0;
    if (!WgsToUserGrid(x, y, z)) return "the user grid refused a point";
    const PJ_COORD c = proj_trans(proj.pj, PJ_FWD, proj_coord(p.first, p.second, 0, 0));
    const double d = std::hypot(x - c.xy.x, y - c.xy.y);
    if (d > worst) {
      worst = d;
      char line[200];
      std::snprintf(line, sizeof line, "%.6f,%.6f: %.3f,%.3f (ours), %.3f,%.3f (PROJ)", p.first, p.second, x, y,
                    c.xy.x, c.xy.y);
      at = line;
    }
  }
  std::printf("user grid check: %d points, the largest difference from PROJ %.2e m\n", kPoints, worst);
  return worst <= kAgreeMetres ? std::string() : "the largest difference from PROJ is at " + at;
}

const std::string& Agreement() {
  static const std::string differ = CompareWithProj();
  return differ;
}

void BM_UserGrid_Ours(benchmark::State& state) {
  TheSettings();
  if (!Agreement().empty()) return peerratio::Mismatch(state, Agreement());
  const auto points = Points();
  for (auto _ : state) {
    for (const auto& p : points) {
      double x = p.first, y = p.second, z = 0;
      benchmark::DoNotOptimize(WgsToUserGrid(x, y, z));
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_UserGrid_Proj(benchmark::State& state) {
  if (!Agreement().empty()) return peerratio::Mismatch(state, Agreement());
  const auto points = Points();
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "+proj=longlat +datum=WGS84 +no_defs +type=crs", kUserProj, nullptr);
  PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  if (!pj) {
    state.SkipWithError("PROJ could not make the transformation");
    return;
  }
  for (auto _ : state) {
    for (const auto& p : points) {
      PJ_COORD c = proj_coord(p.first, p.second, 0, 0);
      c = proj_trans(pj, PJ_FWD, c);
      benchmark::DoNotOptimize(c);
    }
  }
  proj_destroy(pj);
  proj_destroy(raw);
  proj_context_destroy(ctx);
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Five records that differ in the false easting, taken in turn: one more
// than the transformations kept, so every point builds its transformation
// anew (100 points a round: each build costs milliseconds).
void BM_UserGrid_PerCall(benchmark::State& state) {
  const auto points = Points();
  std::vector<ST_UserGridParam> records(5, Params());
  for (size_t i = 0; i < records.size(); ++i) records[i].falseEasting += static_cast<double>(i);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      double x = points[i].first, y = points[i].second, z = 0;
      benchmark::DoNotOptimize(WgsToCustomProj(x, y, z, records[i % records.size()]));
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

BENCHMARK(BM_UserGrid_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserGrid_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserGrid_PerCall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The per-call run has no ratio: its five records give other answers.
  return peerratio::Main(argc, argv, {{"_Ours", "_Proj"}});
}
