/*
 * CSysMonitor_test.cpp — the system monitor on the simulated drivers, one
 * table of scenarios written as short scripts: dimming and waking, the
 * screen switched off (never while navigating), the question after an
 * unplug answered Yes, No or by time-out, the low-battery warnings with
 * their beeps while the box is up, the power-off at 0 %, the GNSS alarms.
 * The message box is a fake that, like the real one, keeps passing ticks
 * to the monitor while it is up and only renews itself when asked again.
 */
#include "CSysMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CStatData.h"
#include "CTrackMan.h"
#include "Messagebox.h"
#include "ShellTestSupport.h"
#include "platform/Cp936.h"

namespace {

// What one call of the message box was given, kept so that a script can check the count and the
// last text.
struct Box {
  std::wstring title, text;
  int buttons, seconds;
};

// The state shared by the fakes and the script commands. SetUp assigns a fresh World, so what the
// fakes counted in one row does not reach the next.
struct World {
  std::vector<Box> boxes;
  std::vector<std::pair<UINT, LPARAM>> posts;
  // Calls that came while a box was already up; they are not added to boxes.
  int renewals = 0;
  int depth = 0, maxDepth = 0;
  // Not used up by a box: the value holds for later boxes too until the script changes it, which
  // is why two boxes with nested 10 make 20 beeps.
  int nestedTicks = 0;  // ticks the next box passes on before it is answered
  int answer = MB_BUTTON_OK;
  bool navigating = false;
  GPSInfo fix{};
} g;

// One application tick. The legends and scripts agree on half a second a tick: 15 s are 30 ticks.
void Tick() { CSysMonitor::Instance()->OnMessage(UM_TIMER, 0, UM_APP_TICK_ID); }

// Stands in for a modal box. The first call records itself and runs ticks before it answers; a
// call made from within those ticks just counts as a renewal and returns 0.
int FakeBox(const std::wstring& title, const std::wstring& text, int buttons, int seconds) {
  if (g.depth > 0) {
    ++g.renewals;
    return 0;
  }
  g.boxes.push_back({title, text, buttons, seconds});
  ++g.depth;
  g.maxDepth = std::max(g.maxDepth, g.depth);
  // These ticks re-enter the monitor from inside its own tick and count towards its intervals: 1 +
  // 10 nested + 49 + 1 makes 61, just as 1 + 59 + 1 does without nesting, and the second warning
  // comes at the same point.
  for (int i = 0, n = g.nestedTicks; i < n; ++i) Tick();
  --g.depth;
  return g.answer;
}

// Keeps the message in a list instead of the window's queue, so a power-off can be counted without
// ending anything.
void FakePost(UINT m, WPARAM, LPARAM l) { g.posts.push_back({m, l}); }

int FakeRead(GPSInfo& info) {
  info = g.fix;
  return 1;
}
// Lies outside World, so SetUp does not reset it; a test that changes it has to put 1 back.
int g_mask = 1;
int FakeMask() { return g_mask; }
std::vector<int> g_setMasks;
int RecordMask(int mask) {
  g_setMasks.push_back(mask);
  return 1;
}

// Reads the flag at the time of the call, so the script's navi command takes effect without
// setting the session again.
struct Session : INaviSession {
  bool IsStarted() override { return g.navigating; }
  int GetState() override { return g.navigating ? 1 : 0; }
} g_session;

class SysMonitorTest : public shelltest::ShellTest {
 protected:
  // The simulated driver files and the first battery reading are in place before a test sends the
  // monitor its first message. The start is level 7, 80 %, no external power.
  void SetUp() override {
    ShellTest::SetUp();
    g = World();
    device_.Put("Drivers/BKL1.txt", "Level=7\n");
    device_.Put("Drivers/KBD1.txt", "KeyClick=0\n");
    Battery(80, 0, 1);
    CSysMonitor::SetMessageBox(&FakeBox);
    CSysMonitor::SetPoster(&FakePost);
    CGpsDataHub::SetReceiver(&FakeRead, &FakeMask);
    CBaseWnd::SetNaviSession(&g_session);
  }
  // The monitor is released first, while the fakes and the objects it works with are still there.
  void TearDown() override {
    CSysMonitor::Release();
    CSysMonitor::SetMessageBox(nullptr);
    CSysMonitor::SetPoster(nullptr);
    CBaseWnd::SetNaviSession(nullptr);
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    CTrackMan::ReleaseInstance();
    CStatData::ReleaseInstance();
    CDeviceControl::ReleaseInstance();
    // The flag outlives a single test, so it is cleared here for the next one.
    CMessagebox::SetMessageBoxPopupingState(0);
    ShellTest::TearDown();
  }
  // Writes the whole state file and has it read at once, so the new values are known before the
  // next tick.
  void Battery(int percent, int ac, int chemistry) {
    device_.Put("Drivers/BAT1.txt", "BatteryLifePercent=" + std::to_string(percent) +
                                        "\nACLineStatus=" + std::to_string(ac) +
                                        "\nBatteryChemistry=" + std::to_string(chemistry) + "\n");
    CDeviceControl::Instance()->UpdatePowerStatus();
  }
  int Level() {
    // The screen level is read from the driver's file, so the test sees what reached the driver. A
    // file without the entry gives -1, which no script expects.
    const std::string s = device_.Read("Drivers/BKL1.txt");
    const size_t at = s.find("Level=");
    return at == std::string::npos ? -1 : std::stoi(s.substr(at + 6));
  }
  // Counts over the whole request log, so the numbers in a script are totals since the row began.
  // rfind with position 0 is a test for the beginning of the line.
  int Beeps() {
    std::istringstream log(device_.Read("Drivers/requests.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.rfind("BKL1 0x220010", 0) == 0;
    return n;
  }
  int PowerOffs() {
    int n = 0;
    for (const auto& p : g.posts) n += p.first == UM_EXIT_PROGRAM && p.second == 0;
    return n;
  }

  // Runs a script, one command a line:
  //   tick N | down | up (the monitor's answer is checked: down! / up! mean
  //   consumed) | bat P AC CHEM | fix MODE | nested N | answer yes|no|ok|cancel
  //   | navi 0|1 | expect level|beeps|boxes|offs|renewals N | text TEXT
  void Run(const char* script) {
    // Words are split at any white space, so the scripts may put many commands on one line. The
    // step number in a failure is the position of the command in the script.
    std::istringstream in(script);
    int line = 0;
    for (std::string cmd; in >> cmd;) {
      ++line;
      SCOPED_TRACE("step " + std::to_string(line) + ": " + cmd);
      if (cmd == "tick") {
        int n;
        in >> n;
        for (int i = 0; i < n; ++i) Tick();
      } else if (cmd == "down" || cmd == "down!" || cmd == "up" || cmd == "up!") {
        const UINT m = cmd[0] == 'd' ? WM_KEYDOWN : WM_KEYUP;
        EXPECT_EQ(CSysMonitor::Instance()->OnMessage(m, VK_RETURN, 0), cmd.back() == '!' ? 1 : 0);
      } else if (cmd == "bat") {
        int p, ac, chem;
        in >> p >> ac >> chem;
        Battery(p, ac, chem);
      } else if (cmd == "fix") {
        int mode;
        in >> mode;
        // Starts from a cleared record, so nothing stays from the fix before. Modes above 1 get
        // quality 1, and the message's first parameter 0 reports a fix, as opposed to the 1 of a
        // configuration report.
        GPSClear(g.fix);
        g.fix.fixMode = mode;
        g.fix.fixQuality = mode > 1 ? 1 : 0;
        g.fix.latitude = 47;
        g.fix.longitude = 9;
        CSysMonitor::Instance()->OnMessage(UM_GPS_FIX, 0, 0);
      } else if (cmd == "nested") {
        in >> g.nestedTicks;
      } else if (cmd == "answer") {
        std::string a;
        in >> a;
        // Any other word gives the cancel button, which the scenarios also use for a box that
        // timed out.
        g.answer = a == "yes" ? MB_BUTTON_YES : a == "no" ? MB_BUTTON_NO : a == "ok" ? MB_BUTTON_OK : MB_BUTTON_CANCEL;
      } else if (cmd == "navi") {
        int on;
        in >> on;
        g.navigating = on != 0;
      } else if (cmd == "expect") {
        std::string what;
        int n;
        in >> what >> n;
        // An unknown name gives -99, so a misspelt expectation fails instead of passing unnoticed.
        const int got = what == "level"    ? Level()
                        : what == "beeps"  ? Beeps()
                        : what == "boxes"  ? static_cast<int>(g.boxes.size())
                        : what == "offs"   ? PowerOffs()
                        : what == "renewals" ? g.renewals
                                             : -99;
        EXPECT_EQ(got, n) << what;
      } else if (cmd == "text") {
        // The text is read up to the next white space, so an expected text must not contain any.
        // The check for an empty list comes first because back() on one is undefined.
        std::string text;
        in >> text;
        ASSERT_FALSE(g.boxes.empty());
        EXPECT_EQ(g.boxes.back().text, platform::Utf8ToWide(text));
      } else {
        FAIL() << "unknown command " << cmd;
      }
    }
  }
};

TEST_F(SysMonitorTest, Scenarios) {
  // The settings function runs on the defaults before the script starts. In the 8 % rows the
  // intervals are 60 ticks, 30 s, and the unanswered box beeps 180 times, which is 90 s.
  const struct Row {
    const char* legend;
    std::function<void(CControlCenter&)> settings;
    const char* script;
  } rows[] = {
      {"15 s without a key dims to 1; the first key only wakes; the level returns on the next tick",
       [](CControlCenter& s) { s.SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1)); },
       "tick 1 expect level 7 tick 28 expect level 7 tick 1 expect level 1 "
       "down! up! expect level 1 tick 1 expect level 7 down up tick 29 expect level 7 tick 1 expect level 1"},
      {"below 60 % the ceiling is 3, also after waking",
       [](CControlCenter& s) { s.SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1)); },
       "bat 40 0 1 tick 1 expect level 3 tick 29 expect level 1 down! up! tick 1 expect level 3"},
      {"on external power the screen never dims",
       [](CControlCenter& s) { s.SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1)); },
       "bat 40 1 1 tick 200 expect level 7 down up expect level 7"},
      {"backlight time-out 0: never dims",
       [](CControlCenter&) {}, "tick 500 expect level 7"},
      {"screen-off 60 s after the dimming",
       [](CControlCenter& s) {
         // Value 1 dims after 30 ticks; value 1 of the screen-off setting adds 120 more. The
         // script therefore still sees level 1 after 30 + 119 ticks and level 0 on the next.
         s.SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1));
         s.SetDisplayScreenOff(static_cast<enDisplayScreenOff>(1));
       },
       "tick 30 expect level 1 tick 119 expect level 1 tick 1 expect level 0 tick 20 expect level 0 "
       "down! up! tick 1 expect level 7"},
      {"never off while navigating",
       [](CControlCenter& s) {
         // The same settings would switch the screen off after 150 ticks; 400 ticks with
         // navigation running leave it dimmed at 1.
         s.SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1));
         s.SetDisplayScreenOff(static_cast<enDisplayScreenOff>(1));
       },
       "navi 1 tick 400 expect level 1"},
      {"unplugged: beep and the question; Yes powers off",
       [](CControlCenter&) {},
       "bat 80 1 1 tick 2 expect boxes 0 bat 80 0 1 answer yes tick 2 expect beeps 1 expect boxes 1 "
       "text 外部电源断开，是否关闭设备? expect offs 1"},
      {"No and the time-out keep running; one report per loss",
       [](CControlCenter&) {},
       "bat 80 1 1 tick 2 bat 80 0 1 answer no tick 2 expect boxes 1 expect offs 0 tick 20 expect boxes 1 "
       "bat 80 1 1 tick 2 bat 80 0 1 answer cancel tick 2 expect boxes 2 expect offs 0 expect beeps 2"},
      {"power-loss setting 1: a beep, no question",
       [](CControlCenter& s) { s.SetSystemExternPowerLose(static_cast<enSystemExternPowerLose>(1)); },
       "bat 80 1 1 tick 2 bat 80 0 1 tick 2 expect beeps 1 expect boxes 0"},
      {"8 %: warnings at once, after 30 s and 60 s, answered at once: no beeps",
       [](CControlCenter&) {},
       "bat 8 0 1 tick 1 expect boxes 1 text 电池电量低，请及时更换电池，以保证设备可以正常工作 tick 59 expect boxes 1 "
       "tick 1 expect boxes 2 tick 60 expect boxes 3 tick 200 expect boxes 3 expect beeps 0"},
      {"8 %: a box up for 10 ticks beeps on each; ticks keep counting inside it",
       [](CControlCenter&) {},
       "nested 10 bat 8 0 1 tick 1 expect beeps 10 expect boxes 1 tick 49 expect boxes 1 tick 1 expect boxes 2 "
       "expect beeps 20"},
      {"8 %: a box never answered renews twice, beeps until 90 s",
       [](CControlCenter&) {},
       "nested 400 bat 8 0 1 tick 1 expect boxes 1 expect renewals 2 expect beeps 180"},
      {"no power sound: no beeps",
       [](CControlCenter& s) { s.SetSoundPower(enOFF); },
       "nested 10 bat 8 0 1 tick 1 expect beeps 0"},
      {"0 % lithium-ion: power-off after more than 30 s",
       [](CControlCenter&) {},
       "bat 0 0 4 tick 61 expect offs 0 tick 1 expect offs 1"},
      {"0 % on external power: never",
       [](CControlCenter&) {}, "bat 0 1 4 tick 200 expect offs 0 expect boxes 0"},
      {"0 % of another chemistry: warnings only",
       [](CControlCenter&) {}, "bat 0 0 1 tick 200 expect offs 0 expect boxes 3"},
      {"GNSS alarms with the poor-signal alarm off: 2-D remembered, 3-D announced",
       [](CControlCenter& s) {
         // The general alarm switch has to be on for the others to count: the last row turns on
         // just SetAlarmGPSOK and expects no box.
         s.SetAlarmGPS(enON);
         s.SetAlarmGPSNO(enON);
         s.SetAlarmGPSOK(enON);
       },
       "tick 4 expect boxes 0 fix 2 tick 2 expect boxes 0 fix 3 tick 2 expect boxes 1 text 已经定位 expect beeps 1 "
       "tick 10 expect boxes 1 fix 1 tick 2 expect boxes 2 text 未定位"},
      {"GNSS alarms off: nothing",
       [](CControlCenter& s) { s.SetAlarmGPSOK(enON); }, "fix 3 tick 4 expect boxes 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Each row starts from the default settings and an empty driver log.
    TearDown();
    // Done between TearDown and SetUp, so that settings stored by the row before are not loaded
    // again. The SetUp that follows also balances the framework's own TearDown after the last row.
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData/Config"));
    // Beeps counts the whole log, so the requests of the row before have to go.
    std::filesystem::remove(device_.Host("Drivers/requests.log"));
    SetUp();
    r.settings(Settings());
    Run(r.script);
    EXPECT_LE(g.maxDepth, 1) << "one box at a time";
  }
}

TEST_F(SysMonitorTest, AMessageBoxJustRaisedResetsTheDimming) {
  Settings().SetDisplayBacklightTime(static_cast<enDisplayBacklightTime>(1));
  Run("tick 30 expect level 1");
  // With this flag set the key press passes through unconsumed, whereas the same press on a dimmed
  // screen is swallowed in the first scenario. The next tick restores level 7, and the flag is
  // back at 0 afterwards.
  CMessagebox::SetMessageBoxPopupingState(1);
  Run("down tick 1 expect level 7");
  EXPECT_EQ(CMessagebox::IsMessageBoxPopuping(), 0);
}

TEST_F(SysMonitorTest, ReceiverConfigurationReports) {
  // The first report of a run: the configured mode wins (4 and 5 become 0);
  // later reports: the receiver's mode is stored.
  const struct {
    // The rows fit these pairs of mode and mask: 0 and 3, 1 and 5, 2 and 1, 3 and 2. A mask is
    // sent when the configured mode needs another one than the receiver reports. In later reports
    // the masks 0 and 4, which match none of these modes, are stored as 5.
    const char* legend;
    int configured, mask;
    int storedAfterFirst;
    std::vector<int> sent;  // masks sent to the receiver
    int laterMask, storedAfterLater;
  } cases[] = {
      {"GPS configured, GPS only: nothing sent", 2, 1, 2, {}, 3, 0},
      {"GPS+BeiDou configured, GPS only: the receiver set to 3", 0, 1, 0, {3}, 5, 1},
      {"BeiDou configured, GPS+GLONASS: 2", 3, 5, 3, {2}, 2, 3},
      {"GPS+GLONASS configured, BeiDou only: 5", 1, 2, 1, {5}, 0, 5},
      {"simulation configured: reset to 0 first", 4, 3, 0, {}, 1, 2},
      {"receiver off configured: reset to 0, then set", 5, 1, 0, {3}, 4, 5},
  };
  CSysMonitor::SetReceiverConfig(&RecordMask);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // A new monitor makes the report that follows count as the first of a run, so each case starts
    // from its configured mode.
    CSysMonitor::Release();
    g_setMasks.clear();
    Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(c.configured));
    g_mask = c.mask;
    // A first parameter of 1 marks a configuration report; the mask itself comes from FakeMask, so
    // g_mask must be set before this.
    CSysMonitor::Instance()->OnMessage(UM_GPS_FIX, 1, 0);
    enSystemGPSMode mode{};
    Settings().GetSystemGPSMode(mode);
    EXPECT_EQ(static_cast<int>(mode), c.storedAfterFirst);
    EXPECT_EQ(g_setMasks, c.sent);
    g_mask = c.laterMask;
    CSysMonitor::Instance()->OnMessage(UM_GPS_FIX, 1, 0);
    Settings().GetSystemGPSMode(mode);
    EXPECT_EQ(static_cast<int>(mode), c.storedAfterLater) << "a later report: the receiver wins";
    // Comparing with the same list shows that the later report sent nothing more to the receiver.
    EXPECT_EQ(g_setMasks, c.sent);
  }
  // TearDown resets neither the configuration function nor the mask, so the test does it itself.
  CSysMonitor::SetReceiverConfig(nullptr);
  g_mask = 1;
}

}  // namespace
