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
#include "GisCalc.h"
#include "NaviTexts.h"
#include "RoadEnginePort.h"
#include "platform/Cp936.h"

namespace {

// Degrees (0 to 180) between two bearings.
double TurnBetween(double a, double b) {
  const double turn = std::fabs(std::fmod(a - b + 720.0, 360.0));
  return turn > 180.0 ? 360.0 - turn : turn;
}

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

double Distance(const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b, double* azimuth) {
  double d = 0.0;
  double az = 0.0;
  CalDistance(static_cast<int>(a.y), static_cast<int>(a.x), static_cast<int>(b.y), static_cast<int>(b.x), 0.0, &d,
              &az);
  if (azimuth) *azimuth = az;
  return d;
}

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
  m_calcStart = start;
  m_startCourse = -1.0;
  m_unfollowed = 0;
  m_uTurnPassedBy = false;
  m_rerouted = false;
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
  m_calcStart = start;
  m_startCourse = -1.0;
  m_unfollowed = 0;
  m_uTurnPassedBy = false;
  m_rerouted = false;
  CRouteManager* manager = CRouteManager::Instance();
  manager->ClearWaypointList();
  if (Distance(start, line->GetPointList()[index], nullptr) > kSameStart) {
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
  StopNav(0);
  SetNaviState(NAVI_STATE_STOPPED);
}

void CRoadNavi::Stop() {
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

float CRoadNavi::GetTipDis() { return isStart() && m_haveSnapshot && !m_offRoute ? m_brakeDis : 0.0f; }

// Off the route the last prompt is of a manoeuvre the vehicle no longer
// drives to: none is given.
const wchar_t* CRoadNavi::GetTipStr() {
  return isStart() && m_haveSnapshot && !m_offRoute ? m_prompt.c_str() : nullptr;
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
  m_offRoute = false;
  m_offFixes = 0;
  m_backFixes = 0;
  m_keptFixes = 0;
  m_uTurnNow = UTurnNow::kNone;
  if (result & 0xFFFFu) {
    manager->SetCurrentRoute(route);
    TakeSummary(route);
    guided = StartRealNav() == 1;
    if (guided) {
      port->SetViewsNavMode(1);
      SetNaviState(NAVI_STATE_STARTED);
      // The route starts where the vehicle was: what it asks first is shown
      // at once, not only once a fix was matched on it.
      GuideFromStart(port);
      AskUTurnNow(port, route);
    }
  }
  if (!guided) {
    // A route that cannot be guided ends as a failed calculation.
    SetNaviState(NAVI_STATE_CALC_FAILED);
    if (result & 0xFFFFu) port->ClearViews();
    manager->SetCurrentRoute(nullptr);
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

void CRoadNavi::GuideFromStart(IRoadEnginePort* port) {
  {
    NavLockScope lock(port);
    if (!port->CalGuideInfoAtStart() || !CopySnapshot(port->GuideInfo())) return;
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
  m_uTurnAhead = m_turnIcon == kUTurnIcon;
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
  m_followed = true;
  m_uTurnAhead = false;
  m_unfollowed = 0;
  m_uTurnNow = UTurnNow::kNone;
  m_turnWords.clear();
  return true;
}

void CRoadNavi::KeepTurnWords(const sde::ST_Guide_Info& info) {
  // A new entry of the turn list: the words of the one before go.
  if (info.nTurnPos != m_wordsTurn) {
    // A manoeuvre passed: the route is followed.
    if (m_wordsTurn >= 0 && info.nTurnPos > m_wordsTurn) {
      m_followed = true;
      m_unfollowed = 0;
    }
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
    ResetNaviData();
    m_haveSnapshot = false;
    m_guidedSeconds = -1;
    m_wordsTurn = -1;
    m_followed = false;
    m_uTurnAhead = false;
    m_onRouteSeen = false;
    m_drivenOn = false;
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
  const bool moving = fix.speed >= kTurnSpeed;
  // The driver turned round by itself within its last few moving fixes.
  bool turned = false;
  if (moving) {
    for (double before : m_courses) turned = turned || TurnBetween(fix.course, before) > kTurnedAngle;
    m_courses.push_back(fix.course);
    if (m_courses.size() > kTurnedFixes) m_courses.pop_front();
  }

  int r = 0;
  bool roadUnder = false;
  // Placed back on the current or the kept route along its way, not yet
  // for the fixes that take it up again: no new route meanwhile.
  bool returning = false;
  m_fixSnapshot = false;
  m_onRoute = false;
  {
    NavLockScope lock(port);
    r = port->MatchRoad(position, m_matched, fix.speed, angle, static_cast<int64_t>(seconds), fix.altitude,
                        fix.hdop);
    if (r == 0) roadUnder = port->RoadUnderFix();
    // Once said left, the route is the vehicle's again only where it is
    // placed on it along its way (the matcher may hold it at the junction
    // it drove past, or on the route beside the road it drives), by the
    // matcher or, while the matcher still lags, by the fix itself.
    sde::CGIS_FeatureRoute* route = manager->GetCurrentRoute();
    int segment = -1;
    sde::ST_GEO_PTXY foot{0, 0};
    auto fixAlong = [&] {
      return moving && port->PlaceOnPath(route, position, fix.course, kNearPath, segment, foot) > 0;
    };
    if (m_uTurnNow == UTurnNow::kAsked) {
      // Driving on along its road, the vehicle can still turn round; once
      // it passed a junction that offers a way on (beyond where it got
      // before its driver could act), the U-turn was not made.
      const uint32_t road = port->MatchedRoad();
      if (road && road != m_uTurnRoad) {
        const double top = std::max(m_uTurnTop, static_cast<double>(fix.speed));
        const double reach = std::max(kNearPath, top * (kUTurnReact + top / (2.0 * kUTurnBrake)));
        if (!m_uTurnPassedBy && m_uTurnRoad && port->RoadsMeeting(m_uTurnRoad, road) >= 3 &&
            Distance(position, m_uTurnAt, nullptr) > reach)
          m_uTurnJunction = true;
        m_uTurnRoad = road;
      }
    }
    if (m_uTurnNow != UTurnNow::kNone) {
      // Until it turns round, the vehicle drives away from the route: the
      // matcher may take it onto a later stretch of the route beside its
      // road, which it does not drive; it is put back to the route's start,
      // from where it would not look back to the vehicle turned round.
      if (r == 1 && (!moving || TurnBetween(fix.course, m_uTurnWay) > 90.0)) {
        if (route) port->ResumeGuidance(route, 0, m_uTurnAt);
        r = 2;
      }
      // The route's U-turn where the vehicle was, made: once the matcher
      // has it on the route, and the fix lies on the route along its way,
      // for kBackFixes fixes in a row, it follows the route.  (Driving back
      // to the route's start, the matcher may take it onto the route while
      // it is still on the road beside it, and lose it again the fix after.)
      m_uTurnBack = r == 1 && fixAlong() ? m_uTurnBack + 1 : 0;
      if (r == 1 && m_uTurnBack < kBackFixes) r = 2;
      if (r == 1) {
        m_uTurnNow = UTurnNow::kNone;
        m_turnWords = m_firstWords;
        m_followed = true;
        m_unfollowed = 0;
      }
    }
    if (m_offRoute && (r == 1 || r == 2)) {
      const bool along =
          r == 1 ? moving && port->PlaceOnPath(route, m_matched, fix.course, IRoadEnginePort::kOnPathReach,
                                               segment, foot) > 0
                 : fixAlong();
      m_backFixes = along ? m_backFixes + 1 : 0;
      returning = along && m_backFixes < (turned ? 1 : kBackFixes);
      if (along && !returning && r == 2) {
        // Back on it by its fixes alone: the matcher is placed there.
        port->ResumeGuidance(route, segment, foot);
        m_matched = foot;
        angle = fix.course;
        r = 1;
      }
      if (!along || returning) r = 2;
    } else {
      m_backFixes = 0;
    }
    // Not sure the vehicle is on the route (it may lag at a junction the
    // route turns at), the matcher has it near it while the fix lies on the
    // route along its course: it is taken as on a road not confirmed yet.
    if (r == 2 && !m_offRoute && fixAlong()) {
      r = 0;
      roadUnder = true;
    }
    if (r == 1) ReadSnapshot(port);
  }
  m_fixSeconds = static_cast<int64_t>(seconds);
  m_onRoute = r == 1;
  m_unconfirmed = r == 0 && roadUnder;
  // The route's U-turn where the vehicle was, still to be made: it stands
  // while the vehicle drives on near there; past that it was not made.
  bool uTurnPassed = false;
  // (Away from every road, that is what the vehicle is told; the U-turn
  // stands again once it is back on a road.)
  if (m_uTurnNow != UTurnNow::kNone && r != 1 && (r != 0 || roadUnder)) {
    const UTurnHold hold = HoldUTurnNow(position, fix, moving);
    if (hold == UTurnHold::kHeld) {
      m_everMatched = true;
      SetNaviState(NAVI_STATE_NORMAL);
      return -1.0;
    }
    m_uTurnNow = UTurnNow::kNone;
    uTurnPassed = hold == UTurnHold::kPassed;
  }
  // Off the route, a moving vehicle on a road the matcher has lost (it
  // cannot follow it yet) is still off it; one on no road is not routed
  // from there.
  const bool off = !uTurnPassed && (r == 2 || r == 3 || (r == 0 && roadUnder && m_offRoute && moving));
  if (!off) m_keptFixes = 0;
  bool reroute = false, ownTurn = false;
  if (off) {
    m_offRoute = true;
    ++m_offFixes;
    sde::CGIS_FeatureRoute* route = manager->GetCurrentRoute();
    sde::CGIS_FeatureRoute* kept = manager->GetPreviousRoute();
    int segment = -1;
    sde::ST_GEO_PTXY foot{0, 0};
    const bool keptAlong =
        moving && kept &&
        port->PlaceOnPath(kept, m_matched, fix.course, IRoadEnginePort::kOnPathReach, segment, foot) > 0;
    m_keptFixes = keptAlong ? m_keptFixes + 1 : 0;
    if (keptAlong && m_keptFixes < (turned ? 1 : kBackFixes)) returning = true;
    if (returning) {
      // Said again from the next fix along it, or routed again then.
    } else if (keptAlong && TakeBackRoute(segment, foot)) {
      // Back on the route left before, along its way (a U-turn back onto
      // it, or on along it after all): it is guided again where the
      // vehicle is, with no calculation.
      r = 1;
    } else if (moving && m_onRouteSeen && Distance(position, m_lastOnRoute, nullptr) <= kRingReach &&
               port->OnRoundabout(route, kRingExitReach)) {
      // In a roundabout of the route, past the exit it takes: the ring is
      // one-way and leads to every exit, so the way on is found from the
      // ring now, while the vehicle can still go round.
      reroute = true;
    } else if (moving && turned && TurnFromWay(position, fix.course) > kTurnAroundAngle) {
      ownTurn = true;
      // The driver's own U-turn against the way the route goes on: the
      // answer comes in this second.  Where the route itself comes back
      // along the road (it turns round further on), the vehicle turned onto
      // that later stretch and is taken up there; otherwise a new route
      // sets out the way it now drives.
      // (A hairpin of the route turns the course as much: the vehicle is then
      // on the route beyond it, which the matcher may not have taken up.)
      if (route && (port->PlaceOnPath(route, m_matched, fix.course, IRoadEnginePort::kOnPathReach, segment, foot) > 0 ||
                    port->PlaceOnPath(route, position, fix.course, IRoadEnginePort::kFixReach, segment, foot) > 0)) {
        NavLockScope lock(port);
        port->ResumeGuidance(route, segment, foot);
        r = 1;
      } else {
        reroute = true;
      }
    } else {
      // The first fix off the route says so; the next one routes again
      // from where the vehicle is, whatever the matcher still holds.
      reroute = m_offFixes > 1;
    }
    if (r == 1) {
      m_matched = foot;
      angle = fix.course;
      m_onRoute = true;
      m_unconfirmed = false;
      NavLockScope lock(port);
      ReadSnapshot(port);
    }
  }
  if (r == 1) {
    m_offRoute = false;
    m_offFixes = 0;
    m_backFixes = 0;
    m_keptFixes = 0;
    m_lastOnRoute = m_matched;
    m_onRouteSeen = true;
    m_drivenOn = m_drivenOn || moving;
  }
  if (r >= 1 && r <= 3) {
    m_everMatched = true;
    m_matchedAngle = angle;
  }
  if (r == 1) {
    SetNaviState(NAVI_STATE_NORMAL);
    if (m_fixSnapshot && m_promptKind != 0 && !m_prompt.empty()) port->Speak(m_prompt.c_str());
  } else if (reroute || uTurnPassed) {
    // Leaving a route while it asks for a U-turn, other than by turning
    // round, is driving past it, and leaving one made while driving before
    // any of its manoeuvres, or the start's stood on but never driven on
    // (set off the other way), is not following it: the next route keeps
    // to the way the driver takes, turning round only where no way ahead
    // exists.
    if (!ownTurn && (m_uTurnAhead || ((m_rerouted || (m_onRouteSeen && !m_drivenOn)) && !m_followed)))
      ++m_unfollowed;
    m_uTurnPassedBy = !ownTurn && uTurnPassed;
    // The new route sets out the way the vehicle drives, which the matcher
    // may not have taken up yet (a U-turn, a turn off its road); standing,
    // the course says nothing.
    // Unless it has just turned round by itself, the new route may turn it
    // round where it is.
    m_startCourse = moving && !ownTurn ? fix.course : -1.0;
    m_startSpeed = fix.speed;
    if (moving) port->SetStartCourse(position, fix.course, !ownTurn, fix.speed * kReactSeconds);
    SetNaviState(NAVI_STATE_OFF_COURSE);
    NavOut();
  } else if (off && r != 0) {
    SetNaviState(NAVI_STATE_OFF_ROUTE);
  } else if (r == 0 && !roadUnder) {
    // A road under the fix that the matcher could not confirm yet (the
    // first fixes after a route was installed have no history to check it
    // against) is no "no road near": nothing is reported for the fix.
    SetNaviState(NAVI_STATE_NO_ROAD);
  }
  if (r != 1) return -1.0;
  const double bearing = std::fmod(angle, 360.0);
  return bearing < 0.0 ? bearing + 360.0 : bearing;
}

int CRoadNavi::OnPhysicalGPS(const GPSInfo& fix) {
  CRoadNaviState* state = CRoadNaviState::Instance();
  if (state->IsArrived()) return 0;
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
  const bool held = m_unconfirmed && m_haveSnapshot && !m_offRoute && m_guidedSeconds >= 0 &&
                    m_fixSeconds - m_guidedSeconds <= kHoldSeconds;
  if (guided) CountDownFirstTurn(fix.speed);
  if (guided || held || m_uTurnNow != UTurnNow::kNone) {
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
  const double d = Distance(at, next->position, &brg);
  m_data.BRG.Set(static_cast<float>(brg));
  if (dropReached && d <= kReachDistance && left.size() > 1) {
    manager->DropFirstLeftPoint();
    SetNaviState(NAVI_STATE_POINT_REACHED);
  }
  m_data.NonceDis.Set(d);
  if (left.size() == 1) {
    m_data.Dis = m_data.NonceDis;
  } else {
    m_data.Dis.Set(Distance(at, left.back()->position, nullptr));
  }
}

double CRoadNavi::TurnFromWay(const sde::ST_GEO_PTXY& at, double course) {
  sde::ST_GEO_PTXY from{0, 0}, to{0, 0};
  return WayOn(at, from, to) ? TurnAlong(from, to, course) : -1.0;
}

bool CRoadNavi::WayOn(const sde::ST_GEO_PTXY& at, sde::ST_GEO_PTXY& from, sde::ST_GEO_PTXY& to) {
  sde::CGIS_FeatureRoute* route = CRouteManager::Instance()->GetCurrentRoute();
  if (!route || !RoadEnginePort()->WayAhead(route, 30.0, from, to)) return false;
  return Distance(at, from, nullptr) <= kTurnAroundReach;
}

double CRoadNavi::TurnAlong(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to, double course) {
  double way = 0.0;
  Distance(from, to, &way);
  return TurnBetween(course, way);
}

void CRoadNavi::AskUTurnNow(IRoadEnginePort* port, sde::CGIS_FeatureRoute* route) {
  m_uTurnNow = UTurnNow::kNone;
  sde::ST_GEO_PTXY from{0, 0}, to{0, 0};
  if (m_startCourse < 0.0 || !m_haveSnapshot || !route || !port->WayAhead(route, kUTurnNowWay, from, to) ||
      TurnAlong(from, to, m_startCourse) <= kTurnAroundAngle)
    return;
  // The route sets out back the way the vehicle came: its first manoeuvre
  // is the U-turn there, shown now, before the one the guidance names.
  const wchar_t* words = port->UTurnNowWords();
  m_uTurnWords = words ? words : L"";
  m_uTurnNow = UTurnNow::kAsked;
  m_uTurnBack = 0;
  m_uTurnAt = from;
  m_uTurnHold = std::max(kUTurnNowHold, m_startSpeed * (kUTurnReact + m_startSpeed / (2.0 * kUTurnBrake)));
  m_uTurnTop = m_startSpeed;
  m_uTurnNearest = 0.0;
  {
    NavLockScope lock(port);
    m_uTurnRoad = port->MatchedRoad();
  }
  m_uTurnJunction = false;
  Distance(from, to, &m_uTurnWay);
  m_firstDis = m_brakeDis;
  m_firstIcon = m_turnIcon;
  m_firstWords = m_turnWords;
  m_brakeDis = 0.0f;
  m_turnIcon = kUTurnIcon;
  m_turnWords = m_uTurnWords;
  m_uTurnAhead = true;
  m_data.TurnMark = m_turnIcon;
  m_data.TipDis.Set(m_brakeDis);
  if (!m_uTurnWords.empty()) port->Speak(m_uTurnWords.c_str());
}

CRoadNavi::UTurnHold CRoadNavi::HoldUTurnNow(const sde::ST_GEO_PTXY& at, const GPSInfo& fix, bool moving) {
  double toStart = 0.0;
  const double d = Distance(at, m_uTurnAt, &toStart);
  if (m_uTurnNow == UTurnNow::kAsked) {
    m_uTurnTop = std::max(m_uTurnTop, static_cast<double>(fix.speed));
    // Turned round: driving back the way the route sets out, or towards its
    // start from farther along the road driven on.
    const bool back = moving && (TurnBetween(fix.course, m_uTurnWay) < 60.0 ||
                                 (d > 2.0 * kNearPath && TurnBetween(fix.course, toStart) < 60.0));
    if (!back) {
      if (moving && (m_uTurnJunction || d > kUTurnNowFar)) return UTurnHold::kPassed;
      m_brakeDis = 0.0f;
      m_turnIcon = kUTurnIcon;
      m_turnWords = m_uTurnWords;
      return UTurnHold::kHeld;
    }
    m_uTurnNow = UTurnNow::kMade;
    m_uTurnNearest = d;
  }
  // Made: on the way back to the route's start (its first manoeuvre that
  // much farther on), or past it where the matcher has not placed the
  // vehicle on the route yet (it lags a turn round).  Driving away from the
  // start again, farther than a driver who turns round gets, it left.
  if (moving && d > m_uTurnNearest + m_uTurnHold) return UTurnHold::kLeft;
  m_uTurnNearest = std::min(m_uTurnNearest, d);
  const bool shortOf = m_uTurnNearest > kNearPath;
  m_brakeDis = static_cast<float>(std::max(0.0, m_firstDis + (shortOf ? d : -d)));
  m_turnIcon = m_firstIcon;
  m_turnWords = m_firstWords;
  return UTurnHold::kHeld;
}

void CRoadNavi::NavOut() {
  // The route left is kept, to be taken up again should the vehicle come
  // back onto it, unless one left before is kept and this one was never
  // followed past its first manoeuvre (the vehicle went on its own way
  // from the start): the one kept is the route it drove on.
  CRouteManager* manager = CRouteManager::Instance();
  if (CRoadNaviState::Instance()->IsNavigating() && (!manager->GetPreviousRoute() || m_followed))
    manager->KeepCurrentRoute();
  StopNav(1);
  m_routeReady = 0;
  SetNaviState(NAVI_STATE_CALC_STARTED);
  Notify(NAVI_STATE_CALC_STARTED);
  manager->SetAbnormalCal(1);
  m_calcStart = m_matched;
  RoadEnginePort()->SetRoutesUnfollowed(m_unfollowed);
  m_rerouted = true;
  manager->ContinueCalRoute(m_matched);
}

bool CRoadNavi::GetRouteSummary(double& metres, int& seconds) {
  if (m_routeLength <= 0.0 || !CRoadNaviState::Instance()->IsNavigating()) return false;
  metres = m_routeLength;
  seconds = m_routeSeconds;
  return true;
}

bool CRoadNavi::GetRouteToGo(double& metres) {
  if (!m_haveSnapshot || m_offRoute || !isStart()) return false;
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
      m_startCourse = -1.0;
      NavOut();
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
