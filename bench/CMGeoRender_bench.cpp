/*
 * CMGeoRender_bench.cpp — one frame of user geometry through the geometry
 * renderer: 1,000 polylines of 8 points (solid, 2 pixels) and 200 squares
 * with a square hole, into a 240 x 320 picture at Vaduz; beside plain AGG
 * calls on the same points projected by the same view (a round stroke per
 * frame and a non-zero fill of the rings).  Every point lies on screen and
 * more than 5 pixels from the last, so both sides draw the same points.
 * Figures are frames per second; the ratio (ours / peer, above 1 = slower)
 * follows the table.
 * Run: build/bin/CMGeoRender_bench (Release build for figures).
 */
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "PeerRatio.h"
#include "sde/CMGeoRender.h"
#include "view/render/tests/GeoTestView.h"

namespace {

constexpr int kLines = 1000, kLinePoints = 8, kPolygons = 200, kRing = 5;

struct Scene {
  geotest::TestView view;
  geotest::Picture pic;
  std::vector<sde::ST_GEO_PTXY> lines;     // kLines × kLinePoints
  std::vector<sde::ST_GEO_PTXY> polygons;  // kPolygons × (outer, hole), closed rings
  sde::ST_GEO_PEN pen = sde::MakeGeoPen(0, 0x2040E0, 2, 4);
  sde::ST_GEO_BRUSH brush = {0x40C040};
  Scene() {
    sde::CMapView::Init();
    std::mt19937 rng(1000);
    for (int i = 0; i < kLines; ++i) {
      int x = 20 + static_cast<int>(rng() % 200), y = 20 + static_cast<int>(rng() % 280);
      for (int k = 0; k < kLinePoints; ++k) {
        lines.push_back(view.Map(x, y));
        x = 10 + (x + 6 + static_cast<int>(rng() % 20)) % 220;
        y = 10 + (y + 6 + static_cast<int>(rng() % 20)) % 300;
      }
    }
    for (int i = 0; i < kPolygons; ++i) {
      const int x = 10 + static_cast<int>(rng() % 180), y = 10 + static_cast<int>(rng() % 260);
      const int s = 20 + static_cast<int>(rng() % 30);
      const int outer[kRing][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
      const int hole[kRing][2] = {{x + 6, y + 6}, {x + 6, y + s - 6}, {x + s - 6, y + s - 6}, {x + s - 6, y + 6},
                                  {x + 6, y + 6}};
      for (const auto& p : outer) polygons.push_back(view.Map(p[0], p[1]));
      for (const auto& p : hole) polygons.push_back(view.Map(p[0], p[1]));
    }
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void RendererFrame(benchmark::State& state) {
  Scene& s = GetScene();
  const int counts[2] = {kRing, kRing};
  for (auto _ : state) {
    sde::CMGeoRender r;
    r.Attach(&s.pic.target);
    r.AttachView(s.view.get());
    r.AttachPen(&s.pen);
    r.AttachBrush(&s.brush);
    for (int i = 0; i < kPolygons; ++i) r.AddMPolygon(&s.polygons[i * 2 * kRing], counts, 2);
    r.DrawPolygon(255);
    for (int i = 0; i < kLines; ++i) r.AddLine(&s.lines[i * kLinePoints], kLinePoints);
    benchmark::DoNotOptimize(r.DrawLine(255));
  }
  state.SetItemsProcessed(state.iterations());
}

void PlainAggFrame(benchmark::State& state) {
  Scene& s = GetScene();
  typedef agg::pixfmt_bgr24 PixFmt;
  for (auto _ : state) {
    agg::rendering_buffer buf(s.pic.Pixels(), s.pic.w, s.pic.h, s.pic.w * 3);
    PixFmt pf(buf);
    agg::renderer_base<PixFmt> rb(pf);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::path_storage areas;
    for (int i = 0; i < kPolygons; ++i) {
      for (int ring = 0; ring < 2; ++ring) {
        for (int k = 0; k < kRing; ++k) {
          const sde::tagMPOINT p = s.view.Pix(s.polygons[(i * 2 + ring) * kRing + k]);
          if (k == 0)
            areas.move_to(p.x, p.y);
          else
            areas.line_to(p.x, p.y);
        }
        areas.close_polygon();
      }
    }
    ras.add_path(areas);
    agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(0x40, 0xC0, 0x40));
    agg::path_storage path;
    for (int i = 0; i < kLines; ++i) {
      for (int k = 0; k < kLinePoints; ++k) {
        const sde::tagMPOINT p = s.view.Pix(s.lines[i * kLinePoints + k]);
        if (k == 0)
          path.move_to(p.x, p.y);
        else
          path.line_to(p.x, p.y);
      }
    }
    agg::conv_stroke<agg::path_storage> stroke(path);
    stroke.width(2.0);
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::round_join);
    ras.reset();
    ras.add_path(stroke);
    agg::render_scanlines_aa_solid(ras, sl, rb, agg::rgba8(0xE0, 0x40, 0x20));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RendererFrame);
BENCHMARK(PlainAggFrame);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"RendererFrame", "PlainAggFrame"}}); }
