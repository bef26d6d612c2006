/*
 * CRoadMatcher.cpp — the matcher's state, fix filter, heading estimate,
 * radii and history.
 */
#include "routing/CRoadMatcher.h"

#include <algorithm>
#include <cmath>

#include "sde/CRutObject.h"
#include "sde/EngineUtil.h"
#include "sde/MatchAngle.h"

namespace sde {

double MatchDist(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

double MatchToBearing(double angle) {
  int v = static_cast<int>(450.0 - angle) % 360;
  return v < 0 ? v + 360 : v;
}

double MatchToAngle(double bearing) { return MatchToBearing(bearing); }

CRoadMatcher::CRoadMatcher(CMapDataMng* mng) : m_cache(mng) {
  MatchAngleTable();
  m_cache.SetEvictHandler([](uint32_t block, void* self) { static_cast<CRoadMatcher*>(self)->DropBlock(block); },
                          this);
}

CRoadMatcher::~CRoadMatcher() {
  FreeOthers();
  // The blocks go with the cache; nothing of ours is read after this.
  m_cache.SetEvictHandler(nullptr, nullptr);
}

void CRoadMatcher::FreeOthers() {
  for (CRutObject* r : m_others) CRutObject::DeleteRutObj(r);
  m_others.clear();
}

void CRoadMatcher::Reset() {
  m_nJumps = 0;
  m_history.clear();
  m_offset = {0, 0};
  m_pCurRoad = nullptr;
  m_dHeldCourse = -1;
}

void CRoadMatcher::ClearNavState() {
  m_nRouteNode = -1;
  m_nRoutePos = -1;
  m_ptLastOnRoute = {kInvalidX, kInvalidY};
  m_nWrongDir = 0;
  m_nRouteRoad = 0;
  m_bJoinedOnly = 0;
  Reset();
}

void CRoadMatcher::DropBlock(uint32_t blockId) {
  auto inBlock = [blockId](const CGIS_FeaRut* r) { return r && r->GetBreadthID() == blockId; };
  if (inBlock(m_pCurRoad)) {
    m_pCurRoad = nullptr;
    m_nDirection = 0;
    m_nSegment = -1;
  }
  size_t kept = 0;
  for (size_t i = 0; i < m_candRoads.size(); ++i) {
    if (inBlock(m_candRoads[i])) continue;
    m_candRoads[kept] = m_candRoads[i];
    if (i < m_candDists.size() && kept < m_candDists.size()) m_candDists[kept] = m_candDists[i];
    ++kept;
  }
  m_candRoads.resize(kept);
  m_candDists.resize(std::min(kept, m_candDists.size()));
  for (auto it = m_candMap.begin(); it != m_candMap.end();)
    it = inBlock(it->second.road) ? m_candMap.erase(it) : std::next(it);
  // The lists no longer cover the area: collect again at the next fix.
  m_dQueryRadius = 0;
}

ST_GEO_PTXY CRoadMatcher::GetLastMatchedPoint() const {
  return m_history.empty() ? m_ptLastQuery : m_history.back().matched;
}

int CRoadMatcher::FilterFix(const ST_GEO_PTXY& fix, ST_GEO_PTXY& out, double speed, double& course, int64_t time,
                            float* accuracy) {
  auto hold = [&] {
    out = m_history.back().matched;
    course = m_dLastHeading;
    m_nLastTime = time;
    return 1;
  };
  const double heldCourse = m_dHeldCourse;
  m_dHeldCourse = -1;
  if (speed < 0) {
    Reset();
    return 0;
  }
  if (m_history.empty()) return 0;
  int64_t g = time - m_nLastTime;
  if (g < 0 || g > 3600) {
    Reset();
    return 0;
  }
  if (g == 0) g = 1;
  int64_t e = time - m_history.back().time;
  if (e == 0) e = 1;
  if (speed > 100.0) return hold();
  if (speed - m_dLastSpeed > 6.0 * e) return hold();
  const double dist = MatchDist(fix, m_history.back().fix);
  if (speed < 2.0 && dist < 2.0) {
    if (m_fAccuracy > 5.0f || *accuracy > 5.0f) m_fAccuracy = *accuracy;
    return hold();
  }
  if (e > 1200 && dist > 150000.0) {
    Reset();
    return 0;
  }
  const double v = dist / static_cast<double>(e);
  if (v > 100.0) {
    if (++m_nJumps >= 5) {
      Reset();
      return 0;
    }
    return hold();
  }
  if (v - m_dLastSpeed > 30.0 * e) return hold();
  if (g > 10) {
    double allowance = m_dJumpDist;
    if (m_pCurRoad && m_nDirection == 1)
      allowance = m_dJumpDist * 0.5 + m_dToLast;
    else if (m_pCurRoad && m_nDirection == 2)
      allowance = m_dJumpDist * 0.5 + m_dToFirst;
    if (dist > allowance) Reset();
    return 0;
  }
  if (speed < 0.2 * *accuracy && m_dLastSpeed < 0.2 * m_fAccuracy) {
    m_dLastSpeed = speed;
    if (m_fAccuracy > 3.0f || *accuracy > 3.0f) m_fAccuracy = *accuracy;
    return hold();
  }
  // Standing, a receiver reads a speed of a few tenths of a metre a second
  // on a course anywhere, and its position wanders with its noise: such a
  // fix tells no way of the vehicle, which is where it was last matched.
  // Matched, its course would turn the vehicle against its road, and the
  // spread of the stand in the history would point the heading anywhere
  // once it drives off.  Nor has the vehicle gone on meanwhile.
  if (speed < kStandSpeed && dist < kStandReach) {
    m_dLastSpeed = 0;
    return hold();
  }
  if (g < 2 && (dist > 10.0 || speed > m_dFastSpeed)) {
    const ST_GEO_PTXY& last = m_history.back().fix;
    const double b = MatchToBearing(MatchLineAngle(fix.x, fix.y, last.x, last.y));
    // Through a turn the move from the last matched fix runs between the
    // old heading and the new course: a move along the old heading with a
    // course turned by A1 or more but less than a reversal (180 - A1) is a
    // turn, not noise, at any speed.
    const int turned = DifAngle(course, m_dLastHeading);
    const bool turnedAway = turned >= m_nAngle1 && turned < 180 - m_nAngle1;
    const bool turning = turnedAway && DifAngle(b, m_dLastHeading) <= 60;
    // Two fixes in a row whose courses have both turned away from the last
    // heading, to the same side or agreeing: the vehicle turned (the last
    // matched fix, the only reference of the move, lies before the turn, and
    // the course may still be swinging round).
    bool turned2 = false;
    if (heldCourse >= 0 && turnedAway) {
      auto side = [&](double c) { return std::fmod(c - m_dLastHeading + 540.0, 360.0) - 180.0; };
      const double now = side(course), before = side(heldCourse);
      turned2 = DifAngle(course, heldCourse) < m_nAngle1 / 2 ||
                (std::fabs(before) >= m_nAngle1 && (now > 0) == (before > 0));
    }
    if (DifAngle(b, course) > 60 && !turning && !turned2) {
      m_dHeldCourse = course;
      // A move across the course is noise at this speed, not the vehicle:
      // the fix is held, but the vehicle has gone on along its heading
      // since the last match (left where it was, a held fix at speed lies
      // a second's travel behind).
      hold();
      const MatchHistoryEntry& h = m_history.back();
      const double metres = std::min(m_dLastSpeed, speed) * static_cast<double>(e);
      const double rad = m_dLastHeading * M_PI / 180.0, lat = h.matched.y * 1e-5 * M_PI / 180.0;
      out.x = h.matched.x + static_cast<int32_t>(std::lround(metres * std::sin(rad) / (1.11 * std::cos(lat))));
      out.y = h.matched.y + static_cast<int32_t>(std::lround(metres * std::cos(rad) / 1.11));
      return 1;
    }
  }
  float a = std::max(*accuracy, 1.0f);
  const float s = m_fAccuracy;
  const float floor = s > 20.0f ? 18.0f : s > 10.0f ? s - 2.0f : s > 6.0f ? s - 0.5f : s - 0.1f;
  a = std::max(a, floor);
  const float ceiling = s + 1.0f;
  if (a > ceiling) {
    a = ++m_nGrowth >= 3 ? ceiling : s + 0.1f;
  } else {
    m_nGrowth = 0;
  }
  *accuracy = a;
  m_nJumps = 0;
  return 0;
}

double CRoadMatcher::EstimateHeading(double course, double speed, const ST_GEO_PTXY& fix, int64_t time) const {
  const double c = MatchToAngle(course);
  if (speed >= m_dFastSpeed || m_bTolerant) return c;
  const size_t n = m_history.size();
  if (n < 4) {
    if (speed > m_dSlowSpeed) return c;
    // A fix older than the last one (a new drive with another clock) does
    // not take the last estimate.
    return time - m_nLastTime >= 0 && time - m_nLastTime < 5 ? m_dHeading : kUnknownHeading;
  }
  int64_t sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (size_t i = n - 4; i < n; ++i) {
    const int64_t x = (static_cast<int64_t>(m_history[i].fix.x) - fix.x) * 4 / 10;
    const int64_t y = (static_cast<int64_t>(m_history[i].fix.y) - fix.y) * 4 / 10;
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
  }
  const ST_GEO_PTXY& o = m_history[n - 4].fix;
  const bool north = static_cast<int64_t>(fix.y) - o.y > 5, south = static_cast<int64_t>(o.y) - fix.y > 5;
  const bool east = static_cast<int64_t>(fix.x) - o.x > 5, west = static_cast<int64_t>(o.x) - fix.x > 5;
  double result = m_dHeading;
  if (5 * sxx == sx * sx) {
    result = north ? 90.0 : south ? 270.0 : m_dHeading;
  } else {
    const double k = static_cast<double>(5 * sxy - sx * sy) / static_cast<double>(5 * sxx - sx * sx);
    const double at = MatchTableAtan(k);
    if (std::fabs(k) < 0.01) {
      result = east ? 0.0 : west ? 180.0 : m_dHeading;
    } else if (k > 0) {
      const bool ahead = k > 1.0 ? north : east, behind = k > 1.0 ? south : west;
      result = ahead ? at : behind ? at + 180.0 : m_dHeading;
    } else if (k < -1.0) {
      result = north ? at + 180.0 : south ? at + 360.0 : m_dHeading;
    } else {
      result = east ? at + 360.0 : west ? at + 180.0 : m_dHeading;
    }
  }
  // The fitted line lags through a turn (and points back through a
  // U-turn).  A course that disagrees with it is trusted above the
  // slow-speed limit (a moving receiver's course follows the turn); below
  // it the previous estimate stands for a turn under 110 degrees.
  const int turn = DifAngle(c, result);
  if (turn > m_nAngle1 && speed > m_dSlowSpeed)
    result = c;
  else if (m_nAngle1 < turn && turn < 110)
    result = m_dHeading;
  return result;
}

double CRoadMatcher::CalcSearchRadius(double a, double s) const {
  if (m_bTolerant) return 10.0;
  if (s < 1.0)
    a = std::max(a, 3.0);
  else if (s < 7.0)
    a = std::max(a, 2.0);
  else if (s < 10.0)
    a = std::max(a, 1.5);
  a = std::min(a, 10.0);
  return std::max(a * m_dRadiusFactor, s * 2.0);
}

double CRoadMatcher::CalcJumpDistance(double a, double s, double t) const {
  t = std::min(std::max(std::max(t, 1.0), 3.0), 12.0);
  if (s < 7.0)
    a = std::max(a, 3.0);
  else if (s < 10.0)
    a = std::max(a, 2.0);
  double d = std::min(std::max(a * t * s * 1.5, 50.0), 120.0);
  if (s < 7.0) d = std::max(d, 80.0);
  return d;
}

double CRoadMatcher::CalcCandidateRadius(double d, double r) const {
  if (m_bTolerant) return 10.0;
  return std::max(d < 80.0 ? d : d * 0.5 + 40.0, r);
}

void CRoadMatcher::AddHistory(const ST_GEO_PTXY& fix, const ST_GEO_PTXY& matched, double speed, double course,
                              double outHeading, int64_t time, double altitude, float accuracy) {
  while (static_cast<int>(m_history.size()) >= m_nHistoryCapacity) m_history.pop_front();
  m_history.push_back({fix, matched, altitude, course, m_dHeading, time});
  m_nLastTime = time;
  m_dLastSpeed = speed;
  if (m_pCurRoad) {
    m_nCurBreadth = static_cast<int32_t>(m_pCurRoad->GetBreadthID());
    m_nCurRoad = static_cast<int32_t>(m_pCurRoad->GetRutNumber());
    if (m_pCurRoad->GetPtNum() > 0) {
      m_dToFirst = MatchDist(matched, m_pCurRoad->GetPtList()[0]);
      m_dToLast = MatchDist(matched, m_pCurRoad->GetPtList()[m_pCurRoad->GetPtNum() - 1]);
    }
  } else {
    m_nCurBreadth = m_nCurRoad = -1;
  }
  m_dLastHeading = outHeading;
  m_fAccuracy = accuracy;
}

void CRoadMatcher::AdoptRoad(const ST_GEO_PTXY& p, double h) {
  if (m_pCurRoad) {
    m_nCurBreadth = static_cast<int32_t>(m_pCurRoad->GetBreadthID());
    m_nCurRoad = static_cast<int32_t>(m_pCurRoad->GetRutNumber());
    if (m_pCurRoad->GetPtNum() > 0) {
      m_dToFirst = MatchDist(p, m_pCurRoad->GetPtList()[0]);
      m_dToLast = MatchDist(p, m_pCurRoad->GetPtList()[m_pCurRoad->GetPtNum() - 1]);
    }
  } else {
    m_nCurBreadth = m_nCurRoad = -1;
  }
  if (m_history.empty()) return;
  MatchHistoryEntry& last = m_history.back();
  last.matched = p;
  m_dLastHeading = h;
  m_offset = {p.x - last.fix.x, p.y - last.fix.y};
}

}  // namespace sde
