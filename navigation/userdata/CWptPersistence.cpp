/*
 * CWptPersistence.cpp — waypoint rows of "User.data".
 */
#include "CWptPersistence.h"

#include <exception>

#include "CGisDataDB.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/StoreStatement.h"

namespace {

const wchar_t kColumns[] =
    L"SELECT id,name,icon,latitude,longitude,elevation,note,time,distance,range,precision FROM wpt";

const wchar_t* OrderTerm(OrderType order) { return order == ORDER_BY_DISTANCE ? L"distance ASC" : L"name"; }

}  // namespace

CWptPersistence::CWptPersistence() : m_db(nullptr) {
  CGisDataDB::Instance();
  m_db = CGisDataDB::GetDB();
}

void CWptPersistence::ReadRow(CSqliteTData& row, CWayPt& wpt) {
  wpt.SetId(row.GetColInt(0));
  wpt.SetName(row.GetColText(1));
  wpt.SetResIcon(row.GetColInt(2));
  wpt.SetGpsPos(row.GetColFloat(3), row.GetColFloat(4), true);
  wpt.SetAltitude(row.GetColFloat(5));
  wpt.SetNote(row.GetColText(6));
  wpt.SetTime(row.GetColInt(7));
  wpt.SetDistance(static_cast<float>(row.GetColFloat(8)));
  wpt.SetPoiAlarmRadius(static_cast<int>(row.GetColFloat(9)));
  wpt.SetPrecision(row.GetColFloat(10));
}

int CWptPersistence::GetCount() {
  StoreStatement q(m_db, L"SELECT COUNT(*) FROM wpt;");
  return q.Next() ? q.Row().GetColInt(0) : 0;
}

int CWptPersistence::GetWptListCount(OrderType, std::wstring filter) {
  StoreStatement q(m_db, filter.empty() ? L"SELECT COUNT(*) FROM wpt"
                                        : L"SELECT COUNT(*) FROM wpt WHERE name LIKE ? ESCAPE '~'");
  if (!filter.empty()) q.Text(CGisDataDB::FormatLikeExpr(filter, L'~'));
  int count = 0;
  while (q.Next()) count = q.Row().GetColInt(0);
  return count;
}

int CWptPersistence::GetWptList(std::vector<CWayPt*>&, std::wstring, int, int, int) { return 0; }

int CWptPersistence::GetWptList(std::vector<CWayPt*>& list, OrderType order, std::wstring filter, int count,
                                int start) {
  std::wstring sql = kColumns;
  if (!filter.empty()) sql += L" WHERE name LIKE ? ESCAPE '~'";
  sql += L" ORDER BY ";
  sql += OrderTerm(order);
  sql += L" LIMIT ?,?";
  StoreStatement q(m_db, sql);
  if (!filter.empty()) q.Text(CGisDataDB::FormatLikeExpr(filter, L'~'));
  q.Int(start).Int(count);
  std::vector<CWayPt*> rows;
  while (q.Next()) {
    CWayPt* wpt = new CWayPt;
    if (!wpt) break;
    ReadRow(q.Row(), *wpt);
    rows.push_back(wpt);
  }
  if (q.Row().IsFailed()) {  // a query that failed part-way gives nothing
    for (CWayPt* w : rows) delete w;
    return 0;
  }
  list.insert(list.end(), rows.begin(), rows.end());
  return 0;
}

void CWptPersistence::GetWptByID(int, CWayPt&) {}

void CWptPersistence::GetWptByName(const wchar_t* name, CWayPt& wpt) {
  StoreStatement q(m_db, std::wstring(kColumns) + L" WHERE name = ?");
  q.Text(name);
  if (q.Next()) ReadRow(q.Row(), wpt);
}

int CWptPersistence::GetWptIDByName(const wchar_t* name) {
  StoreStatement q(m_db, L"select id from wpt where name=?");
  q.Text(name);
  return q.Next() ? q.Row().GetColInt(0) : -1;
}

int CWptPersistence::WptExist(int id) {
  StoreStatement q(m_db, L"select * from wpt where id=?");
  q.Int(id);
  return q.Next() ? 1 : 0;
}

int CWptPersistence::WptExist(const wchar_t* name) {
  StoreStatement q(m_db, L"select * from wpt where name=?");
  q.Text(name);
  return q.Next() ? 1 : 0;
}

int CWptPersistence::AddWpt(CWayPt* wpt) {
  if (!wpt || !m_db) return -1;
  const wchar_t* name = wpt->GetName();
  if (WptExist(name)) return -1;
  double latitude = 0.0;
  double longitude = 0.0;
  wpt->GetGpsPos(latitude, longitude);
  StoreStatement q(
      m_db,
      L"INSERT INTO wpt(name,icon,latitude,longitude,elevation,note,time,distance,range,precision) "
      L"VALUES (?,?,?,?,?,?,?,?,?,?);");
  q.Text(name)
      .Int(wpt->GetResIcon())
      .Double(latitude)
      .Double(longitude)
      .Double(wpt->GetAltitude())
      .Text(wpt->GetNote())
      .Int(wpt->GetTime())
      .Double(wpt->GetDistance())
      .Int(wpt->GetPoiAlarmRadius())
      .Double(wpt->GetPrecision());
  // Stored but not found by its id (a damaged table) is no save.
  if (!m_db->BeginTransaction()) return -1;
  // Above every id a route point refers to: a point whose waypoint was
  // lost stays lost rather than come to name the new waypoint.
  const bool stored = CGisDataDB::RaiseIdSequence(*m_db, L"wpt", {L"routePts.wpt_id"}) && q.Run();
  const int id = stored ? static_cast<int>(m_db->GetLastInsertRowID()) : -1;
  if (!stored || !CGisDataDB::AddedRowFound(L"wpt", id) || !m_db->Commit()) {
    m_db->Rollback();
    return -1;
  }
  wpt->SetId(id);
  return id;
}

int CWptPersistence::UpdateWptToLib(CWayPt* wpt) {
  if (!wpt || !m_db) return -1;
  double latitude = 0.0;
  double longitude = 0.0;
  wpt->GetGpsPos(latitude, longitude);
  StoreStatement q(
      m_db,
      L"UPDATE wpt SET name=?,latitude=?,longitude=?,elevation=?,icon=?,note=?,distance=?,range=? "
      L",precision=? WHERE id = ?");
  q.Text(wpt->GetName())
      .Double(latitude)
      .Double(longitude)
      .Double(wpt->GetAltitude())
      .Int(wpt->GetResIcon())
      .Text(wpt->GetNote())
      .Double(wpt->GetDistance())
      .Int(wpt->GetPoiAlarmRadius())
      .Double(wpt->GetPrecision())
      .Int(wpt->GetId());
  return q.Run() ? 0 : -1;
}

int CWptPersistence::DeleteInTransaction(const wchar_t* first, const wchar_t* second, const int* id) {
  if (!m_db || !m_db->BeginTransaction()) return -1;
  int result = 0;
  try {
    StoreStatement a(m_db, first);
    if (id) a.Int(*id);
    if (!a.Run()) {
      result = -1;
    } else {
      StoreStatement b(m_db, second);
      if (id) b.Int(*id);
      if (!b.Run()) result = -2;
    }
    if (result == 0 && !m_db->Commit()) result = -3;
  } catch (const std::exception&) {
    result = -3;
  }
  if (result != 0) m_db->Rollback();
  return result;
}

int CWptPersistence::RemoveWptByID(int id) {
  return DeleteInTransaction(L"delete from wpt where id=?", L"delete from  routePts where wpt_id = ?", &id);
}

int CWptPersistence::RemoveWptByName(const wchar_t* name) {
  StoreStatement q(m_db, L"DELETE FROM wpt WHERE name=?");
  q.Text(name);
  return q.Run() ? 0 : -1;
}

int CWptPersistence::DeleteAll() {
  return DeleteInTransaction(L"delete from wpt", L"delete from  routePts", nullptr);
}

std::wstring CWptPersistence::GetLastWptName() {
  StoreStatement q(m_db, L"SELECT id,name FROM wpt WHERE id>=0 order by id desc");
  return q.Next() ? std::wstring(q.Row().GetColText(1)) : std::wstring();
}

// ---- CWptPersisCreator ---------------------------------------------------------

CWptPersisCreator* CWptPersisCreator::s_instance = nullptr;

CWptPersisCreator* CWptPersisCreator::Instance() {
  if (!s_instance) s_instance = new CWptPersisCreator;
  return s_instance;
}

void CWptPersisCreator::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CWptPersisCreator::~CWptPersisCreator() { delete m_store; }

IWptPersistence* CWptPersisCreator::CreatePersisObj(eDataManageType type) {
  delete m_store;
  m_store = type == DATA_MANAGE_DB ? new CWptPersistence : nullptr;
  return m_store;
}
