/*
 * CAlarmPersistence.cpp — alarm points: waypoint rows with a range.
 */
#include "CAlarmPersistence.h"

#include "CGisDataDB.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/StoreStatement.h"

namespace {

// Reads and writes alarm points, which are ordinary rows of the wpt table whose range is not 0;
// the class inserts and deletes no rows. Making an alarm sets range, removing one sets it back to
// 0, and the waypoint itself stays. Reads that fill a CAlarmPt start from this column list, add
// their own WHERE clause and pass the row to ReadAlarm, which takes columns by position, so the
// two must change together. All statements run on the connection owned by CGisDataDB.
const wchar_t kColumns[] =
    L"SELECT id,name,icon,latitude,longitude,elevation,note,time,distance,range FROM wpt";

// An alarm row: the waypoint columns but precision (the point keeps its own).
void ReadAlarm(CSqliteTData& row, CAlarmPt& pt) {
  pt.SetId(row.GetColInt(0));
  pt.SetName(row.GetColText(1));
  pt.SetResIcon(row.GetColInt(2));
  pt.SetGpsPos(row.GetColFloat(3), row.GetColFloat(4), true);
  pt.SetAltitude(row.GetColFloat(5));
  pt.SetNote(row.GetColText(6));
  pt.SetTime(row.GetColInt(7));
  pt.SetDistance(row.GetColFloat(8));
  pt.SetPoiAlarmRadius(row.GetColInt(9));
}

}  // namespace

CAlarmPersistence::CAlarmPersistence() : m_db(nullptr) {
  // Instance() has to come first: it opens the database, while GetDB() only returns the current
  // pointer, null if opening failed. The connection is borrowed and is deleted by ReleaseInstance,
  // so this object must not be used after that.
  CGisDataDB::Instance();
  m_db = CGisDataDB::GetDB();
}

int CAlarmPersistence::GetCount() {
  StoreStatement q(m_db, L"SELECT COUNT(*) FROM wpt where range <> 0");
  return q.Next() ? q.Row().GetColInt(0) : 0;
}

int CAlarmPersistence::GetAlarmListCount(OrderType, std::wstring filter, int, int) {
  StoreStatement q(m_db, filter.empty()
                             ? L"SELECT COUNT(*) FROM wpt where range<>0"
                             : L"SELECT COUNT(*) FROM wpt WHERE name LIKE ? ESCAPE '~' and range <>0");
  // The placeholder exists only in the filtered statement, so the bind is conditional too. A
  // filter of 50% becomes %50~%%, which finds names containing the literal text 50%.
  if (!filter.empty()) q.Text(CGisDataDB::FormatLikeExpr(filter, L'~'));
  int count = 0;
  while (q.Next()) count = q.Row().GetColInt(0);
  return count;
}

int CAlarmPersistence::SetAsAlarmPt(CWayPt* wpt) {
  if (!wpt) return 0;
  StoreStatement q(m_db, L"update wpt set range = 10 where wpt.id = ?");
  q.Int(wpt->GetId());
  if (!q.Run()) return 0;
  // The object takes the new radius only once the update has run, so a failed write leaves it as
  // it was.
  wpt->SetPoiAlarmRadius(10);
  return 1;
}

int CAlarmPersistence::GetAlarmList(std::vector<CAlarmPt*>&, std::wstring, int, int, int) { return 0; }

int CAlarmPersistence::GetAlarmList(std::vector<CAlarmPt*>& list, OrderType order, std::wstring filter,
                                    int count, int start) {
  std::wstring sql = kColumns;
  sql += filter.empty() ? L" where range <>0" : L" WHERE name LIKE ? ESCAPE '~' and range <>0";
  sql += order == ORDER_BY_DISTANCE ? L" ORDER BY distance ASC" : L" ORDER BY name";
  sql += L" LIMIT ?,?";
  StoreStatement q(m_db, sql);
  if (!filter.empty()) q.Text(CGisDataDB::FormatLikeExpr(filter, L'~'));
  // SQLite reads LIMIT ?,? as offset, then count, so start is bound first: start 20 and count 10
  // give the 21st to 30th match. The filter, when there is one, must be bound before both.
  q.Int(start).Int(count);
  std::vector<CAlarmPt*> rows;
  while (q.Next()) {
    CAlarmPt* pt = new CAlarmPt;
    if (!pt) break;
    ReadAlarm(q.Row(), *pt);
    rows.push_back(pt);
  }
  // Next() also ends the loop when a read fails, so the failure is asked for separately. The rows
  // were gathered apart from the caller's list, which therefore never receives part of a page.
  if (q.Row().IsFailed()) {
    for (CAlarmPt* p : rows) delete p;
    return 0;
  }
  // Appended after whatever the list already holds; the caller now owns the new points.
  list.insert(list.end(), rows.begin(), rows.end());
  return 0;
}

int CAlarmPersistence::RemoveAlarmByID(int id) {
  StoreStatement q(m_db, L"update wpt set range = 0 where wpt.id = ?");
  q.Int(id);
  return q.Run() ? 0 : -1;
}

// Matches the whole name exactly, unlike the list filter, and clears the range of every waypoint
// that bears it.
int CAlarmPersistence::RemoveAlarmByName(const wchar_t* name) {
  StoreStatement q(m_db, L"update wpt set range = 0 where wpt.name = ?");
  q.Text(name);
  return q.Run() ? 0 : -1;
}

int CAlarmPersistence::GetAlarmByID(int id, CAlarmPt& pt) {
  StoreStatement q(m_db, std::wstring(kColumns) + L" WHERE id = ? and range<>0");
  q.Int(id);
  if (q.Next()) ReadAlarm(q.Row(), pt);
  return 0;
}

void CAlarmPersistence::GetAlarmByName(const wchar_t* name, CAlarmPt& pt) {
  StoreStatement q(m_db, std::wstring(kColumns) + L" WHERE name = ? and range<>0");
  q.Text(name);
  // With no matching alarm, pt keeps its previous contents.
  if (q.Next()) ReadAlarm(q.Row(), pt);
}

int CAlarmPersistence::GetAlarmIDByName(const wchar_t* name) {
  StoreStatement q(m_db, L"select id from wpt where name = ? and range<>0");
  q.Text(name);
  return q.Next() ? q.Row().GetColInt(0) : -1;
}

int CAlarmPersistence::AlarmExist(int id) {
  StoreStatement q(m_db, L"select * from wpt where id=? and range<>0");
  q.Int(id);
  return q.Next() ? 1 : 0;
}

int CAlarmPersistence::AlarmExist(const wchar_t* name) {
  StoreStatement q(m_db, L"select * from wpt where name=? and range<>0");
  q.Text(name);
  return q.Next() ? 1 : 0;
}

int CAlarmPersistence::UpdateAlarmToLib(CAlarmPt* pt) {
  if (!pt) return -1;
  double latitude = 0.0;
  double longitude = 0.0;
  pt->GetGpsPos(latitude, longitude);
  StoreStatement q(
      m_db,
      L"UPDATE wpt SET name=?,latitude=?,longitude=?,elevation=?,icon=?,note=?,distance=?,range=? "
      L"WHERE id = ?");
  // Values are bound in the order of the placeholders, with the id last for the WHERE clause. A
  // radius of 0 turns the row back into a plain waypoint, and the stored time is not touched.
  q.Text(pt->GetName())
      .Double(latitude)
      .Double(longitude)
      .Double(pt->GetAltitude())
      .Int(pt->GetResIcon())
      .Text(pt->GetNote())
      .Double(pt->GetDistance())
      .Int(pt->GetPoiAlarmRadius())
      .Int(pt->GetId());
  return q.Run() ? 0 : -1;
}

int CAlarmPersistence::DeleteAll() {
  StoreStatement q(m_db, L"update wpt set range = 0 ");
  return q.Run() ? 0 : -1;
}
