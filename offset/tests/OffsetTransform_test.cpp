// Tests of the offset-datum shift shared by Encrypt and the map engine.
#include "OffsetTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace offsetdatum;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Distance in metres between two positions a few hundred metres apart.
double Metres(double lon1, double lat1, double lon2, double lat2) {
  const double k = 111320.0;
  const double dx = (lon2 - lon1) * k * std::cos(lat1 * kPi / 180.0);
  const double dy = (lat2 - lat1) * k;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

TEST(OffsetTransform, OwnSineAgreesWithLibm) {
  const double angles[] = {0.0,        1e-9,        0.5,         kPi / 2,      kPi - 1e-12, kPi,
                           kPi + 1e-9, 3 * kPi / 2, 2 * kPi,     -0.5,         -kPi / 2,    -3.0,
                           100.25,     -612.7,      6.0 * 32.8 * kPi, 1234.5678, 9999.0};
  for (double a : angles) {
    EXPECT_NEAR(Sine(a), std::sin(a), 1e-12) << "angle " << a;
    EXPECT_NEAR(Cosine(a), std::cos(a), 1e-12) << "angle " << a;
  }
  EXPECT_TRUE(std::isnan(Sine(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(Sine(std::numeric_limits<double>::infinity())));
}

TEST(OffsetTransform, CoverageBoxBoundsAreInsideAndBeyondIsUnchanged) {
  struct Case {
    const char* legend;
    double lon, lat;
    bool inside;
  } cases[] = {
      {"west of the box", 72.0, 30.0, false},
      {"on the west bound", 72.004, 30.0, true},
      {"on the east bound", 137.8347, 30.0, true},
      {"east of the box", 137.8348, 30.0, false},
      {"on the north bound", 110.0, 55.8271, true},
      {"north of the box", 110.0, 56.0, false},
      {"on the south bound", 110.0, 0.8293, true},
      {"south of the box", 110.0, 0.8292, false},
      {"southern hemisphere", 110.0, -30.0, false},
      {"western hemisphere", -110.0, 30.0, false},
      {"NaN longitude", std::numeric_limits<double>::quiet_NaN(), 30.0, false},
      {"NaN latitude", 110.0, std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InCoverage(c.lon, c.lat), c.inside) << c.legend;
    double outLon = -1.0;
    double outLat = -1.0;
    const int status = ShiftToOffsetDatum(c.lon, c.lat, outLon, outLat);
    if (c.inside) {
      EXPECT_EQ(status, 0) << c.legend;
      EXPECT_GT(Metres(c.lon, c.lat, outLon, outLat), 1.0) << c.legend;
    } else {
      EXPECT_EQ(status, kOutsideCoverage) << c.legend;
      // Same bits as the input (NaN compares unequal, so compare the bits).
      EXPECT_EQ(std::memcmp(&outLon, &c.lon, sizeof outLon), 0) << c.legend;
      EXPECT_EQ(std::memcmp(&outLat, &c.lat, sizeof outLat), 0) << c.legend;
    }
  }
}

TEST(OffsetTransform, ShiftIsOfTheDatumsSizeAndDirection) {
  // Across the populated part of the box the datum moves positions by some
  // hundreds of metres; in Beijing and Shanghai eastward and northward.
  struct Case {
    const char* legend;
    double lon, lat;
  } cities[] = {{"Beijing", 116.397, 39.916}, {"Shanghai", 121.47, 31.23}, {"Urumqi", 87.62, 43.82},
                {"Lhasa", 91.11, 29.65},      {"Sanya", 109.51, 18.25},   {"Harbin", 126.63, 45.75}};
  for (const Case& c : cities) {
    double lon = 0.0;
    double lat = 0.0;
    ASSERT_EQ(ShiftToOffsetDatum(c.lon, c.lat, lon, lat), 0) << c.legend;
    const double m = Metres(c.lon, c.lat, lon, lat);
    EXPECT_GT(m, 50.0) << c.legend;
    EXPECT_LT(m, 800.0) << c.legend;
  }
  double lon = 0.0;
  double lat = 0.0;
  ShiftToOffsetDatum(116.397, 39.916, lon, lat);
  EXPECT_GT(lon - 116.397, 0.005);
  EXPECT_LT(lon - 116.397, 0.0075);
  EXPECT_GT(lat - 39.916, 0.0005);
  EXPECT_LT(lat - 39.916, 0.0025);
}

TEST(OffsetTransform, ShiftMatchesThePublishedFormula) {
  // The published formula of this datum evaluated independently in python3
  // (double precision, the math module's sine): pins every coefficient, so
  // shape data converted elsewhere with the same formula lines up.
  const struct {
    double lon, lat, outLon, outLat;
  } cases[] = {
      {116.397128, 39.916527, 116.403372494025, 39.917930749246},
      {121.47, 31.23, 121.474534900443, 31.228067481942},
      {87.62, 43.82, 87.622853192083, 43.821211347760},
      {105.0, 35.0, 105.003286241457, 34.999098632235},  // the reference point
  };
  for (const auto& c : cases) {
    double lon = 0.0;
    double lat = 0.0;
    ASSERT_EQ(ShiftToOffsetDatum(c.lon, c.lat, lon, lat), 0);
    EXPECT_NEAR(lon, c.outLon, 1e-11) << c.lon << "," << c.lat;
    EXPECT_NEAR(lat, c.outLat, 1e-11) << c.lon << "," << c.lat;
  }
}

TEST(OffsetTransform, ShiftIsContinuousAndRepeatable) {
  // Walk a grid over the whole box, including the reference meridian 105
  // where the square-root term turns: a step of 1e-5 degree (about 1 m) must
  // change the shift by far less than a metre.
  double worst = 0.0;
  for (double lon = kMinLongitude; lon <= kMaxLongitude; lon += 0.37) {
    for (double lat = kMinLatitude; lat <= kMaxLatitude; lat += 0.29) {
      for (double base : {lon, 105.0}) {
        double lon1, lat1, lon2, lat2;
        ASSERT_EQ(ShiftToOffsetDatum(base, lat, lon1, lat1), 0);
        ASSERT_EQ(ShiftToOffsetDatum(base + 1e-5, lat + 1e-5, lon2, lat2), 0);
        const double dShift = Metres(lon1 - base, lat1 - lat, lon2 - base - 1e-5, lat2 - lat - 1e-5);
        worst = std::max(worst, dShift);
        double again1, again2;
        ShiftToOffsetDatum(base, lat, again1, again2);
        ASSERT_EQ(again1, lon1);
        ASSERT_EQ(again2, lat1);
      }
    }
  }
  EXPECT_LT(worst, 0.05);
}
