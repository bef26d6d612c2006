/*
 * CUserDataProxy_bench.cpp — the user layers' cost:
 *   - LiveFix_Proxy: one kept fix into the live track (AddTmpTckPt) with
 *     10,000 live points on the map and overwrite on, so every fix also
 *     drops the oldest point; beside
 *   - LiveFix_Vector: the same map point appended to a std::vector of
 *     10,000 points whose first point is dropped (the bare data work);
 *   - Frame_WithUserLayers: a full 240 x 320 browse-view frame of the
 *     Liechtenstein demo set at Vaduz (level 8) with 500 waypoints, 2
 *     routes, 3 tracks and 10,000 live points on the map; beside
 *   - Frame_WithoutUserLayers: the same frame with the five layers hidden.
 * Figures are items (fixes, frames) per second; the table after the run
 * gives each beside its peer (ratio = ours / peer).  Targets: under 50 µs
 * a fix; the user layers under 4 ms of a frame on one core.
 * Run after ./run (which writes the data set into ./device):
 *   build/bin/CUserDataProxy_bench --device-root device
 */
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "CBrowMapView.h"
#include "CGeoLine.h"
#include "CTrack.h"
#include "CTrackMan.h"
#include "CTrackMangSet.h"
#include "CUserDataProxy.h"
#include "CWayPt.h"
#include "GPSInfo.h"
#include "DemoEngine.h"
#include "PeerRatio.h"
#include "TckPt.h"
#include "platform/Platform.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "sde/VL_MapDataApi.h"

namespace {

const int kW = 240, kH = 320;
const sde::ST_GEO_PTXY kVaduz = {952100, 4714100};
const int64_t kT0 = 1700000000;

GPSInfo Fix(int64_t t, double lon, double lat) {
  GPSInfo info = {};
  info.latitude = lat;
  info.longitude = lon;
  const time_t secs = static_cast<time_t>(t);
  struct tm utc;
  gmtime_r(&secs, &utc);
  info.utc = {utc.tm_sec, utc.tm_min, utc.tm_hour, utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, 0, 0, 0};
  info.fixMode = 3;
  return info;
}

/* The engine on the device root's data set, the browse view and the user
 * data, made once. */
struct Fixture {
  sde::CSDEControler* control = nullptr;
  std::vector<unsigned char> pixels;
  sde::tagUIDRAW target{};
  std::vector<std::unique_ptr<CWayPt>> wpts;
  std::vector<std::unique_ptr<CRoute>> routes;
  bool ready = false;
  int64_t clock = kT0;

  Fixture() {
    control = StartDemoEngine();
    if (!control) return;
    const int pitch = (kW * 3 + 3) & ~3;
    pixels.assign(static_cast<size_t>(pitch) * kH, 0);
    target = {kW, kH, 24, pitch, pixels.data()};
    sde::tagRECT_I rect = {0, 0, kW, kH};
    if (!CBrowMapView::Instance()->InitMapView(&rect, kVaduz, 8, {200, 40}, &target)) return;
    CBrowMapView::Instance()->SetShowCursor(0);
    CUserDataProxy* proxy = CUserDataProxy::Instance();
    // 500 waypoints on a grid around Vaduz.
    for (int i = 0; i < 500; ++i) {
      std::unique_ptr<CWayPt> w(new CWayPt);
      w->SetId(i + 1);
      w->SetName(L"wpt");
      w->SetGpsPos(47.125 + 0.0015 * (i / 25), 9.505 + 0.0016 * (i % 25), false);
      proxy->AddWpt(w.get());
      wpts.push_back(std::move(w));
    }
    for (int r = 0; r < 2; ++r) {
      std::unique_ptr<CRoute> route(new CRoute);
      route->SetId(1000 + r);
      for (int i = 0; i < 12; ++i) {
        CWayPt* w = new CWayPt;
        w->SetGpsPos(47.12 + 0.003 * i, 9.50 + 0.004 * i * (r ? 1 : -1) + 0.05 * r, false);
        route->Insert(w, -1);
      }
      proxy->AddRoute(route.get());
      routes.push_back(std::move(route));
    }
    for (int t = 0; t < 3; ++t) {
      CTrack track;
      track.SetName("walk");
      track.SetVisible(1);
      track.SetColor(0x0000C0);
      for (int i = 0; i < 800; ++i) {
        TckPt p = {};
        p.latitude = 47.12 + 0.00004 * i;
        p.longitude = 9.50 + 0.01 * t + 0.00002 * i;
        p.time = kT0 - 100000 + i;
        track.AppendPt(p, 0);
      }
      proxy->AddTrack(&track);
    }
    CTrackMangSet::Instance()->SetTrackOverWriteMode(1);
    for (int i = 0; i < CUserDataProxy::kMaxLivePoints; ++i) NextFix();
    ready = proxy->GetTempPointCount() == CUserDataProxy::kMaxLivePoints;
  }
  ~Fixture() {
    CUserDataProxy::ReleaseInstance();
    CTrackMan::ReleaseInstance();
    CBrowMapView::ReleaseInstance();
    // Engine features live on the engine heap: freed before it goes.
    wpts.clear();
    routes.clear();
    if (control) control->UninitSDE();
  }
  /* A fix one second after the last, on a small loop through Vaduz. */
  void NextFix() {
    const int i = static_cast<int>(clock - kT0);
    GPSInfo info = Fix(clock++, 9.515 + 0.00002 * (i % 1000), 47.135 + 0.00001 * (i % 777));
    CUserDataProxy::AddTmpTckPt(&info);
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

void BM_LiveFix_Proxy(benchmark::State& state) {
  Fixture* f = Get(state);
  if (!f) return;
  for (auto _ : state) f->NextFix();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveFix_Proxy);

void BM_LiveFix_Vector(benchmark::State& state) {
  std::vector<sde::ST_GEO_PTXY> points(CUserDataProxy::kMaxLivePoints, kVaduz);
  int i = 0;
  for (auto _ : state) {
    points.erase(points.begin());
    points.push_back({kVaduz.x + (i % 1000) * 2, kVaduz.y + (i % 777)});
    ++i;
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveFix_Vector);

void Frames(benchmark::State& state, int show) {
  Fixture* f = Get(state);
  if (!f) return;
  CBrowMapView* view = CBrowMapView::Instance();
  CUserDataProxy::Instance()->SetLayerVisible(show, 31);
  for (auto _ : state) {
    view->SetReDrawAll();
    view->DrawMap();
  }
  CUserDataProxy::Instance()->SetLayerVisible(1, 31);
  state.SetItemsProcessed(state.iterations());
}

void BM_Frame_WithUserLayers(benchmark::State& state) { Frames(state, 1); }
BENCHMARK(BM_Frame_WithUserLayers)->Unit(benchmark::kMillisecond);

void BM_Frame_WithoutUserLayers(benchmark::State& state) { Frames(state, 0); }
BENCHMARK(BM_Frame_WithoutUserLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  const int result = peerratio::Main(
      argc, argv, {{"LiveFix_Proxy", "LiveFix_Vector"}, {"Frame_WithUserLayers", "Frame_WithoutUserLayers"}});
  s_fixture.reset();
  return result;
}
