// The NMEA replay port: a recorded log handed out one epoch per second of
// the platform clock, looping at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../src/serial/NmeaReplay.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Serial.h"
#include "platform/Window.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

using platform::serial::SplitEpochs;

const char kLog[] =
    "$GPRMC,100000.00,A,4708.400,N,00931.200,E,0.0,0.0,150126,,,A*00\r\n"
    "$GPGGA,100000.00,4708.400,N,00931.200,E,1,08,1.0,455.0,M,48.0,M,,*00\r\n"
    "$GPRMC,100001.00,A,4708.401,N,00931.201,E,0.0,0.0,150126,,,A*00\r\n"
    "$GPGGA,100001.00,4708.401,N,00931.201,E,1,08,1.0,455.0,M,48.0,M,,*00\r\n"
    "$GPRMC,100002.00,A,4708.402,N,00931.202,E,0.0,0.0,150126,,,A*00\r\n";

TEST(NmeaReplayTest, EpochsStartAtTheFirstSentenceType) {
  const auto epochs = SplitEpochs(kLog);
  ASSERT_EQ(epochs.size(), 3u);
  EXPECT_EQ(epochs[0].find("100000.00"), 7u);
  EXPECT_NE(epochs[0].find("$GPGGA,100000"), std::string::npos);
  EXPECT_EQ(epochs[2].find("$GPRMC,100002"), 0u);
  // Bare line feeds and blank lines: whole "\r\n" lines out, blanks dropped.
  const auto lf = SplitEpochs("$GPGGA,1\n\n$GPGSV,2\n$GPGGA,3\n");
  ASSERT_EQ(lf.size(), 2u);
  EXPECT_EQ(lf[0], "$GPGGA,1\r\n$GPGSV,2\r\n");
  EXPECT_TRUE(SplitEpochs("").empty());
}

class NmeaReplayPortTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    platform::clock::SetManual(true);
  }
  void TearDown() override {
    platform::serial::MapPort(9, "");
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  // What the port delivers within a short real-time window.
  static std::string Drain(HANDLE h) {
    std::string out;
    for (int i = 0; i < 30; ++i) {
      char buf[512];
      DWORD got = 0;
      if (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
};

TEST_F(NmeaReplayPortTest, OneEpochPerPlatformSecondAndLoops) {
  device_.Put("SDMMC/drive.nmea", kLog);
  platform::serial::MapPort(9, "nmea-replay:\\SDMMC\\drive.nmea");
  HANDLE h = CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  // Receiver commands are taken and dropped.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "\xB5\x62\x06\x01", 4, &written, nullptr));
  const auto epochs = SplitEpochs(kLog);
  EXPECT_EQ(Drain(h), epochs[0]);  // the clock stands: nothing more
  platform::clock::AdvanceMs(1000);
  EXPECT_EQ(Drain(h), epochs[1]);
  platform::clock::AdvanceMs(999);
  EXPECT_EQ(Drain(h), "");
  platform::clock::AdvanceMs(1);
  EXPECT_EQ(Drain(h), epochs[2]);
  platform::clock::AdvanceMs(2000);  // two seconds: two epochs, from the start again
  EXPECT_EQ(Drain(h), epochs[0] + epochs[1]);
  CloseHandle(h);
}

// Paced by a key script, a replay writes a clock time's epoch only once the
// script releases that time, its first epoch too.
TEST_F(NmeaReplayPortTest, PacedReplayWaitsForTheRelease) {
  device_.Put("SDMMC/drive.nmea", kLog);
  platform::serial::MapPort(9, "nmea-replay:\\SDMMC\\drive.nmea");
  platform::serial::PaceReplaysByScript(true);
  HANDLE h = CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  const auto epochs = SplitEpochs(kLog);
  EXPECT_EQ(Drain(h), "") << "the first epoch written before a release";
  platform::serial::ReleaseReplays();
  EXPECT_EQ(Drain(h), epochs[0]);
  platform::clock::AdvanceMs(1000);
  EXPECT_EQ(Drain(h), "") << "written before the release";
  platform::serial::ReleaseReplays();
  EXPECT_EQ(Drain(h), epochs[1]);
  CloseHandle(h);
  platform::serial::PaceReplaysByScript(false);
}

// A key script's wait lets a new replay write nothing while work holds the
// fixes (start-up work such as the track list's load ends before the first
// fix), and the first epoch follows once the hold is gone.
TEST_F(NmeaReplayPortTest, ScriptReleasesNoEpochWhileTheFixesAreHeld) {
  device_.Put("SDMMC/drive.nmea", kLog);
  platform::serial::MapPort(9, "nmea-replay:\\SDMMC\\drive.nmea");
  std::string err;
  ASSERT_TRUE(platform::display::LoadKeyScript("wait 500\nquit 3\n", &err)) << err;
  HANDLE h = CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  platform::clock::Hold(/*fixesToo=*/true);
  platform::display::RunScriptOnThisThread();
  std::string whileHeld, afterRelease;
  std::thread worker([&] {
    whileHeld = Drain(h);
    platform::clock::Release(/*fixesToo=*/true);
    // The script reads nothing itself: the port is this test's.
    for (int i = 0; i < 20 && afterRelease.empty(); ++i) afterRelease = Drain(h);
  });
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  worker.join();
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(whileHeld, "") << "an epoch written while the fixes were held";
  EXPECT_EQ(afterRelease, SplitEpochs(kLog)[0]);
  CloseHandle(h);
  platform::display::LoadKeyScript("", nullptr);
}

TEST_F(NmeaReplayPortTest, MissingOrEmptyLogIsNoPort) {
  device_.Put("SDMMC/empty.nmea", "");
  for (const char* map : {"nmea-replay:\\SDMMC\\none.nmea", "nmea-replay:\\SDMMC\\empty.nmea",
                          "nmea-replay:\\..\\outside.nmea"}) {
    SCOPED_TRACE(map);
    platform::serial::MapPort(9, map);
    HANDLE h = CreateFile(L"COM9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  // The port number is free again after each failure.
  device_.Put("SDMMC/drive.nmea", kLog);
  platform::serial::MapPort(9, "nmea-replay:\\SDMMC\\drive.nmea");
  HANDLE h = CreateFile(L"COM9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// The device tree maps its ports in "\Drivers\serial.txt", replays only.
TEST_F(NmeaReplayPortTest, DeviceTreePortMap) {
  device_.Put("SDMMC/drive.nmea", kLog);
  const struct {
    const char* file;
    bool opens;
  } cases[] = {{"COM1=x\nCOM9=nmea-replay:\\SDMMC\\drive.nmea\r\n", true},
               {"COM19=nmea-replay:\\SDMMC\\drive.nmea\n", false},
               {"COM9=/dev/ptmx\n", false},
               {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    device_.Put("Drivers/serial.txt", c.file);
    HANDLE h = CreateFile(L"COM9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

}  // namespace
