/*
 * CRoadMatcher.h — the state of the map matcher and the work around each
 * fix: the fix filter that holds implausible or stationary fixes, the
 * heading estimate, the per-fix radii (search radius R, jump distance D,
 * candidate radius C) and the short history of matched fixes.
 *
 * Units: positions and distances in map units (1e-5 degree), compared as
 * given also against speeds in m/s; directions are mathematical angles
 * (degrees counter-clockwise from east), bearings only where said.  Fix
 * times are 64-bit seconds of any monotonic count; only differences are
 * used.
 *
 * Threads: one thread (the one that matches fixes) uses a matcher; the
 * owning tool serialises the others.
 */
#ifndef ROUTING_CROADMATCHER_H
#define ROUTING_CROADMATCHER_H

#include <cstdint>
#include <deque>
#include <map>
#include <queue>
#include <set>
#include <utility>
#include <vector>

#include "sde/CNetBlockCache.h"
#include "sde/GeoTypes.h"
#include "sde/_tagOUID.h"

namespace sde {

class CGIS_NetworkLoadForRPData;
class CGIS_NetworkRoute;
class CGIS_Pathpoint;
class CRutObject;


/* One matched fix. */
struct MatchHistoryEntry {
  ST_GEO_PTXY fix;
  ST_GEO_PTXY matched;
  double altitude;
  double course;   // the fix's course as passed in (bearing)
  double heading;  // the heading estimate of that fix (mathematical angle)
  int64_t time;
};

/* A road near the fix, scored: entries of the candidate map. */
struct MatchCandidate {
  CGIS_FeaRut* road;
  int direction;  // 1 along the point order, 2 against it
  int segment;    // the segment runs from point segment − 1 to point segment
  int angle;      // whole degrees between the segment's travel and the heading
  ST_GEO_PTXY projection;
};

class CRoadMatcher {
 public:
  static constexpr int kHistoryCapacity = 5;
  static constexpr double kUnknownHeading = -360.0;
  static constexpr int32_t kInvalidX = 181, kInvalidY = 91;
  /* A fix slower than kStandSpeed (m/s) within kStandReach units of the
   * last matched fix is a standing vehicle's: held. */
  static constexpr double kStandSpeed = 1.0, kStandReach = 30.0;

  explicit CRoadMatcher(CMapDataMng* mng = nullptr);
  ~CRoadMatcher();
  CRoadMatcher(const CRoadMatcher&) = delete;
  CRoadMatcher& operator=(const CRoadMatcher&) = delete;

  /* Forgets the history, the current road, the kept offset and the jumps. */
  void Reset();
  /* Forgets the route progress as well, then Reset. */
  void ClearNavState();

  /* 1 when the fix is held (out and course are the last match, as for a
   * standing vehicle's fix; for a fix that only moved across its course,
   * out is the last match moved on along the last heading by the speed and
   * the seconds since), 0 when it is to be matched.  May adjust *accuracy and reset the matcher. */
  int FilterFix(const ST_GEO_PTXY& fix, ST_GEO_PTXY& out, double speed, double& course, int64_t time,
                float* accuracy);
  /* The direction of travel (mathematical angle) from the fix course
   * (bearing), the speed and the history; kUnknownHeading when unknown. */
  double EstimateHeading(double course, double speed, const ST_GEO_PTXY& fix, int64_t time) const;
  double CalcSearchRadius(double accuracy, double speed) const;
  double CalcJumpDistance(double accuracy, double speed, double seconds) const;
  double CalcCandidateRadius(double jump, double search) const;

  void AddHistory(const ST_GEO_PTXY& fix, const ST_GEO_PTXY& matched, double speed, double course,
                  double outHeading, int64_t time, double altitude, float accuracy);
  /* Takes a position and heading on the current road as the last match. */
  void AdoptRoad(const ST_GEO_PTXY& position, double heading);

  ST_GEO_PTXY GetLastMatchedPoint() const;
  double GetLastHeading() const { return m_dLastHeading; }
  int64_t GetLastTime() const { return m_nLastTime; }

  /* Points from the cache must be dropped before their block is freed. */
  void DropBlock(uint32_t blockId);

  // Free matching on the road network.
  /* The network directory that finds the blocks around a fix (the route
   * calculation's; not owned). */
  void SetNetworkDirectory(const CGIS_NetworkLoadForRPData* dir) { m_pDirectory = dir; }
  int MatchFree(const ST_GEO_PTXY& fix, ST_GEO_PTXY& out, double speed, double& course, int64_t time,
                float* accuracy);
  bool LoadNetworkAround(const ST_GEO_PTXY& fix);
  void CollectCandidates(const ST_GEO_PTXY& fix);
  void ScoreCandidates(const ST_GEO_PTXY& fix, double speed);
  bool ProjectOnCurrentRoad(ST_GEO_PTXY& out, double& course, int ignoreAngle);
  /* Roads reachable from a node within `budget` metres: road id → the
   * direction it is left in (1, 2; 0 both). */
  void CollectReachableRoads(const CNetVtxForMatch* node, double budget, std::map<uint32_t, int>& set);
  bool GetOtherCandidates(CRutObject* roads[3], int& count);
  /* How many roads meet at the node roads `a` and `b` (ids: block | number
   * << 17) share, a node on a block border counted with the roads of both
   * its blocks; 0 when they share none or either is not cached. */
  int RoadsMeeting(uint32_t a, uint32_t b) const;
  CGIS_FeaRut* GetNearestCandidate(double limit) const;
  /* The road of the cached blocks nearest `at` (a segment within `reach`
   * units) that runs along the bearing `course` within kAlongAngle degrees,
   * a one-way road only its way; `direction` gets the way it is driven (1
   * along its point order, 2 against it).  Null when none does. */
  static constexpr int kAlongAngle = 45;
  const CGIS_FeaRut* RoadAlong(const ST_GEO_PTXY& at, double course, double reach, int& direction,
                              uint32_t* attr = nullptr) const;

  // Matching against the active route.
  int MatchOnRoute(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, double fixCourse, double curCourse,
                   double& course, const CGIS_NetworkRoute* route, float* accuracy);
  bool LocateRoadOnRoute(const CGIS_NetworkRoute* route);
  /* The route state of a vehicle on `route`'s path segment `segment` at
   * `at` (the history and the current road stay); false without that
   * segment. */
  bool PlaceOnRoute(const CGIS_NetworkRoute* route, int segment, const ST_GEO_PTXY& at);
  /* Before route matching first placed the vehicle on the route, a fix
   * free matching cannot place yet (it has no history of its own on a new
   * route) within the search radius (at least 20 units) of a segment of the
   * route's next kJoinStretch units (from its start, or from where the last
   * such fix was placed) that runs along its course, moving at kJoinSpeed
   * or more, or, slower, of the route's first road before any fix was
   * placed: the vehicle is there, on the route's road.  1 when placed
   * (matched and course set, the route position there), else 0. */
  int JoinRouteAtStart(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, double speed, double fixCourse, double& course,
                       const CGIS_NetworkRoute* route);
  static constexpr double kJoinSpeed = 1.0, kJoinStretch = 250.0;
  /* The current road := the route's road at path point k (a guidance
   * node's road nearest the fix, or the way point's road); false when it is
   * not in the block cache, the current road then kept. */
  bool TakeRouteRoad(CGIS_Pathpoint* const* points, int k, const ST_GEO_PTXY& fix);
  /* Whether `road` runs along the route segment from `a` to `b` (both
   * within 3 units of it) and may be driven that way. */
  bool CarriesSegment(const CGIS_FeaRut* road, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) const;
  /* The first segment of the path points from `from` on (the segment k runs
   * from point k to k + 1) that passes within 3 units of `at` along the
   * bearing `course` (within the first angle limit); −1 when none does
   * before an intermediate way point. */
  int LaterStretchAlong(CGIS_Pathpoint* const* points, int n, int from, const ST_GEO_PTXY& at, double course) const;
  bool PickNearestRoad(int count, const _tagOUID* ids, const ST_GEO_PTXY& point);
  bool SetCurrentRoad(uint32_t breadth, uint32_t number);
  /* The direction code of a road: 0 both ways, 1 along the point order, 2
   * against it. */
  int DirectionCode(const CGIS_FeaRut* road) const;

  // 1-33: the matcher's state.
  ST_GEO_PTXY m_ptLastQuery = {0, 0};
  CNetBlockCache m_cache;
  uint8_t m_bTolerant = 0;
  double m_dSearchRadius = 0;  // R
  double m_dJumpDist = 20.0;   // D
  double m_dQueryRadius = 0;
  double m_dCandRadius = 0;  // C
  std::vector<CGIS_FeaRut*> m_candRoads;
  std::vector<double> m_candDists;
  double m_dEndCheckDist = 0;
  double m_dPredicted = 0;
  int m_nAngle1 = 30, m_nAngle2 = 50;
  std::map<double, MatchCandidate> m_candMap;
  CGIS_FeaRut* m_pCurRoad = nullptr;
  double m_dMatchDist = 0;
  int32_t m_nDirection = 0;
  int16_t m_nSegment = -1;
  std::vector<CRutObject*> m_others;
  std::deque<MatchHistoryEntry> m_history;
  int32_t m_nHistoryCapacity = kHistoryCapacity;
  int64_t m_nLastTime = 0;
  double m_dLastSpeed = 0;
  int32_t m_nCurBreadth = -1, m_nCurRoad = -1;
  double m_dLastHeading = 0;  // bearing
  float m_fAccuracy = 99.9f;
  double m_dToFirst = 0, m_dToLast = 0;
  ST_GEO_PTXY m_offset = {0, 0};
  uint8_t m_bJunctionPending = 0;
  double m_dHeading = kUnknownHeading;
  int32_t m_nOffRoad = 0, m_nMismatch = 0, m_nJunctionWait = 0;
  double m_dSlowSpeed = 11.0 / 3.6, m_dFastSpeed = 7.0;
  int32_t m_nRouteNode = -1, m_nRoutePos = -1;
  ST_GEO_PTXY m_ptLastOnRoute = {kInvalidX, kInvalidY};
  int32_t m_nWrongDir = 0, m_nRouteRoad = 0, m_nJumps = 0;
  // The route position was set by JoinRouteAtStart only so far.
  uint8_t m_bJoinedOnly = 0;
  double m_dRadiusFactor = 20.0;
  // Kept per matcher: the accuracy-growth and offset-update counters.
  int32_t m_nGrowth = 0, m_nOffsetUpdates = 0;
  // The course of the last fix held for moving across it (-1 none): a next
  // fix turned the same way shows a turn, not noise.
  double m_dHeldCourse = -1;

 private:
  void FreeOthers();
  // The nodes the walk has still to leave, with the budget left at each,
  // the most first.
  struct WalkStep {
    double budget;
    const CNetVtxForMatch* node;
    bool operator<(const WalkStep& o) const { return budget < o.budget; }
  };
  using WalkQueue = std::priority_queue<WalkStep>;
  void Reach(const CNetVtxForMatch* node, double budget, std::map<uint32_t, int>& set, WalkQueue& open);
  bool Enter(uint32_t id, int way, double length, const CNetVtxForMatch* far, bool allowed, double budget,
             std::map<uint32_t, int>& set, WalkQueue& open);
  int UpdateOffset(const ST_GEO_PTXY& out, const ST_GEO_PTXY& fix, float* accuracy);
  const CNetVtxForMatch* NodeOf(uint32_t id) const;

  const CGIS_NetworkLoadForRPData* m_pDirectory = nullptr;
};

/* Plane distance of two positions in map units. */
double MatchDist(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b);
/* Bearing ↔ mathematical angle: (450 − value) truncated, modulo 360. */
double MatchToBearing(double angle);
double MatchToAngle(double bearing);

}  // namespace sde

#endif  // ROUTING_CROADMATCHER_H
