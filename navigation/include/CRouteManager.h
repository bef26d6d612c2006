/*
 * CRouteManager.h — the road-route manager: the way points of the route
 * to calculate, the engine route feature made from them, the route
 * calculation on a worker thread of its own (one per calculation), the
 * installed route and the way points still ahead, and re-routing from a
 * position after the route was left.
 *
 * Completion: the worker never calls the navigator.  When it ends it puts
 * {calculation number, route feature, result} into the completion queue
 * and posts a private message to a hidden window the manager made on the
 * GUI thread, whose procedure hands the queued completions, in order, to
 * the end callback of the caller registered at that moment.  A completion
 * nobody takes has its route feature deleted (uninstalled from the matcher
 * and the guidance first).  A start that finds a worker asks it to stop,
 * waits for it to end and handles its completion before it makes the new
 * route, so a stopped calculation's failure can never clear the next
 * route.  A worker that does not end within the wait is kept: no new
 * calculation starts beside it, and the destructor waits for it.
 *
 * Result of a calculation: low 16 bits 1 for a route, 0 for a failure;
 * high 16 bits 1 when the failure was the engine's error 8 (a way point
 * far from every road).
 *
 * Threads: everything on the GUI thread except the worker's calculation;
 * the calculating flag of CRoadNaviState and the stop request are
 * atomics.
 */
#ifndef NAVIGATION_CROUTEMANAGER_H
#define NAVIGATION_CROUTEMANAGER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Types.h"
#include "sde/GeoTypes.h"
#include "sde/RouteTypes.h"

namespace sde {
class CGIS_FeatureRoute;
}
class CGeoLine;

/* One way point of the route to calculate; zero-filled, copied whole. */
struct tag_ST_WAYPOINT {
  wchar_t name[128];  // at most 127 characters and a 0
  sde::ST_GEO_PTXY position;
  int kind;  // 0 start, 1 destination, 2 intermediate

  tag_ST_WAYPOINT();
  /* Copies at most 127 characters of text (null: empty). */
  void SetName(const wchar_t* text);
};

typedef void (*PFN_ROUTE_CAL_START)(void* caller);
typedef void (*PFN_ROUTE_CAL_END)(void* caller, sde::CGIS_FeatureRoute* route, uint32_t result);

class CRouteManager {
 public:
  /* Waits in milliseconds: the start gate, a stopped worker at a new
   * start, a running worker at StopCalRoute. */
  static constexpr int kGateWaitMs = 5000;
  static constexpr int kStartWaitMs = 10000;
  static constexpr int kStopWaitMs = 1000;
  /* Tests shorten the start and stop waits; <= 0 restores them. */
  static void SetWorkerWaits(int startMs, int stopMs);

  /* Made on first use (on the GUI thread); registers its release with the
   * module hub and installs the browse view's route provider. */
  static CRouteManager* Instance();
  static void ReleaseInstance();
  /* Null when not made. */
  static CRouteManager* Peek();

  void SetCalCaller(void* caller) { m_pCaller = caller; }
  void* GetCalCaller() const { return m_pCaller; }
  void SetCalRouteStartProc(PFN_ROUTE_CAL_START proc) { m_pfnStart = proc; }
  void SetCalRouteEndProc(PFN_ROUTE_CAL_END proc) { m_pfnEnd = proc; }

  void ClearWaypointList();
  /* Appends a copy; the first one becomes the start.  1. */
  int AddtWaypoint2List(const tag_ST_WAYPOINT& wp);
  /* The line's points from index on; nothing for an index outside it. */
  void AddLine2List(CGeoLine* line, int index);
  const std::vector<tag_ST_WAYPOINT*>& GetWaypointList() const { return m_waypoints; }
  int GetWayPointCount() const { return static_cast<int>(m_waypoints.size()); }
  const std::vector<tag_ST_WAYPOINT*>& GetLeftPtList() const { return m_left; }
  /* Drops the first left point (it stays a way point). */
  void DropFirstLeftPoint();

  /* 1 when a worker was started; 0 when no calculation could start (no
   * engine tools, fewer than two way points, the gate or an old worker
   * still busy). */
  int StartCalRoute();
  /* Re-route from position: passed intermediate points are removed and
   * the start moves there. */
  int ContinueCalRoute(const sde::ST_GEO_PTXY& position);
  /* Only while the engine calculates: asks it to stop and waits a little. */
  void StopCalRoute();
  /* The route feature of the way points, or null. */
  sde::CGIS_FeatureRoute* CreateRoute();
  /* The worker's work; 1 for a calculated route. */
  int CalculateRoute(sde::CGIS_FeatureRoute* route, sde::tagENROUTEPREFERENCE preference);

  /* Hands the queued completions to the end callback (GUI thread). */
  void HandleCompletions();

  void SetCurrentRoute(sde::CGIS_FeatureRoute* route);
  sde::CGIS_FeatureRoute* GetCurrentRoute() const { return m_pCurRoute; }
  /* The route left at a re-route, kept (neither shown nor guided) while
   * the vehicle may come back onto it; null when none is kept. */
  sde::CGIS_FeatureRoute* GetPreviousRoute() const { return m_pPrevRoute; }
  /* The current route becomes the kept one (a route kept before is
   * deleted); there is no current route after. */
  void KeepCurrentRoute();
  /* The kept route becomes the current one again and the current one is
   * deleted; false, nothing changed, without a kept route. */
  bool TakeBackPreviousRoute();
  /* Deletes the kept route. */
  void DropPreviousRoute();
  void SetCalRoute(sde::CGIS_FeatureRoute* route) { m_pCalRoute = route; }
  sde::CGIS_FeatureRoute* GetCalRoute() const { return m_pCalRoute; }
  int GetCalculateTimeSpot();
  void SetRouteCalCondition(sde::tagENROUTEPREFERENCE preference) { m_preference = preference; }
  sde::tagENROUTEPREFERENCE GetRouteCalCondition() const { return m_preference; }
  void SetAbnormalCal(int on) { m_abnormal = on; }
  int GetAbnormalCal() const { return m_abnormal; }
  /* Index in the navigated saved route of the point navigated to; −1. */
  int GetNaviTo();
  int GetRouteCounter() const { return m_routeCounter; }
  /* A worker has been started and not yet joined. */
  bool HasWorker() const { return m_worker.joinable(); }
  /* 1 while the engine calculates. */
  int IsCalculating() const { return !m_calcFinished.load(); }

 private:
  struct Completion {
    unsigned number;
    sde::CGIS_FeatureRoute* route;
    uint32_t result;
  };

  CRouteManager();
  ~CRouteManager();
  CRouteManager(const CRouteManager&) = delete;
  CRouteManager& operator=(const CRouteManager&) = delete;

  int LaunchCalculation();
  /* Stops and waits for the worker (at most waitMs; <0 without limit);
   * true when none is left. */
  bool EndWorker(int waitMs);
  void Complete(sde::CGIS_FeatureRoute* route, uint32_t result);
  void DropCompletion(const Completion& c);
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::atomic<int> m_stopRequest;
  int m_routeCounter;
  std::vector<tag_ST_WAYPOINT*> m_waypoints;
  sde::CGIS_FeatureRoute* m_pCalRoute;
  sde::CGIS_FeatureRoute* m_pCurRoute;
  sde::CGIS_FeatureRoute* m_pPrevRoute = nullptr;
  sde::tagENROUTEPREFERENCE m_preference;
  std::vector<tag_ST_WAYPOINT*> m_left;
  int m_abnormal;
  std::atomic<int> m_calcFinished;
  std::mutex m_gateMutex;
  std::condition_variable m_gateFree;
  bool m_gateTaken;
  std::atomic<std::thread::id> m_gateOwner;
  PFN_ROUTE_CAL_START m_pfnStart;
  PFN_ROUTE_CAL_END m_pfnEnd;
  void* m_pCaller;

  std::thread m_worker;
  std::mutex m_mutex;  // guards the queue and the worker's end
  std::condition_variable m_ended;
  bool m_workerEnded;
  std::deque<Completion> m_queue;
  unsigned m_calcNumber;
  HWND m_hwnd;
  // The completion being handed to the caller, and whether the caller
  // deleted its route meanwhile.
  sde::CGIS_FeatureRoute* m_pHandled;
  bool m_handledGone;

  static CRouteManager* s_pSelf;
  static int s_startWaitMs;
  static int s_stopWaitMs;
};

#endif  // NAVIGATION_CROUTEMANAGER_H
