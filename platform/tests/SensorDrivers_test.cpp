// Tests of the simulated sensor drivers: pressure, heading and G-sensor
// samples from constants and timed series on the manual clock, the failure
// switches, the stored calibration inputs, the compass calibration script
// with its event data and registry values, and event data itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

// Puts the clock in manual mode, so timed series move only when a test advances it. The clock is
// reached through free functions and shared by the whole process, hence the reset on both sides of
// each test.
class SensorDriversTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    platform::clock::Reset();
    platform::clock::SetManual(true);
  }
  void TearDown() override {
    platform::clock::Reset();
    DeviceRootTest::TearDown();
  }
  // Shares reading and writing, since the pressure test holds two handles to one device at once.
  HANDLE Open(const wchar_t* name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      0, nullptr);
  }
  // Gives -1 when the request fails, so a series in these tests must not use -1 as a sample; the
  // negative one below is -7 for that reason. GetLastError() can be read right after it.
  static int32_t Pressure(HANDLE h) {
    int32_t pa = -1;
    DWORD n = 0;
    return DeviceIoControl(h, IOCTL_BMT_GET_PRESSURE, nullptr, 0, &pa, 4, &n, nullptr) ? pa : -1;
  }
  // A missing key and a missing value both come back as 0, so only nonzero expectations prove that
  // something was written. Negative numbers appear as their unsigned 32-bit form.
  static DWORD CompassValue(const wchar_t* name) {
    HKEY key = nullptr;
    DWORD v = 0, size = sizeof v, type = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\Compass", 0, 0, &key) != ERROR_SUCCESS) return 0;
    RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size);
    RegCloseKey(key);
    return v;
  }
};

TEST_F(SensorDriversTest, PressureFromASeriesOnThePlatformClockAConstantOrAFailure) {
  device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
  HANDLE h = Open(L"BMT1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(95000, Pressure(h));

  // The driver file is rewritten while h stays open, and the next request must already follow it.
  // The series also wins over the constant that is still present.
  device_.Put("Drivers/baro.txt", "# seconds pascals\n0 101325\n2.5 -7\n10 250000\n");
  device_.Put("Drivers/BMT1.txt", "pressure=95000\nseries=baro.txt\n");
  struct Step {
    // Relative to the step before: the readings fall at 0, 2499, 2500, 9999, 10000 and 70000 ms. A
    // sample holds until the next one's time, without interpolation, and the last one holds on.
    uint64_t advanceMs;
    int32_t expected;
  } steps[] = {{0, 101325}, {2499, 101325}, {1, -7}, {7499, -7}, {1, 250000}, {60000, 250000}};
  for (const Step& s : steps) {
    platform::clock::AdvanceMs(s.advanceMs);
    EXPECT_EQ(s.expected, Pressure(h)) << "after " << s.advanceMs;  // out of range passed on as given
  }
  // The clock stands at 70000 ms here, yet the new handle starts at the first sample.
  HANDLE later = Open(L"BMT1:");  // counted from its own open
  EXPECT_EQ(101325, Pressure(later));
  CloseHandle(later);

  device_.Put("Drivers/BMT1.txt", "series=\\Drivers\\baro.txt\nfail=1\n");
  EXPECT_EQ(-1, Pressure(h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_READ_FAULT), GetLastError());
  CloseHandle(h);
  const std::string log = device_.Read("Drivers/requests.log");
  // Position 0 means the very first request was logged first. Its output is 95000 = 0x00017318,
  // shown low byte first as 18730100.
  EXPECT_EQ(0u, log.find("BMT1 0x1014E28 in= out=18730100\n")) << log;
}

TEST_F(SensorDriversTest, CompassHeadingSeriesAndStoredCalibration) {
  device_.Put("Drivers/heading.txt", "0 10\n1 350\n");
  device_.Put("Drivers/CPS1.txt", "Heading=5\nseries=heading.txt\n");
  HANDLE h = Open(L"CPS1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  int16_t heading = 0;
  DWORD n = 0;
  // The heading is a 16-bit value, so the buffer is 2 bytes; the series overrides Heading=5.
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2, &n, nullptr));
  EXPECT_EQ(10, heading);
  platform::clock::AdvanceMs(1000);
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_GET_HEADING, nullptr, 0, &heading, 2, &n, nullptr));
  EXPECT_EQ(350, heading);
  int32_t calib[3] = {-120, 45, 7};
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_SET_CALIBRATION, calib, 12, nullptr, 0, &n, nullptr));
  // Three 32-bit values are required, so 8 bytes are refused.
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_CPS_SET_CALIBRATION, calib, 8, nullptr, 0, &n, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseHandle(h);
  // Stored inputs are added after the lines already in the file, which remain as they were.
  EXPECT_EQ("Heading=5\nseries=heading.txt\nCalibX=-120\nCalibY=45\nCalibZ=7\n", device_.Read("Drivers/CPS1.txt"));
  // -120 is 0xFFFFFF88, logged low byte first as 88ffffff, followed by 45 = 0x2d and 7.
  EXPECT_NE(std::string::npos,
            device_.Read("Drivers/requests.log").find("CPS1 0x1014E64 in=88ffffff2d00000007000000 out=\n"));
}

TEST_F(SensorDriversTest, CalibrationScriptSignalsProgressThenResultsInTheRegistry) {
  // The test never advances the manual clock, so the waits in this script must elapse without it.
  device_.Put("Drivers/calib.txt", "horizontal 3\nvertical 2\nprogress 1\nwait 100\nprogress 2\nwait 100\n"
                                   "progress 3\nwait 100\nfinish -5 6 700\n");
  device_.Put("Drivers/CPS1.txt", "calib=calib.txt\n");
  // Held before the calibration starts, so no signal can come before the test has the event. The
  // first FALSE makes it auto-reset: each successful wait uses up the signal.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, L"CPS_CALIBRATION");
  HANDLE h = Open(L"CPS1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_START_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  std::vector<DWORD> seen;
  // 0x9999 is the value that comes with the end of the script; the 10-second limit turns a script
  // that never ends into a failure.
  while (seen.empty() || seen.back() != 0x9999) {
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10000));
    seen.push_back(GetEventData(event));
  }
  // An auto-reset event keeps one signal: a waiter held up past a wait may
  // miss a step, never see one out of order.
  const std::vector<DWORD> steps{1, 2, 3, 0x9999};
  // Searches forward only: 1, 3, 0x9999 moves at through 0, 2 and 3 and passes, while 2, 1 runs
  // off the end. Because at stays on a match, a value seen twice is accepted too.
  size_t at = 0;
  for (DWORD v : seen) {
    while (at < steps.size() && steps[at] != v) ++at;
    ASSERT_LT(at, steps.size()) << "out of order: " << v;
  }
  // Read without further waiting, so the results must be in the registry before the final signal
  // is given.
  EXPECT_EQ(3u, CompassValue(L"Calibration_Horizontal"));
  EXPECT_EQ(2u, CompassValue(L"Calibration_Vertical"));
  EXPECT_EQ(static_cast<DWORD>(-5), CompassValue(L"Calibration_X"));
  EXPECT_EQ(6u, CompassValue(L"Calibration_Y"));
  EXPECT_EQ(700u, CompassValue(L"Calibration_Z"));

  // A stalled script ends at the cancel, and at the close.
  device_.Put("Drivers/calib.txt", "progress 9\nstall\nfinish 1 1 1\n");
  // The same handle can start again and picks up the rewritten script.
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_START_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10000));
  EXPECT_EQ(9u, GetEventData(event));
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_END_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  // The signal for step 9 was used up by the wait above, so a timeout here means the cancelled
  // script did not go on to its finish line.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 50));
  // Started once more so that CloseHandle() meets a script that is still stalled. Had either run
  // finished, Calibration_X would now be 1 instead of -5.
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_CPS_START_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(static_cast<DWORD>(-5), CompassValue(L"Calibration_X")) << "never finished";
  CloseHandle(event);
}

TEST_F(SensorDriversTest, GSensorNamesItsEventGivesSamplesAndStoresItsInputs) {
  // A row may hold a word instead of numbers: level reads as 0, 0, 1000 and tilt as 500, 0, 866,
  // which is 1000 times the sine and cosine of 30 degrees.
  device_.Put("Drivers/gsr.txt", "0 level\n1 tilt\n2 -30 40 990\n");
  device_.Put("Drivers/GSR1.txt", "event=GSR_TEST\nseries=gsr.txt\n");
  HANDLE h = Open(L"GSR1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  uint8_t name[260];
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_GSR_GET_EVENT_NAME, nullptr, 0, name, sizeof name, &n, nullptr));
  const std::wstring text = platform::Utf16LeToWide(name, 16);
  // Cuts the text at its first NUL; without one, find gives npos and substr keeps it whole.
  EXPECT_EQ(L"GSR_TEST", text.substr(0, text.find(L'\0')));
  // Opens but does not create, so it succeeds only if the driver has already made the event under
  // the configured name.
  HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"GSR_TEST");
  ASSERT_NE(nullptr, event);

  const int32_t expected[3][3] = {{0, 0, 1000}, {500, 0, 866}, {-30, 40, 990}};
  for (const auto& e : expected) {
    int32_t xyz[3] = {};
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_GSR_GET_SAMPLE, nullptr, 0, xyz, 12, &n, nullptr));
    EXPECT_EQ(e[0], xyz[0]);
    EXPECT_EQ(e[1], xyz[1]);
    EXPECT_EQ(e[2], xyz[2]);
    platform::clock::AdvanceMs(1000);
  }
  uint32_t mode = 0;
  int32_t offsets[3] = {3, -4, 5};
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_GSR_SET_MODE, &mode, 4, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_GSR_SET_CALIBRATION, offsets, 12, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_GSR_PREPARE_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  // A zero timeout requires the signal to be set by the time the request returns.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_EQ(1u, GetEventData(event));
  // The keys follow the order of the three requests above, so moving one of them changes the
  // expected text.
  EXPECT_EQ("event=GSR_TEST\nseries=gsr.txt\nMode=0\nCalibX=3\nCalibY=-4\nCalibZ=5\nPrepared=1\n",
            device_.Read("Drivers/GSR1.txt"));

  // Here fail lists request codes instead of a plain 1: the mode and sample requests fail while
  // the calibration still goes through.
  device_.Put("Drivers/GSR1.txt", "fail=0x1012FD0,0x1012F8C\n");
  int32_t xyz[3];
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_GSR_SET_MODE, &mode, 4, nullptr, 0, &n, nullptr));
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_GSR_GET_SAMPLE, nullptr, 0, xyz, 12, &n, nullptr));
  EXPECT_TRUE(DeviceIoControl(h, IOCTL_GSR_SET_CALIBRATION, offsets, 12, nullptr, 0, &n, nullptr));
  // A named event lives as long as some handle to it is open, so the test's own must go first for
  // the last check to show that the driver released its one.
  CloseHandle(event);
  CloseHandle(h);
  EXPECT_EQ(nullptr, OpenEvent(EVENT_ALL_ACCESS, FALSE, L"GSR_TEST")) << "the event goes with the handle";
}

TEST_F(SensorDriversTest, EventDataIsSharedByEveryHandleOfTheEvent) {
  HANDLE a = CreateEvent(nullptr, FALSE, FALSE, L"DATA_TEST");
  HANDLE b = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"DATA_TEST");
  EXPECT_EQ(0u, GetEventData(b));
  // Set through one handle and read through the other: the value belongs to the event, not to the
  // handle, and is 0 until someone sets it.
  ASSERT_TRUE(SetEventData(a, 0x9999));
  EXPECT_EQ(0x9999u, GetEventData(b));
  CloseHandle(b);
  CloseHandle(a);
  EXPECT_FALSE(SetEventData(a, 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // A mutex is a live handle of the wrong kind. Since 0 is also a valid value, only the error code
  // tells this failure from an event without data.
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  EXPECT_EQ(0u, GetEventData(mutex));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(mutex);
}

}  // namespace
