/*
 * CRoadNavi.cpp — the road navigator and the shared road-navigation flags.
 */
#include "CRoadNavi.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "CGeoLine.h"
#include "CGeoPt.h"
#include "CRouteManager.h"
#include "CTime64.h"
#include "GPSInfo.h"
#include "NaviTexts.h"
#include "RoadEnginePort.h"
#include "platform/Cp936.h"

namespace {

// Holds the engine's navigation lock for a scope.
class NavLockScope {
 public:
  explicit NavLockScope(IRoadEnginePort* port) : m_port(port) { m_port->NavLock(); }
  ~NavLockScope() { m_port->NavUnlock(); }
  NavLockScope(const NavLockScope&) = delete;
  NavLockScope& operator=(const NavLockScope&) = delete;

 private:
  IRoadEnginePort* m_port;
};

}  // namespace

// ---- CRoadNaviState

CRoadNaviState* CRoadNaviState::s_pSelf = nullptr;

CRoadNaviState* CRoadNaviState::Instance() {
  if (!s_pSelf) s_pSelf = new CRoadNaviState();
  return s_pSelf;
}

void CRoadNaviState::ReleaseInstance() {
  delete s_pSelf;
  s_pSelf = nullptr;
}

// ---- CRoadNavi

CRoadNavi::CRoadNavi()
    : INavigation(NAVI_TYPE_ROAD),
      m_matched{0, 0},
      m_matchedAngle(-1.0),
      m_otherCount(0),
      m_other{nullptr, nullptr, nullptr},
      m_routeReady(1),
      m_everMatched(false),
      m_haveSnapshot(false),
      m_fixSnapshot(false),
      m_promptKind(0),
      m_brakeDis(0.0f),
      m_destDis(0.0f),
      m_turnIcon(0) {
  ResetNaviData();
}

CRoadNavi::~CRoadNavi() {
  StopNav(0);
  // A calculation still running must never report to this navigator.
  CRouteManager* manager = CRouteManager::Peek();
  if (manager && manager->GetCalCaller() == this) {
    manager->SetCalCaller(nullptr);
    manager->SetCalRouteStartProc(nullptr);
    manager->SetCalRouteEndProc(nullptr);
  }
}

void CRoadNavi::RouteCalStart(void* caller) { (void)caller; }

void CRoadNavi::RouteCalOver(void* caller, sde::CGIS_FeatureRoute* route, uint32_t result) {
  if (caller) static_cast<CRoadNavi*>(caller)->OnRouteCalOver(route, result);
}

void CRoadNavi::SetCallBack() {
  CRouteManager* manager = CRouteManager::Instance();
  manager->SetCalCaller(this);
  manager->SetCalRouteStartProc(RouteCalStart);
  manager->SetCalRouteEndProc(RouteCalOver);
}

void CRoadNavi::SetNaviDest(const sde::ST_GEO_PTXY& start, const sde::ST_GEO_PTXY& dest, const wchar_t* name) {
  SetCallBack();
  m_movedSinceAsked = m_moving;
  m_calcStart = start;
  m_off.NewDestination();
  CRouteManager* manager = CRouteManager::Instance();
  if (manager->GetCurrentRoute()) StopNav(0);
  manager->ClearWaypointList();
  tag_ST_WAYPOINT wp;
  wp.position = start;
  wp.SetName(navitexts::NaviText(navitexts::EnNaviText::Start).c_str());
  wp.kind = 0;
  manager->AddtWaypoint2List(wp);
  wp.position = dest;
  wp.SetName(name && name[0] ? name : navitexts::NaviText(navitexts::EnNaviText::Destination).c_str());
  wp.kind = 1;
  manager->AddtWaypoint2List(wp);
  SetDestType(NAVI_DEST_POINT);
  m_routeReady = 0;
  SetNaviState(NAVI_STATE_CALC_STARTED);
  Notify(NAVI_STATE_CALC_STARTED);
  manager->StartCalRoute();
}

void CRoadNavi::SetNaviDest(const sde::ST_GEO_PTXY& start, CGeoLine* line, int index) {
  if (!line || line->GetPointCount() < 2 || !line->GetPointList()) return;
  const int count = line->GetPointCount();
  if (index < 0 || index >= count) index = 0;
  SetCallBack();
  m_movedSinceAsked = m_moving;
  m_calcStart = start;
  m_off.NewDestination();
  CRouteManager* manager = CRouteManager::Instance();
  manager->ClearWaypointList();
  if (COffRoute::Metres(start, line->GetPointList()[index], nullptr) > kSameStart) {
    tag_ST_WAYPOINT wp;
    wp.position = start;
    wp.SetName(navitexts::NaviText(navitexts::EnNaviText::Start).c_str());
    wp.kind = 0;
    manager->AddtWaypoint2List(wp);
  }
  manager->AddLine2List(line, index);
  SetDestType(NAVI_DEST_LINE);
  m_routeReady = 0;
  SetNaviState(NAVI_STATE_CALC_STARTED);
  Notify(NAVI_STATE_CALC_STARTED);
  manager->StartCalRoute();
}

void CRoadNavi::HandleData(const GPSInfo& fix) {
  ResetNaviData();
  OnPhysicalGPS(fix);
}

void CRoadNavi::Pause() {
  m_off.Stopped();
  StopNav(0);
  SetNaviState(NAVI_STATE_STOPPED);
}

void CRoadNavi::Stop() {
  m_off.Stopped();
  StopNav(1);
  SetNaviState(NAVI_STATE_IDLE);
}

int CRoadNavi::isStart() {
  CRoadNaviState* state = CRoadNaviState::Instance();
  return state->IsCalculating() || state->IsNavigating();
}

int CRoadNavi::GetNaviTo() { return CRouteManager::Instance()->GetNaviTo(); }

int CRoadNavi::GetCalcTimeSpot() { return CRouteManager::Instance()->GetCalculateTimeSpot(); }

const wchar_t* CRoadNavi::GetCurDesName() {
  const auto& left = CRouteManager::Instance()->GetLeftPtList();
  return left.empty() ? nullptr : left.front()->name;
}

const wchar_t* CRoadNavi::GetCurName() { return isStart() && m_haveSnapshot ? m_roadName.c_str() : nullptr; }

float CRoadNavi::GetTipDis() { return isStart() && m_haveSnapshot && !m_off.RouteLeft() ? m_brakeDis : 0.0f; }

// Off the route the last prompt is of a manoeuvre the vehicle no longer
// drives to: none is given.
const wchar_t* CRoadNavi::GetTipStr() {
  return isStart() && m_haveSnapshot && !m_off.RouteLeft() ? m_prompt.c_str() : nullptr;
}

const wchar_t* CRoadNavi::GetTurnWords() {
  // With the turn picture whenever it is shown: a picture without its words
  // would leave the driver to guess what it asks.
  if (!isStart() || !m_haveSnapshot || m_data.TurnMark < 0 || m_turnWords.empty()) return nullptr;
  return m_turnWords.c_str();
}

void CRoadNavi::OnRouteCalOver(sde::CGIS_FeatureRoute* route, uint32_t result) {
  CRouteManager* manager = CRouteManager::Instance();
  IRoadEnginePort* port = RoadEnginePort();
  SetNaviState(NAVI_STATE_IDLE);
  CRoadNaviState::Instance()->SetCalculating(0);
  // Guidance of an older route (a line destination does not stop it)
  // ends before that route is replaced or cleared.
  if (CRoadNaviState::Instance()->IsNavigating()) StopNav(0);
  bool guided = false;
  m_routeLength = 0.0;
  m_routeSeconds = 0;
  m_onRoute = false;
  m_off.RouteInstalled();
  if (result & 0xFFFFu) {
    manager->SetCurrentRoute(route);
    TakeSummary(route);
    guided = StartRealNav() == 1;
    if (guided) {
      port->SetViewsNavMode(1);
      SetNaviState(NAVI_STATE_STARTED);
      // The route starts where the vehicle was: what it asks first is shown
      // at once, not only once a fix was matched on it.
      const bool shown = GuideFromStart(port);
      AskUTurnNow(port, route);
      if (shown) SayStart(port);
    }
  }
  if (!guided) {
    // A route that cannot be guided ends as a failed calculation.
    SetNaviState(NAVI_STATE_CALC_FAILED);
    if (result & 0xFFFFu) port->ClearViews();
    manager->SetCurrentRoute(nullptr);
    m_off.RouteFailed();
  }
  Notify(GetNaviState());
  m_routeReady = 1;
}

void CRoadNavi::TakeSummary(sde::CGIS_FeatureRoute* route) {
  double mainMetres = 0.0;
  m_routeSeconds = 0;
  if (RoadEnginePort()->PathLength(route, m_routeLength, mainMetres)) {
    mainMetres = std::min(std::max(mainMetres, 0.0), m_routeLength);
    m_routeSeconds = static_cast<int>(
        std::lround(3.6 * (mainMetres / kMainSpeed + (m_routeLength - mainMetres) / kOtherSpeed)));
  } else {
    m_routeLength = 0.0;
  }
}

void CRoadNavi::ReadSnapshot(IRoadEnginePort* port) {
  port->CalGuideInfo(m_matched);
  CopySnapshot(port->GuideInfo());
}

bool CRoadNavi::GuideFromStart(IRoadEnginePort* port) {
  {
    NavLockScope lock(port);
    if (!port->CalGuideInfoAtStart() || !CopySnapshot(port->GuideInfo())) return false;
  }
  m_countTurn = m_wordsTurn;
  m_countDis = m_brakeDis;
  m_countSeconds = m_fixSeconds;
  m_countSpeed = 0.0;
  m_data.TurnMark = m_turnIcon;
  m_data.TipDis.Set(m_brakeDis);
  if (m_everMatched) TargetValues(m_calcStart, false);
  // A fix the matcher cannot confirm yet keeps this as it would a fix
  // guided on the route.
  m_guidedSeconds = m_fixSeconds;
  return true;
}

void CRoadNavi::SayStart(IRoadEnginePort* port) {
  // The start prompt was made for the route's start, where it was asked:
  // said now only to a vehicle still there (it stood when the route was
  // asked and no fix moved it since).  One that moved on since hears
  // it from where it is at the first fix guided on the route, in the
  // header's distance then; a U-turn it sets out with is said first (at
  // the next fix, once it still stands), the start prompt once it is made.
  if (m_movedSinceAsked || m_off.UTurnStands()) {
    port->KeepStartPromptDue();
    return;
  }
  if (m_promptKind != 0 && !m_prompt.empty()) port->Speak(m_prompt.c_str());
}

bool CRoadNavi::CopySnapshot(const sde::ST_Guide_Info* info) {
  // The snapshot's texts last only until the next refresh: copy them.
  if (!info) return false;
  m_haveSnapshot = true;
  m_fixSnapshot = true;
  m_promptKind = info->nVoiceKind;
  m_prompt = info->pVoiceText ? info->pVoiceText : L"";
  m_roadName = info->pCurRName ? info->pCurRName : L"";
  m_brakeDis = info->fNextBrakeDis;
  m_destDis = info->fDestDis;
  m_turnIcon = info->nTurnIcon;
  m_off.NextIsUTurn(m_turnIcon == kUTurnIcon);
  KeepTurnWords(*info);
  return true;
}

bool CRoadNavi::TakeBackRoute(int segment, const sde::ST_GEO_PTXY& at) {
  IRoadEnginePort* port = RoadEnginePort();
  CRouteManager* manager = CRouteManager::Instance();
  sde::CGIS_FeatureRoute* kept = manager->GetPreviousRoute();
  if (!kept || !port->HasGuidance()) return false;
  // Installed and shown first: the route left is deleted only once nothing
  // refers to it any more.
  {
    NavLockScope lock(port);
    port->ResumeGuidance(kept, segment, at);
  }
  port->ShowRoute(kept);
  if (!manager->TakeBackPreviousRoute()) return false;
  TakeSummary(kept);
  m_countTurn = -1;
  m_countDis = -1.0f;
  m_haveSnapshot = false;
  m_guidedSeconds = -1;
  m_wordsTurn = -1;
  m_off.KeptTakenBack();
  m_turnWords.clear();
  return true;
}

void CRoadNavi::KeepTurnWords(const sde::ST_Guide_Info& info) {
  // A new entry of the turn list: the words of the one before go.
  if (info.nTurnPos != m_wordsTurn) {
    // A manoeuvre passed: the route is followed.
    if (m_wordsTurn >= 0 && info.nTurnPos > m_wordsTurn) m_off.ManoeuvrePassed();
    m_wordsTurn = info.nTurnPos;
    m_turnWords.clear();
  }
  // The near prompt names the manoeuvre and its road; without one the
  // last prompt made for it stands in.
  if (info.pNearVoice && info.pNearVoice[0])
    m_turnWords = info.pNearVoice;
  else if (info.pVoiceText && info.pVoiceText[0])
    m_turnWords = info.pVoiceText;
}

int CRoadNavi::StartRealNav() {
  try {
    IRoadEnginePort* port = RoadEnginePort();
    sde::CGIS_FeatureRoute* route = CRouteManager::Instance()->GetCurrentRoute();
    if (!port->HasGuidance() || !route) return 0;
    m_routeReady = 1;
    // The last fix's speed and course are the vehicle's, not the route's:
    // the header keeps them until the next fix.
    const double speed = m_data.Speed, azimuth = m_data.Azimuth;
    ResetNaviData();
    m_data.Speed = speed;
    m_data.Azimuth = azimuth;
    m_haveSnapshot = false;
    m_guidedSeconds = -1;
    m_wordsTurn = -1;
    m_off.GuidanceStarted();
    m_countTurn = -1;
    m_countDis = -1.0f;
    m_turnWords.clear();
    if (port->PathPointCount(route) <= 0) return 0;
    port->ShowRoute(route);
    {
      NavLockScope lock(port);
      port->StartGuidance(route);
    }
    CRoadNaviState* state = CRoadNaviState::Instance();
    state->ClearAll();
    state->SetNavigating(1);
    return 1;
  } catch (...) {
    return 0;
  }
}

void CRoadNavi::StopNav(int mode) {
  CRoadNaviState* state = CRoadNaviState::Instance();
  if (!state->IsNavigating()) return;
  state->SetNavigating(0);
  IRoadEnginePort* port = RoadEnginePort();
  if (!port->HasMatcher()) return;
  {
    NavLockScope lock(port);
    port->ClearNavMatchState(mode);
  }
  port->ClearViews();
  if (CRouteManager* manager = CRouteManager::Peek()) manager->SetCurrentRoute(nullptr);
}

double CRoadNavi::Match(const GPSInfo& fix) {
  if (m_routeReady && !CRoadNaviState::Instance()->IsNavigating()) RetryRoute(fix);
  if (!m_routeReady || !CRoadNaviState::Instance()->IsNavigating()) return -1.0;
  IRoadEnginePort* port = RoadEnginePort();
  CRouteManager* manager = CRouteManager::Instance();
  double angle = fix.course;
  CGeoPt pt;
  pt.SetGpsPos(fix.latitude, fix.longitude, true);
  const sde::ST_GEO_PTXY position = pt.GetPoint();
  struct tm utc = GPSTmToTm(fix.utc);
  time_t seconds = 0;
  tm2timet(&utc, &seconds);
  const COffRoute::Fix at{position, fix.course, fix.speed};

  COffRoute::Placement placed;
  m_fixSnapshot = false;
  m_onRoute = false;
  {
    NavLockScope lock(port);
    COffRoute::Match match;
    match.result = port->MatchRoad(position, m_matched, fix.speed, angle, static_cast<int64_t>(seconds),
                                   fix.altitude, fix.hdop);
    if (match.result == 0) match.roadUnder = port->RoadUnderFix();
    sde::CGIS_FeatureRoute* route = manager->GetCurrentRoute();
    if (m_off.WatchesRoads()) {
      const uint32_t watched = m_off.WatchedRoad();
      match.road = port->MatchedRoad();
      if (watched && match.road && match.road != watched)
        match.roadsMeeting = port->RoadsMeeting(watched, match.road);
    }
    // Where the fix lies on the route (the foot kept to take it up there),
    // and where the matched position does, when that counts.
    int segment = -1;
    sde::ST_GEO_PTXY foot{0, 0};
    if (route && m_off.NeedsFixAlong(at, match.result))
      match.fixAlong = port->PlaceOnPath(route, position, fix.course, COffRoute::kNearPath, segment, foot) > 0;
    if (route && m_off.NeedsMatchedAlong(at, match.result)) {
      int matchedSegment = -1;
      sde::ST_GEO_PTXY matchedFoot{0, 0};
      match.matchedAlong = port->PlaceOnPath(route, m_matched, fix.course, IRoadEnginePort::kOnPathReach,
                                             matchedSegment, matchedFoot) > 0;
    }
    // Whether the fix is on the route, as COffRoute settles it; what it
    // takes up again is guided from there.
    placed = m_off.Place(at, match);
    if (placed.backToStart && route) port->ResumeGuidance(route, 0, m_off.UTurnPlace());
    if (placed.uTurnFollowed) m_turnWords = m_firstWords;
    if (placed.resumeAtFix) {
      port->ResumeGuidance(route, segment, foot);
      m_matched = foot;
      angle = fix.course;
    }
    if (placed.result == 1) ReadSnapshot(port);
  }
  m_fixSeconds = static_cast<int64_t>(seconds);
  int r = placed.result;
  m_onRoute = r == 1;
  m_unconfirmed = r == 0 && placed.roadUnder;
  if (placed.hold == COffRoute::Hold::kUTurn || placed.hold == COffRoute::Hold::kFirst) {
    ShowUTurnHold(placed.hold);
    if (placed.hold == COffRoute::Hold::kUTurn) SayUTurn(port, fix.speed);
    m_everMatched = true;
    SetNaviState(NAVI_STATE_NORMAL);
    return -1.0;
  }
  // Off the route: the facts of the routes there for COffRoute, and what it
  // decides done.  A route kept that cannot be taken up leaves the other
  // rules, on the facts as they are then.
  bool newRoute = placed.hold == COffRoute::Hold::kPassed;
  if (placed.off) {
    sde::CGIS_FeatureRoute* route = manager->GetCurrentRoute();
    OffPlaces places;
    COffRoute::Action action = m_off.Off(at, placed, OffFactsAt(route, position, fix.course, places));
    sde::ST_GEO_PTXY foot = places.keptFoot;
    if (action == COffRoute::Action::kTakeBackKept) {
      if (TakeBackRoute(places.keptSegment, places.keptFoot))
        r = 1;
      else
        action = m_off.PastKept(at, placed, OffFactsAt(route, position, fix.course, places));
    }
    if (action == COffRoute::Action::kResumeOwnTurn) {
      NavLockScope lock(port);
      port->ResumeGuidance(route, places.ownSegment, places.ownFoot);
      foot = places.ownFoot;
      r = 1;
    }
    newRoute = action == COffRoute::Action::kNewRoute;
    if (r == 1) {
      m_matched = foot;
      angle = fix.course;
      m_onRoute = true;
      m_unconfirmed = false;
      NavLockScope lock(port);
      ReadSnapshot(port);
    }
  }
  if (r == 1) m_off.Guided(m_matched, at);
  if (r >= 1 && r <= 3) {
    m_everMatched = true;
    m_matchedAngle = angle;
  }
  if (r == 1) {
    SetNaviState(NAVI_STATE_NORMAL);
    if (m_fixSnapshot && m_promptKind != 0 && !m_prompt.empty()) port->Speak(m_prompt.c_str());
  } else if (newRoute) {
    const COffRoute::NewRoute& next = m_off.NewRouteCourse();
    if (next.moving) port->SetStartCourse(position, next.course, next.turnRound, next.reach);
    SetNaviState(NAVI_STATE_OFF_COURSE);
    NavOut();
  } else if (placed.off && r != 0) {
    SetNaviState(NAVI_STATE_OFF_ROUTE);
  } else if (r == 0 && !placed.roadUnder) {
    // A road under the fix that the matcher could not confirm yet (the
    // first fixes after a route was installed have no history to check it
    // against) is no "no road near": nothing is reported for the fix.
    SetNaviState(NAVI_STATE_NO_ROAD);
  }
  if (r != 1) return -1.0;
  const double bearing = std::fmod(angle, 360.0);
  return bearing < 0.0 ? bearing + 360.0 : bearing;
}

void CRoadNavi::RetryRoute(const GPSInfo& fix) {
  CGeoPt pt;
  pt.SetGpsPos(fix.latitude, fix.longitude, true);
  const sde::ST_GEO_PTXY position = pt.GetPoint();
  if (!m_off.RetryDue(COffRoute::Fix{position, fix.course, fix.speed})) return;
  // The route that failed is asked again from where the vehicle is now.
  const COffRoute::NewRoute& next = m_off.NewRouteCourse();
  RoadEnginePort()->SetStartCourse(position, next.course, next.turnRound, next.reach);
  m_matched = position;
  NavOut();
}

COffRoute::OffFacts CRoadNavi::OffFactsAt(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& position,
                                          double course, OffPlaces& places) {
  IRoadEnginePort* port = RoadEnginePort();
  sde::CGIS_FeatureRoute* kept = CRouteManager::Instance()->GetPreviousRoute();
  COffRoute::OffFacts facts;
  facts.keptAlong = kept && port->PlaceOnPath(kept, m_matched, course, IRoadEnginePort::kOnPathReach,
                                              places.keptSegment, places.keptFoot) > 0;
  facts.onRing = route && port->OnRoundabout(route, COffRoute::kRingExitReach);
  facts.wayOn = route && port->WayAhead(route, 30.0, facts.wayFrom, facts.wayTo);
  facts.onRouteAlong = route && (port->PlaceOnPath(route, m_matched, course, IRoadEnginePort::kOnPathReach,
                                                   places.ownSegment, places.ownFoot) > 0 ||
                                 port->PlaceOnPath(route, position, course, IRoadEnginePort::kFixReach,
                                                   places.ownSegment, places.ownFoot) > 0);
  return facts;
}

int CRoadNavi::OnPhysicalGPS(const GPSInfo& fix) {
  CRoadNaviState* state = CRoadNaviState::Instance();
  if (state->IsArrived()) return 0;
  m_moving = static_cast<float>(fix.speed) > static_cast<float>(kMinSpeed);
  if (m_moving) m_movedSinceAsked = true;
  const double a = Match(fix);
  m_data.Azimuth = fix.course;
  m_data.Speed = fix.speed;
  // On the route the header shows the next manoeuvre and the time to go.
  // A fix the matcher could not confirm yet (a node where another road
  // meets the route) right after one guided says nothing new: the last
  // snapshot's manoeuvre stands, as its route still to go does, rather
  // than the header falling back to its title for that second.
  const bool guided = m_onRoute && m_fixSnapshot;
  if (guided) m_guidedSeconds = m_fixSeconds;
  const bool held = m_unconfirmed && m_haveSnapshot && !m_off.RouteLeft() && m_guidedSeconds >= 0 &&
                    m_fixSeconds - m_guidedSeconds <= kHoldSeconds;
  if (guided) CountDownFirstTurn(fix.speed);
  if (guided || held || m_off.UTurnStands()) {
    if (guided) m_data.Azimuth = a;
    m_data.TipDis.Set(m_brakeDis);
    m_data.TurnMark = m_turnIcon;
    // The fix carries its speed in single precision: 0.3 m/s must not pass.
    if (static_cast<float>(m_data.Speed) > static_cast<float>(kMinSpeed)) m_data.ETE.Set(static_cast<std::uint32_t>(m_destDis / m_data.Speed));
  }
  if (guided) {
    if (m_promptKind == sde::EN_GUIDEVOICE_NEAR) {
      SetNaviState(NAVI_STATE_NEAR_PROMPT);
    } else if (m_promptKind == sde::EN_GUIDEVOICE_ARRIVAL) {
      state->SetArrived(1);
      StopNav(0);
      SetNaviState(NAVI_STATE_ARRIVED);
    }
  }
  if (m_everMatched) TargetValues(m_matched, true);
  if (m_state.IsValid()) Notify(m_state.GetValue());
  return 1;
}

void CRoadNavi::CountDownFirstTurn(double speed) {
  // Setting off towards the first turn, the matcher may put the vehicle on
  // the junction ahead before it is there (it waits there to see the way
  // taken): a distance that fell further than the vehicle drove is the
  // junction's, not the vehicle's.
  if (m_countTurn < 0) m_countTurn = m_wordsTurn;
  if (m_wordsTurn != m_countTurn) return;
  if (m_countDis >= 0.0f) {
    const double seconds = static_cast<double>(std::max<int64_t>(1, m_fixSeconds - m_countSeconds));
    const double least = m_countDis - std::max(speed, m_countSpeed) * seconds - kCountSlack;
    if (m_brakeDis < least) m_brakeDis = static_cast<float>(least);
  }
  m_countDis = m_brakeDis;
  m_countSeconds = m_fixSeconds;
  m_countSpeed = speed;
}

void CRoadNavi::TargetValues(const sde::ST_GEO_PTXY& at, bool dropReached) {
  CRouteManager* manager = CRouteManager::Instance();
  const auto& left = manager->GetLeftPtList();
  if (left.empty()) return;
  const tag_ST_WAYPOINT* next = left.front();
  double brg = 0.0;
  const double d = COffRoute::Metres(at, next->position, &brg);
  m_data.BRG.Set(static_cast<float>(brg));
  if (dropReached && d <= kReachDistance && left.size() > 1) {
    manager->DropFirstLeftPoint();
    SetNaviState(NAVI_STATE_POINT_REACHED);
  }
  m_data.NonceDis.Set(d);
  if (left.size() == 1) {
    m_data.Dis = m_data.NonceDis;
  } else {
    m_data.Dis.Set(COffRoute::Metres(at, left.back()->position, nullptr));
  }
}

void CRoadNavi::AskUTurnNow(IRoadEnginePort* port, sde::CGIS_FeatureRoute* route) {
  sde::ST_GEO_PTXY from{0, 0}, to{0, 0};
  if (!m_haveSnapshot || !route || !port->WayAhead(route, COffRoute::kUTurnNowWay, from, to) ||
      !m_off.SetsOutBack(from, to))
    return;
  // The route sets out back the way the vehicle came: its first manoeuvre
  // is the U-turn there, shown now, before the one the guidance names.
  const wchar_t* words = port->UTurnWords(0);
  m_uTurnWords = words ? words : L"";
  m_uTurnSaidAt = -1;
  uint32_t road = 0;
  {
    NavLockScope lock(port);
    road = port->MatchedRoad();
  }
  m_off.AskUTurn(from, to, road, m_brakeDis);
  m_firstIcon = m_turnIcon;
  m_firstWords = m_turnWords;
  m_brakeDis = 0.0f;
  m_turnIcon = kUTurnIcon;
  m_turnWords = m_uTurnWords;
  m_data.TurnMark = m_turnIcon;
  m_data.TipDis.Set(m_brakeDis);
  // Said at the next fix, once it shows the U-turn still stands: the
  // vehicle may have turned round meanwhile.
}

void CRoadNavi::SayUTurn(IRoadEnginePort* port, double speed) {
  const bool again = m_uTurnSaidAt >= 0 && m_fixSeconds - m_uTurnSaidAt >= kUTurnAgainSeconds &&
                     static_cast<float>(speed) > static_cast<float>(kMinSpeed);
  if (m_uTurnSaidAt >= 0 && !again) return;
  const wchar_t* words = port->UTurnWords(static_cast<int>(m_brakeDis));
  if (!words || !words[0]) return;
  port->Speak(words);
  m_uTurnSaidAt = m_fixSeconds;
}

void CRoadNavi::ShowUTurnHold(COffRoute::Hold hold) {
  if (hold == COffRoute::Hold::kUTurn) {
    m_brakeDis = 0.0f;
    m_turnIcon = kUTurnIcon;
    m_turnWords = m_uTurnWords;
  } else {
    m_brakeDis = m_off.FirstDistance();
    m_turnIcon = m_firstIcon;
    m_turnWords = m_firstWords;
  }
}

void CRoadNavi::NavOut() {
  // The route left is kept, to be taken up again should the vehicle come
  // back onto it, unless one left before is kept and this one was never
  // followed past its first manoeuvre (the vehicle went on its own way
  // from the start): the one kept is the route it drove on.
  CRouteManager* manager = CRouteManager::Instance();
  if (CRoadNaviState::Instance()->IsNavigating() && (!manager->GetPreviousRoute() || m_off.Followed()))
    manager->KeepCurrentRoute();
  StopNav(1);
  m_routeReady = 0;
  SetNaviState(NAVI_STATE_CALC_STARTED);
  Notify(NAVI_STATE_CALC_STARTED);
  manager->SetAbnormalCal(1);
  m_movedSinceAsked = m_moving;
  m_calcStart = m_matched;
  RoadEnginePort()->SetRoutesUnfollowed(m_off.Unfollowed());
  m_off.RouteAsked();
  manager->ContinueCalRoute(m_matched);
}

bool CRoadNavi::GetRouteSummary(double& metres, int& seconds) {
  if (m_routeLength <= 0.0 || !CRoadNaviState::Instance()->IsNavigating()) return false;
  metres = m_routeLength;
  seconds = m_routeSeconds;
  return true;
}

bool CRoadNavi::GetRouteToGo(double& metres) {
  if (!m_haveSnapshot || m_off.RouteLeft() || !isStart()) return false;
  metres = m_destDis;
  return true;
}

bool CRoadNavi::GetMatchedPosition(sde::ST_GEO_PTXY& at) {
  if (!m_onRoute || !CRoadNaviState::Instance()->IsNavigating()) return false;
  at = m_matched;
  return true;
}

int CRoadNavi::GetOtherMatchRut(std::vector<std::wstring>& names, int maxCount) {
  try {
    IRoadEnginePort* port = RoadEnginePort();
    NavLockScope lock(port);
    int count = 0;
    sde::CRutObject* roads[3] = {nullptr, nullptr, nullptr};
    port->GetOtherMatchRut(roads, count);
    m_otherCount = std::max(0, std::min(count, 3));
    for (int i = 0; i < 3; ++i) m_other[i] = i < m_otherCount ? roads[i] : nullptr;
    names.clear();
    for (int i = 0; i < m_otherCount && i < maxCount; ++i) {
      const char* annotation = m_other[i] ? port->RoadAnnotation(m_other[i]) : nullptr;
      if (!annotation) continue;
      std::wstring name = platform::Cp936ToWide(annotation);
      if (name.size() > 259) name.resize(259);
      names.push_back(name);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int CRoadNavi::ChangeRutByMatch(int index) {
  try {
    if (index < 0 || index >= m_otherCount) return 0;
    IRoadEnginePort* port = RoadEnginePort();
    int r = 0;
    {
      NavLockScope lock(port);
      r = port->ChangeRutReMatch(m_other[index], m_matched, m_matchedAngle);
    }
    if (r == 3) {
      m_off.RouteAskedByHand();
      NavOut();
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
