/*
 * Primitives_bench.cpp — a 1,000-point map polyline drawn into a 240 x 320
 * picture by the drawer's primitives (map, thin, clip, rasterise):
 *   - StrokeMapPolyline beside a plain AGG round stroke of the same points;
 *   - DrawOutlineLine beside a plain AGG outline rendering of them.
 * The peers map the points with the same transform and draw every point,
 * as the thinning and clipping keep all of them here.  Figures are points
 * per second; the ratio (ours / peer, above 1 = slower) follows the table.
 * Run: build/bin/Primitives_bench (Release build for figures).
 */
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "PeerRatio.h"
#include "sde/CMapViewDrawer.h"

namespace {

constexpr int kW = 240, kH = 320, kPoints = 1000;

struct Scene {
  sde::CMapViewTransform t;
  sde::CMapViewPerspective p;
  std::vector<int> pairs;
  sde::CMPointBVector route;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kW * 3 * kH, 0xFF);
  sde::tagUIDRAW target = {kW, kH, 24, kW * 3, nullptr};
  Scene() {
    t.SetViewRect(0, 0, kW, kH);
    t.SetZoomCenter(kW / 2, kH / 2);
    t.SetScaleAndCenter(10, {952100, 4714100});
    t.Commit();
    target.pixels = pixels.data();
    sde::CMapViewDrawer d(t, p);
    // A spiral-ish walk inside the view, points 3 to 6 pixels apart.
    for (int i = 0; i < kPoints; ++i) {
      const double a = i * 0.07, r = 20 + 0.1 * i;
      const int x = static_cast<int>(kW / 2 + r * std::cos(a)),
                y = static_cast<int>(kH / 2 + r * std::sin(a));
      const sde::ST_GEO_PTXY m = d.ViewToMapDraw({x, y});
      pairs.push_back(m.x);
      pairs.push_back(m.y);
      route.add(sde::ClipPoint(m.x, m.y));
    }
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

typedef agg::pixfmt_bgr24 PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

void DrawerStroke(benchmark::State& state) {
  Scene& s = GetScene();
  sde::CMapViewDrawer d(s.t, s.p);
  d.SetTarget(&s.target);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.StrokeMapPolyline(s.pairs.data(), kPoints, 0x2040E0, 4.0f));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void PlainStroke(benchmark::State& state) {
  Scene& s = GetScene();
  sde::CMapViewDrawer d(s.t, s.p);
  for (auto _ : state) {
    agg::rendering_buffer buf(s.pixels.data(), kW, kH, kW * 3);
    PixFmt pf(buf);
    RenBase rb(pf);
    agg::path_storage path;
    for (int i = 0; i < kPoints; ++i) {
      const sde::tagMPOINT v = d.MapToViewDraw({s.pairs[2 * i], s.pairs[2 * i + 1]});
      if (i == 0) {
        path.move_to(v.x, v.y);
      } else {
        path.line_to(v.x, v.y);
      }
    }
    agg::conv_stroke<agg::path_storage> stroke(path);
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::miter_join_round);
    stroke.inner_join(agg::inner_round);
    stroke.width(4.0);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(stroke);
    agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(0xE0, 0x40, 0x20));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void DrawerOutline(benchmark::State& state) {
  Scene& s = GetScene();
  sde::CMapViewDrawer d(s.t, s.p);
  d.SetTarget(&s.target);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.DrawOutlineLine(s.route, kPoints, 0x2040E0, 6.0f, 0));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void PlainOutline(benchmark::State& state) {
  Scene& s = GetScene();
  sde::CMapViewDrawer d(s.t, s.p);
  for (auto _ : state) {
    agg::rendering_buffer buf(s.pixels.data(), kW, kH, kW * 3);
    PixFmt pf(buf);
    RenBase rb(pf);
    typedef agg::renderer_outline_aa<RenBase> OutlineRen;
    agg::line_profile_aa profile;
    profile.gamma(agg::gamma_none());
    profile.smoother_width(1.0);
    profile.width(6.0);
    OutlineRen ren(rb, profile);
    ren.color(agg::rgba8(0xE0, 0x40, 0x20));
    agg::rasterizer_outline_aa<OutlineRen> ras(ren);
    ras.round_cap(true);
    ras.line_join(agg::outline_round_join);
    for (int i = 0; i < kPoints; ++i) {
      const sde::tagMPOINT v = d.MapToViewDraw({s.pairs[2 * i], s.pairs[2 * i + 1]});
      if (i == 0) {
        ras.move_to(v.x * 256, v.y * 256);
      } else {
        ras.line_to(v.x * 256, v.y * 256);
      }
    }
    ras.render(false);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(DrawerStroke);
BENCHMARK(PlainStroke);
BENCHMARK(DrawerOutline);
BENCHMARK(PlainOutline);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"DrawerStroke", "PlainStroke"}, {"DrawerOutline", "PlainOutline"}});
}
