/*
 * CBaseMapDrawer_bench.cpp — 240 x 320 frames of the Liechtenstein demo set
 * centred on Vaduz, at the closest level (1) and a medium one (8):
 *   - Frame: a full redraw through the frame pipeline (layers loaded and
 *     drawn, labels, overlays), the blocks already loaded;
 *   - FrameCold: the same with every display block dropped before each
 *     frame, so the frame reads and inflates its blocks again;
 *   - DrawLayers: the block drawer alone over display maps 0-3 (areas,
 *     lines, roads with casings, arrows, names), beside
 *   - PlainAgg: the same decoded geometry drawn by plain AGG calls with the
 *     same widths, colours, casings and clip box (no thinning, no names);
 *   - Pan: the quick picture of a moved map (MoveMap, the quick road lines);
 *   - Reuse: a frame that copies the cached picture;
 *   - PanCountry: full frames across the whole country at level 8, with
 *     the block pool's chunks and the peak RSS as counters.
 * Figures are frames per second; the table after the run gives DrawLayers
 * beside PlainAgg (ratio = engine time / AGG time: the engine's overhead),
 * the cold frame beside the warm one and the reuse frame beside the full
 * redraw.
 * Run after ./run (which writes the data set into ./device):
 *   build/bin/CBaseMapDrawer_bench --device-root device
 */
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

#include "DemoEngine.h"
#include "PeerRatio.h"
#include "platform/DevicePath.h"
#include "sde/CBlockMemPool.h"
#include "sde/CDspLayer.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/GeoBase.h"
#include "sde/VL_MapDataApi.h"
#include "view/basemap/DspBlockData.h"
#include "view/state/CMapViewState.h"

namespace {

const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};
const int kW = 240, kH = 320;

/* The engine on the device root's data set and one view, made once. */
struct Fixture {
  sde::CSDEControler* control = nullptr;
  std::unique_ptr<sde::CMapView> view;
  bool ready = false;
  Fixture() {
    control = StartDemoEngine();
    if (!control) return;
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetShowCursor(0);
    view->SetZoomCenter({kW / 2, kH / 2});
    Level(8);
    ready = Registry() && Registry()->GetLayer(0) && Registry()->GetLayer(0)->GetBlockList().GetCount() > 0;
  }
  ~Fixture() {
    view.reset();
    if (control) control->UninitSDE();
  }
  sde::tagUIDRAW* Target() { return &view->GetState()->m_framePicture; }
  sde::CDspLayerMng* Registry() { return view->GetDrawer()->GetLayerRegistry(); }
  /* Centred on Vaduz at a level, with one full frame drawn. */
  void Level(int level) {
    view->SetScale(kVaduz, static_cast<unsigned long>(level));
    view->DrawMapThread(Target());
  }
};

std::unique_ptr<Fixture> s_fixture;

Fixture* Get(benchmark::State& state) {
  if (!s_fixture) s_fixture.reset(new Fixture);
  if (!s_fixture->ready) {
    state.SkipWithError("no demo data set in the device root (./run writes ./device; pass --device-root)");
    return nullptr;
  }
  return s_fixture.get();
}

void BM_Frame(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    f->view->SetReDrawAll();
    f->view->DrawMapThread(f->Target());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_FrameCold(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    f->Registry()->ReleaseLayerData();
    f->view->SetReDrawAll();
    f->view->DrawMapThread(f->Target());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameCold)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_DrawLayers(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  sde::CMapViewState* s = f->view->GetState();
  for (auto _ : state) {
    s->m_pCurTarget = f->Target();
    sde::CMapViewDrawer::FillTarget(f->Target(), 0xD0F0F0);
    for (int map = 0; map <= 3; ++map)
      if (sde::CDspLayer* layer = f->Registry()->GetLayer(map)) layer->Draw(f->view.get());
    s->m_pCurTarget = nullptr;
    f->view->GetDrawer()->FreeLineLabels();
    f->view->GetDrawer()->FreePointLabels();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawLayers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

/* ---- The peer: the same decoded geometry through plain AGG ------------- */

struct PlainRecord {
  sde::ST_GEO_RECT rect;
  std::vector<sde::ST_GEO_PTXY> points;
};
struct PlainLayer {
  int id;
  int width;
  uint32_t border, line, fill;
  std::vector<PlainRecord> records;  // areas (ring without its closing point), lines or roads
};

/* Copies what the display layers hold for the current frame. */
std::vector<PlainLayer> Collect(Fixture& f) {
  std::vector<PlainLayer> out;
  const int level = f.view->GetCurSLevel();
  for (int map = 0; map <= 3; ++map) {
    sde::CDspLayer* layer = f.Registry()->GetLayer(map);
    if (!layer) continue;
    sde::CMPtrList& draw = *layer->GetDrawList();
    for (sde::MPOSITION pos = draw.GetHeadPosition(); pos;) {
      auto* entry = static_cast<sde::CDspStyleEntry*>(draw.GetNext(pos));
      const sde::CDspLayerStyle* style = entry->GetStyle();
      if (style->GetLayerId() > 10) continue;
      const sde::ST_GEO_PEN& pen = style->GetPen();
      PlainLayer pl{style->GetLayerId(), pen.byWidth[level - 1],    pen.clrBorder,
                    pen.clrLine,         style->GetBrush().clrFill, {}};
      sde::CMPtrList& blocks = layer->GetBlockList();
      for (sde::MPOSITION b = blocks.GetHeadPosition(); b;) {
        sde::CDspBlockData* data =
            entry->GetBlockData(static_cast<unsigned>(reinterpret_cast<uintptr_t>(blocks.GetNext(b))));
        if (!data) continue;
        for (uint32_t i = 0; i < data->GetCount(); ++i) {
          if (const sde::ST_DSP_ROAD* r = data->GetRoads())
            pl.records.push_back({r[i].rect, {r[i].pPoints, r[i].pPoints + r[i].nPoints}});
          if (const sde::ST_DSP_LINE* l = data->GetLines())
            pl.records.push_back({l[i].rect, {l[i].pPoints, l[i].pPoints + l[i].nPoints}});
          if (const sde::ST_DSP_AREA* a = data->GetAreas())
            if (a[i].nPoints > 1)
              pl.records.push_back({a[i].rect, {a[i].pPoints, a[i].pPoints + a[i].nPoints - 1}});
        }
      }
      out.push_back(std::move(pl));
    }
  }
  return out;
}

agg::rgba8 Colour(uint32_t c) { return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); }

void BM_PlainAgg(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  const std::vector<PlainLayer> layers = Collect(*f);
  const sde::ST_GEO_RECT view = f->view->GetNewDrawRect();
  // The flat north-up transform as x' = ax + c, y' = by + d.
  const sde::CMapViewTransform& t = f->view->GetState()->m_transform;
  double x0, y0, x1, y1;
  t.MapToViewDraw(view.left, view.top, &x0, &y0);
  t.MapToViewDraw(view.left + 100000, view.top + 100000, &x1, &y1);
  const double a = (x1 - x0) / 100000, b = (y1 - y0) / 100000, c = x0 - a * view.left, d = y0 - b * view.top;
  typedef agg::pixfmt_bgr24 PixFmt;
  typedef agg::renderer_base<PixFmt> RenBase;
  for (auto _ : state) {
    sde::tagUIDRAW* target = f->Target();
    sde::CMapViewDrawer::FillTarget(target, 0xD0F0F0);
    agg::rendering_buffer buf(target->pixels, target->width, target->height, target->pitch);
    PixFmt pf(buf);
    RenBase rb(pf);
    for (const PlainLayer& layer : layers) {
      if (layer.id <= 2) {
        agg::rasterizer_scanline_aa<> ras;
        agg::scanline_u8 sl;
        ras.clip_box(0, 0, kW, kH);
        for (const PlainRecord& r : layer.records) {
          if (!sde::IntersectRectGeo(&r.rect, &view)) continue;
          ras.move_to_d(a * r.points[0].x + c, b * r.points[0].y + d);
          for (size_t k = 1; k < r.points.size(); ++k)
            ras.line_to_d(a * r.points[k].x + c, b * r.points[k].y + d);
          ras.close_polygon();
        }
        agg::render_scanlines_aa_solid(ras, sl, rb, Colour(layer.fill));
        continue;
      }
      auto pass = [&](int width, uint32_t colour) {
        if (width <= 0) return;
        agg::line_profile_aa profile;
        profile.smoother_width(1.0);
        profile.gamma(agg::gamma_none());
        profile.width(width);
        agg::renderer_outline_aa<RenBase> ren(rb, profile);
        ren.clip_box(-5, -5, kW + 5, kH + 5);
        ren.color(Colour(colour));
        agg::rasterizer_outline_aa<agg::renderer_outline_aa<RenBase>> ras(ren);
        for (const PlainRecord& r : layer.records) {
          if (r.points.size() < 2 || !sde::IntersectRectGeo(&r.rect, &view)) continue;
          ras.move_to_d(a * r.points[0].x + c, b * r.points[0].y + d);
          for (size_t k = 1; k < r.points.size(); ++k)
            ras.line_to_d(a * r.points[k].x + c, b * r.points[k].y + d);
          ras.render(false);
        }
      };
      int w = layer.width;
      if (w >= 2) {
        pass(w + 1, layer.border);
        --w;
      }
      pass(w, layer.line);
    }
    benchmark::DoNotOptimize(target->pixels[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAgg)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Pan(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  int step = 60;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f->view->MoveMap({step, 0}));
    step = -step;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pan)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Reuse(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  f->Level(static_cast<int>(state.range(0)));
  f->view->DrawMapThread(f->Target());
  for (auto _ : state) f->view->DrawMapThread(f->Target());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reuse)->Arg(8)->Unit(benchmark::kMillisecond);

/* Frames every 200 pixels across the country's extent (9.47-9.64 E,
 * 47.04-47.28 N) at level 8, then the pool's chunks and the peak RSS. */
void BM_PanCountry(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  int frames = 0;
  for (auto _ : state) {
    f->view->SetScale({947000, 4704000}, 8);
    const sde::ST_GEO_RECT r = f->view->GetNewDrawRect();
    const int stepX = (r.right - r.left) * 200 / kW, stepY = (r.top - r.bottom) * 200 / kH;
    for (int y = 4704000; y <= 4728000; y += stepY)
      for (int x = 947000; x <= 964000; x += stepX) {
        f->view->MoveToCenter({x, y});
        f->view->DrawMapThread(f->Target());
        ++frames;
      }
  }
  sde::CBlockMemPool& pool = sde::CBlockMemPool::Instance();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["frames"] = frames;
  state.counters["pool_chunks"] = pool.GetChunkCount();
  state.counters["pool_active"] = pool.GetActiveCount();
  state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PanCountry)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  const int result = peerratio::Main(
      argc, argv, {{"BM_DrawLayers", "BM_PlainAgg"}, {"BM_FrameCold", "BM_Frame"}, {"BM_Reuse", "BM_Frame"}});
  s_fixture.reset();
  return result;
}
