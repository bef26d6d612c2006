// The gallery's shell controls; see ShellControls.h.
#include "ShellControls.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CBacklightOverlay.h"
#include "CBaseWnd.h"
#include "CBusyAnimation.h"
#include "CControlCenter.h"
#include "CDataFieldCtrl.h"
#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CIconPickWnd.h"
#include "CMainMenuWnd.h"
#include "CNaviInfoPanel.h"
#include "CPopupListCtrl.h"
#include "CReskeeper.h"
#include "CResultListCtrl.h"
#include "CStatusBarCtrl.h"
#include "CUnitDecimalInput.h"
#include "CWndMng.h"
#include "GuiDraw.h"
#include "ITripStat.h"
#include "UApplication.h"
#include "UTimer.h"
#include "platform/Clock.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"

namespace shellcontrols {
namespace {

// Screen types of the gallery's screens (free types of the factory).
enum : int {
  // Register ties these numbers to screen classes and kEntries opens screens by them, so they must
  // differ from one another and from kIndexType. Zero is taken too: in kEntries it marks an action
  // instead of a screen.
  kStatusType = 5,
  kIconPickType = 7,
  kPanelType = 8,
  kFieldsAType = 9,
  kFieldsBType = 10,
  kResultType = 11,
  kPopupType = 12,
  kUnitsType = 13,
  kCoordsType = 14,
  kMainMenuType = 15
};

// The worker's end, posted to the frame (and so to the active screen).
constexpr UINT kWorkDone = WM_USER + 0x154;
// The length of the slow operation unless SetBusyWork gives another; SetBusyWork(0) comes back to
// it.
constexpr DWORD kWorkMs = 4000;

// Handed to the busy animation at the start of the work; EndWork then sets the animation's own
// period back to 0 but leaves this value for the next run.
DWORD g_busyPeriod = 0;
DWORD g_workMs = kWorkMs;

// The status screen overwrites this file for its samples, so Session reads it at the start and
// writes it back at the end.
const wchar_t kGauge[] = L"\\Drivers\\BAT1.txt";

// ---- Drawing helpers -----------------------------------------------------

void Text(HDC dc, const wchar_t* t, int size, COLORREF c, RECT r, unsigned flags) {
  // Changes the current font size for good but the text colour only for this one drawing.
  FT_SetFontSize(size, size);
  const COLORREF was = FT_SetTextColor(c);
  FT_DrawText(dc, t, -1, r, flags);
  FT_SetTextColor(was);
}

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The gallery's own title line over the top 24 pixels.
void TitleLine(HDC dc, const wchar_t* title) {
  Fill(dc, RECT{0, 0, 240, 24}, RGB(30, 60, 110));
  // The flags 0x01 | 0x04 draw from the left and centre vertically.
  Text(dc, title, 14, RGB(255, 255, 255), RECT{4, 0, 236, 24}, 0x01 | 0x04);
}

// ---- Files through the device root ---------------------------------------

bool ReadDeviceFile(const wchar_t* path, std::string* out) {
  // A file that cannot be opened gives false and leaves *out as it was; *out is cleared only after
  // the open succeeds. An empty file gives true and an empty string, which lets Session tell it
  // from a missing one.
  FILE* f = _wfopen(path, L"rb");
  if (!f) return false;
  char buffer[512];
  size_t n;
  out->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  std::fclose(f);
  return true;
}

// Replaces the whole file, since "wb" cuts an existing one to nothing before writing.
bool WriteDeviceFile(const wchar_t* path, const std::string& text) {
  FILE* f = _wfopen(path, L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts as
  // well, because buffered bytes may reach the file only at this point.
  return std::fclose(f) == 0 && ok;
}

// ---- The neighbours' fakes -----------------------------------------------

GPSInfo g_fix;

// The same moment as in Session::PinClock, Monday 1 June 2026, 08:30; change both together. The
// year is written in full and June is 6, unlike the offsets of the C library's tm.
GPSTm DemoTime() {
  GPSTm t{};
  t.tm_year = 2026;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 8;
  t.tm_min = 30;
  t.tm_wday = 1;
  return t;
}

// A 3-D fix over Vaduz, moving east-north-east at 45 km/h.
void DefaultFix() {
  // Clearing first resets the fields not set below. The speed is in metres per second: 12.5 × 3.6
  // = 45 km/h.
  GPSClear(g_fix);
  g_fix.latitude = 47.14151;
  g_fix.longitude = 9.52154;
  g_fix.altitude = g_fix.altitude2 = 455.4f;
  g_fix.speed = 12.5f;
  g_fix.course = 72;
  g_fix.pdop = 1.6f;
  g_fix.hdop = 0.9f;
  g_fix.vdop = 1.3f;
  g_fix.fixMode = 3;
  g_fix.fixQuality = 1;
  g_fix.horizontalAccuracy = 4;
  g_fix.utc = DemoTime();
  g_fix.gps.usedCount = 9;
  g_fix.gps.inViewCount = 12;
}

// The hub's source of fixes. It copies g_fix at the time of the call, so a change to g_fix has to
// be followed by the hub's Update before the screens can show it.
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int SystemMask() { return 7; }

// A navigation to Vaduz that runs or does not.
class DemoNaviSession : public INaviSession {
 public:
  // Shared by the screens through g_session. Only the panel screen changes it, and that screen
  // sets it back to true when it ends.
  bool navigating = true;
  int GetState() override { return navigating ? 1 : 0; }
  bool IsStarted() override { return navigating; }
  double GetCourse() override { return 72; }
  // The comma expression stores the value and then yields true. When idle, && stops before it, so
  // the caller's variable keeps its old content and the result is false. The other getters with a
  // reference parameter work the same way. The three distances agree: 6880 behind and 1520 ahead
  // make 8400.
  bool GetTargetDistance(double& m) override { return navigating && (m = 1520, true); }
  bool GetTotalDistance(double& m) override { return navigating && (m = 8400, true); }
  bool GetStartDistance(double& m) override { return navigating && (m = 6880, true); }
  bool GetOffCourse(double& m) override { return navigating && (m = -35, true); }
  bool GetTurnAngle(double& d) override { return navigating && (d = -40, true); }
  bool GetTargetBearing(double& d) override { return navigating && (d = 32, true); }
  bool GetArrivalTime(int& s) override { return navigating && (s = 1830, true); }
  int GetTurnType() override { return navigating ? 3 : -1; }
  double GetTipDis() override { return navigating ? 240 : 0; }
  std::wstring GetTipStr() override { return navigating ? L"240米后左转" : L""; }
  std::wstring GetCurName() override { return L"Landstrasse"; }
  std::wstring GetDestName() override { return navigating ? L"Vaduz 市政厅" : L""; }
  std::wstring GetCurDesName() override { return navigating ? L"Vaduz 市政厅" : L""; }
  int GetDestKind() override { return navigating ? 1 : 0; }
  int GetNaviType() override { return navigating ? 2 : 0; }
};

class DemoTripStat : public ITripStat {
 public:
  // Metres, seconds, metres per second.
  double GetOdometer() override { return 23456.7; }
  double GetMaxSpeed() override { return 17.4; }
  int GetMovingTime() override { return 3725; }
  double GetMovingAvgSpeed() override { return 10.7; }
  int GetStoppedTime() override { return 610; }
  double GetTotalAvgSpeed() override { return 9.1; }
  // The same speed as in DefaultFix, so that the trip figures and the fix agree.
  double GetSpeed() override { return 12.5; }
};

DemoNaviSession g_session;
DemoTripStat g_trip;

// ---- The gallery's session: fakes, the pinned clock, what to put back -----

class Session {
 public:
  // Counts the screens that are alive. The first one sets up the fakes and the last one to go
  // takes them down, so screens may overlap and end in any order. Each Acquire in a constructor
  // needs its Release in the destructor; a missing one would leave the fakes and the pinned clock
  // in place.
  static void Acquire() {
    if (s_count++ == 0) Begin();
  }
  static void Release() {
    if (--s_count == 0) End();
  }

 private:
  static void Begin() {
    platform::clock::SetManual(true);
    PinClock();
    // Has to happen before a status screen paints, since that overwrites the file. s_hadGauge
    // remembers whether there was a file at all.
    s_hadGauge = ReadDeviceFile(kGauge, &s_gauge);
    DefaultFix();
    CGpsDataHub::SetReceiver(&ReadFix, &SystemMask);
    // The fix is filled and the receiver set by now, so this first Update already brings the
    // demonstration data into the hub.
    CGpsDataHub::Instance()->Update();
    CBaseWnd::SetNaviSession(&g_session);
    CDataFieldCtrl::SetTripStat(&g_trip);
  }
  static void End() {
    // The fakes are taken out before the hub is released, and the hub before its receiver is
    // cleared.
    CDataFieldCtrl::SetTripStat(nullptr);
    CBaseWnd::SetNaviSession(nullptr);
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    // A file that existed gets its old text back; one that the screens created is removed.
    if (s_hadGauge)
      WriteDeviceFile(kGauge, s_gauge);
    else
      DeleteFile(kGauge);
    // Comes after the file is restored, so that the power status is read from the old state and
    // not from the last sample.
    CDeviceControl::Instance()->UpdatePowerStatus();
    platform::clock::SetManual(false);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // FILETIME counts units of 100 ns from 1601, the system clock here microseconds from 1970.
    // Hence the factor 10, one second being 10,000,000 units, and the constant for the years
    // between. The sum is then split into its low and high 32 bits.
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) * 10 +
        116444736000000000ULL;
    platform::clock::SetUtc(FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)});
  }

 public:
  // The demonstration's time, set before every paint.
  static void PinClock() {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 6;
    t.wDay = 1;
    t.wDayOfWeek = 1;
    t.wHour = 8;
    t.wMinute = 30;
    platform::clock::SetUtc(t);
  }

 private:
  static int s_count;
  static bool s_hadGauge;
  static std::string s_gauge;
};
int Session::s_count = 0;
bool Session::s_hadGauge = false;
std::string Session::s_gauge;

// A unit or coordinate setting changed for a while and put back.
template <typename T>
class Kept {
 public:
  using Getter = int (CControlCenter::*)(T&);
  using Setter = int (CControlCenter::*)(const T&);
  // Reads the present value on construction. If the getter reports failure, had_ stays false and
  // the destructor writes nothing, so that the default in old_ never replaces a setting.
  Kept(Getter get, Setter set) : set_(set) { had_ = (CControlCenter::Instance()->*get)(old_) != 0; }
  // Runs at the end of the scope that holds the object, so the setting is put back whichever way
  // the scope is left.
  ~Kept() {
    if (had_) (CControlCenter::Instance()->*set_)(old_);
  }
  void Set(int v) { (CControlCenter::Instance()->*set_)(static_cast<T>(v)); }

 private:
  Setter set_;
  T old_{};
  bool had_ = false;
};

// ---- The screens' common part ----------------------------------------------

class GalleryScreen : public CBaseWnd {
 public:
  // A null title means that the screen draws its own title line in PaintOver, as those with
  // changing titles do.
  GalleryScreen(CUWnd* parent, int type, const wchar_t* title) : CBaseWnd(parent, type), title_(title) {
    Session::Acquire();
    SetStyle(STYLE_FILL_COLOR, RGB(236, 238, 242));
  }
  // Runs after the derived screen's destructor and the destruction of its members, so the fakes
  // are still in place while a screen takes its controls down.
  ~GalleryScreen() override { Session::Release(); }

  // The clock is pinned before anything is drawn. PaintOver comes last, so what a screen draws
  // there lies over its controls and the title line.
  int Paint(HDC dc) override {
    Session::PinClock();
    CBaseWnd::Paint(dc);
    if (title_) TitleLine(dc, title_);
    PaintOver(dc);
    return 1;
  }
  int CreateMenu() override { return 0; }

 protected:
  virtual void PaintOver(HDC) {}
  const wchar_t* title_;
};

// ---- 1: the main menu --------------------------------------------------

class MainMenuScreen : public CMainMenuWnd {
 public:
  // This screen has another base class than GalleryScreen, so it has to acquire the session and
  // pin the clock itself.
  MainMenuScreen(CUWnd* parent, int type) : CMainMenuWnd(parent, type) { Session::Acquire(); }
  ~MainMenuScreen() override { Session::Release(); }
  int Paint(HDC dc) override {
    Session::PinClock();
    return CMainMenuWnd::Paint(dc);
  }
  // The clock is pinned: the application tick has nothing to repaint.
  int OnNotify(TNotifyMessage* msg) override {
    // The tick's id is looked for in both p1 and p2. Answering 1 here keeps the message from the
    // base class; other timers still reach it.
    if (msg && msg->code == NM_TIMER && (msg->p1 == UM_APP_TICK_ID || msg->p2 == UM_APP_TICK_ID)) return 1;
    return CMainMenuWnd::OnNotify(msg);
  }
};

class IconPickScreen : public CIconPickWnd {
 public:
  // Takes part in the session count like the other screens, though it does not derive from
  // GalleryScreen.
  IconPickScreen(CUWnd* parent, int type) : CIconPickWnd(parent, type) { Session::Acquire(); }
  ~IconPickScreen() override { Session::Release(); }
};

// ---- 3: the status bar in every state --------------------------------------

struct BarState {
  const wchar_t* legend;
  const char* gauge;  // the battery gauge's state file
  int mode, quality;
  float course;
};

// PaintOver reads entries page × 7 + i for two pages, so the table must hold 14. With fewer, the
// second page would read past the end; entries beyond that would not be shown.
const BarState kBars[] = {
    {L"100%, 无定位 no fix, 0°", "BatteryChemistry=1\nBatteryLifePercent=100\n", 1, 0, 0},
    {L"70%, 2D, 45°", "BatteryChemistry=1\nBatteryLifePercent=70\n", 2, 1, 45},
    {L"50%, 3D, 90°", "BatteryChemistry=1\nBatteryLifePercent=50\n", 3, 1, 90},
    {L"21%, 模拟 simulated, 135°", "BatteryChemistry=1\nBatteryLifePercent=21\n", 4, 1, 135},
    {L"3%, 差分 differential 3D, 180°", "BatteryChemistry=1\nBatteryLifePercent=3\n", 3, 2, 180},
    {L"80% 外接电源 external power, 225°", "BatteryChemistry=1\nBatteryLifePercent=80\nACLineStatus=1\n", 3,
     1, 225},
    {L"电池未知 unknown battery, 270°", "BatteryChemistry=255\nBatteryLifePercent=50\n", 3, 1, 270},
    {L"锂电 Li-ion 100%, 315°", "BatteryChemistry=4\nBatteryLifePercent=100\n", 3, 1, 315},
    {L"锂电 70% 充电 charging, 340°", "BatteryChemistry=4\nBatteryLifePercent=70\nACLineStatus=1\n", 2, 1,
     340},
    {L"锂电 45% 充满 full (121), 20°",
     "BatteryChemistry=4\nBatteryLifePercent=45\nACLineStatus=1\nReserved1=121\n", 3, 2, 20},
    {L"锂电 30%, 无定位 no fix", "BatteryChemistry=4\nBatteryLifePercent=30\n", 1, 0, 0},
    {L"锂电 3%, 模拟 simulated, 100°", "BatteryChemistry=4\nBatteryLifePercent=3\n", 4, 1, 100},
    {L"锂电 电量未知 percent unknown", "BatteryChemistry=4\nBatteryLifePercent=255\n", 3, 1, 160},
    {L"其他 other, 电量未知 unknown", "BatteryChemistry=1\nBatteryLifePercent=255\nACLineStatus=1\n", 2, 1,
     200},
};
constexpr int kBarsPerPage = 7;

class StatusScreen : public GalleryScreen {
 public:
  StatusScreen(CUWnd* parent, int type) : GalleryScreen(parent, type, nullptr) {}

  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && w == VK_RETURN) {
      // Flips between 0 and 1, the only two pages.
      page_ ^= 1;
      Invalidate(1);
      return 1;
    }
    return GalleryScreen::MessageDispatch(m, w, l);
  }

 protected:
  // Shows seven states with a single bar object. For each one the gauge file and the fix are
  // changed, the device and the hub are made to read them, and the bar is painted at once, before
  // the next state replaces them. Painting outside the loop would show the last state only.
  void PaintOver(HDC dc) override {
    wchar_t title[64];
    std::swprintf(title, 64, L"状态栏 Status bar %d/2  回车 Enter", page_ + 1);
    TitleLine(dc, title);
    // Opening a file for writing does not create its folder. If the folder exists already the call
    // fails without effect, so the result is not looked at.
    CreateDirectory(L"\\Drivers", nullptr);
    CStatusBarCtrl bar;
    for (int i = 0; i < kBarsPerPage; ++i) {
      const BarState& s = kBars[page_ * kBarsPerPage + i];
      // One legend and bar take 42 pixels: the first legend starts at 26 and its bar at 41, the
      // last legend at 278 and its bar at 293.
      const int top = 26 + i * 42;
      Text(dc, s.legend, 12, RGB(40, 40, 60), RECT{4, top, 236, top + 15}, 0x01 | 0x04);
      WriteDeviceFile(kGauge, s.gauge);
      // The file alone changes nothing on the screen; this call makes the device object take in
      // the new state before the bar is drawn.
      CDeviceControl::Instance()->UpdatePowerStatus();
      g_fix.fixMode = s.mode;
      g_fix.fixQuality = s.quality;
      g_fix.course = s.course;
      CGpsDataHub::Instance()->Update();
      bar.ReSetRect(RECT{0, top + 15, 240, top + 15 + CStatusBarCtrl::kHeight});
      Session::PinClock();
      bar.Paint(dc);
    }
    // Other screens share g_fix, so the normal fix is put back after each paint. The gauge file
    // keeps the last sample until the session ends.
    DefaultFix();
    CGpsDataHub::Instance()->Update();
  }

 private:
  int page_ = 0;
};

// ---- 4: the navigation panel --------------------------------------------

class PanelScreen : public GalleryScreen {
 public:
  PanelScreen(CUWnd* parent, int type) : GalleryScreen(parent, type, nullptr) {}
  ~PanelScreen() override {
    // Done here because the panel is a member and goes once this body has ended; the container
    // must not refer to it any longer by then.
    DeleteControl(panel_.GetWidgetID());
    // The session object outlives this screen, and the screens opened next expect a running
    // navigation.
    g_session.navigating = true;
  }
  int Create(CWidget* owner, const RECT& rect) override {
    CBaseWnd::Create(owner, rect);
    panel_.Create(this, RECT{0, 26, 240, 86});
    panel_.SetStateVisable(1);
    AddControl(&panel_);
    // The screen opens in the idle state. The flag is set before Refresh so that the panel takes
    // in that state and not the running one.
    g_session.navigating = false;
    panel_.Refresh();
    return 1;
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && w == VK_RETURN) {
      // The panel takes in the new state only with Refresh; Invalidate then repaints it together
      // with the title, which shows the same flag.
      g_session.navigating = !g_session.navigating;
      panel_.Refresh();
      Invalidate(1);
      return 1;
    }
    return GalleryScreen::MessageDispatch(m, w, l);
  }

 protected:
  void PaintOver(HDC dc) override {
    TitleLine(dc,
              g_session.navigating ? L"导航面板 Panel: 导航中 navigating" : L"导航面板 Panel: 未导航 idle");
    Text(dc, L"回车 Enter: 开始/结束导航 start/stop", 12, RGB(40, 40, 60), RECT{4, 292, 236, 316},
         0x01 | 0x04);
  }

 private:
  CNaviInfoPanel panel_;
};

// ---- 5, 6: data fields of all kinds ----------------------------------------

class FieldsScreen : public GalleryScreen {
 public:
  // One class serves both types: the type chooses the title and the first kind, 0 or 12, and the
  // twelve fields then count on from there.
  FieldsScreen(CUWnd* parent, int type)
      : GalleryScreen(parent, type,
                      type == kFieldsAType ? L"数据栏 Data fields 0-11" : L"数据栏 Data fields 12-23"),
        first_(type == kFieldsAType ? 0 : 12) {}
  ~FieldsScreen() override {
    // The fields leave the container before the vector frees them, and they are out of it before
    // the background they show is released.
    for (auto& f : fields_) DeleteControl(f->GetWidgetID());
    if (back_) CReskeeper::Instance()->ReleaseBmp(kFieldBack);
  }
  int Create(CWidget* owner, const RECT& rect) override {
    CBaseWnd::Create(owner, rect);
    back_ = CReskeeper::Instance()->RequestBmp(kFieldBack);
    int kinds[CDataFieldCtrl::kKinds];
    // The fields get the full list of kinds and not just the one they show; SetKind then picks the
    // one for this place.
    for (int k = 0; k < CDataFieldCtrl::kKinds; ++k) kinds[k] = k;
    for (int i = 0; i < 12; ++i) {
      auto f = std::make_unique<CDataFieldCtrl>();
      const int col = i % 2, row = i / 2;
      // Two columns of 118 pixels and six rows 49 apart: field 5 has column 1 and row 2 and so
      // covers 120 to 238 by 124 to 172. The last row ends at 319, just inside the screen.
      f->Create(this, RECT{2 + col * 118, 26 + row * 49, 120 + col * 118, 74 + row * 49});
      f->SetTabOrder(row, col);
      // Without the resource pack there is no bitmap, and the fields are left without a background
      // image.
      if (back_) f->SetBackBMP(back_, nullptr);
      f->SetKindList(kinds, CDataFieldCtrl::kKinds);
      f->SetKind(first_ + i, false);
      f->SetStateVisable(1);
      f->SetStateEnable(1);
      // The container gets the plain pointer while fields_ keeps the ownership. This has to come
      // before the move, which empties f; the object itself stays where it is.
      AddControl(f.get());
      fields_.push_back(std::move(f));
    }
    return 1;
  }

 private:
  static constexpr int kFieldBack = 604;
  int first_;
  HBITMAP back_ = nullptr;
  std::vector<std::unique_ptr<CDataFieldCtrl>> fields_;
};

// ---- 7: the result list in modes 0-3 ---------------------------------------

class ResultScreen : public GalleryScreen {
 public:
  ResultScreen(CUWnd* parent, int type) : GalleryScreen(parent, type, nullptr) {}
  ~ResultScreen() override {
    DeleteControl(list_.GetWidgetID());
    CReskeeper* keeper = CReskeeper::Instance();
    // Releases by index and not by distinct id: 580 stands three times in kIds, was requested
    // three times and so is given back three times. Entries that got no bitmap are skipped.
    for (int i = 0; i < CResultListCtrl::BMP_COUNT; ++i)
      if (held_[i]) keeper->ReleaseBmp(kIds[i]);
  }
  int Create(CWidget* owner, const RECT& rect) override {
    CBaseWnd::Create(owner, rect);
    CReskeeper* keeper = CReskeeper::Instance();
    for (int i = 0; i < CResultListCtrl::BMP_COUNT; ++i) {
      // The position in kIds is the list's own Bitmap number, so the ids must stay in the order of
      // that enumeration.
      held_[i] = keeper->RequestBmp(kIds[i]);
      list_.SetBitmap(static_cast<CResultListCtrl::Bitmap>(i), held_[i]);
    }
    static const wchar_t* const kPlaces[] = {L"Vaduz 市政厅", L"Schaan 车站", L"Triesen 教堂",
                                             L"Balzers 城堡", L"Eschen 学校", L"Mauren 广场",
                                             L"Ruggell 湿地", L"Gamprin 山顶"};
    for (int i = 0; i < 20; ++i) {
      auto* row = new CResultRow();
      wchar_t t[64];
      // Twenty rows use eight names in turn, so row 9 starts again with the first one. The number
      // in front keeps the rows apart.
      std::swprintf(t, 64, L"%d %ls", i + 1, kPlaces[i % 8]);
      row->text[0] = t;
      row->text[1] = L"Städtle 12, 9490 Vaduz, 列支敦士登 Liechtenstein";
      // The distances grow by 0.7: the fourth row, i = 3, shows 2.5 km.
      std::swprintf(t, 64, L"%.1f km", 0.4 + 0.7 * i);
      row->text[2] = t;
      row->text[3] = i % 2 ? L"东北 NE" : L"西南 SW";
      row->text[4] = L"电话 Tel. +423 236 60 00";
      list_.AddRow(row);
    }
    list_.SetDone(1);
    list_.Create(this, RECT{0, 26, 240, 320});
    list_.SetStateVisable(1);
    list_.SetStateEnable(1);
    list_.SetStorFocus(1);
    AddControl(&list_);
    SetActiveControl(&list_, 0);
    return 1;
  }
  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_KEYUP && w == 'M') {
      // Runs through 0, 1, 2, 3 and back to 0. The list and the title line both take the mode from
      // mode_.
      mode_ = (mode_ + 1) % 4;
      list_.SetMode(mode_);
      Invalidate(1);
      return 1;
    }
    return GalleryScreen::MessageDispatch(m, w, l);
  }

 protected:
  void PaintOver(HDC dc) override {
    wchar_t title[64];
    std::swprintf(title, 64, L"结果列表 Result list, mode %d  M", mode_);
    TitleLine(dc, title);
  }

 private:
  static constexpr int kIds[CResultListCtrl::BMP_COUNT] = {586, 580, 580, 580, 574, 564, 581};
  CResultListCtrl list_;
  HBITMAP held_[CResultListCtrl::BMP_COUNT] = {};
  int mode_ = 0;
};

// ---- 8: a popup list with a disabled row -----------------------------------

class PopupScreen : public GalleryScreen {
 public:
  PopupScreen(CUWnd* parent, int type) : GalleryScreen(parent, type, L"弹出列表 Popup list") {}
  ~PopupScreen() override {
    // The popup is a member, so it has to leave the container before it is destroyed; its bitmaps
    // are given back after that.
    DeleteControl(popup_.GetWidgetID());
    CReskeeper* keeper = CReskeeper::Instance();
    for (int i = 0; i < CPopupListCtrl::BMP_COUNT; ++i)
      if (held_[i]) keeper->ReleaseBmp(kIds[i]);
  }
  int Create(CWidget* owner, const RECT& rect) override {
    CBaseWnd::Create(owner, rect);
    CReskeeper* keeper = CReskeeper::Instance();
    for (int i = 0; i < CPopupListCtrl::BMP_COUNT; ++i) {
      held_[i] = keeper->RequestBmp(kIds[i]);
      popup_.SetBitmap(static_cast<CPopupListCtrl::Bitmap>(i), held_[i]);
    }
    popup_.Create(this, RECT{0, 0, 240, 320});
    PopupRow rows[10];
    static const wchar_t* const kTexts[10] = {
        L"导航到 Navigate", L"查看 Show",   L"编辑 Edit",       L"删除 Delete", L"排序 Sort",
        L"全部 All",        L"最近 Recent", L"收藏 Favourites", L"导出 Export", L"帮助 Help"};
    for (int i = 0; i < 10; ++i) {
      rows[i].text = kTexts[i];
      rows[i].value1 = i;
      // Index 2 is the third row, the one the line of text in PaintOver speaks of; move both
      // together.
      rows[i].disabled = i == 2;  // editing is not offered here
    }
    popup_.SetItems(10, rows, 320);
    AddControl(&popup_);
    // Shown last, when the rows, the bitmaps and the place in the container are ready.
    popup_.Show(true);
    return 1;
  }
  int OnNotify(TNotifyMessage* msg) override {
    if (msg && msg->code == NM_LIST_CHOSEN) {
      // The rows carry their own index in value1, so index and value are the same number here. It
      // counts from zero; PaintOver adds one for display.
      chosen_ = static_cast<int>(msg->p1);
      Invalidate(1);
      return 1;
    }
    return GalleryScreen::OnNotify(msg);
  }

 protected:
  void PaintOver(HDC dc) override {
    Text(dc, L"第三行不可用 row 3 is disabled", 12, RGB(40, 40, 60), RECT{4, 26, 236, 44}, 0x01 | 0x04);
    wchar_t t[64];
    if (chosen_ >= 0)
      std::swprintf(t, 64, L"选择 chosen: %d", chosen_ + 1);
    else
      std::swprintf(t, 64, L"上下 回车 Up, Down, Enter");
    Text(dc, t, 12, RGB(40, 40, 60), RECT{4, 296, 236, 316}, 0x01 | 0x04);
  }

 private:
  static constexpr int kIds[CPopupListCtrl::BMP_COUNT] = {586, 548, 581, 580, 574, 564};
  CPopupListCtrl popup_;
  HBITMAP held_[CPopupListCtrl::BMP_COUNT] = {};
  // Minus one means that nothing has been chosen yet, and PaintOver then shows the keys instead.
  int chosen_ = -1;
};

// ---- 9, 0: unit inputs -----------------------------------------------------

struct UnitRow {
  const wchar_t* label;
  int kind;
  // With -1 the loop in CreateUnits makes no change, so a setting made for an earlier row stays in
  // force: the time row is still loaded with height 1.
  int height, distance;  // unit settings while loading (-1: as they are)
  double value;
};

const UnitRow kUnitRows[] = {
    {L"长度 length, m", UNIT_LENGTH, 0, -1, 1234.5},
    {L"长度 length, ft", UNIT_LENGTH, 1, -1, 1234.5},
    {L"时间 time", UNIT_TIME, -1, -1, 3600},
    {L"距离 distance, 0", UNIT_DISTANCE, -1, 0, 12500},
    {L"距离 distance, 1", UNIT_DISTANCE, -1, 1, 12500},
    {L"距离 distance, 2", UNIT_DISTANCE, -1, 2, 12500},
    {L"距离 distance, 7?", UNIT_DISTANCE, -1, 7, 12500},
    {L"速度 speed, 0", UNIT_SPEED, -1, 0, 45.5},
    {L"速度 speed, 1", UNIT_SPEED, -1, 1, 45.5},
    {L"速度 speed, 2", UNIT_SPEED, -1, 2, 45.5},
    {L"角度 angle", UNIT_ANGLE, -1, -1, 123.4},
    {L"面积 area, m2", UNIT_AREA, 0, -1, 2500},
    {L"面积 area, ft2", UNIT_AREA, 1, -1, 2500},
};

struct CoordRow {
  const wchar_t* label;
  // Set before the field is filled, so the three rows show the same position in three notations.
  int angle;  // the coordinate angle unit
};
const CoordRow kCoordRows[] = {{L"度 degrees", 0}, {L"度分 deg min", 1}, {L"度分秒 d m s", 2}};

void StyleField(CUnitDecimalInput& f) {
  f.SetStyle(STYLE_FONT_SIZE, 13);
  f.SetStyle(STYLE_TEXT_FLAGS, 0x05);
  f.SetStyle(STYLE_DEC_MARGIN_Y, 1);
  f.SetStyle(STYLE_FILL_COLOR, RGB(255, 255, 255));
  f.SetStyle(STYLE_TEXT_COLOR_ACTIVE, RGB(0, 0, 0));
}

class UnitsScreen : public GalleryScreen {
 public:
  UnitsScreen(CUWnd* parent, int type)
      : GalleryScreen(parent, type,
                      type == kUnitsType ? L"单位输入 Unit inputs" : L"坐标输入 Coordinate inputs") {}
  ~UnitsScreen() override {
    // Takes the fields out of the container while fields_ still owns them; the vector frees them
    // afterwards.
    for (auto& f : fields_) DeleteControl(f->GetWidgetID());
  }
  int Create(CWidget* owner, const RECT& rect) override {
    CBaseWnd::Create(owner, rect);
    // The same class is registered for both types, and the type alone decides which set of fields
    // is built.
    if (GetWndType() == kUnitsType)
      CreateUnits();
    else
      CreateCoords();
    return 1;
  }

 protected:
  void PaintOver(HDC dc) override {
    // labels_ and rows_ run in parallel: Add appends to both, so one index serves for the text and
    // its place.
    for (size_t i = 0; i < labels_.size(); ++i)
      Text(dc, labels_[i].c_str(), 12, RGB(40, 40, 60), rows_[i], 0x01 | 0x04);
  }

 private:
  void Add(std::unique_ptr<CUnitDecimalInput> f, const wchar_t* label, RECT field, RECT labelRect) {
    f->Create(this, field);
    // The number of fields so far is the tab row, so the focus goes through them in the order of
    // the tables. It must be read before push_back, or the first field would get 1.
    f->SetTabOrder(static_cast<int>(fields_.size()), 0);
    f->SetStateVisable(1);
    f->SetStateEnable(1);
    AddControl(f.get());
    fields_.push_back(std::move(f));
    labels_.push_back(label);
    rows_.push_back(labelRect);
  }

  void CreateUnits() {
    // These two put the user's settings back when the function returns. The fields stay on the
    // screen after that, so each has to be given its value while the setting for its row is in
    // force.
    Kept<enUnitHeight> height(&CControlCenter::GetUnitHeight, &CControlCenter::SetUnitHeight);
    Kept<enUnitDisSpeed> distance(&CControlCenter::GetUnitDisSpeed, &CControlCenter::SetUnitDisSpeed);
    int top = 27;
    for (const UnitRow& r : kUnitRows) {
      // The units are set before SetValue, because the field is loaded under the settings of that
      // moment.
      if (r.height >= 0) height.Set(r.height);
      if (r.distance >= 0) distance.Set(r.distance);
      auto f = std::make_unique<CUnitDecimalInput>();
      StyleField(*f);
      f->SetValue(r.value, r.kind);
      Add(std::move(f), r.label, RECT{112, top, 236, top + 20}, RECT{4, top, 110, top + 20});
      // Thirteen rows of 22 pixels start at 27; the last one is at 291 and ends at 311.
      top += 22;
    }
  }

  void CreateCoords() {
    Kept<enCordinateType> type(&CControlCenter::GetCordinateType, &CControlCenter::SetCordinateType);
    Kept<enUnitAngle> angle(&CControlCenter::GetCordinateUnit, &CControlCenter::SetCordinateUnit);
    // The coordinate type is fixed for the three rows, so that they differ in the angle unit only.
    // Both settings return to their old values at the end.
    type.Set(0);
    int top = 30;
    for (const CoordRow& r : kCoordRows) {
      angle.Set(r.angle);
      auto f = std::make_unique<CUnitDecimalInput>();
      StyleField(*f);
      // Longitude goes first and latitude second, both from the demonstration fix.
      double pair[2] = {g_fix.longitude, g_fix.latitude};
      f->SetCoordInputs(pair, 2, UNIT_COORD);
      Add(std::move(f), r.label, RECT{100, top, 236, top + 40}, RECT{4, top, 98, top + 40});
      top += 48;
    }
  }

  std::vector<std::unique_ptr<CUnitDecimalInput>> fields_;
  std::vector<std::wstring> labels_;
  std::vector<RECT> rows_;
};

// ---- The index -------------------------------------------------------------

struct Entry {
  // Compared directly with the wParam of WM_KEYUP. Virtual key codes of digits and letters equal
  // the characters '0' to '9' and 'A' to 'Z', so letters must be capitals here.
  WPARAM key;
  const wchar_t* text;
  int type;  // the screen it opens, 0 for an action
};
// One table drives both the drawn list and the keys. A new screen needs only a line here and a
// registration; a new action also needs its own branch in MessageDispatch, since an action other
// than B starts the slow operation.
const Entry kEntries[] = {
    {'1', L"1  主菜单 Main menu", kMainMenuType},
    {'2', L"2  图标选择 Icon picker", kIconPickType},
    {'3', L"3  状态栏 Status bar", kStatusType},
    {'4', L"4  导航面板 Navigation panel", kPanelType},
    {'5', L"5  数据栏 Data fields 0-11", kFieldsAType},
    {'6', L"6  数据栏 Data fields 12-23", kFieldsBType},
    {'7', L"7  结果列表 Result list", kResultType},
    {'8', L"8  弹出列表 Popup list", kPopupType},
    {'9', L"9  单位输入 Unit inputs", kUnitsType},
    {'0', L"0  坐标输入 Coordinate inputs", kCoordsType},
    {'B', L"B  背光 Backlight overlay", 0},
    {'W', L"W  忙 Busy: slow operation", 0},
};

class IndexScreen : public GalleryScreen {
 public:
  IndexScreen(CUWnd* parent, int type) : GalleryScreen(parent, type, L"外壳控件 Shell controls  F3") {}
  // The worker uses this object's lock and flag, so it must have ended before they go. Destroying
  // a std::thread that is still joinable would also end the program.
  ~IndexScreen() override { EndWork(); }

  int MessageDispatch(UINT m, WPARAM w, LPARAM l) override {
    // Arrives when the worker has waited its full time. Joining is left to this thread, because a
    // thread cannot join itself.
    if (m == kWorkDone) {
      EndWork();
      Invalidate(1);
      return 1;
    }
    if (m != WM_KEYUP) return GalleryScreen::MessageDispatch(m, w, l);
    for (const Entry& e : kEntries) {
      if (e.key != w) continue;
      if (e.type) {
        // Without a manager nothing opens, but the key still counts as handled.
        if (CWndMng* mng = Manager()) mng->ShowWnd(e.type, this, true);
      } else if (w == 'B') {
        Backlight();
      } else {
        StartWork();
      }
      return 1;
    }
    return GalleryScreen::MessageDispatch(m, w, l);
  }

 protected:
  void PaintOver(HDC dc) override {
    int y = 32;
    for (const Entry& e : kEntries) {
      Text(dc, e.text, 14, RGB(30, 40, 60), RECT{12, y, 236, y + 22}, 0x01 | 0x04);
      y += 23;
    }
  }

 private:
  // The overlay from level 2; the level and the driver are put back after.
  static void Backlight() {
    CControlCenter* settings = CControlCenter::Instance();
    // The value to put back if the call below does not supply one.
    int level = 7;
    settings->GetBacklightLevel(level);
    ShowBacklightOverlay(2);
    // The level is kept in two places, the settings and the driver, so both are set again.
    settings->SetBacklightLevel(level);
    CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(level));
  }

  // A slow operation: the worker waits its time out (or the screen's end),
  // stops the animation from its own thread and tells the frame.  The
  // clock runs meanwhile, so that a key script's waits last as long as the
  // operation does; this screen shows no clock.
  void StartWork() {
    // A second W while the work runs is ignored. The thread stays joinable until EndWork joins it,
    // so this also holds between the worker's end and the arrival of its message.
    if (worker_.joinable()) return;
    platform::clock::SetManual(false);
    IUMainFrame* frame = GetMainFrame();
    SetBusyAnimationPeriod(g_busyPeriod);
    // No worker exists at this point, so the flag needs no lock; it must be cleared before the
    // thread starts, or a cancelled earlier run would end the new one at once.
    cancel_ = false;
    // The frame is fetched on this thread and captured by value, so the worker does not have to
    // look it up.
    worker_ = std::thread([this, frame] {
      std::unique_lock<std::mutex> lock(lock_);
      // The condition guards against chance wake-ups, and a cancel set before the wait begins is
      // noticed at once instead of being lost.
      cv_.wait_for(lock, std::chrono::milliseconds(g_workMs), [this] { return cancel_; });
      // Copied while the lock is held; the lock is then given up, so that it is not held during
      // the calls below.
      const bool cancelled = cancel_;
      lock.unlock();
      StopBusyAnimation();
      // A cancelled worker posts nothing, because EndWork is then already waiting for it.
      if (!cancelled) frame->PostUMessage(kWorkDone, 0, 0);
    });
    StartBusyAnimation(0, 0);
  }

  // Used both for a finished worker and for one still waiting; without a worker it does nothing.
  // The steps are ordered: set the flag, wake the worker, join it, and only then pin the clock
  // again.
  void EndWork() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Set in a scope of its own, so that the lock is free before the join. Holding it there
      // would deadlock, as the worker needs it to return from its wait.
      cancel_ = true;
    }
    cv_.notify_all();
    worker_.join();
    // Repeats the worker's own stop; it matters when the work is so short that the worker stopped
    // the animation before StartWork had started it.
    StopBusyAnimation();
    SetBusyAnimationPeriod(0);
    // Undoes the running clock from StartWork, so that other screens show the demonstration's time
    // again.
    platform::clock::SetManual(true);
    Session::PinClock();
  }

  std::thread worker_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool cancel_ = false;
};

template <typename T>
CBaseWnd* Make(CUWnd* parent, int type) {
  // Gives each screen class a plain function with the same signature, which RegisterWndCreator can
  // take by address. The new screen is handed to the caller.
  return new T(parent, type);
}

}  // namespace

// Has to run before the first screen is opened by its type. Two classes are registered twice and
// read their type to know which variant to build.
void Register() {
  RegisterWndCreator(kIndexType, &Make<IndexScreen>);
  RegisterWndCreator(kMainMenuType, &Make<MainMenuScreen>);
  RegisterWndCreator(kIconPickType, &Make<IconPickScreen>);
  RegisterWndCreator(kStatusType, &Make<StatusScreen>);
  RegisterWndCreator(kPanelType, &Make<PanelScreen>);
  RegisterWndCreator(kFieldsAType, &Make<FieldsScreen>);
  RegisterWndCreator(kFieldsBType, &Make<FieldsScreen>);
  RegisterWndCreator(kResultType, &Make<ResultScreen>);
  RegisterWndCreator(kPopupType, &Make<PopupScreen>);
  RegisterWndCreator(kUnitsType, &Make<UnitsScreen>);
  RegisterWndCreator(kCoordsType, &Make<UnitsScreen>);
}

// Takes effect with the next start of the work; an animation already running keeps its period.
void SetBusyPeriod(DWORD ms) { g_busyPeriod = ms; }
// Zero chooses the default of 4000 ms, so this call cannot ask for work of no length.
void SetBusyWork(DWORD ms) { g_workMs = ms ? ms : kWorkMs; }

}  // namespace shellcontrols
