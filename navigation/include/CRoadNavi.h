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
 * is kept: should the vehicle come back onto it along its way, it is
 * guided again with no calculation.  What is decided off the route, and
 * why, is COffRoute's; the navigator gathers the facts it asks from the
 * engine and does what it answers.  Observers receive the state code of
 * every event (INavigation.h).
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
#include <string>

#include "COffRoute.h"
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
  /* A roundabout's exit just missed (COffRoute). */
  static constexpr double kRingExitReach = COffRoute::kRingExitReach;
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
  /* Seconds after which a U-turn still standing is said again, to a
   * vehicle that moves. */
  static constexpr int kUTurnAgainSeconds = 15;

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
  /* With no route after a failed one asked while driving: asks it again
   * from the fix when COffRoute says it is due. */
  void RetryRoute(const GPSInfo& fix);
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
   * manoeuvre shown before the next fix; false when there is none. */
  bool GuideFromStart(IRoadEnginePort* port);
  /* After a route was installed and its start shown: where it sets out
   * back the way the vehicle drove, its U-turn there is asked first. */
  void AskUTurnNow(IRoadEnginePort* port, sde::CGIS_FeatureRoute* route);
  /* What the header shows while the U-turn stands: the U-turn, or once
   * turned round, the route's first manoeuvre at its distance from there. */
  void ShowUTurnHold(COffRoute::Hold hold);
  /* Says the U-turn standing, in the header's distance, when it was not
   * said yet or kUTurnAgainSeconds ago to a vehicle that moves. */
  void SayUTurn(IRoadEnginePort* port, double speed);
  /* A new route's start prompt: said now, or left to the guidance's next
   * refresh when the vehicle moved since the route was asked. */
  void SayStart(IRoadEnginePort* port);
  /* Where a fix off the route lies on the routes: on the route kept, and
   * on the current one for the driver's own U-turn (the segment and foot
   * to take each up at). */
  struct OffPlaces {
    int keptSegment = -1, ownSegment = -1;
    sde::ST_GEO_PTXY keptFoot{0, 0}, ownFoot{0, 0};
  };
  COffRoute::OffFacts OffFactsAt(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& position,
                                 double course, OffPlaces& places);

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
  // The driver's state off the route and his record between routes.
  COffRoute m_off;
  // The route's first turn as counted down: its turn-list entry (-1: none
  // yet), the distance shown last (negative: none), that fix's seconds
  // and speed.
  int m_countTurn = -1;
  float m_countDis = -1.0f;
  int64_t m_countSeconds = 0;
  double m_countSpeed = 0.0;
  sde::ST_GEO_PTXY m_calcStart{0, 0};
  // The last fix moved; it did when the last route was asked, or one did
  // since.
  bool m_moving = false;
  bool m_movedSinceAsked = false;
  // While a U-turn where the vehicle was stands: its words, and the
  // route's first manoeuvre after it as shown from the route's start.
  std::wstring m_uTurnWords;
  int64_t m_uTurnSaidAt = -1;  // the fix's seconds it was said (-1: not yet)
  int m_firstIcon = -1;
  std::wstring m_firstWords;
  // The words of the next manoeuvre (its near prompt, distance-free) and
  // its place in the turn list.
  std::wstring m_turnWords;
  int m_wordsTurn = -1;
};

#endif  // NAVIGATION_CROADNAVI_H
