/*
 * CRoutePersistence.h — the route store: saved routes (CRoute) as one row of
 * table route (id, name) and one row of routePts per route point, which
 * names a waypoint row of wpt by id and the point's place in the route.  A
 * route holds no copy of its points: they are read back by joining the
 * three tables.  The factory CRoutePersisCreator makes and owns the store
 * of the route manager.
 *
 * Results: 0 success, the new id for an insert, −1 for a failure or a name
 * taken.  Adding, updating and removing a route, and removing all of them,
 * each run in one transaction: a route is stored with all its points or not
 * at all, and a failure rolls everything back.  Without a connection
 * nothing runs and the failure values come back.
 *
 * A membership whose waypoint no longer exists (lost with a damaged file's
 * rows) drops out of every join (the route reads one point fewer) and is
 * counted as the route's lost point (CRoute::GetLostPts); GetRouteIDsByWptID
 * still reports it.  An update keeps it while the route counts lost points.
 * New ids go above every id a membership names (CGisDataDB::RaiseIdSequence), so
 * a lost waypoint's or route's id is never given to a new one.
 *
 * Memory: routes and waypoints put into the caller's vectors and routes
 * belong to the caller (a route owns its points).
 *
 * Threads: GUI thread; the connection is shared with the waypoint and alarm
 * stores.
 */
#ifndef NAVIGATION_CROUTEPERSISTENCE_H
#define NAVIGATION_CROUTEPERSISTENCE_H

#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CWptPersistence.h"

class IRoutePersistence {
 public:
  virtual ~IRoutePersistence() = default;
  virtual void GetRouteList(std::vector<CRoute*>& list, int count, int start) = 0;
  virtual int GetCount() = 0;
  virtual int GetWptPtsCnt(int routeId) = 0;
  [[nodiscard]] virtual int AddRoute(CRoute& route) = 0;
  [[nodiscard]] virtual int RemoveRoute(int routeId) = 0;
  virtual void GetRouteDetailByID(int routeId, CRoute& route) = 0;
  virtual bool GetRoutePts(CRoute* route) = 0;
  virtual void GetRouteDetailByName(const wchar_t* name, CRoute& route) = 0;
  virtual void GetRouteNamesByWptID(std::vector<std::wstring>& names, int wptId) = 0;
  virtual void GetRouteIDsByWptID(std::vector<int>& ids, int wptId) = 0;
  virtual int IsWptInRoute() = 0;
  virtual int RouteExist(const wchar_t* name) = 0;
  virtual int RouteExist(int routeId) = 0;
  virtual int GetRouteIDByName(const wchar_t* name) = 0;
  [[nodiscard]] virtual int UpdateRoute(CRoute& route) = 0;
  virtual int GetRouteObjCount(wchar_t* name, int like, int count, int start) = 0;
  [[nodiscard]] virtual int DeleteAll() = 0;
};

class CRoutePersistence : public IRoutePersistence {
 public:
  CRoutePersistence();
  ~CRoutePersistence() override = default;

  /* Appends a new route (id and name, no points) per row, count rows (−1:
   * all) from row start, in the table's order; the list ends early at a
   * route the engine heap cannot hold with its name. */
  void GetRouteList(std::vector<CRoute*>& list, int count, int start) override;
  int GetCount() override;
  /* Membership rows of the route (dangling ones included). */
  int GetWptPtsCnt(int routeId) override;
  /* Stores the route and its memberships in one transaction and gives the
   * route its new id: the id, or −1 (name taken, or any statement failed:
   * nothing stored). */
  [[nodiscard]] int AddRoute(CRoute& route) override;
  /* Deletes the route row and its memberships together; the waypoints stay.
   * 0 or −1. */
  [[nodiscard]] int RemoveRoute(int routeId) override;
  /* Appends the route's points to those route already holds; id and name
   * are left.  Nothing when no route has the id. */
  void GetRouteDetailByID(int routeId, CRoute& route) override;
  /* Replaces route's points with those stored for its id; false, and no
   * points, when the engine heap cannot hold them all. */
  bool GetRoutePts(CRoute* route) override;
  /* Sets id and name of the route of that name and appends its points;
   * nothing when none has it. */
  void GetRouteDetailByName(const wchar_t* name, CRoute& route) override;
  /* Appends the name of every existing route that has the waypoint. */
  void GetRouteNamesByWptID(std::vector<std::wstring>& names, int wptId) override;
  /* Appends every route id with a membership row for the waypoint. */
  void GetRouteIDsByWptID(std::vector<int>& ids, int wptId) override;
  /* 1 when any route has any point, else 0. */
  int IsWptInRoute() override;
  int RouteExist(const wchar_t* name) override;
  int RouteExist(int routeId) override;
  /* −1 when none. */
  int GetRouteIDByName(const wchar_t* name) override;
  /* Writes the name and rewrites every membership in the route's order from
   * 0, in one transaction.  0 or −1 (nothing changed). */
  [[nodiscard]] int UpdateRoute(CRoute& route) override;
  /* Routes whose name equals name (like 0) or contains it (like ≠ 0), all
   * routes for a null or empty name; a start above 0 gives 0 (the count is
   * one row). */
  int GetRouteObjCount(wchar_t* name, int like, int count, int start) override;
  /* Deletes every route and every membership together.  0 or −1. */
  [[nodiscard]] int DeleteAll() override;

 private:
  /* Appends the waypoints of the route with that id, in their order; all
   * or none: a route the engine heap cannot hold whole is left as it was
   * (false), never shown, followed or saved as a part of itself. */
  bool AppendPoints(int routeId, CRoute& route);
  /* Writes the memberships of route under routeId; false on any failure. */
  [[nodiscard]] bool WriteMembers(int routeId, CRoute& route);
  /* Runs two deletions in one transaction.  0 or −1. */
  [[nodiscard]] int DeleteInTransaction(const wchar_t* first, const wchar_t* second, const int* id);

  CWptPersistence m_wptStore;
  CSqliteDB* m_db;
};

class CRoutePersisCreator {
 public:
  static CRoutePersisCreator* Instance();
  static void ReleaseInstance();
  /* Destroys the store made before, then makes a CRoutePersistence for type
   * 1 (none for others); the factory owns it. */
  IRoutePersistence* CreatePersisObj(eDataManageType type);

 private:
  CRoutePersisCreator() = default;
  ~CRoutePersisCreator();

  IRoutePersistence* m_store = nullptr;
  static CRoutePersisCreator* s_instance;
};

#endif  // NAVIGATION_CROUTEPERSISTENCE_H
