/*
 * CCalendarDB.cpp — see CCalendarDB.h.
 */
#include "CCalendarDB.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "AppPath.h"
#include "CTime64.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

namespace {

// The table as it has always been created (blank, four tabs and a blank
// between the column definitions).
const wchar_t kCreate[] =
    L"CREATE TABLE IF NOT EXISTS calendar ( \t\t\t\t id INTEGER PRIMARY KEY AUTOINCREMENT, \t\t\t\t "
    L"calendartime "
    L"INTEGER, \t\t\t\t title TEXT NOT NULL ,\t\t\t\t alarmtime INTEGER, \t\t\t\t comment TEXT,alarmtype "
    L"INTEGER ); ";
// BindEntry fills parameters 1 to 5 here and in kUpdate, where 6 is the id; a changed column order
// must change there as well.
const wchar_t kInsert[] =
    L"INSERT INTO calendar(calendartime,title,alarmtime,comment,alarmtype) VALUES (?,?,\t\t\t\t\t\t  ?,?,?)";
const wchar_t kFind[] =
    L"select id,calendartime,title,alarmtime,comment,alarmtype from calendar where calendartime=?";
const wchar_t kUpdate[] =
    L"UPDATE calendar SET calendartime=?,title=?,alarmtime=?,comment=?,alarmtype=? WHERE id = ?";
const wchar_t kDelete[] = L"DELETE FROM calendar WHERE id = ?";
// Lists the columns in the same order as kFind, so the kCol indexes serve both.
const wchar_t kSelect[] =
    L"SELECT id,calendartime,title,alarmtime,comment,alarmtype from calendar ORDER BY calendartime";

// Columns of the queries.
enum { kColId, kColCalendar, kColTitle, kColAlarm, kColComment, kColType };

// Recursive because Acquire and Release hold it while calling Open and Close, which lock it again.
std::recursive_mutex s_lock;  // every operation, Acquire and Release
CSqliteDB* s_db = nullptr;
CCalendarDB* s_instance = nullptr;
int s_useCount = 0;

int64_t Count(const SYSTEMTIME& t) { return CTime64::SystemTimetoINT64Time(t); }

// Binds the five values of an entry to parameters 1-5.
bool BindEntry(CSqliteTData& data, const tagScheduleEntry& e) {
  return data.BindInt64(1, Count(e.calendarTime)) && data.BindText(2, e.title) &&
         data.BindInt64(3, Count(e.alarmTime)) && data.BindText(4, e.comment) && data.BindInt(5, e.alarmType);
}

int64_t TimeOf(const tagScheduleEntry* e, int mode) {
  return Count(mode == 2 ? e->alarmTime : e->calendarTime);
}

}  // namespace

void FreeScheduleList(ScheduleList& list) {
  for (tagScheduleEntry* e : list) delete e;
  list.clear();
}

std::wstring CCalendarDB::Path() {
  wchar_t path[MAX_PATH] = {};
  // Falls back to a fixed device path when the program's folder yields no name.
  if (!GetGlobalFileName(L"calendar.db", path, MAX_PATH)) return L"\\APP\\calendar.db";
  return path;
}

// The store is returned even when Open fails; its operations then yield 0, and later calls do not
// try again while the store exists.
CCalendarDB* CCalendarDB::Acquire() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (!s_instance) {
    s_instance = new CCalendarDB();
    s_instance->Open();
  }
  ++s_useCount;
  return s_instance;
}

void CCalendarDB::Release() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  // A surplus Release is ignored, so the count cannot go negative and the null store is not
  // touched.
  if (s_useCount <= 0) return;
  if (--s_useCount == 0) {
    s_instance->Close();
    delete s_instance;
    s_instance = nullptr;
  }
}

int CCalendarDB::Open() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (s_db) return 0;
  CSqliteDB* db = new (std::nothrow) CSqliteDB();
  if (!db) return 0;
  if (!db->Open(Path().c_str())) {
    delete db;
    return 0;
  }
  s_db = db;
  return s_db->SqlExec(kCreate) ? 1 : 0;
}

void CCalendarDB::Close() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  // Deleting null does nothing, so closing a closed store is allowed.
  delete s_db;
  s_db = nullptr;
}

bool CCalendarDB::IsOpen() const {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return s_db != nullptr;
}

int CCalendarDB::Insert(const tagScheduleEntry& entry) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (!s_db) return 0;
  // Declared after the guard, so the statement is destroyed first, still under the lock; Update
  // and Delete rely on the same order.
  CSqliteTData data;
  return s_db->Prepare(kInsert, data) && BindEntry(data, entry) && s_db->SqlStep(data) ? 1 : 0;
}

// The caller holds the lock and has checked s_db. SQL narrows the rows by calendar time and the
// other fields are compared here exactly. Of several identical entries only the first is found, so
// an update or delete touches one of them. id is unchanged when the result is 0.
int CCalendarDB::FindRow(const tagScheduleEntry& entry, int64_t& id) {
  CSqliteTData rows;
  if (!s_db->Prepare(kFind, rows) || !rows.BindInt64(1, Count(entry.calendarTime))) return 0;
  const int64_t alarm = Count(entry.alarmTime);
  while (rows.MoveToNext()) {
    if (rows.GetColInt64(kColAlarm) == alarm && entry.title == rows.GetColText(kColTitle) &&
        entry.comment == rows.GetColText(kColComment) && rows.GetColInt(kColType) == entry.alarmType) {
      id = rows.GetColInt64(kColId);
      return 1;
    }
  }
  return 0;
}

int CCalendarDB::Update(const tagScheduleEntry& oldEntry, const tagScheduleEntry& newEntry) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (!s_db) return 0;
  int64_t id = 0;
  // Search and update run under one lock, so the other thread cannot delete or change the row
  // between them.
  if (!FindRow(oldEntry, id)) return 0;
  CSqliteTData data;
  return s_db->Prepare(kUpdate, data) && BindEntry(data, newEntry) && data.BindInt64(6, id) &&
                 s_db->SqlStep(data)
             ? 1
             : 0;
}

int CCalendarDB::Delete(const tagScheduleEntry& entry) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (!s_db) return 0;
  int64_t id = 0;
  if (!FindRow(entry, id)) return 0;
  CSqliteTData data;
  return s_db->Prepare(kDelete, data) && data.BindInt64(1, id) && s_db->SqlStep(data) ? 1 : 0;
}

int CCalendarDB::Select(const SYSTEMTIME& from, const SYSTEMTIME& to, ScheduleList& list, int mode) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const int ran = s_db ? SelectLocked(Count(from), Count(to), list, mode) : 0;
  Sort(list, mode);
  return ran;
}

// Reads the whole table and filters in code, both ends included. The old entries are deleted
// first, so list must own its pointers, and a query that does not start leaves it empty.
int CCalendarDB::SelectLocked(int64_t from, int64_t to, ScheduleList& list, int mode) {
  FreeScheduleList(list);
  CSqliteTData rows;
  if (!s_db->SqlSearch(kSelect, rows)) return 0;
  while (rows.MoveToNext()) {
    const int64_t calendar = rows.GetColInt64(kColCalendar);
    const int64_t alarm = rows.GetColInt64(kColAlarm);
    const int64_t value = mode == 2 ? alarm : calendar;
    if (value < from || value > to) continue;
    tagScheduleEntry* e = new (std::nothrow) tagScheduleEntry();
    if (!e) break;
    CTime64::INT64TimeToSystemTime(calendar, e->calendarTime);
    CTime64::INT64TimeToSystemTime(alarm, e->alarmTime);
    e->title = rows.GetColText(kColTitle);
    e->comment = rows.GetColText(kColComment);
    e->alarmType = rows.GetColInt(kColType);
    list.push_back(e);
  }
  // Running out of rows and a failed read are told apart here; entries read before a failure
  // remain in list.
  return rows.IsFailed() ? 0 : 1;
}

int CCalendarDB::Sort(ScheduleList& list, int mode) {
  if (list.empty()) return 0;
  // Stable, so entries with equal alarm times keep the calendar-time order that kSelect gave them.
  std::stable_sort(list.begin(), list.end(), [mode](const tagScheduleEntry* a, const tagScheduleEntry* b) {
    return TimeOf(a, mode) < TimeOf(b, mode);
  });
  return 1;
}
