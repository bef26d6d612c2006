/*
 * CSysMonitor.cpp — see CSysMonitor.h.  The seven handlers are private to
 * the chain and live here with it.
 */
#include "CSysMonitor.h"

#include "CBaseWnd.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CStatData.h"
#include "CTrackMan.h"
#include "Fixwell.h"
#include "Messagebox.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {

// Turns the GUI thread's messages into alarms, backlight changes, power warnings and data feeds.
// Each handler keeps its own counters, while the backlight and battery handlers also cooperate
// through the file-level state below. Level requests are only noted during the chain and the last
// one goes to the driver when it ends, so handler order decides which wins. Boxes, receiver
// configuration and posts go through replaceable function pointers. A box can bring further ticks
// into the chain before its call returns, so handlers update their state before opening one.
constexpr LPARAM kAppTick = UM_APP_TICK_ID;

// Shared backlight state.
int g_dimmed = 0;
int g_ceiling = 10;
// The level last asked for; -1 until the first request, which the battery handler makes on its
// first tick.
int g_pendingLevel = -1;
int g_pending = 0;

CSysMonitor* g_monitor = nullptr;

int DefaultBox(const std::wstring& title, const std::wstring& text, int buttons, int seconds) {
  return CMessagebox::ShowMessagebox(title, text, buttons, seconds, 1, 1);
}
void DefaultPost(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without an application or a main frame the message is dropped.
  if (IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr) frame->PostUMessage(message, wParam, lParam);
}
CSysMonitor::BoxFn g_box = &DefaultBox;
CSysMonitor::SystemMaskFn g_setMask = &SetLocationSystemMask;
CSysMonitor::PostFn g_post = &DefaultPost;

bool IsTick(UINT message, LPARAM lParam) { return message == UM_TIMER && lParam == kAppTick; }

// Reads one setting through a pointer to its getter, so enum and integer settings share one path;
// the fallback stands in when the getter returns zero.
template <class T>
int Setting(int (CControlCenter::*getter)(T&), int fallback) {
  T v{};
  return (CControlCenter::Instance()->*getter)(v) ? static_cast<int>(v) : fallback;
}

SYSTEM_POWER_STATUS_EX2 Power() {
  SYSTEM_POWER_STATUS_EX2 s{};
  CDeviceControl::Instance()->GetPowerStatus(s);
  return s;
}

int ConfiguredLevel() {
  int level = 7;
  CControlCenter::Instance()->GetBacklightLevel(level);
  return level;
}

// Seconds by setting value; 0 for none or a value off the table.
int Lookup(const int* table, int n, int value) { return value >= 0 && value < n ? table[value] : 0; }

/* ---- 1 GNSS mode and alarms --------------------------------------------------- */
class CGpsAlarmHandler : public IMessageHandler {
 public:
  int OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    if (message == UM_GPS_FIX) {
      if (wParam == 1) OnSystemChange();
      CGpsDataHub::Instance()->Update();
      return 0;
    }
    if (message == UM_TIMER && (++m_nTicks % 2) == 0) Announce();
    return 0;
  }

 private:
  // GPS with BeiDou is tested first, so a mask of all three bits (7) gives 0; 5 gives 1, and
  // GLONASS alone (4) gives 5.
  static int ModeOfMask(int mask) {
    const bool gps = mask & 1, beidou = mask & 2, glonass = mask & 4;
    if (gps && beidou) return 0;
    if (gps && glonass) return 1;
    if (gps) return 2;
    if (beidou) return 3;
    return 5;
  }
  // The first report makes the stored setting win: it is sent to the receiver if the two differ.
  // Later reports go the other way and store what the receiver uses. With mode 1 stored and a
  // first mask of 3 (mode 0), mask 5 is sent; a later report of mask 5 then stores mode 1.
  void OnSystemChange() {
    CControlCenter* cc = CControlCenter::Instance();
    const int derived = ModeOfMask(CGpsDataHub::SystemMask());
    if (m_bReported) {
      cc->SetSystemGPSMode(static_cast<enSystemGPSMode>(derived));
      return;
    }
    m_bReported = 1;
    int configured = Setting(&CControlCenter::GetSystemGPSMode, 0);
    // Modes 4 and 5 have no entry in the mask table, so they are replaced by 0 both here and in
    // the settings.
    if (configured == 4 || configured == 5) {
      configured = 0;
      cc->SetSystemGPSMode(static_cast<enSystemGPSMode>(0));
    }
    static const int kMaskOfMode[4] = {3, 5, 1, 2};
    if (configured != derived && configured >= 0 && configured <= 3) g_setMask(kMaskOfMode[configured]);
  }
  void Announce() {
    const int gpsMode = Setting(&CControlCenter::GetSystemGPSMode, 0);
    if (gpsMode < 0 || gpsMode > 3 || Setting(&CControlCenter::GetAlarmGPS, 0) != 1) return;
    const int mode = CGpsDataHub::Instance()->GetFix().fixMode;
    // Modes 1 to 3 index the tables below as mode - 1. The remembered mode starts at 1, so a start
    // without a fix is not announced.
    if (mode < 1 || mode > 3 || mode == m_nAnnounced) return;
    // Remembered before the box opens, so that ticks arriving while it is up do not announce the
    // same mode again. It is also remembered when that alarm is switched off, so switching it on
    // later does not report an old change.
    m_nAnnounced = mode;
    static int (CControlCenter::*const kSetting[3])(enOnOFF&) = {
        &CControlCenter::GetAlarmGPSNO, &CControlCenter::GetAlarmGPSPoor, &CControlCenter::GetAlarmGPSOK};
    if (Setting(kSetting[mode - 1], 0) != 1) return;
    if (Setting(&CControlCenter::GetSoundAlarm, 1) == 1) CDeviceControl::Instance()->Beep(1, 1);
    static const wchar_t* const kTexts[3] = {L"未定位", L"信号差", L"已经定位"};
    CSysMonitor::ShowBox(1412, L"GPS", 1412 + mode, kTexts[mode - 1], MB_BUTTON_OK);
  }

  int m_nTicks = 0;
  int m_nAnnounced = 1;
  int m_bReported = 0;
};

/* ---- 2 backlight dimming and screen-off --------------------------------------- */
class CBacklightHandler : public IMessageHandler {
 public:
  int OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != UM_TIMER) return 0;
    // A message box that has popped up counts as activity: the flag is consumed and the idle count
    // starts again.
    if (CMessagebox::IsMessageBoxPopuping()) {
      CMessagebox::SetMessageBoxPopupingState(0);
      Reset();
    }
    static const int kBacklight[5] = {0, 15, 30, 60, 120};
    static const int kScreenOff[4] = {0, 60, 120, 300};
    const int timeout = Lookup(kBacklight, 5, Setting(&CControlCenter::GetDisplayBacklightTime, 0));
    // External power stops a new dimming but not the handling of one already in force, so a key
    // can still wake the screen.
    if ((Power().ACLineStatus == 1 && !m_bDimmed) || timeout == 0) return 0;

    // While dimmed, both halves of a key press are consumed; the release clears the state, so the
    // press that wakes the screen has no other effect.
    if (message == WM_KEYDOWN) return m_bDimmed ? 1 : 0;
    if (message == WM_KEYUP) {
      const int was = m_bDimmed;
      Reset();
      return was;
    }
    if (lParam != kAppTick) return 0;
    ++m_nSinceActivity;
    if (m_bDimmed) ++m_nSinceDimming;
    // Two ticks make a second: a setting of 15 s dims at the 30th tick without activity.
    if (m_nSinceActivity >= 2 * timeout && !m_bDimmed) {
      const int level = ConfiguredLevel();
      // Dimming must not brighten: a configured level of 0 stays 0.
      CSysMonitor::RequestLevel(level < 1 ? level : 1);
      m_bDimmed = 1;
      g_dimmed = 1;
    }
    const int off = Lookup(kScreenOff, 4, Setting(&CControlCenter::GetDisplayScreenOff, 0));
    // The screen-off time counts from the dimming, not from the last key, and a started navigation
    // session keeps the screen from going off. With 60 s set it takes 120 ticks after dimming.
    if (off != 0 && m_bDimmed && !CBaseWnd::NaviSession().IsStarted() && m_nSinceDimming >= 2 * off && !m_bOff) {
      CSysMonitor::RequestLevel(0);
      m_bOff = 1;
    }
    return 0;
  }

 private:
  // No level is requested here; with g_dimmed cleared, the battery handler asks for its ceiling
  // again on the next application tick.
  void Reset() {
    m_bDimmed = 0;
    g_dimmed = 0;
    m_nSinceActivity = 0;
    m_nSinceDimming = 0;
    m_bOff = 0;
  }
  int m_nSinceActivity = 0;
  int m_bDimmed = 0;
  int m_nSinceDimming = 0;
  int m_bOff = 0;
};

/* ---- 3 loss of external power ------------------------------------------------- */
class CPowerHandler : public IMessageHandler {
 public:
  CPowerHandler() { CDeviceControl::Instance()->UpdatePowerStatus(); }
  int OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    // Every second application tick, so the power state is polled about once a second.
    if (!IsTick(message, lParam) || (++m_nTicks % 2) != 0) return 0;
    CDeviceControl::Instance()->UpdatePowerStatus();
    if (Power().ACLineStatus == 1) {
      m_bSeen = 1;
      m_bNoBeep = 0;
      return 0;
    }
    // A loss is reported only after external power has been seen, so starting on battery raises
    // nothing. The flag is cleared before the box opens, because ticks during the box come through
    // here too.
    if (!m_bSeen) return 0;
    m_bSeen = 0;  // one report per loss
    if (Setting(&CControlCenter::GetSoundPower, 1) == 1) CDeviceControl::Instance()->Beep(1, 1);
    // A nonzero setting suppresses only the question; the beep above has its own setting.
    if (Setting(&CControlCenter::GetSystemExternPowerLose, 0) != 0) return 0;
    const int answer =
        CSysMonitor::ShowBox(1411, L"电源", 1410, L"外部电源断开，是否关闭设备?", MB_BUTTON_YES | MB_BUTTON_NO);
    if (answer == MB_BUTTON_YES) CSysMonitor::Post(UM_EXIT_PROGRAM, 0, 0);
    return 0;
  }

 private:
  int m_nTicks = 0;
  int m_bNoBeep = 0;
  int m_bSeen = 0;
};

/* ---- 4 idle ------------------------------------------------------------------- */
class CIdleHandler : public IMessageHandler {
 public:
  int OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

/* ---- 5 the live track --------------------------------------------------------- */
class CTempTrackHandler : public IMessageHandler {
 public:
  int OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message != UM_GPS_FIX) return 0;
    const ST_DisplayFix& fix = CGpsDataHub::Instance()->GetDisplayFix();
    if (!fix.valid) return 0;
    // In mode 4 fixes are recorded only when the simulation uses a file.
    if (Setting(&CControlCenter::GetSystemGPSMode, 0) == 4 && !CControlCenter::Instance()->IsSimGPSUseFile()) return 0;
    CTrackMan::Instance()->SaveToTempTrack(fix.info);
    return 0;
  }
};

/* ---- 6 the trip statistics ---------------------------------------------------- */
class CStatHandler : public IMessageHandler {
 public:
  int OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message != UM_GPS_FIX) return 0;
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    sde::ST_GEO_PTXY position{};
    CGpsDataHub::Instance()->GetPosition(position);
    CStatData::Instance()->NewPos(position, utc);
    return 0;
  }
};

/* ---- 7 the battery watch ------------------------------------------------------ */
class CBatteryHandler : public IMessageHandler {
 public:
  int OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    if (!IsTick(message, lParam)) return 0;
    const int configured = ConfiguredLevel();
    if (g_pendingLevel == -1) CSysMonitor::RequestLevel(configured);
    const SYSTEM_POWER_STATUS_EX2 power = Power();
    const bool online = power.ACLineStatus == 1;
    const int p = power.BatteryLifePercent;
    // A counter of -1 means its band is not active, so the first tick inside a band gives 0 and
    // warns at once. The bands are 2-10 % and 0-1 %; entering one ends the other. The unknown
    // percentage 255 is above 10 and clears all three.
    if (online || p > 10) {
      m_nLow = m_nEmpty = m_nZero = -1;
    } else if (p >= 2) {
      ++m_nLow;
      m_nEmpty = -1;
    } else {
      m_nLow = -1;
      ++m_nEmpty;
      // Counts ticks in a row at 0 %; a reading of 1 % sets it back to 0.
      m_nZero = p == 0 ? m_nZero + 1 : 0;
    }
    // On battery below 60 % the level becomes 3; an unknown 255 passes as high enough.
    g_ceiling = online || p >= 60 ? configured : 3;
    // This handler runs after the backlight handler, so a request made while dimmed would override
    // the dimmed level.
    if (!g_dimmed) CSysMonitor::RequestLevel(g_ceiling);

    if (!online && (Due(m_nLow) || Due(m_nEmpty))) {
      // Set before the box opens, so that ticks handled during the box repeat the beep until it is
      // answered.
      m_bBeep = 1;
      const int answer = CSysMonitor::ShowBox(
          1411, L"电源", 785, L"电池电量低，请及时更换电池，以保证设备可以正常工作", MB_BUTTON_OK);
      // Answered (OK, or Cancel for a time-out, F3 or exit); 0 means the
      // request only renewed a box that is still up.
      if (answer == MB_BUTTON_OK || answer == MB_BUTTON_CANCEL) m_bBeep = 0;
    }
    // Unanswered warnings fall silent after more than 180 ticks, about 90 s in one band.
    if (m_nLow > 180 || m_nEmpty > 180) m_bBeep = 0;
    if (m_bBeep && Setting(&CControlCenter::GetSoundPower, 1) == 1) CDeviceControl::Instance()->Beep(1, 1);
    // Only chemistry 4 (lithium-ion) leads to an exit, after more than 60 counts, roughly half a
    // minute at 0 %.
    if (power.BatteryChemistry == 4 && m_nZero > 60) CSysMonitor::Post(UM_EXIT_PROGRAM, 0, 0);
    return 0;
  }

 private:
  // Warnings fall on entering a band and again 30 s and 60 s later (60 and 120 ticks).
  static bool Due(int counter) { return counter == 0 || counter == 60 || counter == 120; }
  int m_nLow = -1;
  int m_nEmpty = -1;
  int m_nZero = -1;
  int m_bBeep = 0;
};

}  // namespace

// The order is part of the behaviour: the battery handler must follow the backlight handler, whose
// g_dimmed it reads on the same tick.
CSysMonitor::CSysMonitor() {
  m_handlers.emplace_back(new CGpsAlarmHandler());
  m_handlers.emplace_back(new CBacklightHandler());
  m_handlers.emplace_back(new CPowerHandler());
  m_handlers.emplace_back(new CIdleHandler());
  m_handlers.emplace_back(new CTempTrackHandler());
  m_handlers.emplace_back(new CStatHandler());
  m_handlers.emplace_back(new CBatteryHandler());
}

CSysMonitor* CSysMonitor::Instance() {
  if (!g_monitor) g_monitor = new CSysMonitor();
  return g_monitor;
}

void CSysMonitor::Release() {
  delete g_monitor;
  g_monitor = nullptr;
  // These values live outside the monitor object, so deleting it would leave them for the next
  // instance.
  g_dimmed = 0;
  g_ceiling = 10;
  g_pendingLevel = -1;
  g_pending = 0;
}

IMessageHandler* CSysMonitor::GetHandler(int i) const {
  return i >= 0 && i < kHandlers ? m_handlers[static_cast<size_t>(i)].get() : nullptr;
}

int CSysMonitor::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  int consumed = 0;
  // The loop goes on after a handler consumes the message, since later handlers count ticks and
  // feed data from the same messages.
  for (auto& h : m_handlers)
    if (h->OnMessage(message, wParam, lParam)) consumed = 1;
  if (g_pending) {
    g_pending = 0;
    CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(g_pendingLevel));
  }
  return consumed;
}

int CSysMonitor::IsDimmed() { return g_dimmed; }
int CSysMonitor::GetCeiling() { return g_ceiling; }

void CSysMonitor::RequestLevel(int level) {
  // Asking again for the level in force causes no driver call. Once a request is pending it stays
  // so: with 7 in force, asking for 1 and then 7 in one pass sends 7 once.
  if (g_pending || g_pendingLevel != level) g_pending = 1;
  g_pendingLevel = level;
}

void CSysMonitor::SetMessageBox(BoxFn fn) { g_box = fn ? fn : &DefaultBox; }
void CSysMonitor::SetReceiverConfig(SystemMaskFn fn) { g_setMask = fn ? fn : &SetLocationSystemMask; }
void CSysMonitor::SetPoster(PostFn fn) { g_post = fn ? fn : &DefaultPost; }
void CSysMonitor::Post(UINT message, WPARAM wParam, LPARAM lParam) { g_post(message, wParam, lParam); }

int CSysMonitor::BoxTimeout() {
  // An unreadable setting counts as index 1, hence 5 s; a value outside the table gives 0, no
  // time-out.
  static const int kSeconds[7] = {0, 5, 10, 15, 30, 60, 120};
  return Lookup(kSeconds, 7, Setting(&CControlCenter::GetAlarmClose, 1));
}

int CSysMonitor::ShowBox(int titleId, const wchar_t* title, int textId, const wchar_t* text, int buttons) {
  wchar_t t[64] = {}, s[128] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  // The literal passed in is shown when the pack yields no characters for the id.
  const std::wstring shownTitle = keeper->RequestString(titleId, t, 64) > 0 ? t : title;
  const std::wstring shownText = keeper->RequestString(textId, s, 128) > 0 ? s : text;
  return g_box(shownTitle, shownText, buttons, BoxTimeout());
}
