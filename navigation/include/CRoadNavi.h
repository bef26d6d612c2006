/*
 * CRoadNavi.h — road navigation: the route to a point, or along the points
 * of a line, is calculated on the road network by the road-route manager
 * (CRouteManager); when the calculation has been handled the route is
 * installed in both map views and guided.  Each fix is matched onto the
 * route, the guidance snapshot read, the time to go computed, reached
 * route points dropped, arrival detected, and leaving the route starts a
 * re-route from the matched position.  Off the route, the fix that says
 * so is followed by a new route from where the vehicle is and the way it
 * drives; where turning round is best, that route's first manoeuvre is
 * the U-turn, at a place where it can be made, with its distance.  A route
 * left unfollowed (its U-turn driven past, or a route made while driving
 * left before any of its manoeuvres) makes the next route keep to the way
 * the driver takes (IRoadEnginePort::SetRoutesUnfollowed).  The route left
 * is kept:
 * should the vehicle come back onto it along its way, it is guided again
 * with no calculation.  A route once left is shown again only when the
 * vehicle is placed back on it along its way for kBackFixes fixes (one,
 * right after the driver's own U-turn).  Observers receive the state code
 * of every event (INavigation.h).
 *
 * CRoadNaviState holds the flags the navigator shares with the route
 * worker: navigating, arrived, calculating.
 *
 * The snapshot's texts live only until the next refresh, so the navigator
 * copies the fields it uses while it holds the navigation lock; the
 * getters answer from the copies.  A prompt made for a fix is handed to
 * the speech stand-in after the lock is released.
 *
 * Before the first fix has been matched, NonceDis, BRG and Dis stay
 * invalid.
 *
 * Threads: GUI thread only; completions of the route worker arrive there
 * through the manager.  The navigator unregisters itself from the manager
 * when destroyed, so a later completion never reaches it.
 */
#ifndef NAVIGATION_CROADNAVI_H
#define NAVIGATION_CROADNAVI_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "INavigation.h"
#include "sde/GeoTypes.h"
#include "sde/GuideInfo.h"

namespace sde {
class CGIS_FeatureRoute;
class CRutObject;
}  // namespace sde
class IRoadEnginePort;

class CRoadNaviState {
 public:
  static CRoadNaviState* Instance();
  static void ReleaseInstance();

  int IsNavigating() const { return m_navigating.load(); }
  int IsArrived() const { return m_arrived.load(); }
  int IsCalculating() const { return m_calculating.load(); }
  void SetNavigating(int on) { m_navigating = on; }
  void SetArrived(int on) { m_arrived = on; }
  void SetCalculating(int on) { m_calculating = on; }
  void ClearAll() {
    m_navigating = 0;
    m_arrived = 0;
    m_calculating = 0;
  }

 private:
  CRoadNaviState() = default;
  std::atomic<int> m_navigating{0};
  std::atomic<int> m_arrived{0};
  std::atomic<int> m_calculating{0};
  static CRoadNaviState* s_pSelf;
};

class CRoadNavi : public INavigation {
 public:
  /* Distance within which a route point counts as reached, metres. */
  static constexpr double kReachDistance = 50.0;
  /* The driver turned round by itself: its course turned by more than
   * kTurnedAngle degrees within its last few fixes moving at kTurnSpeed m/s
   * or more (a sharp turn into a road at a junction turns it less), and it
   * now heads more than kTurnAroundAngle degrees away from the way the route
   * goes on from its last place on it (within kTurnAroundReach metres of
   * there). */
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
   * is guided again. */
  static constexpr int kBackFixes = 2;
  /* The turn icon of a U-turn (the guidance snapshot's nTurnIcon). */
  static constexpr int kUTurnIcon = 9;
  /* Speed above which a time to go is computed, m/s. */
  static constexpr double kMinSpeed = 0.3;
  /* Metres the distance to the first turn may fall beyond a second's
   * travel (the fixes' noise). */
  static constexpr double kCountSlack = 3.0;
  /* Seconds after the last fix guided on the route within which a fix the
   * matcher has not confirmed yet keeps that fix's manoeuvre and time to
   * go (later, after a gap in the fixes, they would be stale). */
  static constexpr int kHoldSeconds = 2;
  /* A line's start index point this close to the start point is the
   * start itself, metres. */
  static constexpr double kSameStart = 5.0;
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
  /* Seconds a driver needs to act on a new route (a reaction of 2 s and a
   * margin): a route made while moving on a roundabout's ring asks no exit
   * the vehicle reaches sooner. */
  static constexpr double kReactSeconds = 3.0;

  CRoadNavi();
  ~CRoadNavi() override;

  void SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) override;
  void SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest, const wchar_t* name) override;
  void HandleData(const GPSInfo& fix) override;
  /* Guidance stops; state 5, not notified. */
  void Pause() override;
  /* Guidance stops; state 13, not notified. */
  void Stop() override;
  /* Nothing: the calculation started by SetNaviDest starts the guidance. */
  void Start() override {}
  int isStart() override;
  int GetNaviTo() override;
  int GetCalcTimeSpot() override;
  const wchar_t* GetCurDesName() override;
  const wchar_t* GetCurName() override;
  float GetTipDis() override;
  const wchar_t* GetTipStr() override;
  const wchar_t* GetTurnWords() override;
  int GetOtherMatchRut(std::vector<std::wstring>& names, int maxCount) override;
  int ChangeRutByMatch(int index) override;
  bool GetRouteSummary(double& metres, int& seconds) override;
  bool GetRouteToGo(double& metres) override;
  bool GetMatchedPosition(sde::ST_GEO_PTXY& at) override;

  /* Speeds the route time is estimated with, km/h: roads of class 0 and 1,
   * the others. */
  static constexpr double kMainSpeed = 80.0, kOtherSpeed = 40.0;

  /* The end of a calculation, on the GUI thread. */
  void OnRouteCalOver(sde::CGIS_FeatureRoute* route, uint32_t result);
  /* 1 when guidance started on the manager's current route. */
  int StartRealNav();
  /* mode: the matcher's clear mode (1 from Stop and NavOut). */
  void StopNav(int mode);
  /* 1 when the fix was handled, 0 when ignored (after arrival). */
  int OnPhysicalGPS(const GPSInfo& fix);
  /* Road direction in degrees [0, 360) when matched on the route (then
   * m_onRoute), else −1. */
  double Match(const GPSInfo& fix);
  /* Re-route from the matched position. */
  void NavOut();
  /* Takes the next manoeuvre's words from a guidance snapshot. */
  void KeepTurnWords(const sde::ST_Guide_Info& info);
  /* The kept route taken up again with the vehicle on its path segment
   * `segment` at `at` (the route left deleted); false when none is kept. */
  bool TakeBackRoute(int segment, const sde::ST_GEO_PTXY& at);

  int IsRouteReady() const { return m_routeReady; }
  const sde::ST_GEO_PTXY& GetMatchedPos() const { return m_matched; }
  /* Where the last calculation started: the start given, or the matched
   * position of a re-route. */
  const sde::ST_GEO_PTXY& GetCalcStart() const { return m_calcStart; }

 private:
  static void RouteCalStart(void* caller);
  static void RouteCalOver(void* caller, sde::CGIS_FeatureRoute* route, uint32_t result);
  void SetCallBack();
  void Notify(int code) { ISubject::Notify(static_cast<unsigned long>(code), nullptr); }
  /* The route's length and time for its summary. */
  void TakeSummary(sde::CGIS_FeatureRoute* route);
  /* Refreshes the guidance for the matched position and copies the
   * snapshot; the caller holds the navigation lock. */
  void ReadSnapshot(IRoadEnginePort* port);
  /* The bearing and distance to the next route point and the distance to
   * the last, from `at`; a point within kReachDistance dropped (state 2)
   * when dropReached and another one is left. */
  void TargetValues(const sde::ST_GEO_PTXY& at, bool dropReached);
  /* Copies the snapshot's fields (false without one). */
  bool CopySnapshot(const sde::ST_Guide_Info* info);
  /* Towards the route's first turn, the distance shown falls no faster
   * than the vehicle at `speed` (m/s) can drive. */
  void CountDownFirstTurn(double speed);
  /* The guidance of the route just installed for its start: its first
   * manoeuvre shown (and its start prompt said) before the next fix. */
  void GuideFromStart(IRoadEnginePort* port);
  /* Degrees (0 to 180) between `course` (a bearing) and the way the route
   * goes on from the vehicle's place on it; −1 without a way on, or when
   * that place is farther than kTurnAroundReach from `at`. */
  double TurnFromWay(const sde::ST_GEO_PTXY& at, double course);
  /* The way the route goes on (from, to) when its start lies within
   * kTurnAroundReach of `at`. */
  bool WayOn(const sde::ST_GEO_PTXY& at, sde::ST_GEO_PTXY& from, sde::ST_GEO_PTXY& to);
  /* Degrees (0 to 180) between `course` and the way from `from` to `to`. */
  static double TurnAlong(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to, double course);
  /* After a route was installed and its start shown: where it sets out
   * back the way the vehicle drove (m_startCourse), its U-turn there is
   * asked first. */
  void AskUTurnNow(IRoadEnginePort* port, sde::CGIS_FeatureRoute* route);
  /* A fix not on the route while its U-turn now is still to be made:
   * kHeld with what the header shows set (the U-turn, or once turned round,
   * the route's first manoeuvre at its distance from there); kPassed when
   * the vehicle drove on past a junction (or kUTurnNowFar) without turning
   * round; kLeft when it turned round, then drove away from the route's
   * start again. */
  enum class UTurnHold { kHeld, kPassed, kLeft };
  UTurnHold HoldUTurnNow(const sde::ST_GEO_PTXY& at, const GPSInfo& fix, bool moving);

  sde::ST_GEO_PTXY m_matched;
  double m_matchedAngle;
  int m_otherCount;
  sde::CRutObject* m_other[3];
  int m_routeReady;
  bool m_everMatched;

  // Copies of the snapshot of the last matched fix; m_fixSnapshot: the
  // fix in hand refreshed them.
  bool m_haveSnapshot;
  bool m_fixSnapshot;
  int m_promptKind;
  std::wstring m_prompt;
  std::wstring m_roadName;
  float m_brakeDis;
  float m_destDis;
  int m_turnIcon;
  // The installed route's summary (0: none) and whether the last fix was
  // matched onto it.
  double m_routeLength = 0.0;
  int m_routeSeconds = 0;
  bool m_onRoute = false;
  // The last fix lay on a road the matcher could not confirm yet; the UTC
  // seconds of the fix in hand and of the last one guided on the route.
  bool m_unconfirmed = false;
  int64_t m_fixSeconds = 0;
  int64_t m_guidedSeconds = -1;
  // Off the route: a fix was matched off it (the route left is said) since
  // the vehicle was last guided on it; the snapshot's prompt and distances
  // then belong to where the vehicle was, not where it is.  m_offFixes: the
  // fixes off it since, each on a road.
  bool m_offRoute = false;
  int m_offFixes = 0;
  // Fixes in a row placed back on the current route along its way, and on
  // the kept one, while off the route.
  int m_backFixes = 0;
  int m_keptFixes = 0;
  // The next manoeuvre of the last fix guided on the route is a U-turn, and
  // the routes the driver left unfollowed since one was last followed past
  // a manoeuvre (a U-turn driven past, a route made while driving left
  // before any of its manoeuvres).
  bool m_uTurnAhead = false;
  int m_unfollowed = 0;
  // The current route was made by a re-route.
  bool m_rerouted = false;
  // The route's first turn as counted down: its turn-list entry (-1: none
  // yet), the distance shown last (negative: none), that fix's seconds
  // and speed.
  int m_countTurn = -1;
  float m_countDis = -1.0f;
  int64_t m_countSeconds = 0;
  double m_countSpeed = 0.0;
  // The courses of the last kTurnedFixes moving fixes (bearings).
  static constexpr size_t kTurnedFixes = 6;
  std::deque<double> m_courses;
  // A manoeuvre of the current route was passed.
  bool m_followed = false;
  // The last place matched on the current route (m_onRouteSeen: there is
  // one): off the route near it, a vehicle may still be in the route's
  // roundabout.
  sde::ST_GEO_PTXY m_lastOnRoute{0, 0};
  bool m_onRouteSeen = false;
  // The vehicle drove on the current route (matched on it while moving;
  // m_onRouteSeen alone: it stood on it).
  bool m_drivenOn = false;
  sde::ST_GEO_PTXY m_calcStart{0, 0};
  // The course the route being made was asked to set out on (negative:
  // none, as for a route the vehicle may not turn round for).
  double m_startCourse = -1.0;
  // The route's U-turn where the vehicle was: none, asked (shown, not made
  // yet), or made short of the route's start (driving back to it).  Where
  // it is (the route's start) and the bearing the route sets out on; the
  // route's first manoeuvre after it, as shown from the start.
  enum class UTurnNow { kNone, kAsked, kMade };
  UTurnNow m_uTurnNow = UTurnNow::kNone;
  sde::ST_GEO_PTXY m_uTurnAt{0, 0};
  double m_uTurnWay = 0.0;
  // Metres from there the U-turn stands, the speed it was asked at (the
  // fix the route was made from), and the fixes in a row the matcher had
  // the vehicle on the route since it turned round.
  double m_uTurnHold = kUTurnNowHold;
  // The road the matcher last had the vehicle on while the U-turn stands,
  // whether it passed a junction since, and the metres from the U-turn's
  // place its driver needs to act.
  uint32_t m_uTurnRoad = 0;
  bool m_uTurnJunction = false;
  // The route left was left by driving past its U-turn now: a U-turn now
  // the next route asks again (every way on dearer than turning round)
  // stands past junctions, up to kUTurnNowFar.
  bool m_uTurnPassedBy = false;
  // The top speed since the U-turn was asked (where a driver who turns
  // round stops: what it takes in kUTurnReact seconds and braking at
  // kUTurnBrake m/s²), and once made, the nearest the vehicle came to the
  // route's start since.
  double m_uTurnTop = 0.0;
  double m_uTurnNearest = 0.0;
  double m_startSpeed = 0.0;
  int m_uTurnBack = 0;
  float m_firstDis = 0.0f;
  int m_firstIcon = -1;
  std::wstring m_firstWords;
  std::wstring m_uTurnWords;
  // The words of the next manoeuvre (its near prompt, distance-free) and
  // its place in the turn list.
  std::wstring m_turnWords;
  int m_wordsTurn = -1;
};

#endif  // NAVIGATION_CROADNAVI_H
