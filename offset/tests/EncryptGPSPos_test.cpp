// Tests of the export of the position-offset library, called through the
// built library as the common utilities call it.
#include "EncryptGPSPos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OffsetTransform.h"
#include "platform/Clock.h"

namespace {

// Puts the platform clock under manual control, so that the GPS time of each call is the one the
// test sets and moves.
class EncryptGPSPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::SetManual(true);
    // Zeroed first, so the minutes, seconds and milliseconds not set below are 0.
    SYSTEMTIME st = {};
    st.wYear = 2015;
    st.wMonth = 4;
    st.wDay = 10;
    st.wHour = 1;
    platform::clock::SetUtc(st);
  }
  // Gives the clock back, so that tests run later in this process do not inherit the manual time.
  void TearDown() override { platform::clock::Reset(); }
};

// Lies outside the range of longitude and latitude, so a result cannot be mistaken for it.
constexpr double kSentinel = -999.0;

}  // namespace

TEST_F(EncryptGPSPosTest, FirstCallInsideConvertsLikeTheSharedShift) {
  const double positions[][2] = {{116.397128, 39.916527}, {121.4737, 31.2304}, {87.6, 43.8}, {113.3, 23.1}};
  for (const auto& p : positions) {
    double lon = kSentinel;
    double lat = kSentinel;
    ASSERT_EQ(EncryptGPSPos(p[0], p[1], &lon, &lat), 1);
    double refLon = 0.0;
    double refLat = 0.0;
    ASSERT_EQ(offsetdatum::ShiftToOffsetDatum(p[0], p[1], refLon, refLat), 0);
    // Two fixed-point roundings of 1/3686400 degree at most.
    EXPECT_NEAR(lon, refLon, 1e-6);
    // Two units of 1/3686400 degree are about 5.4e-7, which leaves some room below 1e-6.
    EXPECT_NEAR(lat, refLat, 1e-6);
    // The cities are far apart, yet a second between calls passes because jumps within the speed
    // interval are not judged.
    platform::clock::AdvanceMs(1000);
  }
}

TEST_F(EncryptGPSPosTest, FailureLeavesOutputsAndNextCallInitialisesAgain) {
  const struct {
    const char* legend;
    double lon, lat;
  } failures[] = {
      {"west of the region", 72.0, 40.0},
      {"north of the region", 116.0, 56.0},
      {"western hemisphere (no unsigned fixed point)", -73.98, 40.75},
      {"southern hemisphere", 151.2, -33.9},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 30.0},
      {"huge", 1e300, 30.0},
  };
  for (const auto& f : failures) {
    double lon = kSentinel;
    double lat = kSentinel;
    EXPECT_EQ(EncryptGPSPos(f.lon, f.lat, &lon, &lat), 0) << f.legend;
    EXPECT_EQ(lon, kSentinel) << f.legend;
    EXPECT_EQ(lat, kSentinel) << f.legend;
    // Next call inside works at once (it initialises again).
    EXPECT_EQ(EncryptGPSPos(116.0, 40.0, &lon, &lat), 1) << f.legend;
    // Shows that the export does not return the unshifted position which the session gives back on
    // initialisation.
    EXPECT_NE(lon, 116.0) << f.legend;
    platform::clock::AdvanceMs(1000);
  }
}

TEST_F(EncryptGPSPosTest, NullOutputIsRefused) {
  double value = kSentinel;
  // The same variable serves as the valid output in both calls, so the last check covers either
  // order of the null pointer.
  EXPECT_EQ(EncryptGPSPos(116.0, 40.0, nullptr, &value), 0);
  EXPECT_EQ(EncryptGPSPos(116.0, 40.0, &value, nullptr), 0);
  EXPECT_EQ(value, kSentinel);
}

// Any dependence on the time would show as a difference, since the results are compared for
// equality.
TEST_F(EncryptGPSPosTest, SamePositionConvertsAlikeAtAnyTime) {
  double lon1 = 0.0;
  double lat1 = 0.0;
  ASSERT_EQ(EncryptGPSPos(104.06, 30.67, &lon1, &lat1), 1);
  for (uint64_t step : {1ull, 999ull, 3600000ull, 7ull * 86400000ull}) {
    // The steps add up: the last one moves the clock a further seven days and so into another GPS
    // week.
    platform::clock::AdvanceMs(step);
    double lon2 = 0.0;
    double lat2 = 0.0;
    ASSERT_EQ(EncryptGPSPos(104.06, 30.67, &lon2, &lat2), 1) << step;
    EXPECT_EQ(lon2, lon1) << step;
    EXPECT_EQ(lat2, lat1) << step;
  }
}
