/*
 * CFixHistory_test.cpp — steady movement over the last five fixes: moving,
 * standing with the last moving position held, a course frozen after a
 * stop, and an invalid fix emptying the history; in Vaduz, where the
 * local grid's meridian follows the first position.
 */
#include "CFixHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CoordTransform.h"

namespace {

constexpr double kLat = 47.1410, kLon = 9.5209;
constexpr double kMetresPerDegreeLon = 111320.0 * 0.68115;  // cos(47.14°)

struct Step {
  double east;   // metres east of the start
  float speed;   // m/s
  float course;  // degrees
  int valid;
  int moving;    // expected answer
};

ST_DisplayFix Fix(const Step& s) {
  ST_DisplayFix f;
  std::memset(&f, 0, sizeof f);
  f.info.latitude = kLat;
  f.info.longitude = kLon + s.east / kMetresPerDegreeLon;
  f.info.altitude = static_cast<float>(400 + s.east);
  f.info.speed = s.speed;
  f.info.course = s.course;
  f.info.fixMode = 3;
  f.valid = s.valid;
  return f;
}

class FixHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_only::ResetLocalGridMeridian();
    SetLocalGridOrigin(kLon);
  }
  void TearDown() override { testing_only::ResetLocalGridMeridian(); }
};

TEST_F(FixHistoryTest, Scenarios) {
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
    bool receiverCourse = true;
  } scenarios[] = {
      {"walking east",
       {{0, 1.2f, 90, 1, 1}, {10, 1.2f, 91, 1, 1}, {20, 1.2f, 90, 1, 1}, {30, 1.2f, 92, 1, 1}, {40, 1.2f, 90, 1, 1},
        {50, 1.2f, 90, 1, 1}}},
      {"too slow", {{0, 1.2f, 90, 1, 1}, {10, 0.05f, 90, 1, 0}, {20, 0.05f, 90, 1, 0}}},
      {"back and forth", {{0, 1, 90, 1, 1}, {10, 1, 90, 1, 1}, {20, 1, 90, 1, 1}, {5, 1, 270, 1, 0}}},
      {"invalid fix empties the history",
       {{0, 1, 90, 1, 1}, {10, 1, 90, 1, 1}, {10, 0, 90, 1, 0}, {10, 0, 90, 0, 0}, {0, 0, 0, 1, 1}}},
      // After a stop, five fixes that move with one identical course are
      // a receiver holding its course: not moving until the course changes.
      {"frozen course after a stop",
       {{0, 1, 45, 1, 1}, {10, 1, 45, 1, 1}, {11, 0, 45, 1, 0}, {20, 1, 45, 1, 1}, {30, 1, 45, 1, 0},
        {40, 1, 45, 1, 0}, {50, 1, 45, 1, 0}, {60, 1, 46, 1, 1}}},
      // The same walk with the compass's course (one value without a
      // compass): it moves on from the fourth fix after the stop.
      {"compass course after a stop",
       {{0, 1, 0, 1, 1}, {10, 1, 0, 1, 1}, {11, 0, 0, 1, 0}, {20, 1, 0, 1, 1}, {30, 1, 0, 1, 1}, {40, 1, 0, 1, 1},
        {50, 1, 0, 1, 1}},
       false},
  };
  for (const Scenario& sc : scenarios) {
    CFixHistory history;
    int n = 0;
    for (const Step& s : sc.steps) {
      EXPECT_EQ(history.AddFix(Fix(s), sc.receiverCourse), s.moving) << sc.name << ", step " << n;
      ++n;
    }
  }
}

TEST_F(FixHistoryTest, StandingHoldsTheLastMovingPosition) {
  CFixHistory history;
  const Step steps[] = {{0, 1, 90, 1, 1}, {10, 1, 90, 1, 1}, {20, 1, 90, 1, 1}, {21, 0.02f, 180, 1, 0}};
  for (const Step& s : steps) history.AddFix(Fix(s));
  const GPSInfo& held = history.GetSlot(0);
  const ST_DisplayFix moving = Fix(steps[2]);
  EXPECT_EQ(held.longitude, moving.info.longitude);
  EXPECT_EQ(held.latitude, moving.info.latitude);
  EXPECT_EQ(held.altitude, moving.info.altitude);
  EXPECT_EQ(held.course, 90.0f);
  EXPECT_EQ(held.speed, 0.02f) << "the rest is the new fix";
  EXPECT_EQ(history.GetSlot(1).longitude, Fix(steps[3]).info.longitude);
  EXPECT_EQ(history.GetCount(), 4);
}

TEST(CopyFix, CopiesTheWholeRecord) {
  GPSInfo a, b;
  std::memset(&a, 0x5A, sizeof a);
  std::memset(&b, 0, sizeof b);
  CopyFix(a, b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  CopyFix(b, b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
