// Test support of the sensor services' tests: a fresh device root with the
// program folder and the settings released around each test, the platform
// clock in manual mode at a set UTC, and the sqlite3 tool on the history.
#ifndef PROGRAM_OUTDOOR_TESTS_OUTDOORTESTSUPPORT_H
#define PROGRAM_OUTDOOR_TESTS_OUTDOORTESTSUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CControlCenter.h"
#include "CTime64.h"
#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"

namespace outdoortest {

// 2026-06-01 00:00:00 UTC in 100-ns units since 1601.
constexpr int64_t kT0 = 134247456000000000LL;
constexpr int64_t kSecond = 10000000;

class OutdoorTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    platform::clock::SetManual(true);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(kT0 & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(kT0 >> 32);
    platform::clock::SetUtc(ft);
    CControlCenter::ReleaseInstance();
    device_.Put("ResidentFlash/UserData/Config/.keep", "");
    device_.Put("APP/.keep", "");
  }
  void TearDown() override {
    CControlCenter::ReleaseInstance();
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  std::string DbHost() { return device_.Host("APP/barometer.db"); }
  // Runs sql on the history with the sqlite3 tool; its output.
  std::string Sqlite(const std::string& sql) {
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " \"" + sql + "\"", &out)) << sql << out;
    return out;
  }
  long long Count(const std::string& table) { return std::stoll("0" + Sqlite("SELECT count(*) FROM " + table)); }
};

// Polls cond every millisecond for up to ten seconds of real time.
template <typename Cond>
bool WaitFor(Cond cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A local time of the calendar.
inline SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s = 0) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  return t;
}

}  // namespace outdoortest

#endif  // PROGRAM_OUTDOOR_TESTS_OUTDOORTESTSUPPORT_H
