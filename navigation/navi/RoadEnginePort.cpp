/*
 * RoadEnginePort.cpp — the engine's port of road navigation: engine tools
 * 1 (routing), 2 (matching), 4 (guidance) and 5 (the user map), the
 * navigation lock, both map views and the speech stand-in.
 */
#include "RoadEnginePort.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "CBrowMapView.h"
#include "CControlCenter.h"
#include "CNaviMapView.h"
#include "CRouteManager.h"
#include "GisCalc.h"
#include "parlance/Speech.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_UserMap.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CMiniLocation.h"
#include "sde/CNavGuide.h"
#include "sde/CRouteMng.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/RoadCost.h"
#include "sde/VL_GuideApi.h"
#include "sde/VL_MapDataApi.h"

namespace {

template <typename T>
T* Tool(sde::EnSysTools number) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  return control ? static_cast<T*>(control->GetSysTool(number)) : nullptr;
}

sde::CRouteMng* Routing() { return Tool<sde::CRouteMng>(sde::EN_TOOL_ROUTE); }
sde::CMiniLocation* Matcher() { return Tool<sde::CMiniLocation>(sde::EN_TOOL_LOCATION); }
sde::CNavGuide* Guidance() { return Tool<sde::CNavGuide>(sde::EN_TOOL_GUIDE); }

sde::CGIS_UserMap* UserMap() {
  sde::CMapDataMng* data = Tool<sde::CMapDataMng>(sde::EN_TOOL_MAPDATA);
  return data ? data->GetUserMap() : nullptr;
}

// The point of the segment a-b nearest to p and its distance in metres
// (a plane around the segment, east scaled by the cosine of the latitude).
sde::ST_GEO_PTXY FootOn(const sde::ST_GEO_PTXY& p, const sde::ST_GEO_PTXY& a, const sde::ST_GEO_PTXY& b,
                        double& metres) {
  // One unit (1e-5 degree) of latitude: an arc-minute is 1852 m.
  const double k = std::cos(a.y * 1e-5 * M_PI / 180.0), unit = 1852.0 * 60.0 * 1e-5;
  const double ax = a.x * k, ay = a.y, bx = b.x * k, by = b.y, px = p.x * k, py = p.y;
  const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
  double t = len > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0;
  t = std::min(1.0, std::max(0.0, t));
  const double fx = ax + t * dx, fy = ay + t * dy;
  metres = std::hypot(px - fx, py - fy) * unit;
  return {static_cast<int32_t>(std::lround(fx / k)), static_cast<int32_t>(std::lround(fy))};
}

// The way along the road's point order (1) or against it (2) of a vehicle
// at p on the bearing `course`, by the road's segment nearest to p;
// `otherwise` where the course crosses the road or the road passes no
// nearer than kRoadReach metres.
constexpr double kRoadReach = 30.0;
constexpr double kBeyondEnd = 5.0;
int WayOnRoad(const sde::CRutObject& road, const sde::ST_GEO_PTXY& p, double course, int otherwise,
              bool* shortOfRoad = nullptr) {
  const sde::ST_GEO_PTXY* pts = road.GetPtList();
  const int n = pts ? road.GetPtNum() : 0;
  double best = kRoadReach;
  int way = otherwise;
  for (int i = 0; i + 1 < n; ++i) {
    if (pts[i].x == pts[i + 1].x && pts[i].y == pts[i + 1].y) continue;
    double d = 0.0;
    const sde::ST_GEO_PTXY foot = FootOn(p, pts[i], pts[i + 1], d);
    if (d >= best) continue;
    best = d;
    // Nearest at one of the road's ends and well off it: the vehicle may
    // not have reached the road (the matcher can hold it on the road beyond
    // a junction ahead).
    if (shortOfRoad)
      *shortOfRoad = d > kBeyondEnd && ((i == 0 && foot.x == pts[0].x && foot.y == pts[0].y) ||
                                          (i + 2 == n && foot.x == pts[n - 1].x && foot.y == pts[n - 1].y));
    double length = 0.0, bearing = 0.0;
    CalDistance(pts[i].y, pts[i].x, pts[i + 1].y, pts[i + 1].x, 0.0, &length, &bearing);
    const double turn = std::fabs(std::fmod(bearing - course + 720.0, 360.0));
    const double off = turn > 180.0 ? 360.0 - turn : turn;
    way = off < 60.0 ? 1 : off > 120.0 ? 2 : otherwise;
  }
  return way;
}

class CEnginePort : public IRoadEnginePort {
 public:
  bool HasRouting() override { return Routing() != nullptr; }

  sde::CGIS_FeatureRoute* CreateRouteFeature(int id) override {
    sde::CGIS_UserMap* map = UserMap();
    if (!map || !Routing()) return nullptr;
    auto* route = static_cast<sde::CGIS_FeatureRoute*>(map->CreateFeature(id, sde::EN_USERMAP_ROUTE));
    if (route && !route->GetNetworkRoute()) {
      map->DeleteFeature(route);
      return nullptr;
    }
    return route;
  }

  bool AddWayPoint(sde::CGIS_FeatureRoute* route, const tag_ST_WAYPOINT& wp) override {
    sde::CRouteMng* routing = Routing();
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    if (!routing || !net) return false;
    sde::CGIS_WayPoint* point = routing->CreateWayPoint();
    if (!point) return false;
    point->SetWPPosition(wp.position);
    point->SetWPAnnoation(wp.name);
    point->SetWPType(static_cast<sde::tagENWAYPOINTTYPE>(wp.kind));
    if (!net->AddWayPoint(point)) {
      routing->DeleteWayPoint(point);
      return false;
    }
    if (sde::CGIS_NetworkPathInfo* info = routing->GetNetworkPathInfo()) net->SetNetworkPathInfo(info);
    return true;
  }

  bool DeleteRouteFeature(sde::CGIS_FeatureRoute* route) override {
    sde::CGIS_UserMap* map = UserMap();
    if (!map) return false;
    if (!route) return true;
    sde::CGIS_NetworkRoute* net = route->GetNetworkRoute();
    {
      sde::CNavLock lock;
      if (net && net == m_installed.load()) {
        // No fix may see the route once it is gone.
        if (sde::CMiniLocation* matcher = Matcher()) matcher->SetNetworkRoute(nullptr);
        if (Guidance()) VL_Guide_RouteInfo(nullptr, sde::MATCHROAD_ROUTE);
        m_installed = nullptr;
      }
      sde::CRouteMng* routing = Routing();
      if (routing && net && routing->GetCurRoute() == net) routing->SetCurRoute(nullptr);
    }
    map->DeleteFeature(route);
    return true;
  }

  int CalcProgress() override {
    sde::CRouteMng* routing = Routing();
    sde::CGIS_NetworkPathInfo* info = routing ? routing->GetNetworkPathInfo() : nullptr;
    return info ? info->GetCalculateTimeSpot() : 0;
  }

  bool CanCalculate(sde::CGIS_FeatureRoute* route) override {
    return sde::CSDEControler::GetSDEControl() && route && Guidance() && Routing() && route->GetNetworkRoute() &&
           Matcher();
  }

  sde::CRutObject* PrepareCalculation(sde::CGIS_FeatureRoute* route,
                                      sde::tagENROUTEPREFERENCE preference) override {
    sde::CRouteMng* routing = Routing();
    sde::CMiniLocation* matcher = Matcher();
    sde::CGIS_NetworkRoute* net = route->GetNetworkRoute();
    sde::CGIS_NetworkPathInfo* info = routing->GetNetworkPathInfo();
    sde::CRutObject* road = matcher->GetCurrentRouteCopy();
    int direction = matcher->GetCarDirect();
    sde::ST_GEO_PTXY at{0, 0};
    double course = -1.0;
    int unfollowed = 0;
    bool turnRound = false;
    double reach = 0.0;
    {
      std::lock_guard<std::mutex> lock(m_startMutex);
      at = m_startAt;
      course = m_startCourse;
      unfollowed = m_unfollowed;
      turnRound = m_turnRound;
      reach = m_reach;
      m_reach = 0.0;
      m_startCourse = -1.0;
      m_unfollowed = 0;
      m_turnRound = false;
    }
    if (course >= 0.0) {
      // The route sets out the way the vehicle drives: along or against the
      // matcher's road where that runs along its course, else on the road
      // there that does (the matcher may still hold it on the road it has
      // just turned off, at the junction).
      bool shortOfRoad = false;
      const int way = road ? WayOnRoad(*road, at, course, 0, &shortOfRoad) : 0;
      int along = 0;
      sde::CRutObject* other = way && !shortOfRoad ? nullptr : matcher->GetRoadAlongCopy(at, course, along);
      // Short of the matcher's road, on a roundabout's ring that leads to
      // it: the route sets out on the ring, where the vehicle is.
      if (way && other && !other->RoadAttrIs(0)) {
        sde::CRutObject::DeleteRutObj(other);
        other = nullptr;
      }
      if (other) {
        if (road) sde::CRutObject::DeleteRutObj(road);
        road = other;
        direction = along;
      } else if (way) {
        direction = way;
      }
    }
    if (info) {
      info->SetRoutePreference(preference);
      info->SetCFRInfo(road, direction);
      info->SetUTurnSurcharge(sde::IgnoredUTurnCost(unfollowed));
      info->SetTurnSurcharge(unfollowed > 0 ? sde::kOwnWayTurn : 0);
      info->SetBackStartCost(course >= 0.0 && turnRound
                                 ? sde::CostAdd(sde::kUTurnNow, sde::IgnoredUTurnCost(unfollowed))
                                 : sde::kCostPenalty);
      info->SetStartReach(course >= 0.0 ? reach : 0.0);
      net->SetNetworkPathInfo(info);
    }
    routing->SetCurRoute(net);
    return road;
  }

  void ReleaseRoadCopy(sde::CRutObject* road) override {
    if (!road) return;
    // The settings keep the road only by pointer.
    sde::CRouteMng* routing = Routing();
    sde::CGIS_NetworkPathInfo* info = routing ? routing->GetNetworkPathInfo() : nullptr;
    if (info && info->GetCFRut() == road) info->SetCFRInfo(nullptr, 0);
    sde::CRutObject::DeleteRutObj(road);
  }

  int CalcRoute(sde::EnSysErrorCode& error) override {
    sde::CRouteMng* routing = Routing();
    if (!routing) {
      error = sde::EN_ERR_ARGUMENT;
      return 0;
    }
    return routing->CalcRoute(sde::CRouteMng::CALC_ROUTE, nullptr, error);
  }

  void CalcStop() override {
    if (sde::CRouteMng* routing = Routing()) routing->CalcStop();
  }

  void InstallCalculated(sde::CGIS_FeatureRoute* route) override {
    sde::CGIS_NetworkRoute* net = route->GetNetworkRoute();
    Matcher()->SetNetworkRoute(net);
    net->SetNWRouteState(1);
    sde::CNavGuide* guide = Guidance();
    guide->SetRouteInfo(net);
    guide->InitNavigate();
    m_installed = net;
  }

  void NavLock() override { VL_Nav_Lock(); }
  void NavUnlock() override { VL_Nav_Unlock(); }

  bool HasGuidance() override { return Guidance() != nullptr; }
  bool HasMatcher() override { return Matcher() != nullptr; }

  int PathPointCount(sde::CGIS_FeatureRoute* route) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
    return path ? path->GetPathPointCount() : 0;
  }

  bool PathLength(sde::CGIS_FeatureRoute* route, double& metres, double& mainMetres) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
    const sde::ST_PATH_INFO* info = path ? path->GetPathInfo() : nullptr;
    if (!info || info->nLength <= 0) return false;
    metres = info->nLength;
    mainMetres = info->nMainLength;
    return true;
  }

  bool WayAhead(sde::CGIS_FeatureRoute* route, double metres, sde::ST_GEO_PTXY& from,
                sde::ST_GEO_PTXY& to) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
    sde::CGIS_Pathpoint** pts = path ? path->GetPathPointList() : nullptr;
    const int n = pts ? path->GetPathPointCount() : 0;
    sde::CMiniLocation* matcher = Matcher();
    int at = matcher && net == m_installed ? std::max(matcher->GetPathPtPos(), 0) : 0;
    if (at + 1 >= n || !pts[at]) return false;
    // Where the route turns back at the end of the vehicle's segment (a
    // U-turn), the way on is the way back from there: a vehicle that went
    // on past that point drives away from it.
    if (at + 2 < n && pts[at + 1] && pts[at + 2]) {
      const sde::ST_GEO_PTXY a = pts[at]->GetPathpointPosition(), b = pts[at + 1]->GetPathpointPosition(),
                             c = pts[at + 2]->GetPathpointPosition();
      const double dot = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.x) - b.x) +
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.y) - b.y);
      const double len = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) *
                         std::hypot(static_cast<double>(c.x) - b.x, static_cast<double>(c.y) - b.y);
      if (len > 0 && dot < -0.5 * len) ++at;
    }
    from = to = pts[at]->GetPathpointPosition();
    double along = 0.0;
    for (int i = at + 1; i < n && along < metres; ++i) {
      if (!pts[i]) break;
      const sde::ST_GEO_PTXY p = pts[i]->GetPathpointPosition();
      along += sde::CalcDist(to.x, to.y, p.x, p.y);
      to = p;
    }
    return to.x != from.x || to.y != from.y;
  }

  bool OnRoundabout(sde::CGIS_FeatureRoute* route, double metres) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
    sde::CGIS_Pathpoint** pts = path ? path->GetPathPointList() : nullptr;
    const int n = pts ? path->GetPathPointCount() : 0;
    sde::CMiniLocation* matcher = Matcher();
    if (!matcher || net != m_installed || n <= 0) return false;
    // A node's road runs from it to the next node: back from the vehicle's
    // place, the first node holds the road it is on, each one before it a
    // road that ended where the walk passed the node after it.
    double back = 0.0, endBack = 0.0;
    bool first = true;
    for (int i = std::min(std::max(matcher->GetPathPtPos(), 0), n - 1); i >= 0 && pts[i]; --i) {
      if (pts[i]->GetPathpointType() == sde::EN_PATHPT_NODE) {
        if (!first && endBack > metres) return false;
        // Type bit 0: a roundabout, or another chain of linked roads.
        if (static_cast<sde::CGIS_PathpointNode*>(pts[i])->IsRutType(0)) return true;
        first = false;
        endBack = back;
      }
      if (i > 0 && pts[i - 1]) {
        const sde::ST_GEO_PTXY a = pts[i - 1]->GetPathpointPosition(), b = pts[i]->GetPathpointPosition();
        back += sde::CalcDist(a.x, a.y, b.x, b.y);
      }
    }
    return false;
  }

  int PlaceOnPath(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& at, double course, double reach,
                  int& segment, sde::ST_GEO_PTXY& foot) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    sde::CGIS_NetworkPath* path = net ? net->GetNetworkPath() : nullptr;
    sde::CGIS_Pathpoint** pts = path ? path->GetPathPointList() : nullptr;
    const int n = pts ? path->GetPathPointCount() : 0;
    int way = 0;
    double best = reach;
    for (int i = 0; i + 1 < n; ++i) {
      if (!pts[i] || !pts[i + 1]) return 0;
      const sde::ST_GEO_PTXY a = pts[i]->GetPathpointPosition(), b = pts[i + 1]->GetPathpointPosition();
      if (a.x == b.x && a.y == b.y) continue;
      double d = 0.0;
      const sde::ST_GEO_PTXY p = FootOn(at, a, b, d);
      if (d > best) continue;
      double length = 0.0, bearing = 0.0;
      CalDistance(a.y, a.x, b.y, b.x, 0.0, &length, &bearing);
      const double turn = std::fabs(std::fmod(bearing - course + 720.0, 360.0));
      const double off = turn > 180.0 ? 360.0 - turn : turn;
      const int here = off < 30.0 ? 1 : off > 150.0 ? -1 : 0;
      if (!here) continue;
      // Along wins over against where both pass as near (a way out and back).
      if (d < best || (here > 0 && way < 0)) best = d, way = here, segment = i, foot = p;
    }
    return way;
  }

  void ResumeGuidance(sde::CGIS_FeatureRoute* route, int segment, const sde::ST_GEO_PTXY& at) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    if (!net) return;
    VL_Guide_ResumeRoute(net, segment, at);
    m_installed = net;
  }

  void StartGuidance(sde::CGIS_FeatureRoute* route) override {
    sde::CGIS_NetworkRoute* net = route->GetNetworkRoute();
    Guidance()->InitNavigate();
    VL_Guide_RouteInfo(net, sde::MATCHROAD_ROUTE);
    m_installed = net;
  }

  void ClearNavMatchState(int mode) override {
    if (sde::CMiniLocation* matcher = Matcher()) matcher->ClearNavMatchState(mode);
  }

  int MatchRoad(const sde::ST_GEO_PTXY& fix, sde::ST_GEO_PTXY& matched, double speed, double& course,
                int64_t time, double altitude, float hdop) override {
    sde::CMiniLocation* matcher = Matcher();
    if (!matcher) return -1;
    return matcher->MatchRoad(fix, matched, sde::MATCHROAD_ROUTE, speed, course, time, altitude, hdop);
  }

  bool RoadUnderFix() override {
    sde::CMiniLocation* matcher = Matcher();
    return matcher && matcher->GetCurrentRoute() != nullptr;
  }

  void SetStartCourse(const sde::ST_GEO_PTXY& at, double course, bool turnRound, double reach) override {
    std::lock_guard<std::mutex> lock(m_startMutex);
    m_startAt = at;
    m_startCourse = course;
    m_turnRound = turnRound;
    m_reach = reach;
  }

  uint32_t MatchedRoad() override {
    sde::CMiniLocation* matcher = Matcher();
    sde::CRutObject* road = matcher ? matcher->GetCurrentRoute() : nullptr;
    return road ? road->GetRutIDValue().nValue : 0;
  }

  int RoadsMeeting(uint32_t a, uint32_t b) override {
    sde::CMiniLocation* matcher = Matcher();
    return matcher ? matcher->RoadsMeeting(a, b) : 0;
  }

  const wchar_t* UTurnWords(int metres) override {
    TakeUnit();
    return VL_Guide_UTurnText(metres);
  }

  void SetRoutesUnfollowed(int count) override {
    std::lock_guard<std::mutex> lock(m_startMutex);
    m_unfollowed = count;
  }

  void CalGuideInfo(const sde::ST_GEO_PTXY& matched) override {
    TakeUnit();
    VL_Guide_CalGuideInfo(matched);
  }
  bool CalGuideInfoAtStart() override {
    TakeUnit();
    return VL_Guide_CalGuideInfoAtStart() != 0;
  }
  void KeepStartPromptDue() override { VL_Guide_KeepStartDue(); }
  const sde::ST_Guide_Info* GuideInfo() override { return VL_Guide_GetGuideInfo(); }

  int GetOtherMatchRut(sde::CRutObject* roads[3], int& count) override {
    count = 0;
    sde::CMiniLocation* matcher = Matcher();
    return matcher ? matcher->GetOtherMatchRut(roads, count) : 0;
  }

  int ChangeRutReMatch(sde::CRutObject* road, sde::ST_GEO_PTXY& position, double& course) override {
    sde::CMiniLocation* matcher = Matcher();
    return matcher ? matcher->ChangeRutReMatch(road, sde::MATCHROAD_ROUTE, position, course) : 0;
  }

  const char* RoadAnnotation(sde::CRutObject* road) override { return road ? road->GetAnnotation() : nullptr; }

  void ShowRoute(sde::CGIS_FeatureRoute* route) override {
    sde::CGIS_NetworkRoute* net = route ? route->GetNetworkRoute() : nullptr;
    CNaviMapView::Instance()->SetNetworkRoute(net);
    CBrowMapView::Instance()->SetNetworkRoute(net);
  }

  void SetViewsNavMode(int on) override {
    CNaviMapView::Instance()->SetbNav(on);
    CBrowMapView::Instance()->SetbNav(on);
  }

  void ClearViews() override {
    CNaviMapView* navi = CNaviMapView::Instance();
    navi->SetNetworkRoute(nullptr);
    navi->SetTurnListIndex(-1);
    navi->SetbNav(0);
    navi->DrawMap();
    CBrowMapView* brow = CBrowMapView::Instance();
    brow->SetbNav(0);
    brow->SetNetworkRoute(nullptr);
    brow->SetTurnListIndex(-1);
    brow->DrawMap();
  }

  void Speak(const wchar_t* text) override {
    if (text && text[0]) parlance::Speak(text);
  }

 private:
  // The prompts made now say their distances in the unit set now.
  static void TakeUnit() {
    enUnitDisSpeed unit = static_cast<enUnitDisSpeed>(0);
    if (CControlCenter* settings = CControlCenter::Instance()) settings->GetUnitDisSpeed(unit);
    const int u = static_cast<int>(unit);
    VL_CFG_SetDisUnit(u == 1 ? EN_VL_DISUNIT_NAUTICAL : u == 2 ? EN_VL_DISUNIT_IMPERIAL : EN_VL_DISUNIT_METRIC);
  }
  // Written on the worker under the navigation lock, read on the GUI thread.
  std::atomic<sde::CGIS_NetworkRoute*> m_installed{nullptr};
  // The way the next calculation sets out (set on the GUI thread, taken by
  // the calculation on the worker), a negative course: the matcher's; and
  // the U-turns it makes dearer.
  std::mutex m_startMutex;
  sde::ST_GEO_PTXY m_startAt{0, 0};
  double m_startCourse = -1.0;
  bool m_turnRound = false;
  double m_reach = 0.0;
  int m_unfollowed = 0;
};

CEnginePort g_enginePort;
IRoadEnginePort* g_port = &g_enginePort;

}  // namespace

IRoadEnginePort* RoadEnginePort() { return g_port; }

void SetRoadEnginePort(IRoadEnginePort* port) { g_port = port ? port : &g_enginePort; }
