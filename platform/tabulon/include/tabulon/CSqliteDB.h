/*
 * CSqliteDB.h — one connection to a SQLite database file.
 *
 * Used by every user database of the system (user points and routes, alarms,
 * areas, barometer history, calendar) and by the track library's day-track
 * export.  Statements run on a CSqliteTData (CSqliteTData.h); several of
 * them may be open on one connection at once (a query inside the row loop of
 * another).
 *
 * Text: statements and values are wide strings (Unicode); they are handed to
 * SQLite as UTF-8, and the database files keep SQLite's default UTF-8
 * encoding.  User text never needs to be pasted into SQL: prepare the
 * statement with '?' parameters and bind the values (CSqliteTData::BindText,
 * BindBlob …).
 *
 * Paths: Open takes a device path ("\ResidentFlash\UserData\User.data"),
 * resolved inside the device root (platform/DevicePath.h).
 *
 * Failures: every operation returns false on failure and leaves the
 * connection usable; GetLastErrorCode / GetLastErrorMsg tell why.
 *
 * Threads: the connection is opened in SQLite's serialised mode, so calls
 * from several threads never corrupt it; the error fields are per object
 * and meaningful only to a thread that owns the connection.  The list of
 * attached statements has its own mutex.
 *
 * Invariants:
 *   1. Every CSqliteTData holding a statement of this connection is in
 *      m_statements; Close finalises them all before the handle is closed,
 *      so no statement ever outlives its connection.
 *   2. m_db is null exactly when the connection is closed.
 */
#ifndef TABULON_CSQLITEDB_H
#define TABULON_CSQLITEDB_H

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#define TABULON_API __attribute__((visibility("default")))

struct sqlite3;
class CSqliteTData;

class TABULON_API CSqliteDB {
 public:
  CSqliteDB();
  // Closes the connection (Close).
  ~CSqliteDB();
  CSqliteDB(const CSqliteDB&) = delete;
  CSqliteDB& operator=(const CSqliteDB&) = delete;

  // Opens the database file at a device path, creating it when missing (its
  // folder must exist).  A file that is not a SQLite database fails here.
  // An open connection is closed first.  L":memory:" opens a private
  // in-memory database.
  bool Open(const wchar_t* path);
  // Finalises the statements of this connection and closes it; harmless
  // when closed.
  void Close();
  bool IsOpen() const { return m_db != nullptr; }

  // Runs a text of one or more statements separated by semicolons.  Stops at
  // the first failing one (the ones before it stay done).
  bool Exec(const wchar_t* sql);
  // Runs exactly one statement; a text holding a second statement is
  // refused before anything runs.  Rows it returns are stepped over.
  bool SqlExec(const wchar_t* sql);
  // Prepares one query on data; rows are read with data.MoveToNext().
  bool SqlSearch(const wchar_t* sql, CSqliteTData& data);
  // Prepares one statement with '?' parameters (numbered from 1) on data.
  bool Prepare(const wchar_t* sql, CSqliteTData& data);
  // Runs data's statement once from its start with the values bound now.
  // True when it completed or delivered a row (then data is on that row).
  bool SqlStep(CSqliteTData& data);
  // Rewinds data's statement for new values; bindings stay until replaced
  // or cleared (CSqliteTData::ClearBindings).
  bool Reset(CSqliteTData& data);

  bool BeginTransaction();
  bool Commit();
  bool Rollback();

  // Row id of the last successful INSERT on this connection (0 when none).
  int64_t GetLastInsertRowID() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int GetChanges() const;

  // SQLite's (extended) result code and message of the last failure, 0 and
  // empty after a success.
  int GetLastErrorCode() const { return m_errCode; }
  const std::wstring& GetLastErrorMsg() const { return m_errMsg; }

 private:
  friend class CSqliteTData;

  bool PrepareOne(const wchar_t* sql, CSqliteTData& data);
  bool Fail(int code);
  bool Fail(int code, const std::wstring& message);
  void Succeed();
  void AttachStatement(CSqliteTData* data);
  void DetachStatement(CSqliteTData* data);

  sqlite3* m_db;
  int m_errCode;
  std::wstring m_errMsg;
  std::mutex m_statementsLock;
  std::set<CSqliteTData*> m_statements;
};

#endif  // TABULON_CSQLITEDB_H
