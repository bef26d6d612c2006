/*
 * CRouteManager.cpp — way points, route features, the calculation worker
 * and the completion queue of the road-route manager.
 */
#include "CRouteManager.h"

#include <chrono>
#include <cstring>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CMainGroup.h"
#include "CRoadNavi.h"
#include "CRouteMgr.h"
#include "ControlPorts.h"
#include "MapViewFocus.h"
#include "NaviTexts.h"
#include "RoadEnginePort.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"
#include "sde/CGIS_FeatureRoute.h"

namespace {

// Turns the list of way points into a route feature and has it calculated on a worker thread. A
// start takes the gate, ends the previous worker, handles its report, builds the feature and
// launches the thread. The worker queues its result and posts a message to a hidden window, whose
// procedure hands the queue to the end callback. The mutex guards the queue and the worker's end
// flag, while the route pointers are changed outside it. A reported route that is neither made
// current nor kept as the previous one is deleted after the callback.
const wchar_t kWindowClass[] = L"CorvaneRouteManager";
// Posted by the worker: completions are queued.
const UINT kMsgCompletion = WM_APP + 0x105;

void ReleaseRouteModules() {
  CRoadNaviState::ReleaseInstance();
  CRouteManager::ReleaseInstance();
}
const ST_MAINGROUP_MODULE kRouteModule = {nullptr, ReleaseRouteModules};

// Peeks instead of calling Instance, so asking for the route never creates a manager.
sde::CGIS_FeatureRoute* CurrentRoute() {
  CRouteManager* manager = CRouteManager::Peek();
  return manager ? manager->GetCurrentRoute() : nullptr;
}

void RouteCondition(int preference) {
  CRouteManager::Instance()->SetRouteCalCondition(static_cast<sde::tagENROUTEPREFERENCE>(preference));
}

}  // namespace

// Zeroes the raw bytes of the whole object, so a field with a constructor of its own must not be
// added to this type.
tag_ST_WAYPOINT::tag_ST_WAYPOINT() { std::memset(this, 0, sizeof(*this)); }

void tag_ST_WAYPOINT::SetName(const wchar_t* text) {
  std::memset(name, 0, sizeof(name));
  if (!text) return;
  for (size_t i = 0; i < 127 && text[i]; ++i) name[i] = text[i];
}

CRouteManager* CRouteManager::s_pSelf = nullptr;
int CRouteManager::s_startWaitMs = CRouteManager::kStartWaitMs;
int CRouteManager::s_stopWaitMs = CRouteManager::kStopWaitMs;

// Zero or a negative value restores the default. A negative wait therefore never reaches
// EndWorker, where it would mean waiting without limit.
void CRouteManager::SetWorkerWaits(int startMs, int stopMs) {
  s_startWaitMs = startMs > 0 ? startMs : kStartWaitMs;
  s_stopWaitMs = stopMs > 0 ? stopMs : kStopWaitMs;
}

CRouteManager* CRouteManager::Instance() {
  if (!s_pSelf) {
    s_pSelf = new CRouteManager();
    CMainGroup::RegisterModule(MAINGROUP_ROUTE_STATE, &kRouteModule);
    SetCurrentRouteProvider(CurrentRoute);
    controlports::SetRouteConditionPort(RouteCondition);
  }
  return s_pSelf;
}

CRouteManager* CRouteManager::Peek() { return s_pSelf; }

void CRouteManager::ReleaseInstance() {
  if (!s_pSelf) return;
  // Only hooks that are still this manager's own are taken back; one that someone else has set
  // since stays in place.
  if (GetCurrentRouteProvider() == CurrentRoute) SetCurrentRouteProvider(nullptr);
  if (controlports::RouteCondition() == RouteCondition) controlports::SetRouteConditionPort(nullptr);
  delete s_pSelf;
  s_pSelf = nullptr;
}

CRouteManager::CRouteManager()
    : m_stopRequest(0),
      m_routeCounter(0),
      m_pCalRoute(nullptr),
      m_pCurRoute(nullptr),
      m_preference(sde::EN_RUTPREF_FASTEST),
      m_abnormal(0),
      m_calcFinished(1),
      m_gateTaken(false),
      m_gateOwner(std::thread::id()),
      m_pfnStart(nullptr),
      m_pfnEnd(nullptr),
      m_pCaller(nullptr),
      m_workerEnded(true),
      m_calcNumber(0),
      m_hwnd(nullptr),
      m_pHandled(nullptr),
      m_handledGone(false) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = WndProc;
  wc.lpszClassName = kWindowClass;
  RegisterClass(&wc);  // 0 when a previous manager registered it
  // Hidden and never drawn: it only receives the worker's message.
  m_hwnd = CreateWindow(kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Without a window Complete posts nothing, and a report waits in the queue until the next start
  // handles it.
  if (m_hwnd) SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CRouteManager::~CRouteManager() {
  ClearWaypointList();
  // A live worker is never left behind: stop it and wait for its end.
  EndWorker(-1);
  m_stopRequest = 0;
  std::deque<Completion> rest;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    rest.swap(m_queue);
  }
  // Runs while the current and previous routes are still set, because DropCompletion spares those
  // two. They are deleted afterwards, so neither is deleted twice.
  for (const Completion& c : rest) DropCompletion(c);
  DropPreviousRoute();
  if (m_pCurRoute) RoadEnginePort()->DeleteRouteFeature(m_pCurRoute);
  m_pCurRoute = nullptr;
  m_pCalRoute = nullptr;
  if (m_hwnd) {
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
}

LRESULT CALLBACK CRouteManager::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMsgCompletion) {
    auto* self = reinterpret_cast<CRouteManager*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self) self->HandleCompletions();
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// m_left holds pointers into the same way points and owns none of them, so both lists must be
// emptied together.
void CRouteManager::ClearWaypointList() {
  for (tag_ST_WAYPOINT* wp : m_waypoints) delete wp;
  m_waypoints.clear();
  m_left.clear();
}

// The list owns a copy. The first entry becomes the start whatever kind it came with; m_left does
// not see new points until StartCalRoute.
int CRouteManager::AddtWaypoint2List(const tag_ST_WAYPOINT& wp) {
  auto* copy = new tag_ST_WAYPOINT(wp);
  if (m_waypoints.empty()) copy->kind = sde::EN_WAYPOINT_START;
  m_waypoints.push_back(copy);
  return 1;
}

// Appends the line's points from index to its end. With four points, index 1 and an empty list,
// point 1 becomes the start, point 2 gets kind 2 and point 3, the last, gets kind 1.
void CRouteManager::AddLine2List(CGeoLine* line, int index) {
  if (!line) return;
  const int count = line->GetPointCount();
  const sde::ST_GEO_PTXY* points = line->GetPointList();
  if (index < 0 || index >= count || !points) return;
  for (int i = index; i < count; ++i) {
    tag_ST_WAYPOINT wp;
    wp.position = points[i];
    CGeoPt* pt = i < line->GetGeoPtCount() ? line->GetGeoPt(i) : nullptr;
    wp.SetName(pt ? pt->GetName() : nullptr);
    wp.kind = i == count - 1 ? 1 : 2;
    AddtWaypoint2List(wp);
  }
}

// Removes only the pointer; the way point itself lives on in m_waypoints until ContinueCalRoute
// deletes it.
void CRouteManager::DropFirstLeftPoint() {
  if (!m_left.empty()) m_left.erase(m_left.begin());
}

int CRouteManager::StartCalRoute() {
  // A new destination: no route of the old one is taken up again.
  DropPreviousRoute();
  m_left.clear();
  for (size_t i = 1; i < m_waypoints.size(); ++i) m_left.push_back(m_waypoints[i]);
  return LaunchCalculation();
}

int CRouteManager::ContinueCalRoute(const sde::ST_GEO_PTXY& position) {
  if (m_waypoints.empty()) return 0;
  const int n = static_cast<int>(m_waypoints.size());
  const int m = static_cast<int>(m_left.size());
  // The points still left are the tail of the list, so those between the start and that tail have
  // been passed. With 5 way points and 2 left, i runs from 2 down to 1 and indices 0, 3 and 4
  // remain. Going backwards keeps the lower indices valid.
  for (int i = n - 1 - m; i >= 1; --i) {
    delete m_waypoints[static_cast<size_t>(i)];
    m_waypoints.erase(m_waypoints.begin() + i);
  }
  tag_ST_WAYPOINT* start = m_waypoints[0];
  start->position = position;
  start->SetName(navitexts::NaviText(navitexts::EnNaviText::Start).c_str());
  return LaunchCalculation();
}

// Returns true once no worker is left, false if it outlasts the wait; a negative wait has no
// limit. After false the thread stays joinable, so a later call can try again.
bool CRouteManager::EndWorker(int waitMs) {
  if (!m_worker.joinable()) return true;
  RoadEnginePort()->CalcStop();
  // CalcStop reaches the engine's calculation; this flag catches a worker still preparing, which
  // checks it before calling the engine.
  m_stopRequest = 1;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ended = [this] { return m_workerEnded; };
    if (waitMs < 0) {
      m_ended.wait(lock, ended);
    } else if (!m_ended.wait_for(lock, std::chrono::milliseconds(waitMs), ended)) {
      // Still working: keep it, with the stop request up, until it ends.
      return false;
    }
  }
  m_worker.join();
  // A worker that was already past its check leaves the request up, and the next calculation would
  // then stop before it began.
  m_stopRequest = 0;
  return true;
}

int CRouteManager::LaunchCalculation() {
  IRoadEnginePort* port = RoadEnginePort();
  // A start from inside the handling of a completion (an observer setting
  // a new destination) would wait for its own gate: it starts nothing.
  if (m_gateOwner.load() == std::this_thread::get_id()) return 0;
  {
    // The start gate: signalled while free, taken by one start at a time.
    std::unique_lock<std::mutex> lock(m_gateMutex);
    if (!m_gateFree.wait_for(lock, std::chrono::milliseconds(kGateWaitMs), [this] { return !m_gateTaken; }))
      return 0;
    m_gateTaken = true;
  }
  // Frees the gate on each return below. The owner is cleared before the gate is released,
  // otherwise it could wipe the id of the next start.
  struct Gate {
    CRouteManager* self;
    explicit Gate(CRouteManager* m) : self(m) { self->m_gateOwner = std::this_thread::get_id(); }
    ~Gate() {
      self->m_gateOwner = std::thread::id();
      {
        std::lock_guard<std::mutex> lock(self->m_gateMutex);
        self->m_gateTaken = false;
      }
      self->m_gateFree.notify_one();
    }
  } gate(this);
  if (!EndWorker(s_startWaitMs)) return 0;
  // The stopped calculation's report goes first, so it cannot clear the
  // route made below.
  HandleCompletions();
  if (!port->HasRouting()) return 0;
  sde::CGIS_FeatureRoute* route = CreateRoute();
  if (!route) return 0;
  m_pCalRoute = route;
  // The worker gets its own copy, so a later change of the condition applies to the next
  // calculation only.
  const sde::tagENROUTEPREFERENCE preference = m_preference;
  CRoadNaviState::Instance()->SetCalculating(1);
  {
    // Must come before the thread exists: lowered later, it could overwrite the worker's own end
    // signal and leave EndWorker waiting.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workerEnded = false;
  }
  m_calcFinished = 1;
  // A test's manual clock waits for the calculation and its report.
  platform::clock::Hold();
  m_worker = std::thread([this, route, preference] {
    const platform::clock::HoldTaken held;
    // Queues its report before the end flag goes up, so after a successful EndWorker the report is
    // there for HandleCompletions.
    CalculateRoute(route, preference);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workerEnded = true;
    m_ended.notify_all();
  });
  if (m_pfnStart) m_pfnStart(m_pCaller);
  return 1;
}

sde::CGIS_FeatureRoute* CRouteManager::CreateRoute() {
  IRoadEnginePort* port = RoadEnginePort();
  if (m_waypoints.size() < 2) return nullptr;
  sde::CGIS_FeatureRoute* route = port->CreateRouteFeature(m_routeCounter);
  ++m_routeCounter;
  if (!route) return nullptr;
  const wchar_t* dest = !m_left.empty() && m_left[0]->name[0] ? m_left[0]->name : navitexts::NaviText(navitexts::EnNaviText::Target).c_str();
  wchar_t name[260];
  _snwprintf(name, 259, navitexts::NaviText(navitexts::EnNaviText::RouteName).c_str(), m_waypoints[0]->name, dest);
  // _snwprintf writes no terminator when the text is cut at the limit.
  name[259] = 0;
  route->SetRouteName(name);
  // The port fills an engine way point from each entry, so ownership of the list stays here.
  for (const tag_ST_WAYPOINT* wp : m_waypoints) port->AddWayPoint(route, *wp);
  return route;
}

// Runs on the worker. Each path queues exactly one completion, since the calculating flag raised
// by the start is lowered only through its handling.
int CRouteManager::CalculateRoute(sde::CGIS_FeatureRoute* route, sde::tagENROUTEPREFERENCE preference) {
  IRoadEnginePort* port = RoadEnginePort();
  // The calculating flag was raised by the start, on the GUI thread.
  if (!route || !port->CanCalculate(route)) {
    Complete(route, 0);
    return 0;
  }
  sde::CRutObject* road = port->PrepareCalculation(route, preference);
  // Zero only from here until CalcRoute returns; outside that span StopCalRoute returns at once.
  m_calcFinished = 0;
  if (m_stopRequest.exchange(0)) {
    port->ReleaseRoadCopy(road);
    m_calcFinished = 1;
    Complete(route, 0);
    return 0;
  }
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  const int ok = port->CalcRoute(error);
  m_calcFinished = 1;
  if (ok) {
    port->NavLock();
    port->InstallCalculated(route);
    port->NavUnlock();
    Complete(route, 1);
  } else {
    // Result codes for the end callback: 1 for success, 0x10000 when the engine reports a point
    // too far from a road, 0 for other failures and for a stop.
    Complete(route, error == sde::EN_ERR_FARFROMROAD ? 0x10000u : 0u);
  }
  port->ReleaseRoadCopy(road);
  return ok ? 1 : 0;
}

// Queues before posting, so the handler finds the entry. One message may drain several reports;
// later messages then meet an empty queue.
void CRouteManager::Complete(sde::CGIS_FeatureRoute* route, uint32_t result) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(Completion{++m_calcNumber, route, result});
  }
  if (m_hwnd) PostMessage(m_hwnd, kMsgCompletion, 0, 0);
}

void CRouteManager::HandleCompletions() {
  for (;;) {
    Completion c;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_queue.empty()) return;
      c = m_queue.front();
      m_queue.pop_front();
    }
    // The caller may install the route, or install it and delete it again.
    sde::CGIS_FeatureRoute* const outer = m_pHandled;
    const bool outerGone = m_handledGone;
    // The callback runs without the mutex and may re-enter this method, so the outer call's route
    // and flag are saved and put back around it.
    m_pHandled = c.route;
    m_handledGone = false;
    if (m_pfnEnd && m_pCaller) {
      m_pfnEnd(m_pCaller, c.route, c.result);
    } else {
      CRoadNaviState::Instance()->SetCalculating(0);
    }
    // Up when SetCurrentRoute deleted the route or KeepCurrentRoute set it aside during the
    // callback; it must not be deleted again here.
    const bool gone = m_handledGone;
    m_pHandled = outer;
    m_handledGone = outerGone;
    // Whatever the caller did not install is deleted.
    if (!gone && c.route && c.route != m_pCurRoute) DropCompletion(c);
  }
}

void CRouteManager::DropCompletion(const Completion& c) {
  if (!c.route || c.route == m_pCurRoute || c.route == m_pPrevRoute) return;
  if (m_pCalRoute == c.route) m_pCalRoute = nullptr;
  RoadEnginePort()->DeleteRouteFeature(c.route);
}

void CRouteManager::SetCurrentRoute(sde::CGIS_FeatureRoute* route) {
  if (route == m_pCurRoute) return;
  // If the old feature cannot be deleted, nothing changes and it stays current.
  if (m_pCurRoute && !RoadEnginePort()->DeleteRouteFeature(m_pCurRoute)) return;
  if (m_pCurRoute && m_pCurRoute == m_pHandled) m_handledGone = true;
  m_pCurRoute = route;
  m_pCalRoute = route;
  if (m_routeCounter > 0) --m_routeCounter;
}

void CRouteManager::KeepCurrentRoute() {
  if (!m_pCurRoute || m_pCurRoute == m_pPrevRoute) return;
  DropPreviousRoute();
  m_pPrevRoute = m_pCurRoute;
  if (m_pCalRoute == m_pCurRoute) m_pCalRoute = nullptr;
  if (m_pHandled == m_pCurRoute) m_handledGone = true;
  m_pCurRoute = nullptr;
}

bool CRouteManager::TakeBackPreviousRoute() {
  if (!m_pPrevRoute) return false;
  sde::CGIS_FeatureRoute* kept = m_pPrevRoute;
  m_pPrevRoute = nullptr;
  SetCurrentRoute(kept);
  // SetCurrentRoute reports no failure, so success is read from the pointer.
  return m_pCurRoute == kept;
}

void CRouteManager::DropPreviousRoute() {
  if (!m_pPrevRoute) return;
  // Without the user map the feature stays kept rather than leak.
  if (RoadEnginePort()->DeleteRouteFeature(m_pPrevRoute)) m_pPrevRoute = nullptr;
}

void CRouteManager::StopCalRoute() {
  if (m_calcFinished.load()) return;
  EndWorker(s_stopWaitMs);
}

int CRouteManager::GetCalculateTimeSpot() { return RoadEnginePort()->CalcProgress(); }

// Index of the next target in the first route under navigation: with 5 points and 2 left it gives
// 3. Without such a route it gives -1.
int CRouteManager::GetNaviTo() {
  CRouteMgr* routes = CRouteMgr::Instance();
  if (!routes) return -1;
  for (int i = 0; i < routes->GetCount(); ++i) {
    CRoute* route = routes->GetRoute(static_cast<unsigned>(i));
    if (route && route->IsNaviOn()) return route->GetPointCount() - static_cast<int>(m_left.size());
  }
  return -1;
}
