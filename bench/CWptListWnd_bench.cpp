/*
 * CWptListWnd_bench.cpp — the waypoint list's work when it comes back into
 * view on a fix: one sort of 3000 cached waypoints by name (text part,
 * trailing number, whole name) and the row callback for a page of 8 rows
 * (icon, name, distance), beside std::sort of the same 3000 waypoints in the
 * same shuffled order with the same comparator.  Items are sorts.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CGpsDataHub.h"
#include "CWptListWnd.h"
#include "CWptMgr.h"
#include "CWptPersistence.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kWaypoints = 3000;
constexpr int kPageRows = 8;

GPSInfo g_fix;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}

struct Fixture {
  Fixture() : root("wptlistbench.") {
    std::filesystem::create_directories(root.Host("ResidentFlash/UserData/Config"));
    if (CGisDataDB::LoadDB() != 0) return;
    CWptPersistence store;
    std::mt19937 rng(3000);
    const wchar_t* const stems[] = {L"航点", L"Hut ", L"Camp", L"营地", L"wpt"};
    for (int i = 0; i < kWaypoints; ++i) {
      CWayPt w;
      w.SetName((std::wstring(stems[i % 5]) + std::to_wstring(i)).c_str());
      w.SetGpsPos(47.0 + (rng() % 100000) * 1e-6, 9.5 + (rng() % 100000) * 1e-6, false);
      if (store.AddWpt(&w) < 0) return;  // not ready
    }
    GPSClear(g_fix);
    g_fix.fixMode = 3;
    g_fix.fixQuality = 1;
    g_fix.latitude = 47.05;
    g_fix.longitude = 9.55;
    CGpsDataHub::SetReceiver(&ReadFix, nullptr);
    CGpsDataHub::Instance()->Update();
    list = new CWptListWnd(nullptr, 6);
    shuffled = CWptMgr::Instance()->GetWptList();
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    ready = static_cast<int>(shuffled.size()) == kWaypoints;
    if (!ready) std::fprintf(stderr, "%zu waypoints cached\n", shuffled.size());
  }
  platform::testing::TempDeviceRoot root;
  CWptListWnd* list = nullptr;
  std::vector<CWayPt*> shuffled;
  bool ready = false;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Sort_ListScreen(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no waypoint store");
  std::vector<CWayPt*>& cache = CWptMgr::Instance()->GetWptList();
  for (auto _ : state) {
    cache = f.shuffled;
    CWptListWnd::SortCache(CWptListWnd::kSortName);
    for (int row = 0; row < kPageRows; ++row)
      for (int cell = 0; cell < 3; ++cell) benchmark::DoNotOptimize(f.list->Invoke(row, cell));
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: the same pointers in the same order, std::sort alone.
void BM_Sort_StdSort(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no waypoint store");
  std::vector<CWayPt*> rows;
  for (auto _ : state) {
    rows = f.shuffled;
    std::sort(rows.begin(), rows.end(), &CWptListWnd::NameLess);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Sort_ListScreen);
BENCHMARK(BM_Sort_StdSort);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_ListScreen", "_StdSort"}}); }
