/*
 * CRoadMatcherFree.cpp — free matching on the road network: the blocks and
 * candidate roads around a fix, their scoring against the heading and the
 * history, keeping the current road, crossing junctions to reachable roads,
 * and the alternatives offered to the user.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "routing/CRoadMatcher.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CRutObject.h"
#include "sde/EngineUtil.h"
#include "sde/GeoLine.h"
#include "sde/MatchAngle.h"

namespace sde {

namespace {

/* Direction of travel from a to b (mathematical angle). */
double SegAngle(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return MatchLineAngle(b.x, b.y, a.x, a.y); }

double Turned(double a) { return static_cast<int>(a + 180.0) % 360; }

bool Same(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return a.x == b.x && a.y == b.y; }

/* The segment of a line nearest to p: the index of its end point (1 when
 * the line has no segment), with the foot of p on it and its distance
 * (foot left as it was, distance 1e9, when there is none). */
int NearestSegment(const ST_GEO_PTXY* pts, int count, const ST_GEO_PTXY& p, ST_GEO_PTXY& foot, double& dist) {
  int at = 1;
  dist = 1e9;
  for (int s = 1; s < count; ++s) {
    const ST_GEO_PTXY q = NearnessPointOnLine(p, pts[s - 1], pts[s]);
    const double d = MatchDist(p, q);
    if (d < dist) dist = d, at = s, foot = q;
  }
  return at;
}

}  // namespace

int CRoadMatcher::DirectionCode(const CGIS_FeaRut* road) const {
  const CNetRutForMatch* net = road ? m_cache.GetNetRoad(road->GetBreadthID(), road->GetRutNumber()) : nullptr;
  const unsigned stored = net ? net->GetRutDirection() : 0;
  return stored > 0 ? static_cast<int>(stored) - 1 : 0;
}

const CNetVtxForMatch* CRoadMatcher::NodeOf(uint32_t id) const { return m_cache.GetNode(id & 0x1FFFFu, id >> 17); }

bool CRoadMatcher::LoadNetworkAround(const ST_GEO_PTXY& fix) {
  if (!m_pDirectory) return false;
  const ST_GEO_RECT box = {fix.x - 200, fix.y + 200, fix.x + 200, fix.y - 200};
  uint16_t ids[4];
  int count = 0;
  if (!m_pDirectory->SearchBlocksInRect(box, 0, ids, 4, count) || count > 4) return false;
  uint32_t blocks[4];
  for (int i = 0; i < count; ++i) blocks[i] = ids[i];
  return m_cache.Require(count, blocks);
}

void CRoadMatcher::CollectCandidates(const ST_GEO_PTXY& fix) {
  m_candRoads.clear();
  m_candDists.clear();
  const int h = static_cast<int>(m_dCandRadius);
  const int64_t left = int64_t{fix.x} - h, right = int64_t{fix.x} + h, low = int64_t{fix.y} - h,
                high = int64_t{fix.y} + h;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
  };
  // The blocks' grids give the roads whose bounding box meets the square.
  const NetBox square = {clamp(left), clamp(low), clamp(right), clamp(high)};
  m_cache.ForEachRoadIn(square, [&](CGIS_FeaRut& road, const CNetRutForMatch&) {
    const int n = road.GetPtNum();
    const ST_GEO_PTXY* pts = road.GetPtList();
    if (n < 1 || !pts) return true;
    // The distance to the nearest point of each segment (the foot of the fix
    // on it, or its nearer end): the foot is computed along the segment, so
    // that a segment running nearly north-south is measured across, not to
    // its ends.
    // A segment whose box lies outside the square is farther than the radius.
    double best = 999999999.0;
    for (int i = 1; i < n; ++i) {
      const ST_GEO_PTXY& a = pts[i - 1];
      const ST_GEO_PTXY& b = pts[i];
      if ((a.x < left && b.x < left) || (a.x > right && b.x > right) || (a.y < low && b.y < low) ||
          (a.y > high && b.y > high))
        continue;
      best = std::min(best, MatchDist(fix, NearnessPointOnLine(fix, a, b)));
    }
    if (best <= m_dCandRadius) {
      m_candRoads.push_back(&road);
      m_candDists.push_back(best);
    }
    return true;
  });
}

void CRoadMatcher::ScoreCandidates(const ST_GEO_PTXY& fix, double speed) {
  m_candMap.clear();
  const int amax = std::max(m_nAngle1, m_nAngle2);
  const int n = static_cast<int>(m_history.size());
  int f = n - 4;
  if (f < 0 || m_candRoads.size() == 1 || m_pCurRoad)
    f = speed > m_dFastSpeed ? n - 1 : speed > m_dSlowSpeed ? n - 2 : f;
  if (!m_bTolerant && f < 0) return;
  for (CGIS_FeaRut* road : m_candRoads) {
    const int count = road->GetPtNum();
    const ST_GEO_PTXY* pts = road->GetPtList();
    const int code = DirectionCode(road);
    auto travel = [&](int s, int dir) {
      const double a = SegAngle(pts[s - 1], pts[s]);
      return dir == 1 ? a : Turned(a);
    };
    // A road that fits the heading nowhere is no candidate.
    bool fits = false;
    for (int s = 1; s < count && !fits; ++s) {
      const double a = SegAngle(pts[s - 1], pts[s]);
      fits = ((code == 0 || code == 1) && DifAngle(a, m_dHeading) < amax) ||
             ((code == 0 || code == 2) && DifAngle(a + 180.0, m_dHeading) < amax);
    }
    if (!fits) continue;
    // The angle between segment s travelled in an allowed direction and the
    // heading, the direction the nearer one.
    auto fit = [&](int s, int& way) {
      const double a = SegAngle(pts[s - 1], pts[s]);
      int angle = 999;
      way = 0;
      if (code == 0 || code == 1) angle = DifAngle(a, m_dHeading), way = 1;
      if ((code == 0 || code == 2) && DifAngle(a + 180.0, m_dHeading) < angle)
        angle = DifAngle(a + 180.0, m_dHeading), way = 2;
      return angle;
    };
    // The segment under the fix is the nearest one.  Only that stretch of
    // the road may carry the vehicle: a segment farther along that fits
    // the heading better, such as the other leg of a hairpin a few metres
    // away, is another part of the road.
    // On the current road the vehicle is where it was last matched, moved
    // by at most the jump distance: a fix thrown towards another stretch
    // of the road (a hairpin's other leg) does not carry it there.
    double from = -1e18, to = 1e18, la = 0;
    const bool current = road == m_pCurRoad && !m_history.empty();
    if (current) {
      const ST_GEO_PTXY& last = m_history.back().matched;
      double lw = 1e18;
      for (int s = 1, walked = 0; s < count; ++s) {
        const ST_GEO_PTXY p = NearnessPointOnLine(last, pts[s - 1], pts[s]);
        const double dp = MatchDist(last, p);
        if (dp < lw) lw = dp, la = walked + MatchDist(pts[s - 1], p);
        walked += static_cast<int>(MatchDist(pts[s - 1], pts[s]));
      }
      from = la - m_dJumpDist - m_dSearchRadius, to = la + m_dJumpDist + m_dSearchRadius;
    }
    // On the current road the vehicle turns back only where it is: a
    // stretch ahead of the last match that fits the heading only against
    // the direction travelled is the road's other leg coming back beside
    // it (a loop ramp), not the vehicle turned round.
    auto turnedAhead = [&](int s, double at) {
      if (!current || (m_nDirection != 1 && m_nDirection != 2)) return false;
      int way = 0;
      if (fit(s, way) >= amax || way == m_nDirection) return false;
      return (m_nDirection == 1 ? at - la : la - at) > m_dSearchRadius;
    };
    ST_GEO_PTXY best = fix;
    double w = 1e18, along = 0;
    int seg = 0;
    for (int pass = 0; pass < 2 && !seg; ++pass, from = -1e18, to = 1e18) {
      for (int s = 1, walked = 0; s < count; ++s) {
        const ST_GEO_PTXY p = NearnessPointOnLine(fix, pts[s - 1], pts[s]);
        const double dp = MatchDist(fix, p), at = walked + MatchDist(pts[s - 1], p);
        if (dp < w && at >= from && at <= to && !turnedAhead(s, at)) w = dp, best = p, seg = s, along = at;
        walked += static_cast<int>(MatchDist(pts[s - 1], pts[s]));
      }
    }
    if (!seg) continue;
    int dir = 0;
    int delta = fit(seg, dir);
    if (delta >= amax && !m_bTolerant) {
      // Through a bend the heading lags behind the road: a fitting segment
      // next to the nearest one (within R along the road) is taken.
      double w2 = 1e18;
      int seg2 = 0;
      for (int s = 1, walked = 0; s < count; ++s) {
        const int len = static_cast<int>(MatchDist(pts[s - 1], pts[s]));
        if (walked <= along + m_dSearchRadius && walked + len >= along - m_dSearchRadius) {
          const ST_GEO_PTXY p = NearnessPointOnLine(fix, pts[s - 1], pts[s]);
          const double at = walked + MatchDist(pts[s - 1], p);
          int way = 0;
          const int da = fit(s, way);
          const double dp = MatchDist(fix, p);
          if (da < amax && std::fabs(at - along) <= m_dSearchRadius && dp < w2 && !turnedAhead(s, at))
            w2 = dp, seg2 = s, best = p, dir = way, delta = da;
        }
        walked += len;
      }
      if (!seg2) continue;
      w = w2, seg = seg2;
    }
    if (!m_bTolerant) {
      // The road must have carried the recent fixes in the same direction,
      // on the stretch behind the segment under the fix.
      bool stays = true;
      int k = seg;
      for (int j = n - 1; j >= f && stays; --j) {
        const double h = m_history[j].heading;
        int s = k;
        while (s >= 1 && s < count && !(h > -1.0 && DifAngle(travel(s, dir), h) < amax)) s += dir == 1 ? -1 : 1;
        if (s < 1 || s >= count)
          stays = false;
        else
          k = s;
      }
      if (!stays) continue;
    }
    if (w < m_dCandRadius) m_candMap.emplace(w, MatchCandidate{road, dir, seg, delta, best});
  }
}

bool CRoadMatcher::ProjectOnCurrentRoad(ST_GEO_PTXY& out, double& course, int ignoreAngle) {
  auto it = m_candMap.begin();
  while (it != m_candMap.end() && it->second.road != m_pCurRoad) ++it;
  if (it == m_candMap.end() || (it->second.angle > m_nAngle1 && !ignoreAngle)) return false;
  const MatchCandidate& c = it->second;
  const ST_GEO_PTXY* pts = m_pCurRoad->GetPtList();
  const int count = m_pCurRoad->GetPtNum();
  m_dMatchDist = it->first;
  out = c.projection;
  m_nDirection = c.direction;
  m_nSegment = static_cast<int16_t>(c.direction == 1 ? c.segment : c.segment - 1);
  const int behind = c.direction == 1 ? m_nSegment - 1 : m_nSegment + 1;
  if (m_nSegment < 0 || m_nSegment >= count || behind < 0 || behind >= count) return true;
  const ST_GEO_PTXY& ahead = pts[m_nSegment];
  const ST_GEO_PTXY& back = pts[behind];
  if (MatchDist(ahead, back) < 2.0 && !m_history.empty())
    course = m_dLastHeading;
  else
    course = MatchToBearing(SegAngle(back, ahead));
  return true;
}

bool CRoadMatcher::Enter(uint32_t id, int way, double length, const CNetVtxForMatch* far, bool allowed,
                         double budget, std::map<uint32_t, int>& set, WalkQueue& open) {
  auto goOn = [&] {
    if (far && length < budget) open.push({budget - length, far});
  };
  if (!allowed) {
    // A short one-way piece against the walk is passed over, not entered.
    if (length < 50.0) goOn();
    return false;
  }
  auto it = set.find(id);
  const bool added = it == set.end();
  if (added)
    set[id] = way;
  else if (it->second != way)
    it->second = 0;
  goOn();
  return added;
}

int CRoadMatcher::RoadsMeeting(uint32_t a, uint32_t b) const {
  const CNetRutForMatch* ra = m_cache.GetNetRoad(a & 0x1FFFFu, a >> 17);
  const CNetRutForMatch* rb = m_cache.GetNetRoad(b & 0x1FFFFu, b >> 17);
  if (!ra || !rb || a == b) return 0;
  for (const uint32_t na : {ra->GetStartVtxIDValue(), ra->GetEndVtxIDValue()}) {
    for (const uint32_t nb : {rb->GetStartVtxIDValue(), rb->GetEndVtxIDValue()}) {
      const CNetVtxForMatch* va = NodeOf(na);
      const CNetVtxForMatch* vb = NodeOf(nb);
      if (!va || !vb) continue;
      const ST_GEO_PTXY pa = va->GetPosition(), pb = vb->GetPosition();
      if (na == nb) return va->GetVRutNum();
      // The same place in two blocks: the node is split at the border.
      if (pa.x == pb.x && pa.y == pb.y) return va->GetVRutNum() + vb->GetVRutNum();
    }
  }
  return 0;
}

void CRoadMatcher::Reach(const CNetVtxForMatch* v, double budget, std::map<uint32_t, int>& set,
                         WalkQueue& open) {
  for (int k = 0; k < v->GetVRutNum(); ++k) {
    const uint32_t id = v->GetRutIDValue(k);
    const CNetRutForMatch* net = m_cache.GetNetRoad(id & 0x1FFFFu, id >> 17);
    if (!net) continue;
    const int g = net->GetEndVtxIDValue() == v->GetID() ? 2 : 1;
    // A road of length 0 counts as 1 m, so every step spends budget.
    const double length = std::max<double>(net->GetRutLength(), 1.0);
    const unsigned stored = net->GetRutDirection();
    const int code = stored > 0 ? static_cast<int>(stored) - 1 : 0;
    const CNetVtxForMatch* far = NodeOf(g == 1 ? net->GetEndVtxIDValue() : net->GetStartVtxIDValue());
    Enter(id, g, length, far, code == 0 || code == g, budget, set, open);
  }
  if (!v->IsEdgeVtx()) return;
  const uint32_t partner = v->GetEdgeRutIDValue();
  const CNetRutForMatch* net = m_cache.GetNetRoad(partner & 0x1FFFFu, partner >> 17);
  if (!net) return;
  const CNetVtxForMatch* start = NodeOf(net->GetStartVtxIDValue());
  const CNetVtxForMatch* end = NodeOf(net->GetEndVtxIDValue());
  if (!start || !end) return;
  const int h = end->IsEdgeVtx() && end->GetEdgeBreadthID() == v->GetVBreadthID() ? 2 : 1;
  const unsigned stored = net->GetRutDirection();
  const int code = stored > 0 ? static_cast<int>(stored) - 1 : 0;
  const double length = std::max<double>(net->GetRutLength(), 1.0);
  Enter(partner, h, length, h == 1 ? end : start, code == 0 || code == h, budget, set, open);
}

void CRoadMatcher::CollectReachableRoads(const CNetVtxForMatch* node, double budget, std::map<uint32_t, int>& set) {
  if (!node) return;
  // Each node is left once, with the most budget any way to it leaves (the
  // first time it comes out of the queue): a road first met at the end of a
  // detour is walked on from the shorter way in, and a cycle ends.
  WalkQueue open;
  open.push({budget, node});
  std::set<const CNetVtxForMatch*> left;
  while (!open.empty()) {
    const WalkStep step = open.top();
    open.pop();
    if (left.insert(step.node).second) Reach(step.node, step.budget, set, open);
  }
}

int CRoadMatcher::UpdateOffset(const ST_GEO_PTXY& out, const ST_GEO_PTXY& fix, float* accuracy) {
  if (++m_nOffsetUpdates > 2) {
    double sx = double(out.x) - fix.x, sy = double(out.y) - fix.y;
    int terms = 1;
    for (size_t i = m_history.size(); i > 0 && terms < 3; --i, ++terms) {
      sx += double(m_history[i - 1].matched.x) - m_history[i - 1].fix.x;
      sy += double(m_history[i - 1].matched.y) - m_history[i - 1].fix.y;
    }
    const float r = 1.0f / static_cast<float>(terms);
    m_offset = {static_cast<int32_t>(sx * r), static_cast<int32_t>(sy * r)};
  }
  const float f = static_cast<float>(m_dMatchDist / m_dRadiusFactor + 0.1);
  if (*accuracy < f && f < 3.0f) {
    *accuracy = f;
    m_dQueryRadius = 0;
  }
  m_bJunctionPending = 0;
  return 1;
}

int CRoadMatcher::MatchFree(const ST_GEO_PTXY& fix, ST_GEO_PTXY& out, double speed, double& course, int64_t time,
                            float* accuracy) {
  const int64_t t = std::max<int64_t>(time - m_nLastTime, 1);
  m_dHeading = EstimateHeading(course, speed, fix, time);
  m_dSearchRadius = CalcSearchRadius(*accuracy, speed);
  m_dJumpDist = CalcJumpDistance(*accuracy, speed, static_cast<double>(t));
  m_dCandRadius = CalcCandidateRadius(m_dJumpDist, m_dSearchRadius);
  const double R = m_dSearchRadius, D = m_dJumpDist, C = m_dCandRadius;
  out = fix;
  if (MatchDist(fix, m_ptLastQuery) > 0.5 * m_dQueryRadius || C - m_dQueryRadius > 5.0) {
    m_dQueryRadius = C;
    if (!LoadNetworkAround(fix)) return 0;
    CollectCandidates(fix);
    m_ptLastQuery = fix;
  }
  if (m_dHeading < -1.0) {
    m_candMap.clear();
    return 0;
  }
  ScoreCandidates(fix, speed);

  if (!m_pCurRoad || m_bTolerant) {
    for (const auto& e : m_candMap) {
      if (e.first < R && (m_bTolerant || e.second.angle < m_nAngle1)) {
        m_pCurRoad = e.second.road;
        ProjectOnCurrentRoad(out, course, 0);
        m_offset = {out.x - fix.x, out.y - fix.y};
        m_bJunctionPending = 0;
        return 1;
      }
    }
    return 0;
  }

  const ST_GEO_PTXY P = {fix.x + m_offset.x, fix.y + m_offset.y};
  if (m_history.empty()) {
    out = P;
    return 0;
  }
  const ST_GEO_PTXY* pts = m_pCurRoad->GetPtList();
  const int count = m_pCurRoad->GetPtNum();
  if (count < 2 || !pts) {
    // A road without a segment cannot carry the vehicle.
    m_pCurRoad = nullptr;
    m_dQueryRadius = 0;
    return 0;
  }
  m_dEndCheckDist = R;
  const double dF = MatchDist(P, pts[0]), dL = MatchDist(P, pts[count - 1]);
  const bool K = dL < dF;
  bool junction = true;
  if (!(K ? dL < D : dF < D)) {
    m_bJunctionPending = 0;
    m_nJunctionWait = 0;
    junction = false;
  }
  double Lr = 0;
  if (junction) {
    m_dEndCheckDist = std::max(m_dEndCheckDist, C);
    if (!m_bJunctionPending && speed < 0.2 * *accuracy) junction = false;
  }
  if (junction) {
    Lr = K ? m_dToLast : m_dToFirst;
    m_dPredicted = static_cast<double>(t + 1) * std::max(speed, m_dLastSpeed);
    if (!m_bJunctionPending && Lr > 30.0) {
      if (m_nDirection == 1 && K && (dL <= Lr || m_dPredicted < Lr)) junction = false;
      if (m_nDirection == 2 && !K && (dF <= Lr || m_dPredicted < Lr)) junction = false;
    }
    // With its way on the road not known yet (a car setting off, placed on
    // the route where it was made), the vehicle is not put on a junction
    // ahead that the travel of this second could not reach.
    if (!m_bJunctionPending && m_nDirection == 0 && m_dPredicted < Lr) junction = false;
  }
  const CNetVtxForMatch* node = nullptr;
  ST_GEO_PTXY E = K ? pts[count - 1] : pts[0];
  if (junction) {
    const CNetRutForMatch* net = m_cache.GetNetRoad(m_pCurRoad->GetBreadthID(), m_pCurRoad->GetRutNumber());
    node = net ? NodeOf(K ? net->GetEndVtxIDValue() : net->GetStartVtxIDValue()) : nullptr;
    if (!node) junction = false;
  }
  if (junction) {
    std::map<uint32_t, int> reach;
    CollectReachableRoads(node, m_dPredicted > 50.0 ? m_dPredicted : 50.0, reach);
    const uint32_t cur = m_pCurRoad->GetRutID();
    auto self = reach.find(cur);
    if (self == reach.end())
      reach[cur] = m_nDirection;
    else if (self->second != m_nDirection)
      self->second = 0;
    const int amax = m_bJunctionPending ? 25 : 40;
    // Short of the junction ahead: the vehicle still lies on the current
    // road, not beyond its end.
    bool before = (m_nDirection == 1 && K) || (m_nDirection == 2 && !K);
    if (before) {
      ST_GEO_PTXY foot = E;
      double dn = 0;
      NearestSegment(pts, count, P, foot, dn);
      before = MatchDist(foot, E) >= 1.0;
    }
    std::map<double, MatchCandidate> near;
    for (const auto& e : m_candMap) {
      if (e.second.angle > amax) continue;
      if (m_bJunctionPending && e.second.road == m_pCurRoad && e.second.angle > 15) continue;
      const auto way = reach.find(e.second.road->GetRutID());
      if (way == reach.end()) continue;
      // Short of the junction a road is taken only in the direction that
      // leaves it: a road leaving in a hairpin beside the current one fits
      // the heading only against that direction.  Past the junction end the
      // road the vehicle came in on may be taken back (a fix that ran on).
      if (before && way->second != 0 && way->second != e.second.direction) continue;
      const double d2 = MatchDist(P, e.second.projection);
      if (d2 < C) near.emplace(d2, e.second);
    }
    if (!near.empty()) {
      m_pCurRoad = near.begin()->second.road;
      m_bJunctionPending = 0;
      m_nJunctionWait = 0;
      junction = false;
    }
  }
  if (junction) {
    bool hold = node->GetVRutNum() >= 3 && (m_bJunctionPending || speed >= m_dSlowSpeed);
    if (hold) {
      if (!m_bJunctionPending && Lr > 30.0 && m_dPredicted < Lr) {
        if (++m_nJunctionWait < 4) hold = false;
      } else {
        m_nJunctionWait = 0;
      }
    }
    if (hold) {
      // Wait at the junction until the fixes show which way the vehicle went.
      out = E;
      m_nOffRoad = MatchDist(fix, E) > m_dEndCheckDist ? m_nOffRoad + 1 : 0;
      if (m_nOffRoad >= 3) {
        m_pCurRoad = nullptr;
        out = fix;
        m_nOffRoad = 0;
        m_dQueryRadius = 0;
        return 0;
      }
      m_bJunctionPending = 1;
      return 1;
    }
  }

  // The current road (step 16).
  pts = m_pCurRoad->GetPtList();
  const int n = m_pCurRoad->GetPtNum();
  if (n < 2 || !pts) {
    m_pCurRoad = nullptr;
    m_dQueryRadius = 0;
    return 0;
  }
  if (ProjectOnCurrentRoad(out, course, 0) && m_dMatchDist <= R) {
    m_nOffRoad = m_nMismatch = 0;
    if (!Same(out, pts[0]) && !Same(out, pts[n - 1])) return UpdateOffset(out, fix, accuracy);
    m_nOffsetUpdates = 0;
    m_bJunctionPending = 0;
    return 1;
  }
  double best;
  int i = NearestSegment(pts, n, fix, out, best);
  m_dMatchDist = best;
  double a = SegAngle(pts[i - 1], pts[i]);
  const double lastEstimate = m_history.back().heading;
  auto along = [&] {
    m_nDirection = 1;
    m_nSegment = static_cast<int16_t>(i);
  };
  auto against = [&] {
    m_nDirection = 2;
    m_nSegment = static_cast<int16_t>(i - 1);
    a = Turned(a);
  };
  switch (DirectionCode(m_pCurRoad)) {
    case 1: along(); break;
    case 2: against(); break;
    default: {
      const int d1 = DifAngle(a, m_dHeading), d2 = DifAngle(a, lastEstimate);
      if (d1 < m_nAngle1 && d2 < m_nAngle2)
        along();
      else if (d1 > 180 - m_nAngle1 && d2 > 180 - m_nAngle2)
        against();
      else if (m_nDirection == 1)
        along();
      else if (m_nDirection == 2)
        against();
    }
  }
  const int delta = DifAngle(a, m_dHeading);
  const double score = (delta * 0.5) / m_nAngle1 + (m_dMatchDist / m_dEndCheckDist) * 0.5;
  m_nMismatch = score > 1.0 ? m_nMismatch + 1 : 0;
  auto drop = [&] {
    m_pCurRoad = nullptr;
    out = fix;
    m_dQueryRadius = 0;
    return 0;
  };
  if (m_nMismatch >= 3 &&
      ((speed > m_dSlowSpeed && delta > 180 - m_nAngle1 && DifAngle(a, lastEstimate) > 180 - m_nAngle2) ||
       m_dMatchDist > m_dEndCheckDist + 2.0)) {
    m_nMismatch = 0;
    return drop();
  }
  const bool atEnd = Same(out, pts[0]) || Same(out, pts[n - 1]);
  m_nOffRoad = delta < m_nAngle2 && atEnd && m_dMatchDist > C ? m_nOffRoad + 1 : 0;
  if (m_nOffRoad >= 3) {
    m_nOffRoad = 0;
    return drop();
  }
  course = MatchDist(pts[i - 1], pts[i]) < 2.0 ? m_dLastHeading : MatchToBearing(a);
  if (m_nOffRoad == 0 && m_nMismatch == 0 && delta < m_nAngle1 && !atEnd) return UpdateOffset(out, fix, accuracy);
  m_nOffsetUpdates = 0;
  m_bJunctionPending = 0;
  return 1;
}

bool CRoadMatcher::GetOtherCandidates(CRutObject* roads[3], int& count) {
  FreeOthers();
  count = 0;
  const ST_GEO_PTXY m = GetLastMatchedPoint();
  const double h = MatchToAngle(m_dLastHeading);
  std::map<double, CRutObject*> ranked;
  for (const auto& e : m_candMap) {
    const MatchCandidate& c = e.second;
    if (c.road == m_pCurRoad) continue;
    const CNetRutForMatch* net = m_cache.GetNetRoad(c.road->GetBreadthID(), c.road->GetRutNumber());
    if (!net) continue;
    const double dist = MatchDist(m, c.projection);
    const double w = MatchLineAngle(c.projection.x, c.projection.y, m.x, m.y);
    const int E = std::abs(DifAngle(w, h) - 90) / 45;
    const bool sameName = m_pCurRoad && c.road->GetNameOffset() != -1 &&
                          c.road->GetNameOffset() == m_pCurRoad->GetNameOffset();
    if (sameName) {
      // The other carriageway of the road: beside the vehicle, apart from it.
      if (dist < 3.0 || E > 0) continue;
    } else if ((E > 0 || c.road->GetNameOffset() == -1) && e.first > m_fAccuracy * m_dRadiusFactor) {
      continue;
    }
    CRutObject* obj = c.road->ToRutObject();
    if (!obj) return false;
    m_others.push_back(obj);
    int sector = static_cast<int>(w - h) + 45;
    if (sector < 0) sector += 360;
    obj->SetOrientation(static_cast<int8_t>((sector / 90) % 4));
    obj->SetRoadAttr(net->GetRutAttr());
    ranked.emplace((E + 1) * e.first, obj);
  }
  for (const auto& r : ranked) {
    if (count == 3) break;
    roads[count++] = r.second;
  }
  return true;
}

const CGIS_FeaRut* CRoadMatcher::RoadAlong(const ST_GEO_PTXY& at, double course, double reach,
                                           int& direction, uint32_t* attr) const {
  const CGIS_FeaRut* best = nullptr;
  double nearest = reach;
  const int64_t h = static_cast<int64_t>(reach) + 1;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
  };
  const NetBox box = {clamp(at.x - h), clamp(at.y - h), clamp(at.x + h), clamp(at.y + h)};
  m_cache.ForEachRoadIn(box, [&](CGIS_FeaRut& road, const CNetRutForMatch& net) {
    const ST_GEO_PTXY* pts = road.GetPtList();
    const int code = DirectionCode(&road);
    for (int s = 1; pts && s < road.GetPtNum(); ++s) {
      if (pts[s - 1].x == pts[s].x && pts[s - 1].y == pts[s].y) continue;
      const double d = MatchDist(at, NearnessPointOnLine(at, pts[s - 1], pts[s]));
      if (d >= nearest) continue;
      const double bearing = MatchToBearing(SegAngle(pts[s - 1], pts[s]));
      int way = 0;
      if ((code == 0 || code == 1) && DifAngle(bearing, course) < kAlongAngle)
        way = 1;
      else if ((code == 0 || code == 2) && DifAngle(bearing + 180.0, course) < kAlongAngle)
        way = 2;
      if (!way) continue;
      best = &road;
      nearest = d;
      direction = way;
      if (attr) *attr = net.GetRutAttr();
    }
    return true;
  });
  return best;
}

CGIS_FeaRut* CRoadMatcher::GetNearestCandidate(double limit) const {
  if (m_candRoads.size() != m_candDists.size()) return nullptr;
  CGIS_FeaRut* best = nullptr;
  double d = 0;
  for (size_t i = 0; i < m_candRoads.size(); ++i)
    if (m_candDists[i] <= limit && (!best || m_candDists[i] < d)) best = m_candRoads[i], d = m_candDists[i];
  return best;
}

}  // namespace sde
