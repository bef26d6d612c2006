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

/* Whether p lies beyond b, seen from a: past the end of the segment a-b. */
bool BeyondEnd(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b, const ST_GEO_PTXY& p) {
  return (static_cast<double>(p.x) - b.x) * (static_cast<double>(b.x) - a.x) +
             (static_cast<double>(p.y) - b.y) * (static_cast<double>(b.y) - a.y) >
         0.0;
}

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

/* The path point at or before `from` that starts the route's road there: a
 * guidance node, the start (or, with viaPoints, an intermediate way point);
 * −1 when there is none. */
int NodeBehind(CGIS_Pathpoint* const* points, int from, bool viaPoints) {
  int k = from;
  while (k >= 0) {
    const int type = points[k] ? points[k]->GetPathpointType() : -1;
    if (type == EN_PATHPT_NODE || type == EN_PATHPT_START || (viaPoints && type == EN_PATHPT_VIA)) break;
    --k;
  }
  return k;
}

/* How far ahead along the route a segment may be taken: from the last
 * position matched on the route the vehicle gets there along the route, so
 * no farther along it than its straight distance from there allows (half
 * again for bends, plus a slack for the noise and a second's travel).  A
 * later stretch of the route passing beside where the vehicle went (a loop
 * coming back along the road it drove straight on) is not where the vehicle
 * is: matched there, the guidance would skip everything in between.
 * Segments at or behind the route position are not bounded.  Fed the
 * segments in order, from the first one searched. */
class RouteReach {
 public:
  RouteReach(CGIS_Pathpoint* const* points, int routePos, const ST_GEO_PTXY& last, bool anchored, double slack)
      : m_points(points), m_pos(routePos), m_last(last), m_anchored(anchored && routePos >= 0), m_slack(slack) {}
  /* Whether the foot on the segment from path point j - 1 to j may be the
   * vehicle's position; j grows by one from call to call. */
  bool Allows(int j, const ST_GEO_PTXY& foot) {
    if (!m_anchored || j - 1 <= m_pos) return true;
    const ST_GEO_PTXY start = m_points[j - 1]->GetPathpointPosition();
    if (j - 1 == m_pos + 1 || m_lastStart < 0)
      m_ahead = MatchDist(m_last, start);
    else
      m_ahead += MatchDist(m_points[j - 2]->GetPathpointPosition(), start);
    m_lastStart = j - 1;
    return m_ahead + MatchDist(start, foot) <= kBends * MatchDist(m_last, foot) + m_slack;
  }
  /* Whether nothing farther along can be allowed any more: the route has
   * gone on beyond reach of every point within `radius` of `at`. */
  bool Beyond(const ST_GEO_PTXY& at, double radius) const {
    return m_anchored && m_lastStart >= 0 && m_ahead > kBends * (MatchDist(m_last, at) + radius) + m_slack;
  }

 private:
  static constexpr double kBends = 1.5;
  CGIS_Pathpoint* const* m_points;
  int m_pos;
  ST_GEO_PTXY m_last;
  bool m_anchored;
  double m_slack;
  double m_ahead = 0;
  int m_lastStart = -1;
};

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

bool CRoadMatcher::TakeRouteRoad(CGIS_Pathpoint* const* points, int k, const ST_GEO_PTXY& fix) {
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
}

bool CRoadMatcher::CarriesSegment(const CGIS_FeaRut* road, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) const {
  const ST_GEO_PTXY* pts = road ? road->GetPtList() : nullptr;
  const int count = pts ? road->GetPtNum() : 0;
  if (count < 2 || (a.x == b.x && a.y == b.y)) return false;
  // The road's segment nearest to p and the distance.
  auto nearest = [&](const ST_GEO_PTXY& p, int& seg) {
    double d = 1e9;
    for (int s = 1; s < count; ++s) {
      const double ds = MatchDist(p, NearnessPointOnLine(p, pts[s - 1], pts[s]));
      if (ds < d) d = ds, seg = s;
    }
    return d;
  };
  int sa = 0, sb = 0;
  if (nearest(a, sa) >= 3.0 || nearest(b, sb) >= 3.0) return false;
  // Driven from a to b the road goes the way of its points or against it;
  // a one-way road only one of them.
  const int code = DirectionCode(road);
  const bool forward = sb > sa || (sb == sa && MatchDist(pts[sa - 1], a) <= MatchDist(pts[sa - 1], b));
  return code == 0 || code == (forward ? 1 : 2);
}

int CRoadMatcher::LaterStretchAlong(CGIS_Pathpoint* const* points, int n, int from, const ST_GEO_PTXY& at,
                                    double course) const {
  for (int j = from + 1; j < n; ++j) {
    // A way point on the way is never left out.
    if (!points[j - 1] || !points[j] || points[j - 1]->GetPathpointType() == EN_PATHPT_VIA) return -1;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    if (a.x == b.x && a.y == b.y) continue;
    if (MatchDist(at, NearnessPointOnLine(at, a, b)) < 3.0 &&
        DifAngle(MatchToBearing(SegAngle(a, b)), course) < m_nAngle1)
      return j - 1;
  }
  return -1;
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
  const bool anchored = !(m_ptLastOnRoute.x == kInvalidX && m_ptLastOnRoute.y == kInvalidY) && !m_bTolerant;
  const double slack = std::max(R, 50.0);
  // The junction's reach: how far past a route node the raw fix may lie
  // while the vehicle may still be taking the route's way there (noise, a
  // corner cut, a second's travel).  Beyond it, and away from the route
  // going on, the vehicle went on where the route did not: held at the node
  // until the off-route limit, it kept the missed turn's prompt for seconds.
  const double J = std::min(std::max(R, 20.0), 60.0);
  // Whether p went past the end of route segment k (from path point k to
  // k + 1), not the route's last one, by more than J, and is farther than
  // J from the route going on from there.
  auto wentPast = [&](int k, const ST_GEO_PTXY& p) {
    if (k < 0 || k + 2 >= n || !points[k] || !points[k + 1]) return false;
    const ST_GEO_PTXY a = points[k]->GetPathpointPosition(), b = points[k + 1]->GetPathpointPosition();
    const double past = MatchDist(p, b);
    if (past <= J || !BeyondEnd(a, b, p)) return false;
    double along = 0;
    for (int j = k + 2; j < n && along <= past + J; ++j) {
      if (!points[j]) return false;
      const ST_GEO_PTXY s = points[j - 1]->GetPathpointPosition(), e = points[j]->GetPathpointPosition();
      if (MatchDist(p, NearnessPointOnLine(p, s, e)) <= J) return false;
      along += MatchDist(s, e);
    }
    return true;
  };
  // Past the node at either end of route segment k: a match at a node may
  // lie on the segment leaving it.
  auto wentPastNode = [&](int k, const ST_GEO_PTXY& p) { return wentPast(k, p) || wentPast(k - 1, p); };

  // Phase 1: the route near the matched position.
  double best = 1e9;
  int w = -1, bestTurn = 360;
  RouteReach reach1(points, m_nRoutePos, m_ptLastOnRoute, anchored, slack);
  for (int j = v + 1, k = 0; j < n && k < limit; ++j, ++k) {
    if (!points[j - 1] || !points[j]) return 2;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    const ST_GEO_PTXY foot = NearnessPointOnLine(matched, a, b);
    if (!reach1.Allows(j, foot)) {
      if (reach1.Beyond(matched, R)) break;
      continue;
    }
    const double d = MatchDist(matched, foot);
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
  auto walkBack = [&](int from, bool viaPoints) { return NodeBehind(points, from, viaPoints); };
  auto takeRouteRoad = [&](int k) { return TakeRouteRoad(points, k, fix); };
  // The route's road taken but not projected onto: the vehicle at p on the
  // route segment, along its bearing.
  auto onSegment = [&](const ST_GEO_PTXY& p, double bearing) {
    matched = p;
    course = bearing;
    m_nDirection = 0;
    m_nSegment = -1;
  };
  auto onRoute = [&] {
    m_bJoinedOnly = 0;
    m_nRouteRoad = 0;
    m_ptLastOnRoute = matched;
    m_nRoutePos = w;
    m_nRouteNode = walkBack(w, true);
    return m_nWrongDir == 0 ? 1 : 2;
  };
  if (m_bTolerant && w >= 0) return onRoute();
  // Free matching may hold the vehicle at a junction while the fixes run on
  // past it: held where the route turns, it is not on the route once the
  // fix is beyond the junction's reach.
  // Free matching turns the vehicle round on its road a fix or two after
  // the receiver's course does (meanwhile the heading does not fit the
  // road): a fix that turned round counts by its own course.
  const bool turnedRound = DifAngle(fixCourse, curCourse) > 180 - m_nAngle1;
  const double way = turnedRound ? fixCourse : curCourse;
  if (w >= 0 && best < 3.0 && m_nOffRoad == 0 && (m_nMismatch == 0 || turnedRound) && !wentPastNode(w, fix)) {
    auto bearingOf = [&](int k) {
      return MatchToBearing(SegAngle(points[k]->GetPathpointPosition(), points[k + 1]->GetPathpointPosition()));
    };
    double bearing = bearingOf(w);
    if (DifAngle(bearing, way) > 180 - m_nAngle1 && DifAngle(bearing, fixCourse) >= m_nAngle1) {
      // Against the route, on a stretch of it the vehicle drove: it turned
      // round.  Where the route comes back through its place along its way
      // (after a U-turn of the route or a loop that returns by this road),
      // it turned round onto that later stretch itself: it is there, and
      // what it left out is not guided.
      const int later = w <= m_nRoutePos ? LaterStretchAlong(points, n, w + 1, matched, way) : -1;
      if (later < 0) {
        // Turned round by the receiver's course, the vehicle drives its road
        // the other way now: a route made from here sets out that way.
        if (turnedRound && (m_nDirection == 1 || m_nDirection == 2)) m_nDirection = 3 - m_nDirection;
        // The route position does not move ahead: the segment may be a
        // later pass of the route coming back beside the vehicle, and from
        // there the search would never look back to where it is.  It may
        // step back, as it does on the route.
        if (++m_nWrongDir > 2) return 3;
        if (w <= m_nRoutePos) onRoute();
        return 2;
      }
      w = later;
      bearing = bearingOf(w);
    }
    if (DifAngle(bearing, curCourse) > 180 - m_nAngle1) course = bearing;
    m_nWrongDir = 0;
    // On the route but on another road: at a junction free matching may hold
    // the road running straight on (or the road just left) while the vehicle
    // turns with the route; the route's road of the segment is taken.  A
    // road that carries the segment is the route's road whatever the node
    // behind names (a road split at a block border, where the path has no
    // node).
    const int k = walkBack(w, false);
    _tagOUID id;
    if (m_pCurRoad && k >= 0 && RoadOf(points[k], id) && id.nValue != m_pCurRoad->GetRutID() &&
        !CarriesSegment(m_pCurRoad, points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition()) &&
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
  // Taken from the fix rather than from the road free matching holds, the
  // route's road here can only be the one the vehicle is on or the next
  // one: a road further on would have the vehicle skip a whole road of the
  // route it never drove (straight on where the route turns, a later road
  // of the route beside the one driven).
  int nextNode = n;
  if (anchored && m_nRouteNode >= 0)
    for (int k = m_nRouteNode + 1; k < n && nextNode == n; ++k)
      if (points[k] && points[k]->GetPathpointType() == EN_PATHPT_NODE) nextNode = k;
  best = 1e9;
  w = -1;
  ST_GEO_PTXY P = fix;
  double nearest = 1e9;
  RouteReach reach2(points, m_nRoutePos, m_ptLastOnRoute, anchored, slack);
  for (int j = v + 1, k = 0; j < n && k < 100; ++j, ++k) {
    if (!points[j - 1] || !points[j]) return 2;
    if (j - 1 > nextNode) break;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    const ST_GEO_PTXY p = NearnessPointOnLine(fix, a, b);
    if (!reach2.Allows(j, p)) {
      if (reach2.Beyond(fix, C)) break;
      continue;
    }
    const double d = MatchDist(fix, p);
    if (d - nearest > C) break;
    nearest = std::min(nearest, d);
    // A segment's end reached only by running on past it, where the route
    // goes on (a node where it turns), is no place of the vehicle beyond
    // the junction's reach.
    const bool ranPast = j + 1 < n && d > J && BeyondEnd(a, b, fix);
    if (d < best && !ranPast && DifAngle(SegAngle(a, b), m_dHeading) < m_nAngle1) best = d, w = j - 1, P = p;
  }
  double segAngle = 0;
  if (w >= 0) segAngle = SegAngle(points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition());
  if (w >= 0 && best < C && best - nearest < R && (m_nRouteRoad < 5 || best < 10.0)) {
    m_bJoinedOnly = 0;
    m_nRoutePos = w;
    m_ptLastOnRoute = P;
    const int k = walkBack(w, false);
    m_nRouteNode = k;
    CGIS_FeaRut* previous = m_pCurRoad;
    if (!CarriesSegment(previous, points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition()) &&
        !takeRouteRoad(k))
      return 2;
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
  // Near the last place on the route the vehicle may still be on it (free
  // matching on the wrong road for a while), unless it went on past the
  // node where the route turns.
  const double T = std::max(std::min(R, 200.0), 60.0);
  const bool wentOn = anchored && wentPastNode(m_nRoutePos, fix);
  if (!wentOn && (MatchDist(matched, m_ptLastOnRoute) < T || MatchDist(fix, m_ptLastOnRoute) < T)) return 2;
  if (m_nOffRoad == 0 && m_nMismatch == 0) return 3;
  m_pCurRoad = nullptr;
  matched = fix;
  course = fixCourse;
  m_nOffRoad = m_nMismatch = 0;
  m_dQueryRadius = 0;
  return 0;
}

bool CRoadMatcher::PlaceOnRoute(const CGIS_NetworkRoute* route, int segment, const ST_GEO_PTXY& at) {
  int n = 0;
  CGIS_Pathpoint** points = PathPoints(route, n);
  if (!points || segment < 0 || segment + 1 >= n) return false;
  m_nRoutePos = segment;
  m_nRouteNode = NodeBehind(points, segment, true);
  m_ptLastOnRoute = at;
  m_nWrongDir = 0;
  m_nRouteRoad = 0;
  m_bJoinedOnly = 0;
  return true;
}

int CRoadMatcher::JoinRouteAtStart(const ST_GEO_PTXY& fix, ST_GEO_PTXY& matched, double speed, double fixCourse,
                                   double& course, const CGIS_NetworkRoute* route) {
  const bool placed = !(m_ptLastOnRoute.x == kInvalidX && m_ptLastOnRoute.y == kInvalidY);
  if ((placed && !m_bJoinedOnly) || m_bTolerant) return 0;
  // Standing, the vehicle's way is not known: only on the route's first
  // road, where the route was made from, is it on the route.
  const bool moving = speed >= kJoinSpeed;
  if (placed && !moving) return 0;
  int n = 0;
  CGIS_Pathpoint** points = PathPoints(route, n);
  if (!points || n < 2 || !points[0]) return 0;
  // The nearest segment of the route's stretch ahead of the vehicle's last
  // place on it (its start before that) that runs along the fix's course,
  // within the search radius of the fix.
  const double R = std::max(m_dSearchRadius, 20.0);
  double best = R, along = 0;
  int w = -1;
  ST_GEO_PTXY foot = fix;
  for (int j = placed ? std::max(m_nRoutePos, 0) + 1 : 1; j < n && along <= kJoinStretch; ++j) {
    if (!points[j] || !points[j - 1]) return 0;
    if (!moving && j > 1 && points[j - 1]->GetPathpointType() == EN_PATHPT_NODE) break;
    const ST_GEO_PTXY a = points[j - 1]->GetPathpointPosition(), b = points[j]->GetPathpointPosition();
    along += MatchDist(a, b);
    if (a.x == b.x && a.y == b.y) continue;
    const ST_GEO_PTXY p = NearnessPointOnLine(fix, a, b);
    const double d = MatchDist(fix, p);
    if (d < best && (!moving || DifAngle(MatchToBearing(SegAngle(a, b)), fixCourse) < m_nAngle2))
      best = d, w = j - 1, foot = p;
  }
  if (w < 0) return 0;
  matched = foot;
  course = MatchToBearing(SegAngle(points[w]->GetPathpointPosition(), points[w + 1]->GetPathpointPosition()));
  m_nRoutePos = w;
  m_ptLastOnRoute = foot;
  m_nWrongDir = 0;
  m_nRouteRoad = 0;
  m_nDirection = 0;
  m_nSegment = -1;
  m_bJoinedOnly = 1;
  m_nRouteNode = NodeBehind(points, w, true);
  // The route's road there carries the vehicle on: free matching goes on
  // from it without waiting for a history of its own.
  TakeRouteRoad(points, NodeBehind(points, w, false), fix);
  return 1;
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
