/*
 * StoreStatement.h — one statement of the user-data stores: prepared on the
 * shared connection, values bound in order, then stepped once (a change)
 * or row by row (a query).
 *
 * Every value a store puts into SQL goes through here as a bound parameter,
 * so names and notes are stored as written, whatever quotes, semicolons or
 * keywords they hold.  Numbers are bound at full precision.
 *
 * A statement on a missing connection, or one whose preparation or binding
 * failed, runs nothing: Run gives false and Next no row.
 *
 * Threads: GUI thread, as the stores.
 */
#ifndef NAVIGATION_USERDATA_STORESTATEMENT_H
#define NAVIGATION_USERDATA_STORESTATEMENT_H

#include <cstdint>
#include <string>

#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

class StoreStatement {
 public:
  StoreStatement(CSqliteDB* db, const std::wstring& sql)
      : m_db(db), m_ok(db && db->Prepare(sql.c_str(), m_data)) {}

  StoreStatement& Text(const std::wstring& value) {
    m_ok = m_ok && m_data.BindText(++m_index, value);
    return *this;
  }
  /* A null text binds SQL NULL. */
  StoreStatement& Text(const wchar_t* value) {
    m_ok = m_ok && m_data.BindText(++m_index, value);
    return *this;
  }
  StoreStatement& Int(int value) {
    m_ok = m_ok && m_data.BindInt(++m_index, value);
    return *this;
  }
  StoreStatement& Int64(int64_t value) {
    m_ok = m_ok && m_data.BindInt64(++m_index, value);
    return *this;
  }
  StoreStatement& Double(double value) {
    m_ok = m_ok && m_data.BindFloat(++m_index, value);
    return *this;
  }

  /* Binds from the first parameter again, for the next run. */
  StoreStatement& Again() {
    m_index = 0;
    return *this;
  }
  /* Runs a change once; true when it completed. */
  bool Run() { return m_ok && m_db->SqlStep(m_data) && !m_data.IsFailed(); }
  /* Steps a query to its next row; false after the last row or on failure. */
  bool Next() { return m_ok && m_data.MoveToNext(); }
  CSqliteTData& Row() { return m_data; }

 private:
  CSqliteDB* m_db;
  CSqliteTData m_data;
  bool m_ok;
  int m_index = 0;
};

#endif  // NAVIGATION_USERDATA_STORESTATEMENT_H
