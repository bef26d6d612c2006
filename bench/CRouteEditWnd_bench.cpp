/*
 * CRouteEditWnd_bench.cpp — the route edit screen's list rebuild for a
 * 100-point route with the last point selected and both data fields on
 * distances (distance along the route, leg length), as a passed route
 * point makes it, beside the 100 cumulative great-circle sums of the same
 * route computed alone.  Items are rebuilds: the list's rows and both
 * fields' values; the screen is painted by the refresh's caller, once.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CAppMainFrame.h"
#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CGisDataDB.h"
#include "CReskeeper.h"
#include "CRouteEditWnd.h"
#include "CWayPt.h"
#include "GisCalc.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kPoints = 100;

struct Fixture {
  Fixture() : root("routeeditbench.") {
    std::filesystem::create_directories(root.Host("ResidentFlash/UserData/Config"));
    std::filesystem::create_directories(root.Host("APP/Language"));
    std::error_code ec;
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", root.Host("APP/Language/Respack.rpk"),
                               ec);
    if (ec || CGisDataDB::LoadDB() != 0 ||
        !CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true))
      return;
    CControlCenter::Instance()->SetRouteInfoDataType(CRouteEditWnd::kKindRouteDistance +
                                                     CRouteEditWnd::kKindLegDistance * 256);
    app = new CApp();
    if (app->Create(nullptr, L"bench", L"RouteEditBench", nullptr) != 1) return;
    for (int i = 0; i < kPoints; ++i) {
      auto* w = new CWayPt();
      w->SetName((L"wpt" + std::to_wstring(i)).c_str());
      w->SetGpsPos(47.0 + 0.001 * i, 9.5 + 0.0015 * (i % 7), false);
      route.Insert(w, -1);
      latitude[i] = 47.0 + 0.001 * i;
      longitude[i] = 9.5 + 0.0015 * (i % 7);
    }
    route.SetId(1);
    screen = new CRouteEditWnd(nullptr, 9);
    screen->Create(nullptr, RECT{0, 0, 240, 320});
    const bool held = screen->SetRoute(route);
    screen->GetList()->SetCurIndex(kPoints - 1, 0);
    ready = held && screen->GetList()->GetItemCount() == kPoints + 1;
    if (!ready) std::fprintf(stderr, "%d rows\n", screen->GetList()->GetItemCount());
  }
  platform::testing::TempDeviceRoot root;
  CApp* app = nullptr;
  CRoute route;
  double latitude[kPoints] = {}, longitude[kPoints] = {};
  CRouteEditWnd* screen = nullptr;
  bool ready = false;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Refresh_RouteEdit(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no screen");
  for (auto _ : state) {
    f.screen->RefreshPointList(0);
    benchmark::DoNotOptimize(f.screen->GetLeftField()->GetValue().data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: the 100 cumulative sums of the legs, nothing else.
void BM_Refresh_CumulativeSums(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no screen");
  double sums[kPoints];
  for (auto _ : state) {
    sums[0] = 0;
    for (int i = 1; i < kPoints; ++i) {
      double leg = 0, azimuth = 0;
      CalDistance(f.latitude[i - 1], f.longitude[i - 1], f.latitude[i], f.longitude[i], 0, &leg, &azimuth);
      sums[i] = sums[i - 1] + leg;
    }
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Refresh_RouteEdit);
BENCHMARK(BM_Refresh_CumulativeSums);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_RouteEdit", "_CumulativeSums"}}); }
