/*
 * ProvisionalMapPages.cpp — see ProvisionalMapPages.h.
 */
#include "ProvisionalMapPages.h"

#include "CMainMenuWnd.h"
#include "CMapBrowseWnd.h"
#include "CNaviMapWnd.h"
#include "CWndMng.h"
#include "OutdoorScreens.h"
#include "SettingsScreens.h"
#include "UserScreenKit.h"

// Gives the window factory its creators: a lambda that makes a new main menu on each call, and the
// other screens through their modules' own registration functions.
void RegisterProgramScreens() {
  RegisterWndCreator(WND_ID_MAIN, [](CUWnd* p, int type) -> CBaseWnd* { return new CMainMenuWnd(p, type); });
  RegisterMapBrowseWnd();
  RegisterNaviMapWnd();
  RegisterSettingsScreens();
  RegisterOutdoorScreens();
  // The waypoint screens.
  RegisterUserScreens();
}
