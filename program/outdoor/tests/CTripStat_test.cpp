/*
 * CTripStat_test.cpp — the trip statistics on the manual clock with a
 * scripted fix source: the sampling rules as one table, the averages and
 * Reset, the trip file (its layout checked with Python's struct, short and
 * long files, the save every 300 samples), the thread on its timer, the
 * distances against GeodSolve on the sphere of one nautical mile an arc
 * minute, and the file after a kill at random moments.
 */
#include "CTripStat.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CDataFieldCtrl.h"
#include "CGpsDataHub.h"
#include "CUnitFormat.h"
#include "GisCalc.h"
#include "OutdoorServices.h"
#include "OutdoorTestSupport.h"
#include "SaveReports.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using Fix = CTripStat::Fix;

// Feeds made-up fixes through a queue: the fixture installs a fix source that hands out one queued
// record per sampling pass, Run queues fixes and makes as many passes, and Read collects the
// figures through the static getters. Those getters need a living CTripStat, so cases create their
// own, and since a new one loads the trip file, what an earlier case left on the device matters.
// The file tests compare the raw 24 bytes. Some tests replace the queue with the hub's record, and
// the kill test runs the sampling in a child process.
Fix At(double lat, double lon, float speed, int mode = 3, bool on = true) {
  Fix f;
  // Clears the fields not set below, so that a fix never carries leftover memory.
  std::memset(&f, 0, sizeof f);
  f.gpsOn = on;
  f.info.fixMode = mode;
  f.info.latitude = lat;
  f.info.longitude = lon;
  f.info.speed = speed;
  return f;
}
// Fix mode 1 stands for a lost position; a pass with it still counts as a stopped second.
Fix NoFix() { return At(0, 0, 0, 1); }
// The speed of 5 is there on purpose: with the receiver off the sample must count as stopped in
// spite of it.
Fix Off(double lat, double lon) { return At(lat, lon, 5, 3, false); }

// The expected distances come from CalDistance itself, so the sampling tests check which steps are
// added. Its accuracy is judged separately against GeodSolve.
double Dist(double lat1, double lon1, double lat2, double lon2) {
  double d = 0, az = 0;
  CalDistance(lat1, lon1, lat2, lon2, 0.0, &d, &az);
  return d;
}

// Latitude north of 47° at which CalDistance first reaches `metres`.
double LatAtDistance(double metres) {
  // A tenth of a degree is about 11 km, so the distances asked for here lie between the two ends.
  double lo = 47.0, hi = 47.1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    // When the middle equals an end, the two are neighbouring doubles and cannot be halved
    // further.
    if (mid == lo || mid == hi) break;
    (Dist(mid, 8.0, 47.0, 8.0) >= metres ? hi : lo) = mid;
  }
  // The upper end has reached the distance throughout the search, so it is returned; the next
  // smaller double falls short.
  return hi;
}

class TripStatTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    // The noted hub record is static and outlives a test, so it is dropped both before and after.
    CTripStat::ForgetHubFix();
    CTripStat::SetFixSource([this](Fix& out) {
      // In the thread test the source is called from the sampling thread while the test owns the
      // queue, hence the lock.
      std::lock_guard<std::mutex> g(lock_);
      // An empty queue means a tick without a record, for which SamplePass returns false.
      if (script_.empty()) return false;
      out = script_.front();
      script_.pop_front();
      return true;
    });
  }
  void TearDown() override {
    // The installed source captures this fixture, so it has to go before the fixture does.
    CTripStat::SetFixSource(nullptr);
    CTripStat::ForgetHubFix();
    OutdoorTest::TearDown();
  }
  void Script(const std::vector<Fix>& fixes) {
    std::lock_guard<std::mutex> g(lock_);
    // Appends to the queue: records not yet taken are still served first.
    script_.insert(script_.end(), fixes.begin(), fixes.end());
  }
  void Run(CTripStat& trip, const std::vector<Fix>& fixes) {
    Script(fixes);
    // A false return would mean that a queued record was not counted. The ASSERT ends this helper
    // only, not the calling test.
    for (size_t i = 0; i < fixes.size(); ++i) ASSERT_TRUE(trip.SamplePass());
  }
  std::string TripHost() { return device_.Host("APP/Corvane.tra"); }

  std::mutex lock_;
  std::deque<Fix> script_;
};

struct Figures {
  double odometer, maxSpeed, speed;
  int moving, stopped;
};
Figures Read() {
  // Starts from -1 so that a getter that reports success without writing is noticed.
  Figures f{-1, -1, -1, -1, -1};
  EXPECT_EQ(1, CTripStat::GetOdometer(&f.odometer));
  EXPECT_EQ(1, CTripStat::GetMaxSpeed(&f.maxSpeed));
  EXPECT_EQ(1, CTripStat::GetSpeed(&f.speed));
  EXPECT_EQ(1, CTripStat::GetMovingTime(&f.moving));
  EXPECT_EQ(1, CTripStat::GetStoppedTime(&f.stopped));
  return f;
}

TEST_F(TripStatTest, SamplingRules) {
  const double a = 47.0, b = 47.001, c = 47.002, lon = 8.0;
  const double ab = Dist(b, lon, a, lon), bc = Dist(c, lon, b, lon);
  const double at2000 = LatAtDistance(2000.0);
  // The next double below, so the two latitudes lie on either side of the 2000 m limit with
  // nothing between them.
  const double before2000 = std::nextafter(at2000, 0.0);
  const double at19999 = LatAtDistance(1999.9);
  // Checks the test's own limits first; if they were off, the limit cases below would prove
  // nothing.
  ASSERT_GE(Dist(at2000, lon, a, lon), 2000.0);
  ASSERT_LT(Dist(before2000, lon, a, lon), 2000.0);
  // A step is added when the sample before it was a moving one with a position. With speeds 5,
  // 0.99 and 5 at a, b and c, the step to b counts because a was moving, and the step to c does
  // not because b was stopped: odometer ab, 2 moving, 1 stopped. A lost position breaks the chain
  // in the same way, so a, no fix, b, c gives bc alone.
  const struct {
    const char* legend;
    std::vector<Fix> fixes;
    double odometer, maxSpeed, speed;
    int moving, stopped;
  } cases[] = {
      {"first fix after start adds nothing", {At(a, lon, 5)}, 0, 5, 5, 1, 0},
      {"second fix adds after a moving first", {At(a, lon, 5), At(b, lon, 6)}, ab, 6, 6, 2, 0},
      {"second fix adds nothing after a slow first", {At(a, lon, 0.5f), At(b, lon, 6)}, 0, 6, 6, 1, 1},
      {"exactly 1.0 m/s is moving", {At(a, lon, 1.0f), At(b, lon, 1.0f)}, ab, 1, 1, 2, 0},
      {"0.99 m/s is stopped and adds nothing after it",
       {At(a, lon, 5), At(b, lon, 0.99f), At(c, lon, 5)},
       ab,
       5,
       5,
       2,
       1},
      {"first fix after a loss adds nothing",
       {At(a, lon, 5), NoFix(), At(b, lon, 5), At(c, lon, 5)},
       bc,
       5,
       5,
       3,
       1},
      {"receiver off: speed 0, stopped, no distance",
       {At(a, lon, 5), Off(b, lon), At(c, lon, 5)},
       0,
       5,
       5,
       2,
       1},
      {"a step of 2000.0 m is dropped, the new position kept",
       {At(a, lon, 5), At(at2000, lon, 5), At(at2000 + 0.001, lon, 5)},
       Dist(at2000 + 0.001, lon, at2000, lon),
       5,
       5,
       3,
       0},
      {"a step just under 2000 m is added",
       {At(a, lon, 5), At(before2000, lon, 5)},
       Dist(before2000, lon, a, lon),
       5,
       5,
       2,
       0},
      {"a step of 1999.9 m is added",
       {At(a, lon, 5), At(at19999, lon, 5)},
       Dist(at19999, lon, a, lon),
       5,
       5,
       2,
       0},
      {"2000 m/s and more, 0 and less never become the maximum",
       {At(a, lon, 3), At(a, lon, 2000.0f), At(a, lon, 2500.0f), At(a, lon, -4.0f)},
       0,
       3,
       -4,
       3,
       1},
      {"1999 m/s is a maximum", {At(a, lon, 1999.0f)}, 0, 1999, 1999, 1, 0},
  };
  for (const auto& c : cases) {
    // A new CTripStat loads this file, so figures from the case before would be added to this one.
    std::remove(TripHost().c_str());
    CTripStat trip;
    Run(trip, c.fixes);
    const Figures f = Read();
    EXPECT_NEAR(c.odometer, f.odometer, 1e-9) << c.legend;
    EXPECT_DOUBLE_EQ(c.maxSpeed, f.maxSpeed) << c.legend;
    EXPECT_DOUBLE_EQ(c.speed, f.speed) << c.legend;
    EXPECT_EQ(c.moving, f.moving) << c.legend;
    EXPECT_EQ(c.stopped, f.stopped) << c.legend;
  }
}

TEST_F(TripStatTest, NoInstanceLeavesOutputsAndNoRecordSkipsTheTick) {
  double d = 7;
  int n = 7;
  EXPECT_EQ(0, CTripStat::GetOdometer(&d));
  EXPECT_EQ(0, CTripStat::GetMovingTime(&n));
  EXPECT_EQ(0, CTripStat::Reset());
  EXPECT_EQ(7, d);
  EXPECT_EQ(7, n);
  CTripStat trip;
  // Nothing is queued, so the pass has no record and must not count a second.
  EXPECT_FALSE(trip.SamplePass());
  const Figures f = Read();
  EXPECT_EQ(0, f.moving + f.stopped);
}

TEST_F(TripStatTest, AveragesUseTheCountsBeforeTheSampleAndRestartAfterReset) {
  CTripStat trip;
  const double lon = 8.0;
  // Both steps are added, since the samples before them were moving. The third sample itself is
  // slow and counts as stopped.
  Run(trip, {At(47.0, lon, 5), At(47.001, lon, 5), At(47.002, lon, 0.2f)});
  double odo = 0, avg = -1, total = -1;
  CTripStat::GetOdometer(&odo);
  // Third sample: 2 moving seconds and 2 in total before it.
  CTripStat::GetMovingAvgSpeed(&avg);
  CTripStat::GetTotalAvgSpeed(&total);
  // The quotient is formed in float and then widened, as the expected result must be, so the
  // comparison can be exact.
  EXPECT_EQ(static_cast<double>(static_cast<float>(odo) / 2.0f), avg);
  EXPECT_EQ(static_cast<double>(static_cast<float>(odo) / 2.0f), total);
  // The position is unchanged and the previous sample was slow, so the distance stays the same
  // while the total count before this sample has grown to 3.
  Run(trip, {At(47.002, lon, 0.2f)});
  CTripStat::GetTotalAvgSpeed(&total);
  EXPECT_EQ(static_cast<double>(static_cast<float>(odo) / 3.0f), total);

  ASSERT_EQ(1, CTripStat::Reset());
  Figures f = Read();
  EXPECT_EQ(0, f.odometer);
  EXPECT_EQ(0, f.moving + f.stopped);
  EXPECT_FLOAT_EQ(0.2f, static_cast<float>(f.speed)) << "the current speed stays";
  CTripStat::GetMovingAvgSpeed(&avg);
  CTripStat::GetTotalAvgSpeed(&total);
  EXPECT_EQ(0, avg);
  EXPECT_EQ(0, total);
  // The previous position stays too: moving on from it adds distance only
  // after a moving sample.
  Run(trip, {At(47.003, lon, 5)});
  CTripStat::GetMovingAvgSpeed(&avg);
  CTripStat::GetTotalAvgSpeed(&total);
  // Both counts are still zero before this sample, so there is nothing to divide by.
  EXPECT_EQ(0, avg) << "the first sample after a reset leaves the averages";
  EXPECT_EQ(0, total);
  Run(trip, {At(47.004, lon, 5)});
  CTripStat::GetOdometer(&odo);
  // Only the step from 47.003 is in the odometer: the move to 47.003 followed the slow sample
  // taken before the reset.
  EXPECT_NEAR(Dist(47.004, lon, 47.003, lon), odo, 1e-9);
  CTripStat::GetTotalAvgSpeed(&total);
  EXPECT_EQ(static_cast<double>(static_cast<float>(odo) / 1.0f), total) << "one second counted before it";
  Run(trip, {At(47.005, lon, 5)});
  CTripStat::GetOdometer(&odo);
  CTripStat::GetMovingAvgSpeed(&avg);
  EXPECT_EQ(static_cast<double>(static_cast<float>(odo) / 2.0f), avg);
}

TEST_F(TripStatTest, FileLayoutDecodedByPythonStructAndReadBackAfterARestart) {
  {
    CTripStat trip;
    // The one step is about 1111 m, below the 2000 m limit, and is added. The speeds 5, 7.5 and 0
    // give a maximum of 7.5 with 2 moving seconds and 1 stopped.
    Run(trip, {At(47.0, 8.0, 5), At(47.01, 8.0, 7.5f), At(47.01, 8.0, 0.0f)});
    ASSERT_TRUE(trip.SaveFile());
  }
  // Two doubles and two 32-bit integers, 8 + 8 + 4 + 4 bytes.
  ASSERT_EQ(24u, device_.Read("APP/Corvane.tra").size());
  std::string out;
  // The < in the format means little-endian without padding, so the layout is checked
  // independently of how C++ arranges a struct.
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 -c \"import struct,sys; "
                                             "print('%.6f %.6f %d %d' % struct.unpack('<ddii', "
                                             "open(sys.argv[1],'rb').read()))\" " +
                                                 TripHost(),
                                             &out));
  char want[128];
  std::snprintf(want, sizeof want, "%.6f %.6f %d %d\n", Dist(47.01, 8.0, 47.0, 8.0), 7.5, 2, 1);
  EXPECT_EQ(want, out);

  CTripStat again;
  Figures f = Read();
  EXPECT_NEAR(Dist(47.01, 8.0, 47.0, 8.0), f.odometer, 1e-9);
  EXPECT_EQ(7.5, f.maxSpeed);
  EXPECT_EQ(2, f.moving);
  EXPECT_EQ(1, f.stopped);
  // The current speed is not part of the file, so it starts at 0 after a restart.
  EXPECT_EQ(0, f.speed);
}

TEST_F(TripStatTest, ShortFilesAreIgnoredLongOnesReadFromTheirStart) {
  std::string bytes(24, '\0');
  const double odo = 1234.5, max = 9.25;
  const int32_t moving = 60, stopped = 7;
  // Offsets in the file: odometer 0, maximum speed 8, moving seconds 16, stopped seconds 20.
  std::memcpy(&bytes[0], &odo, 8);
  std::memcpy(&bytes[8], &max, 8);
  std::memcpy(&bytes[16], &moving, 4);
  std::memcpy(&bytes[20], &stopped, 4);
  const struct {
    const char* legend;
    std::string file;
    double odometer;
    int moving;
  } cases[] = {
      {"23 bytes: ignored", bytes.substr(0, 23), 0, 0},
      {"24 bytes", bytes, odo, moving},
      {"25 bytes: the first 24", bytes + "x", odo, moving},
      {"empty", "", 0, 0},
  };
  // One byte too few discards the whole record, including the fields that would still fit; surplus
  // bytes at the end are passed over.
  for (const auto& c : cases) {
    device_.Put("APP/Corvane.tra", c.file);
    CTripStat trip;
    const Figures f = Read();
    EXPECT_EQ(c.odometer, f.odometer) << c.legend;
    EXPECT_EQ(c.moving, f.moving) << c.legend;
  }
}

// A damaged file (cut short, or values no trip can have) is kept aside
// before the next save writes zeros over it, and reported.
TEST_F(TripStatTest, DamagedFilesAreKeptAsideAndReported) {
  // The stopped seconds at offset 20 stay zero, which is a valid value, so the damage lies in the
  // chosen field alone.
  auto file = [](double odo, double max, int32_t moving) {
    std::string bytes(24, '\0');
    std::memcpy(&bytes[0], &odo, 8);
    std::memcpy(&bytes[8], &max, 8);
    std::memcpy(&bytes[16], &moving, 4);
    return bytes;
  };
  const struct {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"cut short", file(1, 2, 3).substr(0, 23)},
      {"negative odometer", file(-5, 2, 3)},
      {"speed not a number", file(1, std::nan(""), 3)},
      {"negative seconds", file(1, 2, -3)},
  };
  for (const auto& c : cases) {
    // The report list is global; it has to be empty for the count of one below to belong to this
    // case.
    platform::damaged::Clear();
    device_.Put("APP/Corvane.tra", c.bytes);
    // Removes the copy kept by the previous case, so that the one compared below was made by this
    // one.
    std::filesystem::remove(device_.Host("APP/Corvane.tra.damaged"));
    CTripStat trip;
    EXPECT_EQ(0, Read().odometer) << c.legend;
    EXPECT_EQ(device_.Read("APP/Corvane.tra.damaged"), c.bytes) << c.legend;
    const auto reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), 1u) << c.legend;
    EXPECT_EQ(reports[0].action, platform::damaged::Action::KeptDefaults);
  }
  platform::damaged::Clear();
}

TEST_F(TripStatTest, The300thCountedSampleSavesTheFile) {
  CTripStat trip;
  // One sample short of the save. The position never changes, so only the moving seconds grow.
  std::vector<Fix> fixes(299, At(47.0, 8.0, 2));
  Run(trip, fixes);
  EXPECT_FALSE(device_.Exists("APP/Corvane.tra"));
  // Had this empty tick been counted, it would have been the 300th and the file would exist on the
  // next line.
  EXPECT_FALSE(trip.SamplePass()) << "a tick without a record is not counted";
  EXPECT_FALSE(device_.Exists("APP/Corvane.tra"));
  Run(trip, {At(47.0, 8.0, 2)});
  ASSERT_TRUE(device_.Exists("APP/Corvane.tra"));
  int32_t moving = 0;
  std::memcpy(&moving, device_.Read("APP/Corvane.tra").data() + 16, 4);
  EXPECT_EQ(300, moving);
}

// A save the card refuses is told, naming the file, which keeps the
// figures of the last save that worked; once a save works again, the next
// refusal is news again.
TEST_F(TripStatTest, AFailedSaveIsToldAndKeepsTheLastFigures) {
  CTripStat trip;
  Run(trip, {At(47.0, 8.0, 2), At(47.0, 8.0, 2)});
  ASSERT_TRUE(trip.SaveFile());
  const std::string saved = device_.Read("APP/Corvane.tra");
  // One more sample makes the figures in memory differ from the file, 3 moving seconds against 2;
  // otherwise an unchanged file would prove nothing.
  Run(trip, {At(47.0, 8.0, 2)});
  platform::damaged::Clear();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Makes the next write fail; the Reset after the attempt lets later writes through again.
    platform::faults::FailNthWrite(1);
    EXPECT_FALSE(trip.SaveFile()) << attempt;
    platform::faults::Reset();
  }
  EXPECT_EQ(device_.Read("APP/Corvane.tra"), saved);
  std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u) << "told once while it keeps failing";
  EXPECT_EQ(told[0].path, L"\\APP\\Corvane.tra");
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);

  // A save that works ends the run of failures, so the refusal below must be reported anew.
  ASSERT_TRUE(trip.SaveFile());
  EXPECT_NE(device_.Read("APP/Corvane.tra"), saved);
  Run(trip, {At(47.0, 8.0, 2)});
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(trip.SaveFile());
  platform::faults::Reset();
  EXPECT_EQ(platform::damaged::Take().size(), 1u);
  savereports::Acknowledge(L"\\APP\\Corvane.tra");
  platform::damaged::Clear();
}

TEST_F(TripStatTest, ThreadSamplesOnItsTimerAndStopSaves) {
  CTripStat trip;
  std::vector<Fix> fixes(3, At(47.0, 8.0, 2));
  // Queued before the start, so the thread finds records from its first tick on.
  Script(fixes);
  ASSERT_NE(nullptr, trip.Start());
  EXPECT_EQ(trip.Start(), trip.Start());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(outdoortest::WaitFor([&] {
      // The timer runs on the manual clock, so the condition itself pushes time on by 100 ms at
      // each try. More than one tick may pass between tries, hence n >= i.
      platform::clock::AdvanceMs(100);
      int n = 0;
      CTripStat::GetMovingTime(&n);
      return n >= i;
    })) << i;
  }
  // The bound is measured in real time, which the manual clock does not influence.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(1, trip.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
  EXPECT_EQ(1, trip.Stop());
  int32_t moving = 0;
  std::memcpy(&moving, device_.Read("APP/Corvane.tra").data() + 16, 4);
  // Three records were queued. Further ticks found the queue empty, so the count stays at exactly
  // 3.
  EXPECT_EQ(3, moving);
}

TEST_F(TripStatTest, HubRecordNotedOnTheGuiThreadIsTheDefaultSource) {
  // Removes the scripted source, which leaves the record noted from the hub as the source.
  CTripStat::SetFixSource(nullptr);
  CTripStat trip;
  EXPECT_FALSE(trip.SamplePass());
  GPSInfo info;
  std::memset(&info, 0, sizeof info);
  info.fixMode = 3;
  info.latitude = 47;
  info.longitude = 8;
  info.speed = 3;
  CTripStat::NoteHubFix(info, true);
  EXPECT_TRUE(trip.SamplePass());
  EXPECT_EQ(3, Read().speed);
}

TEST_F(TripStatTest, StepsAgreeWithGeodSolveOnTheSphere) {
  if (!platform::testing::HaveTool("GeodSolve")) GTEST_SKIP() << "GeodSolve missing";
  // One nautical mile (1852 m) an arc minute.
  const double radius = 1852.0 * 60.0 * 180.0 / M_PI;
  // The pairs include a step across the 180th meridian, which must come out as 0.001 degree and
  // not nearly a full circle, as well as southern and high latitudes.
  const double steps[][4] = {
      {47.0, 8.0, 47.001, 8.0},        {47.0, 8.0, 47.0, 8.01},    {-33.9, 18.4, -33.91, 18.41},
      {0.0, 179.9995, 0.0, -179.9995}, {69.6, 18.9, 69.61, 18.95}, {39.9, 116.4, 39.915, 116.39},
  };
  for (const auto& s : steps) {
    std::ostringstream cmd;
    // The default six digits would shorten the radius of about 6366707 m to 6.36671e+06.
    cmd.precision(12);
    // -i asks for the inverse problem, from two points to azimuths and distance; -e with
    // flattening 0 makes the ellipsoid a sphere of this radius.
    cmd << "echo " << s[0] << " " << s[1] << " " << s[2] << " " << s[3] << " | GeodSolve -i -p 9 -e "
        << radius << " 0";
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(cmd.str(), &out));
    double az1 = 0, az2 = 0, s12 = 0;
    std::istringstream(out) >> az1 >> az2 >> s12;
    EXPECT_NEAR(s12, Dist(s[2], s[3], s[0], s[1]), 1e-3) << cmd.str();
  }
}

// The kill test's child: samples and saves in a loop on the real clock,
// printing each figure set before it saves it.
TEST_F(TripStatTest, DISABLED_KillChild) {
  // The DISABLED_ prefix keeps this endless loop out of normal runs, and the variable keeps it
  // from starting when someone runs all disabled tests.
  const char* root = std::getenv("TRIPSTAT_KILL_CHILD");
  if (!root) GTEST_SKIP() << "run by FileSurvivesAKill";
  platform::SetDeviceRoot(root);
  platform::clock::SetManual(false);
  CTripStat trip;
  double lat = 47.0;
  for (int i = 0;; ++i) {
    lat += 0.0001;
    // Speeds go round from 1.5 to 7.5, all at or above 1.0, so each sample is a moving one and the
    // figures change before every save.
    Script({At(lat, 8.0, 1.5f + static_cast<float>(i % 7))});
    trip.SamplePass();
    Figures f = Read();
    // Seventeen significant digits bring a double back exactly, which the parent needs for its
    // comparison byte by byte.
    std::printf("%.17g %.17g %d %d\n", f.odometer, f.maxSpeed, f.moving, f.stopped);
    // Flushed before the save, because output to a pipe is buffered and a kill loses the buffer.
    // Without it the file could hold a state the parent never heard of.
    std::fflush(stdout);
    ASSERT_TRUE(trip.SaveFile());
  }
}

TEST_F(TripStatTest, FileSurvivesAKill) {
  char self[4096] = {};
  // readlink adds no terminator; the zeroed buffer and the size less one supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The seed repeats the same delays in each run, though where the child stands at that moment
  // still varies.
  std::mt19937 rng(73);
  for (int round = 0; round < 20; ++round) {
    // Starts the round without a file, so a state from an earlier child cannot be mistaken for one
    // of this round.
    std::remove(TripHost().c_str());
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Everything the child needs is made before the fork: it only execs.
    const std::string env = "TRIPSTAT_KILL_CHILD=" + device_.root();
    std::vector<char*> envp;
    envp.push_back(const_cast<char*>(env.c_str()));
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const char* filter = "--gtest_filter=TripStatTest.DISABLED_KillChild";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execle(self, self, "--gtest_also_run_disabled_tests", filter, static_cast<char*>(nullptr), envp.data());
      // Reached only if the exec fails. _exit leaves without running the parent's exit handlers or
      // flushing its copied output buffers a second time.
      _exit(127);
    }
    // The parent must give up its write end, or reading would never reach the end of the pipe
    // after the child is gone.
    close(fds[1]);
    // Wait for the first saved state, then kill at a seeded moment.
    std::string reported;
    char buf[4096];
    auto hasState = [&] {
      std::istringstream lines(reported);
      double x, y;
      int m, n;
      // The test framework's own output comes through the same pipe; a line without four numbers
      // is no state.
      for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "%lf %lf %d %d", &x, &y, &m, &n) == 4) return true;
      return false;
    };
    while (!hasState()) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      // The end of the pipe means the child ended by itself; the check for an empty set of states
      // below then reports it.
      if (n <= 0) break;
      reported.append(buf, static_cast<size_t>(n));
    }
    // Up to 40 ms, so the kills fall at different points of sampling and saving.
    usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // What the child had flushed stays in the pipe after its death and is still needed: the last
    // state saved may be among it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<size_t>(n));
    close(fds[0]);

    // States are rebuilt as 24-byte images in the file's layout, so a file mixing old and new
    // fields matches none of them.
    std::set<std::string> states;
    std::istringstream lines(reported);
    for (std::string line; std::getline(lines, line);) {
      double odo, max;
      int moving, stopped;
      if (std::sscanf(line.c_str(), "%lf %lf %d %d", &odo, &max, &moving, &stopped) != 4) continue;
      std::string bytes(24, '\0');
      std::memcpy(&bytes[0], &odo, 8);
      std::memcpy(&bytes[8], &max, 8);
      std::memcpy(&bytes[16], &moving, 4);
      std::memcpy(&bytes[20], &stopped, 4);
      states.insert(bytes);
    }
    ASSERT_FALSE(states.empty()) << "round " << round << ": the child reported nothing";
    if (!device_.Exists("APP/Corvane.tra")) continue;  // killed before its first save ended
    const std::string file = device_.Read("APP/Corvane.tra");
    ASSERT_EQ(24u, file.size()) << "round " << round;
    EXPECT_EQ(1u, states.count(file)) << "round " << round << ": the file holds no reported state";
  }
}

}  // namespace

namespace {

// The program's start-up step: the data fields read the trip figures and
// the hub's records reach the sampling thread.
TEST_F(TripStatTest, ServiceFillsTheDataFieldsAndIsFedByTheHub) {
  CTripStat::SetFixSource(nullptr);
  std::string bytes(24, '\0');
  const int32_t moving = 75;
  std::memcpy(&bytes[16], &moving, 4);
  device_.Put("APP/Corvane.tra", bytes);
  // The expected texts come from the same formatter the test compares against, so it does not
  // depend on the duration's format. The ASSERT_NE makes sure that the two can be told apart.
  std::wstring none, seventyFive;
  CUnitFormat::Instance()->FormatDuration(0, none);
  CUnitFormat::Instance()->FormatDuration(75, seventyFive);
  ASSERT_NE(none, seventyFive);
  EXPECT_EQ(none, CDataFieldCtrl::KindValue(2));

  StartTripStatService();
  // The 75 moving seconds exist only in the file, so seeing them here shows that the service
  // loaded it and that the field reads from the service.
  EXPECT_EQ(seventyFive, CDataFieldCtrl::KindValue(2));
  // A notice without a position still gives the thread a record, which counts as a stopped second.
  CGpsDataHub::Instance()->Notify(CGpsDataHub::kNotifyNoFix, nullptr);
  EXPECT_TRUE(outdoortest::WaitFor([&] {
    platform::clock::AdvanceMs(100);
    int stopped = 0;
    CTripStat::GetStoppedTime(&stopped);
    return stopped > 0;
  })) << "the hub's record reaches the thread";
  StopTripStatService();
  EXPECT_EQ(none, CDataFieldCtrl::KindValue(2));
  EXPECT_EQ(24u, device_.Read("APP/Corvane.tra").size());
  int32_t saved = 0;
  std::memcpy(&saved, device_.Read("APP/Corvane.tra").data() + 16, 4);
  // The samples without a position went to the stopped seconds at offset 20, so the moving seconds
  // are saved as they were loaded.
  EXPECT_EQ(75, saved);
  // The hub outlives the service, so it is released here and not left to the next test.
  ReleaseGpsDataHub();
}

}  // namespace
