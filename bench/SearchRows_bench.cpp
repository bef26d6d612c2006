/*
 * SearchRows_bench.cpp — the rows of one page of search results on the
 * compiled li-scale set (Liechtenstein plus 100,000 synthetic POIs), next
 * to the proxy search that delivered the page, in the same run:
 *
 *   BM_RowsOfPage: BuildResultRow (name, own and place address, phone,
 *     distance and direction texts) for each of the 50 results of a page;
 *     items: pages.
 *   BM_ProxyPage: the proxy's search of every POI near Vaduz to its first page of
 *     50 (QueryForAllPOI, as the POI search screen runs it); items: pages.
 * Target: the rows of a page take under half the search's time (ratio
 * below 0.5).
 */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MapSetRoot.h"
#include "CQueryProxy.h"
#include "CResultListCtrl.h"
#include "PeerRatio.h"
#include "SearchRows.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"

namespace {

constexpr uint32_t kPage = 50;
const sde::ST_GEO_PTXY kVaduz = {952100, 4714000};

struct Waiter {
  std::mutex lock;
  std::condition_variable changed;
  bool paged = false;
} g_wait;

void OnSearch(uint32_t, uint32_t) {
  std::lock_guard<std::mutex> hold(g_wait.lock);
  g_wait.paged = true;
  g_wait.changed.notify_all();
}

struct Set {
  std::unique_ptr<platform::testing::TempDeviceRoot> root;
  std::unique_ptr<CQueryProxy> proxy;
  bool ok = false;
};

/* One search to its first page (or its end). */
int SearchPage(CQueryProxy& proxy) {
  {
    std::lock_guard<std::mutex> hold(g_wait.lock);
    g_wait.paged = false;
  }
  proxy.ReleaseQuery();
  proxy.QueryForAllPOI(&OnSearch, L"", kPage);
  std::unique_lock<std::mutex> hold(g_wait.lock);
  g_wait.changed.wait(hold, [] { return g_wait.paged; });
  return proxy.GetQueryResultCnt();
}

Set& TheSet() {
  static Set set;
  static bool made = false;
  if (made) return set;
  made = true;
#ifdef CORVANE_LI_SCALE
  bool started = false;
  set.root = MapSetRoot(CORVANE_LI_SCALE, "corvane-bench-search-rows-", &started);
  if (!started) return set;
  CQueryProxy::SetQueryNearPt(kVaduz);
  set.proxy = std::make_unique<CQueryProxy>();
  set.ok = SearchPage(*set.proxy) == static_cast<int>(kPage);
#endif
  return set;
}

void BM_RowsOfPage(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing or gave no full page");
  SearchPage(*s.proxy);
  std::vector<sde::IQueryResultObject*> results;
  for (int i = 0; i < s.proxy->GetQueryResultCnt(); ++i) results.push_back(s.proxy->GetQueryResultFromIdx(i));
  for (auto _ : state) {
    for (sde::IQueryResultObject* r : results) {
      CResultRow row;
      BuildResultRow(r, &row);
      benchmark::DoNotOptimize(row.text[2].data());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowsOfPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ProxyPage(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing or gave no full page");
  for (auto _ : state) benchmark::DoNotOptimize(SearchPage(*s.proxy));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProxyPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = peerratio::Main(argc, argv, {{"RowsOfPage", "ProxyPage"}});
  Set& s = TheSet();
  if (s.proxy) s.proxy->ReleaseQuery();
  s.proxy.reset();
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->UninitSDE();
  s.root.reset();
  return result;
}
