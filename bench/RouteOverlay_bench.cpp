/*
 * RouteOverlay_bench.cpp — the route layer of one frame: a route of 2,000
 * points (a serpentine 6 pixels between points, all on screen, so the
 * route's 5-pixel thinning keeps every point) drawn with its outer line of
 * 6 pixels, its inner line of 4 and a direction arrow every 40 pixels into
 * a 240 x 320 picture at Vaduz; beside plain AGG calls on the same points
 * projected by the same view (the outline renderer with round caps and
 * joins, twice, and the arrow positions walked along the projected line).
 * Arrows are counted on both sides, not drawn (the direction marker draws
 * them in the view).  Figures are frames per second; the ratio (ours /
 * peer, above 1 = slower) follows the table.
 * Run: build/bin/RouteOverlay_bench (Release build for figures).
 */
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PeerRatio.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CRouteMemoryPools.h"
#include "view/route/RouteOverlays.h"
#include "view/state/CMapViewState.h"

namespace {

constexpr int kW = 240, kH = 320, kPoints = 2000, kStep = 6;

struct Scene {
  std::unique_ptr<sde::CMapView> view;
  sde::tagUIDRAW target{};
  sde::CGIS_NetworkRoute route;
  std::vector<sde::ST_GEO_PTXY> points;
  long arrows = 0;

  Scene() {
    sde::CMapView::Init();
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kW / 2, kH / 2});
    view->SetScale({952100, 4714100}, 5);
    view->SetShowCursor(0);
    view->SetCompass({0, 0}, 0);
    view->EnableFindCursor(0);
    target = view->GetState()->m_framePicture;
    view->DrawMapThread(&target);  // commits the transform
    // Serpentine rows 5 pixels apart, points 6 pixels apart along a row.
    int x = 10, y = 10, dir = 1;
    while (static_cast<int>(points.size()) < kPoints) {
      points.push_back(view->GetDrawer()->ViewToMapDraw({x, y}));
      if (x + dir * kStep > 230 || x + dir * kStep < 10) {
        y += kStep;
        dir = -dir;
      } else {
        x += dir * kStep;
      }
    }
    sde::CGIS_NetworkPath* path = &route.GetNetworkALLPath()[0];
    sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** list = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(kPoints * sizeof(sde::CGIS_Pathpoint*)));
    for (int i = 0; i < kPoints; ++i) {
      list[i] = pool->AllocPathpoint();
      list[i]->SetPathpointPosition(points[i]);
    }
    path->SetPathPoint(list, kPoints);
    path->SetPathEffective(1);
    view->SetNetworkRoute(&route);
    view->GetDrawer()->SetArrowSink([this](int, int, int) { ++arrows; });
  }
  ~Scene() { view->SetNetworkRoute(nullptr); }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void RouteLayerFrame(benchmark::State& state) {
  Scene& s = GetScene();
  sde::CMapViewState* st = s.view->GetState();
  for (auto _ : state) {
    st->m_pCurTarget = &s.target;
    sde::DrawRouteLayer(*s.view);
    st->m_pCurTarget = nullptr;
  }
  state.counters["arrows"] = static_cast<double>(s.arrows) / static_cast<double>(state.iterations());
  s.arrows = 0;
  state.SetItemsProcessed(state.iterations());
}

void PlainAggFrame(benchmark::State& state) {
  Scene& s = GetScene();
  typedef agg::pixfmt_bgr24 PixFmt;
  typedef agg::renderer_base<PixFmt> RenBase;
  typedef agg::renderer_outline_aa<RenBase> OutlineRen;
  std::vector<sde::tagMPOINT> view(kPoints);
  long arrows = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) view[i] = s.view->GetDrawer()->MapToViewDraw(s.points[i]);
    agg::rendering_buffer buf(s.target.pixels, kW, kH, s.target.pitch);
    PixFmt pf(buf);
    RenBase rb(pf);
    const struct {
      double width;
      agg::rgba8 colour;
    } lines[2] = {{6.0, agg::rgba8(0xC4, 0x00, 0xC4)}, {4.0, agg::rgba8(0xFF, 0x71, 0xFF)}};
    for (const auto& line : lines) {
      agg::line_profile_aa profile;
      profile.gamma(agg::gamma_none());
      profile.smoother_width(1.0);
      profile.width(line.width);
      OutlineRen ren(rb, profile);
      ren.color(line.colour);
      agg::rasterizer_outline_aa<OutlineRen> ras(ren);
      ras.round_cap(true);
      ras.line_join(agg::outline_round_join);
      ras.move_to(view[0].x * 256, view[0].y * 256);
      for (int i = 1; i < kPoints; ++i) ras.line_to(view[i].x * 256, view[i].y * 256);
      ras.render(false);
    }
    // An arrow every 40 pixels of length.
    double carried = 0;
    for (int i = 1; i < kPoints; ++i) {
      const double len = std::hypot(view[i].x - view[i - 1].x, view[i].y - view[i - 1].y);
      for (carried += len; carried >= 40; carried -= 40) ++arrows;
    }
  }
  state.counters["arrows"] = static_cast<double>(arrows) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RouteLayerFrame);
BENCHMARK(PlainAggFrame);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"RouteLayerFrame", "PlainAggFrame"}}); }
