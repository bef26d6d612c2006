/*
 * ViewClip_bench.cpp — the map view's per-point work:
 *   - map to view of 100,000 map points through CMapViewTransform's draw set
 *     (flat, turned by 30 degrees, and flat plus the 16.16 perspective
 *     mirror), beside the same arithmetic written inline here;
 *   - the polyline and polygon clippers on seeded random shapes, beside the
 *     tests' straightforward per-edge reference clipper (same input, same
 *     output).
 * Figures are points per second; the ratio (ours / peer, above 1 = slower)
 * is printed after the table.
 * Run: build/bin/ViewClip_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "PeerRatio.h"
#include "sde/CMapViewTransform.h"
#include "sde/ViewClip.h"
#include "view/clip/tests/RefClipper.h"

namespace {

constexpr int kPoints = 100000;

struct Scene {
  sde::CMapViewTransform flat, turned;
  sde::CMapViewPerspective perspective;
  std::vector<sde::ST_GEO_PTXY> points;
};

// Built on the first call and const from then on, so both map-to-view benchmarks read the same
// points and transforms, and the set-up stays out of the timed loops.
const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    const sde::ST_GEO_PTXY vaduz{952100, 4714100};
    for (sde::CMapViewTransform* t : {&s.flat, &s.turned}) {
      t->SetViewRect(0, 0, 240, 320);
      t->SetZoomCenter(120, 200);
      t->SetScaleAndCenter(10, vaduz);
    }
    s.turned.SetAngle(30);
    s.flat.Commit();
    s.turned.Commit();
    s.perspective.Build(2, 120, 240, 320);
    // The fixed seed gives both sides of the ratio the same cloud, up to 2000 map units east or
    // west and 2500 north or south of the centre.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dx(-2000, 2000), dy(-2500, 2500);
    for (int i = 0; i < kPoints; ++i) s.points.push_back({vaduz.x + dx(rng), vaduz.y + dy(rng)});
    return s;
  }();
  return scene;
}

// The values are the benchmark argument, cast back with static_cast, so their order must match the
// argument name and the DenseRange(0, 2) at the registration.
enum Mode { kFlat, kTurned, kPerspective };

void ViewMapToView(benchmark::State& state) {
  const Scene& s = GetScene();
  const Mode mode = static_cast<Mode>(state.range(0));
  // The perspective mode starts from the flat transform, so a turn and the mirror are never
  // combined.
  const sde::CMapViewTransform& t = mode == kTurned ? s.turned : s.flat;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const sde::ST_GEO_PTXY& p : s.points) {
      sde::tagMPOINT v = t.MapToViewDrawInt(p.x, p.y);
      if (mode == kPerspective) {
        int32_t x, y;
        // Map16 takes and returns 16.16 fixed point: view pixel 120 goes in as 7864320.
        s.perspective.Map16(v.x * 65536, v.y * 65536, &x, &y);
        // Adding 32768, half a pixel in 16.16, before the shift rounds to the nearest pixel: 98304
        // (1.5) becomes 2 and 81920 (1.25) becomes 1.
        v = {(x + 32768) >> 16, (y + 32768) >> 16};
      }
      sum += v.x + v.y;
    }
    // The sum uses every result, and handing it over here keeps the compiler from dropping the
    // loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

/* The same conversion written out: flat, optional turn, optional
 * perspective in 16.16 with the AGG coefficients converted once. */
void InlineMapToView(benchmark::State& state) {
  const Scene& s = GetScene();
  const Mode mode = static_cast<Mode>(state.range(0));
  const sde::CMapViewTransform& t = mode == kTurned ? s.turned : s.flat;
  const sde::CMapViewTransform::Values& v = t.Draw();
  const double zx = t.GetZoomCenter().x, zy = t.GetZoomCenter().y;
  const double* c = s.perspective.Coefficients();
  // The coefficients are scaled so that the largest magnitude becomes 16384 in 16.16, which is
  // 2^30. The common factor cancels when nx and ny are divided by den, so it does not move a
  // point.
  double big = 0;
  for (int i = 0; i < 9; ++i) big = std::fmax(big, std::fabs(c[i]));
  int64_t f[9];
  for (int i = 0; i < 9; ++i) f[i] = std::llround(c[i] * 16384.0 / big * 65536.0);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const sde::ST_GEO_PTXY& p : s.points) {
      double x = (p.x - v.drawLeft) * v.ppx + v.offX;
      // Map y grows upwards and view y downwards, hence drawTop minus p.y.
      double y = (v.drawTop - p.y) * v.ppy + v.offY;
      // The turn is about the zoom centre, which itself stays in place; at angle 0 the step is
      // skipped.
      if (v.angle != 0) {
        const double ddx = x - zx, ddy = y - zy;
        x = zx + ddx * v.cosA - ddy * v.sinA;
        y = zy + ddx * v.sinA + ddy * v.cosA;
      }
      // The cast cuts towards zero before the perspective step, so 10.9 gives 10 and -0.5 gives 0.
      int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (mode == kPerspective) {
        const int64_t X = int64_t(ix) * 65536, Y = int64_t(iy) * 65536;
        // Each product of two 16.16 values carries 32 fraction bits; the shift brings it back to
        // 16.16 before the sum.
        const int64_t den = ((f[2] * X) >> 16) + ((f[5] * Y) >> 16) + f[8];
        const int64_t nx = ((f[0] * X) >> 16) + ((f[3] * Y) >> 16) + f[6];
        const int64_t ny = ((f[1] * X) >> 16) + ((f[4] * Y) >> 16) + f[7];
        // Multiplying by 65536 first keeps 16 fraction bits through the division: nx 196608 (3.0)
        // over den 131072 (2.0) gives 98304 (1.5), rounded to pixel 2.
        ix = static_cast<int>(((nx * 65536 / den) + 32768) >> 16);
        iy = static_cast<int>(((ny * 65536 / den) + 32768) >> 16);
      }
      sum += ix + iy;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

/* Random polylines (with breaks) or polygons around a 240 x 320 view. */
std::vector<refclip::Pts> Shapes(bool polygon) {
  std::mt19937 rng(polygon ? 11 : 12);
  // Coordinates reach 200 pixels past every side of the view, so that edges cross its borders. A
  // polygon has at least 3 points and a polyline 2; k makes about one polyline entry in 20 a
  // break.
  std::uniform_int_distribution<int> x(-200, 440), y(-200, 520), n(polygon ? 3 : 2, 40), k(0, 19);
  std::vector<refclip::Pts> shapes(2000);
  for (refclip::Pts& s : shapes) {
    const int count = n(rng);
    for (int i = 0; i < count; ++i) s.push_back(!polygon && k(rng) == 0 ? refclip::kBreak : refclip::P{x(rng), y(rng)});
  }
  return shapes;
}

// Input entries are counted, breaks included, not clipped output, so both clippers are measured
// against the same number.
int64_t CountPoints(const std::vector<refclip::Pts>& shapes) {
  int64_t n = 0;
  for (const auto& s : shapes) n += static_cast<int64_t>(s.size());
  return n;
}

void EngineClip(benchmark::State& state) {
  const bool polygon = state.range(0) != 0;
  const std::vector<refclip::Pts> shapes = Shapes(polygon);
  // The shapes are converted to the engine's point type before timing, a break being copied as its
  // plain coordinates.
  std::vector<std::vector<sde::tagMPOINT>> arrays;
  for (const auto& s : shapes) {
    arrays.emplace_back();
    for (const refclip::P& p : s) arrays.back().push_back({p.x, p.y});
  }
  // One output vector serves every shape and iteration, while the reference run makes a new one
  // per shape.
  sde::CMPointBVector out;
  for (auto _ : state) {
    int total = 0;
    for (const auto& a : arrays) {
      int count = 0;
      const int n = static_cast<int>(a.size());
      if (polygon)
        sde::ClipPolygonScr(a.data(), n, 0, 0, 240, 320, out, &count);
      else
        sde::ClipLineArrayScr(a.data(), n, 0, 0, 240, 320, out, &count);
      total += count;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * CountPoints(shapes));
}

void ReferenceClip(benchmark::State& state) {
  const bool polygon = state.range(0) != 0;
  const std::vector<refclip::Pts> shapes = Shapes(polygon);
  const refclip::RefRect rect{0, 0, 240, 320, false};
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& s : shapes) {
      refclip::Pts out;
      if (refclip::RefClip(s, rect, polygon, &out)) total += out.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * CountPoints(shapes));
}

BENCHMARK(ViewMapToView)->ArgName("flat0_turned1_perspective2")->DenseRange(0, 2);
BENCHMARK(InlineMapToView)->ArgName("flat0_turned1_perspective2")->DenseRange(0, 2);
BENCHMARK(EngineClip)->ArgName("polygon")->DenseRange(0, 1);
BENCHMARK(ReferenceClip)->ArgName("polygon")->DenseRange(0, 1);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names our benchmark first and its peer second, the order of the printed ratio.
  return peerratio::Main(argc, argv, {{"ViewMapToView", "InlineMapToView"}, {"EngineClip", "ReferenceClip"}});
}
