// The start-up steps that work on the device root and the clock: log-file
// rotation, the wait for internal flash, the time-zone reconciliation and
// the USB program; and the trace line of the user data reaching the
// start-up log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CReskeeper.h"
#include "CTimeSetWnd.h"
#include "CUserDataProxy.h"
#include "RealStartupPorts.h"
#include "Startup.h"
#include "platform/DevicePath.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/Shell.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

class StartupStepsTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    CControlCenter::ReleaseInstance();
    device_.Put("APP/.keep", "");
  }
  void TearDown() override {
    CControlCenter::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  std::string Log(int n) const { return "APP/Corvanelog.txt" + std::to_string(n); }
  void PutLogs(const std::set<int>& numbers) {
    for (int n : numbers) device_.Put(Log(n), "x");
  }
  std::set<int> Logs() const {
    std::set<int> out;
    for (int n = 1; n <= 40; ++n)
      if (device_.Exists(Log(n))) out.insert(n);
    return out;
  }
  static std::set<int> Range(int a, int b) {
    std::set<int> s;
    for (int n = a; n <= b; ++n) s.insert(n);
    return s;
  }
};

TEST_F(StartupStepsTest, LogRotation) {
  const struct {
    const char* name;
    std::set<int> before;
    int picked;
    std::set<int> after;
  } cases[] = {
      {"first start", {}, 1, {}},
      {"a gap is taken", {1, 2, 4}, 3, {1, 2, 4}},
      {"20 deletes 21-40", Range(1, 19), 20, Range(1, 19)},
      {"20 with later files", [] { auto s = Range(1, 19); s.insert(25); s.insert(40); return s; }(), 20, Range(1, 19)},
      {"40 deletes 1-20", Range(1, 39), 40, Range(21, 39)},
      {"none free: base name, 1-20 deleted", Range(1, 40), 0, Range(21, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= 40; ++n) std::remove(device_.Host(Log(n)).c_str());
    PutLogs(c.before);
    EXPECT_EQ(PickLogFileNumber(), c.picked);
    EXPECT_EQ(Logs(), c.after);
  }
}

TEST_F(StartupStepsTest, UserDataTraceLineGoesToTheStartupLog) {
  CAppLog::Instance()->Finish();
  CAppLog::SetFileName(L"\\APP\\tracetest.txt");
  {
    RealStartupPorts ports;
    CUserDataProxy::PFN_TRACE_LINE trace = CUserDataProxy::GetTraceLog();
    ASSERT_NE(trace, nullptr);
    ASSERT_TRUE(CAppLog::Instance()->IsOpen());
    trace("User data: probe");
  }
  EXPECT_EQ(CUserDataProxy::GetTraceLog(), nullptr) << "removed with the ports";
  CAppLog::Instance()->Finish();
  CAppLog::SetFileName(nullptr);
  std::string host;
  ASSERT_TRUE(platform::DeviceToHost(L"\\APP\\tracetest.txt", false, host));
  std::ifstream in(host);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" : User data: probe\r\n"), std::string::npos) << text.str();
}

TEST_F(StartupStepsTest, ResidentFlashPresentAnswersAtOnce) {
  device_.Put("ResidentFlash/.keep", "");
  const uint64_t t0 = platform::clock::TickMs64();
  EXPECT_EQ(WaitResidentFlash(), 1);
  EXPECT_LT(platform::clock::TickMs64() - t0, 1000u);
}

TEST_F(StartupStepsTest, ZoneIndexAndOffsets) {
  EXPECT_EQ(ZoneIndexOfBias(0), 0);
  EXPECT_EQ(ZoneIndexOfBias(-480), 8);
  EXPECT_EQ(ZoneIndexOfBias(-330), 5);  // UTC+5:30 truncates to 5
  EXPECT_EQ(ZoneIndexOfBias(300), 18);  // UTC-5
  EXPECT_EQ(ZoneIndexOfBias(720), 25);  // UTC-12
  EXPECT_EQ(ZoneOffsetHours(8), 8);
  EXPECT_EQ(ZoneOffsetHours(13), 13);
  EXPECT_EQ(ZoneOffsetHours(14), -1);
  EXPECT_EQ(ZoneOffsetHours(25), -12);
}

// The hours local time is ahead of UTC (whole hours; -12 to +13).
int LocalMinusUtcHours() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  FILETIME a, b;
  SystemTimeToFileTime(&utc, &a);
  SystemTimeToFileTime(&local, &b);
  const auto v = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  return static_cast<int>((v(b) - v(a)) / 36000000000LL);
}

// UTC stays where the platform has it (the true one) whatever zone the
// platform started in; the zone becomes the configured one, with its summer
// rule, so local time is UTC plus that zone's offset.
TEST_F(StartupStepsTest, TimeZoneReconciliationKeepsUtc) {
  const SYSTEMTIME winter{2026, 1, 0, 15, 12, 30, 0, 0}, summer{2026, 7, 0, 15, 12, 30, 0, 0};
  const struct {
    long bias;  // platform zone, minutes
    int zone;   // configured
    SYSTEMTIME start;
    int hours;  // local minus UTC afterwards
  } cases[] = {{0, 8, winter, 8},    {-480, 8, winter, 8}, {-480, 0, winter, 0}, {300, 8, winter, 8},
               {-60, 18, winter, -5}, {0, 1, summer, 2},    {-480, 2, summer, 3}, {0, 18, summer, -4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bias " << c.bias << " zone " << c.zone << " month " << c.start.wMonth);
    CControlCenter::ReleaseInstance();
    ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
    platform::clock::SetManual(true);
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = c.bias;
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
    platform::clock::SetUtc(c.start);

    ReconcileTimeZone(c.zone);

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wDay, c.start.wDay);
    EXPECT_EQ(utc.wHour, c.start.wHour);
    EXPECT_EQ(utc.wMinute, c.start.wMinute);
    EXPECT_EQ(LocalMinusUtcHours(), c.hours);
    TIME_ZONE_INFORMATION now{};
    GetTimeZoneInformation(&now);
    EXPECT_EQ(ZoneIndexOfBias(now.Bias), c.zone);
    platform::clock::Reset();
  }
}

// At boot, for every stored zone (and none), the clock becomes the one the
// selected zone entry names, summer hour included, and UTC stays the true
// one, on a fresh device (a platform zone without a summer rule) as on one
// whose platform started in another zone; choosing that entry again then
// moves nothing, and choosing "UTC+2" gives what its entry names.
TEST_F(StartupStepsTest, BootClockIsTheOneTheSelectedZoneEntryNames) {
  std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/RespackEn.rpk", std::ios::binary);
  device_.Put("APP/Language/RespackEn.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\RespackEn.rpk", true, true));
  const SYSTEMTIME winter{2026, 1, 0, 15, 8, 0, 0, 0}, summer{2026, 6, 0, 2, 8, 0, 0, 0};
  // The hours an entry's text names ("UTC+1, summer UTC+2") in winter or
  // summer.
  auto named = [](const std::string& entry, bool inSummer) {
    int standard = 99, summerHours = 99;
    const int fields = std::sscanf(entry.c_str(), "UTC%d, summer UTC%d", &standard, &summerHours);
    return fields == 2 && inSummer ? summerHours : standard;
  };
  EXPECT_EQ(named("UTC+1, summer UTC+2", true), 2);
  EXPECT_EQ(named("UTC+1, summer UTC+2", false), 1);
  EXPECT_EQ(named("UTC-10", true), -10);
  for (int stored = -1; stored < 26; ++stored) {
    for (const SYSTEMTIME& day : {winter, summer}) {
      for (const long platformBias : {0L, -480L}) {
        const bool inSummer = day.wMonth == 6;
        SCOPED_TRACE(testing::Message() << "stored " << stored << " month " << day.wMonth << " platform bias "
                                        << platformBias);
        CControlCenter::ReleaseInstance();
        device_.Put("ResidentFlash/UserData/Config/Config.xml", "<config version=\"1.0\">\n</config>\n");
        ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
        platform::clock::SetManual(true);
        if (stored >= 0) {
          enTimeZone z = static_cast<enTimeZone>(stored);
          ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(z), 1);
        }
        // The platform as a device starts: its zone without a rule.
        TIME_ZONE_INFORMATION fresh{};
        fresh.Bias = platformBias;
        ASSERT_TRUE(SetTimeZoneInformation(&fresh));
        platform::clock::SetUtc(day);

        // The boot's step: the stored zone, else the platform's.
        enTimeZone selected{};
        ASSERT_EQ(CControlCenter::Instance()->GetTimeZone(selected), 1);
        ReconcileTimeZone(selected);

        const int expectedZone = stored >= 0 ? stored : (platformBias == 0 ? 0 : 8);
        EXPECT_EQ(static_cast<int>(selected), expectedZone);
        const std::string entry = platform::WideToUtf8(CTimeSetWnd::ZoneText(selected));
        const int hours = named(entry, inSummer);
        SYSTEMTIME utc;
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wDay, day.wDay) << "UTC stays";
        EXPECT_EQ(utc.wHour, 8) << "UTC stays";
        EXPECT_EQ(LocalMinusUtcHours(), hours) << "at boot, " << entry;
        ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(selected), 1);
        EXPECT_EQ(LocalMinusUtcHours(), hours) << "the same entry chosen";
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wHour, 8) << "the same entry chosen";
        enTimeZone utc2 = static_cast<enTimeZone>(2);
        ASSERT_EQ(CControlCenter::Instance()->SetTimeZone(utc2), 1);
        EXPECT_EQ(LocalMinusUtcHours(), inSummer ? 3 : 2) << "UTC+2 chosen";
        platform::clock::Reset();
      }
    }
  }
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

TEST_F(StartupStepsTest, AutorunParameters) {
  platform::shell::ClearLaunchLog();
  RunAutorun(true);
  RunAutorun(false);
  const auto log = platform::shell::LaunchLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], L"\\windows\\autorun.exe waitusb");
  EXPECT_EQ(log[1], L"\\windows\\autorun.exe");
  platform::shell::ClearLaunchLog();
}

}  // namespace
