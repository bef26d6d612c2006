/*
 * CWptMgr_bench.cpp — the waypoint manager against the sqlite3 C API running
 * the same SQL with the same bindings on one "User.data" of 10,000
 * waypoints, in one process:
 *   SetCondition  a name filter ("12", 299 rows): the count and the list;
 *   DistanceOrder the whole list by distance: the count and 10,000 rows;
 *   WindowMove    operator[] jumping between two rows far apart, each
 *                 reading a window of 100 rows;
 *   GpxExport     all 10,000 loaded waypoints written as GPX and replaced
 *                 atomically; the peer formats the same loaded rows with the
 *                 same templates by snprintf and writes them the same way
 *                 (MB/s).
 * Both sides build the same objects: the manager turns every row into a
 * heap CWayPt through its store, the peer reads the columns with the C API
 * and fills a heap CWayPt with the same setters (text decoded from UTF-8 the
 * same way), freeing the previous list as the manager frees its cache.  Each
 * manager run is printed beside its peer with the ratio of the times per item
 * (manager / peer; above 1 = slower).
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "CWptMgr.h"
#include "PeerRatio.h"
#include "WaypointDatabase.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"
#include "userdata/UserGpx.h"

namespace {

using namespace waypointbench;

struct Fixture : WaypointDatabase {
  Fixture() : WaypointDatabase("wptmgrbench-") {}
};

Fixture& Fix() {
  static Fixture* f = nullptr;
  if (!f) {
    f = new Fixture;
    CWptMgr::Instance();
  }
  return *f;
}

// The peer's list: prepare, bind, step, and a heap CWayPt per row.
size_t RawWayPts(const std::string& sql, const std::string* pattern, int count, int start,
                 std::vector<CWayPt*>& out) {
  for (CWayPt* w : out) delete w;
  out.clear();
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(Fix().raw, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) std::abort();
  int p = 1;
  if (pattern)
    sqlite3_bind_text(q, p++, pattern->c_str(), static_cast<int>(pattern->size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(q, p++, start);
  sqlite3_bind_int(q, p++, count);
  auto text = [q](int col) {
    const unsigned char* t = sqlite3_column_text(q, col);
    return t ? platform::Utf8ToWide(std::string(reinterpret_cast<const char*>(t),
                                                static_cast<size_t>(sqlite3_column_bytes(q, col))))
             : std::wstring();
  };
  while (sqlite3_step(q) == SQLITE_ROW) {
    CWayPt* w = new CWayPt;
    w->SetId(sqlite3_column_int(q, 0));
    w->SetName(text(1).c_str());
    w->SetResIcon(sqlite3_column_int(q, 2));
    w->SetGpsPos(sqlite3_column_double(q, 3), sqlite3_column_double(q, 4), true);
    w->SetAltitude(sqlite3_column_double(q, 5));
    w->SetNote(text(6).c_str());
    w->SetTime(sqlite3_column_int(q, 7));
    w->SetDistance(static_cast<float>(sqlite3_column_double(q, 8)));
    w->SetPoiAlarmRadius(static_cast<int>(sqlite3_column_double(q, 9)));
    w->SetPrecision(sqlite3_column_double(q, 10));
    out.push_back(w);
  }
  sqlite3_finalize(q);
  return out.size();
}

size_t RawList(const std::string& sql, const std::string* pattern, int count, int start,
               std::vector<PlainRow>& out) {
  return waypointbench::RawList(Fix().raw, sql, pattern, count, start, out);
}

int RawCount(const std::string* pattern) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(
      Fix().raw,
      pattern ? "SELECT COUNT(*) FROM wpt WHERE name LIKE ? ESCAPE '~'" : "SELECT COUNT(*) FROM wpt", -1, &q,
      nullptr);
  if (pattern) sqlite3_bind_text(q, 1, pattern->c_str(), static_cast<int>(pattern->size()), SQLITE_TRANSIENT);
  int n = 0;
  if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int(q, 0);
  sqlite3_finalize(q);
  return n;
}

void BM_Ours_SetCondition(benchmark::State& state) {
  Fix();
  CWptMgr* mgr = CWptMgr::Instance();
  size_t rows = 0;
  for (auto _ : state) {
    mgr->SetCondition(L"12", ORDER_BY_NAME);
    rows += mgr->GetWptList().size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Raw_SetCondition(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " WHERE name LIKE ? ESCAPE '~' ORDER BY name LIMIT ?,?";
  const std::string pattern = platform::WideToUtf8(CGisDataDB::FormatLikeExpr(L"12", L'~'));
  std::vector<CWayPt*> out;
  size_t rows = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RawCount(&pattern));
    rows += RawWayPts(sql, &pattern, -1, 0, out);
  }
  RawWayPts(sql, &pattern, 0, 0, out);
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Ours_DistanceOrder(benchmark::State& state) {
  Fix();
  CWptMgr* mgr = CWptMgr::Instance();
  size_t rows = 0;
  for (auto _ : state) {
    mgr->SetCondition(L"", ORDER_BY_DISTANCE);
    rows += mgr->GetWptList().size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Raw_DistanceOrder(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " ORDER BY distance ASC LIMIT ?,?";
  std::vector<CWayPt*> out;
  size_t rows = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RawCount(nullptr));
    rows += RawWayPts(sql, nullptr, -1, 0, out);
  }
  RawWayPts(sql, nullptr, 0, 0, out);
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

const int kFar[2] = {120, 9000};

void BM_Ours_WindowMove(benchmark::State& state) {
  Fix();
  CWptMgr* mgr = CWptMgr::Instance();
  mgr->SetCondition(L"", ORDER_BY_NAME);
  size_t rows = 0, i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize((*mgr)[kFar[i++ % 2]]);
    rows += mgr->GetWptList().size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Raw_WindowMove(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " ORDER BY name LIMIT ?,?";
  std::vector<CWayPt*> out;
  size_t rows = 0, i = 0;
  for (auto _ : state) rows += RawWayPts(sql, nullptr, 100, kFar[i++ % 2] - 50, out);
  RawWayPts(sql, nullptr, 0, 0, out);
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}

void BM_Ours_GpxExport(benchmark::State& state) {
  Fix();
  CWptMgr* mgr = CWptMgr::Instance();
  mgr->SetCondition(L"", ORDER_BY_NAME);
  size_t rows = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (mgr->ExportToGPX(L"\\ours.gpx") != 1) state.SkipWithError("export failed");
    rows += mgr->GetWptList().size();
    bytes += static_cast<int64_t>(std::filesystem::file_size(Fix().root.Host("ours.gpx")));
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.SetBytesProcessed(bytes);
}

// The same templates filled by snprintf from the rows loaded once before, as
// the manager's cache is, written in one atomic replacement.
void BM_Raw_GpxExport(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " ORDER BY name LIMIT ?,?";
  std::vector<PlainRow> out;
  RawList(sql, nullptr, -1, 0, out);
  size_t rows = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    rows += out.size();
    usergpx::Document doc(usergpx::Document::kWaypoints);
    std::string text = doc.Text();
    char line[1024];
    for (const PlainRow& r : out) {
      const int n = std::snprintf(line, sizeof line,
                                  "\t<wpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t\t\t\t<ele>%.2f</ele>\r\n"
                                  "\t\t\t\t\t<name>%s</name>\r\n\t\t\t\t\t<desc>%s</desc>\r\n"
                                  "\t\t\t\t\t<sym>ardenfell:1</sym>\r\n\t\t\t\t</wpt>\r\n",
                                  r.latitude, r.longitude, r.elevation, r.name.c_str(), r.note.c_str());
      text.append(line, static_cast<size_t>(n));
    }
    text += "</gpx>";
    if (!platform::ReplaceFileAtomically(L"\\raw.gpx", text.data(), text.size()))
      state.SkipWithError("write failed");
    bytes += static_cast<int64_t>(text.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Ours_SetCondition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_SetCondition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_DistanceOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_DistanceOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WindowMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_WindowMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_GpxExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_GpxExport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Raw_"}}); }
