// Trip statistics: the sample rules against a clock the test advances, the
// save every 120th sample, and State.ini read back by an independent parser.
#include "CStatData.h"

#include <gtest/gtest.h>

#include <string>

#include "GisCalc.h"
#include "control/tests/ControlTestSupport.h"
#include "platform/Clock.h"

namespace {

using controltest::ControlTest;
using platform::testing::RunCommand;

class StatDataTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    platform::clock::SetManual(true);
    SYSTEMTIME start = {};
    start.wYear = 2026;
    start.wMonth = 6;
    start.wDay = 1;
    start.wHour = 8;
    platform::clock::SetUtc(start);
    device_.Put("ResidentFlash/UserData/.keep", "");  // made at start-up; State below it by the file
  }
  void TearDown() override {
    CStatData::ReleaseInstance();
    ControlTest::TearDown();
  }
  // Advances the clock by seconds and feeds a sample at (x, y) stamped now.
  void Sample(CStatData* s, int seconds, int x, int y) {
    platform::clock::AdvanceMs(static_cast<uint64_t>(seconds) * 1000);
    SYSTEMTIME now;
    GetSystemTime(&now);
    s->NewPos({x, y}, now);
  }
  const wchar_t* kFolder = L"\\ResidentFlash\\UserData\\State";
};

const int kX = 11649932, kY = 3997504;

TEST_F(StatDataTest, SampleRules) {
  CStatData* s = CStatData::Instance();
  ASSERT_EQ(1, s->Init(kFolder));
  EXPECT_EQ(5, s->GetMinStep()) << "a freshly created file keeps the 5 m step";
  Sample(s, 0, kX, kY);  // first sample: starts a segment
  const double step20 = GisCalcDist(kX, kY + 18, kX, kY);
  ASSERT_GT(step20, 19.0);
  ASSERT_LT(GisCalcDist(kX, kY + 2, kX, kY), 5.0);

  struct Row {
    const char* legend;
    int dt, y;      // seconds after the previous sample; latitude in 1e-5 degree
    bool counts;    // the step's distance joins the journey
    int run, stop;  // totals after the sample
  } rows[] = {
      {"3 s and about 20 m: moving", 3, kY + 18, true, 3, 0},
      {"3 s and 2 m: stopped", 3, kY + 20, false, 3, 3},
      {"15 s later: a new segment, nothing counted", 15, kY + 520, false, 3, 3},
      {"2 s after it counts against it", 2, kY + 538, true, 5, 3},
      {"(0, 0) is ignored", 1, 0, false, 5, 3},
  };
  double journey = 0;
  int lastY = kY;
  for (const Row& r : rows) {
    if (r.counts) journey += GisCalcDist(kX, r.y, kX, lastY);
    Sample(s, r.dt, r.y ? kX : 0, r.y);
    if (r.y) lastY = r.y;
    EXPECT_NEAR(journey, s->GetJourney(), 1e-9) << r.legend;
    EXPECT_EQ(r.run, s->GetRunTime()) << r.legend;
    EXPECT_EQ(r.stop, s->GetStopTime()) << r.legend;
  }
  EXPECT_NEAR(journey / 5, s->GetAveSpeed(), 1e-12);
  EXPECT_NEAR(journey / 8, s->GetTotalAveSpeed(), 1e-12);
  sde::ST_GEO_PTXY last;
  s->GetLastPos(last);
  EXPECT_EQ(kX, last.x);
  EXPECT_EQ(kY + 538, last.y);

  // The clock went back: a new segment, nothing counted.
  SYSTEMTIME now;
  GetSystemTime(&now);
  now.wHour -= 1;
  s->NewPos({kX, kY + 600}, now);
  EXPECT_EQ(5, s->GetRunTime());
  EXPECT_EQ(3, s->GetStopTime());
  // An impossible date is ignored.
  now.wMonth = 13;
  s->NewPos({kX, kY + 900}, now);
  s->GetLastPos(last);
  EXPECT_EQ(kY + 600, last.y);
}

TEST_F(StatDataTest, MaximumSpeedOnlyOnceSet) {
  CStatData* s = CStatData::Instance();
  s->Init(kFolder);
  s->SetMaxSpeed(70.0);
  EXPECT_EQ(0.0, s->GetMaxSpeed()) << "above 60 m/s is refused";
  s->SetMaxSpeed(10.0);
  s->SetMaxSpeed(12.5);
  EXPECT_EQ(12.5, s->GetMaxSpeed());
  s->SetMaxSpeed(11.0);
  EXPECT_EQ(12.5, s->GetMaxSpeed());
  Sample(s, 0, kX, kY);
  Sample(s, 1, kX, kY + 18);  // ~20 m/s: above the maximum, time kept, distance not
  EXPECT_EQ(0.0, s->GetJourney());
  EXPECT_EQ(1, s->GetRunTime());
  Sample(s, 2, kX, kY + 36);  // 20 m in 3 s overall: below the maximum
  EXPECT_GT(s->GetJourney(), 19.0);
}

TEST_F(StatDataTest, EveryHundredTwentiethSampleSaves) {
  CStatData* s = CStatData::Instance();
  s->Init(kFolder);
  const std::string file = "ResidentFlash/UserData/State/State.ini";
  const std::string created = device_.Read(file);
  Sample(s, 0, kX, kY);  // starts the segment; not a counted sample
  for (int i = 1; i <= 119; ++i) Sample(s, 1, kX, kY + 20 * i);
  EXPECT_EQ(created, device_.Read(file)) << "the 119th sample does not save";
  Sample(s, 1, kX, kY + 20 * 120);
  ASSERT_NE(created, device_.Read(file)) << "the 120th does";

  const std::string script =
      "import sys\n"
      "keys = []\n"
      "section = None\n"
      "for line in open(sys.argv[1], encoding='utf-16').read().splitlines():\n"
      "    if line.startswith('['): section = line.strip('[]')\n"
      "    elif '=' in line: keys.append(section + '/' + line.split('=')[0] + '=' + line.split('=', 1)[1])\n"
      "print(';'.join(keys))\n";
  device_.Put("parse.py", script);
  std::string out;
  ASSERT_EQ(0, RunCommand("python3 " + device_.Host("parse.py") + " " + device_.Host(file), &out)) << out;
  char expect[1024];
  std::snprintf(expect, sizeof expect,
                "StatData/Journey=%f;StatData/RunTime=120;StatData/StartTime=%d;StatData/LastXY-X=%d;"
                "StatData/LastXY-Y=%d;StatData/LastTime=%d;StatData/TotalTime=120;StatData/StopTime=0;"
                "StatData/MaxSpeed=0.000000;StatData/TotalAveSpeed=%f;StatData/AveSpeed=%f;Condition/RunDis=5;"
                "RealTimeData/RealTime_Longitude=%d;RealTimeData/RealTime_Latitue=%d;RealTimeData/RealTime_Angle=0\n",
                static_cast<double>(static_cast<float>(s->GetJourney())), 1780300800, kX, kY + 2400, 1780300800 + 120,
                static_cast<double>(static_cast<float>(s->GetTotalAveSpeed())),
                static_cast<double>(static_cast<float>(s->GetAveSpeed())), kX, kY + 2400);
  EXPECT_EQ(expect, out);

  // Released and loaded again: the values come back.
  const double journey = s->GetJourney();
  CStatData::ReleaseInstance();
  s = CStatData::Instance();
  s->Init(kFolder);
  EXPECT_NEAR(journey, s->GetJourney(), journey * 1e-6);
  EXPECT_EQ(120, s->GetRunTime());
  sde::ST_GEO_PTXY last;
  s->GetLastPos(last);
  EXPECT_EQ(kY + 2400, last.y);
}

}  // namespace
