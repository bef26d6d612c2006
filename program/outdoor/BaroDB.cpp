/*
 * BaroDB.cpp — see BaroDB.h.
 */
#include "BaroDB.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "AppPath.h"
#include "CControlCenter.h"
#include "CTime64.h"
#include "SaveReports.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

namespace {

constexpr int kSteps[4] = {1, 10, 60, 600};
constexpr int64_t kSecond = 10000000;

CSqliteDB* s_db = nullptr;
std::unique_ptr<CSqliteTData> s_insert[4];  // prepared per table while open
int s_refs = 0;
BaroDBRef* s_ref = nullptr;
std::mutex s_refLock;
bool s_batch = false;  // a write transaction gathers the inserts until BaroDB_Commit
wchar_t s_path[MAX_PATH] = L"";

int StepIndex(int step) {
  for (int i = 0; i < 4; ++i) {
    if (kSteps[i] == step) return i;
  }
  return 0;
}

std::wstring Sql(const wchar_t* format, const wchar_t* table) { return platform::FormatW(format, table); }

bool Exists(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The first row's first column of a query on one bound int64 (none: no
// bind); false when the query failed or had no row.
bool FirstInt64(const std::wstring& sql, int64_t& out, const int64_t* bind = nullptr) {
  CSqliteTData q;
  if (!s_db->Prepare(sql.c_str(), q)) return false;
  if (bind && !q.BindInt64(1, *bind)) return false;
  if (!q.MoveToNext()) return false;
  out = q.GetColInt64(0);
  return true;
}

void WriteErrorSetting(int value) { CControlCenter::Instance()->SetBarometerDBError(value); }

// Writes that reach the file, or fail to, are told as the settings' saves
// are (SaveReports.h): a failure once until a write works again.
void Told(bool written) {
  if (written)
    savereports::Saved(BaroDB_Path());
  else
    savereports::Report(BaroDB_Path(), platform::damaged::Action::NotWritten);
}

void SetInsertError(int value) {
  if (!s_ref || s_ref->insertError == value) return;
  s_ref->insertError = value;
  WriteErrorSetting(value);
}

// SQLite's quick check of the open database; false when it fails or
// cannot run.
bool QuickCheckPasses() {
  CSqliteTData q;
  if (!s_db->SqlSearch(L"PRAGMA quick_check", q) || !q.MoveToNext()) return false;
  const wchar_t* text = q.GetColText(0);
  return text && std::wstring(text) == L"ok";
}

tagBaroSample* Append(BaroCache& cache, const tagBaroSample& s) {
  cache.push_back(std::make_unique<tagBaroSample>(s));
  return cache.back().get();
}

// A row of "time,pressure,barometerheight,longitude,latitude,altitude" as a
// local-time sample.
tagBaroSample RowSample(CSqliteTData& q) {
  tagBaroSample s{};
  s.time = CTime64::SystemTimeToLocalTime(q.GetColInt64(0));
  s.pressure = q.GetColInt(1);
  s.barometerHeight = static_cast<float>(q.GetColFloat(2));
  s.longitude = q.GetColFloat(3);
  s.latitude = q.GetColFloat(4);
  s.altitude = static_cast<float>(q.GetColFloat(5));
  return s;
}

// Fills the gap before row from the cache's last sample: k − 1 samples at
// step intervals when 1 < k and k · step < limit (k whole steps apart).
void FillGap(BaroCache& cache, const tagBaroSample& row, int step, int64_t limitSeconds) {
  if (cache.empty()) return;
  const tagBaroSample p = *cache.back();
  const int64_t k = std::llabs(row.time - p.time) / kSecond / step;
  if (k <= 1 || k * step >= limitSeconds) return;
  const int dp = static_cast<int>((row.pressure - p.pressure) / k);
  const float dh = (row.barometerHeight - p.barometerHeight) / static_cast<float>(k);
  for (int64_t i = 1; i < k; ++i) {
    tagBaroSample s{};
    s.time = p.time + i * step * kSecond;
    s.pressure = p.pressure + static_cast<int>(i) * dp;
    s.barometerHeight = p.barometerHeight + static_cast<float>(i) * dh;
    Append(cache, s);
  }
}

bool DeleteThrough(const wchar_t* table, int64_t p) {
  CSqliteTData del;
  return s_db->Prepare(Sql(L"DELETE FROM %s WHERE id<=?", table).c_str(), del) && del.BindInt64(1, p) &&
         s_db->SqlStep(del);
}

}  // namespace

const wchar_t* BaroDB_TableName(int step) {
  switch (step) {
    case 10: return L"tenbarometer";
    case 60: return L"minbarometer";
    case 600: return L"tenminbarometer";
    default: return L"barometer";
  }
}

const wchar_t* BaroDB_Path() {
  if (!s_path[0]) GetGlobalFileName(L"barometer.db", s_path, MAX_PATH);
  return s_path;
}

bool BaroDB_IsOpen() {
  std::lock_guard<std::mutex> guard(s_refLock);
  return s_db != nullptr;
}

int BaroDB_Open() {
  if (s_db) return 0;
  s_db = new CSqliteDB;
  bool ok = s_db->Open(BaroDB_Path()) &&
            s_db->Exec(L"PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  for (int i = 0; ok && i < 4; ++i) {
    ok = s_db->SqlExec(Sql(L"CREATE TABLE IF NOT EXISTS %s(id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER, "
                           L"pressure INTEGER, barometerheight REAL, longitude REAL, latitude REAL, altitude REAL)",
                           BaroDB_TableName(kSteps[i]))
                           .c_str());
  }
  for (int i = 0; ok && i < 4; ++i) {
    s_insert[i] = std::make_unique<CSqliteTData>();
    ok = s_db->Prepare(Sql(L"INSERT INTO %s(time,pressure,barometerheight,longitude,latitude,altitude) VALUES "
                           L"(?,?,?,?,?,?)",
                           BaroDB_TableName(kSteps[i]))
                           .c_str(),
                       *s_insert[i]);
  }
  if (!ok) {
    BaroDB_Close();
    return 0;
  }
  return 1;
}

void BaroDB_Close() {
  BaroDB_Commit();
  for (auto& statement : s_insert) statement.reset();
  delete s_db;
  s_db = nullptr;
}

int BaroDB_Recreate() {
  BaroDB_Close();
  const std::wstring path = BaroDB_Path(), bad = path + L".bad";
  // Set aside, never deleted: the history may still be read by hand.  The
  // journal goes with its file, so it is never rolled into the new one.
  if (Exists(path)) {
    DeleteFile(bad.c_str());
    MoveFile(path.c_str(), bad.c_str());
  }
  const std::wstring journal = path + L"-journal";
  if (Exists(journal)) {
    DeleteFile((bad + L"-journal").c_str());
    MoveFile(journal.c_str(), (bad + L"-journal").c_str());
  }
  return BaroDB_Open();
}

BaroDBRef* BaroDB_Acquire() {
  std::lock_guard<std::mutex> guard(s_refLock);
  if (!s_ref) {
    s_ref = new BaroDBRef{0};
    int flagged = 0;
    CControlCenter::Instance()->GetBarometerDBError(flagged);
    if (flagged) {
      // A failed insert is no reason to lose the history: only a database
      // that fails the check is set aside.
      if ((!BaroDB_Open() || !QuickCheckPasses()) && !BaroDB_Recreate()) Told(false);
      WriteErrorSetting(0);
    } else if (!BaroDB_Open() && !BaroDB_Recreate()) {
      Told(false);  // no history is kept this run
    }
  }
  ++s_refs;
  return s_ref;
}

void BaroDB_Release() {
  std::lock_guard<std::mutex> guard(s_refLock);
  if (s_refs == 0 || --s_refs > 0) return;
  BaroDB_Close();
  delete s_ref;
  s_ref = nullptr;
}

int BaroDB_Insert(const tagBaroSample& sample, int step) {
  if (!s_db) return 0;
  CSqliteTData& q = *s_insert[StepIndex(step)];
  const bool ok = s_db->Reset(q) && q.BindInt64(1, sample.time) && q.BindInt(2, sample.pressure) &&
                  q.BindFloat(3, sample.barometerHeight) && q.BindFloat(4, sample.longitude) &&
                  q.BindFloat(5, sample.latitude) && q.BindFloat(6, sample.altitude) && s_db->SqlStep(q);
  s_db->Reset(q);  // ends the statement, so no read transaction stays open
  SetInsertError(ok ? 0 : 1);
  // In a batch the file has the sample only from the commit on.
  if (!ok || !s_batch) Told(ok);
  if (step == 600) BaroDB_Trim(600);
  return ok ? 1 : 0;
}

void BaroDB_Batch() {
  if (s_db && !s_batch) s_batch = s_db->BeginTransaction();
}

int BaroDB_Commit() {
  if (!s_db || !s_batch) return 1;
  s_batch = false;
  if (s_db->Commit()) {
    Told(true);
    return 1;
  }
  // The batch is lost, as a failed insert would be; the file keeps what
  // it had, and the next start checks it.
  s_db->Rollback();
  SetInsertError(1);
  Told(false);
  return 0;
}

int BaroDB_IdSpan(const wchar_t* table) {
  if (!s_db) return 0;
  int64_t last = 0, first = 0;
  if (!FirstInt64(Sql(L"SELECT id FROM %s WHERE id>=0 order by id desc", table), last)) last = 0;
  if (!FirstInt64(Sql(L"SELECT id FROM %s WHERE id>=0 order by id", table), first)) first = 0;
  return static_cast<int>(last - first);
}

int BaroDB_Trim(int count) {
  if (!s_db || BaroDB_IdSpan(L"barometer") < 100000) return 0;
  int64_t first = 0;
  FirstInt64(L"SELECT id FROM barometer WHERE id>=0 order by id", first);
  int result = 0;
  {
    CSqliteTData del;
    const int64_t bound = first + count;
    result = s_db->Prepare(L"DELETE FROM barometer WHERE id<?", del) && del.BindInt64(1, bound) &&
                     s_db->SqlStep(del)
                 ? 1
                 : 0;
  }
  int64_t t0 = 0;
  {
    CSqliteTData q;
    if (s_db->SqlSearch(L"SELECT id,time FROM barometer WHERE id>=0 order by id", q) && q.MoveToNext())
      t0 = q.GetColInt64(1);
  }
  if (t0 <= 0) return result;
  int size = count * 128 / 600;
  for (int step : {10, 60, 600}) {
    const wchar_t* table = BaroDB_TableName(step);
    const int h0 = size;
    size /= 4;
    {
      CSqliteTData q;
      if (s_db->SqlSearch(Sql(L"SELECT id FROM %s WHERE id>=0 order by id", table).c_str(), q)) {
        if (!q.MoveToNext()) return result;
        first = q.GetColInt64(0);
      }
    }
    const std::wstring probe = Sql(L"SELECT id,time FROM %s WHERE id>=?", table);
    int h = h0;
    int64_t pos = first + h / 2;
    // Halving search for the first row at or after t0.
    auto query = [&](int64_t at, bool& row, int64_t& time) {
      CSqliteTData q;
      if (!s_db->Prepare(probe.c_str(), q) || !q.BindInt64(1, at)) return false;
      row = q.MoveToNext();
      if (q.IsFailed()) return false;
      time = row ? q.GetColInt64(1) : 0;
      return true;
    };
    bool row = false;
    int64_t time = 0;
    if (!query(pos, row, time)) continue;
    result = 1;
    int64_t through = -1;
    bool done = false;
    while (!done) {
      h /= 2;
      if (!row) {
        if (h <= 1) break;
      } else if (time < t0) {
        if (h <= 1) {
          through = pos;
          break;
        }
        pos += h / 2;
      } else if (time == t0) {
        through = pos - 1;
        break;
      } else {
        if (h <= 1) {
          through = pos - 1;
          break;
        }
        pos -= h / 2;
      }
      if (!query(pos, row, time)) done = true;
    }
    if (!done && through >= first && DeleteThrough(table, through)) result = 1;
  }
  return result;
}

int BaroDB_Clear() {
  if (!s_db) return 1;
  bool ok = true;
  for (int step : kSteps) ok = s_db->Exec(Sql(L"DELETE FROM %s", BaroDB_TableName(step)).c_str()) && ok;
  if (!ok || !s_batch) Told(ok);
  return ok ? 1 : 0;
}

int BaroDB_Select(int64_t from, int64_t to, int step, BaroCache& cache) {
  if (!s_db) return 0;
  const int64_t fromUtc = CTime64::LocalTimeToSystemTime(from), toUtc = CTime64::LocalTimeToSystemTime(to);
  if (step == 1) {
    if (const int r = BaroDB_SelectWindow(fromUtc, toUtc, cache)) return r;
  }
  CSqliteTData q;
  if (!s_db->Prepare(Sql(L"SELECT time,pressure,barometerheight,longitude,latitude,altitude from %s WHERE "
                         L"time>=? and time<=? ORDER BY time",
                         BaroDB_TableName(step))
                         .c_str(),
                     q) ||
      !q.BindInt64(1, fromUtc) || !q.BindInt64(2, toUtc))
    return 0;
  while (q.MoveToNext()) {
    if (q.GetColInt64(0) >= toUtc) break;
    const tagBaroSample s = RowSample(q);
    if (step < 10) FillGap(cache, s, step, 5);
    Append(cache, s);
  }
  return q.IsFailed() ? 0 : 1;
}

int BaroDB_SelectWindow(int64_t from, int64_t to, BaroCache& cache) {
  if (!s_db) return 0;
  const int n = BaroDB_IdSpan(L"barometer");
  if (n < 10000) return 0;
  const int64_t g = std::llabs(to - from) / kSecond;
  // At most one row a second: the window's rows lie within g + 1 ids of
  // any row inside it, so a wider window still reads whole.
  const int64_t m = std::max<int64_t>(g > 300 ? 600 : 200, g + 1);
  // The span is last − first, so the newest row is first + n.
  int64_t first = 0;
  if (!FirstInt64(L"SELECT id FROM barometer WHERE id>=0 order by id", first)) return 1;
  int64_t pos = first + n / 2;
  bool found = false;
  for (int64_t e = n; e / 2 > 1; e /= 2) {
    CSqliteTData q;
    if (!s_db->Prepare(L"SELECT id,time FROM barometer WHERE id>=?", q) || !q.BindInt64(1, pos)) return 1;
    if (!q.MoveToNext()) {
      if (q.IsFailed()) return 1;
      continue;
    }
    const int64_t t = q.GetColInt64(1);
    if (t >= from && t <= to) {
      found = true;
      break;
    }
    pos += t < from ? e / 4 : -(e / 4);
  }
  if (!found) return 1;
  CSqliteTData q;
  if (!s_db->Prepare(L"SELECT time,pressure,barometerheight,longitude,latitude,altitude from barometer WHERE "
                     L"id>=? and id<=? ORDER BY id",
                     q) ||
      !q.BindInt64(1, std::max<int64_t>(0, pos - m)) || !q.BindInt64(2, std::min<int64_t>(first + n, pos + m)))
    return 1;
  while (q.MoveToNext()) {
    const int64_t t = q.GetColInt64(0);
    if (t < from) continue;
    if (t >= to) break;
    const tagBaroSample s = RowSample(q);
    FillGap(cache, s, 1, 5);
    Append(cache, s);
  }
  return 1;
}

double PressureToAltitude(float pascals) {
  static const float kBands[18][3] = {
      {18155.35f, -37.833f, 0.026061f},   {17431.45f, -33.681f, 0.020104f},   {16782.47f, -30.427f, 0.016023f},
      {16193.33f, -27.802f, 0.013098f},   {15652.17f, -25.634f, 0.010926f},   {15151.94f, -23.812f, 0.0092665f},
      {14685.82f, -22.256f, 0.0079677f},  {14248.78f, -20.91f, 0.0069312f},   {13837.0f, -19.733f, 0.00609f},
      {13448.075f, -18.695f, 0.0053973f}, {13079.287f, -17.772f, 0.0048197f}, {12728.165f, -16.945f, 0.0043327f},
      {12392.66f, -16.199f, 0.003918f},   {12070.86f, -15.522f, 0.0035619f},  {11763.12f, -14.906f, 0.0032536f},
      {11467.24f, -14.342f, 0.0029848f},  {11182.625f, -13.824f, 0.0027491f}, {10906.977f, -13.345f, 0.002541f},
  };
  const float h = pascals * 0.01f;
  if (!(h >= 300.0f) || h >= 1200.0f) return 0.0;
  const int band = std::min(17, static_cast<int>((h - 300.0f) / 50.0f));
  const float* c = kBands[band];
  return static_cast<double>((c[2] * h + c[1]) * h + c[0]);
}
