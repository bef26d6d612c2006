/*
 * CNaviMapWnd_bench.cpp — one application tick of the navigation map page
 * on the Liechtenstein demo set near Vaduz at level 7, course up: the four
 * data cells recomputed, the view drawn at the new position and course,
 * the band copied onto the frame and the panel and cells painted; beside
 * the navigation view's DrawMapForNavi alone on the same positions.  Each
 * item is one fix (the position moves about 20 m and turns a degree, so
 * every tick draws).  Target: the tick within 1.3 times the draw.
 * Run after ./run (which writes the data set into ./device):
 *   build/bin/CNaviMapWnd_bench --device-root device
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CAppMainFrame.h"
#include "CGpsDataHub.h"
#include "CNaviMapView.h"
#include "CNaviMapWnd.h"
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

// The n-th fix of a drive north-east out of Vaduz, turning a degree a fix.
void Step(int n) {
  s_fix = GPSInfo{};
  s_fix.fixMode = 3;
  s_fix.fixQuality = 1;
  s_fix.latitude = 47.141 + (n % 200) * 0.00015;
  s_fix.longitude = 9.521 + (n % 200) * 0.0002;
  s_fix.course = static_cast<float>(n % 360);
  s_fix.speed = 10;
  s_fix.utc = GPSTm{n % 60, (n / 60) % 60, 12, 1, 6, 2026, 0, 0, 0};
  CGpsDataHub::Instance()->Update();
}

struct Fixture {
  Fixture() {
    if (!StartDemoEngine()) return;
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true);
    CGpsDataHub::SetReceiver(&ReadFix, nullptr);
    Step(0);
    app = std::make_unique<CApp>();
    if (app->Create(nullptr, L"bench", L"NaviMapBench", nullptr) != 1) return;
    page = std::make_unique<CNaviMapWnd>(nullptr, CNaviMapWnd::kType);
    page->Create(nullptr, RECT{0, 0, 240, 320});
    page->SetStateVisable(1);
    page->OnShow(0);
    ready = page->GetView() && MapDrawn(page->Image());
  }
  ~Fixture() {
    page.reset();
    // ReleaseApplication deletes the application itself.
    ReleaseApplication();
    (void)app.release();
  }
  std::unique_ptr<CApp> app;
  std::unique_ptr<CNaviMapWnd> page;
  bool ready = false;
  int n = 0;
};

std::unique_ptr<Fixture> s_fixture;

Fixture& Fix() {
  if (!s_fixture) s_fixture = std::make_unique<Fixture>();
  return *s_fixture;
}

void BM_Tick_NaviMapPage(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready)
    return state.SkipWithError("no map drawn: no demo data set in the device root (pass --device-root)");
  TNotifyMessage tick{NM_TIMER, 0, 0xFFFFFFFFu, UM_APP_TICK_ID};
  for (auto _ : state) {
    Step(++f.n);
    f.page->OnNotify(&tick);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick_NaviMapPage)->Unit(benchmark::kMillisecond);

// The peer: the hub update and the view's draw at the same fixes.
void BM_Tick_DrawMapForNavi(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no demo data set in the device root (pass --device-root)");
  CNaviMapView* view = f.page->GetView();
  for (auto _ : state) {
    Step(++f.n);
    sde::ST_GEO_PTXY pos{};
    CGpsDataHub::Instance()->GetPosition(pos);
    const int course = static_cast<int>(s_fix.course);
    if (!view->DrawMapForNavi(pos, course)) view->DrawMap();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick_DrawMapForNavi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  const int result = peerratio::Main(argc, argv, {{"Tick_NaviMapPage", "Tick_DrawMapForNavi"}});
  s_fixture.reset();
  return result;
}
