/*
 * COffRoute.cpp — the road navigator's states off the route and the reasons
 * it moves between them.
 */
#include "COffRoute.h"

#include <algorithm>
#include <cmath>

#include "GisCalc.h"

double COffRoute::Metres(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, double* azimuth) {
  double d = 0.0;
  double az = 0.0;
  CalDistance(static_cast<int>(a.y), static_cast<int>(a.x), static_cast<int>(b.y), static_cast<int>(b.x), 0.0,
              &d, &az);
  if (azimuth) *azimuth = az;
  return d;
}

double COffRoute::TurnBetween(double a, double b) {
  const double turn = std::fabs(std::fmod(a - b + 720.0, 360.0));
  return turn > 180.0 ? 360.0 - turn : turn;
}

double COffRoute::StoppingDistance(double speed) {
  return speed * (kUTurnReact + speed / (2.0 * kUTurnBrake));
}

bool COffRoute::RouteLeft() const {
  const State s = m_state == State::kRouteAsked ? m_askedFrom : m_state;
  return s == State::kLeft || s == State::kComingBack;
}

bool COffRoute::UTurnStands() const {
  const State s = m_state == State::kRouteAsked ? m_askedFrom : m_state;
  return s == State::kUTurnAsked || s == State::kUTurnMade;
}

// ---- Events of the navigator

void COffRoute::NewDestination() {
  RouteAsked();
  m_failedFixes = -1;
  m_rerouted = false;
  m_startCourse = -1.0;
  m_unfollowed = 0;
  m_uTurnPassedBy = false;
}

void COffRoute::RouteAskedByHand() { m_startCourse = -1.0; }

void COffRoute::RouteFailed() {
  // Only a route asked for a vehicle under way is asked again: one asked
  // for a destination the user chose failed for what he chose.
  m_failedFixes = m_rerouted ? 0 : -1;
}

bool COffRoute::RetryDue(const Fix& fix) {
  if (m_failedFixes < 0 || !Moving(fix) || ++m_failedFixes < kRetryFixes) return false;
  m_failedFixes = 0;
  m_startCourse = fix.course;
  m_startSpeed = fix.speed;
  m_newRoute = NewRoute{true, fix.course, true, StoppingDistance(fix.speed)};
  return true;
}

void COffRoute::RouteAsked() {
  m_rerouted = true;
  if (m_state != State::kRouteAsked) m_askedFrom = m_state;
  m_state = State::kRouteAsked;
}

void COffRoute::RouteInstalled() {
  m_state = State::kOnRoute;
  m_failedFixes = -1;
  m_offFixes = 0;
  m_backFixes = 0;
  m_keptFixes = 0;
}

void COffRoute::GuidanceStarted() {
  m_followed = false;
  m_uTurnAhead = false;
  m_onRouteSeen = false;
  m_drivenOn = false;
}

void COffRoute::ManoeuvrePassed() {
  m_followed = true;
  m_unfollowed = 0;
}

void COffRoute::KeptTakenBack() {
  m_followed = true;
  m_uTurnAhead = false;
  m_unfollowed = 0;
  m_state = State::kOnRoute;
}

bool COffRoute::SetsOutBack(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to) const {
  if (m_startCourse < 0.0) return false;
  double way = 0.0;
  Metres(from, to, &way);
  return TurnBetween(m_startCourse, way) > kTurnAroundAngle;
}

void COffRoute::AskUTurn(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to, uint32_t road,
                         float firstDistance) {
  m_state = State::kUTurnAsked;
  m_uTurnBack = 0;
  m_uTurnAt = from;
  m_uTurnHold = std::max(kUTurnNowHold, StoppingDistance(m_startSpeed));
  m_uTurnTop = m_startSpeed;
  m_uTurnNearest = 0.0;
  m_uTurnRoad = road;
  m_uTurnJunction = false;
  Metres(from, to, &m_uTurnWay);
  m_firstDis = firstDistance;
  m_uTurnAhead = true;
}

// ---- A fix

bool COffRoute::NeedsFixAlong(const Fix& fix, int result) const {
  return Moving(fix) && (result == 2 || (result == 1 && (UTurnStands() || RouteLeft())));
}

bool COffRoute::NeedsMatchedAlong(const Fix& fix, int result) const {
  return Moving(fix) && result == 1 && RouteLeft();
}

bool COffRoute::TurnedRound(const Fix& fix) {
  bool turned = false;
  if (Moving(fix)) {
    for (double before : m_courses) turned = turned || TurnBetween(fix.course, before) > kTurnedAngle;
    m_courses.push_back(fix.course);
    if (m_courses.size() > kTurnedFixes) m_courses.pop_front();
  }
  return turned;
}

void COffRoute::WatchJunction(const Fix& fix, const Match& match) {
  // Driving on along its road, the vehicle can still turn round; once it
  // passed a junction that offers a way on (beyond where it got before its
  // driver could act), the U-turn was not made.  Asked again after one
  // driven past, the U-turn stands past junctions.
  if (!match.road || match.road == m_uTurnRoad) return;
  const double top = std::max(m_uTurnTop, fix.speed);
  const double reach = std::max(kNearPath, StoppingDistance(top));
  if (!m_uTurnPassedBy && m_uTurnRoad && match.roadsMeeting >= 3 && Metres(fix.at, m_uTurnAt) > reach)
    m_uTurnJunction = true;
  m_uTurnRoad = match.road;
}

void COffRoute::PlaceUTurn(const Fix& fix, const Match& match, Placement& placed) {
  const bool moving = Moving(fix);
  // Until it turns round, the vehicle drives away from the route: the
  // matcher may take it onto a later stretch of the route beside its road,
  // which it does not drive; it is put back to the route's start, from
  // where it would not look back to the vehicle turned round.
  if (placed.result == 1 && (!moving || TurnBetween(fix.course, m_uTurnWay) > 90.0)) {
    placed.backToStart = true;
    placed.result = 2;
  }
  // Turned round: once the matcher has it on the route, and the fix lies on
  // the route along its way, for kBackFixes fixes in a row, it follows the
  // route.  (Driving back to the route's start, the matcher may take it
  // onto the route while it is still on the road beside it, and lose it
  // again the fix after.)
  m_uTurnBack = placed.result == 1 && moving && match.fixAlong ? m_uTurnBack + 1 : 0;
  if (placed.result == 1 && m_uTurnBack < kBackFixes) placed.result = 2;
  if (placed.result == 1) {
    m_state = State::kOnRoute;
    placed.uTurnFollowed = true;
    m_followed = true;
    m_unfollowed = 0;
  }
}

COffRoute::Hold COffRoute::HoldUTurn(const Fix& fix) {
  const bool moving = Moving(fix);
  double toStart = 0.0;
  const double d = Metres(fix.at, m_uTurnAt, &toStart);
  if (m_state == State::kUTurnAsked) {
    m_uTurnTop = std::max(m_uTurnTop, fix.speed);
    // Turned round: driving back the way the route sets out, or towards its
    // start from farther along the road driven on.
    const bool back = moving && (TurnBetween(fix.course, m_uTurnWay) < 60.0 ||
                                 (d > 2.0 * kNearPath && TurnBetween(fix.course, toStart) < 60.0));
    if (!back) return moving && (m_uTurnJunction || d > kUTurnNowFar) ? Hold::kPassed : Hold::kUTurn;
    m_state = State::kUTurnMade;
    m_uTurnNearest = d;
  }
  // Made: on the way back to the route's start (its first manoeuvre that
  // much farther on), or past it where the matcher has not placed the
  // vehicle on the route yet (it lags a turn round).  Driving away from the
  // start again, farther than a driver who turns round gets, it left.
  if (moving && d > m_uTurnNearest + m_uTurnHold) return Hold::kLeft;
  m_uTurnNearest = std::min(m_uTurnNearest, d);
  const bool shortOf = m_uTurnNearest > kNearPath;
  m_shownDis = static_cast<float>(std::max(0.0, m_firstDis + (shortOf ? d : -d)));
  return Hold::kFirst;
}

COffRoute::Placement COffRoute::Place(const Fix& fix, const Match& match) {
  Placement placed;
  placed.result = match.result;
  placed.roadUnder = match.roadUnder;
  placed.turned = TurnedRound(fix);
  const bool moving = Moving(fix);
  if (m_state == State::kUTurnAsked) WatchJunction(fix, match);
  if (UTurnStands()) PlaceUTurn(fix, match, placed);
  // Once said left, the route is the vehicle's again only where it is
  // placed on it along its way (the matcher may hold it at the junction it
  // drove past, or on the route beside the road it drives), by the matcher
  // or, while the matcher still lags, by the fix itself: kBackFixes fixes
  // in a row (one right after the driver's own U-turn), with no new route
  // meanwhile.
  const bool left = RouteLeft();
  if (left && (placed.result == 1 || placed.result == 2)) {
    const bool along = moving && (placed.result == 1 ? match.matchedAlong : match.fixAlong);
    m_backFixes = along ? m_backFixes + 1 : 0;
    placed.returning = along && m_backFixes < (placed.turned ? 1 : kBackFixes);
    if (along && !placed.returning && placed.result == 2) {
      placed.resumeAtFix = true;
      placed.result = 1;
    }
    if (!along || placed.returning) placed.result = 2;
  } else {
    m_backFixes = 0;
  }
  // Not sure the vehicle is on the route (it may lag at a junction the
  // route turns at), the matcher has it near it while the fix lies on the
  // route along its course: it is taken as on a road not confirmed yet.
  if (placed.result == 2 && !left && moving && match.fixAlong) {
    placed.result = 0;
    placed.roadUnder = true;
  }
  // The U-turn where the vehicle was, still to be made: it stands while the
  // vehicle drives on near there; past that it was not made.  (Away from
  // every road, that is what the vehicle is told; the U-turn stands again
  // once it is back on a road.)
  bool passed = false;
  if (UTurnStands() && placed.result != 1 && (placed.result != 0 || placed.roadUnder)) {
    placed.hold = HoldUTurn(fix);
    if (placed.hold == Hold::kUTurn || placed.hold == Hold::kFirst) return placed;
    m_state = State::kOnRoute;
    passed = placed.hold == Hold::kPassed;
    if (passed) AskNewRoute(fix, false, true);
  }
  // Off the route, a moving vehicle on a road the matcher has lost (it
  // cannot follow it yet) is still off it; one on no road is not routed
  // from there.
  placed.off = !passed && (placed.result == 2 || placed.result == 3 ||
                           (placed.result == 0 && placed.roadUnder && left && moving));
  if (!placed.off) m_keptFixes = 0;
  return placed;
}

COffRoute::Action COffRoute::Off(const Fix& fix, const Placement& placed, const OffFacts& facts) {
  m_state = State::kLeft;
  ++m_offFixes;
  // Back on the route left before, along its way (a U-turn back onto it, or
  // on along it after all), for the fixes that take it up: it is guided
  // again where the vehicle is, with no calculation.
  const bool keptAlong = Moving(fix) && facts.keptAlong;
  m_keptFixes = keptAlong ? m_keptFixes + 1 : 0;
  if (placed.returning || (keptAlong && m_keptFixes < (placed.turned ? 1 : kBackFixes))) {
    // Said again from the next fix along it, or routed again then.
    m_state = State::kComingBack;
    return Action::kNothing;
  }
  if (keptAlong) return Action::kTakeBackKept;
  return PastKept(fix, placed, facts);
}

COffRoute::Action COffRoute::PastKept(const Fix& fix, const Placement& placed, const OffFacts& facts) {
  const bool moving = Moving(fix);
  if (moving && m_onRouteSeen && Metres(fix.at, m_lastOnRoute) <= kRingReach && facts.onRing) {
    // In a roundabout of the route, past the exit it takes: the ring is
    // one-way and leads to every exit, so the way on is found from the ring
    // now, while the vehicle can still go round.
    AskNewRoute(fix, false, false);
    return Action::kNewRoute;
  }
  double way = 0.0;
  if (facts.wayOn) Metres(facts.wayFrom, facts.wayTo, &way);
  const bool nearWay = facts.wayOn && Metres(fix.at, facts.wayFrom) <= kTurnAroundReach;
  if (moving && placed.turned && nearWay && TurnBetween(fix.course, way) > kTurnAroundAngle) {
    // The driver's own U-turn against the way the route goes on: the answer
    // comes in this second.  Where the route itself comes back along the
    // road (it turns round further on), the vehicle turned onto that later
    // stretch and is taken up there; otherwise a new route sets out the way
    // it now drives.  (A hairpin of the route turns the course as much: the
    // vehicle is then on the route beyond it, which the matcher may not
    // have taken up.)
    if (facts.onRouteAlong) return Action::kResumeOwnTurn;
    AskNewRoute(fix, true, false);
    return Action::kNewRoute;
  }
  // The first fix off the route says so; the next one routes again from
  // where the vehicle is, whatever the matcher still holds.
  if (m_offFixes > 1) {
    AskNewRoute(fix, false, false);
    return Action::kNewRoute;
  }
  return Action::kSayLeft;
}

void COffRoute::AskNewRoute(const Fix& fix, bool ownTurn, bool passed) {
  // Leaving a route while it asks for a U-turn, other than by turning
  // round, is driving past it, and leaving one made while driving before
  // any of its manoeuvres, or the start's stood on but never driven on (set
  // off the other way), is not following it: the next route keeps to the
  // way the driver takes, turning round only where no way ahead exists.
  if (!ownTurn && (m_uTurnAhead || ((m_rerouted || (m_onRouteSeen && !m_drivenOn)) && !m_followed)))
    ++m_unfollowed;
  m_uTurnPassedBy = !ownTurn && passed;
  // The new route sets out the way the vehicle drives, which the matcher
  // may not have taken up yet (a U-turn, a turn off its road); standing,
  // the course says nothing.  Unless it has just turned round by itself,
  // the new route may turn it round where it is.
  const bool moving = Moving(fix);
  m_startCourse = moving && !ownTurn ? fix.course : -1.0;
  m_startSpeed = fix.speed;
  m_newRoute = NewRoute{moving, fix.course, !ownTurn, StoppingDistance(fix.speed)};
}

void COffRoute::Guided(const sde::ST_GEO_PTXY& matched, const Fix& fix) {
  m_state = State::kOnRoute;
  m_offFixes = 0;
  m_backFixes = 0;
  m_keptFixes = 0;
  m_lastOnRoute = matched;
  m_onRouteSeen = true;
  m_drivenOn = m_drivenOn || Moving(fix);
}
