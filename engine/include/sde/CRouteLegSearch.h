/*
 * CRouteLegSearch.h — one leg of a route calculation: the projection of
 * the way points onto roads, the leg's set-up (normal-leg flag, same-road
 * test), the seeds of both search sides (the partial first and last road,
 * the direction penalty of the vehicle's current road) and the path search
 * of CBiDirSearch, leaving the path as its ordered list of roads.
 *
 * A path's road list is written in travel order; each road carries the end
 * at which the vehicle leaves it (1 its start node, 0 its end node).
 *
 * Way points on the same one-way road with the destination behind the
 * start run a real search that leaves the road and comes back to it (each
 * side labels its own seeds, so they never join on the road itself).
 *
 * Errors: those of CBiDirSearch, and 8 when no road lies within 12800 units
 * of a way point, 10 for a way point without a road.
 *
 * Threads: the route worker's.
 */
#ifndef SDE_CROUTELEGSEARCH_H
#define SDE_CROUTELEGSEARCH_H

#include <atomic>
#include <cstdint>

#include "sde/CBiDirSearch.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/IGIS_Tool.h"
#include "sde/vector.h"

namespace sde {

class CGIS_NetworkPathInfo;
class CGIS_NetworkRoadCache;
class CGIS_NetworkLoadForRPData;
class CGIS_WayPoint;

/* One road of a path in travel order.  The road and attribute words are
 * those of its search node (layout in CGIS_NetworkMainDataContainer.h),
 * with the fields that tell how a road was entered (border, turn type,
 * column, extra units, connection bits 9–13, traffic light, node flag 12)
 * describing the junction before this road even where the backward side
 * found it. */
struct ST_LEG_ROAD {
  uint32_t nId;    // block | number << 17
  uint32_t nExit;  // 1: the vehicle leaves the road at its start node
  uint32_t nRoadWord;
  uint32_t nAttr;
};

struct ST_LEG_PATH {
  vector<ST_LEG_ROAD> roads;
  uint32_t nCost;  // the search's meeting total (the seeds' cost on one road)
  int bSameRoad;   // both way points on one road, no search was needed
  long nExpansions;
};

struct ST_PATH_INFO;

/* Adds a leg to a path summary: every road's length to the total and to
 * the class 0–1 or the other sum, length × 10 / base weight of its class
 * to the time value, 5 more and one light for a traffic light at its
 * entry, and the turn penalty of its entry.  `driven`, when given, holds
 * the metres driven on each road (CRoutePathBuilder::GetDriven), used in
 * place of the roads' whole lengths and rounded once for the leg. */
void AddPathSummary(const ST_LEG_PATH& path, ST_PATH_INFO& info, const double* driven = nullptr);

class CRouteLegSearch {
 public:
  CRouteLegSearch(CGIS_NetworkLoadForRPData* loader, CGIS_NetworkMainDataContainer* container,
                  CGIS_NetworkRoadCache* cache);
  CRouteLegSearch(const CRouteLegSearch&) = delete;
  CRouteLegSearch& operator=(const CRouteLegSearch&) = delete;

  /* Fills the way point's road fields: its given road when it has one,
   * else the nearest road found in squares of half-width 50, 100, … 12800
   * units.  0 with `error` set otherwise. */
  int ProjectWayPoint(CGIS_WayPoint* wp, CGIS_NetworkPathInfo* settings, EnSysErrorCode& error);

  /* A way point's place on a road: what ProjectWayPoint writes into it. */
  struct Projection {
    uint32_t id;
    int segment;
    ST_GEO_PTXY foot;
    uint32_t toEnd;
    double metres;  // from the way point's position to the foot
  };
  /* After a ProjectWayPoint that took the nearest road: every road as near
   * as that one (within a metre, as at a junction), the one taken first;
   * empty after the other methods. */
  const vector<Projection>& GetEquallyNear() const { return m_equallyNear; }
  /* Puts the way point on one of those roads (with the road's name). */
  int ApplyProjection(CGIS_WayPoint* wp, const Projection& at, EnSysErrorCode& error);

  /* The path from `from` to `to` under the settings' preference (both way
   * points projected).  Sets the settings' normal-leg flag.  The search
   * nodes live in the route pools: the caller resets them afterwards. */
  int SearchPath(CGIS_WayPoint* from, CGIS_WayPoint* to, CGIS_NetworkPathInfo* settings,
                 const std::atomic<int>* stop, ST_LEG_PATH& path, EnSysErrorCode& error);

 private:
  struct Seed {
    ST_SEARCH_NODE* node;
    ST_GEO_PTXY exit;
  };
  /* The seeds of a way point's side; a way point on an inner link has its
   * seeds carried over the junction (CarrySeeds).  `met` is the other
   * side's node when the carried seeds reached it. */
  int MakeSeeds(CGIS_WayPoint* wp, int side, CGIS_NetworkPathInfo* settings, vector<Seed>& seeds,
                ST_SEARCH_NODE*& met, EnSysErrorCode& error);
  int CarrySeeds(int side, vector<Seed>& seeds, ST_SEARCH_NODE*& met, EnSysErrorCode& error);
  /* The road list from the end of the forward chain and the end of the
   * backward chain (which stands for the same road and is skipped). */
  int Chains(const ST_SEARCH_NODE* forwardEnd, const ST_SEARCH_NODE* backwardEnd, ST_LEG_PATH& path,
             EnSysErrorCode& error);
  int ProjectOnRoad(CGIS_WayPoint* wp, uint32_t id, const ST_GEO_PTXY* pts, int n, int tol, double& best,
                    const wchar_t* name);

  CGIS_NetworkLoadForRPData* m_pLoader;
  CGIS_NetworkMainDataContainer* m_pContainer;
  CGIS_NetworkRoadCache* m_pCache;
  int m_bSearchNeeded;
  int m_bSameRoad;
  vector<Projection> m_equallyNear;
  int m_bCollect = 0;  // ProjectOnRoad records the roads near the best
};

}  // namespace sde

#endif  // SDE_CROUTELEGSEARCH_H
