// The random walk and the replay of recorded NMEA files.
#include "GpsSimulator.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "MathUtil.h"
#include "NmeaTestUtil.h"
#include "TempDevice.h"

namespace {

const double kStepDegrees = 30.0 * 9.259259259259259e-06;

TEST(GpsSimulatorTest, WalkStartsAtFixedPointWithTwelveSatellites) {
  GpsSimulator sim;
  sim.InitWalk();
  GPSInfo g = sim.Record();
  EXPECT_DOUBLE_EQ(g.latitude, 39.9811111);
  EXPECT_DOUBLE_EQ(g.longitude, 116.504722);
  EXPECT_FLOAT_EQ(g.altitude2, 8.0f);
  EXPECT_FLOAT_EQ(g.speed, 30.0f);
  EXPECT_EQ(g.fixMode, 4);
  EXPECT_EQ(g.gps.inViewCount, 12);
  EXPECT_EQ(g.gps.usedCount, 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_GE(g.gps.sats[i].prn, 3 * i + 1);
    EXPECT_LE(g.gps.sats[i].prn, 3 * i + 3);
    EXPECT_EQ(g.gps.usedPrn[i], g.gps.sats[i].prn);
    EXPECT_GE(g.gps.sats[i].snr, 32);
    EXPECT_LE(g.gps.sats[i].snr, 50);
  }
}

// Each step goes one step length along the course it reports (north by the
// cosine, east by the sine), and the satellites stay in range.
TEST(GpsSimulatorTest, WalkMovesAlongReportedCourse) {
  GpsSimulator sim;
  sim.InitWalk();
  GPSInfo before = sim.Record();
  for (int i = 0; i < 200; ++i) {
    GPSInfo after = sim.Step();
    int course = static_cast<int>(after.course);
    ASSERT_GE(course, 0);
    ASSERT_LE(course, 360);
    EXPECT_NEAR(after.latitude - before.latitude, kStepDegrees * map_cos(course), 1e-12) << course;
    EXPECT_NEAR(after.longitude - before.longitude, kStepDegrees * map_sin(course), 1e-12) << course;
    EXPECT_FLOAT_EQ(after.horizontalAccuracy, after.hdop);
    EXPECT_GE(after.hdop, 1.0f);
    EXPECT_LE(after.vdop, 10.0f);
    for (int s = 0; s < 12; ++s) {
      ASSERT_GE(after.gps.sats[s].snr, 32);
      ASSERT_LE(after.gps.sats[s].snr, 52);
      ASSERT_GE(after.gps.sats[s].elevation, 0.0);
      ASSERT_LE(after.gps.sats[s].elevation, 90.0);
    }
    before = after;
  }
}

TEST(GpsSimulatorTest, ReplayPlaysEpochsInOrderAndLoops) {
  TempDevice dev;
  dev.Put("SDMMC/trip.nmea", nmeatest::Log(5));
  GpsSimulator sim;
  sim.OpenReplay(L"\\SDMMC\\trip.nmea");
  ASSERT_TRUE(sim.ReplayOn());
  EXPECT_EQ(sim.Record().utc.tm_sec, 0);  // the first epoch is read on opening
  const int expected[] = {1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1};
  for (int sec : expected) {
    GPSInfo g = sim.Step();
    EXPECT_EQ(g.utc.tm_sec, sec);
    EXPECT_NEAR(g.latitude, 39.9 + sec * 1e-4, 1e-6);
    EXPECT_FLOAT_EQ(g.horizontalAccuracy, g.hdop * 6.0f);
    EXPECT_EQ(g.beidou.usedCount, 4);
  }
}

TEST(GpsSimulatorTest, RefusedReplayFilesLeaveTheWalk) {
  TempDevice dev;
  dev.Put("SDMMC/short.nmea", nmeatest::Log(1).substr(0, 100));
  for (const wchar_t* path : {L"\\SDMMC\\missing.nmea", L"\\SDMMC\\short.nmea"}) {
    GpsSimulator sim;
    sim.OpenReplay(path);
    EXPECT_FALSE(sim.ReplayOn());
    GPSInfo g = sim.Step();  // a walk from 0, 0 without satellites
    EXPECT_LE(std::fabs(g.latitude), kStepDegrees + 1e-12);
    EXPECT_LE(std::fabs(g.longitude), kStepDegrees + 1e-12);
    EXPECT_EQ(g.gps.inViewCount, 0);
  }
  EXPECT_FALSE(dev.Exists("SDMMC/missing.nmea")) << "a missing replay file must not be created";
}

// A log of a receiver that sends GGA and RMC only (fast receivers do) is
// played like any other, with a 3-D fix from its first epoch and every
// epoch in order, the last one included.
TEST(GpsSimulatorTest, ReplayOfGgaAndRmcOnly) {
  TempDevice dev;
  std::ifstream in(std::string(FIXWELL_TEST_DATA) + "/gga-rmc-10hz.nmea", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream log;
  log << in.rdbuf();
  dev.Put("SDMMC/ggarmc.nmea", log.str());
  GpsSimulator sim;
  sim.OpenReplay(L"\\SDMMC\\ggarmc.nmea");
  ASSERT_TRUE(sim.ReplayOn());
  GPSInfo g = sim.Record();
  EXPECT_EQ(g.fixMode, 3);
  EXPECT_NEAR(g.latitude, 47.14, 1e-9);
  EXPECT_NEAR(g.longitude, 9.52, 1e-9);
  for (int k = 1; k <= 31; ++k) {
    g = sim.Step();
    EXPECT_EQ(g.fixMode, 3) << k;
    EXPECT_NEAR(g.altitude, 450.0 + (k % 30) * 0.1, 1e-3) << k;
  }
}

// The file shrinks under the replay: the step still returns and the walk
// takes over.
TEST(GpsSimulatorTest, ReplayOfUnreadableFileReturns) {
  TempDevice dev;
  dev.Put("SDMMC/trip.nmea", nmeatest::Log(3));
  GpsSimulator sim;
  sim.OpenReplay(L"\\SDMMC\\trip.nmea");
  ASSERT_TRUE(sim.ReplayOn());
  std::filesystem::resize_file(dev.Host("SDMMC/trip.nmea"), 10);
  sim.Step();
  sim.Step();
  EXPECT_FALSE(sim.ReplayOn());
}

}  // namespace
