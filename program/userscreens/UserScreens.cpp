/*
 * UserScreens.cpp — the waypoint screens' entries in the window factory and
 * the mark-waypoint hook of the main frame (F5 and the main menu's first
 * entry).
 */
#include "CAlarmAddWnd.h"
#include "CAlarmEditWnd.h"
#include "CAlarmListWnd.h"
#include "CAppMainFrame.h"
#include "CAverageWnd.h"
#include "CIconPickWnd.h"
#include "CRouteDesignWnd.h"
#include "CRouteEditWnd.h"
#include "CRouteListWnd.h"
#include "CWndMng.h"
#include "CWptDesignWnd.h"
#include "CWptEditWnd.h"
#include "CWptInfoWnd.h"
#include "CWptListWnd.h"
#include "TrackScreenKit.h"
#include "UserScreenKit.h"

namespace {

// Marks a waypoint over the active screen.
void MarkWaypoint() {
  // Without a main frame, or with a window manager that is not a CWndMng, mng stays null and the
  // key or menu entry does nothing.
  IUMainFrame* frame = GetMainFrame();
  auto* mng = frame ? dynamic_cast<CWndMng*>(frame->GetWndMng()) : nullptr;
  if (!mng) return;
  if (auto* active = dynamic_cast<CBaseWnd*>(mng->GetActiveWnd())) {
    userscreens::OpenWptEditWnd(active, CWptEditWnd::kMark, nullptr);
    return;
  }
  // No screen is active, so nothing can serve as the opener: the edit screen is opened through the
  // manager itself, with a null parent.
  auto* edit = dynamic_cast<CWptEditWnd*>(mng->OpenWnd(userscreens::kWndWptEdit, nullptr, false));
  if (!edit) return;
  // The mode is handed over between opening and showing, so the screen is already set to mark when
  // it appears. The empty waypoint is only a filler.
  edit->SetWaypoint(CWayPt(), CWptEditWnd::kMark);
  mng->ShowWnd(userscreens::kWndWptEdit, nullptr, true);
}

// Written by SetStartWindow and read by OpenStartWindow, which does not clear it: a second call
// tries the same type again.
int g_startWindow = 0;

}  // namespace

void SetStartWindow(int type) { g_startWindow = type; }

void OpenStartWindow() {
  IUMainFrame* frame = GetMainFrame();
  auto* mng = frame ? dynamic_cast<CWndMng*>(frame->GetWndMng()) : nullptr;
  auto* active = mng ? dynamic_cast<CBaseWnd*>(mng->GetActiveWnd()) : nullptr;
  // The window must be opened before it can be switched to. With type 0, no active page or a
  // refused open, the active page stays as it is.
  if (!g_startWindow || !active || !active->OpenWnd(g_startWindow, false)) return;
  if (CBaseWnd* shown = active->SwitchToWnd(g_startWindow, false)) shown->Invalidate(1);
}

// Until this has run, the factory has no creator for these types. Each lambda captures nothing and
// builds its screen only when the type is opened, with the parent and type passed through.
void RegisterUserScreens() {
  using namespace userscreens;
  RegisterWndCreator(kWndWptEdit, [](CUWnd* p, int type) -> CBaseWnd* { return new CWptEditWnd(p, type); });
  RegisterWndCreator(kWndAverage, [](CUWnd* p, int type) -> CBaseWnd* { return new CAverageWnd(p, type); });
  RegisterWndCreator(kWndAlarmAdd, [](CUWnd* p, int type) -> CBaseWnd* { return new CAlarmAddWnd(p, type); });
  // The shell's icon picker, which the waypoint screens open.
  RegisterWndCreator(kWndIconPick, [](CUWnd* p, int type) -> CBaseWnd* { return new CIconPickWnd(p, type); });
  RegisterWndCreator(kWndWptList, [](CUWnd* p, int type) -> CBaseWnd* { return new CWptListWnd(p, type); });
  RegisterWndCreator(kWndDesign, [](CUWnd* p, int type) -> CBaseWnd* { return new CWptDesignWnd(p, type); });
  RegisterWndCreator(kWndWptInfo, [](CUWnd* p, int type) -> CBaseWnd* { return new CWptInfoWnd(p, type); });
  // The alarm-point and route screens.
  RegisterWndCreator(kWndAlarmList, [](CUWnd* p, int type) -> CBaseWnd* { return new CAlarmListWnd(p, type); });
  RegisterWndCreator(kWndAlarmEdit, [](CUWnd* p, int type) -> CBaseWnd* { return new CAlarmEditWnd(p, type); });
  RegisterWndCreator(kWndRouteList, [](CUWnd* p, int type) -> CBaseWnd* { return new CRouteListWnd(p, type); });
  RegisterWndCreator(kWndRouteEdit, [](CUWnd* p, int type) -> CBaseWnd* { return new CRouteEditWnd(p, type); });
  RegisterWndCreator(kWndRouteDesign, [](CUWnd* p, int type) -> CBaseWnd* { return new CRouteDesignWnd(p, type); });
  // MarkWaypoint is local to this file, so the main frame can reach it only through this pointer.
  CAppMainFrame::SetMarkWaypoint(&MarkWaypoint);
  // The track screens are registered here too, so the program needs one call for both groups.
  RegisterTrackScreens();
}
