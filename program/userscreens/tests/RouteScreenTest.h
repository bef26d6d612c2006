// Test support of the alarm-point and route screens: the waypoint screens'
// fixture with a navigation session that also records route navigations,
// a screen opened over a recording parent, routes stored through the store
// itself, and a store that refuses every change.
#ifndef PROGRAM_USERSCREENS_TESTS_ROUTESCREENTEST_H
#define PROGRAM_USERSCREENS_TESTS_ROUTESCREENTEST_H

#include <memory>
#include <string>
#include <vector>

#include "CGeoLine.h"
#include "UserScreenTest.h"

namespace routescreentest {

// Records route navigations; the target wraps past either end as the
// navigation controller's does.
class RouteSession : public userscreentest::RecordingSession {
 public:
  int GetDestKind() override { return destKind; }
  int GetNaviType() override { return naviType; }
  bool NaviToRoute(std::unique_ptr<CRoute> r, int start) override {
    route = std::move(r);
    startIndex = start;
    return true;
  }
  int GetNaviTo() override { return naviTo; }
  void SkipToRoutePoint(int index) override {
    skips.push_back(index);
    const int n = route ? route->GetWptCount() : 0;
    if (n > 0) naviTo = (index % n + n) % n;
  }
  std::unique_ptr<CRoute> route;
  int startIndex = -2, naviTo = -1, naviType = 0;
  std::vector<int> skips;
};

class RouteScreenTest : public userscreentest::UserScreenTest {
 protected:
  void SetUp() override {
    UserScreenTest::SetUp();
    CBaseWnd::SetNaviSession(&routes_);
  }
  // The screen of type opened over a recording parent (type 1).
  template <class T>
  T* Open(int type) {
    parent_ = dynamic_cast<userscreentest::RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
    if (!parent_) return nullptr;
    T* screen = dynamic_cast<T*>(parent_->OpenWnd(type, false));
    return screen;
  }
  template <class T>
  T* Show(int type) {
    parent_->SwitchToWnd(type, false);
    return Active<T>();
  }
  // A route of the stored waypoints names, stored through the store; its id.
  static int StoreRoute(const wchar_t* name, const std::vector<std::wstring>& points) {
    CRoute route;
    route.SetName(name);
    for (const auto& p : points) {
      auto* w = new CWayPt();
      CWptMgr::Instance()->GetWptByName(p.c_str(), *w);
      route.Insert(w, -1);
    }
    CRouteMgr* routes = CRouteMgr::Instance();
    return routes->AddRoute(route, 0);
  }
  // Every later change of a waypoint, route or route point is refused.
  void RefuseChanges() {
    std::string sql;
    for (const char* table : {"wpt", "route", "routePts"})
      for (const char* what : {"INSERT", "UPDATE", "DELETE"})
        sql += std::string("CREATE TRIGGER refuse_") + what + "_" + table + " BEFORE " + what + " ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END; ";
    SqlExec(sql);
  }
  // The index of the stored waypoint name in the waypoint manager.
  static int WptIndex(const wchar_t* name) {
    CWptMgr* wpts = CWptMgr::Instance();
    for (int i = 0; i < wpts->GetCount(); ++i)
      if (std::wstring(wpts->GetWpt(i)->GetName()) == name) return i;
    return -1;
  }
  // The route names and the point names of each, from the file.
  std::vector<std::wstring> RoutesInFile() {
    return Sql(
        "SELECT r.name || ':' || IFNULL((SELECT GROUP_CONCAT(n, ',') FROM (SELECT w.name AS n FROM routePts p "
        "JOIN wpt w ON w.id = p.wpt_id WHERE p.route_id = r.id ORDER BY p.ord)), '') FROM route r ORDER BY r.name");
  }
  // The disabled flags of a menu, as a string of 0 and 1.
  template <class T>
  static std::string Disabled(T* screen) {
    int commands[T::kMenuEntries], disabled[T::kMenuEntries];
    screen->MenuState(commands, disabled);
    std::string s;
    for (int d : disabled) s += d ? '1' : '0';
    return s;
  }
  static int Pressed(CWidget* screen, CControl* sender) {
    TNotifyMessage m{NM_BUTTON_PRESSED, sender->GetWidgetID(), 0, 0};
    return screen->OnNotify(&m);
  }

  RouteSession routes_;
  userscreentest::RecordingScreen* parent_ = nullptr;
};

}  // namespace routescreentest

#endif  // PROGRAM_USERSCREENS_TESTS_ROUTESCREENTEST_H
