// Tests of the simulated stream drivers: requests reach their state files,
// every request is logged, a missing file is a missing driver.
#include "platform/DeviceDrivers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/WithinChild.h"

namespace {

class DeviceDriversTest : public platform::testing::DeviceRootTest {
 protected:
  HANDLE Open(const wchar_t* name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      0, nullptr);
  }
  // One request on a freshly opened driver; FALSE when it does not open.
  BOOL Request(const wchar_t* name, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
               DWORD* returned = nullptr) {
    HANDLE h = Open(name);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    DWORD n = 0;
    BOOL ok = DeviceIoControl(h, code, in, inSize, out, outSize, &n, nullptr);
    CloseHandle(h);
    if (returned) *returned = n;
    return ok;
  }
};

TEST_F(DeviceDriversTest, RequestsUpdateStateFilesAndAreLogged) {
  device_.Put("Drivers/BKL1.txt", "Level=5\nMaxLevel=7\n");
  device_.Put("Drivers/KBD1.txt", "KeyClick=1\n");
  device_.Put("Drivers/BAT1.txt", "BatteryType=1\n");
  uint32_t v = 600;
  EXPECT_TRUE(Request(L"BKL1:", IOCTL_BKL_BEEP, &v, 4, nullptr, 0));
  v = 9;  // above MaxLevel: held at the top
  EXPECT_TRUE(Request(L"BKL1:", IOCTL_BKL_SET_LEVEL, &v, 4, nullptr, 0));
  EXPECT_TRUE(Request(L"BKL1:", IOCTL_BKL_LEVEL_DOWN, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(Request(L"\\KBD1:", IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0));
  v = 0;
  EXPECT_TRUE(Request(L"BAT1:", IOCTL_BAT_SET_TYPE, &v, 4, nullptr, 0));
  EXPECT_EQ("Level=6\nMaxLevel=7\n", device_.Read("Drivers/BKL1.txt"));
  EXPECT_EQ("KeyClick=0\n", device_.Read("Drivers/KBD1.txt"));
  EXPECT_EQ("BatteryType=0\n", device_.Read("Drivers/BAT1.txt"));
  EXPECT_EQ(
      "BKL1 0x220010 in=58020000 out=\n"
      "BKL1 0x220004 in=09000000 out=\n"
      "BKL1 0x22000C in= out=\n"
      "KBD1 0x220008 in= out=\n"
      "BAT1 0x290554 in=00000000 out=\n",
      device_.Read("Drivers/requests.log"));
}

// The request log of a long run is bounded: at 1 MiB it moves to
// requests.log.1 (replacing an older one) and a new log begins.
TEST_F(DeviceDriversTest, RequestLogMovesAsideAtOneMebibyte) {
  device_.Put("Drivers/KBD1.txt", "KeyClick=1\n");
  device_.Put("Drivers/requests.log.1", "oldest\n");
  device_.Put("Drivers/requests.log", std::string((1 << 20) - 1, 'x') + "\n");
  EXPECT_TRUE(Request(L"KBD1:", IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0));
  EXPECT_EQ("KBD1 0x220008 in= out=\n", device_.Read("Drivers/requests.log"));
  EXPECT_EQ(size_t{1} << 20, device_.Read("Drivers/requests.log.1").size());
  EXPECT_TRUE(Request(L"KBD1:", IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0));
  EXPECT_EQ(2 * std::string("KBD1 0x220008 in= out=\n").size(), device_.Read("Drivers/requests.log").size());
}

// A request that leaves the state as it was does not rewrite the file (its
// time stays); one that changes it does.
TEST_F(DeviceDriversTest, UnchangedStateIsNotRewritten) {
  device_.Put("Drivers/KBD1.txt", "KeyClick=0\n");
  const std::string host = device_.root() + "/Drivers/KBD1.txt";
  const struct timeval old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimes(host.c_str(), old), 0);
  struct stat st {};
  EXPECT_TRUE(Request(L"KBD1:", IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0));
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 946684800);
  EXPECT_TRUE(Request(L"KBD1:", IOCTL_KBD_CLICK_ON, nullptr, 0, nullptr, 0));
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_NE(st.st_mtime, 946684800);
  EXPECT_EQ("KeyClick=1\n", device_.Read("Drivers/KBD1.txt"));
}

TEST_F(DeviceDriversTest, CompassHeadingAndBadRequests) {
  device_.Put("Drivers/CPS1.txt", "Heading=-17\n");
  int16_t heading = 0;
  DWORD n = 0;
  ASSERT_TRUE(Request(L"CPS1:", IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2, &n));
  EXPECT_EQ(-17, heading);
  EXPECT_EQ(2u, n);
  EXPECT_EQ("CPS1 0x1014E24 in= out=efff\n", device_.Read("Drivers/requests.log"));

  struct Case {
    const char* legend;
    DWORD code;
    DWORD outSize;
    DWORD error;
  } cases[] = {
      {"unknown code", 0x220004, 2, ERROR_NOT_SUPPORTED},
      {"output too small", IOCTL_CPS_GET_HEADING, 1, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Request(L"CPS1:", c.code, nullptr, 0, &heading, c.outSize)) << c.legend;
    EXPECT_EQ(c.error, GetLastError()) << c.legend;
  }
  device_.Put("Drivers/BKL1.txt", "Level=1\n");
  EXPECT_FALSE(Request(L"BKL1:", IOCTL_BKL_SET_LEVEL, nullptr, 0, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2, &n, nullptr));
}

TEST_F(DeviceDriversTest, MissingStateFileIsAMissingDriver) {
  for (const wchar_t* name : {L"BKL1:", L"CPS1:", L"BAT1:", L"KBD1:", L"BKL2:"}) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  }
  // A driver removed while open fails its next request.
  device_.Put("Drivers/CPS1.txt", "Heading=3\n");
  HANDLE h = Open(L"CPS1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  std::remove(device_.Host("Drivers/CPS1.txt").c_str());
  int16_t heading = 0;
  DWORD n = 0;
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2, &n, nullptr));
  CloseHandle(h);
  SYSTEM_POWER_STATUS_EX2 s;
  EXPECT_EQ(0u, GetSystemPowerStatusEx2(&s, sizeof s, FALSE));
}

TEST_F(DeviceDriversTest, PowerStatusComesFromTheBatteryFile) {
  device_.Put("Drivers/BAT1.txt", "ACLineStatus=1\nBatteryLifePercent=73\nBatteryVoltage=3900\nBatteryChemistry=2\n");
  SYSTEM_POWER_STATUS_EX2 s;
  std::memset(&s, 0xAA, sizeof s);
  ASSERT_EQ(sizeof s, GetSystemPowerStatusEx2(&s, sizeof s, TRUE));
  EXPECT_EQ(1, s.ACLineStatus);
  EXPECT_EQ(73, s.BatteryLifePercent);
  EXPECT_EQ(3900u, s.BatteryVoltage);
  EXPECT_EQ(2, s.BatteryChemistry);
  EXPECT_EQ(0u, s.BatteryCurrent);
  EXPECT_EQ(0u, GetSystemPowerStatusEx2(&s, sizeof s - 1, FALSE));
}

// A named pipe in the place of a driver's file (its state, a series or
// script it names, the request log, the serial port map, a replayed log)
// is refused at once as the reader refuses a missing one: a blocking open
// would wait for a writer that never comes, at every start-up.  Each case
// runs in a child given a few seconds.
TEST_F(DeviceDriversTest, APipeAtADriverFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* legend;
    std::vector<std::pair<std::string, std::string>> files;  // regular files beside the pipe
    std::string pipe;
    std::function<bool()> told;  // true when the reader answered as for an unreadable file
  };
  auto refused = [this](const wchar_t* name) {
    return [this, name] {
      return Open(name) == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    };
  };
  const Case cases[] = {
      {"backlight state", {}, "Drivers/BKL1.txt", refused(L"BKL1:")},
      {"keyboard state", {}, "Drivers/KBD1.txt", refused(L"KBD1:")},
      {"compass state", {}, "Drivers/CPS1.txt", refused(L"CPS1:")},
      {"barometer state", {}, "Drivers/BMT1.txt", refused(L"BMT1:")},
      {"G-sensor state", {}, "Drivers/GSR1.txt", refused(L"GSR1:")},
      {"battery state",
       {},
       "Drivers/BAT1.txt",
       [] {
         SYSTEM_POWER_STATUS_EX2 s;
         return GetSystemPowerStatusEx2(&s, sizeof s, FALSE) == 0 && GetLastError() == ERROR_FILE_NOT_FOUND;
       }},
      {"a series: the constant holds",
       {{"Drivers/BMT1.txt", "pressure=95000\nseries=baro.txt\n"}},
       "Drivers/baro.txt",
       [this] {
         int32_t pa = 0;
         return Request(L"BMT1:", IOCTL_BMT_GET_PRESSURE, nullptr, 0, &pa, 4) && pa == 95000;
       }},
      {"a calibration script: an empty one",
       {{"Drivers/CPS1.txt", "calib=calib.txt\n"}},
       "Drivers/calib.txt",
       [this] { return Request(L"CPS1:", IOCTL_CPS_START_CALIBRATION, nullptr, 0, nullptr, 0) != FALSE; }},
      {"the request log: the request is still served",
       {{"Drivers/KBD1.txt", "KeyClick=1\n"}},
       "Drivers/requests.log",
       [this] {
         return Request(L"KBD1:", IOCTL_KBD_CLICK_OFF, nullptr, 0, nullptr, 0) &&
                device_.Read("Drivers/KBD1.txt") == "KeyClick=0\n";
       }},
      {"the serial port map", {}, "Drivers/serial.txt", refused(L"COM8:")},
      {"a replayed receiver log",
       {{"Drivers/serial.txt", "COM8=nmea-replay:\\SDMMC\\drive.nmea\n"}},
       "SDMMC/drive.nmea",
       refused(L"COM8:")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (const char* folder : {"Drivers", "SDMMC"}) {
      std::filesystem::remove_all(device_.Host(folder));
      std::filesystem::create_directories(device_.Host(folder));
    }
    for (const auto& f : c.files) device_.Put(f.first, f.second);
    ASSERT_EQ(mkfifo(device_.Host(c.pipe).c_str(), 0644), 0);
    const int answer = platform::testing::InChildWithin(5000, [&c] {
      unsetenv("CORVANE_COM8");  // the port map file alone maps COM8:
      return c.told() ? 0 : 1;
    });
    EXPECT_EQ(answer, 0) << (answer == -1 ? "waited on the pipe" : "not refused as an unreadable file");
  }
}

}  // namespace
