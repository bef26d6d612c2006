// The start-up steps that work on the device root and the clock: log-file
// rotation, the wait for internal flash, the time-zone reconciliation and
// the USB program; and the trace line of the user data reaching the
// start-up log.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CUserDataProxy.h"
#include "RealStartupPorts.h"
#include "Startup.h"
#include "platform/DevicePath.h"
#include "platform/Clock.h"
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

// The local wall clock stays while the zone becomes the configured one.
TEST_F(StartupStepsTest, TimeZoneReconciliation) {
  const struct {
    long bias;  // platform zone, minutes
    int zone;   // configured
    int utcShiftHours;
  } cases[] = {{0, 8, -8}, {-480, 8, 0}, {-480, 0, 8}, {300, 8, -13}, {-60, 18, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bias " << c.bias << " zone " << c.zone);
    CControlCenter::ReleaseInstance();
    ASSERT_EQ(CControlCenter::Instance()->InitConfig(), 1);
    platform::clock::SetManual(true);
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = c.bias;
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
    SYSTEMTIME start{2026, 1, 0, 15, 12, 30, 0, 0};  // no daylight saving in the zones used
    platform::clock::SetUtc(start);
    SYSTEMTIME localBefore;
    GetLocalTime(&localBefore);

    ReconcileTimeZone(c.zone);

    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    FILETIME a, b;
    SystemTimeToFileTime(&start, &a);
    SystemTimeToFileTime(&utc, &b);
    const auto v = [](const FILETIME& f) {
      return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    EXPECT_EQ((v(b) - v(a)) / 36000000000LL, c.utcShiftHours);
    EXPECT_EQ(local.wHour, localBefore.wHour);
    EXPECT_EQ(local.wDay, localBefore.wDay);
    enTimeZone stored{};
    CControlCenter::Instance()->GetTimeZone(stored);
    EXPECT_EQ(static_cast<int>(stored), c.zone);
    TIME_ZONE_INFORMATION now{};
    GetTimeZoneInformation(&now);
    EXPECT_EQ(ZoneIndexOfBias(now.Bias), c.zone);
    platform::clock::Reset();
  }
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
