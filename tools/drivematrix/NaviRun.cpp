/*
 * NaviRun.cpp — see NaviRun.h.
 */
#include "NaviRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "CBrowMapView.h"
#include "CControlCenter.h"
#include "CNaviInfoPanel.h"
#include "CNaviMapView.h"
#include "CRoadNavi.h"
#include "CRouteManager.h"
#include "platform/Window.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/VL_MapDataApi.h"

namespace drivematrix {

namespace {

sde::ST_GEO_PTXY MapPoint(const Pt& p) {
  return sde::ST_GEO_PTXY{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

// The status line after state `code`.
int StatusAfter(int code) {
  switch (code) {
    case NAVI_STATE_STARTED:
    case NAVI_STATE_NORMAL:
    case NAVI_STATE_NEXT_NEARER:
    case NAVI_STATE_NEAR_PROMPT:
      return Screen::kNone;
    case NAVI_STATE_POINT_REACHED:
    case NAVI_STATE_ARRIVED:
      return Screen::kArrived;
    case NAVI_STATE_OFF_COURSE:
      return Screen::kOffCourse;
    case NAVI_STATE_OFF_ROUTE:
      return Screen::kOffRoute;
    case NAVI_STATE_NO_ROAD:
      return Screen::kNoRoad;
    case NAVI_STATE_CALC_STARTED:
      return Screen::kCalculating;
    case NAVI_STATE_CALC_FAILED:
      return Screen::kFailed;
    default:
      return Screen::kOther;
  }
}

std::atomic<double> g_longest{0.0};

}  // namespace

double NaviRun::LongestCalculation() { return g_longest.load(); }

NaviRun::NaviRun(const RoadGraph& graph, const Language& language, const Pace& pace)
    : graph_(graph), pace_(pace), paceDraws_(pace.seed) {
  VL_CFG_SetLanguage(static_cast<EN_VL_Language>(language.language));
  CControlCenter::Instance()->SetUnitDisSpeed(static_cast<enUnitDisSpeed>(language.unit));
  navi_.reset(new CRoadNavi());
  navi_->Attach(this);
}

NaviRun::~NaviRun() {
  // A completion still to be handed over is taken in first: none may be
  // left posted to the route manager's window once it is gone.
  if (readyAt_ >= 0) WaitForRoute();
  navi_->Detach(this);
  navi_.reset();
  CRouteManager::ReleaseInstance();
  CRoadNaviState::ReleaseInstance();
  CNaviMapView::ReleaseInstance();
  CBrowMapView::ReleaseInstance();
}

void NaviRun::OnSubNotify(ISubject*, unsigned long code, void*) {
  const int c = static_cast<int>(code);
  codes_.push_back(c);
  status_ = StatusAfter(c);
  UpdateTimeToGo();
}

// As the navigation session keeps it at each of its events.
void NaviRun::UpdateTimeToGo() { timeToGo_.Update(*navi_); }

bool NaviRun::WaitForRoute() {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(CRouteManager::kGateWaitMs + CRouteManager::kStartWaitMs);
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (navi_->IsRouteReady()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

bool NaviRun::Start(const Pt& start, const Pt& dest, std::string& error) {
  codes_.clear();
  navi_->SetNaviDest(MapPoint(start), MapPoint(dest), L"Ziel");
  if (!WaitForRoute()) {
    error = "the first route was not made in time";
    return false;
  }
  if (navi_->GetNaviState() != NAVI_STATE_STARTED) {
    error = "no route from the start to the destination";
    return false;
  }
  Screen screen;
  ReadScreen(screen, true);
  return generation_ >= 0;
}

Screen NaviRun::Feed(int t, const GPSInfo* fix, std::string& error) {
  static const char kLate[] = "a route calculation did not end within the route manager's waits";
  Screen screen;
  codes_.clear();
  bool calculated = false;
  // The calculation whose time is up is handed over before this second's fix.
  if (readyAt_ >= 0 && t >= readyAt_) {
    readyAt_ = -1;
    calculated = true;
    if (!WaitForRoute()) error = kLate;
  }
  const auto asked = std::chrono::steady_clock::now();
  if (fix) {
    screen.fix = true;
    UpdateTimeToGo();
    navi_->HandleData(*fix);
    UpdateTimeToGo();
  }
  if (readyAt_ < 0 && !navi_->IsRouteReady()) {
    screen.routes = 1;
    const int takes =
        pace_.most > 0 ? std::uniform_int_distribution<int>(pace_.least, pace_.most)(paceDraws_) : 0;
    if (takes > 0) {
      readyAt_ = t + takes;
    } else {
      calculated = true;
      if (!WaitForRoute()) error = kLate;
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
      double longest = g_longest.load();
      while (ms > longest && !g_longest.compare_exchange_weak(longest, ms)) {
      }
    }
  }
  ReadScreen(screen, calculated);
  return screen;
}

void NaviRun::ReadScreen(Screen& screen, bool calculated) {
  screen.codes = codes_;
  screen.status = status_;
  for (int c : codes_) screen.arrived = screen.arrived || c == NAVI_STATE_ARRIVED;
  const int mark = navi_->GetTurnMark();
  screen.mark = mark;
  screen.turn = navi_->isStart() && mark >= 0 && mark < CNaviInfoItem::kTurnTypes;
  if (screen.turn) {
    screen.tip = navi_->GetTipDis();
    screen.distance = CNaviInfoItem::TurnDistance(screen.tip);
  }
  if (const wchar_t* words = navi_->GetTurnWords()) screen.words = words;
  screen.spoken = tap_.Take();
  screen.timeToGo =
      navi_->isStart() && timeToGo_.Seconds().IsValid() ? static_cast<int>(timeToGo_.Seconds().GetValue()) : -1;
  screen.speed = navi_->GetSpeed();
  // The route current now: one just calculated is a new one, one the
  // navigator took up again keeps its number.
  sde::CGIS_FeatureRoute* route = CRouteManager::Instance()->GetCurrentRoute();
  bool installed = false;
  for (int c : codes_) installed = installed || (calculated && c == NAVI_STATE_STARTED);
  if (!route) {
    generation_ = -1;
  } else if (installed || route != current_) {
    auto it = live_.find(route);
    if (!installed && it != live_.end()) {
      generation_ = it->second;
    } else {
      generation_ = static_cast<int>(routes_.size());
      routes_.push_back(RouteShape::Of(route->GetNetworkRoute()->GetNetworkPath(), graph_, generation_));
      live_[route] = generation_;
    }
  }
  current_ = route;
  screen.generation = generation_;
}

}  // namespace drivematrix
