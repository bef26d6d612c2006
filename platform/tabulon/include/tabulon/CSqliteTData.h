/*
 * CSqliteTData.h — one prepared statement of a CSqliteDB and its current
 * result row.
 *
 * Callers: the stores of the user databases read rows with MoveToNext and
 * the GetCol… getters, and bind values to '?' parameters of statements made
 * with CSqliteDB::Prepare.  Binding is the way user text reaches SQL: a bound
 * value is never parsed as SQL, whatever quotes, semicolons or keywords it
 * holds.
 *
 * Units and encodings: columns and rows count from 0, parameters from 1.
 * Text columns come back as wide strings (UTF-8 in the database); blobs as
 * raw bytes.  Getters on a column that does not exist, or while no row is
 * current, give 0, an empty text or a null blob — never undefined values.
 *
 * Lifetime: the statement is finalised by Release, by the destructor, by a
 * new Prepare/SqlSearch on this object, or when its connection closes.
 * GetColText / GetColBlob pointers stay valid until the next MoveToNext,
 * SqlStep, Reset, Release or the destruction of this object.
 *
 * Threads: one thread at a time per object; no lock of its own.
 */
#ifndef TABULON_CSQLITETDATA_H
#define TABULON_CSQLITETDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "tabulon/CSqliteDB.h"

struct sqlite3_stmt;

class TABULON_API CSqliteTData {
 public:
  CSqliteTData();
  ~CSqliteTData();
  CSqliteTData(const CSqliteTData&) = delete;
  CSqliteTData& operator=(const CSqliteTData&) = delete;

  // Steps to the next result row (the first call to the first row).  False
  // after the last row — and on every later call, until Reset — and on an
  // error (IsFailed then tells it apart).
  bool MoveToNext();
  // True when the last step failed (not merely ran out of rows).
  bool IsFailed() const { return m_failed; }

  // Column values of the current row, converted as SQLite converts
  // (text "12" reads as 12, NULL as 0).
  int GetColInt(int col);
  int64_t GetColInt64(int col);
  double GetColFloat(int col);
  // Never null; NULL reads as L"".
  const wchar_t* GetColText(int col);
  // The column's bytes (text columns give their UTF-8 bytes); null for NULL
  // or an empty blob.  GetColBytes gives the size.
  const void* GetColBlob(int col);
  int GetColBytes(int col);
  bool IsColNull(int col);
  int GetColCount() const;

  // Parameter binding, index from 1; false for an index the statement does
  // not have or without a statement.  Values are copied.
  bool BindInt(int index, int value);
  bool BindInt64(int index, int64_t value);
  bool BindFloat(int index, double value);
  // A null text binds SQL NULL.
  bool BindText(int index, const wchar_t* text);
  bool BindText(int index, const std::wstring& text);
  // length in bytes, >= 0; a null pointer with length 0 binds an empty blob.
  bool BindBlob(int index, const void* bytes, int length);
  bool BindNull(int index);
  // Sets every parameter back to NULL.
  bool ClearBindings();

  // Finalises the statement; the object can be prepared again.
  void Release();
  bool HasStatement() const { return m_stmt != nullptr; }

 private:
  friend class CSqliteDB;

  enum class State { kIdle, kOnRow, kDone };

  bool ColumnOk(int col) const;
  bool BindResult(int rc);
  bool ReadyToBind();
  int Step();
  void Rewind();
  void ForgetRow();

  sqlite3_stmt* m_stmt;
  CSqliteDB* m_db;
  State m_state;
  bool m_failed;
  std::vector<std::wstring> m_text;  // converted texts of the current row
  std::vector<bool> m_textReady;
};

#endif  // TABULON_CSQLITETDATA_H
