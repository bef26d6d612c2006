/*
 * ProgramScreens.cpp — see ProgramScreens.h.
 */
#include "ProgramScreens.h"

#include "AreaScreenKit.h"
#include "CMainMenuWnd.h"
#include "CMapBrowseWnd.h"
#include "CNaviMapWnd.h"
#include "CWndMng.h"
#include "OutdoorScreens.h"
#include "SettingsScreens.h"
#include "UserScreenKit.h"
#include "gnss/CGnssStatusWnd.h"
#include "search/CAddrSearchWnd.h"
#include "search/CClassSearchWnd.h"
#include "search/CSearchDetailWnd.h"
#include "search/SearchScreens.h"

// Fills the window factory before any screen is asked for by id: the main menu gets its creator
// here, and the other screens are added by the registration functions of their own modules.
void RegisterProgramScreens() {
  // The lambda captures nothing; each call makes a new menu on the heap.
  RegisterWndCreator(WND_ID_MAIN, [](CUWnd* p, int type) -> CBaseWnd* { return new CMainMenuWnd(p, type); });
  RegisterMapBrowseWnd();
  RegisterNaviMapWnd();
  RegisterSettingsScreens();
  RegisterOutdoorScreens();
  RegisterGnssScreens();
  RegisterAddrSearchWnd();
  RegisterSearchScreens();
  RegisterClassSearchWnd();
  RegisterSearchDetailWnd();
  RegisterAreaScreens();
  // The waypoint screens.
  RegisterUserScreens();
}
