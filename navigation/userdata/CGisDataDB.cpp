/*
 * CGisDataDB.cpp — opening "User.data", its tables, and setting a damaged
 * file aside.
 */
#include "CGisDataDB.h"

#include <vector>

#include "CControlCenter.h"
#include "SaveReports.h"
#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/UserDataSchema.h"

namespace {

// SQLite's primary result codes that mark a file as unusable (the low byte
// of an extended code).
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == kSqliteCorrupt || primary == kSqliteNotADatabase;
}

bool Exists(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The tables whose rows are the user's, in the order they are copied.
const wchar_t* const kUserTables[] = {L"wpt", L"route", L"routePts", L"ipt"};

enum class Check { kOk, kDamaged, kNotRun };

// SQLite's quick check of every page and B-tree of the file.  A file whose
// B-tree is out of order opens and answers without an error, but a row
// added to it may never be found by its id again.  The user database has
// no index, so the quick check sees all the full integrity check would.
Check QuickCheck(CSqliteDB& db) {
  CSqliteTData rows;
  if (!db.SqlSearch(L"PRAGMA quick_check;", rows)) return Check::kNotRun;
  if (!rows.MoveToNext()) return rows.IsFailed() ? Check::kNotRun : Check::kDamaged;
  return std::wstring(rows.GetColText(0)) == L"ok" ? Check::kOk : Check::kDamaged;
}

// The column names of a table of the new database.
std::vector<std::wstring> ColumnsOf(CSqliteDB& db, const wchar_t* table) {
  std::vector<std::wstring> names;
  CSqliteTData rows;
  if (!db.Prepare(L"SELECT name FROM pragma_table_info(?) ORDER BY cid;", rows) || !rows.BindText(1, table))
    return names;
  while (rows.MoveToNext()) names.push_back(rows.GetColText(0));
  return names;
}

// Binds the value in column `at` of rows, whose SQLite type name is in
// column at - 1, as parameter index of insert: every value keeps its type.
bool BindAsRead(CSqliteTData& rows, int at, CSqliteTData& insert, int index) {
  const std::wstring type = rows.GetColText(at - 1);
  if (type == L"integer") return insert.BindInt64(index, rows.GetColInt64(at));
  if (type == L"real") return insert.BindFloat(index, rows.GetColFloat(at));
  if (type == L"text") return insert.BindText(index, rows.GetColText(at));
  if (type == L"blob") return insert.BindBlob(index, rows.GetColBlob(at), rows.GetColBytes(at));
  return insert.BindNull(index);
}

// Copies the rows of the user tables that still read from the damaged file
// into the new database `to`, each with its own id (so a route keeps its
// points), in one transaction.  A table whose reading fails part way keeps
// the rows read before the failure.  The rows copied.
int CopyReadableRows(CSqliteDB& to, const std::wstring& damaged) {
  CSqliteDB from;
  if (!from.Open(damaged.c_str()) || !to.BeginTransaction()) return 0;
  int copied = 0;
  for (const wchar_t* table : kUserTables) {
    const std::vector<std::wstring> columns = ColumnsOf(to, table);
    if (columns.empty()) continue;
    std::wstring select = L"SELECT ", names, values;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::wstring column = CGisDataDB::FormatString(columns[i]);
      select += (i ? L"," : L"") + (L"typeof(" + column + L")," + column);
      names += (i ? L"," : L"") + column;
      values += i ? L",?" : L"?";
    }
    select += L" FROM " + CGisDataDB::FormatString(table) + L";";
    const std::wstring insertSql =
        L"INSERT OR IGNORE INTO " + CGisDataDB::FormatString(table) + L"(" + names + L") VALUES(" + values + L");";
    CSqliteTData rows, insert;
    if (!from.SqlSearch(select.c_str(), rows) || !to.Prepare(insertSql.c_str(), insert)) continue;
    while (rows.MoveToNext()) {
      bool bound = true;
      for (size_t i = 0; i < columns.size(); ++i)
        bound = bound && BindAsRead(rows, static_cast<int>(2 * i + 1), insert, static_cast<int>(i + 1));
      if (bound && to.SqlStep(insert) && !insert.IsFailed()) copied += to.GetChanges();
      to.Reset(insert);
    }
  }
  if (!to.Commit()) {
    to.Rollback();
    return 0;
  }
  return copied;
}

}  // namespace

CGisDataDB* CGisDataDB::s_instance = nullptr;
CSqliteDB* CGisDataDB::s_db = nullptr;
int CGisDataDB::s_lastError = 0;
std::wstring CGisDataDB::s_damagedPath;

CGisDataDB::~CGisDataDB() {
  delete s_db;
  s_db = nullptr;
}

CGisDataDB* CGisDataDB::Instance() {
  if (s_instance) return s_instance;
  s_instance = new CGisDataDB;
  if (LoadDB() < 0) ReloadDB();
  return s_instance;
}

void CGisDataDB::ReleaseInstance() {
  delete s_instance;  // closes the connection
  s_instance = nullptr;
  delete s_db;
  s_db = nullptr;
  s_lastError = 0;
  s_damagedPath.clear();
}

std::wstring CGisDataDB::GetDBPath() {
  const wchar_t* folder = CControlCenter::Instance()->GetUserDataPath();
  return std::wstring(folder ? folder : L"") + L"\\User.data";
}

std::wstring CGisDataDB::GetDamagedPath() { return s_damagedPath; }

int CGisDataDB::Fail(int result) {
  s_lastError = s_db ? s_db->GetLastErrorCode() : 0;
  delete s_db;
  s_db = nullptr;
  return result;
}

int CGisDataDB::LoadDB() {
  if (s_db) return -1;
  const std::wstring path = GetDBPath();
  s_db = new CSqliteDB;
  if (!s_db->Open(path.c_str())) return Fail(-1);
  // One file, no sidecar: the rollback journal exists only during a write.
  if (!s_db->Exec(L"PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return Fail(-1);
  switch (QuickCheck(*s_db)) {
    case Check::kOk:
      break;
    case Check::kNotRun:
      return Fail(-1);
    case Check::kDamaged:
      Fail(-1);
      s_lastError = kSqliteCorrupt;
      return -1;
  }
  const int result = InitDB();
  if (result < 0) return Fail(result);
  s_lastError = 0;
  return 0;
}

int CGisDataDB::ReloadDB() {
  if (s_db) return -1;
  if (!IsDamage(s_lastError)) return LoadDB();
  const std::wstring path = GetDBPath();
  const std::wstring aside = platform::damaged::AsideName(path);
  // Named in the reports from the root, as every damaged file is.
  const std::wstring named = savereports::DevicePath(path);
  if (Exists(path) && !MoveFile(path.c_str(), aside.c_str())) {
    platform::damaged::Add(named, platform::damaged::Action::NotUsed);
    return -1;
  }
  // A journal left beside the damaged file belongs to it, not to the
  // database made in its place.
  const std::wstring journal = path + L"-journal";
  const bool journalKept = Exists(journal);
  if (journalKept && !MoveFile(journal.c_str(), (aside + L"-journal").c_str())) return -1;
  s_damagedPath = aside;
  s_lastError = 0;
  const int result = LoadDB();
  // The rows that still read go into the new file; the damaged one stays
  // as it was found.  Not with a journal beside it: reading the file would
  // roll that journal back into the kept copy.
  const bool copied = result == 0 && !journalKept && CopyReadableRows(*s_db, aside) > 0;
  platform::damaged::Add(named, copied ? platform::damaged::Action::KeptRowsCopied : platform::damaged::Action::KeptNewEmpty,
                         savereports::DevicePath(aside));
  return result;
}

bool CGisDataDB::AddedRowFound(const wchar_t* table, int64_t id) {
  if (!s_db) return false;
  CSqliteTData row;
  const std::wstring sql = L"SELECT 1 FROM " + FormatString(table) + L" WHERE rowid=?;";
  return s_db->Prepare(sql.c_str(), row) && row.BindInt64(1, id) && row.MoveToNext();
}

int CGisDataDB::InitDB() {
  if (!s_db) return -2;
  return s_db->Exec(kUserDataSchema) ? 0 : -2;
}

CSqliteDB* CGisDataDB::GetDB() { return s_db; }

std::wstring CGisDataDB::FormatLikeExpr(const std::wstring& text, wchar_t escape) {
  std::wstring out = L"%";
  for (wchar_t c : text) {
    if (c == escape || c == L'%' || c == L'_') out += escape;
    out += c;
  }
  out += L'%';
  return out;
}

std::wstring CGisDataDB::FormatString(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"') out += L'"';
    out += c;
  }
  out += L'"';
  return out;
}
