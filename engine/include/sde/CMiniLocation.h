/*
 * CMiniLocation.h — map matching, engine tool 2: each fix snapped to the
 * road network and, while a route is followed, checked against the route;
 * the matched road kept for other threads; smoothed positions for the map
 * view's slide; an anchor mode that holds the position still.
 *
 * Headings at this interface are compass bearings (degrees clockwise from
 * north, whole degrees on output); positions are map units (1e-5 degree);
 * fix times are seconds of any monotonic count.
 *
 * Threads and the navigation lock: fixes are matched on the GUI thread,
 * while the route worker installs a new route (SetNetworkRoute,
 * ClearNavMatchState and the guidance's install) on its own thread.  One
 * engine-wide recursive mutex, the navigation lock, serialises the two:
 * every entry point that reads or writes route state takes it inside, and
 * the worker holds it around a whole installation (CNavLock or
 * VL_Nav_Lock/VL_Nav_Unlock), so a fix sees the old route or the new one,
 * never half of each.  Never hold it around a route calculation.  Order:
 * the navigation lock before the holder's mutex, never the reverse.  The
 * matched-road holder has its own mutex, the only lock GetCurrentRouteCopy
 * takes, so the worker copies the matched road without waiting for a fix;
 * the holder's single-word getters read atomics.
 */
#ifndef SDE_CMINILOCATION_H
#define SDE_CMINILOCATION_H

#include <atomic>
#include <cstdint>

#include "sde/COSMutex.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CGIS_NetworkLoadForRPData;
class CGIS_NetworkRoute;
class CRoadMatcher;
class CRutObject;

/* Results of matching. */
enum tagENMATCHROAD { MATCH_NONE = 0, MATCH_ONROAD = 1, MATCH_NEARROUTE = 2, MATCH_OFFROUTE = 3 };
/* What a fix is matched to: the network, the network without the fix
 * filter and with a fixed radius, or the network and the active route. */
enum tagMATCHROAD { MATCHROAD_FREE = 0, MATCHROAD_TOLERANT = 1, MATCHROAD_ROUTE = 2 };
/* Match modes: 1 the anchor filter, anything else normal matching. */
enum tagEN_MATCHMODE { EN_MATCHMODE_NORMAL = 0, EN_MATCHMODE_ANCHOR = 1 };

/* The engine-wide navigation lock as a scope guard (recursive). */
class CNavLock {
 public:
  CNavLock();
  ~CNavLock();
  CNavLock(const CNavLock&) = delete;
  CNavLock& operator=(const CNavLock&) = delete;
};

/* The last match as other threads read it. */
class CMatchedRutHolder : public CMHeapObject {
 public:
  CMatchedRutHolder();
  ~CMatchedRutHolder();
  CMatchedRutHolder(const CMatchedRutHolder&) = delete;
  CMatchedRutHolder& operator=(const CMatchedRutHolder&) = delete;

  /* Replaces the road (taking ownership; the old one is deleted) and the
   * words with it, under the mutex. */
  void Set(CRutObject* road, int direction, short next, char level, int light, ST_GEO_PTXY lightAt);
  /* A deep copy of the road under the mutex, or null; the caller owns it. */
  CRutObject* CopyRoad();

  CRutObject* GetRoad() const { return m_pRoad.load(std::memory_order_acquire); }
  int GetDirection() const { return m_nDirection.load(std::memory_order_acquire); }
  short GetNextPoint() const { return m_nNext.load(std::memory_order_acquire); }
  char GetLevel() const { return m_nLevel.load(std::memory_order_acquire); }
  /* 1 and the light's position when there is a light ahead, else 0. */
  int GetLight(ST_GEO_PTXY& at);

 private:
  COSMutex m_mutex;
  std::atomic<CRutObject*> m_pRoad;
  std::atomic<int> m_nDirection;
  std::atomic<short> m_nNext;
  std::atomic<char> m_nLevel;
  std::atomic<int> m_nLight;
  ST_GEO_PTXY m_ptLight;  // under the mutex
};

class CMiniLocation : public IGIS_Tool {
 public:
  /* Smoothed positions: count, positions, bearings, the user pointer. */
  typedef void (*SmoothPointProc)(unsigned long count, const ST_GEO_PTXY* points, const double* headings,
                                  void* user);

  CMiniLocation();
  ~CMiniLocation() override;
  CMiniLocation(const CMiniLocation&) = delete;
  CMiniLocation& operator=(const CMiniLocation&) = delete;

  /* Matches one fix: the matched position and heading (bearing) out, the
   * result code back.  `hdop` is the accuracy figure. */
  tagENMATCHROAD MatchRoad(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, tagMATCHROAD type, double speed,
                           double& course, int64_t time, double altitude, float hdop);
  /* Switches to a road offered by GetOtherMatchRut. */
  tagENMATCHROAD ChangeRutReMatch(CRutObject* road, tagMATCHROAD type, ST_GEO_PTXY& position, double& course);
  /* Up to three roads beside the last match (owned by the tool until the
   * next call); 0 when a road object could not be made. */
  int GetOtherMatchRut(CRutObject* roads[3], int& count);
  /* Roads meeting at the node two roads share (CRoadMatcher::RoadsMeeting). */
  int RoadsMeeting(uint32_t a, uint32_t b);
  /* One position matched without history: the nearest road within 10 m
   * from the search manager's road query (engine tool 0), when there is
   * one, then the smoothing callback once with the position.  Without the
   * search manager: no road and no callback. */
  tagENMATCHROAD MatchOnePointForRut(ST_GEO_PTXY position);

  void SetNetworkRoute(CGIS_NetworkRoute* route);
  void ClearNavMatchState(int unused = 0);
  /* Installs `route` with the vehicle placed on its path segment `segment`
   * at `at` and reported on the route, keeping the roads and the history
   * of the matching so far (the vehicle drives on, back on a route it left
   * earlier); false, nothing changed, without such a segment. */
  bool ResumeRoute(CGIS_NetworkRoute* route, int segment, const ST_GEO_PTXY& at);
  void SetMatchMode(tagEN_MATCHMODE mode);
  /* A network directory to find blocks in, for tests and tools that hold
   * one; null (the product's case) makes the tool open its own on the map
   * data of engine tool 5 and open it again when the map data changes. */
  void SetNetworkDirectory(const CGIS_NetworkLoadForRPData* dir);

  tagENMATCHROAD GetMatchState() const { return static_cast<tagENMATCHROAD>(m_nMatchState.load()); }
  /* Metres from the last input to the last match; 10 without a match. */
  double GetMatchPrecision() const;
  CRutObject* GetCurrentRoute() const { return m_pHolder->GetRoad(); }
  CRutObject* GetCurrentRouteCopy() { return m_pHolder->CopyRoad(); }
  /* A copy (the caller's to delete) of the road nearest `at` that runs
   * along the bearing `course` there, and the way it is driven (1 along
   * its point order, 2 against it); null when the matcher's blocks hold
   * none within the search radius (at least 20 units).  For a route from
   * a vehicle the matcher still holds on a road it has turned off.  The
   * copy carries the road's type bits (GetRoadAttr; bit 0: a ring). */
  CRutObject* GetRoadAlongCopy(const ST_GEO_PTXY& at, double course, int& direction);
  int GetCarDirect() const { return m_pHolder->GetDirection(); }
  short GetCarRunNextPt() const { return m_pHolder->GetNextPoint(); }
  char GetCurRutLevel() const { return m_pHolder->GetLevel(); }
  int GetFrontTrafficLight(ST_GEO_PTXY& at) { return m_pHolder->GetLight(at); }
  /* The route position index of the last on-route match, −1 none. */
  int GetPathPtPos();
  int GetWrongDirect() const { return 0; }
  void SetSmoothPointUseProc(SmoothPointProc proc, void* user);

  static float HdopToAccuracy(float hdop) { return hdop * 4.0f; }
  static float AccuracyToHdop(float accuracy) { return accuracy * 0.25f; }

  /* The matcher state, for the tests. */
  CRoadMatcher* GetMatcher() const { return m_pMatcher; }

 private:
  void CalSmoothPoint(const ST_GEO_PTXY& from, const ST_GEO_PTXY& to, double h0, double h1);
  void CalUserProc(ST_GEO_PTXY position, double heading);
  void UpdateHolder();
  void Anchor(const ST_GEO_PTXY& fix, double course, ST_GEO_PTXY& out, double& heading);
  void EnsureDirectory();

  struct AnchorState {
    ST_GEO_PTXY anchor = {0, 0};
    double anchorHeading = 0;
    ST_GEO_PTXY candidate = {0, 0};
    double candidateHeading = 0;
  };

  CRoadMatcher* m_pMatcher;
  ST_GEO_PTXY m_ptLastInput = {0, 0};
  std::atomic<int> m_nMatchState{MATCH_NONE};
  int m_bLastTolerant = 0;
  CMatchedRutHolder* m_pHolder;
  CGIS_NetworkRoute* m_pRoute = nullptr;
  int m_nMatchMode = 0;
  AnchorState* m_pAnchor;
  int m_bLongGap = 0;
  int m_nLostFix = 0;
  SmoothPointProc m_pfnSmooth = nullptr;
  void* m_pSmoothUser = nullptr;
  // The directory the tool opened itself, and the data it was opened on.
  CGIS_NetworkLoadForRPData* m_pOwnDirectory = nullptr;
  const CGIS_NetworkLoadForRPData* m_pDirectory = nullptr;
  unsigned m_nGeneration = 0;
};

}  // namespace sde

/* The navigation lock for the navigation library (recursive). */
extern "C" {
void VL_Nav_Lock(void);
void VL_Nav_Unlock(void);
}

#endif  // SDE_CMINILOCATION_H
