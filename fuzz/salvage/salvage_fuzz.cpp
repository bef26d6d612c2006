/*
 * salvage_fuzz.cpp — the recovery of a damaged "User.data" on any bytes.
 *
 * Each input is the database file.  Its rows are copied page by page into
 * a new file with the user tables (CUserDataSalvage), and SQLite reads the
 * same file whole as the reference (checking each page's cells as it loads
 * it, PRAGMA cell_size_check).  Every row SQLite gives of a table the
 * file declares as the system does must be in the new file with its id
 * and its values (type and bytes, as the new file's column stores them),
 * and each table's id sequence must lie above every id the new file holds
 * or refers to.
 */
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "platform/Cp936.h"
#include "tabulon/CSqliteDB.h"
#include "userdata/CUserDataSalvage.h"
#include "userdata/UserDataSchema.h"

using fuzzharness::Check;
using fuzzharness::Device;

namespace {

// Files of a few pages up to the 64 KiB pages of the largest seeds.
constexpr size_t kMaxLen = 1 << 20;

const char* const kTables[] = {"wpt", "route", "routePts", "ipt", "areas", "areaData", "areaEnds"};
// Each id sequence and the ids the new file holds or refers to for it.
const struct {
  const char* table;
  const char* ids;
} kSequences[] = {
    {"wpt", "SELECT rowid AS id FROM wpt UNION ALL SELECT wpt_id FROM routePts"},
    {"route", "SELECT rowid AS id FROM route UNION ALL SELECT route_id FROM routePts"},
    {"ipt", "SELECT rowid AS id FROM ipt"},
    {"areas", "SELECT rowid AS id FROM areas UNION ALL SELECT area_id FROM areaData UNION ALL "
              "SELECT area_id FROM areaEnds"},
};

// SQLite's work on one input is bounded, so a file that would take it
// long ends the reference early, not the run.
int Stop(void* steps) { return ++*static_cast<long*>(steps) > 5000; }

class Db {
 public:
  Db(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_progress_handler(db_, 10000, Stop, &steps_);
    // SQLite checks each page's cells lie on it as it loads the page, so a
    // cell running off its page is no row of the reference (SQLite would
    // else read the fields that happen to lie on the page).
    Exec("PRAGMA cell_size_check=ON;");
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  bool Exec(const std::string& sql) { return db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Each row of a query until its end or its first error, its columns as
  // type and bytes (a value copied with another type or rounded differs),
  // by the first column.
  std::map<int64_t, std::string> Rows(const std::string& sql) {
    std::map<int64_t, std::string> rows;
    sqlite3_stmt* s = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string values;
      for (int c = 1; c < sqlite3_column_count(s); ++c) {
        const int type = sqlite3_column_type(s, c);
        values += static_cast<char>('0' + type);
        if (type == SQLITE_INTEGER) {
          values += std::to_string(sqlite3_column_int64(s, c));
        } else if (type == SQLITE_FLOAT) {
          const double d = sqlite3_column_double(s, c);
          values.append(reinterpret_cast<const char*>(&d), sizeof d);
        } else if (type != SQLITE_NULL) {
          values.append(static_cast<const char*>(sqlite3_column_blob(s, c)),
                        static_cast<size_t>(sqlite3_column_bytes(s, c)));
        }
        values += '\x1f';
      }
      rows.emplace(sqlite3_column_int64(s, 0), values);
    }
    sqlite3_finalize(s);
    return rows;
  }
  std::string Text(const std::string& sql) {
    const auto rows = Rows("SELECT 0, " + sql);
    return rows.empty() ? std::string() : rows.begin()->second;
  }

 private:
  sqlite3* db_ = nullptr;
  long steps_ = 0;
};

// The new file's tables in a database in memory.
void MakeTables(Db& db) {
  Check(db.Exec(platform::WideToUtf8(kUserDataSchema)) && db.Exec(platform::WideToUtf8(CGisDataDB::kAreaTables)) &&
            db.Exec(platform::WideToUtf8(CGisDataDB::kAreaEndsTable)),
        "the tables cannot be made");
}

// Inserts into `to` every row SQLite reads of a table of `from`, as the new
// file would store it (its affinities applied), in the order SQLite gives
// them; a row the table refuses is left out.
void CopyAsSqliteReads(Db& from, Db& to, const std::string& table) {
  std::string names, params = "?1";
  sqlite3_stmt* info = nullptr;
  sqlite3_prepare_v2(to.get(), ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &info, nullptr);
  int n = 1;
  while (sqlite3_step(info) == SQLITE_ROW) {
    names += std::string(",\"") + reinterpret_cast<const char*>(sqlite3_column_text(info, 0)) + "\"";
    params += ",?" + std::to_string(++n);
  }
  sqlite3_finalize(info);
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(from.get(), ("SELECT rowid, * FROM \"" + table + "\"").c_str(), -1, &read, nullptr) ==
          SQLITE_OK &&
      sqlite3_prepare_v2(to.get(),
                         ("INSERT OR IGNORE INTO \"" + table + "\"(rowid" + names + ") VALUES(" + params + ")").c_str(),
                         -1, &insert, nullptr) == SQLITE_OK) {
    while (sqlite3_step(read) == SQLITE_ROW && sqlite3_column_count(read) == n) {
      for (int c = 0; c < n; ++c) sqlite3_bind_value(insert, c + 1, sqlite3_column_value(read, c));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(read);
  sqlite3_finalize(insert);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& device = Device("salvage-fuzz-");
  device.Put("in.data", std::string(reinterpret_cast<const char*>(data), size));
  std::remove(device.Host("out.data").c_str());
  std::remove(device.Host("out.data-journal").c_str());
  CUserDataSalvage::Result result;
  {
    CSqliteDB out;
    Check(out.Open(L"\\out.data") && out.Exec(kUserDataSchema) && out.Exec(CGisDataDB::kAreaTables) &&
              out.Exec(CGisDataDB::kAreaEndsTable),
          "the new file cannot be made");
    result = CUserDataSalvage::Run(out, L"\\in.data");
  }
  if (!result.read) return 0;
  fuzzharness::Reached();

  Db in(device.Host("in.data"), SQLITE_OPEN_READONLY), copy(device.Host("out.data"), SQLITE_OPEN_READONLY);
  Db want(":memory:", SQLITE_OPEN_READWRITE);
  Check(copy.get() && want.get(), "the new file cannot be read");
  MakeTables(want);
  for (const char* table : kTables) {
    // Only a table the file declares as the new file does: its rows are
    // the rows the new file takes.
    const std::string declared = "sql FROM sqlite_master WHERE type='table' AND name='" + std::string(table) + "'";
    if (in.Text(declared).empty() || in.Text(declared) != copy.Text(declared)) continue;
    CopyAsSqliteReads(in, want, table);
    const std::string select = "SELECT rowid, * FROM \"" + std::string(table) + "\"";
    const std::map<int64_t, std::string> got = copy.Rows(select);
    for (const auto& row : want.Rows(select)) {
      // A cell without a record header (an empty payload, which SQLite
      // never writes) reads in SQLite as a row of NULLs; the recovery
      // counts it lost.
      if (row.second.find_first_not_of("5\x1f") == std::string::npos) continue;
      const auto found = got.find(row.first);
      if (found != got.end() && found->second == row.second) continue;
      std::fprintf(stderr, "%s row %lld\n", table, static_cast<long long>(row.first));
      Check(false, "a row SQLite reads is not copied with its values");
    }
  }
  for (const auto& seq : kSequences) {
    const std::string above = copy.Text("coalesce((SELECT max(id) FROM (" + std::string(seq.ids) +
                                        ") WHERE typeof(id)='integer' AND id <= " +
                                        std::to_string(CUserDataSalvage::kMaxId) +
                                        "), 0) <= coalesce((SELECT seq FROM sqlite_sequence WHERE name='" +
                                        seq.table + "'), 0)");
    if (above != "11\x1f") std::fprintf(stderr, "%s\n", seq.table);
    Check(above == "11\x1f", "an id sequence lies below an id the new file holds");
  }
  return 0;
}
