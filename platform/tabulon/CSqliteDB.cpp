/*
 * CSqliteDB.cpp — connection, statement preparation, transactions.
 */
#include "tabulon/CSqliteDB.h"

#include <sqlite3.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/Cp936.h"
#include "platform/DevicePath.h"
#include "tabulon/CSqliteTData.h"

namespace {

// Another connection holding the file locked is waited for this long.
constexpr int kBusyTimeoutMs = 2000;

// Runs SQL on one SQLite connection and records why a call failed. Wide text becomes UTF-8 here,
// with null read as empty, then goes either to sqlite3_exec or through PrepareOne, the shared path
// of SqlExec, SqlSearch and Prepare. PrepareOne hands the compiled statement to a CSqliteTData and
// registers that object in m_statements, so that Close can release it before the handle goes.
// Outcomes are stored by Fail or Succeed, so the error fields describe the latest operation that
// reported one.
std::string ToUtf8(const wchar_t* text) { return platform::WideToUtf8(text ? std::wstring(text) : std::wstring()); }

// True when only blanks, semicolons and comments remain in an SQL tail.
bool TailIsEmpty(sqlite3* db, const char* tail) {
  // Preparing only compiles, so looking at the tail changes no data. A tail such as "; -- note"
  // compiles to no statement and passes; " DROP TABLE b" yields one and is refused.
  while (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, -1, &next, &rest);
    if (rc != SQLITE_OK) return false;
    if (next) {
      sqlite3_finalize(next);
      return false;
    }
    // Without progress in the text the loop would never end.
    if (rest == tail) break;
    tail = rest;
  }
  return true;
}

}  // namespace

CSqliteDB::CSqliteDB() : m_db(nullptr), m_errCode(0) {}

CSqliteDB::~CSqliteDB() { Close(); }

// m_db is assigned only after the file has opened and its schema has been read, so a failure at
// any step leaves the object closed.
bool CSqliteDB::Open(const wchar_t* path) {
  Close();
  if (!path || !*path) return Fail(SQLITE_MISUSE, L"no database path");
  std::string hostPath;
  // This name is SQLite's own, not a device path, so it must bypass DeviceToHost.
  if (std::wstring(path) == L":memory:") {
    hostPath = ":memory:";
  } else if (!platform::DeviceToHost(path, true, hostPath)) {
    return Fail(SQLITE_CANTOPEN, std::wstring(L"cannot resolve path ") + path);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // The message is copied before the handle that owns it is closed, and passed on explicitly:
    // m_db is still null here, so Fail(rc) alone would report "database not open".
    std::wstring msg = db ? platform::Utf8ToWide(sqlite3_errmsg(db)) : L"cannot open database";
    // SQLite usually returns a handle even when opening fails, and it has to be closed; a null one
    // is accepted.
    sqlite3_close_v2(db);
    return Fail(rc, msg);
  }
  // From here on failures carry the detailed code: a duplicate primary key gives 1555 (19 + 6 *
  // 256) instead of the plain constraint code 19.
  sqlite3_extended_result_codes(db, 1);
  // Set before the schema read, which needs a read lock and would otherwise fail at once on a
  // locked file.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // sqlite3_open does not read the file; reading the schema here makes a
  // file that is no database fail now rather than at the first statement.
  rc = sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::wstring msg = platform::Utf8ToWide(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    return Fail(rc, msg);
  }
  m_db = db;
  Succeed();
  return true;
}

void CSqliteDB::Close() {
  std::vector<CSqliteTData*> statements;
  {
    // Only the copy is made under the lock. Release calls DetachStatement, which takes the same
    // non-recursive mutex and erases from the set, so releasing inside this block would deadlock.
    std::lock_guard<std::mutex> lock(m_statementsLock);
    statements.assign(m_statements.begin(), m_statements.end());
  }
  for (CSqliteTData* data : statements) data->Release();
  if (m_db) {
    // SQLite rolls back a transaction that is still open at this point.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
  }
}

bool CSqliteDB::Exec(const wchar_t* sql) {
  if (!m_db) return Fail(SQLITE_MISUSE, L"database not open");
  if (!sql) return Fail(SQLITE_MISUSE, L"no statement");
  char* err = nullptr;
  int rc = sqlite3_exec(m_db, ToUtf8(sql).c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // err may be null, in which case the connection's own message is used. The text is copied
    // before sqlite3_free gives the buffer back.
    std::wstring msg = platform::Utf8ToWide(err ? err : sqlite3_errmsg(m_db));
    sqlite3_free(err);
    return Fail(rc, msg);
  }
  Succeed();
  return true;
}

bool CSqliteDB::SqlExec(const wchar_t* sql) {
  CSqliteTData data;
  if (!PrepareOne(sql, data)) return false;
  int rc;
  // A statement has completed only at SQLITE_DONE; stopping at the first row would leave the rest
  // of its work undone and hide a later error.
  while ((rc = data.Step()) == SQLITE_ROW) {
  }
  // Fail reads SQLite's message before data's destructor finalises the statement on return.
  if (rc != SQLITE_DONE) return Fail(rc);
  Succeed();
  return true;
}

bool CSqliteDB::SqlSearch(const wchar_t* sql, CSqliteTData& data) { return PrepareOne(sql, data); }

bool CSqliteDB::Prepare(const wchar_t* sql, CSqliteTData& data) { return PrepareOne(sql, data); }

bool CSqliteDB::PrepareOne(const wchar_t* sql, CSqliteTData& data) {
  // Released before any check, so after a failed call data holds no statement rather than the
  // previous one.
  data.Release();
  if (!m_db) return Fail(SQLITE_MISUSE, L"database not open");
  if (!sql) return Fail(SQLITE_MISUSE, L"no statement");
  std::string text = ToUtf8(sql);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The length counts the terminating zero, which lets SQLite use the text without copying it.
  int rc = sqlite3_prepare_v2(m_db, text.c_str(), static_cast<int>(text.size()) + 1, &stmt, &tail);
  if (rc != SQLITE_OK) return Fail(rc);
  // Text made only of blanks or comments compiles without error but gives no statement.
  if (!stmt) return Fail(SQLITE_MISUSE, L"empty statement");
  if (!TailIsEmpty(m_db, tail)) {
    sqlite3_finalize(stmt);
    return Fail(SQLITE_MISUSE, L"more than one statement");
  }
  data.m_stmt = stmt;
  data.m_db = this;
  data.m_state = CSqliteTData::State::kIdle;
  data.m_failed = false;
  // Pairs with setting m_db above: Release uses that pointer to find the connection and take the
  // object off its list.
  AttachStatement(&data);
  Succeed();
  return true;
}

// Steps once only. An INSERT is complete after that; a SELECT stays on its first row, and the next
// MoveToNext goes to the second.
bool CSqliteDB::SqlStep(CSqliteTData& data) {
  if (!data.m_stmt || data.m_db != this) return Fail(SQLITE_MISUSE, L"statement not prepared on this database");
  data.Rewind();
  int rc = data.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  Succeed();
  return true;
}

bool CSqliteDB::Reset(CSqliteTData& data) {
  if (!data.m_stmt || data.m_db != this) return Fail(SQLITE_MISUSE, L"statement not prepared on this database");
  data.Rewind();
  Succeed();
  return true;
}

// A plain BEGIN takes no file lock until the first read or write. Transactions do not nest: a
// second BEGIN before Commit or Rollback fails.
bool CSqliteDB::BeginTransaction() { return Exec(L"BEGIN TRANSACTION;"); }

bool CSqliteDB::Commit() { return Exec(L"COMMIT TRANSACTION;"); }

bool CSqliteDB::Rollback() { return Exec(L"ROLLBACK TRANSACTION;"); }

int64_t CSqliteDB::GetLastInsertRowID() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int CSqliteDB::GetChanges() const { return m_db ? sqlite3_changes(m_db) : 0; }

// Must run before another SQLite call on this connection, which could replace the message read
// here.
bool CSqliteDB::Fail(int code) {
  return Fail(code, m_db ? platform::Utf8ToWide(sqlite3_errmsg(m_db)) : std::wstring(L"database not open"));
}

bool CSqliteDB::Fail(int code, const std::wstring& message) {
  m_errCode = code;
  m_errMsg = message;
  return false;
}

void CSqliteDB::Succeed() {
  m_errCode = 0;
  m_errMsg.clear();
}

void CSqliteDB::AttachStatement(CSqliteTData* data) {
  std::lock_guard<std::mutex> lock(m_statementsLock);
  m_statements.insert(data);
}

void CSqliteDB::DetachStatement(CSqliteTData* data) {
  std::lock_guard<std::mutex> lock(m_statementsLock);
  m_statements.erase(data);
}
