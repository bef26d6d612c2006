/*
 * CWptPersistence_bench.cpp — the waypoint store against the sqlite3 C API
 * running the same SQL with the same bindings, on one copy of a "User.data"
 * of 10,000 waypoints, in one process:
 *   FilterList    GetWptList by a name filter ("12", 299 rows of 10,000),
 *                 ordered by name;
 *   DistanceList  the full list ordered by distance (10,000 rows);
 *   IdByName      GetWptIDByName, cycling over 1,000 names.
 * Each store call prepares its statement, binds, steps and finalises, and so
 * does the peer.  The store turns every row into a CWayPt (wide texts,
 * icon lookup, map point); the peer reads the same eleven columns into a
 * plain record with UTF-8 texts.  BuildWayPts measures making the CWayPt
 * objects alone from such records, so the store's overhead over the peer can
 * be split into SQL work and object work.  After the table each store run is
 * printed beside its peer with the ratio of the times per row (store / peer;
 * above 1 = slower).
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CWptPersistence.h"
#include "PeerRatio.h"
#include "WaypointDatabase.h"
#include "platform/Cp936.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using namespace waypointbench;

struct Fixture : WaypointDatabase {
  Fixture() : WaypointDatabase("wptbench-") {}
  CWptPersistence* store = nullptr;
};

Fixture& Fix() {
  static Fixture* f = nullptr;
  if (!f) {
    f = new Fixture;
    f->store = new CWptPersistence;
  }
  return *f;
}

size_t RawList(const std::string& sql, const std::string* pattern, int count, int start,
               std::vector<PlainRow>& out) {
  return waypointbench::RawList(Fix().raw, sql, pattern, count, start, out);
}

void Free(std::vector<CWayPt*>& list) {
  for (CWayPt* w : list) delete w;
  list.clear();
}

void BM_Ours_FilterList(benchmark::State& state) {
  CWptPersistence& store = *Fix().store;
  std::vector<CWayPt*> list;
  size_t rows = 0;
  for (auto _ : state) {
    store.GetWptList(list, ORDER_BY_NAME, L"12", -1, 0);
    rows += list.size();
    Free(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Raw_FilterList(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " WHERE name LIKE ? ESCAPE '~' ORDER BY name LIMIT ?,?";
  const std::string pattern = platform::WideToUtf8(CGisDataDB::FormatLikeExpr(L"12", L'~'));
  std::vector<PlainRow> out;
  size_t rows = 0;
  for (auto _ : state) {
    rows += RawList(sql, &pattern, -1, 0, out);
    out.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Ours_DistanceList(benchmark::State& state) {
  CWptPersistence& store = *Fix().store;
  std::vector<CWayPt*> list;
  size_t rows = 0;
  for (auto _ : state) {
    store.GetWptList(list, ORDER_BY_DISTANCE, L"", -1, 0);
    rows += list.size();
    Free(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Raw_DistanceList(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " ORDER BY distance ASC LIMIT ?,?";
  std::vector<PlainRow> out;
  size_t rows = 0;
  for (auto _ : state) {
    rows += RawList(sql, nullptr, -1, 0, out);
    out.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

std::wstring NameOf(int i) {
  wchar_t name[32];
  std::swprintf(name, 32, L"Hut %05d", (i * 7919) % kWaypoints);
  return name;
}

void BM_Ours_IdByName(benchmark::State& state) {
  CWptPersistence& store = *Fix().store;
  std::vector<std::wstring> names;
  for (int i = 0; i < 1000; ++i) names.push_back(NameOf(i));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.GetWptIDByName(names[i++ % names.size()].c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Raw_IdByName(benchmark::State& state) {
  sqlite3* db = Fix().raw;
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back(platform::WideToUtf8(NameOf(i)));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ % names.size()];
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "select id from wpt where name=?", -1, &q, nullptr);
    sqlite3_bind_text(q, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int id = -1;
    if (sqlite3_step(q) == SQLITE_ROW) id = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The object side alone: CWayPt objects made from rows already read, with
// the setters the store's row reader uses.
void BM_BuildWayPts(benchmark::State& state) {
  Fix();
  std::vector<PlainRow> rows;
  RawList(std::string(kColumns) + " ORDER BY distance ASC LIMIT ?,?", nullptr, -1, 0, rows);
  std::vector<CWayPt*> list;
  size_t made = 0;
  for (auto _ : state) {
    for (const PlainRow& r : rows) {
      CWayPt* w = new CWayPt;
      w->SetId(r.id);
      w->SetName(platform::Utf8ToWide(r.name).c_str());
      w->SetResIcon(r.icon);
      w->SetGpsPos(r.latitude, r.longitude, true);
      w->SetAltitude(r.elevation);
      w->SetNote(platform::Utf8ToWide(r.note).c_str());
      w->SetTime(r.time);
      w->SetDistance(static_cast<float>(r.distance));
      w->SetPoiAlarmRadius(r.range);
      w->SetPrecision(r.precision);
      list.push_back(w);
    }
    made += list.size();
    Free(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(made));
}

BENCHMARK(BM_Ours_FilterList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_FilterList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_DistanceList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_DistanceList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_IdByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_IdByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWayPts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Raw_"}}); }
