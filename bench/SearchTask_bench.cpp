/*
 * SearchTask_bench.cpp — search tasks through the real engines on the
 * compiled li-scale set (Liechtenstein plus 100,000 synthetic POIs), each
 * next to its plain peer in the same run:
 *
 *   BM_InitialsTask / BM_InitialsScan: the first result (callback code 1)
 *     of an initials search task (three letters, pages of 50), against a
 *     scan that decodes the records' initials in file order up to the first
 *     that holds the key; items: searches (target: the task under 10 ms).
 *     The task is timed from its start to the callback of its first result;
 *     the stop that follows waits out the task's pause after a page (10 ms)
 *     and is reported apart (counter stop_ms).
 *   BM_NameTask / BM_NameScan: the first page (10 results) of a name search
 *     near Vaduz, against a scan that decodes the records' names in file
 *     order up to the tenth holding the key; items: searches.  Timed from
 *     the start to the tenth result's callback (the stop apart, as above).
 *   Both sides thus stop at their first result (first page).  They need not
 *   deliver the same records (the task starts in the district of the point
 *   it is given), but both must deliver as many: a side that finds fewer
 *   fails the runs.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "search/tests/PoiRecordWalk.h"
#include "MapSetRoot.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"

namespace {

/* Callback state: the task's thread counts results and pages. */
struct Waiter {
  std::mutex lock;
  std::condition_variable changed;
  int results = 0;
  bool ended = false;
  std::chrono::steady_clock::time_point first, last;  // the first and the latest result's callbacks
} g_wait;

void OnQuery(uint32_t code, intptr_t) {
  std::lock_guard<std::mutex> hold(g_wait.lock);
  if (code == sde::EN_QUERY_RESULT) {
    g_wait.last = std::chrono::steady_clock::now();
    if (++g_wait.results == 1) g_wait.first = g_wait.last;
  }
  if (code == sde::EN_QUERY_NONE || code == sde::EN_QUERY_DONE || code == sde::EN_QUERY_FAILED) g_wait.ended = true;
  g_wait.changed.notify_all();
}

/* The set open once for every benchmark. */
struct Set {
  std::unique_ptr<platform::testing::TempDeviceRoot> root;
  sde::CQueryMng* q = nullptr;
  std::string initialsKey;
  std::wstring nameKey;
  sde::ST_GEO_PTXY vaduz = {952100, 4714000};
  bool ok = false;
};

Set& TheSet() {
  static Set set;
  static bool made = false;
  if (made) return set;
  made = true;
#ifdef CORVANE_LI_SCALE
  bool started = false;
  set.root = MapSetRoot(CORVANE_LI_SCALE, "corvane-bench-search-task-", &started);
  if (!started) return set;
  set.q = new sde::CQueryMng();
  if (!set.q->InitQuery(nullptr)) return set;
  // Keys from the records themselves: three initials and two letters of a name.
  int seen = 0;
  ForEachRecord(set.q->GetDataMng(), [&](sde::CPoiObject& poi) {
    const char* letters = poi.GetPinyin();
    const wchar_t* name = poi.GetName();
    if (++seen >= 5000 && letters && std::strlen(letters) >= 3 && name && std::wcslen(name) >= 4) {
      set.initialsKey.assign(letters, 3);
      set.nameKey.assign(name + 1, 2);
      return false;
    }
    return true;
  });
  set.ok = !set.initialsKey.empty();
#endif
  return set;
}

/* One task to its first `want` results (or its end), then stopped;
 * `seconds` is the time from the start to the first result (to the
 * `want`-th with `last`; 0 when it did not come), `stopSeconds` the time
 * the stop took. */
bool RunTask(sde::CQueryMng& q, int want, uint32_t pageSize, double* seconds = nullptr, double* stopSeconds = nullptr,
             bool last = false) {
  {
    std::lock_guard<std::mutex> hold(g_wait.lock);
    g_wait.results = 0;
    g_wait.ended = false;
  }
  const auto start = std::chrono::steady_clock::now();
  sde::CQueryTask* task = q.StartNewQueryTask(OnQuery, pageSize);
  if (!task) return false;
  {
    std::unique_lock<std::mutex> hold(g_wait.lock);
    g_wait.changed.wait(hold, [&] { return g_wait.results >= want || g_wait.ended; });
    if (seconds) {
      const bool came = last ? g_wait.results >= want : g_wait.results > 0;
      const auto at = last ? g_wait.last : g_wait.first;
      *seconds = came ? std::chrono::duration<double>(at - start).count() : 0;
    }
  }
  const auto stop = std::chrono::steady_clock::now();
  q.StopQuery(task);
  if (stopSeconds) *stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
  return true;
}

void BM_InitialsTask(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing");
  const std::wstring key(s.initialsKey.begin(), s.initialsKey.end());
  double stops = 0;
  for (auto _ : state) {
    s.q->ReleaseCondition();
    s.q->SetSearchObject(sde::EN_OBJ_POI);
    s.q->SetQueryJianPin(key.c_str());
    s.q->SetAnearPt(s.vaduz);
    double first = 0, stop = 0;
    if (!RunTask(*s.q, 1, 50, &first, &stop)) return state.SkipWithError("the task did not start");
    if (first <= 0) return state.SkipWithError("the task found nothing");
    state.SetIterationTime(first);
    stops += stop;
  }
  state.counters["stop_ms"] = state.iterations() ? 1e3 * stops / static_cast<double>(state.iterations()) : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InitialsTask)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_InitialsScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing");
  for (auto _ : state) {
    int hits = 0;
    ForEachRecord(s.q->GetDataMng(), [&](sde::CPoiObject& poi) {
      const char* letters = poi.GetPinyin();
      hits += letters && std::strstr(letters, s.initialsKey.c_str()) != nullptr;
      return hits < 1;
    });
    benchmark::DoNotOptimize(hits);
    if (hits < 1) return peerratio::Mismatch(state, "the scan found no record the task found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InitialsScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameTask(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing");
  double stops = 0;
  for (auto _ : state) {
    s.q->ReleaseCondition();
    s.q->SetSearchObject(sde::EN_OBJ_POI);
    s.q->SetQueryMatchText(s.nameKey.c_str());
    s.q->SetAnearPt(s.vaduz);
    double page = 0, stop = 0;
    if (!RunTask(*s.q, 10, 10, &page, &stop, true)) return state.SkipWithError("the task did not start");
    if (page <= 0) return state.SkipWithError("the task did not fill a page");
    state.SetIterationTime(page);
    stops += stop;
  }
  state.counters["stop_ms"] = state.iterations() ? 1e3 * stops / static_cast<double>(state.iterations()) : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameTask)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NameScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li-scale set is missing");
  std::vector<sde::ST_GEO_PTXY> hits;
  for (auto _ : state) {
    hits.clear();
    ForEachRecord(s.q->GetDataMng(), [&](sde::CPoiObject& poi) {
      const wchar_t* name = poi.GetName();
      if (name && std::wcsstr(name, s.nameKey.c_str())) hits.push_back(poi.GetGeoPtXy());
      return hits.size() < 10;
    });
    benchmark::DoNotOptimize(hits.data());
    if (hits.size() < 10) return peerratio::Mismatch(state, "the scan found fewer than the task's page of 10");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Wall time: the task's work runs on its own thread.
  const int result = peerratio::Main(argc, argv,
                                     {{"InitialsTask/manual_time", "InitialsScan/real_time"},
                                      {"NameTask/manual_time", "NameScan/real_time"}});
  Set& s = TheSet();
  delete s.q;
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->UninitSDE();
  s.root.reset();
  return result;
}
