// Geodesic helpers: the spherical distance and azimuth against GeodSolve on
// the same sphere, the exact examples, and the engine wrappers' argument
// order.
#include "GisCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/EngineUtil.h"

namespace {

// Checks the distance and azimuth helpers in three ways: many point pairs against the external
// GeodSolve tool, a few cases with known results, and the engine wrappers against direct engine
// calls. The first test writes all pairs to one file, runs the tool once and reads its answers
// back in the same order. CalDistance takes latitude before longitude, while the wrappers take
// longitude first.
struct Pair {
  double lat1, lon1, lat2, lon2;
};

TEST(GisCalcTest, CalDistanceAgreesWithGeodSolveOnTheSphere) {
  ASSERT_TRUE(platform::testing::HaveTool("GeodSolve"));
  // A fixed seed repeats the same pairs on each run, so a failure can be reproduced.
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> lat(-89.999, 89.999), lon(-180.0, 180.0), near(-0.5, 0.5);
  std::vector<Pair> pairs;
  for (int i = 0; i < 300; ++i) pairs.push_back({lat(rng), lon(rng), lat(rng), lon(rng)});
  for (int i = 0; i < 60; ++i) {  // near the poles, across the antimeridian
    pairs.push_back({89.5 + near(rng) * 0.9, lon(rng), 88.0 + near(rng), lon(rng)});
    pairs.push_back({-89.5 + near(rng) * 0.9, lon(rng), -89.0 + near(rng), lon(rng)});
    // The longitudes lie 0.1 to 0.3 degree apart across the antimeridian, although their plain
    // difference is close to 360.
    pairs.push_back({lat(rng) * 0.5, 179.9 + near(rng) * 0.1, lat(rng) * 0.5, -179.9 + near(rng) * 0.1});
    // Puts the second point within 0.0005 degree of the equator.
    pairs.push_back({lat(rng), lon(rng), lat(rng) * 0 + 0.001 * near(rng), lon(rng)});
  }
  std::ostringstream in;
  in.setf(std::ios::fixed);  // no exponent: GeodSolve reads "e" as east
  in.precision(15);
  for (const Pair& p : pairs) in << p.lat1 << ' ' << p.lon1 << ' ' << p.lat2 << ' ' << p.lon2 << '\n';
  platform::testing::TempDeviceRoot scratch("geod-");
  const std::string inFile = scratch.base() + "/pairs.txt";
  scratch.Put("pairs.txt", in.str());
  std::string out;
  // Flattening 0 makes the ellipsoid a sphere; its radius is 111120 m per degree times 180/pi. The
  // inverse mode prints both azimuths and the distance for each pair.
  ASSERT_EQ(0, platform::testing::RunCommand("GeodSolve -i -e 6366707.019493715 0 -p 12 < " + scratch.Host("pairs.txt"),
                                             &out)) << out.substr(out.find("ERROR") == std::string::npos ? 0 : out.find("ERROR"), 300);
  std::istringstream lines(out);
  for (const Pair& p : pairs) {
    double azi1, azi2, s12;
    ASSERT_TRUE(static_cast<bool>(lines >> azi1 >> azi2 >> s12));
    double distance = -1, azimuth = -1;
    CalDistance(p.lat1, p.lon1, p.lat2, p.lon2, 0.0, &distance, &azimuth);
    // Relative tolerance with a small absolute part for short distances: 1000 km may differ by
    // about 1 mm.
    EXPECT_NEAR(s12, distance, 1e-9 * s12 + 1e-9) << p.lat1 << ' ' << p.lon1 << ' ' << p.lat2 << ' ' << p.lon2;
    // GeodSolve gives azimuths from −180 to 180, CalDistance from 0 to 360. Taking the difference
    // modulo 360 makes 270 and −90 equal, and the next step turns 359.9999 into −0.0001.
    double diff = std::fmod(azimuth - azi1 + 720.0, 360.0);
    if (diff > 180.0) diff -= 360.0;
    EXPECT_NEAR(0.0, diff, 1e-7) << p.lat1 << ' ' << p.lon1 << ' ' << p.lat2 << ' ' << p.lon2;
    EXPECT_GE(azimuth, 0.0);
    EXPECT_LT(azimuth, 360.0);
  }
}

TEST(GisCalcTest, ExactExamples) {
  struct Case {
    const char* legend;
    Pair p;
    double offset, distance, azimuth;
  } cases[] = {
      {"one degree east on the equator", {0, 0, 0, 1}, 0, 111120, 90},
      {"one degree north", {0, 0, 1, 0}, 0, 111120, 0},
      {"one degree south", {0, 0, -1, 0}, 0, 111120, 180},
      {"identical points: 0 and the offset", {30, 40, 30, 40}, 7.5, 0, 7.5},
  };
  for (const Case& c : cases) {
    double d = -1, a = -1;
    CalDistance(c.p.lat1, c.p.lon1, c.p.lat2, c.p.lon2, c.offset, &d, &a);
    EXPECT_NEAR(c.distance, d, c.distance > 111120 ? 0.1 : 1e-9) << c.legend;
    EXPECT_NEAR(c.azimuth, a, 1e-9) << c.legend;
  }
  // A bearing of 2 degrees with an offset of -5 gives -3, not 357.
  const double rad = 2.0 * M_PI / 180.0;
  // The target lies 0.001 degree away at a bearing of 2 degrees, close enough to the equator for
  // plain sine and cosine.
  double d0 = 0, a0 = 0, a5 = 0;
  CalDistance(0.0, 0.0, 0.001 * std::cos(rad), 0.001 * std::sin(rad), 0.0, &d0, &a0);
  CalDistance(0.0, 0.0, 0.001 * std::cos(rad), 0.001 * std::sin(rad), -5.0, &d0, &a5);
  EXPECT_NEAR(2.0, a0, 1e-6);
  // Exact equality shows that the offset is added last, after the azimuth has been brought into
  // range.
  EXPECT_EQ(a0 - 5.0, a5);
  EXPECT_NEAR(-3.0, a5, 1e-6);
  // The integer form works in single-precision degrees.
  double d1 = 0, a1 = 0, d2 = 0, a2 = 0;
  // Integers are 1e-5 degree, so 3997504 is 39.97504. The expected call rounds to float before
  // widening, otherwise the results would not be bit-equal.
  CalDistance(3997504, 11649932, 3997604, 11650032, 0.0, &d1, &a1);
  CalDistance(static_cast<double>(39.97504f), static_cast<double>(116.49932f), static_cast<double>(39.97604f),
              static_cast<double>(116.50032f), 0.0, &d2, &a2);
  EXPECT_EQ(d2, d1);
  EXPECT_EQ(a2, a1);
  // A step of 0.001 degree gives 108 at latitudes 0, 45 and 80 alike, so no cosine of the latitude
  // enters.
  for (double y : {0.0, 45.0, 80.0}) EXPECT_NEAR(108.0, CalcDisRaw(10.001, y, 10.0, y), 1e-9) << y;
  EXPECT_EQ(108.0, CalcDisRaw(0.001, 0, 0, 0));
  double keep1 = 1.25, keep2 = 2.5;
  CalcLatLong(1, 2, 3, 4, &keep1, &keep2);
  EXPECT_EQ(1.25, keep1);
  EXPECT_EQ(2.5, keep2);
}

TEST(GisCalcTest, EngineWrappersTakeLongitudeFirst) {
  const double x1 = 11649932, y1 = 3997504, x2 = 11660000, y2 = 4010000;
  EXPECT_EQ(sde::CalcDist(x1, y1, x2, y2), GisCalcDist(x1, y1, x2, y2));
  // The engine's V2 distance takes latitude first, so the wrapper has to swap each pair.
  EXPECT_EQ(sde::CalcDistV2(y1, x1, y2, x2), GisCalcDistV2(x1, y1, x2, y2));
  EXPECT_EQ(sde::CalcDistV3(x1, y1, x2, y2), GisCalcDistV3(x1, y1, x2, y2));
  EXPECT_EQ(sde::CalcAngle(x1, y1, x2, y2), GisCalcAngle(x1, y1, x2, y2));
  EXPECT_EQ(sde::CalcAngle(1, 2, 30, 40), GisCalcAngle(1, 2, 30, 40));
  EXPECT_EQ(sde::CalcAngleV2(1, 2, 30, 40), GisCalcAngleV2(1, 2, 30, 40));
  // Both distance forms agree on a real pair (the V2 form is single
  // precision), which a swapped argument order would not.
  EXPECT_NEAR(GisCalcDist(x1, y1, x2, y2), GisCalcDistV2(x1, y1, x2, y2), 20.0);
}

}  // namespace
