/*
 * CGisDataDB.cpp — opening "User.data", its tables, and setting a damaged
 * file aside.
 */
#include "CGisDataDB.h"

#include <algorithm>
#include <vector>

#include "CControlCenter.h"
#include "SaveReports.h"
#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/CUserDataSalvage.h"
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

// Whether something stands at path that cannot be opened for reading as a
// regular file (a named pipe, a socket, a folder, a link, no access).
// SQLite opens the file by its host path itself, and would follow a link
// (to /dev/zero, whose writes vanish); the platform's open looks first,
// without blocking, and refuses links as leading out of the device root.
bool PresentButUnreadable(const std::wstring& path) {
  if (!Exists(path)) return GetLastError() == ERROR_ACCESS_DENIED;
  HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

// What the rows of a table are to the user, in the report of a recovery.
struct TableKind {
  const wchar_t* table;
  platform::damaged::RowKind kind;
};
const TableKind kTableKinds[] = {
    {L"wpt", platform::damaged::RowKind::Waypoints},
    {L"route", platform::damaged::RowKind::Routes},
    {L"routePts", platform::damaged::RowKind::RoutePoints},
    {L"ipt", platform::damaged::RowKind::Memos},
    {L"areas", platform::damaged::RowKind::Areas},
    {L"areaData", platform::damaged::RowKind::AreaSections},
};

// The counts of a recovery by kind of row; tables the user does not see
// (the areas' end points) are left out.
std::vector<platform::damaged::RowCount> CountsOf(const CUserDataSalvage::Result& salvage) {
  std::vector<platform::damaged::RowCount> counts;
  for (const TableKind& k : kTableKinds)
    for (const CUserDataSalvage::TableCount& t : salvage.tables)
      if (t.table == k.table) counts.push_back({k.kind, t.kept, t.lost});
  return counts;
}

// The files SQLite keeps beside a database while it changes it.
const wchar_t* const kSidecars[] = {L"-journal", L"-wal"};

// Whether a journal or write-ahead log beside a database holds nothing
// SQLite would apply: empty, or zeros only (SQLite ignores a journal that
// starts with a zero byte).  One that cannot be read, or is too large to
// look through at start-up, counts as holding a change.
bool HoldsNothing(const std::wstring& path) {
  constexpr uint64_t kLookedThrough = 64u << 20;
  HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  bool zeros = (static_cast<uint64_t>(high) << 32 | low) <= kLookedThrough;
  std::vector<char> chunk(1 << 16);
  DWORD got = 0;
  while (zeros && ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
    zeros = std::all_of(chunk.begin(), chunk.begin() + got, [](char c) { return c == 0; });
  CloseHandle(file);
  return zeros;
}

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

}  // namespace

const wchar_t* const CGisDataDB::kAreaTables =
    L"CREATE TABLE IF NOT EXISTS areas (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    L"timeCol DATATIME NOT NULL default 0, length FLOAT NOT NULL, area FLOAT NOT NULL, "
    L"girth FLOAT NOT NULL default 0, price FLOAT NOT NULL default 0, bsloped BIT NOT NULL default 0, "
    L"areaUnit INT NOT NULL);"
    L"CREATE TABLE IF NOT EXISTS areaData (area_id INTEGER NOT NULL, sectionID INTEGER NOT NULL, "
    L"ptCount INTEGER NOT NULL, pts BLOB NOT NULL);";
const wchar_t* const CGisDataDB::kAreaEndsTable =
    L"CREATE TABLE IF NOT EXISTS areaEnds (area_id INTEGER PRIMARY KEY, firstLon FLOAT NOT NULL, "
    L"firstLat FLOAT NOT NULL, lastLon FLOAT NOT NULL, lastLat FLOAT NOT NULL);";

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
  if (PresentButUnreadable(path)) {
    // Told at start-up, as every file the program cannot read; left as it is.
    platform::damaged::Add(savereports::DevicePath(path), platform::damaged::Action::NotRead);
    s_lastError = 0;
    return -1;
  }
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
  // Named in the reports from the root, as every damaged file is.
  const std::wstring named = savereports::DevicePath(path);
  // The new file is made beside the damaged one under a name of its own
  // and takes its place in one rename once its rows are committed: until
  // then the damaged file stays where it was, so a start-up after one cut
  // short finds it again.  What such a one left is dropped first.
  const std::wstring fresh = path + L".recovering";
  DeleteFile(fresh.c_str());
  DeleteFile((fresh + L"-journal").c_str());
  // A journal or log beside the damaged file belongs to it, not to the
  // database made in its place.  The rows a page-by-page read still gives
  // are copied, not when one of them holds a change: its pages may hold one
  // never committed.
  bool readRows = true;
  for (const wchar_t* sidecar : kSidecars)
    if (Exists(path + sidecar) && !HoldsNothing(path + sidecar)) readRows = false;
  CUserDataSalvage::Result salvage;
  bool made = false;
  {
    CSqliteDB db;
    made = db.Open(fresh.c_str()) && db.Exec(L"PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") &&
           db.Exec(kUserDataSchema) && db.Exec(kAreaTables);
    if (made) {
      db.Exec(kAreaEndsTable);
      if (readRows) salvage = CUserDataSalvage::Run(db, path);
    }
  }
  // The damaged file is kept as found (a copy, so it is never missing from
  // its place), its journal and log beside the copy.
  const std::wstring aside = platform::damaged::AsideName(path);
  bool placed = made && !salvage.unwritten && CopyFile(path.c_str(), aside.c_str(), TRUE);
  std::vector<const wchar_t*> moved;
  for (const wchar_t* sidecar : kSidecars) {
    if (!placed || !Exists(path + sidecar)) continue;
    placed = MoveFile((path + sidecar).c_str(), (aside + sidecar).c_str()) != FALSE;
    if (placed) moved.push_back(sidecar);
  }
  placed = placed && MoveFileEx(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!placed) {
    // Nothing replaced: the damaged file is left as it was, and told so.
    for (const wchar_t* sidecar : moved) MoveFile((aside + sidecar).c_str(), (path + sidecar).c_str());
    DeleteFile(aside.c_str());
    DeleteFile(fresh.c_str());
    DeleteFile((fresh + L"-journal").c_str());
    platform::damaged::Add(named, platform::damaged::Action::NotUsed);
    return -1;
  }
  s_damagedPath = aside;
  s_lastError = 0;
  const int result = LoadDB();
  platform::damaged::Report report;
  report.path = named;
  report.keptAs = savereports::DevicePath(aside);
  report.rows = CountsOf(salvage);
  int kept = 0;
  for (const platform::damaged::RowCount& c : report.rows) kept += c.kept;
  report.action =
      kept > 0 ? platform::damaged::Action::KeptRowsCopied : platform::damaged::Action::KeptNewEmpty;
  platform::damaged::Add(report);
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

bool CGisDataDB::RaiseIdSequence(CSqliteDB& db, const std::wstring& table,
                                 std::initializer_list<const wchar_t*> refs) {
  // The row is inserted without an id, as before, so SQLite places it as
  // it places every new row; only the sequence it counts from moves.
  const std::wstring limit = std::to_wstring(kMaxStoredId);
  std::wstring highest = L"max(seq, coalesce((SELECT max(rowid) FROM " + FormatString(table) +
                         L" WHERE rowid <= " + limit + L"), 0)";
  for (const wchar_t* ref : refs) {
    const std::wstring r = ref;
    const size_t dot = r.find(L'.');
    const std::wstring column = FormatString(r.substr(dot + 1));
    highest += L", coalesce((SELECT max(" + column + L") FROM " + FormatString(r.substr(0, dot)) +
               L" WHERE " + column + L" <= " + limit + L"), 0)";
  }
  highest += L")";
  CSqliteTData add, raise;
  return db.Prepare(
             L"INSERT INTO sqlite_sequence(name, seq) SELECT ?1, 0 WHERE NOT EXISTS "
             L"(SELECT 1 FROM sqlite_sequence WHERE name = ?1);",
             add) &&
         add.BindText(1, table) && db.SqlStep(add) && !add.IsFailed() &&
         db.Prepare((L"UPDATE sqlite_sequence SET seq = " + highest + L" WHERE name = ?1;").c_str(), raise) &&
         raise.BindText(1, table) && db.SqlStep(raise) && !raise.IsFailed();
}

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
