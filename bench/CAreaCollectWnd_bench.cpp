/*
 * CAreaCollectWnd_bench.cpp — one accepted fix on the area collection
 * screen on the Liechtenstein demo set near Vaduz: the fix filter, the
 * offer to the polygon, the fit of the view and the draw of the 223 x 167
 * area map; beside the area view's draw of the same buffer alone.  Each
 * item is one fix of a walker moving about 2 m a second, so the filter
 * takes every fix.  Target: the fix within 1.2 times the draw.  The whole
 * screen's handling of the fix message (also its texts and its paint) is
 * listed beside the same peer.
 * Run after ./run (which writes the data set into ./device):
 *   build/bin/CAreaCollectWnd_bench --device-root device
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "CAreaCollectWnd.h"
#include "CAppMainFrame.h"
#include "CAreaDB.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "GPSInfo.h"
#include "DemoEngine.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/Platform.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

GPSInfo s_fix;
int ReadFix(GPSInfo& info) {
  info = s_fix;
  return 1;
}

// The n-th fix of a walk north-east out of Vaduz.
void Step(int n) {
  s_fix = GPSInfo{};
  s_fix.fixMode = 3;
  s_fix.fixQuality = 1;
  s_fix.latitude = 47.141 + (n % 40000) * 0.000014;
  s_fix.longitude = 9.521 + (n % 40000) * 0.000018;
  s_fix.course = 40;
  s_fix.speed = 2;
  s_fix.horizontalAccuracy = 3;
  s_fix.utc = GPSTm{n % 60, (n / 60) % 60, 12 + (n / 3600) % 10, 1, 6, 2026, 0, 0, 0};
  CGpsDataHub::Instance()->Update();
}

struct Fixture {
  Fixture() {
    if (!StartDemoEngine()) return;
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true);
    CGpsDataHub::SetReceiver(&ReadFix, nullptr);
    Step(0);
    app = std::make_unique<CApp>();
    if (app->Create(nullptr, L"bench", L"AreaCollectBench", nullptr) != 1) return;
    screen = std::make_unique<CAreaCollectWnd>(nullptr, CAreaCollectWnd::kWndType);
    screen->Create(nullptr, RECT{0, 0, 240, 320});
    screen->SetStateVisable(1);
    screen->OnShow(0);
    screen->GetOverlay()->MakeAreaRecordName();
    ready = screen->GetOverlay()->GetMap()->GetView() != nullptr;
  }
  ~Fixture() {
    screen.reset();
    // ReleaseApplication deletes the application itself.
    ReleaseApplication();
    (void)app.release();
  }
  std::unique_ptr<CApp> app;
  std::unique_ptr<CAreaCollectWnd> screen;
  bool ready = false;
  int n = 0;
};

std::unique_ptr<Fixture> s_fixture;

Fixture& Fix() {
  if (!s_fixture) s_fixture = std::make_unique<Fixture>();
  return *s_fixture;
}

void BM_Fix_AreaCollectScreen(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no area map: no demo data set in the device root (pass --device-root)");
  for (auto _ : state) {
    Step(++f.n);
    f.screen->MessageDispatch(UM_GPS_FIX, 0, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fix_AreaCollectScreen)->Unit(benchmark::kMillisecond);

// The fix path itself: the hub update, the fix filter, the offer to the
// polygon, the fit and the draw of the area map (the screen's texts and
// paint left out).
void BM_Fix_AreaMapOverlay(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no area map: no demo data set in the device root (pass --device-root)");
  CAreaMapOverlay* overlay = f.screen->GetOverlay();
  CFixHistory filter;
  for (auto _ : state) {
    Step(++f.n);
    CGpsDataHub* hub = CGpsDataHub::Instance();
    const ST_DisplayFix& display = hub->GetDisplayFix();
    if (!filter.AddFix(display)) continue;
    const GPSInfo& fix = hub->GetFix();
    CGeoPt pt;
    pt.SetGpsPos(fix.latitude, fix.longitude, fix.altitude, false);
    overlay->OnFix(pt, display.info.course, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fix_AreaMapOverlay)->Unit(benchmark::kMillisecond);

// The peer: the hub update and the area view's draw into the same buffer
// of the same picture: the measured polygon in view, as the fit leaves it,
// with the vehicle at the new fix.
void BM_Fix_DrawAreaView(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no demo data set in the device root (pass --device-root)");
  CAreaMapView* map = f.screen->GetOverlay()->GetMap();
  const ST_AREA_EXTENT extent = f.screen->GetOverlay()->GetPolygon()->GetExtent();
  const sde::ST_GEO_PTXY centre{static_cast<int32_t>((static_cast<int64_t>(extent.minX) + extent.maxX) / 2),
                                static_cast<int32_t>((static_cast<int64_t>(extent.minY) + extent.maxY) / 2)};
  for (auto _ : state) {
    Step(++f.n);
    sde::ST_GEO_PTXY pos{};
    CGpsDataHub::Instance()->GetPosition(pos);
    sde::CMapView* view = map->GetView();
    // The fit sets the scale on every accepted fix, which makes the next
    // draw a whole frame: so does the peer, at the fit's centre.
    view->SetScale(centre, static_cast<unsigned long>(view->GetCurSLevel()));
    view->SetCurPt(pos);
    view->SetCarAng(static_cast<int>(s_fix.course));
    map->Draw();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fix_DrawAreaView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  const int result = peerratio::Main(argc, argv, {{"Fix_AreaMapOverlay", "Fix_DrawAreaView"}, {"Fix_AreaCollectScreen", "Fix_DrawAreaView"}});
  s_fixture.reset();
  CAreaDB::ReleaseInstance();
  return result;
}
