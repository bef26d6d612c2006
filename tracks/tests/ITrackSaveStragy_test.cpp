// Tests of the three recording strategies, driven by fixes against a manual
// platform clock.
#include "ITrackSaveStragy.h"

#include <gtest/gtest.h>

#include <memory>

#include "CDistSaveStragy.h"
#include "CDistTimeSaveStragy.h"
#include "CTimeSaveStragy.h"
#include "platform/Clock.h"

namespace {

// 2024-06-01 12:00:00 UTC.
constexpr int64_t kNow = 1717243200;

class StrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::SetManual(true);
    SetClock(kNow);
  }
  void TearDown() override { platform::clock::Reset(); }

  static void SetClock(int64_t t) {
    SYSTEMTIME st;
    TimetToSystemTimeLocal(t, st);
    platform::clock::SetUtc(st);
  }
  static void TimetToSystemTimeLocal(int64_t t, SYSTEMTIME& st) {
    const time_t tt = static_cast<time_t>(t);
    struct tm g;
    gmtime_r(&tt, &g);
    st = SYSTEMTIME{};
    st.wYear = static_cast<WORD>(g.tm_year + 1900);
    st.wMonth = static_cast<WORD>(g.tm_mon + 1);
    st.wDay = static_cast<WORD>(g.tm_mday);
    st.wHour = static_cast<WORD>(g.tm_hour);
    st.wMinute = static_cast<WORD>(g.tm_min);
    st.wSecond = static_cast<WORD>(g.tm_sec);
  }
  // A fix at time t (seconds since 1970), lon east of 120° by lonOffset.
  static GPSInfo Fix(int64_t t, double lonOffset = 0, float speed = 2.0f, int fixMode = 3) {
    GPSInfo info;
    GPSClear(info);
    const time_t tt = static_cast<time_t>(t);
    struct tm g;
    gmtime_r(&tt, &g);
    info.utc.tm_year = g.tm_year + 1900;
    info.utc.tm_mon = g.tm_mon + 1;
    info.utc.tm_mday = g.tm_mday;
    info.utc.tm_hour = g.tm_hour;
    info.utc.tm_min = g.tm_min;
    info.utc.tm_sec = g.tm_sec;
    info.latitude = 30;
    info.longitude = 120 + lonOffset;
    info.altitude = 15.5f;
    info.speed = speed;
    info.course = 45.0f;
    info.fixMode = fixMode;
    return info;
  }
  static int Add(ITrackSaveStragy& s, GPSInfo fix) { return s.AddGpsInfo(&fix); }
  static std::vector<TckPt> Buffer(ITrackSaveStragy& s) {
    std::vector<TckPt> v = {TckPt{}};
    s.GetPtList(v);
    return v;
  }
};

TEST_F(StrategyTest, DistanceModeRecordsTheAnchorOfEachStep) {
  CDistSaveStragy s(3.0);
  // 2 m/s, one second apart: 0 m (anchor), 2 m, 4 m.
  EXPECT_EQ(Add(s, Fix(kNow)), 0);
  EXPECT_EQ(Add(s, Fix(kNow + 1)), 0);
  SetClock(kNow + 2);
  EXPECT_EQ(Add(s, Fix(kNow + 2)), 1);
  const std::vector<TckPt> b = Buffer(s);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].time, kNow);
  EXPECT_EQ(b[0].latitude, 30.0);
  EXPECT_EQ(b[0].altitude, 15.5);
  EXPECT_EQ(b[0].speed, 2.0);
  EXPECT_EQ(b[0].course, 45.0f);
  // Older than the last accepted fix, or 10 s off the clock: refused.
  EXPECT_EQ(Add(s, Fix(kNow + 1)), 0);
  EXPECT_EQ(Add(s, Fix(kNow + 12)), 0);
  EXPECT_EQ(Add(s, Fix(kNow - 8)), 0);
  // 5 s or more apart: the great-circle distance counts, not the speed.
  SetClock(kNow + 8);
  EXPECT_EQ(Add(s, Fix(kNow + 8, 0, 100.0f)), 0);  // same place: 0 m
  EXPECT_EQ(Buffer(s).size(), 1u);
  // ClearPtList empties only the buffer.
  s.ClearPtList();
  EXPECT_TRUE(Buffer(s).empty());
}

// The distance modes' boundaries, each met exactly: the distance step
// reached on the nose records (2 m/s for 1 s is 2 m, twice is the 4 m
// step); fixes exactly 5 s apart are measured on the sphere (0 m here), not
// by their speed (255 m).  The distance mode refuses a fix exactly 10 s off
// the clock, ahead or behind, and takes one 9 s off.
TEST_F(StrategyTest, DistanceModesMeetTheirBoundaries) {
  CDistSaveStragy dist(4.0);
  CDistTimeSaveStragy both(4.0, 1000);
  for (ITrackSaveStragy* s : {static_cast<ITrackSaveStragy*>(&dist), static_cast<ITrackSaveStragy*>(&both)}) {
    SCOPED_TRACE(s == &dist ? "distance" : "distance or time");
    SetClock(kNow);
    EXPECT_EQ(Add(*s, Fix(kNow)), 0);
    EXPECT_EQ(Add(*s, Fix(kNow + 1)), 0);
    EXPECT_EQ(Add(*s, Fix(kNow + 2)), 1) << "4 m of a 4 m step";
    SetClock(kNow + 7);
    EXPECT_EQ(Add(*s, Fix(kNow + 7, 0, 100.0f)), 0) << "5 s apart: the same place, 0 m";
  }
  // Each of these fixes would close the step if it were taken.
  SetClock(kNow + 7);
  EXPECT_EQ(Add(dist, Fix(kNow + 17, 0.01)), 0) << "10 s ahead";
  EXPECT_EQ(Add(dist, Fix(kNow + 16, 0.01)), 1) << "9 s ahead";
  SetClock(kNow + 30);
  EXPECT_EQ(Add(dist, Fix(kNow + 20, 0.02)), 0) << "10 s behind";
  EXPECT_EQ(Add(dist, Fix(kNow + 21, 0.02)), 1) << "9 s behind";
  EXPECT_EQ(Buffer(dist).size(), 3u);
}

TEST_F(StrategyTest, DistanceModeFlushesEvery30Points) {
  CDistSaveStragy s(1.0);
  int last = -1;
  for (int i = 0; i <= 30; ++i) {
    SetClock(kNow + i);
    last = Add(s, Fix(kNow + i, i * 1e-4));
    if (i > 0 && i < 30) {
      EXPECT_EQ(last, 1) << i;
    }
  }
  EXPECT_EQ(last, 2);
  EXPECT_EQ(Buffer(s).size(), 30u);
}

TEST_F(StrategyTest, TimeModeRecordsEveryStep) {
  CTimeSaveStragy s(5);
  EXPECT_EQ(s.FlushSize(), 12u);
  int recorded = 0;
  for (int i = 0; i < 56; ++i) {
    SetClock(kNow + i);
    const int r = Add(s, Fix(kNow + i));
    recorded = static_cast<int>(Buffer(s).size());
    EXPECT_EQ(r, recorded >= 12 ? 2 : 1) << i;
  }
  EXPECT_EQ(recorded, 12);  // 0, 5, …, 55
  EXPECT_EQ(Buffer(s)[1].time, kNow + 5);

  CTimeSaveStragy slow(61);
  EXPECT_EQ(Add(slow, Fix(kNow)), 2);
  EXPECT_EQ(Add(slow, Fix(kNow + 1)), 2);
}

// Issue: a time step of 0 divided by zero.
TEST_F(StrategyTest, TimeStepZeroIsRefused) {
  CTimeSaveStragy s(0);
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(Add(s, Fix(kNow)), 0);
  EXPECT_TRUE(Buffer(s).empty());
}

TEST_F(StrategyTest, ClockWindowOfTheTimeModes) {
  struct Case {
    const char* legend;
    int64_t offset;
    bool accepted;
  } cases[] = {
      {"365 days ahead", 31536000, true},
      {"365 days and a second ahead", 31536001, false},
      {"365 days behind", -31536000, true},
      {"365 days and a second behind", -31536001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTimeSaveStragy t(1);
    EXPECT_EQ(Add(t, Fix(kNow + c.offset)), c.accepted ? 1 : 0);
    // Time step 0: the second accepted fix records the first.
    CDistTimeSaveStragy d(3.0, 0);
    Add(d, Fix(kNow + c.offset));
    EXPECT_EQ(Add(d, Fix(kNow + c.offset)), c.accepted ? 1 : 0);
  }
}

TEST_F(StrategyTest, DistanceOrTimeModeRecordsOnTheTimeStep) {
  CDistTimeSaveStragy s(1000.0, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Add(s, Fix(kNow + i)), 0) << i;
  EXPECT_EQ(Add(s, Fix(kNow + 10)), 1);
  ASSERT_EQ(Buffer(s).size(), 1u);
  EXPECT_EQ(Buffer(s)[0].time, kNow);
  // No ordering check in this mode: an older fix still counts.
  EXPECT_EQ(Add(s, Fix(kNow + 5)), 0);
}

TEST_F(StrategyTest, NoFixChangesNothingInAnyMode) {
  std::unique_ptr<ITrackSaveStragy> all[] = {std::make_unique<CDistSaveStragy>(3.0),
                                             std::make_unique<CTimeSaveStragy>(1),
                                             std::make_unique<CDistTimeSaveStragy>(3.0, 1)};
  for (auto& s : all) {
    EXPECT_EQ(Add(*s, Fix(kNow, 0, 2.0f, 1)), 0);
    EXPECT_EQ(s->AddGpsInfo(nullptr), 0);
    EXPECT_TRUE(Buffer(*s).empty());
  }
  // The time mode records the first real fix afterwards.
  EXPECT_EQ(Add(*all[1], Fix(kNow)), 1);
  EXPECT_EQ(Buffer(*all[1]).size(), 1u);
}

}  // namespace
