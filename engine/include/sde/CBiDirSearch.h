/*
 * CBiDirSearch.h — the search of one path of a route leg: two label-setting
 * searches over the road network, one forward from the start's seeds along
 * the direction of travel, one backward from the destination's seeds
 * against it, meeting on the search nodes they share (one per road and
 * driving direction).  Hierarchical: the search runs with minimum level 0,
 * 1, … 4; a side that has seen enough roads of higher levels (or has gone
 * far enough) stops for that level, and the next level stops expanding the
 * roads of the lower one while keeping every label already set.
 *
 * The open lists are binary heaps keyed by (cost, insertion number), so
 * among equal costs the earlier node comes first, as in a sorted list.
 * Meeting totals are summed in 32 bits from saturated 28-bit costs, so a
 * saturated path ranks after every unsaturated one.
 *
 * Errors: 4 a section could not be read, 5 storage exhausted, 7 no route
 * (an open list ran empty without a meeting), 11 stopped.
 *
 * Threads: the route worker's; the stop flag may be set from any thread.
 */
#ifndef SDE_CBIDIRSEARCH_H
#define SDE_CBIDIRSEARCH_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/IGIS_Tool.h"
#include "sde/RoadCost.h"
#include "sde/vector.h"

namespace sde {

class CGIS_NetworkPathInfo;
class CGIS_NetworkRoadCache;

/* Limits of one minimum level: a side is saturated once its count of
 * higher-level roads exceeds nMaxCount, or reaches nMinCount after more
 * than nMinExpand expansions with its last road beyond nMinRadius. */
struct ST_LEVEL_LIMIT {
  uint32_t nMinCount;
  uint32_t nMaxCount;
  uint32_t nMinRadius;  // 1e-5 degree
  uint32_t nMinExpand;
};

/* The five limits for a preference; `normal` is the settings' normal-leg
 * flag, `avoidToll` avoid switch 0. */
void GetLevelLimits(int pref, int normal, int avoidToll, ST_LEVEL_LIMIT (&limits)[5]);

class CBiDirSearch {
 public:
  enum { SIDE_BACKWARD = 0, SIDE_FORWARD = 1 };

  CBiDirSearch(CGIS_NetworkMainDataContainer* container, CGIS_NetworkPathInfo* settings, ST_SEARCH_COST* cost,
               const std::atomic<int>* stop);
  CBiDirSearch(const CBiDirSearch&) = delete;
  CBiDirSearch& operator=(const CBiDirSearch&) = delete;

  /* Puts an open seed (filled by the caller) on a side's open list; the
   * first seed of a side is the other side's target.  0 when storage
   * runs out. */
  int AddSeed(int side, ST_SEARCH_NODE* node, ST_GEO_PTXY exitPosition);
  /* Where the vehicle the route is made for sets out (its first leg from
   * the vehicle's road): the steps near it are costed for its way. */
  void SetOrigin(const ST_GEO_PTXY& at) {
    m_ptOrigin = at;
    m_bOrigin = 1;
  }
  /* For a route made for a driver on his own way (the settings' own-way
   * surcharge set): plans the way he drives on from `seed` (his road and
   * direction), the road that turns least at each node, up to
   * kOwnWayReach metres, measured on the roads' shapes in `shapes`: a
   * step that leaves that way pays the surcharge, no other step does. */
  void PlanOwnWay(const ST_SEARCH_NODE& seed, CGIS_NetworkRoadCache* shapes);
  /* Runs minimum levels 0–4.  1 when a path was found (GetForwardEnd,
   * GetBackwardEnd); 0 with `error` set, or 0 without one when level 4
   * ended with both sides saturated. */
  int Search(EnSysErrorCode& error);

  /* This side's search node of a road and exit bit (made on first
   * request; null with error 5 when storage runs out). */
  static ST_SEARCH_NODE* GetSideNode(CGIS_NetworkMainDataContainer* container, int side, int block, int road,
                                     unsigned exitBit, EnSysErrorCode& error);

  /* This side's search node when it was made already, else null. */
  static ST_SEARCH_NODE* FindSideNode(const CGIS_NetworkMainDataContainer* container, int side, int block, int road,
                                      unsigned exitBit);

  ST_SEARCH_NODE* GetForwardEnd() const { return m_pForwardEnd; }
  ST_SEARCH_NODE* GetBackwardEnd() const { return m_pBackwardEnd; }
  uint32_t GetBestCost() const { return m_nBest; }
  int HasMeeting() const { return m_bMeeting; }
  /* Open lists kept as sorted lists (insertion before the first entry of
   * strictly higher cost) in place of the heaps, for searches set up after
   * the call; for tests that hold the two to the same paths. */
  static void SetSortedOpenList(int sorted);

  /* Expansions over all levels, both sides. */
  long GetExpansionCount() const { return m_nTotalExpansions; }
  /* Target of a side: the position of the other side's first seed. */
  ST_GEO_PTXY GetTarget(int side) const { return m_ptSeed[side ? 0 : 1]; }

 private:
  struct HeapEntry {
    uint32_t cost;
    uint32_t order;
    ST_SEARCH_NODE* node;
  };
  enum Step { STEP_GO_ON, STEP_FOUND, STEP_ERROR };

  int Push(int side, ST_SEARCH_NODE* node);
  ST_SEARCH_NODE* Pop(int side);
  void Remove(int side, ST_SEARCH_NODE* node);
  void SiftUp(vector<HeapEntry>& heap, size_t at);
  void SiftDown(vector<HeapEntry>& heap, size_t at);
  bool Less(const HeapEntry& a, const HeapEntry& b) const {
    return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
  }

  int RunLevel(int level, EnSysErrorCode& error);
  Step Expand(int side, int& higher, ST_GEO_PTXY& reached, EnSysErrorCode& error);
  /* 1 when the node was opened or lowered. */
  int Relax(int side, ST_SEARCH_NODE* from, const ST_NET_RUT& fromRoad, const ST_NET_VTX& node,
            uint16_t entry, ST_SEARCH_NODE* next, const ST_NET_RUT& nextRoad, EnSysErrorCode& error);
  /* A move of side `side` from x over `node` by `entry` onto road (block,
   * number): joins the other side's label of that road when there is one,
   * and relaxes this side's when `relaxRoad` (that road, loaded) is given.
   * 0 on error. */
  int Visit(int side, ST_SEARCH_NODE* x, const ST_NET_RUT& road, const ST_NET_VTX& node, uint16_t entry,
            int block, int number, const ST_NET_RUT* relaxRoad, int& relaxed, EnSysErrorCode& error);
  int Meet(int side, ST_SEARCH_NODE* from, const ST_NET_RUT& fromRoad, const ST_NET_VTX& node, uint16_t entry,
           ST_SEARCH_NODE* other, EnSysErrorCode& error);
  /* One node of the driver's own way: the road he comes in on and the one
   * he drives on by, with the metres from where he sets out. */
  struct OwnWayNode {
    uint32_t node;
    uint32_t in;
    uint32_t out;
    double along;
  };
  /* Fills the step's own-way fields from the plan. */
  void MarkOwnWay(ST_COST_STEP& step) const;
  int Saturated(const ST_LEVEL_LIMIT& limit, long expansions, int higher, ST_GEO_PTXY reached,
                int side) const;

  int m_nHighestRank;
  ST_LEVEL_LIMIT m_limits[5];
  ST_SEARCH_COST* m_pCost;
  CGIS_NetworkMainDataContainer* m_pContainer;
  CGIS_NetworkPathInfo* m_pSettings;
  const std::atomic<int>* m_pStop;
  ST_SEARCH_NODE m_join;  // the join node of the best meeting
  uint32_t m_nBest;
  int m_bMeeting;
  uint32_t m_nLastCost[2];
  vector<HeapEntry> m_open[2];
  uint32_t m_nOrder;
  ST_GEO_PTXY m_ptSeed[2];
  ST_GEO_PTXY m_ptOrigin{0, 0};
  int m_bOrigin = 0;
  std::vector<OwnWayNode> m_ownWay;
  int m_bSeeded[2];
  ST_SEARCH_NODE* m_pForwardEnd;
  ST_SEARCH_NODE* m_pBackwardEnd;
  long m_nTotalExpansions;
  int m_bSortedList;
  static std::atomic<int> s_bSortedList;
};

}  // namespace sde

#endif  // SDE_CBIDIRSEARCH_H
