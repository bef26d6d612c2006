// Test support of road navigation: an engine port whose route calculation
// blocks on a latch the test opens, whose matcher and guidance answer what
// the test queued, and which checks that route features are used only
// while they live and that route state is touched only under the
// navigation lock; a message pump that waits for a condition.
#ifndef NAVIGATION_NAVI_TESTS_FAKEROADENGINE_H
#define NAVIGATION_NAVI_TESTS_FAKEROADENGINE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CRouteManager.h"
#include "RoadEnginePort.h"
#include "platform/Window.h"
#include "sde/CGIS_FeatureRoute.h"

namespace roadtest {

// Runs the calling thread's messages until cond holds; false after
// timeoutMs without it.
template <typename F>
bool PumpUntil(F cond, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One calculation's outcome.
struct CalcOutcome {
  int ok;
  sde::EnSysErrorCode error;
};

// One matcher answer: result code, matched position and road direction,
// and the snapshot when the answer is 1.
struct MatchAnswer {
  int result;
  sde::ST_GEO_PTXY matched;
  double course;
  int promptKind;
  const wchar_t* prompt;
  const wchar_t* road;
  float brakeDis;
  float destDis;
  int turnIcon;
  // The next manoeuvre's near prompt and its place in the turn list.
  const wchar_t* nearText = nullptr;
  int turnPos = 0;
  // What PlaceOnPath answers for the installed route at this fix (1 along
  // it, −1 against it, 0 not on it).
  int along = 0;
};

class FakeRoadEngine : public IRoadEnginePort {
 public:
  FakeRoadEngine() : m_guiThread(std::this_thread::get_id()) {}
  ~FakeRoadEngine() override {
    for (sde::CGIS_FeatureRoute* r : live) delete r;
  }

  // ---- What the test sets
  bool routing = true, guidance = true, matcher = true, userMap = true;
  // What RoadUnderFix answers after a fix matched nothing.
  bool roadUnderFix = false;
  int pathPoints = 10;
  // The path's summary: its length and the part on roads of class 0 and 1.
  double pathLength = 1200.0, pathMainLength = 400.0;
  // When set, CalcRoute waits until Release (or a stop, unless ignoreStop).
  std::atomic<bool> hold{false};
  std::atomic<bool> ignoreStop{false};
  // Up to this many microseconds of calculation, drawn per calculation.
  std::atomic<int> maxDelayUs{0};
  std::deque<CalcOutcome> outcomes;  // default: success
  std::deque<MatchAnswer> answers;   // default: no road
  std::vector<sde::CRutObject*> others;
  std::map<sde::CRutObject*, std::string> annotations;
  int changeResult = 1;
  // The way the route goes on from the vehicle's place on it (none when
  // both ends are equal).
  sde::ST_GEO_PTXY wayFrom{0, 0}, wayTo{0, 0};
  // What PlaceOnPath answers for a route not installed (the kept one: 1
  // along, −1 against, 0 not on it) and the segment; the routes resumed,
  // in order.
  int onPath = 0, onPathSegment = 3;
  std::vector<sde::CGIS_FeatureRoute*> resumed;
  // Metres back along the route from the vehicle's place to a roundabout
  // of the route (negative: none before it).
  double ringBehind = -1.0;
  // The courses the next calculations were told to set out on (bearings,
  // with the place), and the U-turns driven past they were told of.
  std::vector<std::pair<sde::ST_GEO_PTXY, double>> startCourses;
  // Whether each of them may set out back the way the vehicle came.
  std::vector<bool> turnRounds;
  // The metres the vehicle covers before its driver acts, for each.
  std::vector<double> reaches;
  std::vector<int> unfollowed;
  // The road the matcher has the vehicle on, and the roads meeting where
  // two such roads meet.
  uint32_t matchedRoad = 0;
  int roadsMeeting = 0;
  // What the guidance asks first at a new route's start (none: nothing).
  std::optional<MatchAnswer> startGuide;

  // ---- What the test reads
  std::vector<std::string> events;  // "create <id>", "calc <id>", "delete <id>", "install <id>"
  std::set<sde::CGIS_FeatureRoute*> live;
  std::map<sde::CGIS_FeatureRoute*, std::vector<tag_ST_WAYPOINT>> waypoints;
  int created = 0, calcStops = 0, calculations = 0;
  sde::CGIS_FeatureRoute* installed = nullptr;  // matcher and guidance
  sde::CGIS_FeatureRoute* shown = nullptr;      // the views
  int navMode = 0, viewClears = 0, clearMatch = 0;
  std::vector<std::wstring> spoken;
  std::wstring uTurnWords;  // the last U-turn words handed out
  int startPromptsDue = 0;  // start prompts left to the next refresh
  std::vector<std::string> faults;  // misuse seen by the fake

  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }
  // Waits until a calculation sits in CalcRoute.
  bool WaitCalculating(int timeoutMs = 20000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_inCalc; });
  }
  void QueueOutcome(CalcOutcome outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    outcomes.push_back(outcome);
  }
  void Log(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    events.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return events;
  }
  std::vector<std::string> Faults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return faults;
  }
  std::string Name(sde::CGIS_FeatureRoute* route) {
    const wchar_t* n = route->GetRouteName();
    return n ? std::string(n, n + wcslen(n)) : std::string();
  }

  // ---- The port
  bool HasRouting() override { return routing; }
  sde::CGIS_FeatureRoute* CreateRouteFeature(int id) override {
    Gui("CreateRouteFeature");
    if (!userMap || !routing) return nullptr;
    auto* route = new sde::CGIS_FeatureRoute(id);
    std::lock_guard<std::mutex> lock(m_mutex);
    live.insert(route);
    ++created;
    events.push_back("create " + std::to_string(id));
    return route;
  }
  bool AddWayPoint(sde::CGIS_FeatureRoute* route, const tag_ST_WAYPOINT& wp) override {
    Live(route, "AddWayPoint");
    waypoints[route].push_back(wp);
    return true;
  }
  bool DeleteRouteFeature(sde::CGIS_FeatureRoute* route) override {
    Gui("DeleteRouteFeature");
    if (!userMap) return false;
    if (!route) return true;
    Live(route, "DeleteRouteFeature");
    {
      std::lock_guard<std::recursive_mutex> nav(m_nav);
      if (installed == route) installed = nullptr;
    }
    if (shown == route) Fault("a shown route was deleted");
    std::lock_guard<std::mutex> lock(m_mutex);
    events.push_back("delete " + std::to_string(route->GetId()));
    live.erase(route);
    delete route;
    return true;
  }
  int CalcProgress() override { return 42; }
  bool CanCalculate(sde::CGIS_FeatureRoute* route) override {
    Live(route, "CanCalculate");
    return routing && guidance && matcher;
  }
  sde::CRutObject* PrepareCalculation(sde::CGIS_FeatureRoute* route, sde::tagENROUTEPREFERENCE) override {
    Live(route, "PrepareCalculation");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calcRoute = route;
    return nullptr;
  }
  void ReleaseRoadCopy(sde::CRutObject*) override {}
  int CalcRoute(sde::EnSysErrorCode& error) override {
    if (std::this_thread::get_id() == m_guiThread) Fault("CalcRoute on the GUI thread");
    if (const int most = maxDelayUs.load()) {
      thread_local std::minstd_rand rng(std::hash<std::thread::id>()(std::this_thread::get_id()));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(most)));
    }
    if (m_navOwner == std::this_thread::get_id()) Fault("CalcRoute under the navigation lock");
    std::unique_lock<std::mutex> lock(m_mutex);
    ++calculations;
    events.push_back("calc " + std::to_string(m_calcRoute ? m_calcRoute->GetId() : -1));
    m_inCalc = true;
    m_stopped = false;
    m_cv.notify_all();
    if (hold) m_cv.wait(lock, [this] { return m_released || (m_stopped && !ignoreStop); });
    m_inCalc = false;
    m_released = false;
    if (m_stopped && !ignoreStop) {
      error = sde::EN_ERR_STOPPED;
      return 0;
    }
    CalcOutcome outcome{1, sde::EN_ERR_NONE};
    if (!outcomes.empty()) {
      outcome = outcomes.front();
      outcomes.pop_front();
    }
    error = outcome.error;
    return outcome.ok;
  }
  void CalcStop() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++calcStops;
    if (m_inCalc) m_stopped = true;
    m_cv.notify_all();
  }
  void InstallCalculated(sde::CGIS_FeatureRoute* route) override {
    Live(route, "InstallCalculated");
    Locked("InstallCalculated");
    installed = route;
    std::lock_guard<std::mutex> lock(m_mutex);
    events.push_back("install " + std::to_string(route->GetId()));
  }
  void NavLock() override {
    m_nav.lock();
    m_navOwner = std::this_thread::get_id();
    ++m_navDepth;
  }
  void NavUnlock() override {
    if (--m_navDepth == 0) m_navOwner = std::thread::id();
    m_nav.unlock();
  }
  bool HasGuidance() override { return guidance; }
  bool HasMatcher() override { return matcher; }
  int PathPointCount(sde::CGIS_FeatureRoute* route) override {
    Live(route, "PathPointCount");
    return pathPoints;
  }
  bool PathLength(sde::CGIS_FeatureRoute* route, double& metres, double& mainMetres) override {
    Live(route, "PathLength");
    metres = pathLength;
    mainMetres = pathMainLength;
    return pathPoints > 0;
  }
  bool WayAhead(sde::CGIS_FeatureRoute* route, double, sde::ST_GEO_PTXY& from, sde::ST_GEO_PTXY& to) override {
    Live(route, "WayAhead");
    from = wayFrom;
    to = wayTo;
    return wayFrom.x != wayTo.x || wayFrom.y != wayTo.y;
  }
  int PlaceOnPath(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& at, double, double, int& segment,
                  sde::ST_GEO_PTXY& foot) override {
    Live(route, "PlaceOnPath");
    segment = onPathSegment;
    foot = at;
    return route == installed ? m_answer.along : onPath;
  }
  bool OnRoundabout(sde::CGIS_FeatureRoute* route, double metres) override {
    Live(route, "OnRoundabout");
    return ringBehind >= 0 && ringBehind <= metres;
  }
  void ResumeGuidance(sde::CGIS_FeatureRoute* route, int, const sde::ST_GEO_PTXY&) override {
    Live(route, "ResumeGuidance");
    Locked("ResumeGuidance");
    installed = route;
    resumed.push_back(route);
  }
  void StartGuidance(sde::CGIS_FeatureRoute* route) override {
    Live(route, "StartGuidance");
    Locked("StartGuidance");
    installed = route;
  }
  bool RoadUnderFix() override {
    Locked("RoadUnderFix");
    return roadUnderFix;
  }
  void SetStartCourse(const sde::ST_GEO_PTXY& at, double course, bool turnRound, double reach) override {
    Gui("SetStartCourse");
    startCourses.push_back({at, course});
    turnRounds.push_back(turnRound);
    reaches.push_back(reach);
  }
  const wchar_t* UTurnWords(int metres) override {
    uTurnWords = metres < 30 ? L"Make a U-turn now" : L"In " + std::to_wstring(metres) + L" m, make a U-turn";
    return uTurnWords.c_str();
  }
  uint32_t MatchedRoad() override {
    Locked("MatchedRoad");
    return matchedRoad;
  }
  int RoadsMeeting(uint32_t a, uint32_t b) override {
    Locked("RoadsMeeting");
    return a != b ? roadsMeeting : 0;
  }
  void KeepStartPromptDue() override {
    Gui("KeepStartPromptDue");
    ++startPromptsDue;
  }
  bool CalGuideInfoAtStart() override {
    Locked("CalGuideInfoAtStart");
    if (!startGuide) return false;
    m_answer = *startGuide;
    CalGuideInfo(m_answer.matched);
    return true;
  }
  void SetRoutesUnfollowed(int count) override {
    Gui("SetRoutesUnfollowed");
    unfollowed.push_back(count);
  }
  void ClearNavMatchState(int) override {
    Locked("ClearNavMatchState");
    ++clearMatch;
  }
  int MatchRoad(const sde::ST_GEO_PTXY& fix, sde::ST_GEO_PTXY& matched, double, double& course, int64_t, double,
                float) override {
    Gui("MatchRoad");
    Locked("MatchRoad");
    if (!installed) Fault("MatchRoad without an installed route");
    else Live(installed, "MatchRoad");
    if (answers.empty()) {
      m_answer = MatchAnswer{0, fix, course, 0, nullptr, nullptr, 0, 0, 0};
      return 0;
    }
    m_answer = answers.front();
    answers.pop_front();
    matched = m_answer.matched;
    course = m_answer.course;
    return m_answer.result;
  }
  void CalGuideInfo(const sde::ST_GEO_PTXY&) override {
    Locked("CalGuideInfo");
    m_info = sde::ST_Guide_Info();
    m_info.nVoiceKind = m_answer.promptKind;
    m_text = m_answer.prompt ? m_answer.prompt : L"";
    m_road = m_answer.road ? m_answer.road : L"";
    m_info.pVoiceText = m_answer.prompt ? &m_text[0] : nullptr;
    m_info.pCurRName = &m_road[0];
    m_info.fNextBrakeDis = m_answer.brakeDis;
    m_info.fDestDis = m_answer.destDis;
    m_info.nTurnIcon = m_answer.turnIcon;
    m_near = m_answer.nearText ? m_answer.nearText : L"";
    m_info.pNearVoice = m_answer.nearText ? &m_near[0] : nullptr;
    m_info.nTurnPos = m_answer.turnPos;
  }
  const sde::ST_Guide_Info* GuideInfo() override {
    Locked("GuideInfo");
    return &m_info;
  }
  int GetOtherMatchRut(sde::CRutObject* roads[3], int& count) override {
    Locked("GetOtherMatchRut");
    count = static_cast<int>(others.size());
    for (int i = 0; i < count && i < 3; ++i) roads[i] = others[static_cast<size_t>(i)];
    return 1;
  }
  int ChangeRutReMatch(sde::CRutObject* road, sde::ST_GEO_PTXY&, double&) override {
    Locked("ChangeRutReMatch");
    rematched.push_back(road);
    return changeResult;
  }
  const char* RoadAnnotation(sde::CRutObject* road) override {
    auto it = annotations.find(road);
    return it == annotations.end() ? nullptr : it->second.c_str();
  }
  void ShowRoute(sde::CGIS_FeatureRoute* route) override {
    Gui("ShowRoute");
    if (route) Live(route, "ShowRoute");
    shown = route;
  }
  void SetViewsNavMode(int on) override {
    Gui("SetViewsNavMode");
    navMode = on;
  }
  void ClearViews() override {
    Gui("ClearViews");
    shown = nullptr;
    navMode = 0;
    ++viewClears;
  }
  void Speak(const wchar_t* text) override {
    Gui("Speak");
    if (m_navOwner == std::this_thread::get_id()) Fault("speech under the navigation lock");
    spoken.push_back(text);
  }

  std::vector<sde::CRutObject*> rematched;

 private:
  void Fault(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    faults.push_back(what);
  }
  void Gui(const char* what) {
    if (std::this_thread::get_id() != m_guiThread) Fault(std::string(what) + " off the GUI thread");
  }
  void Locked(const char* what) {
    if (m_navOwner != std::this_thread::get_id()) Fault(std::string(what) + " without the navigation lock");
  }
  void Live(sde::CGIS_FeatureRoute* route, const char* what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!route || !live.count(route)) faults.push_back(std::string(what) + " on a route that is gone");
  }

  std::thread::id m_guiThread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false, m_stopped = false, m_inCalc = false;
  sde::CGIS_FeatureRoute* m_calcRoute = nullptr;
  std::recursive_mutex m_nav;
  std::atomic<std::thread::id> m_navOwner{std::thread::id()};
  int m_navDepth = 0;
  MatchAnswer m_answer{};
  sde::ST_Guide_Info m_info{};
  std::wstring m_text, m_road, m_near;
};

}  // namespace roadtest

#endif  // NAVIGATION_NAVI_TESTS_FAKEROADENGINE_H
