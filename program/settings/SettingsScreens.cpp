/*
 * SettingsScreens.cpp — see SettingsScreens.h.
 */
#include "SettingsScreens.h"

#include "CAboutWnd.h"
#include "CAlarmSetWnd.h"
#include "CCoordSetWnd.h"
#include "CInputSetWnd.h"
#include "CInterfaceSetWnd.h"
#include "CMapSetWnd.h"
#include "CPageOrderWnd.h"
#include "CScreenSetWnd.h"
#include "CSettingMenuWnd.h"
#include "CSoundSetWnd.h"
#include "CSysSetWnd.h"
#include "CTimeSetWnd.h"
#include "CUnitSetWnd.h"
#include "CWndMng.h"

namespace {
// Ties window type numbers to functions that build the matching screen. RegisterSettingsScreens
// hands RegisterWndCreator one instantiation of Make per screen class, and such a creator returns
// a new object as a raw pointer, so its caller takes over the ownership.
template <class W>
CBaseWnd* Make(CUWnd* parent, int type) {
  return new W(parent, type);
}
}  // namespace

void RegisterSettingsScreens() {
  // The numbers must agree with the cases of RestoreOfWndType: 33, for instance, builds
  // CTimeSetWnd here and selects RestoreTimeDefaults there.
  RegisterWndCreator(WND_ID_SET, &Make<CSettingMenuWnd>);
  RegisterWndCreator(29, &Make<CSysSetWnd>);
  RegisterWndCreator(30, &Make<CScreenSetWnd>);
  RegisterWndCreator(31, &Make<CInterfaceSetWnd>);
  RegisterWndCreator(32, &Make<CAlarmSetWnd>);
  RegisterWndCreator(33, &Make<CTimeSetWnd>);
  RegisterWndCreator(34, &Make<CCoordSetWnd>);
  RegisterWndCreator(35, &Make<CUnitSetWnd>);
  RegisterWndCreator(36, &Make<CSoundSetWnd>);
  RegisterWndCreator(37, &Make<CInputSetWnd>);
  RegisterWndCreator(40, &Make<CPageOrderWnd>);
  RegisterWndCreator(41, &Make<CAboutWnd>);
  // Opened from the map screens' menus.
  RegisterWndCreator(43, &Make<CMapSetWnd>);
}
