/*
 * CSQLiteMng_bench.cpp — the engine's SQL wrapper against raw SQLite
 * prepared statements doing the same work, at 1k, 10k and 100k rows:
 *   Insert  N rows of (id INT, name TEXT, h REAL) into an empty table in one
 *           transaction (wrapper: a CSQLiteLine per row and TBInsert; raw:
 *           one prepared INSERT, bound, stepped and reset per row);
 *   Query   every row of an N-row table, each value kept as text the way
 *           DBQuery keeps it (integers "%lld", reals "%.3f", text copied),
 *           then released (wrapper: DBQuery into a CSQLiteQueryRst; raw: a
 *           prepared SELECT stepped into a vector of strings).
 * Both sides use their own database file in one temporary device root, with
 * synchronous=OFF so the disk's sync time does not hide the work measured.
 * The engine heap runs as the engine runs it (mode 3), and the program is
 * linked with jemalloc when it is installed, as the device program is.
 * After the table
 * each wrapper row is printed beside the raw one with the ratio of the
 * times per row (wrapper / raw; above 1 = slower).  Rows per second grow
 * linearly with N when both ratios stay flat from 1k to 100k.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/DevicePath.h"
#include "sde/CSQLiteMng.h"
#include "sde/EngineHeap.h"

namespace {

struct RowData {
  int id;
  std::string name;
  double h;  // a three-decimal value, as CSQLiteLine::AddFloatField stores it
};

const std::vector<RowData>& Rows() {
  static const std::vector<RowData> rows = [] {
    std::vector<RowData> r;
    for (int i = 0; i < 100000; ++i) {
      char h[32];
      std::snprintf(h, sizeof h, "%.3f", 1.0 + (i % 997) * 0.125f);
      r.push_back({i, "waypoint " + std::to_string(i), std::strtod(h, nullptr)});
    }
    return r;
  }();
  return rows;
}

sde::SQLiteTableSeg kColumns[] = {
    {const_cast<char*>("id"), 1}, {const_cast<char*>("name"), 3}, {const_cast<char*>("h"), 2}};

// One database through the wrapper, one through raw SQLite, side by side.
struct Databases {
  Databases() {
    std::filesystem::create_directories(platform::GetDeviceRoot() + "/SDMMC");
    wrapped = mng.DBOpen("\\SDMMC\\wrapped.db");
    const std::string raw = platform::GetDeviceRoot() + "/SDMMC/raw.db";
    std::filesystem::remove(raw);
    sqlite3_open(raw.c_str(), &plain);
    mng.DBDoCommond(wrapped, "PRAGMA synchronous=OFF");
    sqlite3_exec(plain, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  }
  ~Databases() {
    mng.DBClose(wrapped);
    sqlite3_close(plain);
  }
  // An empty table "pt" in both.
  void Empty() {
    mng.TBRemoveTable(wrapped, "pt");
    mng.TBCreateTable(wrapped, "pt", kColumns, 3);
    sqlite3_exec(plain, "DROP TABLE IF EXISTS pt; CREATE TABLE pt(id INT, name TEXT, h REAL)", nullptr,
                 nullptr, nullptr);
  }
  sde::CSQLiteMng mng;
  void* wrapped = nullptr;
  sqlite3* plain = nullptr;
};

Databases* s_db = nullptr;

Databases& Db() {
  if (!s_db) s_db = new Databases;
  return *s_db;
}

void WrapperInsert(size_t n) {
  Databases& db = Db();
  const std::vector<RowData>& rows = Rows();
  db.mng.TransactionBegin(db.wrapped);
  for (size_t i = 0; i < n; ++i) {
    sde::CSQLiteLine line;
    line.AddIntField(rows[i].id);
    line.AddStringField(rows[i].name.c_str());
    line.AddFloatField(static_cast<float>(rows[i].h));
    if (db.mng.TBInsert(db.wrapped, "pt", &line) != 0) std::abort();
  }
  db.mng.TransactionCommit(db.wrapped);
}

void RawInsert(size_t n, sqlite3_stmt* insert) {
  Databases& db = Db();
  const std::vector<RowData>& rows = Rows();
  sqlite3_exec(db.plain, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
  for (size_t i = 0; i < n; ++i) {
    sqlite3_bind_int64(insert, 1, rows[i].id);
    sqlite3_bind_text(insert, 2, rows[i].name.c_str(), static_cast<int>(rows[i].name.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, rows[i].h);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_exec(db.plain, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
}

sqlite3_stmt* PrepareRaw(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(Db().plain, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  return stmt;
}

void BM_Insert(benchmark::State& state, bool wrapper) {
  const size_t n = static_cast<size_t>(state.range(0));
  Rows();
  for (auto _ : state) {
    state.PauseTiming();
    Db().Empty();
    sqlite3_stmt* insert = wrapper ? nullptr : PrepareRaw("INSERT INTO pt VALUES(?,?,?)");
    state.ResumeTiming();
    if (wrapper)
      WrapperInsert(n);
    else
      RawInsert(n, insert);
    state.PauseTiming();
    sqlite3_finalize(insert);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

/* Appends the rows of `select` (stepped to its end, then reset) as the raw
 * side keeps them: one string a value. */
void RawRows(sqlite3_stmt* select, std::vector<std::string>& values) {
  char num[400];
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(select);
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(select, c)) {
        case SQLITE_INTEGER:
          values.emplace_back(num, std::snprintf(num, sizeof num, "%lld",
                                                 static_cast<long long>(sqlite3_column_int64(select, c))));
          break;
        case SQLITE_FLOAT:
          values.emplace_back(num, std::snprintf(num, sizeof num, "%.3f", sqlite3_column_double(select, c)));
          break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
          values.emplace_back(static_cast<const char*>(sqlite3_column_blob(select, c)), sqlite3_column_bytes(select, c));
          break;
        default:
          values.emplace_back();
          break;
      }
    }
  }
  if (rc != SQLITE_DONE) std::abort();
  sqlite3_reset(select);
}

/* Both sides' rows of the n-row table, row by row: empty when they are the
 * same rows (and n of them), else the first difference. */
std::string CompareRows(size_t n, sqlite3_stmt* select) {
  Databases& db = Db();
  std::vector<std::string> raw;
  RawRows(select, raw);
  sde::CSQLiteQueryRst rst;
  if (db.mng.DBQuery(db.wrapped, "pt", nullptr, 0, nullptr, nullptr, rst) != 0) return "the wrapper's query failed";
  const size_t columns = 3;
  if (raw.size() != n * columns) return "raw SQLite gave " + std::to_string(raw.size() / columns) + " rows";
  const char** values = nullptr;
  int count = 0;
  size_t row = 0;
  for (rst.GetFirst(values, count); values && count > 0; rst.GetNext(values, count), ++row) {
    if (static_cast<size_t>(count) != columns || row >= n) return "the wrapper's row " + std::to_string(row) + " differs in shape";
    for (size_t c = 0; c < columns; ++c)
      if (!values[c] || raw[row * columns + c] != values[c])
        return "row " + std::to_string(row) + " column " + std::to_string(c) + ": wrapper \"" +
               (values[c] ? values[c] : "(null)") + "\", raw \"" + raw[row * columns + c] + "\"";
  }
  if (row != n) return "the wrapper gave " + std::to_string(row) + " rows of " + std::to_string(n);
  return std::string();
}

void BM_Query(benchmark::State& state, bool wrapper) {
  const size_t n = static_cast<size_t>(state.range(0));
  Db().Empty();
  WrapperInsert(n);
  sqlite3_stmt* insert = PrepareRaw("INSERT INTO pt VALUES(?,?,?)");
  RawInsert(n, insert);
  sqlite3_finalize(insert);
  Databases& db = Db();
  sqlite3_stmt* select = PrepareRaw("SELECT * FROM pt");
  const std::string differ = CompareRows(n, select);
  if (!differ.empty()) {
    sqlite3_finalize(select);
    return peerratio::Mismatch(state, differ);
  }
  // Each side keeps its store from query to query: the raw side one vector
  // (cleared, its capacity kept), the wrapper one result (released, its
  // blocks kept).
  std::vector<std::string> values;
  sde::CSQLiteQueryRst rst;
  for (auto _ : state) {
    if (wrapper) {
      if (db.mng.DBQuery(db.wrapped, "pt", nullptr, 0, nullptr, nullptr, rst) != 0) std::abort();
      benchmark::DoNotOptimize(rst.GetLineCount());
      rst.Release();
    } else {
      RawRows(select, values);
      benchmark::DoNotOptimize(values.size());
      values.clear();
    }
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

#define SQL_BENCH(fn, name, wrapper) \
  BENCHMARK_CAPTURE(fn, name, wrapper)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

SQL_BENCH(BM_Insert, Wrapper, true);
SQL_BENCH(BM_Insert, Raw, false);
SQL_BENCH(BM_Query, Wrapper, true);
SQL_BENCH(BM_Query, Raw, false);

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/corvane-sqlbench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  platform::SetDeviceRoot(root);
  EngineHeapInit(64u << 20, 6, ENGINE_HEAP_SPACE);
  const int rc = peerratio::Main(argc, argv, {{"/Wrapper/", "/Raw/"}});
  delete s_db;
  std::filesystem::remove_all(root);
  return rc;
}
