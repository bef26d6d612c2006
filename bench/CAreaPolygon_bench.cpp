/*
 * CAreaPolygon_bench.cpp — collecting 50,000 points into an area polygon
 * (AddPoint: the stored float triple, the outline thinned at one pixel, the
 * closing edge to the new point, the running cross-product and great-circle
 * sums, the extent) against a bare loop over the same points that does only
 * the same cross products and great-circle sums (CalDistance).  The ratio
 * (polygon / bare loop, time per point) is the price of the outline, the
 * edges and the stored points.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CAreaPolygon.h"
#include "CControlCenter.h"
#include "GisCalc.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kPoints = 50000;

struct Fixture {
  Fixture() : root("areapolybench-") {
    root.Put("ResidentFlash/UserData/Config/.keep", "");
    CControlCenter::Instance();
    for (int i = 0; i < kPoints; ++i) {
      // A walk of 2 m steps around a field: about every other point joins
      // the outline at a pixel of 3 m.
      const double t = 2 * 3.14159265358979 * i / kPoints;
      CGeoPt pt;
      pt.SetGpsPos(47.1 + 0.15 * std::sin(t), 9.5 + 0.2 * std::cos(t), 450, false);
      points.push_back(pt);
    }
  }
  platform::testing::TempDeviceRoot root;
  std::vector<CGeoPt> points;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

double ThreeMetres(int*) { return 3.0; }

void BM_Ours_AddPoint(benchmark::State& state) {
  Fixture& f = Fix();
  int map = 0;
  CAreaPolygon polygon;
  polygon.SetPixelDistance(new CValueCallbackOf<int>(&map, &ThreeMetres));
  for (auto _ : state) {
    polygon.Clear();
    for (const CGeoPt& pt : f.points) polygon.AddPoint(pt, 1);
    benchmark::DoNotOptimize(polygon.GetArea());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}

void BM_Raw_AddPoint(benchmark::State& state) {
  Fixture& f = Fix();
  for (auto _ : state) {
    double ring = 0, length = 0, area = 0;
    double x0 = 0, y0 = 0, px = 0, py = 0;
    for (size_t i = 0; i < f.points.size(); ++i) {
      double lat, lon;
      f.points[i].GetGpsPos(lat, lon);
      const double x = static_cast<float>(lon), y = static_cast<float>(lat);
      if (i == 0) {
        x0 = x;
        y0 = y;
      } else {
        ring += px * y - x * py;
        area = std::fabs((ring + x * y0 - x0 * y) * 0.5 * CAreaPolygon::kSquareMetresPerSquareDegree *
                         std::cos(y0 * 3.14159265358979323846 / 180.0));
        double d = 0, az = 0;
        CalDistance(py, px, y, x, 0.0, &d, &az);
        length += d;
      }
      px = x;
      py = y;
    }
    benchmark::DoNotOptimize(area);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}

BENCHMARK(BM_Ours_AddPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_AddPoint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Raw_"}}); }
