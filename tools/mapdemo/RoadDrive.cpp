// RoadDrive.cpp — see RoadDrive.h.
#include "RoadDrive.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CNaviMapView.h"
#include "CRoadNavi.h"
#include "CRouteManager.h"
#include "GPSInfo.h"
#include "IObserver.h"
#include "RoadEnginePort.h"
#include "StatusBand.h"
#include "UserLayers.h"
#include "platform/Cp936.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CMapView.h"
#include "sde/CSdeFont.h"

namespace roaddrive {

namespace {

const double kPi = 3.14159265358979323846;
const double kMetresPerUnit = 1852.0 * 60.0 / 1e5;  // along a meridian, per 1e-5 degree
const double kSpeed = 12.0;                         // m/s, one fix a second
const int kFixesPerKey = 30;
const int kExcursionFixes = 30;  // out, then as many back to the route
// The route manager's gate and start waits: the longest a calculation may
// take to be handled.
const int kCalcWaitMs = CRouteManager::kGateWaitMs + CRouteManager::kStartWaitMs;

struct Point {
  double x, y;  // 1e-5 degree
};

/* What the status lines and the turn arrow show of the last guidance
 * refresh: the snapshot's texts last only until the next refresh, so they
 * are copied. */
struct Guidance {
  bool have = false;
  int icon = 0;      // turn icon code
  int turnPos = -1;  // the current turn-list entry
  float toTurn = 0;  // metres to the manoeuvre
  float toDest = 0;  // metres to the destination
  std::wstring road, next, tip;
};

/* The engine's port, with every prompt handed to speech printed and the
 * guidance of every refresh kept. */
class SpeechLog : public IRoadEnginePort {
 public:
  explicit SpeechLog(IRoadEnginePort* inner) : m_in(inner) {}
  bool HasRouting() override { return m_in->HasRouting(); }
  sde::CGIS_FeatureRoute* CreateRouteFeature(int id) override { return m_in->CreateRouteFeature(id); }
  bool AddWayPoint(sde::CGIS_FeatureRoute* r, const tag_ST_WAYPOINT& wp) override {
    return m_in->AddWayPoint(r, wp);
  }
  bool DeleteRouteFeature(sde::CGIS_FeatureRoute* r) override { return m_in->DeleteRouteFeature(r); }
  int CalcProgress() override { return m_in->CalcProgress(); }
  bool CanCalculate(sde::CGIS_FeatureRoute* r) override { return m_in->CanCalculate(r); }
  sde::CRutObject* PrepareCalculation(sde::CGIS_FeatureRoute* r, sde::tagENROUTEPREFERENCE p) override {
    return m_in->PrepareCalculation(r, p);
  }
  void ReleaseRoadCopy(sde::CRutObject* road) override { m_in->ReleaseRoadCopy(road); }
  int CalcRoute(sde::EnSysErrorCode& error) override { return m_in->CalcRoute(error); }
  void CalcStop() override { m_in->CalcStop(); }
  void InstallCalculated(sde::CGIS_FeatureRoute* r) override { m_in->InstallCalculated(r); }
  void NavLock() override { m_in->NavLock(); }
  void NavUnlock() override { m_in->NavUnlock(); }
  bool HasGuidance() override { return m_in->HasGuidance(); }
  bool HasMatcher() override { return m_in->HasMatcher(); }
  int PathPointCount(sde::CGIS_FeatureRoute* r) override { return m_in->PathPointCount(r); }
  bool PathLength(sde::CGIS_FeatureRoute* r, double& metres, double& mainMetres) override {
    return m_in->PathLength(r, metres, mainMetres);
  }
  bool WayAhead(sde::CGIS_FeatureRoute* r, double metres, sde::ST_GEO_PTXY& from, sde::ST_GEO_PTXY& to) override {
    return m_in->WayAhead(r, metres, from, to);
  }
  int PlaceOnPath(sde::CGIS_FeatureRoute* r, const sde::ST_GEO_PTXY& at, double course, double reach, int& segment,
                  sde::ST_GEO_PTXY& foot) override {
    return m_in->PlaceOnPath(r, at, course, reach, segment, foot);
  }
  bool OnRoundabout(sde::CGIS_FeatureRoute* r, double metres) override { return m_in->OnRoundabout(r, metres); }
  void ResumeGuidance(sde::CGIS_FeatureRoute* r, int segment, const sde::ST_GEO_PTXY& at) override {
    m_in->ResumeGuidance(r, segment, at);
    guide = Guidance();
  }
  void StartGuidance(sde::CGIS_FeatureRoute* r) override {
    m_in->StartGuidance(r);
    // A new route: nothing of the old one's guidance may show on it.
    guide = Guidance();
  }
  void ClearNavMatchState(int mode) override { m_in->ClearNavMatchState(mode); }
  int MatchRoad(const sde::ST_GEO_PTXY& fix, sde::ST_GEO_PTXY& matched, double speed, double& course,
                int64_t time, double altitude, float hdop) override {
    return m_in->MatchRoad(fix, matched, speed, course, time, altitude, hdop);
  }
  bool RoadUnderFix() override { return m_in->RoadUnderFix(); }
  void SetStartCourse(const sde::ST_GEO_PTXY& at, double course, bool turnRound, double reach) override {
    m_in->SetStartCourse(at, course, turnRound, reach);
  }
  const wchar_t* UTurnWords(int metres) override { return m_in->UTurnWords(metres); }
  void KeepStartPromptDue() override { m_in->KeepStartPromptDue(); }
  void SetRoutesUnfollowed(int count) override { m_in->SetRoutesUnfollowed(count); }
  void CalGuideInfo(const sde::ST_GEO_PTXY& matched) override {
    // The navigator holds the navigation lock around the refresh; the lock
    // is recursive, taken here for the copy all the same.
    m_in->NavLock();
    m_in->CalGuideInfo(matched);
    if (const sde::ST_Guide_Info* g = m_in->GuideInfo()) {
      guide.have = true;
      guide.icon = g->nTurnIcon;
      guide.turnPos = g->nTurnPos;
      guide.toTurn = g->fNextBrakeDis;
      guide.toDest = g->fDestDis;
      guide.road = g->pCurRName ? g->pCurRName : L"";
      guide.next = g->pNextRName ? g->pNextRName : L"";
      guide.tip = g->pTipText ? g->pTipText : L"";
    }
    m_in->NavUnlock();
  }
  const sde::ST_Guide_Info* GuideInfo() override { return m_in->GuideInfo(); }
  int GetOtherMatchRut(sde::CRutObject* roads[3], int& count) override {
    return m_in->GetOtherMatchRut(roads, count);
  }
  int ChangeRutReMatch(sde::CRutObject* road, sde::ST_GEO_PTXY& p, double& c) override {
    return m_in->ChangeRutReMatch(road, p, c);
  }
  const char* RoadAnnotation(sde::CRutObject* road) override { return m_in->RoadAnnotation(road); }
  void ShowRoute(sde::CGIS_FeatureRoute* r) override { m_in->ShowRoute(r); }
  void SetViewsNavMode(int on) override { m_in->SetViewsNavMode(on); }
  void ClearViews() override { m_in->ClearViews(); }
  void Speak(const wchar_t* text) override {
    if (text && text[0]) {
      std::printf("road: speak %s\n", platform::WideToUtf8(text).c_str());
      std::fflush(stdout);
    }
    m_in->Speak(text);
  }

  Guidance guide;

 private:
  IRoadEnginePort* m_in;
};

/* The navigator's codes, as the program's controller receives them. */
class CodeWatch : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override {
    if (static_cast<int>(code) != last) {
      std::printf("road: code %d\n", static_cast<int>(code));
      std::fflush(stdout);
    }
    last = static_cast<int>(code);
    if (code == NAVI_STATE_POINT_REACHED || code == NAVI_STATE_ARRIVED || code == NAVI_STATE_CALC_STARTED)
      event = true;
  }
  int last = -1;
  bool event = false;  // a route point reached, arrival or a re-route since cleared
};

struct State {
  Point home{0, 0};
  Point vehicle{0, 0};
  double heading = 0;  // degrees clockwise from north
  std::unique_ptr<SpeechLog> port;
  std::unique_ptr<CRoadNavi> navi;
  CodeWatch codes;
  std::vector<Point> path;  // the installed route's points
  size_t leg = 0;           // the vehicle is on path[leg] → path[leg + 1]
  bool excursion = false;
  int excursionFixes = 0;  // driven off the route so far
  int seconds = 0;         // fix clock
  int progress = -1;
  bool calculating = false;
} s;

double Metres(const Point& a, const Point& b) {
  const double k = std::cos(a.y * 1e-5 * kPi / 180);
  return std::hypot((b.x - a.x) * k, b.y - a.y) * kMetresPerUnit;
}

double Heading(const Point& a, const Point& b) {
  const double k = std::cos(a.y * 1e-5 * kPi / 180);
  const double deg = std::atan2((b.x - a.x) * k, b.y - a.y) * 180 / kPi;
  return deg < 0 ? deg + 360 : deg;
}

/* The point metres away from p towards heading. */
Point Moved(const Point& p, double heading, double metres) {
  const double k = std::cos(p.y * 1e-5 * kPi / 180);
  const double a = heading * kPi / 180;
  return {p.x + std::sin(a) * metres / kMetresPerUnit / k, p.y + std::cos(a) * metres / kMetresPerUnit};
}

sde::ST_GEO_PTXY MapPoint(const Point& p) {
  return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

/* The installed route's points, the vehicle at the first. */
void TakePath() {
  s.path.clear();
  s.leg = 0;
  s.excursion = false;
  s.excursionFixes = 0;
  sde::CGIS_FeatureRoute* route = CRouteManager::Instance()->GetCurrentRoute();
  sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
  sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
  if (!path) return;
  sde::CGIS_Pathpoint** pts = path->GetPathPointList();
  for (int i = 0; i < path->GetPathPointCount(); ++i) {
    const sde::ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
    const Point q = {static_cast<double>(p.x), static_cast<double>(p.y)};
    if (s.path.empty() || Metres(s.path.back(), q) > 0.01) s.path.push_back(q);
  }
  if (s.path.empty()) return;
  s.vehicle = s.path[0];
  if (s.path.size() > 1) s.heading = Heading(s.path[0], s.path[1]);
}

/* The vehicle's next second: along the route, or straight on while off it.
 * False at the route's end. */
bool Advance() {
  if (s.excursion) {
    // Out and back the same way, then on along the route from where it left.
    if (++s.excursionFixes == kExcursionFixes + 1) s.heading = std::fmod(s.heading + 180, 360);
    if (s.excursionFixes > 2 * kExcursionFixes) {
      s.excursion = false;
      s.excursionFixes = 0;
    } else {
      s.vehicle = Moved(s.vehicle, s.heading, kSpeed);
      return true;
    }
  }
  double left = kSpeed;
  while (s.leg + 1 < s.path.size()) {
    const double d = Metres(s.vehicle, s.path[s.leg + 1]);
    s.heading = Heading(s.path[s.leg], s.path[s.leg + 1]);
    if (d > left) {
      s.vehicle = Moved(s.vehicle, Heading(s.vehicle, s.path[s.leg + 1]), left);
      return true;
    }
    left -= d;
    s.vehicle = s.path[++s.leg];
  }
  return false;
}

GPSInfo Fix() {
  GPSInfo f = {};
  f.latitude = s.vehicle.y * 1e-5;
  f.longitude = s.vehicle.x * 1e-5;
  f.altitude = f.altitude2 = 455;
  f.speed = static_cast<float>(kSpeed);
  f.course = static_cast<float>(s.heading);
  f.hdop = 1.0f;
  f.pdop = 1.5f;
  f.vdop = 1.2f;
  f.fixMode = 3;
  f.fixQuality = 1;
  const int t = s.seconds;
  // 1 June 2026, 10:00 UTC on: the same clock in every run.
  f.utc = {t % 60, (t / 60) % 60, 10 + t / 3600, 1, 6, 2026, 0, 0, 0};
  return f;
}

/* The frame of the navigation view at the vehicle, with the status lines. */
void ShowFrame(ShowFn show) {
  sde::tagUIDRAW* picture = userlayers::NaviView(MapPoint(s.home));
  if (!picture) return;
  CNaviMapView* view = CNaviMapView::Instance();
  const int heading = static_cast<int>(std::lround(s.heading)) % 360;
  // The turn arrow at the manoeuvre being guided to.
  const bool guided = s.navi && !s.calculating && s.port && s.port->guide.have;
  view->SetTurnListIndex(guided ? s.port->guide.turnPos : -1);
  view->SetReDrawAll();
  if (!view->DrawMapForNavi(MapPoint(s.vehicle), heading)) view->DrawMap();
  show(picture);
}

/* Waits for the calculation in hand to be handled, showing its progress;
 * false when it is not handled within the route manager's waits. */
bool AwaitRoute(ShowFn show) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCalcWaitMs);
  s.calculating = true;
  for (;;) {
    CRouteManager::Instance()->HandleCompletions();
    if (s.navi->IsRouteReady()) break;
    const int progress = s.navi->GetCalcTimeSpot();
    if (progress != s.progress) {
      s.progress = progress;
      std::printf("road: progress %d%%\n", progress);
      std::fflush(stdout);
      ShowFrame(show);
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  s.calculating = false;
  s.progress = -1;
  const bool ready = s.navi->IsRouteReady() != 0;
  if (ready && s.navi->GetNaviState() == NAVI_STATE_STARTED) TakePath();
  return ready;
}

void End() {
  if (s.navi) {
    s.navi->Stop();
    s.navi->Detach(&s.codes);
  }
  s.navi.reset();
  s.codes = CodeWatch();
  s.path.clear();
  s.excursion = false;
}

void Begin(const sde::ST_GEO_PTXY& dest, ShowFn show) {
  // Installed until the route manager (and with it any worker) is gone.
  if (!s.port) {
    s.port.reset(new SpeechLog(RoadEnginePort()));
    SetRoadEnginePort(s.port.get());
  }
  s.navi.reset(new CRoadNavi);
  s.navi->Attach(&s.codes);
  std::printf("road: destination %d,%d\n", dest.x, dest.y);
  s.navi->SetNaviDest(MapPoint(s.vehicle), dest, L"Cursor");
  AwaitRoute(show);
}

/* Feeds up to fixes fixes, stopping early when an event came. */
void Drive(ShowFn show, int fixes) {
  s.codes.event = false;
  for (int i = 0; i < fixes && !s.path.empty(); ++i) {
    if (!Advance()) break;
    ++s.seconds;
    s.navi->HandleData(Fix());
    if (!s.navi->IsRouteReady()) AwaitRoute(show);
    if (s.codes.event) break;
  }
}

/* The vehicle as a blue arrow pointing along its heading on the screen
 * (the engine's frame leaves the vehicle symbol to the program), never
 * over the status band. */
void DrawVehicle(sde::tagUIDRAW* screen) {
  CNaviMapView* view = CNaviMapView::Instance();
  const sde::ST_GEO_PTXY at = MapPoint(s.vehicle), ahead = MapPoint(Moved(s.vehicle, s.heading, 50));
  int x = 0, y = 0, ax = 0, ay = 0;
  if (!view->XyMapToView(at.x, at.y, x, y) || !view->XyMapToView(ahead.x, ahead.y, ax, ay)) return;
  double ux = ax - x, uy = ay - y;
  const double n = std::hypot(ux, uy);
  if (n < 1e-9) return;
  ux /= n;
  uy /= n;
  // Tip 11 px ahead, base corners 7 px behind and 7 px to either side.
  const double tx = x + 11 * ux, ty = y + 11 * uy;
  const double lx = x - 7 * ux - 7 * uy, ly = y - 7 * uy + 7 * ux;
  const double rx = x - 7 * ux + 7 * uy, ry = y - 7 * uy - 7 * ux;
  auto side = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  for (int py = y - 12; py <= y + 12; ++py)
    for (int px = x - 12; px <= x + 12; ++px) {
      if (px < 0 || py < mapdemo::kGuideStatusHeight || px >= screen->width || py >= screen->height) continue;
      const double a = side(tx, ty, lx, ly, px, py), b = side(lx, ly, rx, ry, px, py),
                   c = side(rx, ry, tx, ty, px, py);
      if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
        reinterpret_cast<uint16_t*>(screen->pixels + static_cast<ptrdiff_t>(py) * screen->pitch)[px] = 0x001F;
    }
}

const wchar_t* StateName(int code) {
  switch (code) {
    case NAVI_STATE_STARTED:
      return L"guided";
    case NAVI_STATE_NORMAL:
      return L"on the route";
    case NAVI_STATE_POINT_REACHED:
      return L"point reached";
    case NAVI_STATE_ARRIVED:
      return L"arrived";
    case NAVI_STATE_OFF_COURSE:
      return L"off course";
    case NAVI_STATE_OFF_ROUTE:
      return L"off the route";
    case NAVI_STATE_NO_ROAD:
      return L"no road";
    case NAVI_STATE_CALC_STARTED:
      return L"calculating";
    case NAVI_STATE_CALC_FAILED:
      return L"no route";
    case NAVI_STATE_NEAR_PROMPT:
      return L"turn ahead";
    case NAVI_STATE_IDLE:
      return L"idle";
    default:
      return L"";
  }
}

}  // namespace

void Start(sde::ST_GEO_PTXY home) {
  s.home = {static_cast<double>(home.x), static_cast<double>(home.y)};
  s.vehicle = s.home;
}

bool OnKey(unsigned key, sde::CMapView* view, ShowFn show, void (*redraw)()) {
  if (!s.navi && key != 'H') return false;
  if (key == 0x1B || key == 0x76) return false;  // VK_ESCAPE and F7 end the demo
  if (key == 'H') {
    if (s.navi) {
      End();
      redraw();
      return true;
    }
    // Not inside the user layers' drive mode, which has the navigation view.
    if (userlayers::InDrive()) return false;
    if (!view || !userlayers::NaviView(MapPoint(s.home))) return true;
    Begin(view->GetShowCursor() ? view->GetCursorMapPt() : view->GetCenterMapPt(), show);
  } else if (key == 'J') {
    Drive(show, kFixesPerKey);
  } else if (key == 'N') {
    Drive(show, 1);
  } else if (key == 'X' && !s.path.empty() && !s.excursion) {
    s.excursion = true;
    s.excursionFixes = 0;
    s.heading = std::fmod(s.heading + 90, 360);
  }
  ShowFrame(show);
  return true;
}

bool Active() { return s.navi != nullptr; }

void DrawOver(sde::tagUIDRAW* screen) {
  if (!s.navi || !screen || !screen->pixels) return;
  const int code = s.calculating ? NAVI_STATE_CALC_STARTED : s.codes.last;
  const int kLines = 4;
  wchar_t lines[kLines][96] = {};
  // Names and texts go in as arguments, never as the format.
  if (s.calculating) {
    std::swprintf(lines[0], 96, L"%d %ls %d%%", code, StateName(code), s.progress < 0 ? 0 : s.progress);
  } else {
    const CValidVal<std::uint32_t>& ete = s.navi->GetETE();
    wchar_t eteText[16] = L"--";
    if (ete.IsValid()) std::swprintf(eteText, 16, L"%u:%02u", ete.GetValue() / 60, ete.GetValue() % 60);
    const Guidance& g = s.port ? s.port->guide : Guidance();
    wchar_t icon[8] = L"--";
    if (g.have) std::swprintf(icon, 8, L"%d", g.icon);
    std::swprintf(lines[0], 96, L"%d %ls  ETE %ls  icon %ls", code, StateName(code), eteText, icon);
    const wchar_t* road = s.navi->GetCurName();
    std::swprintf(lines[1], 96, L"%.40ls > %.40ls", road && road[0] ? road : L"--",
                  g.next.empty() ? L"--" : g.next.c_str());
    if (g.have)
      std::swprintf(lines[2], 96, L"turn in %.0f m  dest %.0f m", static_cast<double>(g.toTurn),
                    static_cast<double>(g.toDest));
    else
      std::swprintf(lines[2], 96, L"turn in --  dest --");
    std::swprintf(lines[3], 96, L"%.90ls", g.tip.empty() ? L"--" : g.tip.c_str());
  }
  DrawVehicle(screen);
  mapdemo::FillStatusBand(screen, mapdemo::kGuideStatusHeight);
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFontSize(12, 12);
  sde::CSdeFont::SetTextColor(0x000000);
  for (int k = 0; k < kLines; ++k) {
    sde::tagRECT_I r = {3, 1 + 14 * k, screen->width - 3, 15 + 14 * k};
    sde::CSdeFont::DrawTextW(screen, lines[k], &r, sde::CSdeFont::kAlignLeft | sde::CSdeFont::kAlignTop);
  }
  sde::CSdeFont::SetEvent(0);
}

void Stop() {
  End();
  CRouteManager::ReleaseInstance();
  CRoadNaviState::ReleaseInstance();
  if (s.port) SetRoadEnginePort(nullptr);
  s.port.reset();
}

}  // namespace roaddrive
