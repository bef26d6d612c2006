/*
 * CNaviSession.cpp — see CNaviSession.h.
 */
#include "CNaviSession.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "CAppLog.h"
#include "CBaseWnd.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CGpsDataHub.h"
#include "CLineNavi.h"
#include "CRoadNavi.h"
#include "CRouteMgr.h"
#include "CUnitFormat.h"
#include "Messagebox.h"
#include "UApplication.h"
#include "UserScreenKit.h"
#include "platform/Cp936.h"
#include "platform/Format.h"
#include "platform/Kernel.h"
#include "platform/Window.h"

// Steers a navigation from the choice of a target to its alarms, standing between the GPS hub, one
// navigator and the observers. Setting a target replaces the navigator and stores the point or
// line; Start marks it pending, and the first usable fix hands over the destination and sets it
// running. Later fixes go to the navigator, whose state events come back through the same
// OnUpdate, become status text and are passed on. Alarms are queued and run from a posted message.
// One shared instance does this, on the thread that created it.
constexpr int CNaviSession::kCloseSeconds[7];

namespace {

CNaviSession* g_self = nullptr;
// The hooks live outside the session, so they survive ReleaseInstance. Each may stay null: without
// a maker the built-in navigators are used, without the refresh one trace line is written, without
// the alarm box CMessagebox is shown.
CNaviSession::NavigatorMaker g_maker = nullptr;
CNaviSession::RouteEditRefresh g_routeEditRefresh = nullptr;
CNaviSession::AlarmBoxFn g_alarmBox = nullptr;

// Every queued message passes the main frame first, whatever its window:
// the id must not be one of the frame's own (WM_USER + 61 is its "mark a
// waypoint").
constexpr UINT kAlarmMsg = WM_APP + 0x106;
constexpr int kRouteEditWnd = 9;

enum : int {
  kStrArrived = 1433,
  kStrPaused = 1435,
  kStrOffCourse = 1436,
  kStrCalculating = 1437,
  kStrCalcFailed = 1438,
  kStrPreparing = 1439,
  kStrOffRoute = 1440,
  kStrNoRoad = 1441,
  kStrRouteSummary = 2983,  // the header's short form
  kStrTurnAround = 2991
};

using userscreens::PackText;

// The record without a navigator: 0, valid, shared by every caller.
template <typename T>
const CValidVal<T>& ZeroRecord() {
  static const CValidVal<T> zero = [] {
    CValidVal<T> v;
    v.Set(T());
    return v;
  }();
  return zero;
}

// Turns a record into the shell's bool-and-value form. An invalid record leaves out untouched, so
// the caller must test the result before using the number.
template <typename T>
bool Read(const CValidVal<T>& record, double& out) {
  if (!record.IsValid()) return false;
  out = static_cast<double>(record.GetValue());
  return true;
}

// Map points are whole 1/100000 degrees with the longitude in x. Rounding rather than cutting
// keeps the error within half a unit: 12.345678 degrees becomes 1234568.
sde::ST_GEO_PTXY ToMapPoint(double latitude, double longitude) {
  return sde::ST_GEO_PTXY{static_cast<int>(std::lround(longitude * 1e5)),
                          static_cast<int>(std::lround(latitude * 1e5))};
}

// The caller owns the navigator returned and deletes it. A maker that returns null is tolerated,
// since the session tests m_pNavi before each use.
INavigation* MakeNavigator(EnNaviType type) {
  if (g_maker) return g_maker(type);
  if (type == NAVI_TYPE_LINE) return new CLineNavi();
  return new CRoadNavi();
}

LRESULT AlarmProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kAlarmMsg) {
    // A window procedure is a plain function, so it finds the session through the global; a
    // message that comes when there is no session is dropped.
    if (g_self) g_self->RunPendingAlarms();
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

CNaviSession* CNaviSession::Instance() {
  if (!g_self) g_self = new CNaviSession();
  return g_self;
}

// The next Instance call builds a fresh session, so a pointer kept from before must not be used
// after this.
void CNaviSession::ReleaseInstance() {
  delete g_self;
  g_self = nullptr;
}

void CNaviSession::SetNavigatorMaker(NavigatorMaker maker) { g_maker = maker; }
void CNaviSession::SetRouteEditRefresh(RouteEditRefresh refresh) { g_routeEditRefresh = refresh; }
void CNaviSession::SetAlarmBox(AlarmBoxFn box) { g_alarmBox = box; }

// The constructing thread is recorded as the GUI thread, so the first Instance call has to come
// from there; otherwise the assertion in OnUpdate fails.
CNaviSession::CNaviSession() : m_pDest(new sde::ST_GEO_PTXY{}), m_guiThread(GetCurrentThreadId()) {}

CNaviSession::~CNaviSession() {
  if (m_bOnHub) CGpsDataHub::Instance()->Detach(this);
  if (m_pNavi) {
    // Both subjects are detached before anything is freed, so neither keeps a pointer to a dead
    // observer. The navigator goes before the destination and the line it was given.
    m_pNavi->Detach(this);
    delete m_pNavi;
  }
  delete m_pDest;
  if (m_bOwnsLine) delete m_pLine;
  if (m_hAlarmWnd) DestroyWindow(static_cast<HWND>(m_hAlarmWnd));
}

bool CNaviSession::OnGuiThread() const { return GetCurrentThreadId() == m_guiThread; }

// ---------------------------------------------------------------------------
// Set-up and control

void CNaviSession::SetRoutesNaviOn(int on, int id, bool all) {
  CRouteMgr* routes = CRouteMgr::Instance();
  for (int i = 0; i < routes->GetCount(); ++i) {
    CRoute* route = routes->GetRoute(static_cast<unsigned>(i));
    if (route && (all || route->GetId() == id)) route->SetNaviOn(on);
  }
}

// Ends the old navigator and makes a new one without a destination. With line false the system
// setting decides: a setting that cannot be read, or one of 0, gives straight-line navigation, any
// other value road navigation. m_bPending is left alone, as raising it is Start's part.
void CNaviSession::ResetNavigator(bool line) {
  if (m_pNavi) {
    // Stopped while still attached, so whatever it reports on stopping still reaches OnUpdate;
    // detached before the delete.
    if (m_pNavi->isStart()) m_pNavi->Stop();
    m_pNavi->Detach(this);
    delete m_pNavi;
    m_pNavi = nullptr;
  }
  EnNaviType type = NAVI_TYPE_LINE;
  if (!line) {
    enSystemNaviType setting{};
    if (CControlCenter::Instance()->GetSystemNaviType(setting) && static_cast<int>(setting) != 0)
      type = NAVI_TYPE_ROAD;
  }
  m_pNavi = MakeNavigator(type);
  m_timeToGo.Reset();
  SetRoutesNaviOn(0, 0, true);
}

// Only prepares: the destination reaches the navigator in FeedFix once Start has set m_bPending. A
// null name is stored as an empty one.
void CNaviSession::NaviToPoint(const sde::ST_GEO_PTXY& point, const wchar_t* name) {
  ResetNavigator(false);
  *m_pDest = point;
  m_destName = name ? name : L"";
  if (m_pNavi) m_pNavi->SetDestType(NAVI_DEST_POINT);
}

void CNaviSession::NaviToPointLine(const sde::ST_GEO_PTXY& point, const wchar_t* name) {
  ResetNavigator(true);
  *m_pDest = point;
  m_destName = name ? name : L"";
  if (m_pNavi) m_pNavi->SetDestType(NAVI_DEST_POINT);
  ImmediateUpdate();
}

// Coordinates and name are copied into the session, so the point may be deleted once this returns.
void CNaviSession::NaviToGeoPt(CGeoPt* point) {
  if (!point) return;
  NaviToPoint(point->GetPoint(), point->GetName());
}

// Takes over the line, and its deletion too if owns is set. A line that is not owned must outlive
// its use here, as only the pointer is kept.
void CNaviSession::KeepLine(CGeoLine* line, int index, int owns) {
  // The current line handed in again (restart, skipping points) is kept:
  // deleting it would leave the controller holding freed memory.
  if (m_bOwnsLine && m_pLine && m_pLine != line) delete m_pLine;
  m_pLine = line;
  m_nLineIndex = index;
  m_bOwnsLine = owns;
}

void CNaviSession::NaviToRoute(CGeoLine* line, int index, int owns) {
  ResetNavigator(false);
  // Comes after ResetNavigator, so the old navigator is gone before the line it may still point to
  // is freed.
  KeepLine(line, index, owns);
  // ResetNavigator has just cleared the mark on all routes, so at most the routes with this line's
  // id carry it now.
  if (line) SetRoutesNaviOn(1, line->GetId(), false);
  if (m_pNavi) m_pNavi->SetDestType(NAVI_DEST_LINE);
}

void CNaviSession::NaviToRouteLine(CGeoLine* line, int index, int owns) {
  ResetNavigator(true);
  KeepLine(line, index, owns);
  if (m_pNavi) m_pNavi->SetDestType(NAVI_DEST_LINE);
  ImmediateUpdate();
}

// Steps past either end wrap round: with 5 points, index -1 goes to 4 and index 5 to 0. The same
// line is handed in again with its ownership flag, which KeepLine allows for, and Start then
// applies the new index.
void CNaviSession::SkipToRoutePoint(int index) {
  if (!m_pNavi || m_pNavi->GetDestType() != NAVI_DEST_LINE || !m_pLine) return;
  const int count = m_pLine->GetPointCount();
  if (index < 0)
    index = count - 1;
  else if (index >= count)
    index = 0;
  NaviToRoute(m_pLine, index, m_bOwnsLine);
  Start();
}

// True means the request was taken, not that navigation runs. Without a usable fix m_bPending
// stays set and a later hub event does the start.
bool CNaviSession::Start() {
  m_bPending = 1;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  hub->Detach(this);  // one attachment, however often started
  hub->Attach(this);
  m_bOnHub = 1;
  // Uses the fix the hub already holds instead of waiting for the next one.
  ImmediateUpdate();
  return true;
}

void CNaviSession::Restart() {
  if (!m_pNavi) return;
  if (m_pNavi->GetDestType() == NAVI_DEST_POINT) {
    // Copies, because NaviToPoint writes to these same members while it reads its arguments.
    const sde::ST_GEO_PTXY point = *m_pDest;
    const std::wstring name = m_destName;
    NaviToPoint(point, name.c_str());
  } else if (m_pNavi->GetDestType() == NAVI_DEST_LINE) {
    // The current target index is read from the old navigator before the call, which deletes it;
    // the restart thus goes on from the point reached and not from the first one.
    NaviToRoute(m_pLine, m_pNavi->GetNaviTo(), m_bOwnsLine);
  }
  Start();
}

// The navigator is kept, so its last figures stay readable. The hub is detached and m_bPending
// cleared first, so no later fix can start it again.
void CNaviSession::Stop() {
  if (m_bOnHub) CGpsDataHub::Instance()->Detach(this);
  m_bOnHub = 0;
  m_bPending = 0;
  SetRoutesNaviOn(0, 0, true);
  if (m_pNavi) m_pNavi->Stop();
  // Cleared after the navigator's Stop, so a text set by an event during that call does not stay
  // on the pages.
  m_status.clear();
  m_timeToGo.Reset();
}

int CNaviSession::GetOtherMatchRut(std::vector<std::wstring>& names, int count) {
  return m_pNavi ? m_pNavi->GetOtherMatchRut(names, count) : 0;
}

int CNaviSession::ChangeRutByMatch(int index) { return m_pNavi ? m_pNavi->ChangeRutByMatch(index) : 0; }

void CNaviSession::SetUserDataVisalbe(int visible) { CLineNavi::SetUserDataVisalbe(visible); }

// ---------------------------------------------------------------------------
// The shell's session

bool CNaviSession::NaviToPoint(double latitude, double longitude, const std::wstring& name) {
  NaviToPoint(ToMapPoint(latitude, longitude), name.c_str());
  return true;
}

bool CNaviSession::NaviToPointLine(double latitude, double longitude, const std::wstring& name) {
  NaviToPointLine(ToMapPoint(latitude, longitude), name.c_str());
  return true;
}

bool CNaviSession::NaviToRoute(std::unique_ptr<CRoute> route, int start) {
  if (!route) return false;
  // Ownership passes from the smart pointer to the session (owns is 1), and KeepLine or the
  // destructor deletes the route. An empty pointer is refused above, before the running navigation
  // is touched.
  NaviToRoute(route.release(), start, 1);
  return true;
}

bool CNaviSession::NaviToRouteLine(std::unique_ptr<CGeoLine> line) {
  if (!line) return false;
  NaviToRouteLine(line.release(), 0, 1);
  return true;
}

// ---------------------------------------------------------------------------
// Values

bool CNaviSession::IsStarted() { return m_pNavi && m_pNavi->isStart(); }
int CNaviSession::GetNaviType() { return m_pNavi ? static_cast<int>(m_pNavi->GetType()) : 0; }
int CNaviSession::GetTurnType() { return m_pNavi ? m_pNavi->GetTurnMark() : 0; }
int CNaviSession::GetNaviTo() { return m_pNavi ? m_pNavi->GetNaviTo() : 0; }
double CNaviSession::GetTipDis() { return m_pNavi ? m_pNavi->GetTipDis() : 0.0; }

// A running navigator's own figure comes first; before the start and after a stop the hub's
// display fix is used, so the pages show a speed without navigation too.
double CNaviSession::GetSpeed() {
  if (m_pNavi && m_pNavi->isStart()) return m_pNavi->GetSpeed();
  return CGpsDataHub::Instance()->GetDisplayFix().info.speed;
}

double CNaviSession::GetCourse() {
  if (m_pNavi && m_pNavi->isStart()) return m_pNavi->GetAzimuth();
  return CGpsDataHub::Instance()->GetDisplayFix().info.course;
}

// The record getters return a reference into the navigator, which ends with it: do not hold one
// across a call that sets a new target. Without a navigator they give a valid zero, not an invalid
// record.
const CValidVal<float>& CNaviSession::GetTargetBearing() {
  return m_pNavi ? m_pNavi->GetBRG() : ZeroRecord<float>();
}
const CValidVal<double>& CNaviSession::GetTotalDistance() {
  return m_pNavi ? m_pNavi->GetDis() : ZeroRecord<double>();
}
const CValidVal<double>& CNaviSession::GetTargetDistance() {
  return m_pNavi ? m_pNavi->GetNonceDis() : ZeroRecord<double>();
}
const CValidVal<double>& CNaviSession::GetStartDistance() {
  return m_pNavi ? m_pNavi->GetStartDis() : ZeroRecord<double>();
}
const CValidVal<double>& CNaviSession::GetOffCourse() {
  return m_pNavi ? m_pNavi->GetXTK() : ZeroRecord<double>();
}
// Holds the seconds still to go, counted by m_timeToGo, not a time of day.
const CValidVal<std::uint32_t>& CNaviSession::GetArrivalTime() {
  return m_pNavi ? m_timeToGo.Seconds() : ZeroRecord<std::uint32_t>();
}
const CValidVal<float>& CNaviSession::GetTurnAngle() {
  return m_pNavi ? m_pNavi->GetTurn() : ZeroRecord<float>();
}

bool CNaviSession::GetTargetDistance(double& metres) { return Read(GetTargetDistance(), metres); }
bool CNaviSession::GetTotalDistance(double& metres) { return Read(GetTotalDistance(), metres); }
bool CNaviSession::GetStartDistance(double& metres) { return Read(GetStartDistance(), metres); }
bool CNaviSession::GetOffCourse(double& metres) { return Read(GetOffCourse(), metres); }
bool CNaviSession::GetTurnAngle(double& degrees) { return Read(GetTurnAngle(), degrees); }
bool CNaviSession::GetTargetBearing(double& degrees) { return Read(GetTargetBearing(), degrees); }
bool CNaviSession::GetArrivalTime(int& seconds) {
  const CValidVal<std::uint32_t>& ete = GetArrivalTime();
  // Stricter than the other readers: a navigator that exists but is not running gives no time to
  // go.
  if (!IsStarted() || !ete.IsValid()) return false;
  seconds = static_cast<int>(ete.GetValue());
  return true;
}

std::wstring CNaviSession::GetCurDesName() {
  // A navigation arrived or stopped has no target left: its navigator
  // stays readable, but its last target is no longer the one ahead.
  if (!m_bPending && !IsStarted()) return {};
  const wchar_t* name = m_pNavi ? m_pNavi->GetCurDesName() : nullptr;
  return name ? name : L"";
}

std::wstring CNaviSession::GetCurName() {
  const wchar_t* name = m_pNavi ? m_pNavi->GetCurName() : nullptr;
  return name ? name : L"";
}

// Reading the text also ends the route summary once its time is over, so this getter changes
// state. In that time the summary stands alone, or above the turn words if there are any;
// otherwise a status text hides the turn words.
std::wstring CNaviSession::GetTipStr() {
  // The next manoeuvre's words stay from its first prompt until it is
  // passed; a navigator without them shows each prompt as it comes.
  const wchar_t* words = m_pNavi ? m_pNavi->GetTurnWords() : nullptr;
  const wchar_t* tip = words && *words ? words : m_pNavi ? m_pNavi->GetTipStr() : nullptr;
  const std::wstring turn = tip ? tip : L"";
  if (m_bSummary) {
    // The unsigned difference stays right when the tick count wraps: shown at 0xFFFFFF00 and read
    // at 0x100 gives 0x200, or 512 ms.
    if (static_cast<std::uint32_t>(GetTickCount() - m_summaryShown) >= kSummaryMs) {
      m_bSummary = false;
      m_status.clear();
    } else if (!turn.empty()) {
      return m_status + L"\n" + turn;  // the summary's line above the words
    }
  }
  if (!m_status.empty()) return m_status;
  return turn;
}

bool CNaviSession::GetRouteToGo(double& metres) { return m_pNavi && m_pNavi->GetRouteToGo(metres); }

void CNaviSession::UpdateTimeToGo() {
  if (m_pNavi) m_timeToGo.Update(*m_pNavi);
}

// While running, the position matched by the navigator is preferred, so the marker sits where the
// guidance counts from; without a match the hub's position is used.
sde::ST_GEO_PTXY CNaviSession::VehiclePosition() {
  sde::ST_GEO_PTXY at{};
  if (IsStarted() && m_pNavi && m_pNavi->GetMatchedPosition(at)) return at;
  CGpsDataHub::Instance()->GetPosition(at);
  return at;
}

// The name of the whole destination, the point or the line, whereas GetCurDesName gives the target
// just ahead.
std::wstring CNaviSession::GetDestName() {
  if (!m_pNavi) return {};
  if (m_pNavi->GetDestType() == NAVI_DEST_POINT) return m_destName;
  if (m_pNavi->GetDestType() == NAVI_DEST_LINE && m_pLine && m_pLine->GetName()) return m_pLine->GetName();
  return {};
}

// ---------------------------------------------------------------------------
// Events

void CNaviSession::OnSubNotify(ISubject* subject, unsigned long code, void* data) {
  (void)data;
  OnUpdate(subject, code);
}

// Takes the same path as a fix event from the hub, so the status text is left as it is and FeedFix
// runs.
void CNaviSession::ImmediateUpdate() { OnUpdate(CGpsDataHub::Instance(), kFix); }

// Receives both the hub's and the navigator's events and tells them apart by subject. The status
// text is set before Notify, so observers that read it in their handler get the one for this code.
void CNaviSession::OnUpdate(ISubject* subject, unsigned long code) {
  assert(OnGuiThread() && "navigation events reach the controller on the GUI thread only");
  UpdateTimeToGo();
  SetStatusText(code);
  // Each new navigator state goes to the trace log with the status text the
  // pages show for it, so a run can be followed afterwards.
  if (m_pNavi && subject == static_cast<ISubject*>(m_pNavi) && code != m_loggedCode && code <= 12) {
    m_loggedCode = code;
    CAppLog::Instance()->WriteA("navigation state %lu: %s", code, platform::WideToCp936(m_status).c_str());
  }
  // Each prompt the navigator makes (spoken, while the header shows the
  // manoeuvre's words) goes to the trace log once.
  if (m_pNavi && subject == static_cast<ISubject*>(m_pNavi)) {
    const wchar_t* prompt = m_pNavi->GetTipStr();
    if (!prompt || !*prompt) {
      m_loggedPrompt.clear();
    } else if (m_loggedPrompt != prompt) {
      m_loggedPrompt = prompt;
      CAppLog::Instance()->WriteA("navigation prompt: %s", platform::WideToCp936(m_loggedPrompt).c_str());
    }
  }
  Notify(code, nullptr);
  if (m_pNavi && subject == static_cast<ISubject*>(m_pNavi)) {
    PostAlarm(code);
  } else if (subject == static_cast<ISubject*>(CGpsDataHub::Instance())) {
    // The navigator may report a new state from inside this call, which enters OnUpdate again with
    // the navigator as subject; that branch does not feed a fix, so it goes no deeper. The time to
    // go is then counted again from the new figures.
    FeedFix();
    UpdateTimeToGo();
  }
}

void CNaviSession::SetStatusText(unsigned long code) {
  // The summary outlasts fixes and the normal state; any other code ends it. Code 0 may set it
  // again below.
  if (code != kFix && !(code == NAVI_STATE_NORMAL && m_bSummary)) m_bSummary = false;
  switch (code) {
    case 0: {
      m_status.clear();
      double metres = 0;
      int seconds = 0;
      if (!m_pNavi || !m_pNavi->GetRouteSummary(metres, seconds)) break;
      const std::wstring format = PackText(kStrRouteSummary);
      std::wstring length;
      CUnitFormat::Instance()->FormatDistance(length, metres, true);
      // The minutes the arrival-time cell counts with.
      int toGo = seconds;
      // Starts from the route's own seconds and may be replaced, while seconds keeps the route's
      // figure for the trace line. The minutes are rounded, with 1 as the least: 89 s gives 1, 90
      // s gives 2, and 20 s gives 1 instead of 0.
      CTimeToGo::RouteSeconds(*m_pNavi, toGo);
      if (!format.empty())
        m_status = platform::FormatW(format.c_str(), length.c_str(), std::max(1, (toGo + 30) / 60));
      // Without a format text the status is empty, and then no summary is shown at all.
      m_bSummary = !m_status.empty();
      m_summaryShown = GetTickCount();
      if (auto* road = dynamic_cast<CRoadNavi*>(m_pNavi)) {
        const sde::ST_GEO_PTXY from = road->GetCalcStart();
        CAppLog::Instance()->WriteA("road route from %ld,%ld: %.0f m, %d s", static_cast<long>(from.x),
                                    static_cast<long>(from.y), metres, seconds);
      }
      break;
    }
    case 1:
      if (!m_bSummary) m_status.clear();
      break;
    case 4:
    case 12:
      m_status.clear();
      break;
    case 2:
    case 3:
      m_status = PackText(kStrArrived);
      break;
    case 5:
      m_status = PackText(kStrPaused);
      break;
    case 6:
      m_status = PackText(kStrOffCourse);
      break;
    case 7:
      // Off the route; heading away from where a new route starts, the
      // driver is told to turn round.
      m_status = PackText(m_pNavi && m_pNavi->NeedsTurnAround() ? kStrTurnAround : kStrOffRoute);
      break;
    case 8:
      m_status = PackText(kStrNoRoad);
      break;
    case 9: {
      m_status.clear();
      if (!m_pNavi) break;
      const std::wstring format = PackText(kStrCalculating);
      wchar_t text[kStatusChars] = {};
      // The buffer starts zeroed, so a missing format string leaves an empty status.
      if (!format.empty()) swprintf(text, kStatusChars, format.c_str(), m_pNavi->GetCalcTimeSpot());
      m_status = text;
      break;
    }
    case 10:
      m_status = PackText(kStrCalcFailed);
      break;
    case 11:
      m_status = PackText(kStrPreparing);
      break;
    // Without this case each fix would fall to the default and wipe the status text.
    case kFix:
      break;
    default:
      m_status.clear();
      break;
  }
}

// Queues the alarm instead of raising it here: this runs inside the navigator's notification, and
// a message box would hold that call up until it closed.
void CNaviSession::PostAlarm(unsigned long code) {
  if (code != 2 && code != 3 && code != 6 && code != 12) return;
  m_alarms.push_back(code);
  // Made at the first alarm, on the GUI thread, whose message loop then delivers the alarms. If
  // creation fails the handle stays null and the next alarm tries again.
  if (!m_hAlarmWnd) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &AlarmProc;
    wc.lpszClassName = L"CorvaneNaviAlarm";
    RegisterClass(&wc);
    m_hAlarmWnd = CreateWindow(L"CorvaneNaviAlarm", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  // Without the window the alarms wait for the next RunPendingAlarms.
  if (m_hAlarmWnd) PostMessage(static_cast<HWND>(m_hAlarmWnd), kAlarmMsg, 0, 0);
}

void CNaviSession::RunPendingAlarms() {
  // One alarm per message: an alarm box's own loop takes the next message
  // and with it the next alarm, so the order holds.
  if (m_alarms.empty()) return;
  const unsigned long code = m_alarms.front();
  // Removed before it is raised: the box's loop can enter this method again, and would otherwise
  // find the same alarm still in front.
  m_alarms.pop_front();
  RaiseAlarm(code);
}

void CNaviSession::RaiseAlarm(unsigned long code) {
  CControlCenter* settings = CControlCenter::Instance();
  enOnOFF sound = enOFF, closeTo = enOFF, yaw = enOFF;
  // A sound setting that cannot be read counts as off, so the alarm is silent.
  if (!settings->GetSoundAlarm(sound)) sound = enOFF;
  settings->GetAlarmCloseto(closeTo);
  settings->GetAlarmYaw(yaw);
  auto beep = [&] {
    if (sound == enON) CDeviceControl::Instance()->Beep(1, 1);
  };
  switch (code) {
    case 2: {
      if (closeTo == enON) beep();
      IUMainFrame* frame = GetMainFrame();
      IUWndMng* mng = frame ? frame->GetWndMng() : nullptr;
      auto* active = dynamic_cast<CBaseWnd*>(mng ? mng->GetActiveWnd() : nullptr);
      // Code 2 shows no box; it only brings the route edit page up to date if that is the active
      // window. A missing frame or manager, or a window of another class, ends as a null pointer
      // here.
      if (active && active->GetWndType() == kRouteEditWnd) {
        if (g_routeEditRefresh) {
          g_routeEditRefresh(active);
          active->Invalidate(1);
        } else {
          CAppLog::Instance()->WriteA("navigation: no route edit refresh installed");
        }
      }
      break;
    }
    case 3:
      // The setting governs the box as well as the beep, so with it off this arrival shows only as
      // status text.
      if (closeTo != enON) break;
      beep();
      ShowAlarmBox(kStrArrived);
      break;
    case 6:
      if (yaw != enON) break;
      beep();
      ShowAlarmBox(kStrOffCourse);
      break;
    case 12:
      if (closeTo == enON) beep();
      break;
    default:
      break;
  }
}

void CNaviSession::ShowAlarmBox(int stringId) {
  enAlarmClose close{};
  int setting = kDefaultClose;
  if (CControlCenter::Instance()->GetAlarmClose(close)) setting = static_cast<int>(close);
  // A damaged setting would index past the table: it takes the default.
  if (setting < 0 || setting > 6) setting = kDefaultClose;
  // A table entry of 0 is handed to the box as -1; other entries go through as seconds.
  const int seconds = kCloseSeconds[setting] == 0 ? -1 : kCloseSeconds[setting];
  if (g_alarmBox)
    g_alarmBox(PackText(stringId), seconds);
  else
    CMessagebox::ShowMessagebox(L"", PackText(stringId), MB_BUTTON_OK, seconds, 1, 1);
}

void CNaviSession::FeedFix() {
  if (!m_pNavi) return;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  const ST_DisplayFix& fix = hub->GetDisplayFix();
  // Such a fix is neither fed nor used for a start, so a pending navigation goes on waiting.
  if (!fix.valid || fix.info.fixMode == 4) return;
  if (!m_bPending) {
    // Below the compass switch speed the fixes carry the compass's course,
    // where the device points, not where the vehicle goes: road matching
    // takes the receiver's own course (a car driving off after a stand
    // would otherwise be matched against its road for the first seconds).
    if (hub->CourseFromCompass() && dynamic_cast<CRoadNavi*>(m_pNavi)) {
      // Changed in a copy, so the hub's fix keeps the compass course for the display.
      GPSInfo info = fix.info;
      info.course = hub->ReceiverCourse();
      m_pNavi->HandleData(info);
      return;
    }
    m_pNavi->HandleData(fix.info);
    return;
  }
  sde::ST_GEO_PTXY here{};
  hub->GetPosition(here);
  if (m_pNavi->GetDestType() == NAVI_DEST_POINT)
    m_pNavi->SetNaviDest(here, *m_pDest, m_destName.c_str());
  else if (m_pNavi->GetDestType() == NAVI_DEST_LINE && m_pLine)
    m_pNavi->SetNaviDest(here, m_pLine, m_nLineIndex);
  // Attached only after the destination is set: the calculation start that
  // road navigation reports from SetNaviDest is not the controller's.
  m_pNavi->Detach(this);
  m_pNavi->Attach(this);
  // Started after attaching, so its first state reaches OnUpdate. This fix served only as the
  // starting position; HandleData gets fixes from the next hub event on, once m_bPending is
  // cleared.
  m_pNavi->Start();
  m_bPending = 0;
}
