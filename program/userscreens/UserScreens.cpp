/*
 * UserScreens.cpp — the waypoint screens' entries in the window factory.
 */
#include "CAlarmAddWnd.h"
#include "CWndMng.h"
#include "CWptListWnd.h"
#include "UserScreenKit.h"

void RegisterUserScreens() {
  using namespace userscreens;
  RegisterWndCreator(kWndWptList, [](CUWnd* p, int type) -> CBaseWnd* { return new CWptListWnd(p, type); });
  RegisterWndCreator(kWndAlarmAdd, [](CUWnd* p, int type) -> CBaseWnd* { return new CAlarmAddWnd(p, type); });
}
