/*
 * COffRoute.h — what the road navigator decides about a vehicle that may
 * have left its route: the state the driver is in, and for each fix the
 * next one with its reason.  It asks nothing of the engine: the navigator
 * hands it plain facts about the fix (where the matcher placed it, whether
 * it lies along the route) and does what it answers (guide, take a route up
 * again, ask a new route); tests feed it facts by hand.
 *
 * The states:
 *   kOnRoute     guided on the route, or not said off it (a new route's
 *                first fixes, a fix the matcher is not sure of);
 *   kLeft        the route was said left: its manoeuvre is no longer shown,
 *                and the next fix off it asks a new route;
 *   kComingBack  said left, then placed back along the route (or the route
 *                left before, kept) for fewer fixes than take it up again;
 *   kUTurnAsked  a new route sets out back the way the vehicle came: its
 *                U-turn where the vehicle was is shown, not made yet;
 *   kUTurnMade   turned round for it, driving back to the route's start;
 *   kRouteAsked  a new route is being made.
 *
 * A fix goes through two steps: Place (under the navigation lock, with the
 * matcher's answer) settles whether the vehicle is on the route and what
 * the U-turn standing asks; when that leaves it off the route, Off decides
 * what is done about it.  Between routes, the driver's record counts the
 * routes he left unfollowed, which the next calculation is told.
 *
 * Threads: the navigator's (GUI) thread only.
 */
#ifndef NAVIGATION_COFFROUTE_H
#define NAVIGATION_COFFROUTE_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "sde/GeoTypes.h"

class COffRoute {
 public:
  /* The driver turned round by himself: his course turned by more than
   * kTurnedAngle degrees within his last few fixes moving at kTurnSpeed m/s
   * or more (a sharp turn into a road at a junction turns it less), and he
   * now heads more than kTurnAroundAngle degrees away from the way the
   * route goes on from its last place on it (within kTurnAroundReach
   * metres of there). */
  static constexpr double kTurnedAngle = 150.0, kTurnAroundAngle = 120.0, kTurnAroundReach = 300.0,
                          kTurnSpeed = 2.0;
  /* Off the route within kRingReach metres of its last place on it, where
   * the route's road there is a roundabout or one it left at most
   * kRingExitReach metres before (an exit just missed), the vehicle is
   * still in the roundabout: a new route is made at once from the one-way
   * ring, while it can still go round. */
  static constexpr double kRingReach = 40.0, kRingExitReach = 30.0;
  /* Metres from the route's path within which a fix along it is on the
   * route while the matcher is not sure. */
  static constexpr double kNearPath = 10.0;
  /* Fixes placed back on a route once said left, along its way, before it
   * is guided again (one right after the driver's own U-turn). */
  static constexpr int kBackFixes = 2;
  /* A route made for a moving vehicle may set out back the way it came
   * (against its course, over the route's first kUTurnNowWay metres): its
   * first manoeuvre is then a U-turn where the vehicle was, shown at 0
   * ("now") while the vehicle drives on.  A driver who turns round stops
   * within what its speed takes in kUTurnReact seconds and braking at
   * kUTurnBrake m/s²; once turned round, driving away from the route's
   * start again farther than that (kUTurnNowHold metres at least) is
   * leaving the route. */
  static constexpr double kUTurnNowHold = 150.0, kUTurnNowWay = 5.0, kUTurnReact = 3.0, kUTurnBrake = 2.0;
  /* Driving on along its road, past no junction, the vehicle can still
   * turn round: the U-turn stands until it passed a junction that offers a
   * way on, or drove kUTurnNowFar metres on. */
  static constexpr double kUTurnNowFar = 1000.0;

  /* A route asked while driving that could not be made (no road near the
   * vehicle, no way found) is asked again after kRetryFixes moving fixes,
   * and so on until one is made. */
  static constexpr int kRetryFixes = 5;

  enum class State { kOnRoute, kLeft, kComingBack, kUTurnAsked, kUTurnMade, kRouteAsked };

  /* The fix: where (map units), its course (a bearing) and speed (m/s). */
  struct Fix {
    sde::ST_GEO_PTXY at{0, 0};
    double course = 0.0;
    double speed = 0.0;
  };

  /* What the matcher and the route say of a fix. */
  struct Match {
    /* The matcher's answer: 0 no road, 1 on the route, 2 near it, 3 off it. */
    int result = 0;
    /* Answer 0 with a road under the fix all the same (the matcher could
     * not confirm it yet). */
    bool roadUnder = false;
    /* While a U-turn is asked (WatchesRoads): the road the matcher has the
     * vehicle on (0: none), and how many roads meet where the road watched
     * (WatchedRoad) and that one meet. */
    uint32_t road = 0;
    int roadsMeeting = 0;
    /* The fix lies on the route along its course within kNearPath metres;
     * the matched position within the matcher's reach of the path. */
    bool fixAlong = false;
    bool matchedAlong = false;
  };

  /* What the U-turn standing asks of the header. */
  enum class Hold {
    kNone,    // no U-turn stands (or the fix is on the route, or on no road)
    kUTurn,   // the U-turn at 0 m
    kFirst,   // turned round: the route's first manoeuvre, FirstDistance() on
    kPassed,  // driven on past a junction (or kUTurnNowFar): not made, a new route
    kLeft,    // turned round, then driven away from the route's start: off the route
  };

  /* Where Place put the fix. */
  struct Placement {
    /* The matcher's answer once the rules below were applied: 1 the
     * vehicle is guided on the route, 2 or 3 it is off it (or not yet back),
     * 0 on no road (or on one not confirmed yet: roadUnder). */
    int result = 0;
    bool roadUnder = false;
    /* The matcher took the vehicle onto a later stretch of the route while
     * its U-turn stands, which it does not drive: guidance goes back to the
     * route's start (UTurnPlace). */
    bool backToStart = false;
    /* Back on the route by its fixes alone: guidance goes on at the fix's
     * foot on it. */
    bool resumeAtFix = false;
    /* The U-turn was made and the route followed from there: its first
     * manoeuvre's words are the header's again. */
    bool uTurnFollowed = false;
    /* Placed back along the route, not yet for the fixes that take it up. */
    bool returning = false;
    /* The course turned round within the last few fixes. */
    bool turned = false;
    Hold hold = Hold::kNone;
    /* Off the route: Off decides what is done. */
    bool off = false;
  };

  /* What the routes say of a fix off the route. */
  struct OffFacts {
    /* The matched position lies on the route left before (kept) along its
     * way. */
    bool keptAlong = false;
    /* The route's road at its last place is a roundabout, or one it left at
     * most kRingExitReach metres before. */
    bool onRing = false;
    /* The way the route goes on from the vehicle's place on it (from, to);
     * wayOn false without one. */
    bool wayOn = false;
    sde::ST_GEO_PTXY wayFrom{0, 0}, wayTo{0, 0};
    /* The matched position or the fix lies on the route along the course
     * (where the route itself comes back along the road). */
    bool onRouteAlong = false;
  };

  /* What the navigator does with a fix off the route. */
  enum class Action {
    kNothing,        // placed back along a route: nothing new said
    kSayLeft,        // the route left is said (the first fix off it)
    kTakeBackKept,   // the route left before is guided again where the vehicle is
    kResumeOwnTurn,  // the driver's own U-turn onto a later stretch of the route: guided there
    kNewRoute,       // a new route is asked (NewRouteCourse)
  };

  /* Where a new route sets out: from the fix on `course` when `moving`;
   * whether it may turn the vehicle round where it is, and the metres it
   * covers before it can stop for a turn (StoppingDistance): no turn nearer
   * is asked, the route goes on to the next. */
  struct NewRoute {
    bool moving = false;
    double course = 0.0;
    bool turnRound = false;
    double reach = 0.0;
  };

  /* Metres between two map points, and the bearing from a to b. */
  static double Metres(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, double* azimuth = nullptr);
  /* Degrees (0 to 180) between two bearings. */
  static double TurnBetween(double a, double b);
  /* Metres a driver at `speed` m/s covers before he stops to turn round:
   * kUTurnReact seconds, then braking at kUTurnBrake. */
  static double StoppingDistance(double speed);

  State GetState() const { return m_state; }
  /* The route on screen was said left: its manoeuvre and distances belong
   * to where the vehicle was.  While a new route is made, as when it was
   * asked. */
  bool RouteLeft() const;
  /* A U-turn where the vehicle was stands (asked or made); while a new
   * route is made, as when it was asked. */
  bool UTurnStands() const;
  /* While a U-turn is asked, junctions are watched on the matcher's roads:
   * the road watched now. */
  bool WatchesRoads() const { return m_state == State::kUTurnAsked; }
  uint32_t WatchedRoad() const { return m_uTurnRoad; }
  const sde::ST_GEO_PTXY& UTurnPlace() const { return m_uTurnAt; }
  /* Hold kFirst: metres to the route's first manoeuvre from the vehicle. */
  float FirstDistance() const { return m_shownDis; }
  /* Routes left unfollowed since one was followed past a manoeuvre. */
  int Unfollowed() const { return m_unfollowed; }
  /* A manoeuvre of the current route was passed. */
  bool Followed() const { return m_followed; }
  /* The new route asked last (Action kNewRoute, Hold kPassed). */
  const NewRoute& NewRouteCourse() const { return m_newRoute; }

  // ---- Events of the navigator
  /* A route to a new destination asked: the driver's record starts afresh. */
  void NewDestination();
  /* A route asked by the user's choice of road, not for a fix: it sets out
   * with no course. */
  void RouteAskedByHand();
  /* The navigator asked the route (after kNewRoute, kPassed, or by hand). */
  void RouteAsked();
  /* A route installed (or none): on it, nothing said. */
  void RouteInstalled();
  /* The route asked could not be made (or guided); guidance stopped by
   * the user (nothing is asked again). */
  void RouteFailed();
  void Stopped() { m_failedFixes = -1; }
  /* With no route after a failed one asked while driving: whether the fix
   * asks it again (NewRouteCourse says how). */
  bool RetryDue(const Fix& fix);
  /* Guidance started on a route. */
  void GuidanceStarted();
  /* The guidance's next manoeuvre is (or is not) a U-turn. */
  void NextIsUTurn(bool uTurn) { m_uTurnAhead = uTurn; }
  /* A manoeuvre of the route was passed: it is followed. */
  void ManoeuvrePassed();
  /* The route left before was taken up again. */
  void KeptTakenBack();
  /* Whether the route installed sets out back the way the vehicle drove
   * (its way from `from` to `to`): then AskUTurn. */
  bool SetsOutBack(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to) const;
  /* The U-turn there asked: the matcher's road now, and the distance the
   * route's first manoeuvre was shown at from its start. */
  void AskUTurn(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to, uint32_t road, float firstDistance);

  // ---- A fix
  /* Whether Place reads where the fix (Match::fixAlong) and the matched
   * position (Match::matchedAlong) lie on the route, for the matcher's
   * answer `result`: only for a moving fix near the route, or on it while
   * it was said left or a U-turn stands. */
  bool NeedsFixAlong(const Fix& fix, int result) const;
  bool NeedsMatchedAlong(const Fix& fix, int result) const;
  /* Step 1: whether the vehicle is on the route. */
  Placement Place(const Fix& fix, const Match& match);
  /* Step 2, for a fix Place left off the route. */
  Action Off(const Fix& fix, const Placement& placed, const OffFacts& facts);
  /* The rules of Off past the route kept, for a kTakeBackKept the
   * navigator could not carry out (facts gathered again). */
  Action PastKept(const Fix& fix, const Placement& placed, const OffFacts& facts);
  /* The fix guided on the route at `matched`. */
  void Guided(const sde::ST_GEO_PTXY& matched, const Fix& fix);

 private:
  static bool Moving(const Fix& fix) { return fix.speed >= kTurnSpeed; }
  /* The course turned round within the last few moving fixes; the fix's
   * course kept. */
  bool TurnedRound(const Fix& fix);
  /* Junctions passed while the U-turn is asked. */
  void WatchJunction(const Fix& fix, const Match& match);
  /* The rules of the U-turn where the vehicle was, on the matcher's answer. */
  void PlaceUTurn(const Fix& fix, const Match& match, Placement& placed);
  /* A fix on a road while the U-turn stands and not on the route. */
  Hold HoldUTurn(const Fix& fix);
  /* A new route asked for the fix; `ownTurn`: the driver turned round by
   * himself; `passed`: he drove past the U-turn asked. */
  void AskNewRoute(const Fix& fix, bool ownTurn, bool passed);

  State m_state = State::kOnRoute;
  // The state a route was asked from (kRouteAsked).
  State m_askedFrom = State::kOnRoute;
  // Fixes off the route since it was said left, each on a road; in a row
  // placed back on the current route along its way, and on the kept one.
  int m_offFixes = 0;
  int m_backFixes = 0;
  int m_keptFixes = 0;
  // The courses of the last kTurnedFixes moving fixes (bearings).
  static constexpr std::size_t kTurnedFixes = 6;
  std::deque<double> m_courses;
  // The route's next manoeuvre is a U-turn, and the routes the driver left
  // unfollowed since one was last followed past a manoeuvre (a U-turn
  // driven past, a route made while driving left before any of its
  // manoeuvres).
  bool m_uTurnAhead = false;
  int m_unfollowed = 0;
  // The current route was made by a re-route; a manoeuvre of it was passed.
  bool m_rerouted = false;
  bool m_followed = false;
  // The last place matched on the current route (m_onRouteSeen: there is
  // one): off the route near it, a vehicle may still be in the route's
  // roundabout.  m_drivenOn: matched on it while moving (m_onRouteSeen
  // alone: it stood on it).
  sde::ST_GEO_PTXY m_lastOnRoute{0, 0};
  bool m_onRouteSeen = false;
  bool m_drivenOn = false;
  // The route being made: the course it was asked to set out on (negative:
  // none, as for a route the vehicle may not turn round for) and the speed
  // then.
  double m_startCourse = -1.0;
  double m_startSpeed = 0.0;
  NewRoute m_newRoute;
  // Moving fixes since a route asked while driving failed (-1: none failed).
  int m_failedFixes = -1;
  // The U-turn where the vehicle was: where (the route's start) and the
  // bearing the route sets out on; the metres from there it stands once
  // made; the fixes in a row on the route since it was made.
  sde::ST_GEO_PTXY m_uTurnAt{0, 0};
  double m_uTurnWay = 0.0;
  double m_uTurnHold = kUTurnNowHold;
  int m_uTurnBack = 0;
  // The road the matcher last had the vehicle on while the U-turn is
  // asked, and whether it passed a junction since beyond where its driver
  // could act.
  uint32_t m_uTurnRoad = 0;
  bool m_uTurnJunction = false;
  // The route left was left by driving past its U-turn: a U-turn the next
  // route asks again stands past junctions, up to kUTurnNowFar.
  bool m_uTurnPassedBy = false;
  // The top speed since the U-turn was asked, and once made, the nearest
  // the vehicle came to the route's start since.
  double m_uTurnTop = 0.0;
  double m_uTurnNearest = 0.0;
  // The distance the route's first manoeuvre was shown at from its start,
  // and the one shown from where the vehicle is.
  float m_firstDis = 0.0f;
  float m_shownDis = 0.0f;
};

#endif  // NAVIGATION_COFFROUTE_H
