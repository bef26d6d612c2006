// Tests of the sunrise and sunset search in seconds.
#include "TideForecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SunMoon.h"

TEST(TideForecast, MatchesReferenceTimes) {
  const struct {
    const char* legend;
    double lat, lon;
    int year, month, day, zone;
    int rise, set;
  } cases[] = {
      {"equator at the equinox", 0.0, 0.0, 2015, 3, 20, 0, 21859, 65448},
      {"Beijing", 39.916, 116.397, 2015, 4, 10, 8, 20732, 67612},
  };
  for (const auto& c : cases) {
    int32_t out[2] = {-1, -1};
    tide_forecast(c.lat, c.lon, c.year, c.month, c.day, c.zone, out);
    EXPECT_NEAR(out[0], c.rise, 15) << c.legend;
    EXPECT_NEAR(out[1], c.set, 15) << c.legend;
  }
}

TEST(TideForecast, AgreesWithTheMinuteMethodAcrossLatitudes) {
  // The two independent methods must agree to about a minute wherever the
  // sun rises and sets that day.
  const double lats[] = {-60.0, -33.9, 0.0, 23.4, 45.0, 60.0};
  const int months[] = {1, 4, 7, 10};
  for (double lat : lats) {
    for (int month : months) {
      int32_t out[2] = {0, 0};
      tide_forecast(lat, 120.0, 2020, month, 15, 8, out);
      __Time rise, set;
      ASSERT_EQ(find_sunrise_set_ex(mjd(15, static_cast<unsigned short>(month), 2020, 0.0), 8, 120.0, lat, &rise, &set),
                enRiseFound | enSetFound);
      EXPECT_NEAR(out[0] / 60.0, rise.hour * 60 + rise.minute, 1.5) << lat << " month " << month;
      EXPECT_NEAR(out[1] / 60.0, set.hour * 60 + set.minute, 1.5) << lat << " month " << month;
    }
  }
}

TEST(TideForecast, SunUpAtMidnightGivesTheFollowingSunrise) {
  // Far west of the zone's meridian the sun is still up at local midnight
  // in summer: the first event is a setting, the sunrise reported the next.
  int32_t out[2] = {0, 0};
  tide_forecast(60.0, 30.0, 2015, 6, 21, 8, out);
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[0], 86400);
  EXPECT_GE(out[1], 0);
  EXPECT_LT(out[1], 86400);
}

TEST(TideForecast, PolarDayMovesOnAndBadInputEndsQuietly) {
  // Latitude 75 on 2015-06-21: midnight sun until early August.  The first
  // sunrise after it happens a little after midnight (sun just dipping).
  int32_t polar[2] = {-1, -1};
  tide_forecast(75.0, 15.0, 2015, 6, 21, 1, polar);
  EXPECT_GE(polar[0], 0);
  EXPECT_LT(polar[0], 86400);
  EXPECT_GE(polar[1], 0);
  EXPECT_LT(polar[1], 86400);

  // No crossing within a year (the pole, invalid input): zeros, and the call returns.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* legend;
    double lat, lon;
    int month;
  } bad[] = {{"north pole", 90.0, 0.0, 6}, {"NaN latitude", nan, 0.0, 6}, {"month 13", 10.0, 0.0, 13},
             {"latitude beyond the pole", 120.0, 0.0, 6}};
  for (const auto& b : bad) {
    int32_t out[2] = {-1, -1};
    tide_forecast(b.lat, b.lon, 2015, b.month, 21, 0, out);
    EXPECT_GE(out[0], 0) << b.legend;
    EXPECT_LT(out[0], 86400) << b.legend;
    EXPECT_GE(out[1], 0) << b.legend;
  }
  tide_forecast(0.0, 0.0, 2015, 3, 20, 0, nullptr);
}
