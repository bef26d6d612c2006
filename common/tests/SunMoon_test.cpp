// Tests of the sun and moon rise and set times, against the method's own
// sample values and a reference table made with an outside ephemeris.
#include "SunMoon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Minutes(const __Time& t) { return t.hour * 60 + t.minute; }

std::string Hm(const __Time& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

}  // namespace

TEST(SunMoon, ModifiedJulianDates) {
  const struct {
    const char* legend;
    unsigned short day, month, year;
    double hour;
    double expected;
  } cases[] = {
      {"2015-04-10 0 h", 10, 4, 2015, 0.0, 57122.0},
      {"J2000.0", 1, 1, 2000, 12.0, 51544.5},
      {"origin 1858-11-17", 17, 11, 1858, 0.0, 0.0},
      {"last Julian day 1582-10-04", 4, 10, 1582, 0.0, -100841.0},
      {"first Gregorian day 1582-10-15", 15, 10, 1582, 0.0, -100840.0},
      {"February, counted in the year before", 28, 2, 2016, 6.0, 57446.25},
      {"leap day", 29, 2, 2016, 0.0, 57447.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(mjd(c.day, c.month, c.year, c.hour), c.expected) << c.legend;
}

TEST(SunMoon, SampleValuesHoldExactly) {
  __Time rise, set;
  find_sunrise_set(mjd(20, 3, 2015, 0.0), 0.0, 0.0, 0.0, &rise, &set);
  EXPECT_EQ(Hm(rise), "06:04");
  EXPECT_EQ(Hm(set), "18:11");
  EXPECT_EQ(rise.second, 0);

  const double beijing = mjd(10, 4, 2015, 0.0);
  find_sunrise_set(beijing, 8.0, 116.397, 39.916, &rise, &set);
  EXPECT_EQ(Hm(rise), "05:46");
  EXPECT_EQ(Hm(set), "18:47");
  // The moon does not rise that day: reported as 00:00, and told apart by the _ex form.
  EXPECT_EQ(find_moonrise_set_ex(beijing, 8.0, 116.397, 39.916, &rise, &set), enSetFound);
  EXPECT_EQ(Hm(rise), "00:00");
  EXPECT_EQ(Hm(set), "09:32");
  __Time plainRise, plainSet;
  find_moonrise_set(beijing, 8.0, 116.397, 39.916, &plainRise, &plainSet);
  EXPECT_EQ(Hm(plainRise), "00:00");
  EXPECT_EQ(Hm(plainSet), "09:32");
}

TEST(SunMoon, PolarDayReportsNoEvents) {
  __Time rise(3723), set(3723);
  EXPECT_EQ(find_sunrise_set_ex(mjd(21, 6, 2015, 0.0), 1.0, 15.0, 80.0, &rise, &set), 0);
  EXPECT_EQ(Hm(rise), "00:00");
  EXPECT_EQ(Hm(set), "00:00");
  // Polar night on the same date in the south.
  EXPECT_EQ(find_sunrise_set_ex(mjd(21, 6, 2015, 0.0), 1.0, 15.0, -80.0, &rise, &set), 0);
}

TEST(SunMoon, NullResultsDoNothing) {
  __Time t(45296);  // 12:34:56
  find_sunrise_set(mjd(1, 1, 2020, 0.0), 0.0, 0.0, 0.0, &t, nullptr);
  find_moonrise_set(mjd(1, 1, 2020, 0.0), 0.0, 0.0, 0.0, nullptr, &t);
  EXPECT_EQ(find_sunrise_set_ex(mjd(1, 1, 2020, 0.0), 0.0, 0.0, 0.0, nullptr, &t), 0);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 34);
  EXPECT_EQ(t.second, 56);
}

TEST(SunMoon, EventInTheLastHalfMinuteIsShownAs2400) {
  // Moving the zone moves the local time of the same event: sweep the
  // sunset across local midnight in 1-second steps.
  const double date = mjd(20, 3, 2015, 0.0);
  __Time rise, set;
  find_sunrise_set(date, 0.0, 0.0, 0.0, &rise, &set);
  const double shift = (24 * 60 - Minutes(set)) / 60.0;  // sunset lands near 24:00
  bool saw2400 = false;
  for (int s = -120; s <= 120 && !saw2400; ++s) {
    const double zone = shift + s / 3600.0;
    const int found = find_sunrise_set_ex(date, zone, 0.0, 0.0, &rise, &set);
    if ((found & enSetFound) && set.hour == 24) {
      EXPECT_EQ(set.minute, 0);
      saw2400 = true;
    }
  }
  EXPECT_TRUE(saw2400);
}

TEST(SunMoon, TimeOfDayFromSeconds) {
  const struct {
    long seconds;
    int hour, minute, second;
  } cases[] = {{0, 0, 0, 0}, {59, 0, 0, 59}, {3723, 1, 2, 3}, {86399, 23, 59, 59}, {86400, 24, 0, 0}};
  for (const auto& c : cases) {
    const __Time t(c.seconds);
    EXPECT_EQ(t.hour, c.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.minute) << c.seconds;
    EXPECT_EQ(t.second, c.second) << c.seconds;
  }
}

// Reference table from tools/sunmoon-reference/make_reference.py (PyEphem):
// latitudes -60 to +66, dates 2000 to 2031.  Tolerances: 2 minutes for the
// sun, 5 for the moon.  An event within the tolerance of a day boundary may
// fall on either side of it in one of the two computations.
TEST(SunMoon, AgreesWithOutsideEphemeris) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/common/tests/data/sunmoon_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double lat, lon, ref[4];
    int zone, year, month, day;
    fields >> lat >> lon >> zone >> year >> month >> day >> ref[0] >> ref[1] >> ref[2] >> ref[3];
    ASSERT_FALSE(fields.fail()) << line;
    ++rows;
    const double date = mjd(static_cast<unsigned short>(day), static_cast<unsigned short>(month),
                            static_cast<unsigned short>(year), 0.0);
    __Time t[4];
    const int sun = find_sunrise_set_ex(date, zone, lon, lat, &t[0], &t[1]);
    const int moon = find_moonrise_set_ex(date, zone, lon, lat, &t[2], &t[3]);
    const bool found[4] = {(sun & enRiseFound) != 0, (sun & enSetFound) != 0, (moon & enRiseFound) != 0,
                           (moon & enSetFound) != 0};
    static const char* const kNames[4] = {"sunrise", "sunset", "moonrise", "moonset"};
    for (int i = 0; i < 4; ++i) {
      const double tolerance = i < 2 ? 2.0 : 5.0;
      const double ours = Minutes(t[i]);
      const bool refFound = ref[i] >= 0.0;
      const auto nearBoundary = [&](double m) { return m <= tolerance || m >= 1440.0 - tolerance; };
      const std::string legend = std::string(kNames[i]) + " in: " + line;
      if (found[i] && refFound) {
        EXPECT_NEAR(ours, ref[i], tolerance) << legend;
      } else if (found[i] != refFound) {
        EXPECT_TRUE(nearBoundary(found[i] ? ours : ref[i])) << legend << " ours " << ours;
      }
    }
  }
  EXPECT_GE(rows, 100);
}
