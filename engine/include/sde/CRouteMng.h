/*
 * CRouteMng.h — engine tool 1, the route calculation: the calculation
 * settings, the road network directory, the network container and the
 * road cache, and the current route (not owned).  The navigation library's
 * route worker makes way points through it, attaches the settings to its
 * route, makes the route current and calls CalcRoute on its own thread;
 * the map-data refresh closes and reopens the network around a change of
 * map data (StopUseMap / StartUseMap, registered as the tool's refresh
 * hooks).  The factory is registered with the controller when the library
 * loads.
 *
 * CalcRoute projects the way points, searches every leg (CRouteLegSearch)
 * for one preference or, for a two-way-point route with the multi-route
 * plan flag, all four, assembles the points of every leg
 * (CRoutePathBuilder), and hands them with the summary to the route's path
 * slots, whose turn lists it then builds.  Modes 1 and 2 calculate again
 * from a new start (the vehicle position): the way points become the new
 * start and the marks ahead of the guidance's voice position; mode 2
 * first puts the roads of the path ahead, up to the detour distance, in
 * the detour avoid set.
 *
 * Errors of CalcRoute: 1 an exception, 2 no road network, 4 a section that
 * cannot be read, 5 memory, 7 no route, 8 a way point far from every road,
 * 10 bad route or arguments, 11 stopped; the turn list may add its own.
 * When the tool is not usable (between StopUseMap and StartUseMap)
 * CalcRoute returns 0 at once and leaves the error alone.
 *
 * Threads: CalcRoute on the route worker; CalcStop from any thread;
 * StopUseMap / StartUseMap from the map-data refresh.  The stop, busy and
 * usable flags are atomics: CalcRoute clears the stop flag, then marks
 * itself busy, then checks "usable"; StopUseMap clears "usable", then stops
 * a busy calculation, so one of the two always sees the other.
 * StartUseMap replaces the network only once no calculation runs.  What a
 * calculation reads from the guidance and writes to a route that may be
 * installed on the matcher and the guidance is gathered in two short
 * sections without search work (WriteRouteBeforeSearch,
 * WriteRouteAfterSearch), each under the navigation lock (CNavLock).
 */
#ifndef SDE_CROUTEMNG_H
#define SDE_CROUTEMNG_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CRouteLegSearch.h"
#include "sde/IGIS_Tool.h"
#include "sde/vector.h"

namespace sde {

class CMapDataMng;
class CGIS_NetworkLoadForRPData;
class CGIS_NetworkMainDataContainer;
class CGIS_NetworkPathInfo;
class CGIS_NetworkRoadCache;
class CGIS_NetworkRoute;
class CGIS_WayPoint;
class IMemoryMng;

/* A holder of an optional memory manager and buffer for the network,
 * released after every calculation. */
class CMemoryDispatchForNetworkV2 : public CMHeapObject {
 public:
  CMemoryDispatchForNetworkV2() : m_pMemory(nullptr), m_pBuffer(nullptr), m_nSize(0) {}
  ~CMemoryDispatchForNetworkV2() { Release(); }
  CMemoryDispatchForNetworkV2(const CMemoryDispatchForNetworkV2&) = delete;
  CMemoryDispatchForNetworkV2& operator=(const CMemoryDispatchForNetworkV2&) = delete;

  /* Takes the manager and the buffer (engine heap); either may be null. */
  void Set(IMemoryMng* memory, void* buffer, size_t size);
  IMemoryMng* GetMemory() const { return m_pMemory; }
  void* GetBuffer() const { return m_pBuffer; }
  void Release();

 private:
  IMemoryMng* m_pMemory;
  void* m_pBuffer;
  size_t m_nSize;
};

class CRouteMng : public IGIS_Tool {
 public:
  enum { CALC_ROUTE = 0, CALC_FROM_POSITION = 1, CALC_DETOUR = 2 };

  /* Opens the network of `mng` (see IsNetworkLoaded). */
  explicit CRouteMng(CMapDataMng* mng);
  ~CRouteMng() override;
  CRouteMng(const CRouteMng&) = delete;
  CRouteMng& operator=(const CRouteMng&) = delete;

  /* A new way point on the engine heap (null when memory runs out). */
  CGIS_WayPoint* CreateWayPoint();
  void DeleteWayPoint(CGIS_WayPoint* wp);

  /* Mode 0 the current route's way points; 1 again from `wp`; 2 a detour
   * from `wp`.  1 when the paths were calculated. */
  int CalcRoute(int mode, CGIS_WayPoint* wp, EnSysErrorCode& error);
  /* Ends a running calculation with error 11. */
  void CalcStop();
  void StopUseMap();
  void StartUseMap();
  int IsBusy() const { return m_bBusy.load(); }
  int IsUsable() const { return m_bUsable.load(); }

  /* Adds the roads of the active path before turn `turn` to the route
   * avoid set; 0 without a route or for a turn beyond the list. */
  int AddAvoidRoadBeforeTurn(int turn);

  CGIS_NetworkPathInfo* GetNetworkPathInfo() const { return m_pSettings; }
  CGIS_NetworkRoute* GetCurRoute() const { return m_pRoute; }
  void SetCurRoute(CGIS_NetworkRoute* route) { m_pRoute = route; }
  CMemoryDispatchForNetworkV2* GetMemoryDispatchForNetwork() const { return m_pDispatch; }
  CGIS_NetworkLoadForRPData* GetLordForRPData() const { return m_pLoader; }
  CGIS_NetworkMainDataContainer* GetCalcData() const { return m_pContainer; }
  int IsNetworkLoaded() const;

  void AddMallocMem(void* block, int size);
  void DecMallocMem(void* block, int size);
  int GetCalSumMem() const { return m_nMemory; }
  int GetPeakMem() const { return m_nPeakMemory; }
  int MakePassBreathData(int a, int b, int c);

  /* The roads the search found for preference `pref` in the last
   * successful calculation, every leg in travel order (before shortcut
   * expansion); empty for a preference not calculated. */
  const vector<ST_LEG_ROAD>& GetRoadList(int pref) const { return m_roads[pref & 3]; }

  /* The stop flag shared by the tool and the path search. */
  static std::atomic<int>& StopFlag();

 private:
  struct Result {
    vector<CGIS_Pathpoint*> points;
    vector<ST_LEG_ROAD> roads;
    ST_PATH_INFO info;
    CGIS_Pathpoint** array;
    int wanted;
  };

  int Calculate(CGIS_NetworkRoute* route, Result (&results)[4], EnSysErrorCode& error);
  int CalculateLegs(CGIS_NetworkRoute* route, Result (&results)[4], EnSysErrorCode& error);
  /* Modes 1 and 2, before the search: reads the guidance's position,
   * marks the detour (mode 2), rebuilds the way points and releases the
   * route's paths.  No search work. */
  int WriteRouteBeforeSearch(CGIS_NetworkRoute* route, int mode, CGIS_WayPoint* wp, EnSysErrorCode& error);
  /* After the search: path points and summaries into the slots, turn
   * lists, effective flags and the active slot.  No search work. */
  int WriteRouteAfterSearch(CGIS_NetworkRoute* route, tagENROUTEPREFERENCE pref, Result (&results)[4],
                            EnSysErrorCode& error);
  int MarkDetour(CGIS_NetworkRoute* route, int from);
  int RebuildWayPoints(CGIS_NetworkRoute* route, CGIS_WayPoint* wp, int from);
  void ReleaseNetwork();
  void MakeNetwork();

  CGIS_NetworkPathInfo* m_pSettings;
  CGIS_NetworkRoute* m_pRoute;
  CMemoryDispatchForNetworkV2* m_pDispatch;
  CGIS_NetworkLoadForRPData* m_pLoader;
  CGIS_NetworkMainDataContainer* m_pContainer;
  CGIS_NetworkRoadCache* m_pCache;
  std::atomic<int> m_bUsable;
  std::atomic<int> m_bBusy;
  int m_nMemory;
  int m_nPeakMemory;
  CMapDataMng* m_pMapData;
  vector<ST_LEG_ROAD> m_roads[4];
};

}  // namespace sde

#endif  // SDE_CROUTEMNG_H
