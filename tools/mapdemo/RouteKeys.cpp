// RouteKeys.cpp — see RouteKeys.h.
#include "RouteKeys.h"

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapView.h"
#include "sde/CRouteMng.h"
#include "sde/CSDEControler.h"

namespace routekeys {

namespace {

// Calculates a road route between two points picked on the map and hands it to the view for
// drawing. R stores the start in s; E takes the destination and runs Calculate, which needs that
// start, and reports the outcome through Status. One route object is created at the first
// calculation, emptied and refilled for each later one, and deleted in Stop. The view holds a
// pointer to it, so it is detached before the route is emptied or deleted.
struct State {
  sde::CGIS_NetworkRoute* route = nullptr;
  sde::ST_GEO_PTXY start = {0, 0};
  bool haveStart = false;
} s;

sde::ST_GEO_PTXY AtCursor(sde::CMapView* view) {
  return view->GetShowCursor() ? view->GetCursorMapPt() : view->GetCenterMapPt();
}

void Status(void* window, const std::wstring& text) {
  std::printf("route: %ls\n", text.c_str());
  std::fflush(stdout);
  // Without a window the text goes to the console alone.
  if (window) SetWindowText(static_cast<HWND>(window), (L"mapdemo - " + text).c_str());
}

void Calculate(sde::CMapView* view, void* window, sde::ST_GEO_PTXY dest) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  auto* tool = control ? static_cast<sde::CRouteMng*>(control->GetSysTool(sde::EN_TOOL_ROUTE)) : nullptr;
  if (!tool) return Status(window, L"no routing tool");
  if (!s.route) {
    s.route = new sde::CGIS_NetworkRoute;
    if (!s.route) return Status(window, L"out of memory");
    s.route->SetNetworkPathInfo(tool->GetNetworkPathInfo());
  }
  // From here on, a failure leaves the view without a route; the new one is set only after a
  // successful calculation.
  view->SetNetworkRoute(nullptr);
  s.route->ReleaseAllPath();
  s.route->RemoveAllWp();
  const sde::ST_GEO_PTXY at[2] = {s.start, dest};
  for (int i = 0; i < 2; ++i) {
    sde::CGIS_WayPoint* wp = tool->CreateWayPoint();
    if (!wp) return Status(window, L"out of memory");
    wp->SetWPPosition(at[i]);
    wp->SetWPType(i ? sde::EN_WAYPOINT_DEST : sde::EN_WAYPOINT_START);
    if (!s.route->AddWayPoint(wp)) {
      // The route did not take the waypoint, so it is given back to the tool here.
      tool->DeleteWayPoint(wp);
      return Status(window, L"out of memory");
    }
  }
  tool->SetCurRoute(s.route);
  sde::EnSysErrorCode error = sde::EN_ERR_NONE;
  const int ok = tool->CalcRoute(sde::CRouteMng::CALC_ROUTE, nullptr, error);
  // Cleared on success and failure alike, so the tool does not keep a pointer to a route that Stop
  // deletes.
  tool->SetCurRoute(nullptr);
  const int progress = tool->GetNetworkPathInfo()->GetCalculateTimeSpot();
  // Must come before the path is read: the length is taken only from a successful calculation.
  if (!ok)
    return Status(window, L"progress " + std::to_wstring(progress) + L"%, error " + std::to_wstring(error));
  const sde::ST_PATH_INFO* info = s.route->GetNetworkPath()->GetPathInfo();
  Status(window,
         L"progress " + std::to_wstring(progress) + L"%, error 0, " + std::to_wstring(info->nLength) + L" m");
  view->SetNetworkRoute(s.route);
  view->SetActiveRoute(s.route->GetActivePath());
  view->SetbDrawNetWorkRoute(1);
}

}  // namespace

bool OnKey(unsigned key, sde::CMapView* view, void* window, void (*redraw)()) {
  if (key == 'R') {
    s.start = AtCursor(view);
    s.haveStart = true;
    Status(window, L"start " + std::to_wstring(s.start.x) + L"," + std::to_wstring(s.start.y));
    return true;
  }
  if (key != 'E') return false;
  // The key still counts as handled, though nothing is calculated.
  if (!s.haveStart) {
    Status(window, L"put the start first (R)");
    return true;
  }
  const sde::ST_GEO_PTXY dest = AtCursor(view);
  Status(window, L"destination " + std::to_wstring(dest.x) + L"," + std::to_wstring(dest.y));
  Calculate(view, window, dest);
  view->SetReDrawAll();
  redraw();
  return true;
}

void Stop(sde::CMapView* view) {
  if (view) view->SetNetworkRoute(nullptr);
  delete s.route;
  // Forgets the start as well as the deleted route, so R is needed again before the next E.
  s = State();
}

}  // namespace routekeys
