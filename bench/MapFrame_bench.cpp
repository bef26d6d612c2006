/*
 * MapFrame_bench.cpp — one 240 x 320 frame of a map view over a synthetic
 * base map (areas, a river, named roads, POIs with icons and names) with
 * the cursor search, scale bar and compass on:
 *   - FullRedraw: the view marked for a full redraw before every frame, so
 *     the frame loads and draws every layer, collects labels and icons and
 *     refreshes its cached picture;
 *   - Reuse: the same view and scene without a setter between frames, so
 *     the frame copies the cached picture and places and draws the labels
 *     and overlays again.
 * Figures are frames per second; the table after the run gives the full
 * redraw beside the reuse frame (ratio = full redraw time / reuse time; the
 * reuse frame is meant to be at least 5 times faster).  The UI font is
 * copied into a temporary device root and loaded once.
 * Run: build/bin/MapFrame_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSdeFont.h"
#include "view/state/CMapViewState.h"
#include "view/tests/SyntheticScene.h"
#include "UiFontRenderer.h"

namespace {

const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};

/* A 14 x 14 24-bit BMP of one colour. */
std::string IconBmp() {
  const int side = 14, row = (side * 3 + 3) & ~3, size = 54 + row * side;
  std::string b(static_cast<size_t>(size), '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, side);
  put32(22, side);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      char* p = &b[54 + y * row + x * 3];
      p[0] = 0x20, p[1] = 0x40, p[2] = static_cast<char>(0xD0);
    }
  return b;
}

/* The view, its icons and the scene, made once. */
struct Fixture {
  sde::CGIS_LoadForMapIcon icons{nullptr};
  std::unique_ptr<sde::CMapView> view;
  std::unique_ptr<viewtest::Scene> scene;
  Fixture() {
    sde::CMapView::Init();
    sde::RegisterMapDataTools();
    const std::string bmp = IconBmp();
    icons.SetIconBmp(10, 1, reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size()));
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, 240, 320};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({120, 160});
    view->SetScale(kVaduz, 5);
    view->GetDrawer()->SetIconLoader(&icons);
    view->SetShowScale(1);
    view->SetShowScale(10, 290);
    view->SetCompass({190, 8}, 1);
    view->EnableFindCursor(1);
    view->DrawMapThread(Target());  // the transform the scene is laid out in
    scene.reset(new viewtest::Scene(*view));
    view->SetReDrawAll();
  }
  sde::tagUIDRAW* Target() { return &view->GetState()->m_framePicture; }
};

/* Made on first use and freed at the end of main, while the platform's
 * kernel objects still exist. */
std::unique_ptr<Fixture> s_fixture;

Fixture& Get() {
  if (!s_fixture) s_fixture.reset(new Fixture);
  return *s_fixture;
}

void BM_FullRedraw(benchmark::State& state) {
  if (!RendererReady()) return state.SkipWithError("UI font missing (fonts-wqy-microhei)");
  Fixture& f = Get();
  for (auto _ : state) {
    f.view->SetReDrawAll();
    f.view->DrawMapThread(f.Target());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullRedraw);

void BM_Reuse(benchmark::State& state) {
  if (!RendererReady()) return state.SkipWithError("UI font missing (fonts-wqy-microhei)");
  Fixture& f = Get();
  f.view->SetReDrawAll();
  f.view->DrawMapThread(f.Target());  // the cached picture and the labels
  for (auto _ : state) f.view->DrawMapThread(f.Target());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reuse);

}  // namespace

int main(int argc, char** argv) {
  const int result = peerratio::Main(argc, argv, {{"BM_FullRedraw", "BM_Reuse"}});
  s_fixture.reset();
  return result;
}
