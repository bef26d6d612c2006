/*
 * SettingsScreens.cpp — see SettingsScreens.h.
 */
#include "SettingsScreens.h"

#include "CAlarmSetWnd.h"
#include "CCoordSetWnd.h"
#include "CInputSetWnd.h"
#include "CInterfaceSetWnd.h"
#include "CScreenSetWnd.h"
#include "CSettingMenuWnd.h"
#include "CSoundSetWnd.h"
#include "CTimeSetWnd.h"
#include "CUnitSetWnd.h"
#include "CWndMng.h"

namespace {
template <class W>
CBaseWnd* Make(CUWnd* parent, int type) {
  return new W(parent, type);
}
}  // namespace

void RegisterSettingsScreens() {
  RegisterWndCreator(WND_ID_SET, &Make<CSettingMenuWnd>);
  RegisterWndCreator(30, &Make<CScreenSetWnd>);
  RegisterWndCreator(31, &Make<CInterfaceSetWnd>);
  RegisterWndCreator(32, &Make<CAlarmSetWnd>);
  RegisterWndCreator(33, &Make<CTimeSetWnd>);
  RegisterWndCreator(34, &Make<CCoordSetWnd>);
  RegisterWndCreator(35, &Make<CUnitSetWnd>);
  RegisterWndCreator(36, &Make<CSoundSetWnd>);
  RegisterWndCreator(37, &Make<CInputSetWnd>);
}
