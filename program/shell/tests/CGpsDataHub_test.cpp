/*
 * CGpsDataHub_test.cpp — the GNSS data hub driven with receiver records on
 * the manual clock: the fix state, the clock settings (first date, first
 * satellite date, acquisition and minute check, reacquisition, the periodic
 * setting, damaged dates), the compass switch, the barometric altitude, the
 * system mask, the start position and the observers; and a recorded drive
 * through the receiver library on a pseudo-terminal.
 */
#include "CGpsDataHub.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CoordTransform.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "IObserver.h"
#include "ShellTestSupport.h"
#include "platform/Clock.h"
#include "platform/Serial.h"
#include "platform/Window.h"

namespace {

// Drives the hub one Update at a time: a test queues a record here, FakeRead hands it over, and
// the test then looks at the display fix, the clock or the codes an observer received. The globals
// below stand for the system mask, the compass and the barometer. The hub is a single instance
// that remembers earlier updates, so table-driven tests release it before each scenario and set
// their globals and settings before using the new one. The last test takes the fakes out and feeds
// the receiver library through a pseudo-terminal.
std::deque<GPSInfo> g_records;
int g_mask = 7;
float g_heading = 0;
bool g_hasCompass = false;
float g_baroAltitude = 0;
bool g_hasBaro = false;

// With an empty queue the caller's record stays as it was and the read still counts as successful.
int FakeRead(GPSInfo& info) {
  if (!g_records.empty()) {
    info = g_records.front();
    g_records.pop_front();
  }
  return 1;
}
int FakeMask() { return g_mask; }
// The heading is written even when there is no compass, so a hub that ignored the answer would
// show 123 where the test without a compass expects 0.
bool FakeHeading(float& d) {
  d = g_heading;
  return g_hasCompass;
}
// Works like the heading: while g_hasBaro is false, the 0 written here must not replace the
// record's 455.
bool FakeBaro(float& m) {
  m = g_baroAltitude;
  return g_hasBaro;
}

struct Time {
  int year, month, day, hour, minute, second;
};

// Builds a record near one fixed place with a course of 45; speed is in metres a second. Tests
// that need other satellite counts or accuracy change the returned copy.
GPSInfo Record(int mode, int quality, Time t = {2026, 5, 12, 10, 15, 30}, int gpsUsed = 0, float speed = 0) {
  GPSInfo r;
  GPSClear(r);
  r.latitude = 47.1410;
  r.longitude = 9.5209;
  r.altitude = 455;
  r.course = 45;
  r.speed = speed;
  r.fixMode = mode;
  r.fixQuality = quality;
  // The record's time starts with the second, the reverse of Time's order.
  r.utc = {t.second, t.minute, t.hour, t.day, t.month, t.year, 0, 0, 0};
  r.gps.usedCount = static_cast<unsigned char>(gpsUsed);
  return r;
}

SYSTEMTIME St(const Time& t) {
  SYSTEMTIME st;
  // Clears the weekday and the milliseconds, which Time does not carry.
  std::memset(&st, 0, sizeof st);
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  return st;
}

// Keeps the codes in order of arrival, so a test compares the whole sequence and notices an extra
// or a missing notification.
class Recorder : public IObserver {
 public:
  void OnSubNotify(ISubject*, unsigned long code, void*) override { codes.push_back(code); }
  std::vector<unsigned long> codes;
};

class GpsDataHubTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    testing_only::ResetLocalGridMeridian();
    // The clock has to stand still before it is set, because ClockIs compares down to the second.
    // The hub is not created here, so a test can still change settings before its first Instance.
    platform::clock::SetManual(true);
    SetClock(kSentinel);
    g_records.clear();
    g_mask = 7;
    g_hasCompass = g_hasBaro = false;
    g_modelClassA = g_modelClassC = false;
    CGpsDataHub::SetReceiver(&FakeRead, &FakeMask);
    CGpsDataHub::SetCompassProvider(&FakeHeading);
    CGpsDataHub::SetBaroProvider(&FakeBaro);
  }
  void TearDown() override {
    // The hub goes first, while the hooks it reads through are still installed.
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    CGpsDataHub::SetCompassProvider(nullptr);
    CGpsDataHub::SetBaroProvider(nullptr);
    g_modelClassA = false;
    testing_only::ResetLocalGridMeridian();
    ShellTest::TearDown();
  }
  static void SetClock(const Time& t) {
    SYSTEMTIME st = St(t);
    // A failed assertion leaves this helper but not the calling test.
    ASSERT_TRUE(SetSystemTime(&st));
  }
  static bool ClockIs(const Time& t) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return now.wYear == t.year && now.wMonth == t.month && now.wDay == t.day && now.wHour == t.hour &&
           now.wMinute == t.minute && now.wSecond == t.second;
  }
  // Feeds one record; true when it set the clock (the clock is put back to
  // the sentinel first, so each setting shows).
  bool Feed(CGpsDataHub* hub, const GPSInfo& r, const Time& before = kSentinel) {
    SetClock(before);
    g_records.push_back(r);
    hub->Update();
    Time t{r.utc.tm_year, r.utc.tm_mon, r.utc.tm_mday, r.utc.tm_hour, r.utc.tm_min, r.utc.tm_sec};
    // Two outcomes are allowed: the clock was left alone or it took exactly the record's time.
    // Anything else, such as a partly applied damaged date, fails here.
    EXPECT_TRUE(ClockIs(t) || ClockIs(before)) << "the clock moved elsewhere";
    // A record with the same time as the starting clock could not be told from an untouched one,
    // so it counts as not set.
    return ClockIs(t) && !ClockIs(before);
  }

  // A plausible date that is used by none of the records, so that a setting can be seen.
  static constexpr Time kSentinel{2020, 6, 1, 0, 0, 0};
};

TEST_F(GpsDataHubTest, ClockSettings) {
  struct Step {
    int mode;
    Time t;
    int gpsUsed;
    bool set;
  };
  constexpr Time k2009{2009, 1, 1, 0, 0, 0};
  // The clock returns to clockBefore ahead of every step. In the first scenario the second record
  // therefore meets 2009 again and still sets nothing: the hub remembers that the first date was
  // used up.
  struct Scenario {
    const char* legend;
    Time clockBefore;
    // After an acquisition in minute 15, records of minutes 15 and 16 leave the clock alone;
    // minute 17 sets it a second time and settles it, so 10:30 does nothing. The pair wraps at the
    // hour: after 59 comes 0, and 11:01 is the first minute that sets again.
    std::vector<Step> steps;
  } scenarios[] = {
      {"a first date while the clock says 2009 sets it before any fix",
       k2009,
       {{1, {2026, 5, 12, 10, 14, 0}, 0, true}, {1, {2026, 5, 12, 10, 14, 1}, 0, false}}},
      {"a first date with a sound clock leaves it", kSentinel, {{1, {2026, 5, 12, 10, 14, 0}, 0, false}}},
      {"the first date with GPS satellites in use sets it once",
       kSentinel,
       {{1, {2026, 5, 12, 10, 14, 0}, 0, false},
        {1, {2026, 5, 12, 10, 14, 1}, 4, true},
        {1, {2026, 5, 12, 10, 14, 2}, 5, false}}},
      {"acquired at 10:15:30: set then, and again at minute 17",
       kSentinel,
       {{3, {2026, 5, 12, 10, 15, 30}, 0, true},
        {3, {2026, 5, 12, 10, 15, 59}, 0, false},
        {3, {2026, 5, 12, 10, 16, 59}, 0, false},
        {3, {2026, 5, 12, 10, 17, 0}, 0, true},
        {3, {2026, 5, 12, 10, 30, 0}, 0, false}}},
      {"acquisition minute 59 accepts 59 and 0",
       kSentinel,
       {{2, {2026, 5, 12, 10, 59, 10}, 0, true},
        {2, {2026, 5, 12, 11, 0, 30}, 0, false},
        {2, {2026, 5, 12, 11, 1, 0}, 0, true}}},
      {"lost and reacquired before settling: set again, the minute restarts",
       kSentinel,
       {{3, {2026, 5, 12, 10, 15, 30}, 0, true},
        {1, {2026, 5, 12, 10, 16, 0}, 0, false},
        {3, {2026, 5, 12, 10, 20, 0}, 0, true},
        {3, {2026, 5, 12, 10, 21, 10}, 0, false},
        {3, {2026, 5, 12, 10, 22, 0}, 0, true}}},
      {"damaged first dates leave the 2009 clock; the first good one sets it",
       k2009,
       {{1, {1980, 1, 6, 0, 0, 0}, 4, false},
        {1, {2150, 1, 1, 0, 0, 0}, 4, false},
        {1, {2026, 13, 1, 0, 0, 0}, 4, false},
        {1, {2026, 2, 30, 0, 0, 0}, 4, false},
        {1, {2026, 5, 12, 25, 0, 0}, 4, false},
        {1, {2026, 5, 12, 10, 14, 0}, 0, true}}},
      {"an acquisition with a damaged date is taken at the next good record",
       kSentinel,
       {{3, {2026, 5, 12, 25, 15, 30}, 0, false},
        {3, {2026, 5, 12, 10, 40, 0}, 0, true},
        {3, {2026, 5, 12, 10, 41, 0}, 0, false},
        {3, {2026, 5, 12, 10, 42, 0}, 0, true}}},
      {"a damaged minute never settles the clock",
       kSentinel,
       {{3, {2026, 5, 12, 10, 15, 30}, 0, true},
        {3, {2026, 5, 12, 10, 61, 0}, 0, false},
        {3, {2026, 5, 12, 10, 18, 0}, 0, true}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.legend);
    // A new hub has seen neither a date nor a fix, which each scenario's first step counts on.
    ReleaseGpsDataHub();
    CGpsDataHub* hub = CGpsDataHub::Instance();
    for (size_t i = 0; i < s.steps.size(); ++i) {
      const Step& st = s.steps[i];
      EXPECT_EQ(Feed(hub, Record(st.mode, st.mode == 1 ? 0 : 1, st.t, st.gpsUsed), s.clockBefore), st.set)
          << "step " << i;
    }
  }
}

TEST_F(GpsDataHubTest, PeriodicClockSettingEvery1800Updates) {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  ASSERT_TRUE(Feed(hub, Record(3, 1, {2026, 5, 12, 10, 15, 30})));
  // Minute 17 is outside the pair 15 and 16, so this second setting settles the clock and leaves
  // the periodic setting as the one still to come.
  ASSERT_TRUE(Feed(hub, Record(3, 1, {2026, 5, 12, 10, 17, 0})));  // settled
  std::vector<int> setAt;
  for (int i = 1; i <= 3700; ++i) {
    // Seconds since 10:00, one for each update: the first is 10:17:01 and the last, 4720, is
    // 11:18:40.
    const int s = 17 * 60 + i;
    // Updates 1800-1804 have no fix: the setting waits for the next fix.
    const int mode = i >= 1800 && i < 1805 ? 1 : 3;
    if (Feed(hub, Record(mode, mode == 1 ? 0 : 1, {2026, 5, 12, 10 + s / 3600, s / 60 % 60, s % 60}))) {
      setAt.push_back(i);
    }
  }
  // The setting due during the gap happens at the first fix, 1805. The next follows 1801 updates
  // after that and not at 3600, so the count starts again from the setting actually made.
  EXPECT_EQ(setAt, (std::vector<int>{1805, 3606}));
}

TEST_F(GpsDataHubTest, FixStateAndNotifications) {
  // The mode alone does not make a fix: modes 2, 3 and 5 appear here as fixes with a quality, 3
  // and 5 without one are not, and the simulated mode 4 needs none. Code 1035 reports a fix, 1036
  // none.
  struct Case {
    const char* legend;
    int mode, quality;
    unsigned long code;
  } cases[] = {
      {"3-D", 3, 1, 1035},         {"2-D", 2, 2, 1035},
      {"simulated without quality", 4, 0, 1035}, {"mode 5", 5, 1, 1035},
      {"mode 5 without quality", 5, 0, 1036}, {"3-D without quality", 3, 0, 1036},
      {"mode 0", 0, 1, 1036},      {"mode 6", 6, 1, 1036},
      {"no fix", 1, 1, 1036},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ReleaseGpsDataHub();
    CGpsDataHub* hub = CGpsDataHub::Instance();
    Recorder rec;
    hub->Attach(&rec);
    // A fix first, so a record without one shows that the position is held.
    Feed(hub, Record(3, 1, {2026, 5, 12, 10, 15, 30}, 0, 3.0f));
    GPSInfo r = Record(c.mode, c.quality, {2026, 5, 12, 10, 15, 31}, 0, 4.0f);
    // Differs from the first record's 47.1410, as the accuracy 7 differs from its 0, so the checks
    // show which record each value comes from.
    r.latitude = 47.2;
    r.horizontalAccuracy = 7;
    Feed(hub, r);
    EXPECT_EQ(rec.codes, (std::vector<unsigned long>{1035, c.code}));
    const bool fix = c.code == 1035;
    EXPECT_EQ(hub->IsFixValid(), fix);
    const ST_DisplayFix& d = hub->GetDisplayFix();
    EXPECT_EQ(d.valid, fix ? 1 : 0);
    EXPECT_EQ(d.info.latitude, fix ? 47.2 : 47.1410);
    // Without a fix only the position is held. The mode is shown as 1 whatever the record said, so
    // a 3-D record without quality does not pass for a fix, and accuracy and speed go to 0.
    EXPECT_EQ(d.info.fixMode, fix ? c.mode : 1);
    EXPECT_EQ(d.info.horizontalAccuracy, fix ? 7.0f : 0.0f);
    EXPECT_EQ(hub->GetFix().speed, fix ? 4.0f : 0.0f);
    // The recorder ends with this pass of the loop while the hub lives on until the next release,
    // so it must be detached here.
    hub->Detach(&rec);
  }
}

TEST_F(GpsDataHubTest, CompassSwitch) {
  g_heading = 123;
  // Three different values tell the sources apart: the compass, the receiver and neither.
  constexpr float kC = 123, kR = 45, kZero = 0;
  struct Step {
    float kmh;
    float course;  // expected display course
  };
  struct Scenario {
    const char* legend;
    bool reduced;
    int switchTime;
    bool compass;
    // In the first scenario the fifth update at 20 km/h changes to the receiver's course. One slow
    // update followed by a fast one then starts the slow count afresh: four more slow updates
    // still show 45, and the fifth in a row brings 123 back.
    std::vector<Step> steps;
  } scenarios[] = {
      {"20 km/h for five updates goes to the receiver; back after five slow updates",
       false,
       5,
       true,
       {{0, kC}, {0, kC}, {0, kC}, {0, kC}, {0, kC},
        {20, kC}, {20, kC}, {20, kC}, {20, kC}, {20, kR},
        {5, kR}, {20, kR}, {5, kR}, {5, kR}, {5, kR}, {5, kR}, {5, kC}}},
      {"exactly the switch speed counts as fast", false, 2, true, {{0, kC}, {10, kC}, {10, kR}, {9.9f, kR}, {9.9f, kC}}},
      {"switch time 2 from the settings", false, 2, true, {{0, kC}, {20, kC}, {20, kR}, {0, kR}, {0, kC}}},
      {"without a compass service the compass course is 0", false, 5, false, {{0, kZero}, {0, kZero}}},
      {"reduced model: 1 km/h over three updates, then course 0",
       true,
       5,
       true,
       {{7.2f, kR}, {7.2f, kR}, {7.2f, kR}, {0.7f, kR}, {0.7f, kR}, {0.7f, kZero}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.legend);
    ReleaseGpsDataHub();
    g_modelClassA = s.reduced;
    // A reduced model has no compass.
    g_hasCompass = s.compass && !s.reduced;
    // Set before Instance, because the hub works with the switch settings it has loaded and does
    // not follow later changes by itself.
    Settings().SetCompassSwitchTime(s.switchTime);
    CGpsDataHub* hub = CGpsDataHub::Instance();
    for (size_t i = 0; i < s.steps.size(); ++i) {
      // The table is in km/h and the records in metres a second.
      Feed(hub, Record(3, 1, {2026, 5, 12, 10, 15, 30}, 0, s.steps[i].kmh / 3.6f));
      EXPECT_EQ(hub->GetDisplayFix().info.course, s.steps[i].course) << "update " << i;
    }
  }
}

TEST_F(GpsDataHubTest, LoadCompassSwitchRereadsTheSettings) {
  g_heading = 123;
  g_hasCompass = true;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  Feed(hub, Record(3, 1, {2026, 5, 12, 10, 15, 30}, 0, 20 / 3.6f));
  EXPECT_FALSE(hub->UseCompassHeading());
  Settings().SetCompassSwitchSpeed(30);
  // 20 km/h is below the new limit of 30, yet the answer stays until the settings are loaded
  // again. After that it changes without another Update.
  EXPECT_FALSE(hub->UseCompassHeading());
  hub->LoadCompassSwitch();
  EXPECT_TRUE(hub->UseCompassHeading());
}

TEST_F(GpsDataHubTest, BarometricAltitudeReplacesTheFixAltitude) {
  CGpsDataHub* hub = CGpsDataHub::Instance();
  Feed(hub, Record(3, 1));
  EXPECT_EQ(hub->GetDisplayFix().info.altitude, 455.0f);
  g_hasBaro = true;
  g_baroAltitude = 1234.5f;
  // The record still carries 455, so 1234.5 can come only from the barometer.
  Feed(hub, Record(3, 1));
  EXPECT_EQ(hub->GetDisplayFix().info.altitude, 1234.5f);
}

TEST_F(GpsDataHubTest, SystemMaskAndReceiverOff) {
  // A masked system loses its satellite count: mask 1 clears BeiDou, mask 2 clears GPS. GLONASS
  // keeps its 7 in every case, and while simulating (mode 4) mask 2 clears nothing.
  struct Case {
    const char* legend;
    int mask, gpsMode;
    bool gpsKept, beidouKept;
  } cases[] = {
      {"GPS only", 1, 2, true, false},
      {"BeiDou only", 2, 2, false, true},
      {"BeiDou only while simulating", 2, 4, true, true},
      {"both", 3, 2, true, true},
      {"GLONASS only", 4, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ReleaseGpsDataHub();
    g_mask = c.mask;
    Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(c.gpsMode));
    CGpsDataHub* hub = CGpsDataHub::Instance();
    GPSInfo r = Record(3, 1);
    r.gps.usedCount = 5;
    r.beidou.usedCount = 6;
    r.glonass.usedCount = 7;
    Feed(hub, r);
    const GPSInfo& f = hub->GetFix();
    EXPECT_EQ(f.gps.usedCount, c.gpsKept ? 5 : 0);
    EXPECT_EQ(f.beidou.usedCount, c.beidouKept ? 6 : 0);
    EXPECT_EQ(f.glonass.usedCount, 7);
    EXPECT_TRUE(hub->IsGpsOn());
  }

  // The hub of the last case is kept on purpose of the check: it has just had a fix at 47.1410,
  // and switching the mode alone, without an Update, must empty the record. The course is the
  // exception and comes from the compass.
  Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(5));
  g_hasCompass = true;
  g_heading = 200;
  CGpsDataHub* hub = CGpsDataHub::Instance();
  EXPECT_FALSE(hub->IsGpsOn());
  const GPSInfo& off = hub->GetFix();
  EXPECT_EQ(off.fixMode, 1);
  EXPECT_EQ(off.latitude, 0.0);
  EXPECT_EQ(off.gps.usedCount, 0);
  EXPECT_EQ(off.course, 200.0f);
  EXPECT_EQ(hub->GetDisplayFix().valid, 0);
  sde::ST_GEO_PTXY p;
  EXPECT_FALSE(hub->GetPosition(p));
}

TEST_F(GpsDataHubTest, StartPositionAndLastPosition) {
  {
    CGpsDataHub* hub = CGpsDataHub::Instance();
    const ST_DisplayFix& d = hub->GetDisplayFix();
    EXPECT_EQ(d.valid, 0);
    EXPECT_NEAR(d.info.latitude, 39.9811111, 1e-5);
    EXPECT_NEAR(d.info.longitude, 116.504722, 1e-5);
    EXPECT_EQ(GetLocalGridMeridian(), 117.0);
    sde::ST_GEO_PTXY p{0, 0};
    // False says that the position is not a current fix; the point is filled in all the same, as
    // the next check shows.
    EXPECT_FALSE(hub->GetPosition(p));
    EXPECT_NE(p.x, 0);
    Feed(hub, Record(3, 1));
    EXPECT_TRUE(hub->GetPosition(p));
    // Map units are 1e-5 degrees cut toward zero; no offset outside China.
    EXPECT_EQ(p.x, static_cast<int32_t>(9.5209 * 1e5));
    EXPECT_EQ(p.y, static_cast<int32_t>(47.1410 * 1e5));
    ReleaseGpsDataHub();
  }
  // The next run starts where the last one ended; the local grid follows.
  testing_only::ResetLocalGridMeridian();
  double lat = 0, lon = 0;
  ASSERT_EQ(Settings().GetLastPos(lat, lon), 1);
  EXPECT_EQ(lat, 47.1410);
  EXPECT_EQ(lon, 9.5209);
  CGpsDataHub* hub = CGpsDataHub::Instance();
  EXPECT_EQ(hub->GetDisplayFix().info.longitude, 9.5209);
  // The meridian was reset above so that the new hub sets it from its own start: 9.52 gives 10,
  // where 116.50 gave 117.
  EXPECT_EQ(GetLocalGridMeridian(), 10.0);
}

LRESULT FixWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// The recorded drive of the receiver library's tests (no fix, a stationary
// fix, motion, damaged sentences between seconds), played second by second
// into a pseudo-terminal: each published epoch reaches Update once, as the
// system monitor calls it, and the display fix is the parsed record.
TEST_F(GpsDataHubTest, RecordedDriveThroughTheReceiverLibrary) {
  // Without installed functions the hub reads from the receiver library itself.
  CGpsDataHub::SetReceiver(nullptr, nullptr);
  CGpsDataHub::SetCompassProvider(nullptr);
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/gnss/tests/data/receiver.nmea", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string log = text.str();
  log = log.substr(log.find('$'));  // past the comment line

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  // The library opens port 5, which leads to the terminal's other end; what the test writes to
  // master arrives there as receiver output. The mapping must exist before GPSStart.
  platform::serial::MapPort(5, ptsname(master));
  WNDCLASS wc = {};
  wc.lpfnWndProc = &FixWndProc;
  wc.lpszClassName = L"HubFixWindow";
  RegisterClass(&wc);
  HWND window = CreateWindow(L"HubFixWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(ConfigGpsCom(5, 38400), 1);
  // The window is attached before the start, so the first epoch's notification has somewhere to
  // go.
  ASSERT_EQ(AttachWnd(window, WM_GPS_FIX_NOTIFY), 1);
  ASSERT_EQ(GPSStart(), 1);

  CGpsDataHub* hub = CGpsDataHub::Instance();
  Recorder rec;
  hub->Attach(&rec);
  int updates = 0;
  // Handles the notifications that arrive within `within`, until `target`
  // updates were made in all.
  auto pump = [&](int target, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      // Handles everything already queued before the target is looked at, so the total may pass
      // the target.
      while (PeekMessage(&msg, window, WM_GPS_FIX_NOTIFY, WM_GPS_FIX_NOTIFY, PM_REMOVE)) {
        hub->Update();
        ++updates;
        GPSInfo parsed;
        // Reads the library's record a second time, past the hub, to compare it with what the hub
        // displays.
        ReadGPS(parsed);
        const ST_DisplayFix& d = hub->GetDisplayFix();
        if (parsed.fixMode == 1) {
          EXPECT_EQ(d.valid, 0);
        } else {
          EXPECT_EQ(d.valid, 1);
          // Slow so far: the course is the compass's, and there is none.
          parsed.course = 0;
          EXPECT_EQ(std::memcmp(&d.info, &parsed, sizeof parsed), 0) << "epoch " << updates;
        }
      }
      if (updates >= target) return updates;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return updates;
  };
  // One chunk a receiver second.
  std::vector<std::string> seconds;
  for (size_t pos = 0; pos < log.size();) {
    // The search starts one past pos, or it would find the sentence this chunk begins with. The
    // last chunk runs to the end of the log.
    size_t end = log.find("$GNRMC", pos + 1);
    if (end == std::string::npos) end = log.size();
    seconds.push_back(log.substr(pos, end - pos));
    pos = end;
  }
  // Seconds 1-3, a cut sentence of second 4 with noise (which ends
  // nothing), seconds 4 and 5.  The first two seconds end when the next
  // begins (or after a receiver period); from the third on the parser knows
  // the cycle's last sentence (GLL) and each second is published at once.
  // Updates in all after each chunk:
  const int expected[] = {0, 1, 3, 3, 4, 5};
  // Guards the index into expected, which has six entries.
  ASSERT_EQ(seconds.size(), 6u);
  for (size_t i = 0; i < seconds.size(); ++i) {
    ASSERT_EQ(write(master, seconds[i].data(), seconds[i].size()), static_cast<ssize_t>(seconds[i].size()));
    const bool more = i == 0 || expected[i] > expected[i - 1];
    // Where no update is due, the target is one too high: chunk 3 asks for 4 while 3 are expected,
    // so pump waits the full 300 ms and proves that nothing came. Chunk 0 has target 0 and returns
    // after one pass.
    const int got = pump(expected[i] + (more ? 0 : 1), std::chrono::milliseconds(more ? 5000 : 300));
    // A slow machine may see the second second's time-out before the third.
    if (more) {
      EXPECT_GE(got, expected[i]) << "chunk " << i;
    } else {
      EXPECT_EQ(got, expected[i]) << "chunk " << i;
    }
  }
  EXPECT_EQ(pump(6, std::chrono::milliseconds(300)), 5) << "one update per epoch, the last one included";
  EXPECT_EQ(rec.codes, (std::vector<unsigned long>{1036, 1035, 1035, 1035, 1035}));
  EXPECT_NEAR(hub->GetDisplayFix().info.latitude, 39.9822250, 1e-6);

  hub->Detach(&rec);
  // The receiver is closed while its window and terminal still exist; the window is detached
  // before it is destroyed, and the port mapping is cleared last.
  CloseGps();
  DttachWnd(window);
  DestroyWindow(window);
  close(master);
  platform::serial::MapPort(5, "");
}

}  // namespace
