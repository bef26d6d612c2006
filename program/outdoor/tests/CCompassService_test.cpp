/*
 * CCompassService_test.cpp — the compass service with the simulated
 * drivers (heading series, calibration from the settings or the file, the
 * G-sensor only on models that have one), the G-sensor client's results
 * and event thread, and the services' start-up and shutdown.
 */
#include "CCompassService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "CBaroService.h"
#include "CGpsDataHub.h"
#include "DeviceProfile.h"
#include "GsrClient.h"
#include "OutdoorServices.h"
#include "OutdoorTestSupport.h"
#include "platform/DeviceDrivers.h"
#include "platform/Kernel.h"

namespace {

// Writes small driver scripts and settings under the device root, runs the service or the G-sensor
// client against them, and judges the outcome from the drivers' request log, the static getters
// and the named event. SetUp leaves one compass script and one G-sensor script; a test that needs
// other behaviour overwrites them. The service polls on its own thread, so results are awaited
// with WaitFor instead of being read at once. Model flags and failure switches are global, and
// TearDown puts them back so that the next test does not inherit them.
class CompassTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    device_.Put("Drivers/CPS1.txt", "Heading=0\n");
    device_.Put("Drivers/GSR1.txt", "event=GSR_TEST\n");
  }
  void TearDown() override {
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    GsrFailAllocation(false);
    GsrFailThreadStart(false);
    OutdoorTest::TearDown();
  }
  // A log not yet written reads as an empty string, so a search made before the first request
  // simply fails and WaitFor tries again.
  std::string Log() { return device_.Exists("Drivers/requests.log") ? device_.Read("Drivers/requests.log") : ""; }
  // Runs the service until it polls its first heading.
  void RunOnce(CCompassService& service) {
    ASSERT_NE(nullptr, service.Start());
    // The heading request in the log tells that the service is up and polling; stopping sooner
    // could cut the run off before the calibration requests the callers look for. A failed ASSERT
    // leaves this helper only, so the caller still runs on.
    ASSERT_TRUE(outdoortest::WaitFor([&] { return Log().find("CPS1 0x1014E24") != std::string::npos; }));
    service.Stop();
  }
  static std::string Hex(const int32_t (&v)[3]) {
    std::string s;
    char b[3];
    for (int32_t x : v)
      for (int i = 0; i < 4; ++i) {
        // Lowest byte first, as the log prints its input: 200 becomes c8000000 and -300 becomes
        // d4feffff. The mask drops the sign bits that the shift brings in.
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(x >> (8 * i)) & 0xFF);
        s += b;
      }
    return s;
  }
};

TEST_F(CompassTest, HeadingOfTheSeriesReachesGetHeading) {
  // No heading is negative, so any write by the getter would show.
  int degrees = -5;
  EXPECT_EQ(0, CCompassService::GetHeading(degrees));
  EXPECT_EQ(-5, degrees) << "untouched without a service";
  EXPECT_EQ(nullptr, CCompassService::GetDeviceHandle());

  // The second row's 5 is matched below by moving the manual clock 5000 ms.
  device_.Put("Drivers/heading.txt", "0 42\n5 123\n");
  device_.Put("Drivers/CPS1.txt", "series=heading.txt\n");
  CCompassService service;
  ASSERT_NE(nullptr, service.Start());
  EXPECT_EQ(service.Start(), service.Start()) << "one thread";
  // The number counts only together with a nonzero return, because a zero return leaves d as it
  // was.
  ASSERT_TRUE(outdoortest::WaitFor([] {
    int d = 0;
    return CCompassService::GetHeading(d) && d == 42;
  }));
  EXPECT_NE(nullptr, CCompassService::GetDeviceHandle());
  platform::clock::AdvanceMs(5000);
  EXPECT_TRUE(outdoortest::WaitFor([] {
    int d = 0;
    return CCompassService::GetHeading(d) && d == 123;
  }));
  float course = 0;
  EXPECT_TRUE(CompassHeadingProvider(course));
  EXPECT_EQ(123.0f, course);
  EXPECT_EQ(1, service.Stop());
}

TEST_F(CompassTest, CalibrationComesFromTheSettingsOrElseTheFile) {
  // Without compass keys the file supplies all six values, even with
  // G-sensor keys present.
  const int32_t file[6] = {-300, 200, 100, 7, -8, 9};
  // The file is six raw 32-bit integers, 24 bytes: three for the compass, then three for the
  // G-sensor.
  device_.Put("APP/compassval.txt", std::string(reinterpret_cast<const char*>(file), sizeof file));
  // A lone G-sensor key must not reach the driver in the first run, which expects 7 from the file.
  // In the second run the same 55 is expected as x.
  CControlCenter::Instance()->SetGsensorCaliX(55);
  {
    CCompassService service;
    RunOnce(service);
  }
  const int32_t compassFromFile[3] = {-300, 200, 100}, gsensorFromFile[3] = {7, -8, 9};
  EXPECT_NE(std::string::npos, Log().find("CPS1 0x1014E64 in=" + Hex(compassFromFile) + " out="));
  EXPECT_NE(std::string::npos, Log().find("GSR1 0x1012FE8 in=" + Hex(gsensorFromFile) + " out="));
  EXPECT_NE(std::string::npos, Log().find("GSR1 0x1012FD0 in=00000000 out=")) << "mode 0";

  // Without this the searches below could match requests left by the first run.
  std::remove(device_.Host("Drivers/requests.log").c_str());
  CControlCenter* settings = CControlCenter::Instance();
  settings->SetCompassCalibX(11);
  settings->SetCompassCalibY(-12);
  settings->SetCompassCalibZ(13);
  // Z stays unset and is expected as 0, not as the file's 9: once compass keys exist, the file no
  // longer fills gaps.
  settings->SetGsensorCaliY(-2);
  {
    CCompassService service;
    RunOnce(service);
  }
  const int32_t compass[3] = {11, -12, 13}, gsensor[3] = {55, -2, 0};
  EXPECT_NE(std::string::npos, Log().find("CPS1 0x1014E64 in=" + Hex(compass) + " out=")) << Log();
  EXPECT_NE(std::string::npos, Log().find("GSR1 0x1012FE8 in=" + Hex(gsensor) + " out=")) << Log();
}

TEST_F(CompassTest, ShortOrMissingFileGivesZerosAndNoGSensorModelNeverOpensIt) {
  // Eight bytes hold two of the six values, so the third compass value is expected as 0.
  const int32_t part[2] = {-300, 200};
  device_.Put("APP/compassval.txt", std::string(reinterpret_cast<const char*>(part), sizeof part));
  g_modelClassB = true;
  {
    CCompassService service;
    RunOnce(service);
  }
  const int32_t compass[3] = {-300, 200, 0};
  EXPECT_NE(std::string::npos, Log().find("CPS1 0x1014E64 in=" + Hex(compass) + " out="));
  EXPECT_EQ(std::string::npos, Log().find("GSR1")) << "no G-sensor: never opened";
}

TEST_F(CompassTest, ReducedModelsStartNoServices) {
  device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
  g_modelClassA = true;
  // With the flag set neither service is created, and the stop that follows has to cope with
  // nothing running.
  StartOutdoorServices();
  EXPECT_EQ(nullptr, CCompassService::Instance());
  EXPECT_EQ(nullptr, CBaroService::Instance());
  StopOutdoorServices();
  g_modelClassA = false;
  StartOutdoorServices();
  ASSERT_NE(nullptr, CCompassService::Instance());
  ASSERT_NE(nullptr, CBaroService::Instance());
  // Seeing the barometer's request proves that its thread reached the driver before the shutdown
  // is tried.
  EXPECT_TRUE(outdoortest::WaitFor([this] { return Log().find("BMT1 0x1014E28") != std::string::npos; }));
  StopOutdoorServices();
  EXPECT_EQ(nullptr, CCompassService::Instance());
  EXPECT_EQ(nullptr, CBaroService::Instance());
  float v = 0;
  EXPECT_FALSE(CompassHeadingProvider(v));
  EXPECT_FALSE(BaroAltitudeProvider(v));
}

TEST_F(CompassTest, GSensorClientResultsLeaveNothingOpen) {
  tagGsrClient* client = reinterpret_cast<tagGsrClient*>(1);
  struct Case {
    const char* legend;
    const char* driverFile;  // null: no driver
    bool failAllocation, failThread;
    int result;
  } cases[] = {
      {"no driver", nullptr, false, false, GSR_E_OPEN},
      {"allocation", "event=GSR_TEST\n", true, false, GSR_E_NOMEMORY},
      {"mode refused", "event=GSR_TEST\nfail=0x1012FD0\n", false, false, GSR_E_MODE},
      {"no event name", "event=GSR_TEST\nfail=0x1012FD4\n", false, false, GSR_E_EVENTNAME},
      {"no event", "event=GSR_TEST\nnoevent=1\n", false, false, GSR_E_EVENT},
      {"no thread", "event=GSR_TEST\n", false, true, GSR_E_THREAD},
  };
  for (const Case& c : cases) {
    if (c.driverFile) {
      device_.Put("Drivers/GSR1.txt", c.driverFile);
    } else {
      std::remove(device_.Host("Drivers/GSR1.txt").c_str());
    }
    GsrFailAllocation(c.failAllocation);
    GsrFailThreadStart(c.failThread);
    // A non-null marker that is never dereferenced. It is set anew for each case, or the null from
    // the previous failure would hide a GsrOpen that leaves its output alone.
    client = reinterpret_cast<tagGsrClient*>(1);
    EXPECT_EQ(c.result, GsrOpen(0, nullptr, nullptr, &client)) << c.legend;
    EXPECT_EQ(nullptr, client) << c.legend;
    // The driver's named event can be opened only while something still holds it, so a null here
    // shows that the failed open gave everything back.
    EXPECT_EQ(nullptr, OpenEvent(EVENT_ALL_ACCESS, FALSE, L"GSR_TEST")) << c.legend << ": driver left open";
  }
  GsrFailAllocation(false);
  GsrFailThreadStart(false);
  EXPECT_EQ(GSR_E_ARGUMENT, GsrOpen(0, nullptr, nullptr, nullptr));
  GsrClose(nullptr);

  device_.Put("Drivers/GSR1.txt", "event=GSR_TEST\nsample=-30 40 990\n");
  ASSERT_EQ(0, GsrOpen(0, nullptr, nullptr, &client));
  int32_t x = 0, y = 0, z = 0;
  EXPECT_EQ(GSR_E_ARGUMENT, GsrGetXYZ(client, &x, nullptr, &z));
  EXPECT_EQ(GSR_E_ARGUMENT, GsrGetXYZ(nullptr, &x, &y, &z));
  EXPECT_EQ(GSR_E_ARGUMENT, GsrSetCalibration(nullptr, 1, 2, 3));
  ASSERT_EQ(0, GsrGetXYZ(client, &x, &y, &z));
  EXPECT_EQ(-30, x);
  EXPECT_EQ(40, y);
  EXPECT_EQ(990, z);
  EXPECT_EQ(0, GsrSetCalibration(client, 1, 2, 3));
  // The script changes while the client is open: the same client that worked above now gets
  // control errors.
  device_.Put("Drivers/GSR1.txt", "event=GSR_TEST\nfail=0x1012F8C,0x1012FE8\n");
  EXPECT_EQ(GSR_E_CONTROL, GsrGetXYZ(client, &x, &y, &z));
  EXPECT_EQ(GSR_E_CONTROL, GsrSetCalibration(client, 1, 2, 3));
  GsrClose(client);
  EXPECT_EQ(nullptr, OpenEvent(EVENT_ALL_ACCESS, FALSE, L"GSR_TEST"));
}

TEST_F(CompassTest, GSensorEventThreadDeliversTheEventData) {
  struct Seen {
    std::atomic<int> data{0};
    std::atomic<int> calls{0};
  } seen;
  tagGsrClient* client = nullptr;
  ASSERT_EQ(0, GsrOpen(
                   0,
                   [](int data, void* user) {
                     auto* s = static_cast<Seen*>(user);
                     s->data.store(data);
                     // The count is raised after the data is stored, so a waiter that sees the new
                     // count also sees that call's data.
                     s->calls.fetch_add(1);
                   },
                   &seen, &client));
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(client->device, IOCTL_GSR_PREPARE_CALIBRATION, nullptr, 0, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(outdoortest::WaitFor([&] { return seen.calls.load() >= 1; }));
  EXPECT_EQ(1, seen.data.load());
  HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"GSR_TEST");
  // The data goes in before the event is signalled; the other way round, the woken thread could
  // read the old value.
  SetEventData(event, 0x1234);
  SetEvent(event);
  ASSERT_TRUE(outdoortest::WaitFor([&] { return seen.calls.load() >= 2; }));
  EXPECT_EQ(0x1234, seen.data.load());
  CloseHandle(event);
  // The client is closed while seen is still in scope, because the callback writes to it through
  // the user pointer.
  GsrClose(client);
}

}  // namespace
