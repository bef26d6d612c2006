/*
 * CBaroService_test.cpp — the barometer service on the manual clock with
 * the simulated sensor and a scripted fix: one scenario table of passes
 * (clock not set, catch-up stamps, the four tables by the counter,
 * recording, bad readings, clear), calibration, windows from the caches
 * across a clear, and the thread's stop, start and clear cycles with a
 * reader paging windows.
 */
#include "CBaroService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OutdoorTestSupport.h"
#include "platform/Kernel.h"

namespace {

using outdoortest::kSecond;
using outdoortest::kT0;

// Supplies a sensor that reads 95000 Pa and a position source that each test scripts through fix_.
// Most tests call SamplePass themselves after moving the clock, so each pass happens at a known
// time.
class BaroServiceTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    if (!platform::testing::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
    std::memset(&fix_, 0, sizeof fix_);
    fix_.fixMode = 1;
    // The source counts as having a fix only above fixMode 1, so the value set here means no fix
    // until a test changes it. The lambda holds this fixture's address in a static setting, which
    // is why TearDown has to reset it.
    CBaroService::SetFixSource([this](GPSInfo& fix) {
      fix = fix_;
      return fix_.fixMode > 1;
    });
  }
  void TearDown() override {
    CBaroService::SetFixSource(nullptr);
    OutdoorTest::TearDown();
  }
  // The stored times of the one-second table, in seconds from kT0 (tenths).
  std::vector<double> Stamps() {
    std::istringstream out(Sqlite("SELECT time FROM barometer ORDER BY id"));
    std::vector<double> stamps;
    for (std::string line; std::getline(out, line);)
      stamps.push_back(static_cast<double>((std::stoll(line) - kT0) / (kSecond / 10)) / 10.0);
    return stamps;
  }
  GPSInfo fix_;
};

// The steps share one service and one running clock, so each row count builds on the steps before
// it and a step cannot be moved or removed alone. The sample counter picks the tables: samples 0,
// 10, 20 and on also go to the 10 s table, so 61 samples give 7 rows there and 2 in the minute
// table.
TEST_F(BaroServiceTest, PassesStampStoreAndSkipAsTheScenarioSays) {
  enum Action { kNone, kRecordingOff, kRecordingOn, kBadHigh, kBadZero, kGood, kClear, kClockUnset };
  struct Step {
    const char* what;
    Action action;
    int repeat;
    uint64_t advanceMs;
    DWORD pause;  // of each pass
    int rows[4];  // 1 s, 10 s, 1 min, 10 min tables afterwards
  } steps[] = {
      {"first sample after start: all four tables", kNone, 1, 100, 100, {1, 1, 1, 1}},
      {"same second: nothing", kNone, 1, 100, 300, {1, 1, 1, 1}},
      {"nine seconds", kNone, 9, 1000, 100, {10, 1, 1, 1}},
      {"the tenth to the 10 s table", kNone, 1, 1000, 100, {11, 2, 1, 1}},
      {"to the minute", kNone, 50, 1000, 100, {61, 7, 2, 1}},
      {"delayed 10 s: catch-up", kNone, 1, 10000, 100, {62, 7, 2, 1}},
      {"catch-up, a pass each", kNone, 3, 100, 100, {65, 7, 2, 1}},
      {"lag below 3 s: the current time", kNone, 1, 100, 100, {66, 7, 2, 1}},
      {"that second again", kNone, 1, 100, 300, {66, 7, 2, 1}},
      {"delayed 25 s: restarts", kNone, 1, 25000, 100, {67, 7, 2, 1}},
      {"recording off", kRecordingOff, 2, 1000, 100, {67, 7, 2, 1}},
      {"recording on: the current time", kRecordingOn, 1, 1000, 100, {68, 7, 2, 1}},
      {"250 000 Pa skipped", kBadHigh, 1, 1000, 300, {68, 7, 2, 1}},
      {"0 Pa skipped", kBadZero, 1, 1000, 300, {68, 7, 2, 1}},
      {"a clear: the first sample to all four", kClear, 1, 1000, 100, {1, 1, 1, 1}},
      {"ten seconds after the clear", kNone, 10, 1000, 100, {11, 2, 1, 1}},
      {"a clock before 2012", kClockUnset, 3, 1000, 500, {11, 2, 1, 1}},
  };
  CBaroService service;
  // Started with false, the service leaves the passes to the test, which can then check the pause
  // that each one returns.
  ASSERT_NE(nullptr, service.Start(false));
  service.BeginSampling();
  for (const Step& s : steps) {
    switch (s.action) {
      case kRecordingOff: service.SetRecording(0); break;
      case kRecordingOn: service.SetRecording(1); break;
      case kBadHigh: device_.Put("Drivers/BMT1.txt", "pressure=250000\n"); break;
      case kBadZero: device_.Put("Drivers/BMT1.txt", "pressure=0\n"); break;
      case kClear:
        // The good reading has to come back before the clear. With the 0 Pa of the step before,
        // the pass would store nothing and all four tables would stay empty.
        device_.Put("Drivers/BMT1.txt", "pressure=95000\n");
        service.RequestClear();
        break;
      case kClockUnset: {
        SYSTEMTIME old{2011, 12, 0, 31, 23, 0, 0, 0};
        platform::clock::SetUtc(old);
        break;
      }
      default: break;
    }
    for (int i = 0; i < s.repeat; ++i) {
      platform::clock::AdvanceMs(s.advanceMs);
      EXPECT_EQ(s.pause, service.SamplePass()) << s.what;
    }
    BaroDB_Commit();  // the batch to the file, which the counts read
    const char* tables[] = {"barometer", "tenbarometer", "minbarometer", "tenminbarometer"};
    for (int t = 0; t < 4; ++t) EXPECT_EQ(s.rows[t], Count(tables[t])) << s.what << ": " << tables[t];
    // The clock stands at 70.2 after the 10 s delay, with 60.2 as the last stamp. The four passes
    // up to 70.5 store 62, 64, 66 and 68. At 70.6 the lag is 2.6 s, so the current time is stored.
    // At 95.7 the lag is 25.1 s, too long to catch up, and stamping restarts from the current
    // time.
    if (std::string(s.what) == "delayed 25 s: restarts") {
      const std::vector<double> stamps = Stamps();
      // …60.2, then 2 s steps from the last stamp, the current time again
      // once the lag is below 3 s, and after the long delay.
      EXPECT_EQ((std::vector<double>{60.2, 62, 64, 66, 68, 70.6, 95.7}),
                std::vector<double>(stamps.end() - 7, stamps.end()));
    }
    if (std::string(s.what) == "recording on: the current time") {
      // Three passes of a second follow 95.7. The two made while recording was off are not caught
      // up later, so the next stamp is 98.7.
      EXPECT_EQ(98.7, Stamps().back());
    }
  }
  service.Stop();
}

// The first fix sets the height provisionally (500), the second replaces it and fixes it (600),
// and the third changes nothing. Switching automatic calibration off and on starts this over, and
// an altitude out of range is used provisionally but never fixed, so 800 can still replace 50000.
// A manual value ends it: later fixes and the switch have no effect.
TEST_F(BaroServiceTest, CalibrationProvisionalThenFixedOnThreeDFixesAndManualBlocksIt) {
  enum Action { kNone, kAutoOff, kAutoOn, kManual50 };
  constexpr float kRaw = -1;  // the uncalibrated altitude
  struct Step {
    const char* what;
    Action action;  // before the pass
    int fixMode;
    float gps;
    float height;  // of the sample the pass takes
    bool altitude;
  } steps[] = {
      {"provisional", kNone, 3, 500, 500, false},
      {"fixed", kNone, 3, 600, 600, false},
      {"calibrated: kept", kNone, 3, 700, 600, false},
      {"switched off: offset 0", kAutoOff, 3, 700, kRaw, false},
      {"switched on: provisional, out of range too", kAutoOn, 3, 50000, 50000, false},
      {"out of range: not fixed", kNone, 3, 50000, 50000, false},
      {"2-D fix: nothing", kNone, 2, 800, 50000, false},
      {"fixed in range", kNone, 3, 800, 800, false},
      {"manual", kManual50, 3, 900, 50, true},
      {"switching off is ignored", kAutoOff, 3, 900, 50, true},
  };
  CBaroService service;
  ASSERT_NE(nullptr, service.Start(false));
  service.BeginSampling();
  const float raw = static_cast<float>(PressureToAltitude(95000));
  for (const Step& s : steps) {
    switch (s.action) {
      case kAutoOff: service.SetAutoCalibration(0); break;
      case kAutoOn: service.SetAutoCalibration(1); break;
      // The service works with the whole metres of the raw altitude, so the argument makes up for
      // the fraction to give exactly 50. With a raw value of 540.3, say, 49.7 is passed, and 540.3
      // + (49.7 - 540) = 50.
      case kManual50: service.SetManualCalibration(50 + static_cast<float>(static_cast<int>(raw)) - raw); break;
      default: break;
    }
    fix_.fixMode = s.fixMode;
    fix_.altitude2 = s.gps;
    platform::clock::AdvanceMs(1000);
    ASSERT_EQ(100u, service.SamplePass()) << s.what;
    tagBaroSample last{};
    service.GetLastSample(last);
    EXPECT_NEAR(s.height == kRaw ? raw : s.height, last.barometerHeight, 0.01) << s.what;
    float altitude = -1;
    // GetAltitude succeeds only in the manual steps here. An automatic calibration, even a fixed
    // one, changes the sample's height but still gives 0.
    EXPECT_EQ(s.altitude ? 1 : 0, CBaroService::GetAltitude(altitude)) << s.what;
    if (s.altitude) {
      EXPECT_NEAR(s.height, altitude, 0.01) << s.what;
    }
  }
  service.Stop();
}

// The 30 samples lie at 1 to 30 s, inside the window of 40 s. Step 1 returns them all, step 3
// thins them to 10, and step 10 finds the 3 rows that samples 0, 10 and 20 put in the 10 s table.
// Each call refills the vector and does not append.
TEST_F(BaroServiceTest, WindowsComeFromTheCachesAndAClearEmptiesThem) {
  CBaroService service;
  ASSERT_NE(nullptr, service.Start(false));
  service.BeginSampling();
  for (int i = 0; i < 30; ++i) {
    platform::clock::AdvanceMs(1000);
    service.SamplePass();
  }
  std::vector<const tagBaroSample*> out;
  const int64_t from = kT0, to = kT0 + 40 * kSecond;
  ASSERT_TRUE(service.GetSamples(from, to, 1, out));
  EXPECT_EQ(30u, out.size());
  ASSERT_TRUE(service.GetSamples(from, to, 3, out));
  EXPECT_EQ(10u, out.size()) << "every third of the 1 s table";
  ASSERT_TRUE(service.GetSamples(from, to, 10, out));
  EXPECT_EQ(3u, out.size());

  // The request is carried out by the next pass. Until then a window succeeds but is empty, so a
  // reader never shows history that is about to go.
  service.RequestClear();
  ASSERT_TRUE(service.GetSamples(from, to, 1, out));
  EXPECT_TRUE(out.empty()) << "a clear is pending";
  platform::clock::AdvanceMs(1000);
  service.SamplePass();
  ASSERT_TRUE(service.GetSamples(from, to, 10, out));
  // The counter restarts with the clear, so the first sample after it enters the 10 s table too
  // and this window holds one row, not none.
  EXPECT_EQ(1u, out.size()) << "the cleared history does not come back from the cache";
  ASSERT_TRUE(service.GetSamples(from, to, 1, out));
  EXPECT_EQ(1u, out.size());
  service.Stop();
}

TEST_F(BaroServiceTest, SamplesReachTheFileInBatchesWhileWindowsReadTheNewest) {
  CBaroService service;
  ASSERT_NE(nullptr, service.Start(false));
  service.BeginSampling();
  std::vector<const tagBaroSample*> out;
  for (int i = 1; i <= 7; ++i) {
    platform::clock::AdvanceMs(1000);
    service.SamplePass();
    // The batch is committed with its fifth sample, so the file jumps from 0 to 5 rows and stays
    // there for samples 6 and 7, which only the service's own windows show until the stop.
    EXPECT_EQ(i < 5 ? 0 : 5, Count("barometer")) << "after sample " << i;
    ASSERT_TRUE(service.GetSamples(kT0, kT0 + 40 * kSecond, 1, out));
    EXPECT_EQ(static_cast<size_t>(i), out.size()) << "the window reads sample " << i << " before its commit";
  }
  EXPECT_EQ(7, service.StoredCount());
  EXPECT_EQ(5, service.CommittedCount());
  service.Stop();
  EXPECT_EQ(7, Count("barometer")) << "the stop writes the rest";
}

// Without a fix source the service takes the position last passed to NoteDisplayFix. In the second
// round the coordinates are still filled in but valid is 0, and the sample must then carry 0 and
// not the old position.
TEST_F(BaroServiceTest, PositionComesFromTheDisplayFixTheHubHandedOver) {
  CBaroService::SetFixSource(nullptr);
  CBaroService service;
  ASSERT_NE(nullptr, service.Start(false));
  service.BeginSampling();
  ST_DisplayFix shown;
  std::memset(&shown, 0, sizeof shown);
  shown.info.longitude = 9.52;
  shown.info.latitude = 47.14;
  shown.info.fixMode = 3;
  shown.info.altitude2 = 700;
  for (int valid : {1, 0}) {
    shown.valid = valid;
    CBaroService::NoteDisplayFix(shown);
    platform::clock::AdvanceMs(1000);
    ASSERT_EQ(100u, service.SamplePass());
    tagBaroSample last{};
    service.GetLastSample(last);
    EXPECT_EQ(valid ? 9.52 : 0.0, last.longitude);
    EXPECT_EQ(valid ? 47.14 : 0.0, last.latitude);
  }
  service.Stop();
}

// Removing the driver file takes the sensor away. Start then returns null, the last sample stays
// zeroed, and Stop still reports success, so a caller may stop a service that never started.
TEST_F(BaroServiceTest, WithoutTheSensorNoThreadAndNoValues) {
  std::remove(device_.Host("Drivers/BMT1.txt").c_str());
  CBaroService service;
  EXPECT_EQ(nullptr, service.Start());
  tagBaroSample last{};
  service.GetLastSample(last);
  EXPECT_EQ(0, last.pressure);
  float altitude = 7;
  EXPECT_EQ(0, CBaroService::GetAltitude(altitude));
  EXPECT_EQ(1, service.Stop());
}

TEST_F(BaroServiceTest, ThreadCyclesWithAReaderAndClearsStayClean) {
  // The worker thread runs by itself here, so time has to pass without the test advancing it.
  platform::clock::SetManual(false);
  device_.Put("Drivers/baro.txt", "0 95000\n1 95100\n2 95200\n3 95050\n");
  device_.Put("Drivers/BMT1.txt", "series=baro.txt\n");
  CBaroService service;
  EXPECT_EQ(&service, CBaroService::Instance());
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_NE(nullptr, service.Start());
    const int before = service.StoredCount();
    std::atomic<bool> done{false};
    std::thread reader([&] {
      std::vector<const tagBaroSample*> out;
      while (!done.load()) {
        const int64_t now = CTime64::GetLocalTime64();
        // Each window spans 240 steps, from 4 minutes at step 1 to 4 hours at step 60, so the
        // reader keeps touching the caches while the thread stores and clears.
        for (int step : {1, 3, 10, 60}) service.GetSamples(now - 240 * step * kSecond, now, step, out);
        float altitude;
        CBaroService::GetAltitude(altitude);
      }
    });
    ASSERT_TRUE(outdoortest::WaitFor([&] { return service.StoredCount() >= before + 2; }));
    // The clear arrives while both threads are busy. Waiting for two more samples shows that
    // sampling goes on after it.
    service.RequestClear();
    ASSERT_TRUE(outdoortest::WaitFor([&] { return service.StoredCount() >= before + 4; }));
    done.store(true);
    // The reader uses done and service by reference, so it has to end before the service stops and
    // done goes out of scope.
    reader.join();
    EXPECT_EQ(1, service.Stop());
  }
  EXPECT_GE(Count("barometer"), 1);
}

TEST_F(BaroServiceTest, AStopWhileTheSensorStallsReturnsAndFreesNothingUnderTheThread) {
  platform::clock::SetManual(false);
  auto service = std::make_unique<CBaroService>();
  ASSERT_NE(nullptr, service->Start());
  ASSERT_TRUE(outdoortest::WaitFor([&] { return service->StoredCount() >= 1; }));
  device_.Put("Drivers/BMT1.txt", "pressure=95000\ndelay=4000\n");
  // Let the thread enter a stalled read; the stop gives up after its 3 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(1, service->Stop());
  // Destroying the service while its thread is still inside the read is the point of the test,
  // hence the heap object: a local one would live to the end of the test.
  service.reset();  // the thread still reads: it frees its state when it ends
  EXPECT_TRUE(outdoortest::WaitFor([] { return !BaroDB_IsOpen(); })) << "its database reference goes with it";
}

}  // namespace
