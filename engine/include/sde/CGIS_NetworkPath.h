/*
 * CGIS_NetworkPath.h — one calculated path of a route (one of its four
 * slots): the path points, the turn list, the effective flag, the
 * preference it was calculated with, the path summary and the memory pool
 * all of them come from.
 *
 * The route calculation fills the slot and marks it effective; guidance,
 * matching and the map view read it.  The point and turn arrays and
 * everything they point to live in the path's pool and are handed back to
 * it when the path data is released.  Lengths in metres.  The object lives
 * on the engine heap.
 *
 * Threads: no lock; written by the route calculation, read by guidance
 * once installed.
 */
#ifndef SDE_CGIS_NETWORKPATH_H
#define SDE_CGIS_NETWORKPATH_H

#include <cstdint>

#include "sde/CGIS_Pathpoint.h"
#include "sde/EngineHeap.h"
#include "sde/IGIS_Tool.h"
#include "sde/RouteTypes.h"

namespace sde {

class CGIS_NetworkPath;

/* Path summary: lengths in metres, the time value, the traffic lights. */
struct ST_PATH_INFO {
  int32_t nLength;
  int32_t nMainLength;   // on roads of class 0 and 1
  int32_t nOtherLength;  // on the other roads
  int32_t nTime;
  int32_t nLights;
};

/* Builds the turn list of a path: an array of entries from the path's pool
 * and their count.  Returns 1 with at least one entry; 0 otherwise, with
 * error 5 when the pool ran out. */
typedef int (*PFN_BUILD_TURN_LIST)(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count,
                                   EnSysErrorCode& error);

class CGIS_NetworkPath : public CMHeapObject {
 public:
  CGIS_NetworkPath();
  /* Releases the path data, then deletes the pool. */
  virtual ~CGIS_NetworkPath();
  CGIS_NetworkPath(const CGIS_NetworkPath&) = delete;
  CGIS_NetworkPath& operator=(const CGIS_NetworkPath&) = delete;

  /* The pool, made on the first call (null when memory runs out). */
  CPathMemoryManage* GetPathMemoryManage();

  /* Arrays from the pool; the path takes them as they are. */
  void SetPathPoint(CGIS_Pathpoint** points, int count) {
    m_pPoints = points;
    m_nPoints = count;
  }
  CGIS_Pathpoint** GetPathPointList() const { return m_pPoints; }
  int GetPathPointCount() const { return m_nPoints; }
  void SetTurnInfo(ST_TURN_INFO** turns, int count) {
    m_pTurns = turns;
    m_nTurns = count;
  }
  ST_TURN_INFO** GetTurnInfoList() const { return m_pTurns; }
  int GetTurnInfoCount() const { return m_nTurns; }

  void SetPathEffective(int effective) { m_bEffective = effective; }
  int GetPathEffective() const { return m_bEffective; }
  void SetPathType(tagENROUTEPREFERENCE type) { m_enType = type; }
  tagENROUTEPREFERENCE GetPathType() const { return m_enType; }
  void SetPathInfo(const ST_PATH_INFO& info) { m_info = info; }
  ST_PATH_INFO* GetPathInfo() { return &m_info; }

  /* Builds and stores the turn list (texts from the map data set's
   * "data.v1").  1 when at least one entry was built; 0 with no entry (the
   * error untouched), 0 with error 5 when the pool cannot supply the
   * list. */
  int CalcuatePathTurnList(EnSysErrorCode& error);
  /* Installs a builder in place of the engine's own (null restores it);
   * for tests. */
  static void SetTurnListBuilder(PFN_BUILD_TURN_LIST builder);

  /* Hands both arrays back to the pool and empties it; clears the
   * effective flag, both counts and the summary. */
  void ReleasePathData();

 protected:
  void ReleasePathPoint();
  void ReleaseTurnInfo();

 private:
  CPathMemoryManage* m_pMemory;
  CGIS_Pathpoint** m_pPoints;
  int32_t m_nPoints;
  ST_TURN_INFO** m_pTurns;
  int32_t m_nTurns;
  int32_t m_bEffective;
  tagENROUTEPREFERENCE m_enType;
  ST_PATH_INFO m_info;
};

}  // namespace sde

#endif  // SDE_CGIS_NETWORKPATH_H
