/*
 * SearchKeystroke_bench.cpp — the latency of a name search after every key
 * the user types, on the demo set (Liechtenstein), next to a brute-force
 * scan of the same names in the same run:
 *
 *   BM_KeystrokeTask / BM_KeystrokeScan: for up to 40 POI names typed one
 *     character at a time (argument 0: in lower case, 1: as written), the first page (10 results, or
 *     the first page reported, or the end) of a name search task near
 *     Vaduz after each key, against a
 *     scan of every record's name held in memory (the key and the names
 *     compared as the search compares them: lower case, no accents) that
 *     keeps the matches and sorts the nearest ten to the front; items:
 *     keystrokes.  The task is timed from its start to its tenth result
 *     (or its first page or end: not the task's pause after a page); the
 *     stop that follows is not timed.
 *
 * Input: the compiled li set (the build's search-index-li), names taken
 * from its records in record order, every 10th POI (at most 40) with a name of at least
 * six characters.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MapSetRoot.h"
#include "PeerRatio.h"
#include "search/tests/PoiRecordWalk.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"

namespace {

struct Waiter {
  std::mutex lock;
  std::condition_variable changed;
  int results = 0;
  bool ended = false;  // the end, or the first page reported (what the screen shows)
} g_wait;

void OnQuery(uint32_t code, intptr_t) {
  std::lock_guard<std::mutex> hold(g_wait.lock);
  if (code == sde::EN_QUERY_RESULT) ++g_wait.results;
  if (code == sde::EN_QUERY_NONE || code == sde::EN_QUERY_DONE || code == sde::EN_QUERY_FAILED ||
      code == sde::EN_QUERY_PAGE)
    g_wait.ended = true;
  g_wait.changed.notify_all();
}

/* The peer's own folding, written apart from the engine's: lower case and
 * the base letter of the Latin-1 letters (ß as ss). */
std::wstring Plain(const std::wstring& s) {
  static const char* const kLatin1 =
      "aaaaaaaceeeeiiiidnooooo ouuuuyts"
      "aaaaaaaceeeeiiiidnooooo ouuuuyty";
  std::wstring out;
  for (wchar_t c : s) {
    if (c >= 0xC0 && c <= 0xFF) {
      if (c == 0xDF) {
        out += L"ss";
        continue;
      }
      c = static_cast<wchar_t>(kLatin1[c - 0xC0]);
    }
    out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return out;
}

struct Named {
  std::wstring plain;
  sde::ST_GEO_PTXY at;
};

struct Set {
  std::unique_ptr<platform::testing::TempDeviceRoot> root;
  sde::CQueryMng* q = nullptr;
  std::vector<std::wstring> typed;  // the names typed, lower case
  std::vector<std::wstring> signs;  // the same names as written
  std::vector<Named> all;           // every record's name and position, for the scan
  sde::ST_GEO_PTXY vaduz = {952100, 4714000};
  bool ok = false;
};

Set& TheSet() {
  static Set set;
  static bool made = false;
  if (made) return set;
  made = true;
#ifdef CORVANE_SEARCH_LI
  bool started = false;
  set.root = MapSetRoot(CORVANE_SEARCH_LI, "corvane-bench-keystroke-", &started);
  if (!started) return set;
  set.q = new sde::CQueryMng();
  if (!set.q->InitQuery(nullptr)) return set;
  int seen = 0;
  ForEachRecord(set.q->GetDataMng(), [&](sde::CPoiObject& poi) {
    const wchar_t* name = poi.GetName();
    if (!name || !*name) return true;
    set.all.push_back(Named{Plain(name), poi.GetGeoPtXy()});
    if (poi.GetClassCode() < 253 && std::wcslen(name) >= 6 && ++seen % 10 == 0 && set.typed.size() < 40) {
      std::wstring lower;
      for (const wchar_t* p = name; *p; ++p) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
      set.typed.push_back(lower);
      set.signs.push_back(name);
    }
    return true;
  });
  set.ok = set.typed.size() >= 20;
#endif
  return set;
}

int64_t Dist2(sde::ST_GEO_PTXY a, sde::ST_GEO_PTXY b) {
  const int64_t dx = static_cast<int64_t>(a.x) - b.x, dy = static_cast<int64_t>(a.y) - b.y;
  return dx * dx + dy * dy;
}

void BM_KeystrokeTask(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li set is missing");
  int64_t keys = 0;
  const std::vector<std::wstring>& names = state.range(0) ? s.signs : s.typed;
  for (auto _ : state) {
    double seconds = 0;
    for (const std::wstring& name : names)
      for (size_t n = 1; n <= name.size(); ++n) {
        const std::wstring key = name.substr(0, n);
        if (key.back() == L' ') continue;
        s.q->SetSearchObject(sde::EN_OBJ_POI);
        s.q->SetQueryAllLayers();
        s.q->SetAnearPt(s.vaduz);
        s.q->SetQueryMatchText(key.c_str());
        {
          std::lock_guard<std::mutex> hold(g_wait.lock);
          g_wait.results = 0;
          g_wait.ended = false;
        }
        const auto start = std::chrono::steady_clock::now();
        sde::CQueryTask* task = s.q->StartNewQueryTask(OnQuery, 10);
        {
          std::unique_lock<std::mutex> hold(g_wait.lock);
          g_wait.changed.wait(hold, [] { return g_wait.results >= 10 || g_wait.ended; });
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (task) s.q->StopQuery(task);
        s.q->ResetQuery();
        ++keys;
      }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_KeystrokeTask)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeScan(benchmark::State& state) {
  Set& s = TheSet();
  if (!s.ok) return state.SkipWithError("the li set is missing");
  int64_t keys = 0;
  std::vector<const Named*> hits;
  const std::vector<std::wstring>& names = state.range(0) ? s.signs : s.typed;
  for (auto _ : state) {
    for (const std::wstring& name : names)
      for (size_t n = 1; n <= name.size(); ++n) {
        const std::wstring key = Plain(name.substr(0, n));
        if (key.back() == L' ') continue;
        hits.clear();
        for (const Named& r : s.all)
          if (r.plain.find(key) != std::wstring::npos) hits.push_back(&r);
        const size_t first = std::min<size_t>(10, hits.size());
        std::partial_sort(hits.begin(), hits.begin() + first, hits.end(), [&](const Named* a, const Named* b) {
          return Dist2(a->at, s.vaduz) < Dist2(b->at, s.vaduz);
        });
        benchmark::DoNotOptimize(hits.data());
        ++keys;
      }
  }
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_KeystrokeScan)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Wall time: the task's work runs on its own thread.
  const int result =
      peerratio::Main(argc, argv, {{"KeystrokeTask/0/manual_time", "KeystrokeScan/0/real_time"},
                                   {"KeystrokeTask/1/manual_time", "KeystrokeScan/1/real_time"}});
  Set& s = TheSet();
  delete s.q;
  if (sde::CSDEControler* control = sde::CSDEControler::GetSDEControl()) control->UninitSDE();
  s.root.reset();
  return result;
}
