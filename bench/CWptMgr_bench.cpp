/*
 * CWptMgr_bench.cpp — the waypoint manager against the sqlite3 C API running
 * the same SQL with the same bindings on one "User.data" of 10,000
 * waypoints, in one process:
 *   SetCondition  a name filter ("12", 299 rows): the count and the list;
 *   DistanceOrder the whole list by distance: the count and 10,000 rows;
 *   WindowMove    operator[] jumping between two rows far apart, each
 *                 reading a window of 100 rows;
 *   GpxExport     all 10,000 waypoints written as GPX and replaced
 *                 atomically; the peer formats the same rows read raw with
 *                 the same templates and writes them the same way (MB/s).
 * The manager turns every row into a CWayPt; the peer reads the columns
 * into a plain record.  Each manager run is printed beside its peer with the
 * ratio of the times per item (manager / peer; above 1 = slower).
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
  std::vector<PlainRow> out;
  size_t rows = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RawCount(&pattern));
    out.clear();
    rows += RawList(sql, &pattern, -1, 0, out);
  }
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
  std::vector<PlainRow> out;
  size_t rows = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RawCount(nullptr));
    out.clear();
    rows += RawList(sql, nullptr, -1, 0, out);
  }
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
  std::vector<PlainRow> out;
  size_t rows = 0, i = 0;
  for (auto _ : state) {
    out.clear();
    rows += RawList(sql, nullptr, 100, kFar[i++ % 2] - 50, out);
  }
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

// The same templates filled by snprintf from rows read raw, written in one
// atomic replacement.
void BM_Raw_GpxExport(benchmark::State& state) {
  Fix();
  const std::string sql = std::string(kColumns) + " ORDER BY name LIMIT ?,?";
  std::vector<PlainRow> out;
  size_t rows = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    rows += RawList(sql, nullptr, -1, 0, out);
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
