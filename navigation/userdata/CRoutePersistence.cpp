/*
 * CRoutePersistence.cpp — route rows and memberships of "User.data".
 */
#include "CRoutePersistence.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "CGisDataDB.h"
#include "tabulon/CSqliteDB.h"
#include "tabulon/CSqliteTData.h"
#include "userdata/StoreStatement.h"

namespace {

// The wpt columns come back alone and in table order, which ReadRoutePoint relies on when it reads
// them by position. The order is that of ord, which WriteMembers fills.
const wchar_t kRoutePoints[] =
    L"SELECT  wpt.* FROM route,routePts,wpt WHERE route.id= ? "
    L"AND route.id=routePts.route_id AND wpt.id=routePts.wpt_id ORDER BY routePts.ord;";

// A route point from a joined wpt row: the waypoint columns but precision,
// the distance at full precision.
void ReadRoutePoint(CSqliteTData& row, CWayPt& wpt) {
  // Columns are taken by their place in the wpt table, from 0 for the id to 9 for the alarm
  // radius, so a column inserted among them would shift every later value.
  wpt.SetId(row.GetColInt(0));
  wpt.SetName(row.GetColText(1));
  wpt.SetResIcon(row.GetColInt(2));
  wpt.SetGpsPos(row.GetColFloat(3), row.GetColFloat(4), true);
  wpt.SetAltitude(row.GetColFloat(5));
  wpt.SetNote(row.GetColText(6));
  wpt.SetTime(row.GetColInt(7));
  wpt.SetDistance(row.GetColFloat(8));
  // The radius is read as a floating value and cut to a whole number: 99.7 becomes 99.
  wpt.SetPoiAlarmRadius(static_cast<int>(row.GetColFloat(9)));
}

}  // namespace

// The handle may be null; the methods that open a transaction test for that and return -1.
CRoutePersistence::CRoutePersistence() : m_db(nullptr) {
  CGisDataDB::Instance();
  m_db = CGisDataDB::GetDB();
}

// Appends routes holding just an id and a name; their points are read later through GetRoutePts.
// The caller owns the pointers put in the list, as CRouteMgr does when it deletes them in
// ClearCache.
void CRoutePersistence::GetRouteList(std::vector<CRoute*>& list, int count, int start) {
  StoreStatement q(m_db, L"SELECT id,name FROM route limit ?,?");
  // SQLite reads "limit ?,?" as offset, then count, so start is bound first. A negative count sets
  // no limit: CRouteMgr::LoadAllRoutes passes -1 and 0 to get every row.
  q.Int(start).Int(count);
  while (q.Next()) {
    // A route the engine heap cannot hold with its name ends the list: a
    // nameless one stored back would be renamed.
    std::unique_ptr<CRoute> route = sde::HeapMake<CRoute>();
    if (!route) break;
    route->SetId(q.Row().GetColInt(0));
    const wchar_t* name = q.Row().GetColText(1);
    route->SetName(name);
    if (!TextHeld(route->GetName(), name)) break;
    list.push_back(route.release());
  }
}

int CRoutePersistence::GetCount() {
  StoreStatement q(m_db, L"SELECT COUNT(*) FROM route;");
  return q.Next() ? q.Row().GetColInt(0) : 0;
}

// Counts membership rows without joining wpt, so the result can exceed the points AppendPoints
// delivers when some waypoints are gone.
int CRoutePersistence::GetWptPtsCnt(int routeId) {
  StoreStatement q(m_db, L"SELECT COUNT(*) FROM routePts where route_id = ?");
  q.Int(routeId);
  return q.Next() ? q.Row().GetColInt(0) : 0;
}

// Adds to the points the route already has; a caller that wants a fresh set clears them first, as
// GetRoutePts does. The points are gathered in a local list, so a failure while reading them
// returns false before the route is touched.
bool CRoutePersistence::AppendPoints(int routeId, CRoute& route) {
  StoreStatement q(m_db, kRoutePoints);
  q.Int(routeId);
  std::vector<std::unique_ptr<CWayPt>> read;
  while (q.Next()) {
    std::unique_ptr<CWayPt> wpt = sde::HeapMake<CWayPt>();
    if (!wpt) return false;
    ReadRoutePoint(q.Row(), *wpt);
    if (!TextHeld(wpt->GetName(), q.Row().GetColText(1))) return false;
    read.push_back(std::move(wpt));
  }
  // Points whose waypoint is lost are not joined above; they are counted.
  StoreStatement lost(
      m_db, L"SELECT COUNT(*) FROM routePts WHERE route_id=? AND wpt_id NOT IN (SELECT id FROM wpt)");
  lost.Int(routeId);
  route.SetLostPts(lost.Next() ? lost.Row().GetColInt(0) : 0);
  return route.AppendEach(read.size(), [&](size_t i) { return std::move(read[i]); });
}

// The old points are dropped before the read, so after a failed read the route does not get them
// back.
bool CRoutePersistence::GetRoutePts(CRoute* route) {
  if (!route) return false;
  route->ClearPts();
  return AppendPoints(route->GetId(), *route);
}

void CRoutePersistence::GetRouteDetailByID(int routeId, CRoute& route) {
  StoreStatement q(m_db, L"SELECT name FROM route WHERE id = ?");
  q.Int(routeId);
  if (q.Next()) AppendPoints(routeId, route);
}

void CRoutePersistence::GetRouteDetailByName(const wchar_t* name, CRoute& route) {
  StoreStatement q(m_db, L"SELECT id FROM route WHERE name = ?");
  q.Text(name);
  if (!q.Next()) return;
  const int id = q.Row().GetColInt(0);
  // The id and name are set before the points are read and stay set if that read fails. When no
  // route has the name, the route passed in is left as it was.
  route.SetId(id);
  route.SetName(name);
  AppendPoints(id, route);
}

// A membership whose route row is missing adds no name, so this list can be shorter than the one
// from GetRouteIDsByWptID.
void CRoutePersistence::GetRouteNamesByWptID(std::vector<std::wstring>& names, int wptId) {
  StoreStatement q(m_db, L"SELECT DISTINCT route_id FROM routePts WHERE wpt_id=?");
  q.Int(wptId);
  while (q.Next()) {
    StoreStatement name(m_db, L"SELECT name FROM route WHERE id=?");
    name.Int(q.Row().GetColInt(0));
    if (name.Next()) names.push_back(name.Row().GetColText(0));
  }
}

void CRoutePersistence::GetRouteIDsByWptID(std::vector<int>& ids, int wptId) {
  StoreStatement q(m_db, L"SELECT DISTINCT route_id FROM routePts WHERE wpt_id=?");
  q.Int(wptId);
  while (q.Next()) ids.push_back(q.Row().GetColInt(0));
}

// Asks whether any membership exists at all, not whether a particular waypoint is used.
int CRoutePersistence::IsWptInRoute() {
  StoreStatement q(m_db, L"select count(*) from routePts");
  return q.Next() && q.Row().GetColInt(0) > 0 ? 1 : 0;
}

int CRoutePersistence::RouteExist(const wchar_t* name) {
  StoreStatement q(m_db, L"select * from route where name=?");
  q.Text(name);
  return q.Next() ? 1 : 0;
}

int CRoutePersistence::RouteExist(int routeId) {
  StoreStatement q(m_db, L"select * from route where id=?");
  q.Int(routeId);
  return q.Next() ? 1 : 0;
}

// Returns -1 when no route has the name; CRouteMgr::IsNameExist depends on that value to tell a
// free name from a taken one.
int CRoutePersistence::GetRouteIDByName(const wchar_t* name) {
  StoreStatement q(m_db, L"select id from route where name=?");
  q.Text(name);
  return q.Next() ? q.Row().GetColInt(0) : -1;
}

int CRoutePersistence::GetRouteObjCount(wchar_t* name, int like, int count, int start) {
  int result = 0;
  if (!name || !*name) {
    StoreStatement q(m_db, L"SELECT COUNT(*) FROM route LIMIT ?,?;");
    q.Int(start).Int(count);
    if (q.Next()) result = q.Row().GetColInt(0);
  } else if (like) {
    StoreStatement q(m_db, L"SELECT COUNT(*) FROM route WHERE name LIKE ? ESCAPE '~' LIMIT ?,?;");
    // The escape character given here must stay the one named in the ESCAPE clause.
    q.Text(CGisDataDB::FormatLikeExpr(name, L'~')).Int(start).Int(count);
    if (q.Next()) result = q.Row().GetColInt(0);
  } else {
    StoreStatement q(m_db, L"SELECT COUNT(*) FROM route WHERE name=? LIMIT ?,?;");
    q.Text(name).Int(start).Int(count);
    if (q.Next()) result = q.Row().GetColInt(0);
  }
  return result;
}

// Writes one row per point with its index as ord: three points get 0, 1 and 2. A waypoint used
// twice gets two rows. It opens no transaction itself; on false, rows already inserted remain
// until the caller rolls back.
bool CRoutePersistence::WriteMembers(int routeId, CRoute& route) {
  StoreStatement insert(m_db, L"INSERT INTO routePts(wpt_id, route_id, ord) VALUES(?,?,?);");
  for (unsigned i = 0; i < static_cast<unsigned>(route.GetWptCount()); ++i) {
    insert.Again().Int(route.GetWptID(i)).Int(routeId).Int(static_cast<int>(i));
    if (!insert.Run()) return false;
  }
  return true;
}

// Returns the new id, or -1 for a name already stored or any failed step. CRouteMgr::AddRoute
// lists its copy only for a result of 0 or more.
int CRoutePersistence::AddRoute(CRoute& route) {
  if (!m_db) return -1;
  const wchar_t* name = route.GetName();
  if (RouteExist(name)) return -1;
  if (!m_db->BeginTransaction()) return -1;
  bool ok = false;
  int64_t id = -1;
  try {
    StoreStatement q(m_db, L"INSERT INTO route(name,time) VALUES(?,0)");
    q.Text(name);
    // Above every id a route point refers to: the points of a route that
    // was lost never join the new one.
    if (CGisDataDB::RaiseIdSequence(*m_db, L"route", {L"routePts.route_id"}) && q.Run()) {
      // The id must be taken before WriteMembers runs, since its inserts into routePts change the
      // last inserted row id.
      id = m_db->GetLastInsertRowID();
      // Stored but not found by its id (a damaged table) is no save.
      ok = CGisDataDB::AddedRowFound(L"route", id) && WriteMembers(static_cast<int>(id), route) && m_db->Commit();
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    m_db->Rollback();
    return -1;
  }
  // Set only after the commit, so a failed save leaves the route with the id it had.
  route.SetId(static_cast<int>(id));
  return static_cast<int>(id);
}

// Replaces the stored memberships with the points the route holds now, so these must have been
// read first: a route fresh from GetRouteList has none. Returns 0 on success and -1 after a
// rollback.
int CRoutePersistence::UpdateRoute(CRoute& route) {
  if (!m_db || !m_db->BeginTransaction()) return -1;
  const int id = route.GetId();
  bool ok = false;
  try {
    StoreStatement update(m_db, L"UPDATE route SET name=? WHERE id=?;");
    update.Text(route.GetName()).Int(id);
    // Its lost points stay while the route counts them (see CRoute).
    StoreStatement clear(m_db,
                         route.GetLostPts() > 0
                             ? L"DELETE FROM routePts WHERE route_id=? AND wpt_id IN (SELECT id FROM wpt);"
                             : L"DELETE FROM routePts WHERE route_id=?;");
    clear.Int(id);
    // The old rows must be cleared before WriteMembers, or the new ones would be deleted with
    // them. The first step that fails skips the rest, the commit included.
    ok = update.Run() && clear.Run() && WriteMembers(id, route) && m_db->Commit();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    m_db->Rollback();
    return -1;
  }
  return 0;
}

// Runs both statements or neither, so a route is not removed while its memberships stay. A
// non-null id is bound to the first parameter of each; with null, the statements must take no
// parameters.
int CRoutePersistence::DeleteInTransaction(const wchar_t* first, const wchar_t* second, const int* id) {
  if (!m_db || !m_db->BeginTransaction()) return -1;
  bool ok = false;
  try {
    StoreStatement a(m_db, first);
    StoreStatement b(m_db, second);
    if (id) {
      a.Int(*id);
      b.Int(*id);
    }
    ok = a.Run() && b.Run() && m_db->Commit();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    m_db->Rollback();
    return -1;
  }
  return 0;
}

int CRoutePersistence::RemoveRoute(int routeId) {
  return DeleteInTransaction(L"DELETE FROM route WHERE id=?", L"DELETE FROM routePts WHERE route_id=?;",
                             &routeId);
}

int CRoutePersistence::DeleteAll() {
  return DeleteInTransaction(L"DELETE FROM route", L"DELETE FROM routePts", nullptr);
}

// ---- CRoutePersisCreator -------------------------------------------------------

CRoutePersisCreator* CRoutePersisCreator::s_instance = nullptr;

CRoutePersisCreator* CRoutePersisCreator::Instance() {
  if (!s_instance) s_instance = new CRoutePersisCreator;
  return s_instance;
}

void CRoutePersisCreator::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

// The creator owns the store, so the pointer CRouteMgr keeps is valid only until ReleaseInstance,
// which its destructor calls last.
CRoutePersisCreator::~CRoutePersisCreator() { delete m_store; }

IRoutePersistence* CRoutePersisCreator::CreatePersisObj(eDataManageType type) {
  // A second call destroys the store handed out before, so earlier pointers must no longer be
  // used. Types other than DATA_MANAGE_DB yield null, which CRouteMgr treats as having no store.
  delete m_store;
  m_store = type == DATA_MANAGE_DB ? new CRoutePersistence : nullptr;
  return m_store;
}
