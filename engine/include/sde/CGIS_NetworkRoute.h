/*
 * CGIS_NetworkRoute.h — a route: the way points the user asked for, the
 * calculation settings attached to it, four path slots (one per route
 * preference) of which one is active, the route state and a copy of the
 * start way point.  Also the route text file (write and read over a C
 * stream the caller opens).
 *
 * The navigation library fills way points and settings and sets the state;
 * the route calculation fills the slots; guidance, map matching and the map
 * views read the active path.  The route owns its way points and its
 * paths; the settings belong to the routing tool.  Lives on the engine
 * heap, normally inside a CGIS_FeatureRoute.
 *
 * Route text file (8-bit text, code page 936, one item a line, "\n"):
 *
 *   cartype=0            vehicle type of the settings
 *   caltype=1            route preference of the settings
 *   waypoint_count=2     N, then N lines " x,y"
 *    847500,4710300
 *    952100,4725000
 *   pathpointnode_count=1   M guidance nodes of the active path, " x, y"
 *    900000, 4711000
 *   turn_count=1         T, then 4 × T text lines per entry:
 *   Landstrasse          road name, far, mid and near text (empty line
 *   ...                  when absent; at most 259 bytes a line)
 *
 * Threads: no lock; the route is handed between threads by its users.
 */
#ifndef SDE_CGIS_NETWORKROUTE_H
#define SDE_CGIS_NETWORKROUTE_H

#include <cstdint>

#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/EngineHeap.h"
#include "sde/RouteTypes.h"

namespace sde {

class CGIS_NetworkPathInfo;

class CGIS_NetworkRoute : public CMHeapObject {
 public:
  /* Bytes of a text line of the route file, the line feed excluded. */
  static const int kMaxFileText = 259;
  /* Counts the route-file reader accepts. */
  static const int kMaxFileWayPoints = 1000;
  static const int kMaxFileNodes = 1000000;

  CGIS_NetworkRoute();
  /* Deletes the paths, every way point and the way-point array. */
  virtual ~CGIS_NetworkRoute();
  CGIS_NetworkRoute(const CGIS_NetworkRoute&) = delete;
  CGIS_NetworkRoute& operator=(const CGIS_NetworkRoute&) = delete;

  CGIS_NetworkPathInfo* GetNetworkPathInfo() const { return m_pPathInfo; }
  void SetNetworkPathInfo(CGIS_NetworkPathInfo* info) { m_pPathInfo = info; }

  CGIS_WayPoint** GetWayPointList() const { return m_pWayPoints; }
  int GetWayPointCount() const { return m_nWpCount; }
  int GetWayPointCapacity() const { return m_nWpCapacity; }
  /* Appends and takes ownership; a full array grows by two entries.
   * 0 for null or when the array cannot grow (the caller keeps the way
   * point then); else 1. */
  int AddWayPoint(CGIS_WayPoint* wp);
  /* Deletes every way point; the capacity stays. */
  void RemoveAllWp();
  /* Copies position, type, name and road identifier of wp (null ignored). */
  void SetStartWp(const CGIS_WayPoint* wp);
  CGIS_WayPoint* GetStartWp() { return &m_startWp; }

  void SetNWRouteState(int state) { m_byState = static_cast<uint8_t>(state); }
  int GetNWRouteState() const { return m_byState; }

  /* The four slots (null when they could not be made). */
  CGIS_NetworkPath* GetNetworkALLPath() const { return m_pPaths; }
  /* The active slot, or null. */
  CGIS_NetworkPath* GetNetworkPath() const { return m_pPaths ? &m_pPaths[m_enActive] : nullptr; }
  tagENROUTEPREFERENCE GetActivePath() const { return m_enActive; }
  void SetActivePath(tagENROUTEPREFERENCE pref);
  /* Slots whose effective flag is set. */
  int GetNetworkPathCount() const;
  /* When all four slots are effective: releases the other three, makes
   * `pref` active and returns 1.  Otherwise returns 0 and changes nothing. */
  int ActivePath(tagENROUTEPREFERENCE pref);
  /* Releases the data of every effective slot; 1. */
  int ReleaseAllPath();

  /* 1 when both routes have the same way points and the same guidance
   * nodes (positions) along their active paths. */
  static int IsSamePathPoint(CGIS_NetworkRoute* a, CGIS_NetworkRoute* b);
  /* 1 when both routes have the same way points and turn lists whose texts
   * agree wherever both entries have one. */
  static int IsSameTurnInfo(CGIS_NetworkRoute* a, CGIS_NetworkRoute* b);

  /* Writes the route text file from the start of `file` (a FILE* open for
   * writing).  1, or 0 for null arguments, a route without settings or a
   * stream error. */
  static int WriteNetworkRouteToFile(void* file, CGIS_NetworkRoute* route);
  /* Reads a route text file from the start of `file` (a FILE* open for
   * reading) into a route with settings and no calculated path: appends
   * the way points and stores the nodes and the turn list in the active
   * path.  1 when the whole file was read; 0 otherwise, with the route
   * unchanged (damaged or short file, counts beyond the limits, lines that
   * do not parse, no memory). */
  static int LoadNetworkRouteFromFile(void* file, CGIS_NetworkRoute* route);

 private:
  CGIS_NetworkPathInfo* m_pPathInfo;
  CGIS_WayPoint** m_pWayPoints;
  int32_t m_nWpCapacity;
  int32_t m_nWpCount;
  uint8_t m_byState;
  CGIS_NetworkPath* m_pPaths;
  tagENROUTEPREFERENCE m_enActive;
  CGIS_WayPoint m_startWp;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKROUTE_H
