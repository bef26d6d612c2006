/*
 * CSQLiteMng.cpp — statements built from checked, quoted names with bound
 * values.
 */
#include "sde/CSQLiteMng.h"

#include <sqlite3.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"

namespace sde {
namespace {

constexpr int kMissing = 1;  // missing handle or argument, name refused

// An identifier SQLite accepts without quotes: a letter, '_' or a byte of a
// multi-byte character first, then also digits and '$'.
bool IsAcceptedName(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    const unsigned char c = *p;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    const bool later = (c >= '0' && c <= '9') || c == '$';
    if (!letter && !(later && p != reinterpret_cast<const unsigned char*>(name))) return false;
  }
  return true;
}

// Appends the name in double quotes (accepted names hold no quote).
void AppendName(std::string& sql, const char* name) {
  sql += '"';
  sql += name;
  sql += '"';
}

const char* TypeName(int type) {
  switch (type) {
    case 1:
      return "INT";
    case 2:
      return "REAL";
    case 3:
      return "TEXT";
    case 4:
      return "BLOB";
    default:
      return nullptr;
  }
}

// Binds a comparison value as its text reads: a whole integer or a finite
// real as a number, anything else as text.
int BindLiteral(sqlite3_stmt* stmt, int index, const char* text) {
  const unsigned char first = static_cast<unsigned char>(text[0]);
  const bool numeric = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
  if (numeric) {
    char* end = nullptr;
    errno = 0;
    const long long i = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0) return sqlite3_bind_int64(stmt, index, i);
    end = nullptr;
    const double d = std::strtod(text, &end);
    if (end != text && *end == '\0' && std::isfinite(d)) return sqlite3_bind_double(stmt, index, d);
  }
  return sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
}

// Prepares the statement; on failure finalizes what was prepared.
int Prepare(void* db, const std::string& sql, sqlite3_stmt*& stmt) {
  stmt = nullptr;
  const int rc = sqlite3_prepare_v2(static_cast<sqlite3*>(db), sql.c_str(), static_cast<int>(sql.size() + 1),
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  return rc;
}

// One step, then finalize: 0 when done, else the step's code.
int StepOnce(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? 0 : rc;
}

// Runs a statement without parameters.
int Run(void* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = Prepare(db, sql, stmt);
  if (rc != SQLITE_OK) return rc;
  if (!stmt) return 0;  // only white space or a comment
  return StepOnce(stmt);
}

}  // namespace

void* CSQLiteMng::DBOpen(const char* path) {
  if (!path || !*path) return nullptr;
  std::string host;
  if (!platform::DeviceToHost(platform::Cp936ToWide(path), true, host)) return nullptr;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // A misspelt quoted name must fail, not turn into a text literal.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  return db;
}

int CSQLiteMng::DBClose(void* db) {
  if (!db) return kMissing;
  return sqlite3_close(static_cast<sqlite3*>(db));
}

int CSQLiteMng::DBDoCommond(void* db, const char* sql) {
  if (!db || !sql) return kMissing;
  return Run(db, sql);
}

int CSQLiteMng::TBCreateTable(void* db, const char* table, SQLiteTableSeg* cols, unsigned long n) {
  if (!db || !IsAcceptedName(table)) return kMissing;
  std::string sql = "CREATE TABLE IF NOT EXISTS ";
  AppendName(sql, table);
  if (n > 0 && cols) {
    sql += '(';
    for (unsigned long i = 0; i < n; ++i) {
      const char* type = TypeName(cols[i].type);
      if (!type || !IsAcceptedName(cols[i].name)) return kMissing;
      if (i) sql += ", ";
      AppendName(sql, cols[i].name);
      sql += ' ';
      sql += type;
    }
    sql += ')';
  }
  return Run(db, sql);
}

int CSQLiteMng::TBRemoveTable(void* db, const char* table) {
  if (!db || !IsAcceptedName(table)) return kMissing;
  std::string sql = "DROP TABLE ";
  AppendName(sql, table);
  return Run(db, sql);
}

int CSQLiteMng::TBRename(void* db, const char* table, const char* newName) {
  if (!db || !IsAcceptedName(table) || !IsAcceptedName(newName)) return kMissing;
  std::string sql = "ALTER TABLE ";
  AppendName(sql, table);
  sql += " RENAME TO ";
  AppendName(sql, newName);
  return Run(db, sql);
}

int CSQLiteMng::TBAddSeg(void* db, const char* table, SQLiteTableSeg& col) {
  const char* type = TypeName(col.type);
  if (!db || !type || !IsAcceptedName(table) || !IsAcceptedName(col.name)) return kMissing;
  std::string sql = "ALTER TABLE ";
  AppendName(sql, table);
  sql += " ADD ";
  AppendName(sql, col.name);
  sql += ' ';
  sql += type;
  return Run(db, sql);
}

int CSQLiteMng::TBInsert(void* db, const char* table, CSQLiteLine* line) {
  if (!db || !line || !IsAcceptedName(table)) return kMissing;
  std::string sql = "INSERT INTO ";
  AppendName(sql, table);
  sql += " VALUES(";
  for (int i = 0; i < line->GetFieldCount(); ++i) sql += i ? ",?" : "?";
  sql += ')';
  sqlite3_stmt* stmt = nullptr;
  int rc = Prepare(db, sql, stmt);
  if (rc != SQLITE_OK) return rc;
  for (int i = 0; i < line->GetFieldCount() && rc == SQLITE_OK; ++i) {
    const CSQLiteLine::Value& v = *line->GetField(i);
    switch (v.type) {
      case CSQLiteLine::VALUE_INTEGER:
        rc = sqlite3_bind_int64(stmt, i + 1, v.integer);
        break;
      case CSQLiteLine::VALUE_FLOAT:
        rc = sqlite3_bind_double(stmt, i + 1, v.real);
        break;
      case CSQLiteLine::VALUE_TEXT:
        rc = sqlite3_bind_text(stmt, i + 1, v.bytes, v.length, SQLITE_STATIC);
        break;
      case CSQLiteLine::VALUE_BLOB:
        rc = sqlite3_bind_blob(stmt, i + 1, v.bytes, v.length, SQLITE_STATIC);
        break;
      default:
        rc = sqlite3_bind_null(stmt, i + 1);
        break;
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  return StepOnce(stmt);
}

int CSQLiteMng::TBDelete(void* db, const char* table, const char* key, const char* value) {
  if (!db || !value || !IsAcceptedName(table) || !IsAcceptedName(key)) return kMissing;
  std::string sql = "DELETE FROM ";
  AppendName(sql, table);
  sql += " WHERE ";
  AppendName(sql, key);
  sql += " = ?";
  sqlite3_stmt* stmt = nullptr;
  int rc = Prepare(db, sql, stmt);
  if (rc != SQLITE_OK) return rc;
  rc = BindLiteral(stmt, 1, value);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  return StepOnce(stmt);
}

int CSQLiteMng::TBUpdate(void* db, const char* table, const char* field, const char* value, const char* whereKey,
                         const char* whereValue) {
  if (!db || !value || !IsAcceptedName(table) || !IsAcceptedName(field)) return kMissing;
  const bool where = whereKey && whereValue;
  if (where && !IsAcceptedName(whereKey)) return kMissing;
  std::string sql = "UPDATE ";
  AppendName(sql, table);
  sql += " SET ";
  AppendName(sql, field);
  sql += " = ?";
  if (where) {
    sql += " WHERE ";
    AppendName(sql, whereKey);
    sql += " = ?";
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = Prepare(db, sql, stmt);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_bind_text(stmt, 1, value, -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK && where) rc = BindLiteral(stmt, 2, whereValue);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  return StepOnce(stmt);
}

int CSQLiteMng::RefreshDB(void* db) { return db ? Run(db, "VACUUM") : kMissing; }
int CSQLiteMng::TransactionBegin(void* db) { return db ? Run(db, "BEGIN TRANSACTION") : kMissing; }
int CSQLiteMng::TransactionCommit(void* db) { return db ? Run(db, "COMMIT TRANSACTION") : kMissing; }
int CSQLiteMng::TransactionRollback(void* db) { return db ? Run(db, "ROLLBACK TRANSACTION") : kMissing; }

int CSQLiteMng::DBQuery(void* db, const char* table, const char** fields, int n, const char* whereKey,
                        const char* whereValue, CSQLiteQueryRst& rst) {
  rst.Release();
  if (!db || !IsAcceptedName(table)) return kMissing;
  const bool where = whereKey && whereValue;
  if (where && !IsAcceptedName(whereKey)) return kMissing;
  std::string sql = "SELECT ";
  if (n <= 0 || !fields) {
    sql += '*';
  } else {
    for (int i = 0; i < n; ++i) {
      if (!IsAcceptedName(fields[i])) return kMissing;
      if (i) sql += ',';
      AppendName(sql, fields[i]);
    }
  }
  sql += " FROM ";
  AppendName(sql, table);
  if (where) {
    sql += " WHERE ";
    AppendName(sql, whereKey);
    sql += " = ?";
  }
  sqlite3_stmt* stmt = nullptr;
  const int prc = Prepare(db, sql, stmt);
  if (prc != SQLITE_OK) return prc;
  if (where && BindLiteral(stmt, 1, whereValue) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return kMissing;
  }

  const int columns = sqlite3_column_count(stmt);
  rst.SetSegCount(columns);
  int rc = SQLITE_ROW;
  bool stored = true;
  char num[400];  // room for "%.3f" of the largest double
  for (int row = 0; stored && (rc = sqlite3_step(stmt)) == SQLITE_ROW; ++row) {
    for (int c = 0; c < columns && stored; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: {
          const int len = std::snprintf(num, sizeof num, "%lld", static_cast<long long>(sqlite3_column_int64(stmt, c)));
          stored = rst.InsertAt(num, len, row, c) != 0;
          break;
        }
        case SQLITE_FLOAT: {
          const int len = std::snprintf(num, sizeof num, "%.3f", sqlite3_column_double(stmt, c));
          stored = len > 0 && len < static_cast<int>(sizeof num) && rst.InsertAt(num, len, row, c) != 0;
          break;
        }
        case SQLITE_TEXT: {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          const int len = sqlite3_column_bytes(stmt, c);
          stored = rst.InsertAt(text ? text : "", text ? len : 0, row, c) != 0;
          break;
        }
        case SQLITE_BLOB: {
          const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          const int len = sqlite3_column_bytes(stmt, c);
          stored = rst.InsertAt(blob ? blob : "", blob ? len : 0, row, c) != 0;
          break;
        }
        default:  // NULL: the row exists, the slot stays empty
          stored = rst.InsertAt(nullptr, 0, row, c) != 0;
          break;
      }
    }
  }
  sqlite3_finalize(stmt);
  if (stored && rc == SQLITE_DONE) return 0;
  rst.Release();
  return kMissing;
}

}  // namespace sde
