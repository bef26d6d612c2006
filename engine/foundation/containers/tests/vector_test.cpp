/*
 * vector_test.cpp — sde::vector's storage rules.
 */
#include "sde/vector.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct TrackPoint {  // a record like the engine's track point
  int32_t x, y;
  double altitude, speed, course;
  int64_t time;
  int32_t flags, pad;
};

TEST(SdeVector, EmptyRangeHoldsNothingUntilTheFirstAppend) {
  int none[1] = {0};
  sde::vector<int> v(none, none);
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.capacity(), 0u);
  ASSERT_TRUE(v.push_back(5));
  EXPECT_EQ(v.capacity(), 8u);
  for (int i = 0; i < 8; ++i) v.push_back(i);
  EXPECT_EQ(v.size(), 9u);
  EXPECT_EQ(v.capacity(), 16u) << "step 8";
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v.back(), 7);
}

TEST(SdeVector, RangesAndCopiesAllocateExactly) {
  TrackPoint pts[3] = {{1, 2, 3, 4, 5, 6, 7, 0}, {8, 9, 10, 11, 12, 13, 14, 0}, {15, 16, 17, 18, 19, 20, 21, 0}};
  sde::vector<TrackPoint> v(pts, pts + 3);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(v[2].time, 20);

  sde::vector<TrackPoint> w;
  w = v;
  EXPECT_EQ(w.capacity(), 3u);
  EXPECT_NE(w.data(), v.data());
  w[0].x = 99;
  EXPECT_EQ(v[0].x, 1);
  w = w;
  EXPECT_EQ(w[0].x, 99);
  sde::vector<TrackPoint> copy(v);
  EXPECT_EQ(copy[1].y, 9);
  // Appending a copy of an own element while the storage moves.
  ASSERT_TRUE(copy.push_back(copy[0]));
  EXPECT_EQ(copy[3].x, 1);
}

TEST(SdeVector, GrowthSteps) {
  struct {
    const char* legend;
    int step;
    size_t after17;  // capacity after 17 appends
  } cases[] = {{"fixed 8", 8, 24}, {"fixed 5", 5, 20}, {"doubling", -2, 32}, {"by half", -1, 18}};
  for (const auto& c : cases) {
    sde::vector<wchar_t*> v;
    v.set_step(c.step);
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(v.push_back(nullptr));
    EXPECT_EQ(v.capacity(), c.after17) << c.legend;
  }
}

}  // namespace
