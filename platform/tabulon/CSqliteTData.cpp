/*
 * CSqliteTData.cpp — stepping, column getters and parameter binding.
 */
#include "tabulon/CSqliteTData.h"

#include <sqlite3.h>

#include "platform/Cp936.h"

// Steps one prepared statement and gives access to its current row. CSqliteDB::PrepareOne fills
// the object in the idle state; Step then moves it to a row or to done, and Rewind brings it back
// to idle. ColumnOk lets the column getters through only while a row is current, and ReadyToBind
// rewinds a started statement before a value is bound. Texts converted for the current row are
// cached, so Step, Rewind and Release each drop them through ForgetRow.
CSqliteTData::CSqliteTData() : m_stmt(nullptr), m_db(nullptr), m_state(State::kIdle), m_failed(false) {}

// Takes the object off its connection's list too; otherwise Close would later call Release on a
// destroyed object.
CSqliteTData::~CSqliteTData() { Release(); }

void CSqliteTData::Release() {
  // Clearing m_db afterwards makes a repeated Release harmless, also when the connection object
  // has since been destroyed.
  if (m_db) m_db->DetachStatement(this);
  if (m_stmt) sqlite3_finalize(m_stmt);
  m_stmt = nullptr;
  m_db = nullptr;
  m_state = State::kIdle;
  m_failed = false;
  ForgetRow();
}

int CSqliteTData::Step() {
  ForgetRow();
  if (!m_stmt) {
    m_failed = true;
    return SQLITE_MISUSE;
  }
  // A finished statement is not stepped again: SQLite would start it over.
  if (m_state == State::kDone) return SQLITE_DONE;
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) {
    m_state = State::kOnRow;
    m_failed = false;
  } else {
    // An error ends the run just as the last row does. Later calls return SQLITE_DONE without
    // touching m_failed, so IsFailed keeps reporting the error until a rewind or release.
    m_state = State::kDone;
    m_failed = rc != SQLITE_DONE;
  }
  return rc;
}

void CSqliteTData::Rewind() {
  ForgetRow();
  // Bound values survive this call, so the statement can run again with the same ones.
  if (m_stmt) sqlite3_reset(m_stmt);
  m_state = State::kIdle;
  m_failed = false;
}

void CSqliteTData::ForgetRow() {
  m_text.clear();
  m_textReady.clear();
}

bool CSqliteTData::MoveToNext() { return Step() == SQLITE_ROW; }

// With three columns, 0 to 2 pass while -1 and 3 are refused.
bool CSqliteTData::ColumnOk(int col) const {
  return m_stmt && m_state == State::kOnRow && col >= 0 && col < sqlite3_data_count(m_stmt);
}

int CSqliteTData::GetColInt(int col) { return ColumnOk(col) ? sqlite3_column_int(m_stmt, col) : 0; }

int64_t CSqliteTData::GetColInt64(int col) { return ColumnOk(col) ? sqlite3_column_int64(m_stmt, col) : 0; }

double CSqliteTData::GetColFloat(int col) { return ColumnOk(col) ? sqlite3_column_double(m_stmt, col) : 0.0; }

const wchar_t* CSqliteTData::GetColText(int col) {
  if (!ColumnOk(col)) return L"";
  size_t index = static_cast<size_t>(col);
  // Grows only as far as the column asked for: reading column 2 first makes three entries, with 0
  // and 1 still marked as not converted.
  if (m_text.size() <= index) {
    m_text.resize(index + 1);
    m_textReady.resize(index + 1, false);
  }
  if (!m_textReady[index]) {
    // The text is fetched before its size, because this call may convert the value to UTF-8 and
    // the byte count must describe the converted form.
    const unsigned char* text = sqlite3_column_text(m_stmt, col);
    int bytes = sqlite3_column_bytes(m_stmt, col);
    m_text[index] = text ? platform::Utf8ToWide(std::string(reinterpret_cast<const char*>(text),
                                                            static_cast<size_t>(bytes)))
                         : std::wstring();
    m_textReady[index] = true;
  }
  return m_text[index].c_str();
}

const void* CSqliteTData::GetColBlob(int col) { return ColumnOk(col) ? sqlite3_column_blob(m_stmt, col) : nullptr; }

// A number is measured in its text form: the integer 12 gives 2.
int CSqliteTData::GetColBytes(int col) { return ColumnOk(col) ? sqlite3_column_bytes(m_stmt, col) : 0; }

// Also true for a missing column or when no row is current, so true alone does not prove a stored
// NULL.
bool CSqliteTData::IsColNull(int col) { return !ColumnOk(col) || sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

// Depends on the statement alone, so it works before the first step, when the value getters still
// refuse.
int CSqliteTData::GetColCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

// A refused bind, such as index 3 on a statement with two parameters, shows only in the return
// value; the connection's error fields stay as they were.
bool CSqliteTData::BindResult(int rc) { return rc == SQLITE_OK; }

// SQLite refuses to bind while a statement is part-way through its rows;
// binding means "next run", so the statement is rewound first.
bool CSqliteTData::ReadyToBind() {
  if (!m_stmt) return false;
  // Binding inside the statement's own row loop therefore ends that loop: the next MoveToNext
  // starts again at the first row.
  if (m_state != State::kIdle) Rewind();
  return true;
}

bool CSqliteTData::BindInt(int index, int value) {
  if (!ReadyToBind()) return false;
  return BindResult(sqlite3_bind_int(m_stmt, index, value));
}

bool CSqliteTData::BindInt64(int index, int64_t value) {
  if (!ReadyToBind()) return false;
  return BindResult(sqlite3_bind_int64(m_stmt, index, value));
}

bool CSqliteTData::BindFloat(int index, double value) {
  if (!ReadyToBind()) return false;
  return BindResult(sqlite3_bind_double(m_stmt, index, value));
}

bool CSqliteTData::BindText(int index, const wchar_t* text) {
  // A std::wstring must not be built from a null pointer, so null is turned aside first.
  if (!text) return BindNull(index);
  return BindText(index, std::wstring(text));
}

bool CSqliteTData::BindText(int index, const std::wstring& text) {
  if (!ReadyToBind()) return false;
  std::string utf8 = platform::WideToUtf8(text);
  // The size is in UTF-8 bytes, not characters: U+5929 alone counts 3. SQLITE_TRANSIENT makes
  // SQLite copy the text, which is needed because utf8 is gone on return. An empty string has a
  // non-null data pointer, so it is stored as empty text and not as NULL.
  return BindResult(sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

bool CSqliteTData::BindBlob(int index, const void* bytes, int length) {
  if (!ReadyToBind()) return false;
  // The statement has already been rewound when these arguments are refused.
  if (length < 0 || (!bytes && length > 0)) return false;
  // sqlite3_bind_blob with a null pointer would bind NULL; a zeroblob of length 0 keeps an empty
  // blob distinct from it.
  if (length == 0) return BindResult(sqlite3_bind_zeroblob(m_stmt, index, 0));
  return BindResult(sqlite3_bind_blob(m_stmt, index, bytes, length, SQLITE_TRANSIENT));
}

bool CSqliteTData::BindNull(int index) {
  if (!ReadyToBind()) return false;
  return BindResult(sqlite3_bind_null(m_stmt, index));
}

bool CSqliteTData::ClearBindings() {
  if (!ReadyToBind()) return false;
  return BindResult(sqlite3_clear_bindings(m_stmt));
}
