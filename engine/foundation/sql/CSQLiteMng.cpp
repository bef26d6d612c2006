/*
 * CSQLiteMng.cpp — statements built from checked, quoted names with bound
 * values.
 *
 * The row statements (insert, delete, update, query) are prepared once per
 * connection and statement text and kept in a process-wide table.  An
 * operation marks its statement in use (so two threads never share one; a
 * second thread prepares its own copy), binds every parameter, runs it and
 * resets it; the thread then keeps it parked, still in use, so that a
 * repeated operation (rows inserted in a loop) runs it again without taking
 * the table's lock.  DBClose finalizes the connection's statements, parked
 * ones and whichever manager object prepared them, before it closes the
 * connection; a parked statement is checked against the table's generation
 * before it is run again.  A reset statement holds no lock, so the cache
 * never blocks other connections, VACUUM or table changes; SQLite prepares
 * a kept statement again by itself after the schema changed.
 */
#include "sde/CSQLiteMng.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/memory/CMSpinLock.h"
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

// The kept statements, most recently used first (a handful at any time, so
// a short scan from the front finds them).  Key: the statement text, then
// the connection's address bytes.  A statement is in use while an operation
// runs it or while a thread keeps it parked for its next operation.
class StatementTable {
 public:
  static StatementTable& Instance() {
    static StatementTable* table = new StatementTable;  // never destroyed: used until exit
    return *table;
  }

  // Changes whenever Forget has finalized statements, so that a thread's
  // parked statement is checked again before its next use.
  uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

  // A kept statement of the key that no one uses, marked in use (its id in
  // *id); null when there is none.
  sqlite3_stmt* Take(const std::string& key, uint64_t* id) {
    CMSpinGuard guard(m_lock);
    for (size_t i = 0; i < m_kept.size(); ++i) {
      Kept& k = m_kept[i];
      if (k.inUse || k.key.size() != key.size() || std::memcmp(k.key.data(), key.data(), key.size()) != 0)
        continue;
      k.inUse = true;
      *id = k.id;
      if (i)
        std::rotate(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(i),
                    m_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return m_kept.front().stmt;
    }
    return nullptr;
  }

  // Keeps a statement prepared afresh, in use; its id.  When the table is
  // full the least recently used statement no one uses is finalized.
  uint64_t Add(const std::string& key, sqlite3_stmt* stmt) {
    sqlite3_stmt* evicted = nullptr;
    uint64_t id;
    {
      CMSpinGuard guard(m_lock);
      if (m_kept.size() >= kMaxKept) {
        for (size_t i = m_kept.size(); i-- > 0;)
          if (!m_kept[i].inUse) {
            evicted = m_kept[i].stmt;
            m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
      }
      id = ++m_lastId;
      m_kept.insert(m_kept.begin(), Kept{key, stmt, id, true});
    }
    sqlite3_finalize(evicted);
    return id;
  }

  // The statement of id is no longer in use (nothing when it was finalized
  // meanwhile).
  void Release(uint64_t id) {
    CMSpinGuard guard(m_lock);
    for (Kept& k : m_kept)
      if (k.id == id) {
        k.inUse = false;
        return;
      }
  }

  // Finalizes every kept statement of the connection, parked ones too (a
  // connection is used by one thread at a time, so none of them is running).
  void Forget(sqlite3* db) {
    CMSpinGuard guard(m_lock);
    const char* bytes = reinterpret_cast<const char*>(&db);
    bool any = false;
    for (size_t i = m_kept.size(); i-- > 0;) {
      const Kept& k = m_kept[i];
      if (k.key.size() < sizeof db ||
          k.key.compare(k.key.size() - sizeof db, sizeof db, bytes, sizeof db) != 0)
        continue;
      sqlite3_finalize(k.stmt);
      m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
      any = true;
    }
    if (any) m_generation.fetch_add(1, std::memory_order_release);
  }

 private:
  struct Kept {
    std::string key;
    sqlite3_stmt* stmt;
    uint64_t id;
    bool inUse;
  };
  static constexpr size_t kMaxKept = 64;
  CMSpinLock m_lock;  // held for one scan of the list (Forget: a few finalizes)
  std::vector<Kept> m_kept;
  uint64_t m_lastId = 0;
  std::atomic<uint64_t> m_generation{0};
};

// The statement a thread ran last, kept in use for it: the next operation
// with the same text on the same connection runs it without any lock.
struct Parked {
  std::string key;
  sqlite3_stmt* stmt = nullptr;
  uint64_t id = 0;
  uint64_t generation = 0;
  // When it is TBInsert's statement: the connection, table and value count,
  // so the next row finds it without building its text.
  void* insertDb = nullptr;
  std::string insertTable;
  int insertFields = -1;

  ~Parked() { Drop(); }
  void Drop() {
    if (!stmt) return;
    StatementTable::Instance().Release(id);
    stmt = nullptr;
  }
};

// One row statement for the duration of an operation: the thread's parked
// one, one taken from the table or one prepared; afterwards reset and
// parked.  Its text is built in Text(), a per-thread
// buffer that keeps its capacity (one operation at a time per thread), so a
// reused statement costs no allocation.
class KeptStatement {
 public:
  KeptStatement() : m_key(Buffer()), m_parked(ParkedHere()) { m_key.clear(); }
  ~KeptStatement() {
    if (!m_stmt) return;
    // Reset only: the bindings stay (pointers into the caller's values
    // included) but are never read again, since every operation binds all
    // its statement's parameters before it steps.
    sqlite3_reset(m_stmt);
    if (m_parked.stmt == m_stmt) return;  // it was the parked one
    m_parked.key = m_key;
    m_parked.stmt = m_stmt;
    m_parked.id = m_id;
    m_parked.generation = m_generation;
    m_parked.insertFields = m_insertTable ? m_insertFields : -1;
    if (m_insertTable) {
      m_parked.insertDb = m_insertDb;
      m_parked.insertTable = m_insertTable;
    }
  }
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;

  // The statement text to build, empty at first.
  std::string& Text() { return m_key; }

  // The statement of Text() on db: SQLITE_OK, or the preparation's code
  // (then nothing is kept).
  int Prepare(void* db) {
    const size_t length = m_key.size();
    m_key.append(reinterpret_cast<const char*>(&db), sizeof db);
    StatementTable& table = StatementTable::Instance();
    const uint64_t generation = table.Generation();
    if (m_parked.stmt && m_parked.generation == generation && m_parked.key == m_key) {
      m_stmt = m_parked.stmt;
      return SQLITE_OK;
    }
    m_parked.Drop();
    m_generation = generation;
    m_stmt = table.Take(m_key, &m_id);
    if (m_stmt) return SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(static_cast<sqlite3*>(db), m_key.data(), static_cast<int>(length), &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return rc;
    }
    if (!stmt) return SQLITE_MISUSE;  // the texts built here are never empty
    m_id = table.Add(m_key, stmt);
    m_stmt = stmt;
    return SQLITE_OK;
  }
  // TBInsert's statement for `fields` values into `table` on db when it is
  // the parked one; false otherwise (then build the text and Prepare).
  bool ReuseInsert(void* db, const char* table, int fields) {
    if (!m_parked.stmt || m_parked.insertFields != fields || m_parked.insertDb != db || !table ||
        m_parked.generation != StatementTable::Instance().Generation() || m_parked.insertTable != table)
      return false;
    m_stmt = m_parked.stmt;
    return true;
  }
  // Records that the prepared statement is TBInsert's (table: an accepted
  // name, read when the statement is parked).
  void NoteInsert(void* db, const char* table, int fields) {
    m_insertDb = db;
    m_insertTable = table;
    m_insertFields = fields;
  }
  sqlite3_stmt* get() const { return m_stmt; }
  // One step: 0 when done, else the step's code.
  int Step() {
    const int rc = sqlite3_step(m_stmt);
    return rc == SQLITE_DONE ? 0 : rc;
  }

 private:
  static std::string& Buffer() {
    static thread_local std::string buffer;
    return buffer;
  }
  static Parked& ParkedHere() {
    static thread_local Parked parked;
    return parked;
  }

  std::string& m_key;  // the text, then the connection's address bytes
  Parked& m_parked;
  sqlite3_stmt* m_stmt = nullptr;
  uint64_t m_id = 0;
  uint64_t m_generation = 0;
  void* m_insertDb = nullptr;
  const char* m_insertTable = nullptr;
  int m_insertFields = -1;
};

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
  StatementTable::Instance().Forget(static_cast<sqlite3*>(db));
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
  if (!db || !line) return kMissing;
  KeptStatement kept;
  int rc = SQLITE_OK;
  // Rows inserted in a loop: the same statement as the row before.
  if (!kept.ReuseInsert(db, table, line->GetFieldCount())) {
    if (!IsAcceptedName(table)) return kMissing;
    std::string& sql = kept.Text();
    sql += "INSERT INTO ";
    AppendName(sql, table);
    sql += " VALUES(";
    for (int i = 0; i < line->GetFieldCount(); ++i) sql += i ? ",?" : "?";
    sql += ')';
    rc = kept.Prepare(db);
    if (rc != SQLITE_OK) return rc;
    kept.NoteInsert(db, table, line->GetFieldCount());
  }
  sqlite3_stmt* stmt = kept.get();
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
  return rc == SQLITE_OK ? kept.Step() : rc;
}

int CSQLiteMng::TBDelete(void* db, const char* table, const char* key, const char* value) {
  if (!db || !value || !IsAcceptedName(table) || !IsAcceptedName(key)) return kMissing;
  KeptStatement kept;
  std::string& sql = kept.Text();
  sql += "DELETE FROM ";
  AppendName(sql, table);
  sql += " WHERE ";
  AppendName(sql, key);
  sql += " = ?";
  int rc = kept.Prepare(db);
  if (rc != SQLITE_OK) return rc;
  rc = BindLiteral(kept.get(), 1, value);
  return rc == SQLITE_OK ? kept.Step() : rc;
}

int CSQLiteMng::TBUpdate(void* db, const char* table, const char* field, const char* value,
                         const char* whereKey, const char* whereValue) {
  if (!db || !value || !IsAcceptedName(table) || !IsAcceptedName(field)) return kMissing;
  const bool where = whereKey && whereValue;
  if (where && !IsAcceptedName(whereKey)) return kMissing;
  KeptStatement kept;
  std::string& sql = kept.Text();
  sql += "UPDATE ";
  AppendName(sql, table);
  sql += " SET ";
  AppendName(sql, field);
  sql += " = ?";
  if (where) {
    sql += " WHERE ";
    AppendName(sql, whereKey);
    sql += " = ?";
  }
  int rc = kept.Prepare(db);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_bind_text(kept.get(), 1, value, -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK && where) rc = BindLiteral(kept.get(), 2, whereValue);
  return rc == SQLITE_OK ? kept.Step() : rc;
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
  KeptStatement kept;
  std::string& sql = kept.Text();
  sql += "SELECT ";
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
  const int prc = kept.Prepare(db);
  if (prc != SQLITE_OK) return prc;
  sqlite3_stmt* stmt = kept.get();
  if (where && BindLiteral(stmt, 1, whereValue) != SQLITE_OK) return kMissing;

  // The column count is read after the first step: a kept "SELECT *" is
  // prepared again there when the table has changed since.
  int rc = sqlite3_step(stmt);
  const int columns = sqlite3_column_count(stmt);
  rst.SetSegCount(columns);
  // Each row's values are gathered (numbers formatted into `numbers`), then
  // stored with the row in one block.
  std::vector<const char*> data(static_cast<size_t>(columns > 0 ? columns : 0));
  std::vector<int> lengths(data.size());
  std::vector<size_t> numberAt(data.size());
  std::string numbers;
  bool stored = true;
  char num[400];  // room for "%.3f" of the largest double
  while (stored && rc == SQLITE_ROW) {
    numbers.clear();
    for (int c = 0; c < columns && stored; ++c) {
      const char*& value = data[static_cast<size_t>(c)];
      int& length = lengths[static_cast<size_t>(c)];
      numberAt[static_cast<size_t>(c)] = SIZE_MAX;
      const int type = sqlite3_column_type(stmt, c);
      switch (type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
          const int len = type == SQLITE_INTEGER
                              ? std::snprintf(num, sizeof num, "%lld",
                                              static_cast<long long>(sqlite3_column_int64(stmt, c)))
                              : std::snprintf(num, sizeof num, "%.3f", sqlite3_column_double(stmt, c));
          stored = len > 0 && len < static_cast<int>(sizeof num);
          numberAt[static_cast<size_t>(c)] = numbers.size();
          numbers.append(num, stored ? static_cast<size_t>(len) : 0);
          length = stored ? len : 0;
          value = "";
          break;
        }
        case SQLITE_TEXT: {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          value = text ? text : "";
          length = text ? sqlite3_column_bytes(stmt, c) : 0;
          break;
        }
        case SQLITE_BLOB: {
          const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          value = blob ? blob : "";
          length = blob ? sqlite3_column_bytes(stmt, c) : 0;
          break;
        }
        default:  // NULL: the row exists, the slot stays empty
          value = nullptr;
          length = 0;
          break;
      }
    }
    if (!stored) break;
    // The formatted numbers' text moved while it grew: point at it now.
    for (size_t c = 0; c < data.size(); ++c)
      if (numberAt[c] != SIZE_MAX) data[c] = numbers.data() + numberAt[c];
    stored = columns <= 0 || rst.AppendRow(data.data(), lengths.data()) != 0;
    if (stored) rc = sqlite3_step(stmt);
  }
  if (stored && rc == SQLITE_DONE) return 0;
  rst.Release();
  return kMissing;
}

}  // namespace sde
