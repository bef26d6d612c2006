/*
 * CRoadMatcherRoute.cpp — checking a matched fix against the active route:
 * the route position, the route's road as the current road, driving
 * against the route and leaving it.
 */
#include <algorithm>

#include "routing/CRoadMatcher.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/EngineUtil.h"
#include "sde/GeoLine.h"
#include "sde/MatchAngle.h"

namespace sde {

namespace {

double SegAngle(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return MatchLineAngle(b.x, b.y, a.x, a.y); }

/* The path points of the route's active path, or null with count 0. */
CGIS_Pathpoint** PathPoints(const CGIS_NetworkRoute* route, int& count) {
  count = 0;
  CGIS_NetworkPath* path = route ? route->GetNetworkPath() : nullptr;
  CGIS_Pathpoint** points = path ? path->GetPathPointList() : nullptr;
  if (points) count = path->GetPathPointCount();
  return points;
}

/* The road leaving a guidance node or a way point's road, or none. */
bool RoadOf(const CGIS_Pathpoint* p, _tagOUID& id) {
  if (!p) return false;
  if (p->GetPathpointType() == EN_PATHPT_NODE) {
    CGIS_PathpointNode* node = static_cast<CGIS_PathpointNode*>(const_cast<CGIS_Pathpoint*>(p));
    // A calculated route names the road leaving the node only in the node's
    // own identifier; the road list, where a route carries one, comes first.
    if (node->GetRutIdList() && node->GetRutIdNum() > 0)
      id = node->GetRutIdList()[0];
    else
      id = *node->GetRutID();
    return id.IsValid() != 0;
  }
  if (p->GetPathpointType() == EN_PATHPT_START || p->GetPathpointType() == EN_PATHPT_VIA) {
    const CGIS_WayPoint* wp = static_cast<const CGIS_PathpointMark*>(p)->GetWayPoint();
    if (!wp) return false;
    id = wp->GetRutID();
    return true;
  }
  return false;
}

}  // namespace

bool CRoadMatcher::SetCurrentRoad(uint32_t breadth, uint32_t number) {
  m_pCurRoad = m_cache.GetRoad(breadth, number);
  return m_pCurRoad != nullptr;
}

bool CRoadMatcher::PickNearestRoad(int count, const _tagOUID* ids, const ST_GEO_PTXY& point) {
  if (count < 1 || !ids) return false;
  if (count == 1) return SetCurrentRoad(ids[0].nValue & 0x1FFFFu, ids[0].nValue >> 17);
  CGIS_FeaRut* best = nullptr;
  double bestDist = 99999999.9;
  for (int k = 0; k < count; ++k) {
    CGIS_FeaRut* road = m_cache.GetRoad(ids[k].nValue & 0x1FFFFu, ids[k].nValue >> 17);
    if (!road) continue;
    const ST_GEO_PTXY* pts = road->GetPtList();
    double d = 99999999.9;
    for (int i = 1; i < road->GetPtNum(); ++i) {
      ST_GEO_PTXY foot;
      if (DisPointToLine(point, pts[i - 1], pts[i], foot) == 0)
        d = std::min(d, MatchDist(point, foot));
      else
        d = std::min(d, std::min(MatchDist(point, pts[i - 1]), MatchDist(point, pts[i])));
    }
    if (!best || d < bestDist) best = road, bestDist = d;
  }
  if (!best) return false;
  m_pCurRoad = best;
  return true;
}

int CRoadMatcher::MatchOnRoute(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, double fixCourse, double curCourse,
                               double& course, const CGIS_NetworkRoute* route, float* accuracy) {
  int n = 0;
  CGIS_Pathpoint** points = PathPoints(route, n);
  if (!points || n < 2) return 2;
  int v = 0;
  if (m_nRoutePos == -1) {
    m_nRoutePos = m_nRouteNode = 0;
  } else {
    v = m_nRoutePos == 0 ? 0 : m_nRoutePos - 1;
  }
  if (v >= n || !points[v]) return 2;
  const double R = m_dSearchRadius, C = m_dCandRadius;
  const int limit = m_bTolerant ? 1000 : 100;

  // Phase 1: the route near the matched position.
  double best = 1e9;
  int w = -1, bestTurn = 360;
  for (int j = v + 1, k = 0; j < n && k < limit; ++j, ++k) {
    if (!points[j - 1] || !points[j]) return 2;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    const double d = MatchDist(matched, NearnessPointOnLine(matched, a, b));
    const double K = d - best;
    if (K < 2.0) {
      // Of two segments side by side, the one along the course, or when
      // neither is, the one nearer to it: at a node where the route turns
      // sharply, or on a bend, both touch the matched position and both may
      // turn away.
      const int turn = DifAngle(MatchToBearing(SegAngle(a, b)), curCourse);
      if (!(best < 3.0 && d < 3.0 && turn >= 10 && turn >= bestTurn)) best = d, w = j - 1, bestTurn = turn;
    } else if (best < R && K > C) {
      break;
    }
  }
  auto walkBack = [&](int from, bool viaPoints) {
    int k = from;
    while (k >= 0) {
      const int type = points[k] ? points[k]->GetPathpointType() : -1;
      if (type == EN_PATHPT_NODE || type == EN_PATHPT_START || (viaPoints && type == EN_PATHPT_VIA)) break;
      --k;
    }
    return k;
  };
  // The current road := the route's road at path point k (a guidance node's
  // road nearest the fix, or the way point's road); false when it is not in
  // the block cache, the previous road then kept.
  auto takeRouteRoad = [&](int k) {
    CGIS_FeaRut* previous = m_pCurRoad;
    _tagOUID id;
    bool found = false;
    if (k >= 0 && RoadOf(points[k], id)) {
      if (points[k]->GetPathpointType() == EN_PATHPT_NODE) {
        const CGIS_PathpointNode* node = static_cast<const CGIS_PathpointNode*>(points[k]);
        found = node->GetRutIdList() ? PickNearestRoad(node->GetRutIdNum(), node->GetRutIdList(), fix)
                                     : PickNearestRoad(1, &id, fix);
      } else {
        found = SetCurrentRoad(id.nValue & 0x1FFFFu, id.nValue >> 17);
      }
    }
    if (!found) m_pCurRoad = previous;
    return found;
  };
  // The route's road taken but not projected onto: the vehicle at p on the
  // route segment, along its bearing.
  auto onSegment = [&](const ST_GEO_PTXY& p, double bearing) {
    matched = p;
    course = bearing;
    m_nDirection = 0;
    m_nSegment = -1;
  };
  auto onRoute = [&] {
    m_nRouteRoad = 0;
    m_ptLastOnRoute = matched;
    m_nRoutePos = w;
    m_nRouteNode = walkBack(w, true);
    return m_nWrongDir == 0 ? 1 : 2;
  };
  if (m_bTolerant && w >= 0) return onRoute();
  if (w >= 0 && best < 3.0 && m_nOffRoad == 0 && m_nMismatch == 0) {
    const double bearing = MatchToBearing(
        SegAngle(points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition()));
    if (DifAngle(bearing, curCourse) > 180 - m_nAngle1) {
      // Against the route.  The route position does not move ahead: the
      // segment may be a later pass of the route coming back beside the
      // vehicle, and from there the search would never look back to where
      // it is.  It may step back, as it does on the route.
      if (++m_nWrongDir > 2) return 3;
      if (w <= m_nRoutePos) onRoute();
      return 2;
    }
    m_nWrongDir = 0;
    // On the route but on another road: at a junction free matching may hold
    // the road running straight on (or the road just left) while the vehicle
    // turns with the route; the route's road of the segment is taken.
    const int k = walkBack(w, false);
    _tagOUID id;
    if (m_pCurRoad && k >= 0 && RoadOf(points[k], id) && id.nValue != m_pCurRoad->GetRutID() &&
        takeRouteRoad(k) && !ProjectOnCurrentRoad(matched, course, 0))
      onSegment(NearnessPointOnLine(matched, points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition()),
                bearing);
    return onRoute();
  }

  // Phase 2: the route near the fix itself.  Of the segments near the fix
  // the nearest that runs along the heading: at a junction the nearest
  // segment may be the next road's, turning away, while the vehicle is
  // still on the road before it.  One farther than the search radius
  // beyond the nearest segment is not where the vehicle is: on a winding
  // stretch of route the first segment along the heading may lie a whole
  // bend ahead.
  best = 1e9;
  w = -1;
  ST_GEO_PTXY P = fix;
  double nearest = 1e9;
  for (int j = v + 1, k = 0; j < n && k < 100; ++j, ++k) {
    if (!points[j - 1] || !points[j]) return 2;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    const ST_GEO_PTXY p = NearnessPointOnLine(fix, a, b);
    const double d = MatchDist(fix, p);
    if (d - nearest > C) break;
    nearest = std::min(nearest, d);
    if (d < best && DifAngle(SegAngle(a, b), m_dHeading) < m_nAngle1) best = d, w = j - 1, P = p;
  }
  double segAngle = 0;
  if (w >= 0) segAngle = SegAngle(points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition());
  if (w >= 0 && best < C && best - nearest < R && (m_nRouteRoad < 5 || best < 10.0)) {
    m_nRoutePos = w;
    m_ptLastOnRoute = P;
    const int k = walkBack(w, false);
    m_nRouteNode = k;
    CGIS_FeaRut* previous = m_pCurRoad;
    if (!takeRouteRoad(k)) return 2;
    if (m_pCurRoad == previous) return 1;
    if (!ProjectOnCurrentRoad(matched, course, 0)) {
      m_dMatchDist = best;
      onSegment(P, MatchToBearing(segAngle));
    }
    const ST_GEO_PTXY* pts = m_pCurRoad->GetPtList();
    const int count = m_pCurRoad->GetPtNum();
    const bool atEnd = count > 0 && ((matched.x == pts[0].x && matched.y == pts[0].y) ||
                                     (matched.x == pts[count - 1].x && matched.y == pts[count - 1].y));
    if (!atEnd) {
      m_offset = {matched.x - fix.x, matched.y - fix.y};
      const float f = static_cast<float>(m_dMatchDist / m_dRadiusFactor + 0.1);
      if (*accuracy < f && f < 3.0f) {
        *accuracy = f;
        m_dQueryRadius = 0;
      }
    }
    ++m_nRouteRoad;
    return 1;
  }
  const double T = std::max(std::min(R, 200.0), 60.0);
  if (MatchDist(matched, m_ptLastOnRoute) < T || MatchDist(fix, m_ptLastOnRoute) < T) return 2;
  if (m_nOffRoad == 0 && m_nMismatch == 0) return 3;
  m_pCurRoad = nullptr;
  matched = fix;
  course = fixCourse;
  m_nOffRoad = m_nMismatch = 0;
  m_dQueryRadius = 0;
  return 0;
}

bool CRoadMatcher::LocateRoadOnRoute(const CGIS_NetworkRoute* route) {
  if (!m_pCurRoad) return true;
  int n = 0;
  CGIS_Pathpoint** points = PathPoints(route, n);
  if (!points || n < 2) return false;
  auto matches = [&](int k) {
    _tagOUID id;
    return RoadOf(points[k], id) && id.nValue == m_pCurRoad->GetRutID();
  };
  auto found = [&](int k) {
    m_nRoutePos = m_nRouteNode = k;
    return true;
  };
  const int start = std::min(m_nRouteNode < 0 ? 0 : m_nRouteNode, n - 1);
  int nodes = 0, k = start;
  for (; k >= 0 && nodes < 5; --k) {
    if (!points[k] || points[k]->GetPathpointType() != EN_PATHPT_NODE) continue;
    ++nodes;
    if (matches(k)) return found(k);
  }
  if (k < 0 && points[0] && points[0]->GetPathpointType() == EN_PATHPT_START && matches(0)) return found(0);
  nodes = 0;
  for (k = m_nRouteNode < 0 ? 1 : m_nRouteNode + 1; k < n && nodes < 5; ++k) {
    if (!points[k] || points[k]->GetPathpointType() != EN_PATHPT_NODE) continue;
    ++nodes;
    if (matches(k)) return found(k);
  }
  return false;
}

}  // namespace sde
