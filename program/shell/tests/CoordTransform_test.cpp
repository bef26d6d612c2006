/*
 * CoordTransform_test.cpp — the user grid of every projection type against
 * PROJ's cs2cs with the same ellipsoid, datum shift (rotations negated)
 * and projection, both ways; refused set-ups; kept transformations (up to
 * four sets) equal to fresh ones; the height unused; the local grid against GeographicLib at the meridian
 * chosen for the first position, and planar distances against GeodSolve.
 */
#include "CoordTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "UserGridProj.h"
#include "geoshift/Geoshift.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using platform::testing::HaveTool;
using platform::testing::RunCommand;
using usergridtest::Cs2cs;
using usergridtest::kWgs84;
using usergridtest::Num;
using usergridtest::ProjString;

// With projected false the result is longitude and latitude in the user's datum, in degrees; with
// true it is easting and northing in metres. Several tests use just points[0], so the list must
// not be empty.
struct GridCase {
  const char* name;
  bool projected;
  ST_UserGridParam p;
  std::vector<std::pair<double, double>> points;  // WGS 84 longitude, latitude
};

// A datum with every parameter set (a Xian 1980 shift with rotations and
// scale), and one on WGS 84's own ellipsoid with a shift only.
ST_UserGridParam Datum(bool rotations) {
  // Fields not set here keep the defaults of the record, which describe WGS 84's ellipsoid with no
  // shift, as ZeroDatumOnWgs84IsTheIdentity relies on.
  ST_UserGridParam p;
  if (rotations) {
    p.a = 6378140.0, p.invFlattening = 298.257;
    p.dx = 24, p.dy = -123, p.dz = -94, p.rx = 0.02, p.ry = -0.25, p.rz = -0.13, p.k = 1.1;
  } else {
    p.dx = -7.5, p.dy = 3.2, p.dz = 11.0;
  }
  return p;
}

// The type is a plain int so that a test can pass one that doesn't exist, such as 10. For PROJ_UTM
// the lon0 argument carries the zone number, 32 for zone 32, and not a meridian in degrees.
ST_UserGridParam Proj(bool rotations, int type, double lat0, double lon0, double k, double fe, double fn,
                      double sp1 = 0, double sp2 = 0) {
  ST_UserGridParam p = Datum(rotations);
  p.projectionType = type;
  p.latitudeOfOrigin = lat0, p.centralMeridian = lon0, p.scaleFactor = k;
  p.falseEasting = fe, p.falseNorthing = fn, p.standardParallel1 = sp1, p.standardParallel2 = sp2;
  return p;
}

// Longitude comes first, as x does in the conversions; west and south are negative.
const std::pair<double, double> kVaduz{9.5209, 47.1410}, kNanjing{118.7969, 32.0603}, kBeijing{116.3912, 39.9075},
    kLondon{-0.5, 51.5}, kMadrid{-3.7038, 40.4168}, kBuenosAires{-58.3816, -34.6037}, kSantiago{-70.6693, -33.4489},
    kBrussels{4.3517, 50.8503}, kSydney{151.2093, -33.8688};

// The order matters: FourSetsAreKeptAndTheFifthEvictsTheOldest takes the entries at index 2 to 5
// as its four sets and the one at index 6 as its fifth. Each of these must have parameters of its
// own, or the build counts there would no longer fit.
std::vector<GridCase> Cases() {
  return {
      {"geographic", false, Datum(true), {kVaduz, kNanjing, kBuenosAires, kLondon}},
      {"geographic, shift only", false, Datum(false), {kVaduz, kSydney}},
      {"0 Albers", true, Proj(true, PROJ_ALBERS, 0, 105, 1, 0, 0, 25, 47), {kNanjing, kBeijing}},
      {"1 Bonne", true, Proj(false, PROJ_BONNE, 0, 9.5, 1, 500000, 0, 47), {kVaduz, kLondon}},
      {"2 equidistant conic", true, Proj(true, PROJ_EQUIDISTANT, 10, 105, 1, 500000, 0, 25, 47), {kNanjing}},
      {"3 Lambert one parallel", true, Proj(false, PROJ_LAMBERT_1SP, 47, 9.5, 0.9999, 200000, 300000),
       {kVaduz, kMadrid}},
      {"4 Lambert Belgian", true,
       Proj(false, PROJ_LAMBERT_BELGIUM, 90, 4.35693972222222, 1, 150000.01256, 5400088.4378, 49.8333333333333,
            51.1666666666667),
       {kBrussels, kLondon}},
      {"5 Mercator", true, Proj(true, PROJ_MERCATOR, 0, -60, 1, 0, 0), {kBuenosAires, kSantiago}},
      {"6 polyconic", true, Proj(false, PROJ_POLYCONIC, -30, -60, 1, 0, 0), {kBuenosAires, kSantiago}},
      {"7 Transverse Mercator", true, Proj(true, PROJ_TM, 0, 117, 1, 500000, 0), {kNanjing, kBeijing}},
      {"8 UTM zone 32", true, Proj(false, PROJ_UTM, 0, 32, 1, 0, 0), {kVaduz}},
      {"9 user UTM", true, Proj(true, PROJ_USER_UTM, 0, -3, 0.9996, 500000, 10000000), {kMadrid, kLondon}},
  };
}

class UserGridTest : public shelltest::ShellTest {
 protected:
  // Writes the record into the settings, which is where WgsToUserGrid and UserGridToWgs take their
  // grid from; the custom conversions are handed the record directly.
  void Apply(const ST_UserGridParam& p, bool projected) {
    ASSERT_TRUE(usergridtest::ApplyToSettings(Settings(), p, projected));
  }
};

TEST_F(UserGridTest, EveryProjectionTypeAgreesWithCs2csBothWays) {
  if (!HaveTool("cs2cs")) GTEST_SKIP() << "cs2cs missing";
  for (const GridCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Apply(c.p, c.projected);
    // A millimetre for grids and 1e-9 degrees for geographic results, which is about 0.1 mm on the
    // ground.
    const double tol = c.projected ? 1e-3 : 1e-9;
    const std::string user = ProjString(c.p, c.projected);
    for (const auto& pt : c.points) {
      SCOPED_TRACE(Num(pt.first) + "," + Num(pt.second));
      double rx = pt.first, ry = pt.second, rz = 0;
      // Cs2cs replaces the point in place. Six decimals of a metre or twelve of a degree keep the
      // rounding of its printed text far below the tolerance.
      ASSERT_TRUE(Cs2cs(kWgs84, user, c.projected ? "%.6f" : "%.12f", rx, ry, rz));
      double x = pt.first, y = pt.second, z = 0;
      ASSERT_EQ(WgsToUserGrid(x, y, z), 1);
      EXPECT_NEAR(x, rx, tol);
      EXPECT_NEAR(y, ry, tol);
      double cx = pt.first, cy = pt.second, cz = 0;
      ASSERT_EQ(c.projected ? WgsToCustomProj(cx, cy, cz, c.p) : WgsToCustomGeog(cx, cy, cz, c.p), 1);
      // The settings hold their values as text; the record gives them exactly.
      EXPECT_NEAR(cx, rx, tol);
      EXPECT_NEAR(cy, ry, tol);

      // The way back starts from the coordinates cs2cs gave, not from our own result, so an error
      // in the forward conversion can't be cancelled by the same error in reverse.
      double bx = rx, by = ry, bz = rz;
      ASSERT_TRUE(Cs2cs(user, kWgs84, "%.12f", bx, by, bz));
      x = rx, y = ry, z = rz;
      ASSERT_EQ(UserGridToWgs(x, y, z), 1);
      EXPECT_NEAR(x, bx, 1e-9);
      EXPECT_NEAR(y, by, 1e-9);
    }
  }
}

// The grid of the settings is kept between points but read again after any
// change: a changed value and another reference base made current both show
// in the next point, and the first base gives its own answer again.
TEST_F(UserGridTest, TheSettingsGridFollowsEveryChange) {
  const ST_UserGridParam tm = Proj(true, PROJ_TM, 0, 117, 1, 500000, 0);
  // Converts the same point each time with whatever the settings hold at that moment, so a
  // difference between two calls comes from the settings alone.
  auto convert = [](double& x, double& y) {
    double z = 0;
    x = kNanjing.first, y = kNanjing.second;
    ASSERT_EQ(WgsToUserGrid(x, y, z), 1);
  };
  ASSERT_EQ(Settings().SetCordinateBase(static_cast<enCordinateBase>(0)), 1);
  Apply(tm, true);
  double x0, y0, x1, y1, x2, y2, x3, y3;
  convert(x0, y0);
  // Only the false easting changes, from 500000 to 501000, so the easting must grow by exactly
  // that 1000 m and the northing must stay.
  Settings().SetCordinateProjectionEast(501000);
  convert(x1, y1);
  EXPECT_NEAR(x1, x0 + 1000, 1e-6);
  EXPECT_NEAR(y1, y0, 1e-6);
  ASSERT_EQ(Settings().SetCordinateBase(static_cast<enCordinateBase>(1)), 1);
  ST_UserGridParam other = tm;
  // The second base has its own false easting of 600000, 100000 more than the first result x0 was
  // made with.
  other.falseEasting = 600000;
  Apply(other, true);
  convert(x2, y2);
  EXPECT_NEAR(x2, x0 + 100000, 1e-6);
  // Base 0 still holds the changed 501000, so the answer is compared with x1 and not with x0.
  // Equality is exact because the same parameters must give the same bits.
  ASSERT_EQ(Settings().SetCordinateBase(static_cast<enCordinateBase>(0)), 1);
  convert(x3, y3);
  EXPECT_EQ(x3, x1);
  EXPECT_EQ(y3, y1);
}

TEST_F(UserGridTest, ZeroDatumOnWgs84IsTheIdentity) {
  const ST_UserGridParam wgs84;
  for (const auto& pt : {kVaduz, kLondon, kSydney}) {
    double x = pt.first, y = pt.second, z = 0;
    ASSERT_EQ(WgsToCustomGeog(x, y, z, wgs84), 1);
    EXPECT_NEAR(x, pt.first, 1e-12);
    EXPECT_NEAR(y, pt.second, 1e-12);
  }
}

TEST_F(UserGridTest, RefusedSetUpsLeaveThePointUntouched) {
  // Three set-ups refused for different reasons: a UTM zone of 0, an ellipsoid whose axis is zero,
  // and a projection type past the last one.
  ST_UserGridParam zoneZero = Proj(false, PROJ_UTM, 0, 0, 1, 0, 0);
  ST_UserGridParam noAxis = Proj(false, PROJ_TM, 0, 9, 1, 500000, 0);
  noAxis.a = 0;
  ST_UserGridParam badType = Proj(false, 10, 0, 9, 1, 500000, 0);
  for (const ST_UserGridParam* p : {&zoneZero, &noAxis, &badType}) {
    double x = 9.52, y = 47.14, z = 3;
    EXPECT_EQ(WgsToCustomProj(x, y, z, *p), 0);
    // Exact comparison: a refused conversion must not have written to its arguments, not even a
    // value that differs by rounding.
    EXPECT_EQ(x, 9.52);
    EXPECT_EQ(y, 47.14);
    EXPECT_EQ(z, 3);
  }
  // The same refusal has to come through the settings, in both directions.
  Apply(zoneZero, true);
  double x = 9.52, y = 47.14, z = 0;
  EXPECT_EQ(WgsToUserGrid(x, y, z), 0);
  EXPECT_EQ(UserGridToWgs(x, y, z), 0);
  EXPECT_EQ(x, 9.52);
}

// Grids whose every value is in range but through which no point goes:
// only the set-up's trial of the grid's own origin refuses them, so they
// are told as invalid rather than showing "---" at every position.
TEST_F(UserGridTest, GridsNoPointGoesThroughAreRefusedAtSetUp) {
  ST_UserGridParam sphereUtm = Proj(false, PROJ_UTM, 0, 32, 1, 0, 0);
  // An inverse flattening of 0 stands for a sphere here, as the trace text below says.
  sphereUtm.invFlattening = 0;
  const ST_UserGridParam polarMercator = Proj(false, PROJ_MERCATOR, 90, 9, 1, 0, 0);
  // The cast is needed because the two addresses have different types, one to a record that can be
  // changed and one to a const record, and the braced list must have a single element type.
  for (const ST_UserGridParam* p : {static_cast<const ST_UserGridParam*>(&sphereUtm), &polarMercator}) {
    SCOPED_TRACE(p == &sphereUtm ? "UTM on a sphere" : "Mercator true to scale at the pole");
    EXPECT_FALSE(CustomGridUsable(*p, true));
    double x = 9.52, y = 47.14, z = 0;
    EXPECT_EQ(WgsToCustomProj(x, y, z, *p), 0);
  }
}

// Switching between parameter sets rebuilds; every answer equals the first
// one of its set, bit for bit.
TEST_F(UserGridTest, KeptTransformationsGiveTheFreshResults) {
  const std::vector<GridCase> cases = Cases();
  std::vector<std::pair<double, double>> first;
  // Round 0 records the answers and the later rounds must repeat them. The twelve cases are more
  // than the four sets kept, so a set has been pushed out by the time its turn comes again and the
  // comparison is against a rebuilt one.
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < cases.size(); ++i) {
      double x = cases[i].points[0].first, y = cases[i].points[0].second, z = 0;
      const int ok = cases[i].projected ? WgsToCustomProj(x, y, z, cases[i].p) : WgsToCustomGeog(x, y, z, cases[i].p);
      ASSERT_EQ(ok, 1) << cases[i].name;
      if (round == 0) {
        first.push_back({x, y});
      } else {
        EXPECT_EQ(x, first[i].first) << cases[i].name;
        EXPECT_EQ(y, first[i].second) << cases[i].name;
      }
      // A changed parameter changes the answer.
      ST_UserGridParam moved = cases[i].p;
      moved.falseEasting += 1000;
      double mx = cases[i].points[0].first, my = cases[i].points[0].second, mz = 0;
      // The moved set differs from the case by 1000 m of false easting, and the easting must
      // follow. Geographic cases have no easting, and UTM fixes its own, so both are left out.
      if (cases[i].projected && moved.projectionType != PROJ_UTM) {
        ASSERT_EQ(WgsToCustomProj(mx, my, mz, moved), 1);
        EXPECT_NEAR(mx, x + 1000, 1e-6) << cases[i].name;
      }
    }
  }
}

// Up to four parameter sets a direction are kept: cycling through four
// builds nothing after the first round, a fifth set makes the least
// recently used one give way, and answers stay those of a fresh build.
TEST_F(UserGridTest, FourSetsAreKeptAndTheFifthEvictsTheOldest) {
  const std::vector<GridCase> all = Cases();
  // Four projected cases, from Albers to Lambert with one parallel; the Belgian Lambert grid after
  // them is the fifth set.
  const std::vector<GridCase> four(all.begin() + 2, all.begin() + 6);
  const GridCase& fifth = all[6];
  auto run = [](const GridCase& c, double& x, double& y) {
    x = c.points[0].first, y = c.points[0].second;
    double z = 0;
    return c.projected ? WgsToCustomProj(x, y, z, c.p) : WgsToCustomGeog(x, y, z, c.p);
  };
  std::vector<std::pair<double, double>> first(4);
  for (size_t i = 0; i < 4; ++i) ASSERT_EQ(run(four[i], first[i].first, first[i].second), 1);
  // Read once all four sets have been used, so it is the base line: builds that earlier tests
  // caused don't matter, only the growth from here.
  const int built = testing_only::UserGridBuildCount();
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < 4; ++i) {
      double x = 0, y = 0;
      ASSERT_EQ(run(four[i], x, y), 1);
      EXPECT_EQ(x, first[i].first);
      EXPECT_EQ(y, first[i].second);
    }
  EXPECT_EQ(testing_only::UserGridBuildCount(), built);
  // The fifth set goes in place of four[0], the least recently used.
  double x = 0, y = 0;
  ASSERT_EQ(run(fifth, x, y), 1);
  EXPECT_EQ(testing_only::UserGridBuildCount(), built + 1);
  // The other three must still be there. Using them also makes the fifth set the least recently
  // used one, so it is the fifth that gives way when four[0] is built again.
  for (size_t i = 1; i < 4; ++i) ASSERT_EQ(run(four[i], x, y), 1);
  EXPECT_EQ(testing_only::UserGridBuildCount(), built + 1);
  // four[0] was pushed out, so this call builds once more, the second build since the base line,
  // and the rebuilt set must give the first round's answer bit for bit.
  ASSERT_EQ(run(four[0], x, y), 1);
  EXPECT_EQ(testing_only::UserGridBuildCount(), built + 2);
  EXPECT_EQ(x, first[0].first);
  EXPECT_EQ(y, first[0].second);
}

// The height is handed on and not used: no height moves the answer, and
// it is left as it was.
TEST_F(UserGridTest, HeightNeverChangesTheCustomConversions) {
  for (const GridCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    double x0 = c.points[0].first, y0 = c.points[0].second, z0 = 0;
    ASSERT_EQ(c.projected ? WgsToCustomProj(x0, y0, z0, c.p) : WgsToCustomGeog(x0, y0, z0, c.p), 1);
    // Below sea level, moderate and very high. The results are compared for equality with those at
    // height 0, since even a tiny influence of the height would show there.
    for (double h : {-420.0, 455.0, 8848.0}) {
      double x = c.points[0].first, y = c.points[0].second, z = h;
      ASSERT_EQ(c.projected ? WgsToCustomProj(x, y, z, c.p) : WgsToCustomGeog(x, y, z, c.p), 1);
      EXPECT_EQ(x, x0);
      EXPECT_EQ(y, y0);
      EXPECT_EQ(z, h);
    }
  }
}

// ---- local grid

class LocalGridTest : public ::testing::Test {
 protected:
  // The meridian is shared by the whole process and stays fixed once chosen, so it is reset on
  // both sides of each test; otherwise the outcome would depend on the order in which tests run.
  void SetUp() override { testing_only::ResetLocalGridMeridian(); }
  void TearDown() override { testing_only::ResetLocalGridMeridian(); }
};

TEST_F(LocalGridTest, MeridianFollowsTheFirstKnownPosition) {
  // From 114 to 120 degrees, both ends included, the meridian stays at 117. Outside that span it
  // is the nearest whole degree: 113.9 gives 114, 9.52 gives 10 and -3.7 gives -4.
  struct Case {
    double lon, meridian;
  } cases[] = {{117, 117}, {118.8, 117}, {114.0, 117}, {120.0, 117}, {113.9, 114}, {120.2, 120},
               {9.52, 10},  {-0.4, 0},    {-3.7, -4},   {-58.38, -58}, {151.2, 151}};
  // Asking for the meridian of a longitude doesn't fix it: after this loop the first call of
  // SetLocalGridOrigin can still choose 10.
  for (const Case& c : cases) EXPECT_EQ(LocalGridMeridianFor(c.lon), c.meridian) << c.lon;

  EXPECT_EQ(SetLocalGridOrigin(9.52), 10);
  EXPECT_EQ(SetLocalGridOrigin(118.0), 10) << "fixed for the run";
  EXPECT_EQ(GetLocalGridMeridian(), 10);
  testing_only::ResetLocalGridMeridian();
  // Reading the meridian before any position settles it too: the default 117 is then kept, and the
  // origin at 9.52 that follows can't move it to 10.
  EXPECT_EQ(GetLocalGridMeridian(), 117) << "used before any position: the default";
  EXPECT_EQ(SetLocalGridOrigin(9.52), 117);
}

TEST_F(LocalGridTest, AgreesWithGeographicLibAtTheChosenMeridian) {
  if (!HaveTool("TransverseMercatorProj")) GTEST_SKIP() << "TransverseMercatorProj missing";
  struct Place {
    const char* name;
    double lon, lat;
  } places[] = {{"Vaduz", 9.5209, 47.1410}, {"Beijing", 116.3912, 39.9075}, {"Buenos Aires", -58.3816, -34.6037}};
  for (const Place& p : places) {
    testing_only::ResetLocalGridMeridian();
    // The meridian is chosen from the place before the two transformations are created, so that
    // they are built on it. They belong to the test and are deleted at the end of each round.
    const double meridian = SetLocalGridOrigin(p.lon);
    CGeoshift* to = CreateTmFromWgs84Transform();
    CGeoshift* back = CreateWgs84FromTmTransform();
    ASSERT_NE(to, nullptr);
    ASSERT_NE(back, nullptr);
    for (double d : {0.0, 0.05, -0.3}) {
      const double lon = p.lon + d, lat = p.lat - d;
      std::string out;
      // The tool wants latitude before longitude, the reverse of our x and y. It is given scale 1
      // and the chosen meridian.
      ASSERT_EQ(RunCommand("echo '" + Num(lat) + " " + Num(lon) + "' | TransverseMercatorProj -k 1 -l " +
                               Num(meridian) + " -p 9",
                           &out),
                0);
      std::istringstream in(out);
      double ex = 0, ey = 0;
      ASSERT_TRUE(in >> ex >> ey) << out;
      // The tool measures the easting from the meridian itself, while the local grid adds 500000
      // m, so a point west of the meridian still has a positive easting there.
      ex += 500000.0;
      double x = lon, y = lat;
      ProjectToLocalGrid(x, y);
      EXPECT_NEAR(x, ex, 1e-3) << p.name;
      EXPECT_NEAR(y, ey, 1e-3) << p.name;
      double tx = lon, ty = lat;
      TransformXY(tx, ty, to);
      // ProjectToLocalGrid and the transformation object must agree exactly, since callers may mix
      // the two ways.
      EXPECT_EQ(tx, x);
      EXPECT_EQ(ty, y);
      TransformXY(tx, ty, back);
      EXPECT_NEAR(tx, lon, 1e-9);
      EXPECT_NEAR(ty, lat, 1e-9);
    }
    delete to;
    delete back;
  }
  double x = 1, y = 2;
  // A null transformation is accepted and leaves the point as it was.
  TransformXY(x, y, nullptr);
  EXPECT_EQ(x, 1);
}

TEST_F(LocalGridTest, PlanarDistancesAgreeWithGeodesics) {
  if (!HaveTool("GeodSolve")) GTEST_SKIP() << "GeodSolve missing";
  struct Place {
    double lon, lat;
  } places[] = {{9.5209, 47.1410}, {116.3912, 39.9075}};
  for (const Place& p : places) {
    testing_only::ResetLocalGridMeridian();
    SetLocalGridOrigin(p.lon);
    for (const double* d : {(const double[]){0.01, 0.02}, (const double[]){-0.08, 0.05}, (const double[]){0.1, -0.03}}) {
      double x1 = p.lon, y1 = p.lat, x2 = p.lon + d[0], y2 = p.lat + d[1];
      std::string out;
      // GeodSolve -i solves the inverse problem: from two points, latitude first, it prints the
      // azimuth at each end in degrees and the distance in metres.
      ASSERT_EQ(RunCommand("echo '" + Num(y1) + " " + Num(x1) + " " + Num(y2) + " " + Num(x2) + "' | GeodSolve -i",
                           &out),
                0);
      std::istringstream in(out);
      double azi1 = 0, azi2 = 0, s12 = 0;
      ASSERT_TRUE(in >> azi1 >> azi2 >> s12);
      ProjectToLocalGrid(x1, y1);
      ProjectToLocalGrid(x2, y2);
      double dist = 0, bearing = 0;
      PlanarDistAngle(x1, y1, x2, y2, dist, bearing);
      // The permitted error of 0.1 percent is meant for short lines: over 10 km it allows 10 m.
      // This check keeps the chosen offsets within that range.
      ASSERT_LT(s12, 10500.0);
      EXPECT_NEAR(dist, s12, s12 * 0.001) << p.lon;
      // Grid north differs from true north by the meridian convergence.
      const double convergence = std::atan(std::tan((p.lon - GetLocalGridMeridian()) * M_PI / 180) *
                                           std::sin(p.lat * M_PI / 180)) * 180 / M_PI;
      // GeodSolve counts azimuths from -180 to 180, the planar bearing runs from 0 to 360; -90
      // becomes 270 here.
      double azimuth = azi1 < 0 ? azi1 + 360 : azi1;
      // The convergence is needed: at longitude 9.5209 and latitude 47.141 with meridian 10 it is
      // about -0.35 degrees, seven times the tolerance. The remainder takes the difference round
      // the circle, so 359.99 and 0.01 count as 0.02 apart.
      EXPECT_NEAR(std::remainder(bearing + convergence - azimuth, 360.0), 0.0, 0.05) << p.lon;
      double ox = 0, oy = 0;
      // Going back out from the first point by the distance and bearing just found must end at the
      // second one, so the two planar functions have to use the same sense of angle.
      PlanarOffsetPoint(x1, y1, dist, bearing, ox, oy);
      EXPECT_NEAR(ox, x2, 1e-6);
      EXPECT_NEAR(oy, y2, 1e-6);
    }
  }
}

TEST(PlanarGeometry, BearingsCoverTheFullCircle) {
  // dx points east and dy north, and bearings run clockwise from north: one step west and one
  // north gives 315. The four axes, where one difference is zero, are the edge cases of the angle.
  struct Case {
    double dx, dy, bearing;
  } cases[] = {{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {-1, 1, 315}, {1, 1, 45}};
  for (const Case& c : cases) {
    double d = 0, b = 0;
    PlanarDistAngle(10, 20, 10 + c.dx, 20 + c.dy, d, b);
    EXPECT_NEAR(b, c.bearing, 1e-9) << c.dx << "," << c.dy;
    EXPECT_NEAR(d, std::hypot(c.dx, c.dy), 1e-12);
  }
}

}  // namespace
