/*
 * CGIS_NetworkRoute.cpp — see sde/CGIS_NetworkRoute.h.  The route text
 * file is in CGIS_NetworkRouteFile.cpp.
 */
#include "sde/CGIS_NetworkRoute.h"

#include <cwchar>

namespace sde {

namespace {

// Keeps a route's way points and one path slot per route preference, and compares two routes. Way
// points are appended to an array the route owns, while the path slots live from constructor to
// destructor and are only released or selected in between. Both comparisons first demand equal way
// points, same count and exactly equal coordinates in order, with a null route never matching.
// They then walk the paths that GetNetworkPath returns, one by node positions and the other by
// turn texts.
bool SameWayPoints(CGIS_NetworkRoute* a, CGIS_NetworkRoute* b) {
  if (!a || !b || a->GetWayPointCount() != b->GetWayPointCount()) return false;
  for (int i = 0; i < a->GetWayPointCount(); ++i) {
    const ST_GEO_PTXY pa = a->GetWayPointList()[i]->GetWPPosition();
    const ST_GEO_PTXY pb = b->GetWayPointList()[i]->GetWPPosition();
    if (pa.x != pb.x || pa.y != pb.y) return false;
  }
  return true;
}

/* Index of the first guidance node at or after `from`, or `count`. */
int NextNode(CGIS_Pathpoint** points, int count, int from) {
  while (from < count && points[from]->GetPathpointType() != EN_PATHPT_NODE) ++from;
  return from;
}

/* Texts differ only when both exist. */
bool TextsDiffer(const wchar_t* a, const wchar_t* b) { return a && b && std::wcscmp(a, b) != 0; }

}  // namespace

CGIS_NetworkRoute::CGIS_NetworkRoute()
    : m_pPathInfo(nullptr),
      m_pWayPoints(nullptr),
      m_nWpCapacity(0),
      m_nWpCount(0),
      m_byState(0),
      m_pPaths(new CGIS_NetworkPath[kRoutePreferenceCount]),
      m_enActive(EN_RUTPREF_FASTEST) {}

// RemoveAllWp reads through m_pWayPoints, so it has to run before the array itself is freed.
// m_pPathInfo is not deleted here.
CGIS_NetworkRoute::~CGIS_NetworkRoute() {
  delete[] m_pPaths;
  m_pPaths = nullptr;
  RemoveAllWp();
  EngineHeapFree(m_pWayPoints);
  m_pWayPoints = nullptr;
  m_nWpCapacity = 0;
  m_byState = 0;
}

// On 1 the route owns wp and RemoveAllWp will delete it, so it must come from new and be added
// only once. On 0 it stays with the caller.
int CGIS_NetworkRoute::AddWayPoint(CGIS_WayPoint* wp) {
  if (!wp) return 0;
  if (m_nWpCount == m_nWpCapacity) {
    // Capacity grows by two: a third point with capacity 2 allocates 4 slots, copies two pointers
    // and nulls the rest. The old array is freed only after the new one exists, so a failed
    // allocation leaves the list intact.
    const int capacity = m_nWpCapacity + 2;
    CGIS_WayPoint** grown = static_cast<CGIS_WayPoint**>(EngineHeapAlloc(capacity * sizeof(CGIS_WayPoint*)));
    if (!grown) return 0;
    for (int i = 0; i < capacity; ++i) grown[i] = i < m_nWpCount ? m_pWayPoints[i] : nullptr;
    EngineHeapFree(m_pWayPoints);
    m_pWayPoints = grown;
    m_nWpCapacity = capacity;
  }
  m_pWayPoints[m_nWpCount++] = wp;
  return 1;
}

void CGIS_NetworkRoute::RemoveAllWp() {
  for (int i = 0; i < m_nWpCount; ++i) {
    delete m_pWayPoints[i];
    m_pWayPoints[i] = nullptr;
  }
  // Array and capacity are kept, so later AddWayPoint calls refill the same slots.
  m_nWpCount = 0;
}

// Only these four fields are copied into the route's own start point; its other fields keep their
// earlier values, and the way-point list is not touched.
void CGIS_NetworkRoute::SetStartWp(const CGIS_WayPoint* wp) {
  if (!wp) return;
  m_startWp.SetWPPosition(wp->GetWPPosition());
  m_startWp.SetWPType(wp->GetWPType());
  m_startWp.SetWPAnnoation(wp->GetWPAnnoation());
  m_startWp.SetRutID(wp->GetRutID());
}

// Only moves the index: nothing is released and the chosen slot need not be effective, unlike in
// ActivePath. A value out of range is ignored.
void CGIS_NetworkRoute::SetActivePath(tagENROUTEPREFERENCE pref) {
  if (pref >= 0 && pref < kRoutePreferenceCount) m_enActive = pref;
}

int CGIS_NetworkRoute::GetNetworkPathCount() const {
  int count = 0;
  for (int i = 0; m_pPaths && i < kRoutePreferenceCount; ++i)
    if (m_pPaths[i].GetPathEffective()) ++count;
  return count;
}

int CGIS_NetworkRoute::ActivePath(tagENROUTEPREFERENCE pref) {
  // Every slot is checked before any is released: a refusal must leave the
  // paths and the active index as they were.
  if (!m_pPaths || pref < 0 || pref >= kRoutePreferenceCount) return 0;
  for (int i = 0; i < kRoutePreferenceCount; ++i)
    if (!m_pPaths[i].GetPathEffective()) return 0;
  for (int i = 0; i < kRoutePreferenceCount; ++i)
    if (i != pref) m_pPaths[i].ReleasePathData();
  m_enActive = pref;
  return 1;
}

int CGIS_NetworkRoute::ReleaseAllPath() {
  for (int i = 0; m_pPaths && i < kRoutePreferenceCount; ++i)
    if (m_pPaths[i].GetPathEffective()) m_pPaths[i].ReleasePathData();
  return 1;
}

int CGIS_NetworkRoute::IsSamePathPoint(CGIS_NetworkRoute* a, CGIS_NetworkRoute* b) {
  if (!SameWayPoints(a, b)) return 0;
  CGIS_NetworkPath* pa = a->GetNetworkPath();
  CGIS_NetworkPath* pb = b->GetNetworkPath();
  CGIS_Pathpoint** la = pa ? pa->GetPathPointList() : nullptr;
  CGIS_Pathpoint** lb = pb ? pb->GetPathPointList() : nullptr;
  // The count is forced to 0 when there is no list, so NextNode never reads through a null
  // pointer.
  const int na = la ? pa->GetPathPointCount() : 0;
  const int nb = lb ? pb->GetPathPointCount() : 0;
  int ia = NextNode(la, na, 0);
  int ib = NextNode(lb, nb, 0);
  while (ia < na && ib < nb) {
    const ST_GEO_PTXY qa = la[ia]->GetPathpointPosition();
    const ST_GEO_PTXY qb = lb[ib]->GetPathpointPosition();
    if (qa.x != qb.x || qa.y != qb.y) return 0;
    ia = NextNode(la, na, ia + 1);
    ib = NextNode(lb, nb, ib + 1);
  }
  // At least one side has run out here; the other may still have a node among its last two points.
  // With 9 points and an unmatched node at index 7 the test is 7 >= 7 and the routes match; with
  // 10 points it is 7 >= 8 and they do not. Two empty paths match as well.
  return ia >= na - 2 && ib >= nb - 2 ? 1 : 0;
}

int CGIS_NetworkRoute::IsSameTurnInfo(CGIS_NetworkRoute* a, CGIS_NetworkRoute* b) {
  if (!SameWayPoints(a, b)) return 0;
  CGIS_NetworkPath* pa = a->GetNetworkPath();
  CGIS_NetworkPath* pb = b->GetNetworkPath();
  const int na = pa && pa->GetTurnInfoList() ? pa->GetTurnInfoCount() : 0;
  const int nb = pb && pb->GetTurnInfoList() ? pb->GetTurnInfoCount() : 0;
  // Equal counts also guard the loop: a count above 0 means both paths and both lists exist.
  if (na != nb) return 0;
  for (int i = 0; i < na; ++i) {
    const ST_TURN_INFO* ta = pa->GetTurnInfoList()[i];
    const ST_TURN_INFO* tb = pb->GetTurnInfoList()[i];
    if (TextsDiffer(ta->pRutName, tb->pRutName) || TextsDiffer(ta->pFarText, tb->pFarText) ||
        TextsDiffer(ta->pMidText, tb->pMidText) || TextsDiffer(ta->pNearText, tb->pNearText))
      return 0;
  }
  return 1;
}

}  // namespace sde
