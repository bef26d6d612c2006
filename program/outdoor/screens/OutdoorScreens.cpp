/*
 * OutdoorScreens.cpp — see OutdoorScreens.h.
 */
#include "OutdoorScreens.h"

#include "CBaroCalibWnd.h"
#include "CBaroService.h"
#include "CCalculatorWnd.h"
#include "CBarometerWnd.h"
#include "CCalendarWnd.h"
#include "CCompassCalibWnd.h"
#include "CCompassSetWnd.h"
#include "CCompassWnd.h"
#include "CSunMoonWnd.h"
#include "CScheduleEditWnd.h"
#include "CTodayScheduleWnd.h"
#include "CDualCoordWnd.h"
#include "CToolMenuWnd.h"
#include "CTripComputerWnd.h"
#include "CWndMng.h"

namespace {
// Ties window type numbers to the functions that build the screens. Plain screens share one
// template that constructs the class with its parent and type; the two barometer screens use
// lambdas that may decline.
template <class W>
CBaseWnd* Make(CUWnd* parent, int type) {
  // Handed over as a bare pointer: nothing here keeps or deletes the window.
  return new W(parent, type);
}
}  // namespace

void RegisterOutdoorScreens() {
  RegisterWndCreator(WND_ID_TOOL, &Make<CToolMenuWnd>);
  RegisterWndCreator(38, &Make<CCompassCalibWnd>);
  // The barometer screens exist only beside a barometer service.
  RegisterWndCreator(39, [](CUWnd* parent, int type) -> CBaseWnd* {
    // The service is looked up each time the window is asked for, not at registration, so it may
    // start or stop after this table is filled.
    return CBaroService::Instance() ? new CBaroCalibWnd(parent, type) : nullptr;
  });
  RegisterWndCreator(48, [](CUWnd* parent, int type) -> CBaseWnd* {
    return CBaroService::Instance() ? new CBarometerWnd(parent, type) : nullptr;
  });
  RegisterWndCreator(44, &Make<CCompassSetWnd>);
  RegisterWndCreator(WND_ID_COMPASS, &Make<CCompassWnd>);
  RegisterWndCreator(46, &Make<CTripComputerWnd>);
  RegisterWndCreator(50, &Make<CSunMoonWnd>);
  RegisterWndCreator(51, &Make<CCalculatorWnd>);
  RegisterWndCreator(kWndCalendar, &Make<CCalendarWnd>);
  RegisterWndCreator(kWndTodaySchedule, &Make<CTodayScheduleWnd>);
  RegisterWndCreator(kWndScheduleEdit, &Make<CScheduleEditWnd>);
  RegisterWndCreator(52, &Make<CDualCoordWnd>);
}
