/*
 * CAreaDB.cpp — see CAreaDB.h.
 */
#include "CAreaDB.h"

#include <cstdint>
#include <cstring>

#include "CAreaPolygon.h"
#include "CControlCenter.h"
#include "CGisDataDB.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"

namespace {

// The columns an areas table made before timeCol lacks.
const wchar_t kAddLaterColumns[] =
    L"alter table areas add timeCol DATATIME NOT NULL default 0;"
    L"alter table areas add girth FLOAT NOT NULL default 0;"
    L"alter table areas add price FLOAT NOT NULL default 0;"
    L"alter table areas add bsloped BIT NOT NULL default 0;";

constexpr int kPointBytes = 12;

// One statement with its values bound in order; a failed prepare or bind
// makes it run nothing.
class Statement {
 public:
  Statement(CSqliteDB& db, const wchar_t* sql) : m_db(db), m_ok(db.Prepare(sql, m_data)) {}
  Statement& Int(int value) {
    m_ok = m_ok && m_data.BindInt(++m_index, value);
    return *this;
  }
  Statement& Text(const wchar_t* value) {
    m_ok = m_ok && m_data.BindText(++m_index, value);
    return *this;
  }
  Statement& Double(double value) {
    m_ok = m_ok && m_data.BindFloat(++m_index, value);
    return *this;
  }
  Statement& Blob(const void* bytes, int length) {
    m_ok = m_ok && m_data.BindBlob(++m_index, bytes, length);
    return *this;
  }
  // Runs a change once, then rewinds for the next values.
  bool Run() {
    m_index = 0;
    const bool done = m_ok && m_db.SqlStep(m_data) && !m_data.IsFailed();
    return m_ok && m_db.Reset(m_data) && done;
  }
  bool Next() { return m_ok && m_data.MoveToNext(); }
  bool Failed() const { return !m_ok || m_data.IsFailed(); }
  CSqliteTData& Row() { return m_data; }

 private:
  CSqliteDB& m_db;
  CSqliteTData m_data;
  bool m_ok;
  int m_index = 0;
};

void PutFloat(unsigned char* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float GetFloat(const unsigned char* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

CAreaDB* CAreaDB::s_instance = nullptr;

CAreaDB* CAreaDB::Instance() {
  if (!s_instance) s_instance = new CAreaDB;
  return s_instance;
}

void CAreaDB::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CAreaDB::CAreaDB() {
  const wchar_t* folder = CControlCenter::Instance()->GetUserDataPath();
  const std::wstring path = std::wstring(folder ? folder : L"") + L"\\User.data";
  Open(path.c_str());
}

CAreaDB::~CAreaDB() {
  JoinWorker();  // the worker may still use the connection
  Close();
}

void CAreaDB::Close() {
  m_db.reset();
  m_cache.clear();
}

int CAreaDB::Open(const wchar_t* path) {
  Close();
  m_db.reset(new CSqliteDB);
  // One file a user can copy off the card: the rollback journal exists only
  // during a write, as for the rest of "User.data".
  if (path && m_db->Open(path) && m_db->Exec(L"PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") &&
      CreateTables())
    return 0;
  m_db.reset();
  return -1;
}

int CAreaDB::CreateTables() {
  if (!m_db->Exec(CGisDataDB::kAreaTables)) return 0;
  // A file that cannot take the table still lists and loads its records.
  m_db->Exec(CGisDataDB::kAreaEndsTable);
  CSqliteTData probe;
  if (m_db->SqlSearch(L"select timeCol from areas", probe)) return 1;
  // A table made before the later columns: all four or none.
  if (!m_db->BeginTransaction()) return 0;
  if (m_db->Exec(kAddLaterColumns) && m_db->Commit()) return 1;
  m_db->Rollback();
  return 0;
}

int CAreaDB::Count() {
  if (!m_db) return 0;
  CSqliteTData data;
  if (!m_db->SqlSearch(L"SELECT COUNT(*) FROM areas", data) || !data.MoveToNext()) return 0;
  return data.GetColInt(0);
}

int CAreaDB::List(std::vector<std::wstring>& names) {
  m_cache.clear();
  names.clear();
  if (!m_db) return 0;
  CSqliteTData data;
  if (!m_db->SqlSearch(L"SELECT id, name, areaUnit FROM areas ORDER BY id DESC", data)) return 0;
  while (data.MoveToNext()) {
    const std::wstring name = data.GetColText(1);
    m_cache[name] = ST_AREA_INFO{data.GetColInt(0), static_cast<enUnitArea>(data.GetColInt(2))};
    names.push_back(name);
  }
  return data.IsFailed() ? 0 : 1;
}

int CAreaDB::Load(const wchar_t* name, CAreaPolygon* polygon) {
  SetResult(0);
  SetProgress(0.0);
  const auto found = name ? m_cache.find(name) : m_cache.end();
  if (!m_db || !polygon || found == m_cache.end()) {
    SetProgress(1.0);
    return 0;
  }
  const ST_AREA_INFO info = found->second;
  SetProgress(0.1);
  Statement query(*m_db, L"select ptCount, pts from areaData where area_id=? order by sectionID");
  query.Int(info.id);
  bool whole = true;
  int total = 0;
  int row = 0;
  CGeoPt pt;
  while (whole && query.Next()) {
    if (row == 0) SetProgress(0.2);
    const int count = query.Row().GetColInt(0);
    const auto* bytes = static_cast<const unsigned char*>(query.Row().GetColBlob(1));
    const int size = query.Row().GetColBytes(1);
    if (count < 1 || count > kSectionPoints || !bytes || size != count * kPointBytes ||
        total + count > CAreaPolygon::kMaxPoints) {
      whole = false;
      break;
    }
    total += count;
    for (int i = 0; i < count; ++i) {
      const unsigned char* p = bytes + i * kPointBytes;
      pt.SetGpsPos(GetFloat(p + 4), GetFloat(p), GetFloat(p + 8), false);
      polygon->AddPoint(pt, 1);
    }
    const double progress = 0.3 + 0.1 * row;
    SetProgress(progress < 0.9 ? progress : 0.9);
    ++row;
  }
  if (query.Failed()) whole = false;
  if (whole) {
    // The figures the record was saved with came from the unrounded
    // positions; its float points would give a small plot up to about 1 %
    // off them.
    // Its first and last positions likewise, so that a continued record
    // measures its new edges from where it truly ended.
    Statement ends(*m_db, L"SELECT firstLon, firstLat, lastLon, lastLat FROM areaEnds WHERE area_id=?");
    ends.Int(info.id);
    if (ends.Next()) {
      double at[4];
      for (int i = 0; i < 4; ++i) at[i] = ends.Row().GetColFloat(i);
      polygon->KeepSavedEnds(at);
    }
    Statement figures(*m_db, L"SELECT length, area FROM areas WHERE id=?");
    figures.Int(info.id);
    if (figures.Next()) polygon->KeepSavedFigures(figures.Row().GetColFloat(0), figures.Row().GetColFloat(1));
    SetResult(1);
  } else {
    polygon->Clear();
  }
  polygon->SetAreaUnit(info.unit);
  SetProgress(1.0);
  return GetResult();
}

int CAreaDB::Save(const wchar_t* name, CAreaPolygon* polygon) {
  SetResult(0);
  SetProgress(0.0);
  if (!m_db || !name || !polygon || polygon->GetPtCount() == 0 || !m_db->BeginTransaction()) {
    SetProgress(1.0);
    return 0;
  }
  const auto found = m_cache.find(name);
  const int cachedId = found == m_cache.end() ? -1 : found->second.id;
  const enUnitArea unit = polygon->GetAreaUnit();
  SetProgress(0.1);
  // Every row of that name goes with its sections, so names stay unique
  // even when the cache did not know the name.
  bool ok =
      Statement(*m_db,
                L"DELETE FROM areaData WHERE area_id=? OR area_id IN (SELECT id FROM areas WHERE name=?)")
          .Int(cachedId)
          .Text(name)
          .Run() &&
      Statement(*m_db,
                L"DELETE FROM areaEnds WHERE area_id=? OR area_id IN (SELECT id FROM areas WHERE name=?)")
          .Int(cachedId)
          .Text(name)
          .Run() &&
      Statement(*m_db, L"DELETE FROM areas WHERE id=? OR name=?").Int(cachedId).Text(name).Run() &&
      // A new record's id goes above every id the file keeps or refers to:
      // sections or ends left by a record that was lost (a damaged file's
      // recovery) never join it.
      CGisDataDB::RaiseIdSequence(*m_db, L"areas", {L"areaData.area_id", L"areaEnds.area_id"}) &&
      Statement(*m_db, L"INSERT INTO areas (name, length, area, areaUnit) VALUES(?,?,?,?)")
          .Text(name)
          .Double(polygon->GetLength())
          .Double(polygon->GetArea())
          .Int(unit)
          .Run();
  SetProgress(0.2);
  int id = -1;
  if (ok) {
    const int64_t rowId = m_db->GetLastInsertRowID();
    Statement lookup(*m_db, L"SELECT id FROM areas WHERE id=?");
    lookup.Int(static_cast<int>(rowId));
    ok = rowId > 0 && rowId <= INT32_MAX && lookup.Next();
    if (ok) id = lookup.Row().GetColInt(0);
  }
  double ends[4];
  if (ok && polygon->GetEnds(ends))
    ok = Statement(*m_db,
                   L"INSERT INTO areaEnds (area_id, firstLon, firstLat, lastLon, lastLat) VALUES(?,?,?,?,?)")
             .Int(id)
             .Double(ends[0])
             .Double(ends[1])
             .Double(ends[2])
             .Double(ends[3])
             .Run();
  SetProgress(0.3);
  if (ok) {
    Statement insert(*m_db, L"INSERT into areaData (area_id, sectionID, ptCount, pts) VALUES(?,?,?,?)");
    ok = !insert.Failed();
    SetProgress(0.4);
    const std::vector<ST_AREA_POINT>& pts = polygon->GetPoints();
    const int total = static_cast<int>(pts.size());
    const int sections = (total + kSectionPoints - 1) / kSectionPoints;
    std::vector<unsigned char> blob(static_cast<size_t>(kSectionPoints) * kPointBytes);
    for (int i = 0; ok && i < sections; ++i) {
      const int first = kSectionPoints * i;
      const int count = total - first < kSectionPoints ? total - first : kSectionPoints;
      for (int k = 0; k < count; ++k) {
        unsigned char* p = blob.data() + static_cast<size_t>(k) * kPointBytes;
        const ST_AREA_POINT& pt = pts[static_cast<size_t>(first + k)];
        PutFloat(p, pt.lon);
        PutFloat(p + 4, pt.lat);
        PutFloat(p + 8, pt.alt);
      }
      ok = insert.Int(id).Int(i).Int(count).Blob(blob.data(), count * kPointBytes).Run();
      SetProgress(0.4 + 0.5 * i / sections);
    }
  }
  if (ok) ok = m_db->Commit();
  if (!ok) {
    m_db->Rollback();
    SetProgress(1.0);
    return 0;
  }
  // What the row holds, so a load now shows the unit a load after a new
  // List would.
  m_cache[name] = ST_AREA_INFO{id, unit};
  SetResult(1);
  SetProgress(1.0);
  return 1;
}

int CAreaDB::Delete(const wchar_t* name) {
  const auto found = name ? m_cache.find(name) : m_cache.end();
  if (!m_db || found == m_cache.end() || !m_db->BeginTransaction()) return 0;
  const int id = found->second.id;
  const bool ok = Statement(*m_db, L"DELETE FROM areas WHERE id=?").Int(id).Run() &&
                  Statement(*m_db, L"DELETE FROM areaData WHERE area_id=?").Int(id).Run() &&
                  Statement(*m_db, L"DELETE FROM areaEnds WHERE area_id=?").Int(id).Run() && m_db->Commit();
  if (!ok) {
    m_db->Rollback();
    return 0;
  }
  m_cache.erase(found);
  return 1;
}

int CAreaDB::DeleteAll() {
  if (!m_db || !m_db->BeginTransaction()) return 0;
  if (!m_db->Exec(L"DELETE FROM areas; DELETE FROM areaData; DELETE FROM areaEnds;") || !m_db->Commit()) {
    m_db->Rollback();
    return 0;
  }
  m_cache.clear();
  return 1;
}
