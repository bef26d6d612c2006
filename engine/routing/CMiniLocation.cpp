/*
 * CMiniLocation.cpp — map matching, engine tool 2.
 */
#include "sde/CMiniLocation.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "routing/CRoadMatcher.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CMapDataMng.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/MatchAngle.h"
#include "search/manager/CQueryMng.h"

namespace sde {

namespace {

// The one mutex behind CNavLock and the VL_Nav_* entry points, shared by the map-matching and
// guidance tools. It is recursive because a thread that already holds it through VL_Nav_Lock may
// call tool methods that lock it again. As a function-local static it exists from its first use,
// whatever order the globals are built in.
std::recursive_mutex& NavMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

IGIS_Tool* CreateMiniLocation(CSDEControler*) { return new CMiniLocation; }

// Building g_registrar during static initialisation hands the factory to CSDEControler, so the
// controller can create the tool without naming its class.
struct MiniLocationRegistrar {
  MiniLocationRegistrar() { CSDEControler::RegisterToolFactory(EN_TOOL_LOCATION, CreateMiniLocation); }
};
const MiniLocationRegistrar g_registrar;

const ST_GEO_PTXY kNoLight = {0, 0};
/* The one-shot match's road search radius, in metres (the road query's unit). */
const double kOnePointRadius = 10.0;

}  // namespace

CNavLock::CNavLock() { NavMutex().lock(); }
CNavLock::~CNavLock() { NavMutex().unlock(); }

/* ---- Holder ------------------------------------------------------------- */

CMatchedRutHolder::CMatchedRutHolder()
    : m_pRoad(nullptr), m_nDirection(0), m_nNext(-1), m_nLevel(static_cast<char>(255)), m_nLight(0),
      m_ptLight(kNoLight) {}

CMatchedRutHolder::~CMatchedRutHolder() {
  CRutObject* road = m_pRoad.exchange(nullptr);
  if (road) CRutObject::DeleteRutObj(road);
}

// Takes ownership of road, which may be null to empty the holder, and deletes the road held
// before. Pass a fresh object: handing back the one already held would delete it while it stays
// published.
void CMatchedRutHolder::Set(CRutObject* road, int direction, short next, char level, int light, ST_GEO_PTXY at) {
  m_mutex.Lock();
  CRutObject* old = m_pRoad.exchange(road, std::memory_order_acq_rel);
  m_nDirection.store(direction, std::memory_order_release);
  m_nNext.store(next, std::memory_order_release);
  m_nLevel.store(level, std::memory_order_release);
  m_nLight.store(light, std::memory_order_release);
  m_ptLight = at;
  // Deleted with the mutex still held. CopyRoad clones under the same mutex, so it cannot be
  // reading the old road at this point.
  if (old) CRutObject::DeleteRutObj(old);
  m_mutex.Unlock();
}

// The caller owns the returned clone, which stays valid when a later Set replaces the held road.
// Null means no road is held.
CRutObject* CMatchedRutHolder::CopyRoad() {
  m_mutex.Lock();
  CRutObject* road = m_pRoad.load(std::memory_order_acquire);
  CRutObject* copy = road ? road->Clone() : nullptr;
  m_mutex.Unlock();
  return copy;
}

// Reads flag and position under one lock so both come from the same Set. Without a light, at is
// left as the caller passed it.
int CMatchedRutHolder::GetLight(ST_GEO_PTXY& at) {
  m_mutex.Lock();
  const int light = m_nLight.load();
  if (light) at = m_ptLight;
  m_mutex.Unlock();
  return light;
}

/* ---- Tool --------------------------------------------------------------- */

CMiniLocation::CMiniLocation()
    : m_pMatcher(new CRoadMatcher()), m_pHolder(new CMatchedRutHolder), m_pAnchor(new AnchorState) {}

// The directory given to SetNetworkDirectory and the route are borrowed, so neither is deleted
// here.
CMiniLocation::~CMiniLocation() {
  delete m_pMatcher;
  delete m_pHolder;
  delete m_pAnchor;
  delete m_pOwnDirectory;
}

// A directory given here takes precedence over the tool's own. Null falls back to the own one,
// which may still be null until EnsureDirectory opens it on the next fix.
void CMiniLocation::SetNetworkDirectory(const CGIS_NetworkLoadForRPData* dir) {
  CNavLock lock;
  m_pDirectory = dir;
  m_pMatcher->SetNetworkDirectory(dir ? dir : m_pOwnDirectory);
}

void CMiniLocation::EnsureDirectory() {
  if (m_pDirectory) return;
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* mng = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  if (!mng) return;
  // Reopened when the map data changed; the cached blocks belong to the old data.
  if (m_pOwnDirectory && m_nGeneration == mng->GetDataGeneration()) return;
  m_pMatcher->m_cache.Clear();
  delete m_pOwnDirectory;
  m_pOwnDirectory = new CGIS_NetworkLoadForRPData(mng);
  m_nGeneration = mng->GetDataGeneration();
  // A failed load leaves the pointer null, which defeats the generation check above, so the next
  // fix tries to open the data again.
  if (m_pOwnDirectory && !m_pOwnDirectory->IsLoaded()) {
    delete m_pOwnDirectory;
    m_pOwnDirectory = nullptr;
  }
  m_pMatcher->SetNetworkDirectory(m_pOwnDirectory);
}

void CMiniLocation::SetNetworkRoute(CGIS_NetworkRoute* route) {
  CNavLock lock;
  m_pRoute = route;
}

void CMiniLocation::ClearNavMatchState(int) {
  CNavLock lock;
  m_pMatcher->ClearNavState();
}

// Nothing changes unless the matcher can place the position on the route. On success the long-gap
// flag and lost-fix count restart, so an earlier loss cannot count against the resumed route.
bool CMiniLocation::ResumeRoute(CGIS_NetworkRoute* route, int segment, const ST_GEO_PTXY& at) {
  CNavLock lock;
  if (!m_pMatcher->PlaceOnRoute(route, segment, at)) return false;
  m_pRoute = route;
  m_bLongGap = 0;
  m_nLostFix = 0;
  m_nMatchState.store(MATCH_ONROAD);
  return true;
}

void CMiniLocation::SetMatchMode(tagEN_MATCHMODE mode) {
  CNavLock lock;
  m_nMatchMode = mode;
  // Cleared before UpdateHolder, so that what is published reflects the matcher's state after the
  // clearing.
  m_pMatcher->ClearNavState();
  UpdateHolder();
}

int CMiniLocation::GetPathPtPos() {
  CNavLock lock;
  return m_pMatcher->m_nRoutePos;
}

void CMiniLocation::SetSmoothPointUseProc(SmoothPointProc proc, void* user) {
  CNavLock lock;
  m_pfnSmooth = proc;
  m_pSmoothUser = proc ? user : nullptr;
}

// Distance between the last raw fix and its matched point, or a flat 10.0 while nothing is
// matched.
double CMiniLocation::GetMatchPrecision() const {
  if (m_nMatchState.load() == MATCH_NONE) return 10.0;
  const ST_GEO_PTXY m = m_pMatcher->GetLastMatchedPoint();
  return CalcDist(m_ptLastInput.x, m_ptLastInput.y, m.x, m.y);
}

// Sends the callback four points at quarter steps: from itself is left out and the last one is to.
// Headings turn the short way and are not wrapped back: 350 to 10 gives dh 20 and headings 355,
// 360, 365, 370.
void CMiniLocation::CalSmoothPoint(const ST_GEO_PTXY& from, const ST_GEO_PTXY& to, double h0, double h1) {
  double dh = h1 - h0;
  if (dh > 180)
    dh -= 360;
  else if (dh < -180)
    dh += 360;
  ST_GEO_PTXY pts[4];
  double headings[4];
  for (int i = 1; i <= 4; ++i) {
    // The difference is taken in double so it cannot overflow 32 bits, and adding 0.5 rounds
    // non-negative coordinates: 100 to 110 gives 103, 105, 108, 110.
    pts[i - 1].x = static_cast<int32_t>(from.x + i * (static_cast<double>(to.x) - from.x) / 4 + 0.5);
    pts[i - 1].y = static_cast<int32_t>(from.y + i * (static_cast<double>(to.y) - from.y) / 4 + 0.5);
    headings[i - 1] = h0 + i * dh / 4;
  }
  if (m_pfnSmooth) m_pfnSmooth(4, pts, headings, m_pSmoothUser);
}

void CMiniLocation::CalUserProc(ST_GEO_PTXY position, double heading) {
  if (m_pfnSmooth) m_pfnSmooth(1, &position, &heading, m_pSmoothUser);
}

// Steadies the position by moving only to a place that a second fix supports. With the anchor at
// (100,100), a fix at (110,100) becomes the candidate and (100,100) is returned. If (111,100)
// follows, it is 11 from the anchor and 1 from the candidate, so the anchor moves to (110,100). If
// the next fix returns to (100,100), the jump is dropped. A point at (0,0) counts as unset.
void CMiniLocation::Anchor(const ST_GEO_PTXY& fix, double course, ST_GEO_PTXY& out, double& heading) {
  AnchorState& a = *m_pAnchor;
  if (a.anchor.x == 0 && a.anchor.y == 0) {
    a.anchor = fix;
    a.anchorHeading = course;
  } else {
    if (a.candidate.x != 0 || a.candidate.y != 0) {
      const int64_t dA = std::llabs(int64_t{a.anchor.x} - fix.x) + std::llabs(int64_t{a.anchor.y} - fix.y);
      const int64_t dC = std::llabs(int64_t{a.candidate.x} - fix.x) + std::llabs(int64_t{a.candidate.y} - fix.y);
      if (dA > 2 && dA > dC) {
        a.anchor = a.candidate;
        a.anchorHeading = a.candidateHeading;
      }
    }
    a.candidate = fix;
    a.candidateHeading = course;
  }
  out = a.anchor;
  heading = a.anchorHeading;
}

// Publishes the matcher's current road with its direction, segment, level and any traffic light at
// the end being driven towards. It runs after each change of match so that the holder agrees with
// the matcher; with no current road it publishes null.
void CMiniLocation::UpdateHolder() {
  CRoadMatcher& m = *m_pMatcher;
  CGIS_FeaRut* cur = m.m_pCurRoad;
  CRutObject* road = cur ? cur->ToRutObject() : nullptr;
  int light = 0;
  ST_GEO_PTXY at = kNoLight;
  char level = static_cast<char>(255);
  if (cur) {
    const CNetRutForMatch* net = m.m_cache.GetNetRoad(cur->GetBreadthID(), cur->GetRutNumber());
    if (net) level = static_cast<char>(net->GetRutLevel());
    if (net && (m.m_nDirection == 1 || m.m_nDirection == 2) && !(net->GetRutAttr() & 0x10)) {
      // Direction 1 heads for the end vertex and 2 for the start vertex. The ID packs two numbers,
      // the low 17 bits and the rest: 0x60005 splits into 5 and 3.
      const uint32_t ahead = m.m_nDirection == 1 ? net->GetEndVtxIDValue() : net->GetStartVtxIDValue();
      const CNetVtxForMatch* node = m.m_cache.GetNode(ahead & 0x1FFFFu, ahead >> 17);
      if (node) {
        const CNetVtxForMatch* flags = node;
        // A substitute node supplies only the flags; the published light position remains that of
        // the road's own end node.
        if (node->GetFlags() & CNetVtxForMatch::FLAG_SUBSTITUTE) {
          const uint32_t sub = node->GetSubstituteID();
          flags = m.m_cache.GetNode(sub & 0x1FFFFu, sub >> 17);
        }
        if (flags && (flags->GetFlags() & CNetVtxForMatch::FLAG_LIGHT)) {
          light = 1;
          at = node->GetPosition();
        }
      }
    }
  }
  m_pHolder->Set(road, cur ? m.m_nDirection : 0, cur ? m.m_nSegment : -1, level, light, at);
}

// Matches one fix; matched and course are outputs, and course also brings in the measured heading.
// The fix is filtered, matched to the roads, then to the route if the type asks for it. The holder
// and the smoothing callback are updated before the result is returned.
tagENMATCHROAD CMiniLocation::MatchRoad(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, tagMATCHROAD type,
                                        double speed, double& course, int64_t time, double altitude, float hdop) {
  CNavLock lock;
  // Anchor mode bypasses the matcher, the holder and the callback.
  if (m_nMatchMode == EN_MATCHMODE_ANCHOR) {
    Anchor(fix, course, matched, course);
    return MATCH_ONROAD;
  }
  EnsureDirectory();
  CRoadMatcher& m = *m_pMatcher;
  // A gap counts only after a fix of the same drive: the first fixes after a
  // start or a new route have no earlier fix to be late after.
  if (type == MATCHROAD_ROUTE && !m.m_history.empty() && time - m.GetLastTime() > 60) m_bLongGap = 1;
  matched = fix;
  const int tolerant = type == MATCHROAD_TOLERANT ? 1 : 0;
  // Fixes gathered under the other tolerance setting must not influence this one, so the matcher
  // restarts on a switch.
  if (tolerant != m_bLastTolerant) m.Reset();
  m.m_bTolerant = static_cast<uint8_t>(tolerant);
  m_bLastTolerant = tolerant;
  // Kept because the free match may overwrite course, while route matching and the history need
  // the heading as measured.
  const double fixCourse = course;
  m_ptLastInput = fix;
  float accuracy = hdop;
  int result;
  if (!tolerant && m.FilterFix(fix, matched, speed, course, time, &accuracy)) {
    // Held: the previous match stands, but an off-route report is not repeated.
    result = m_nMatchState.load() == MATCH_OFFROUTE ? MATCH_NEARROUTE : m_nMatchState.load();
    m_nMatchState.store(result);
  } else {
    // The route is tried only once a road has been found. When none is found, a MATCHROAD_ROUTE
    // call may still join the route at its start.
    result = m.MatchFree(fix, matched, speed, course, time, &accuracy);
    if (type != MATCHROAD_FREE && result == MATCH_ONROAD)
      result = m.MatchOnRoute(fix, matched, fixCourse, course, course, m_pRoute, &accuracy);
    else if (type == MATCHROAD_ROUTE && result == MATCH_NONE)
      result = m.JoinRouteAtStart(fix, matched, speed, fixCourse, course, m_pRoute);
    if (!(result == MATCH_NONE && static_cast<int>(course) == 0 && speed < 3.0))
      CalSmoothPoint(m.GetLastMatchedPoint(), matched, m.GetLastHeading(), course);
    m.AddHistory(fix, matched, speed, fixCourse, course, time, altitude, accuracy);
    m_nMatchState.store(result);
  }
  UpdateHolder();
  if (!m_pHolder->GetRoad()) {
    // Nothing matched: a road right under the fix still names where we are.
    CGIS_FeaRut* near = m.GetNearestCandidate(10.0);
    CRutObject* road = near ? near->ToRutObject() : nullptr;
    if (road) {
      const ST_GEO_PTXY* pts = near->GetPtList();
      const int n = near->GetPtNum();
      const double a = n > 1 ? MatchLineAngle(pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y) : 0.0;
      int direction = 0;
      if (static_cast<int>(course) != 0 || speed >= 3.0) {
        // Within 60 degrees of the road's bearing is direction 1, beyond 120 is 2, and between
        // them the direction stays undecided at 0.
        const int d = DifAngle(MatchToBearing(a), course);
        direction = d < 60 ? 1 : d > 120 ? 2 : 0;
      } else {
        // A slow fix without a usable course borrows the road's: an angle of 30 gives 330, and 0
        // gives 360, which wraps to 0.
        int c = static_cast<int>(450.0 - (a + 90.0)) % 360;
        course = c < 0 ? c + 360 : c;
        CalSmoothPoint(matched, matched, course, course);
      }
      m_pHolder->Set(road, direction, -1, static_cast<char>(255), 0, kNoLight);
    }
  }
  CalUserProc(matched, course);
  // After a gap of over 60 seconds, fixes that confirm neither on-road nor off-route are counted.
  // The count goes 2, 3, 4 over the first three and the fourth is returned as MATCH_OFFROUTE. A
  // decided result clears the count. Only the return value changes; m_nMatchState keeps the
  // matcher's result.
  if (type == MATCHROAD_ROUTE) {
    if (result == MATCH_ONROAD || result == MATCH_OFFROUTE) {
      m_bLongGap = 0;
      m_nLostFix = 0;
    } else {
      if (m_bLongGap && m_nLostFix == 0) m_nLostFix = 1;
      if (m_nLostFix > 0) {
        if (m_nLostFix <= 3) {
          ++m_nLostFix;
        } else {
          result = MATCH_OFFROUTE;
          m_bLongGap = 0;
          m_nLostFix = 0;
        }
      }
    }
  }
  return static_cast<tagENMATCHROAD>(result);
}

// Moves the match to a road chosen by the caller. A null road, or one that cannot be set or
// projected on, gives MATCH_NONE, yet the matcher still adopts the position and the holder is
// refreshed.
tagENMATCHROAD CMiniLocation::ChangeRutReMatch(CRutObject* picked, tagMATCHROAD type, ST_GEO_PTXY& position,
                                               double& course) {
  CNavLock lock;
  if (type == MATCHROAD_TOLERANT) return MATCH_ONROAD;
  CRoadMatcher& m = *m_pMatcher;
  int result = MATCH_NONE;
  if (picked && m.SetCurrentRoad(picked->GetBreadthID(), picked->GetRutID()) &&
      m.ProjectOnCurrentRoad(position, course, 1)) {
    result = MATCH_ONROAD;
    if (type == MATCHROAD_ROUTE && !m.LocateRoadOnRoute(m_pRoute)) result = MATCH_OFFROUTE;
  }
  m.AdoptRoad(position, course);
  m_nMatchState.store(result);
  UpdateHolder();
  return static_cast<tagENMATCHROAD>(result);
}

// Searches at least 20 wide even when the matcher's own radius is smaller. The caller owns the
// copy, which also carries the attributes found by the search.
CRutObject* CMiniLocation::GetRoadAlongCopy(const ST_GEO_PTXY& at, double course, int& direction) {
  CNavLock lock;
  uint32_t attr = 0;
  const CGIS_FeaRut* road =
      m_pMatcher->RoadAlong(at, course, std::max(m_pMatcher->m_dSearchRadius, 20.0), direction, &attr);
  CRutObject* copy = road ? road->ToRutObject() : nullptr;
  if (copy) copy->SetRoadAttr(attr);
  return copy;
}

int CMiniLocation::GetOtherMatchRut(CRutObject* roads[3], int& count) {
  CNavLock lock;
  return m_pMatcher->GetOtherCandidates(roads, count) ? 1 : 0;
}

int CMiniLocation::RoadsMeeting(uint32_t a, uint32_t b) {
  CNavLock lock;
  return m_pMatcher->RoadsMeeting(a, b);
}

// Looks up a road for a single position without touching the matcher or m_nMatchState. The holder
// is emptied first, so a failed search does not leave the previous road published.
tagENMATCHROAD CMiniLocation::MatchOnePointForRut(ST_GEO_PTXY position) {
  CNavLock lock;
  m_pHolder->Set(nullptr, 0, -1, static_cast<char>(255), 0, kNoLight);
  CSDEControler* control = CSDEControler::GetSDEControl();
  CQueryMng* search = control ? static_cast<CQueryMng*>(control->GetSysTool(EN_TOOL_QUERY)) : nullptr;
  if (!search) return MATCH_NONE;
  // The roads under the position, nearest first; the nearest is kept.
  uint32_t count = 0;
  CRutObject** roads = search->QueryRut(position, kOnePointRadius, count);
  // Cloned because the query's list is released below; the holder then owns the clone.
  CRutObject* nearest = roads && count > 0 && roads[0] ? roads[0]->Clone() : nullptr;
  if (nearest) m_pHolder->Set(nearest, 0, -1, static_cast<char>(255), 0, kNoLight);
  search->ReleaseQueryRut(roads);
  CalUserProc(position, m_pMatcher->GetLastHeading());
  return nearest ? MATCH_ONROAD : MATCH_NONE;
}

}  // namespace sde

// Lets C callers keep several tool calls under one lock. Each lock needs its own unlock from the
// same thread.
extern "C" void VL_Nav_Lock(void) { sde::NavMutex().lock(); }
extern "C" void VL_Nav_Unlock(void) { sde::NavMutex().unlock(); }
