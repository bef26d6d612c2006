/*
 * CRouteMgr.h — the route manager: the saved routes of the user database,
 * the changes the route screens and the navigation controller make to them,
 * which routes use a waypoint, and the automatic route names.  A route
 * without a name of its own is called after its first and last waypoint
 * ("Home-Lake"), with " (2)" … " (60)" appended while another route has the
 * name.
 *
 * Results of the route store pass through unchanged; no messages.  With
 * bReload 0 the cache follows a change only when the store accepted it.
 *
 * Memory: cached routes belong to the manager; the store to its factory.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_CROUTEMGR_H
#define NAVIGATION_CROUTEMGR_H

#include <string>
#include <vector>

#include "CGeoLine.h"
#include "CRoutePersistence.h"

class CRouteMgr {
 public:
  static CRouteMgr* Instance();
  static void ReleaseInstance();

  int GetCount() const { return static_cast<int>(m_cache.size()); }
  /* Null when index is not below the count. */
  CRoute* GetRoute(unsigned index);
  CRoute* operator[](unsigned index) { return GetRoute(index); }
  CRoute* GetMemoryRouteByID(int id);
  CRoute* GetMemoryRouteByName(std::wstring name);
  /* Reads every route (ids and names, no points). */
  void LoadAllRoutes();
  /* Reads the window of 100 routes around index. */
  void LoadRoutes(int index);
  /* Counts again and reads every route. */
  void Update();

  int GetRouteIDByName(const wchar_t* name);
  void GetRouteNamesByWptID(std::vector<std::wstring>& names, int wptId);
  void GetRouteIDsByWptID(std::vector<int>& ids, int wptId);
  int IsWptInRoute();
  int RouteExist(int id);
  int RouteExist(const wchar_t* name);
  void GetRouteDetailByID(int id, CRoute& route);
  /* Reads the route's points from the store in place of those it holds;
   * false (no points) when the engine heap cannot hold them all. */
  bool GetRoutePts(CRoute* route);
  void GetRouteDetailByName(const wchar_t* name, CRoute& route);
  int GetWptPtsCnt(int routeId);
  int GetRouteObjCount(wchar_t* name, int like, int count, int start);

  /* 1 when a saved route other than self (any when self is null) has this
   * name. */
  int IsNameExist(std::wstring name, CRoute* self);

  [[nodiscard]] int AddRoute(CRoute& route, int bReload);
  [[nodiscard]] int RemoveRoute(int id, int bReload);
  /* Gives an automatically named route the name of its present first and
   * last point, then stores it.  The cached copy follows; one the engine
   * heap cannot hold whole is left without points, to be read again. */
  [[nodiscard]] int UpdateRoute(CRoute& route, int bReload);
  [[nodiscard]] int DeleteAll();

  /* 1 for "New Route", the empty name and "A-B" or "A-B (k)" where A and B
   * are names of stored waypoints. */
  int IsNameAnalyzed(std::wstring& name);
  /* Replaces name by the automatic name of route when route has points and
   * name is automatic. */
  void SetAutoName(CRoute* route, std::wstring& name);
  /* "First-Last", or the route's own name without points, with " (k)"
   * appended (k = 2 … 60) while another route has it; at most 259
   * characters. */
  std::wstring GetRouteName(CRoute* route);

  /* Writes the cached routes with the points they hold as a GPX 1.1 file
   * at the device path: 1 on success and for an empty cache (no file then),
   * 0 on any failure, with an older file left as it was. */
  [[nodiscard]] int ExportToGPX(const std::wstring& path);

 private:
  CRouteMgr();
  ~CRouteMgr();
  CRouteMgr(const CRouteMgr&) = delete;
  CRouteMgr& operator=(const CRouteMgr&) = delete;

  void ClearCache();

  int m_total = 0;
  std::vector<CRoute*> m_cache;
  int m_start = 0;
  IRoutePersistence* m_store = nullptr;

  static CRouteMgr* s_instance;
};

#endif  // NAVIGATION_CROUTEMGR_H
