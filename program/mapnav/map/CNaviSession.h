/*
 * CNaviSession.h — the program's one navigation controller.  Every screen
 * that starts, steers, watches or stops a navigation goes through it; the
 * shell reads it as its navigation session (data fields, information
 * panel, the compass-or-map choice, the system monitor's screen-off rule).
 *
 * It owns the active navigator (CRoadNavi or CLineNavi by the System/
 * NaviType setting, or a straight line on request), remembers the
 * destination, feeds the navigator the usable fixes of the GNSS data hub,
 * turns every navigator event into a status text and passes every event to
 * its own observers.  Four events raise alarms (beep, message box, refresh
 * of the route edit screen).
 *
 * Alarms are raised after the navigator's notification has returned,
 * posted to the GUI thread in event order: the alarm box runs a modal loop
 * in which further fixes arrive, and they must never reach the navigator
 * while it is still inside HandleData.  The status text and the observers
 * are told at once.
 *
 * Lifecycle: idle → set up (a NaviTo… call) → pending (Start, waiting for a
 * valid fix that is not the receiver's simulated one) → running (the first
 * usable fix set the destination from the position and started the
 * navigator) → Stop detaches from the hub; the stopped navigator stays
 * readable until the next set-up.
 *
 * Units: map points in 1e-5 degree integers; metres, m/s, degrees, seconds.
 * Threads: the GUI thread only (asserted on every event); the road
 * navigator delivers its route completions there.
 */
#ifndef PROGRAM_MAPNAV_MAP_CNAVISESSION_H
#define PROGRAM_MAPNAV_MAP_CNAVISESSION_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CTimeToGo.h"
#include "INaviSession.h"
#include "INavigation.h"
#include "IObserver.h"
#include "ISubject.h"
#include "sde/GeoTypes.h"

class CBaseWnd;
class CGeoLine;
class CGeoPt;

class CNaviSession : public ISubject, public IObserver, public INaviSession, public ILineNaviSession {
 public:
  /* Data hub codes the controller handles. */
  static constexpr unsigned long kFix = 1035;
  static constexpr unsigned long kNoFix = 1036;
  /* Longest status text, characters. */
  static constexpr int kStatusChars = 260;
  /* Seconds an alarm box stays, by the Alarm/Close setting 0..6 (0: until
   * closed). */
  static constexpr int kCloseSeconds[7] = {0, 5, 10, 15, 30, 60, 120};
  /* The setting used for a value outside the table. */
  static constexpr int kDefaultClose = 1;

  /* Destination kinds the screens set. */
  enum : int { kDestPoint = 0, kDestWaypoint = 1, kDestRoute = 2, kDestTrack = 3 };

  /* The controller, made on first use (empty destination, no navigator,
   * kind 0). */
  static CNaviSession* Instance();
  /* Frees the controller (process end and tests). */
  static void ReleaseInstance();

  /* ---- Seams.  Makes the navigator of a type (tests put in a fake); null
   * restores the library's two navigators. */
  using NavigatorMaker = INavigation* (*)(EnNaviType type);
  static void SetNavigatorMaker(NavigatorMaker maker);
  /* Refreshes the route edit screen's point list (window type 9) when a
   * route point was reached; until one is installed the refresh is skipped
   * with a trace line. */
  using RouteEditRefresh = void (*)(CBaseWnd* routeEdit);
  static void SetRouteEditRefresh(RouteEditRefresh refresh);

  /* Shows an alarm box (empty title, OK only) and waits for it; seconds
   * −1: no time-out.  Null restores the framework's message box. */
  using AlarmBoxFn = int (*)(const std::wstring& text, int seconds);
  static void SetAlarmBox(AlarmBoxFn box);

  /* ---- Set-up and control. */
  /* Stops, detaches and deletes the navigator, then makes the new one: a
   * straight line when asked, else by System/NaviType (nonzero: road).
   * Clears the navigation flag of every saved route. */
  void ResetNavigator(bool line);
  /* A navigator by the setting to the point; name may be null. */
  void NaviToPoint(const sde::ST_GEO_PTXY& point, const wchar_t* name);
  /* A straight-line navigator to the point, then one immediate update. */
  void NaviToPointLine(const sde::ST_GEO_PTXY& point, const wchar_t* name);
  /* NaviToPoint with the point's position and name. */
  void NaviToGeoPt(CGeoPt* point);
  /* A navigator by the setting along the line from point index.  owns: the
   * controller deletes the line when it is replaced and at its end.  The
   * current line given again is kept, never deleted.  Marks the saved
   * routes of the line's id as navigated. */
  void NaviToRoute(CGeoLine* line, int index, int owns);
  /* As NaviToRoute with a straight-line navigator, the saved routes left
   * alone; then one immediate update. */
  void NaviToRouteLine(CGeoLine* line, int index, int owns);
  /* The same destination again with a navigator by the current setting,
   * then started.  Nothing without a navigator. */
  void Restart() override;
  /* Detaches from the hub, clears the saved routes' navigation flags,
   * stops the navigator and empties the status text. */
  void Stop() override;
  void SetDestKind(int kind) override { m_nDestKind = kind; }
  void SetDestId(int id) override { m_nDestId = id; }
  int GetDestId() const { return m_nDestId; }
  /* Other roads the position could be matched to, at most count names. */
  int GetOtherMatchRut(std::vector<std::wstring>& names, int count);
  int ChangeRutByMatch(int index);
  /* Shows or hides the straight-line destination overlay. */
  void SetUserDataVisalbe(int visible);

  /* ---- Values.  Without a navigator the records are one shared record of
   * value 0, valid; the rest 0 or empty. */
  int GetNaviState() { return IsStarted() ? 1 : 0; }
  double GetSpeed() override;
  double GetCourse() override;
  int GetTurnType() override;
  const CValidVal<float>& GetTargetBearing();
  const CValidVal<double>& GetTotalDistance();
  const CValidVal<double>& GetTargetDistance();
  const CValidVal<double>& GetStartDistance();
  const CValidVal<double>& GetOffCourse();
  const CValidVal<std::uint32_t>& GetArrivalTime();
  const CValidVal<float>& GetTurnAngle();
  int GetNaviTo() override;
  bool IsStarted() override;
  int GetNaviType() override;
  std::wstring GetCurDesName() override;
  std::wstring GetCurName() override;
  double GetTipDis() override;
  /* The status text while it is set, else the next manoeuvre's words or
   * the navigator's tip; the route's summary is one line above them. */
  std::wstring GetTipStr() override;
  /* Point destination: its name; line destination: the line's name. */
  std::wstring GetDestName() override;
  int GetDestKind() override { return m_nDestKind; }
  const std::wstring& GetStatusText() const { return m_status; }
  INavigation* GetNavigator() const { return m_pNavi; }
  int IsPending() const { return m_bPending; }

  /* ---- The shell's session (degrees in, the values as the shell reads
   * them). */
  int GetState() override { return GetNaviState(); }
  bool GetTargetDistance(double& metres) override;
  bool GetTotalDistance(double& metres) override;
  bool GetRouteToGo(double& metres) override;
  /* Where the vehicle is drawn: the position matched onto the road route
   * while the last fix was on it, else the receiver's position. */
  sde::ST_GEO_PTXY VehiclePosition();
  bool GetStartDistance(double& metres) override;
  bool GetOffCourse(double& metres) override;
  bool GetTurnAngle(double& degrees) override;
  bool GetTargetBearing(double& degrees) override;
  bool GetArrivalTime(int& seconds) override;
  bool NaviToPoint(double latitude, double longitude, const std::wstring& name) override;
  /* Pending until a usable fix; attached to the data hub; one immediate
   * update.  True. */
  bool Start() override;
  /* The session keeps the route; start −1: the navigator picks the leg. */
  bool NaviToRoute(std::unique_ptr<CRoute> route, int start) override;
  void SkipToRoutePoint(int index) override;
  bool NaviToPointLine(double latitude, double longitude, const std::wstring& name) override;
  /* Along the line from its first point; the session keeps it. */
  bool NaviToRouteLine(std::unique_ptr<CGeoLine> line) override;

  /* ---- Events: the data hub (1035, 1036) and the navigator (its state
   * codes). */
  void OnSubNotify(ISubject* subject, unsigned long code, void* data) override;

  /* Raises the alarms posted so far (the GUI thread's message loop does
   * it; tests may call it). */
  void RunPendingAlarms();

  ~CNaviSession() override;
  CNaviSession(const CNaviSession&) = delete;
  CNaviSession& operator=(const CNaviSession&) = delete;

 private:
  CNaviSession();
  void OnUpdate(ISubject* subject, unsigned long code);
  void SetStatusText(unsigned long code);
  /* Queues the alarm of a navigator code for the GUI thread. */
  void PostAlarm(unsigned long code);
  void RaiseAlarm(unsigned long code);
  void ShowAlarmBox(int stringId);
  void FeedFix();
  /* Takes the time to go of this moment into m_timeToGo (CTimeToGo). */
  void UpdateTimeToGo();
  /* Stores the line unless it is the current one; deletes a replaced owned
   * line. */
  void KeepLine(CGeoLine* line, int index, int owns);
  void SetRoutesNaviOn(int on, int id, bool all);
  void ImmediateUpdate();
  bool OnGuiThread() const;

  INavigation* m_pNavi = nullptr;
  int m_bPending = 0;
  int m_bOnHub = 0;
  sde::ST_GEO_PTXY* m_pDest = nullptr;
  std::wstring m_destName;
  CGeoLine* m_pLine = nullptr;
  int m_nLineIndex = 0;
  int m_bOwnsLine = 0;
  std::wstring m_status;
  // The status is the route's summary: shown for kSummaryMs from the
  // route's start (prompts go before it) unless another status replaces it.
  bool m_bSummary = false;
  std::uint32_t m_summaryShown = 0;
  static constexpr std::uint32_t kSummaryMs = 15000;
  unsigned long m_loggedCode = 0;  // the last navigator state written to the trace log
  std::wstring m_loggedPrompt;     // the prompt last written there, until a fix without one
  int m_nDestKind = 0;
  int m_nDestId = 0;
  // The time to go the arrival-time cell shows, of this navigation only.
  CTimeToGo m_timeToGo;

  std::deque<unsigned long> m_alarms;
  void* m_hAlarmWnd = nullptr;
  unsigned long m_guiThread = 0;
};

#endif  // PROGRAM_MAPNAV_MAP_CNAVISESSION_H
