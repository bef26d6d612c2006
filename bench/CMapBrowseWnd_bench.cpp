/*
 * CMapBrowseWnd_bench.cpp — one cursor step of the map browse page on the
 * Liechtenstein demo set at Vaduz, level 7: the arrow key-down through the
 * page's message dispatch, the view's cursor pressed at the new place, the
 * map drawn, the page painted (band copy, readout, cells) and the whole
 * screen copied to the window surface.  Beside it, the browse view's
 * DrawMap alone plus a 240 x 320 block copy, the least any step costs.
 * The arrows alternate right and left, so the cursor stays clear of the
 * edges and never shifts the map.  The peer draws the same frame (the
 * view as the steps leave it: cursor, tip off, compass, scale bar), so
 * the difference is the step's own work: the key and the cursor press,
 * the 24-bit band narrowed onto the 565 frame, the readout and the cells.
 * Target: the step within 1.3 times the peer.  Run with
 * --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
 * on a busy machine: the ratio is then of the medians.
 * Run after ./run (which writes the data set into ./device):
 *   build/bin/CMapBrowseWnd_bench --device-root device
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "CAppMainFrame.h"
#include "CBrowMapView.h"
#include "CGpsDataHub.h"
#include "CMapBrowseWnd.h"
#include "CReskeeper.h"
#include "DemoEngine.h"
#include "GPSInfo.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/Gdi.h"
#include "platform/Platform.h"
#include "platform/Window.h"

namespace {

GPSInfo s_fix;
int ReadFix(GPSInfo& info) {
  info = s_fix;
  return 1;
}

struct Fixture {
  Fixture() {
    if (!StartDemoEngine()) return;
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true);
    CGpsDataHub::SetReceiver(&ReadFix, nullptr);
    s_fix.fixMode = 3;
    s_fix.fixQuality = 1;
    s_fix.latitude = 47.141;
    s_fix.longitude = 9.521;
    s_fix.utc = GPSTm{0, 0, 12, 1, 6, 2026, 0, 0, 0};
    CGpsDataHub::Instance()->Update();
    app = std::make_unique<CApp>();
    if (app->Create(nullptr, L"bench", L"MapBrowseBench", nullptr) != 1) return;
    page = std::make_unique<CMapBrowseWnd>(nullptr, CMapBrowseWnd::kType);
    page->Create(nullptr, RECT{0, 0, 240, 320});
    page->SetStateVisable(1);
    page->OnShow(0);
    ready = page->GetView() && MapDrawn(&page->GetImage());
  }
  ~Fixture() {
    page.reset();
    // ReleaseApplication deletes the application itself.
    ReleaseApplication();
    (void)app.release();
  }
  std::unique_ptr<CApp> app;
  std::unique_ptr<CMapBrowseWnd> page;
  bool ready = false;
};

std::unique_ptr<Fixture> s_fixture;

Fixture& Fix() {
  if (!s_fixture) s_fixture = std::make_unique<Fixture>();
  return *s_fixture;
}

void BM_Step_BrowseCursor(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no map drawn: no demo data set in the device root (pass --device-root)");
  bool right = true;
  for (auto _ : state) {
    f.page->MessageDispatch(WM_KEYDOWN, right ? VK_RIGHT : VK_LEFT, 0);
    right = !right;
  }
  f.page->MessageDispatch(WM_KEYUP, VK_LEFT, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step_BrowseCursor)->Unit(benchmark::kMillisecond);

// The peer: the view's draw and one screen-sized block copy.
void BM_Step_DrawMapAndBlit(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no demo data set in the device root (pass --device-root)");
  CBrowMapView* view = f.page->GetView();
  IUMainFrame* frame = GetMainFrame();
  for (auto _ : state) {
    view->DrawMap();
    BitBlt(frame->GetScreenDC(), 0, 0, 240, 320, frame->GetDC(), 0, 0, SRCCOPY);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step_DrawMapAndBlit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  const int result = peerratio::Main(argc, argv, {{"Step_BrowseCursor", "Step_DrawMapAndBlit"}});
  s_fixture.reset();
  return result;
}
