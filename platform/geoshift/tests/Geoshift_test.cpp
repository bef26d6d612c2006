/*
 * Geoshift_test.cpp — every projection setter against PROJ's cs2cs (the
 * table in tests/data, made by tools/cs2cs-reference/make_table.py; the
 * Belgian Lambert against EPSG:31300 itself), both directions; what is
 * computed here leaves GDAL unopened; the failure paths of a
 * transformation.
 */
#include "geoshift/Geoshift.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/Cs2csTable.h"

namespace {

// The geographic system a projection of the table is set on.
int SetDatum(SpatialReference& sr, const std::string& datum) {
  if (datum == "WGS84") return sr.SetWellKnownGeogCS("WGS84");
  if (datum == "BJ54") {
    int e = sr.SetGeogCS("Beijing 1954", "Beijing_1954", "Krassowsky 1940", 6378245.0, 298.3);
    return e ? e : sr.SetTOWGS84(15.8, -154.4, -82.3);
  }
  if (datum == "XA80") {
    int e = sr.SetGeogCS("Xian 1980", "Xian_1980", "IAG 1975", 6378140.0, 298.257);
    return e ? e : sr.SetTOWGS84(24, -123, -94, 0.02, -0.25, -0.13, 1.1);
  }
  if (datum == "BD72") return sr.SetGeogCS("BD72", "Reseau_National_Belge_1972", "International 1924", 6378388.0, 297.0);
  return -1;
}

// The geographic side of a row: WGS 84, except for the Belgian rows, which
// are on their own geographic system.
int SetGeographic(SpatialReference& sr, const std::string& datum) {
  return datum == "BD72" ? SetDatum(sr, datum) : sr.SetWellKnownGeogCS("WGS84");
}

int SetProjection(SpatialReference& sr, const std::string& setter, const std::vector<double>& p) {
  if (setter == "TM") return sr.SetTM(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "UTM") return sr.SetUTM(static_cast<int>(p[0]), static_cast<int>(p[1]));
  if (setter == "LCC") return sr.SetLCC(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (setter == "LCCB") return sr.SetLCCB(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (setter == "LCC1SP") return sr.SetLCC1SP(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "Polyconic") return sr.SetPolyconic(p[0], p[1], p[2], p[3]);
  if (setter == "Mercator") return sr.SetMercator(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "MC") return sr.SetMC(p[0], p[1], p[2], p[3]);
  if (setter == "Bonne") return sr.SetBonne(p[0], p[1], p[2], p[3]);
  if (setter == "ACEA") return sr.SetACEA(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (setter == "EC") return sr.SetEC(p[0], p[1], p[2], p[3], p[4], p[5]);
  return -1;
}

// 1 mm, and the angle that spans 1 mm on the earth's surface.
constexpr double kMetreTol = 1e-3;
constexpr double kDegreeTol = 9e-9;

// A command's output; false when it did not run or failed.
bool Output(const std::string& command, std::string& out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0;
}

bool LibraryLoaded() {
  void* lib = dlopen(GEOSHIFT_GDAL_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
  if (lib) dlclose(lib);
  return lib != nullptr;
}

// First in the file, and a suite of its own (a process of its own under
// ctest): GDAL, once loaded, stays.  The program's user grids and local
// grid are computed here; Miller is the library's.
TEST(GeoshiftOpening, ComputedSystemsLeaveTheLibraryUnopened) {
  ASSERT_FALSE(LibraryLoaded());
  CGeoshift grid;
  ASSERT_EQ(SetDatum(*grid.GetSRSrc(), "XA80"), 0);
  ASSERT_EQ(grid.GetSRSrc()->SetTM(0, 111, 1, 500000, 0), 0);
  ASSERT_EQ(grid.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(grid.Transform(500000, 3800000, 0, x, y, z));
  ASSERT_EQ(grid.GetSRTgt()->SetUTM(49, 1), 0);
  ASSERT_TRUE(grid.Transform(500000, 3800000, 0, x, y, z));
  EXPECT_FALSE(LibraryLoaded());

  CGeoshift miller;
  ASSERT_EQ(miller.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(miller.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(miller.GetSRTgt()->SetMC(0, 100, 0, 0), 0);
  ASSERT_TRUE(miller.Transform(116.3912, 39.9075, 0, x, y, z));
  EXPECT_TRUE(LibraryLoaded());
}

TEST(Geoshift, ProjectionSettersAgreeWithCs2csBothWays) {
  const std::vector<platform::testing::Cs2csRow> rows = platform::testing::LoadCs2csTable();
  ASSERT_GE(rows.size(), 30u) << "reference table missing or short";
  for (const platform::testing::Cs2csRow& r : rows) {
    SCOPED_TRACE(r.setter + " on " + r.datum + " at " + std::to_string(r.lon) + "," + std::to_string(r.lat));
    CGeoshift fwd;
    ASSERT_EQ(SetGeographic(*fwd.GetSRSrc(), r.datum), 0);
    // Projection before the geographic system, as a client may do either.
    ASSERT_EQ(SetProjection(*fwd.GetSRTgt(), r.setter, r.params), 0);
    ASSERT_EQ(SetDatum(*fwd.GetSRTgt(), r.datum), 0);
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(fwd.Transform(r.lon, r.lat, 0.0, x, y, z));
    EXPECT_NEAR(x, r.x, kMetreTol);
    EXPECT_NEAR(y, r.y, kMetreTol);
    EXPECT_NEAR(z, r.z, kMetreTol);

    CGeoshift back;
    ASSERT_EQ(SetDatum(*back.GetSRSrc(), r.datum), 0);
    ASSERT_EQ(SetProjection(*back.GetSRSrc(), r.setter, r.params), 0);
    ASSERT_EQ(SetGeographic(*back.GetSRTgt(), r.datum), 0);
    double lon = 0, lat = 0, h = 0;
    ASSERT_TRUE(back.Transform(r.x, r.y, r.z, lon, lat, h));
    EXPECT_NEAR(lon, r.backLon, kDegreeTol);
    EXPECT_NEAR(lat, r.backLat, kDegreeTol);
  }
}

// PROJ's inverse of Bonne fails for a standard parallel south of the
// equator; here it undoes the forward (which agrees with cs2cs).
TEST(Geoshift, SouthernBonneGoesBothWays) {
  CGeoshift fwd, back;
  ASSERT_EQ(fwd.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetBonne(-30, 20, 500, 600), 0);
  ASSERT_EQ(back.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(back.GetSRSrc()->SetBonne(-30, 20, 500, 600), 0);
  ASSERT_EQ(back.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  double x = 0, y = 0, z = 0;
  // cs2cs +proj=longlat +datum=WGS84 +to +proj=bonne +lat_1=-30 +lon_0=20 +x_0=500 +y_0=600 +datum=WGS84
  ASSERT_TRUE(fwd.Transform(22, -33, 0, x, y, z));
  EXPECT_NEAR(x, 187396.966879, kMetreTol);
  EXPECT_NEAR(y, -333663.399639, kMetreTol);
  for (const auto& p : {std::pair<double, double>{22, -33}, {20, -30}, {5, -60}, {40, 10}}) {
    ASSERT_TRUE(fwd.Transform(p.first, p.second, 0, x, y, z));
    double lon = 0, lat = 0, h = 0;
    ASSERT_TRUE(back.Transform(x, y, z, lon, lat, h)) << p.first << "," << p.second;
    EXPECT_NEAR(lon, p.first, kDegreeTol);
    EXPECT_NEAR(lat, p.second, kDegreeTol);
  }
}

TEST(Geoshift, RefusesEmptySystemsAndKeepsOutputs) {
  CGeoshift g;
  double x = 7, y = 8, z = 9;
  EXPECT_FALSE(g.Transform(116.0, 40.0, 0.0, x, y, z));  // nothing set
  ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  EXPECT_FALSE(g.Transform(116.0, 40.0, 0.0, x, y, z));  // target still empty
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
}

TEST(Geoshift, BadSetterArgumentsReportAnError) {
  SpatialReference sr;
  EXPECT_NE(sr.SetUTM(0, 1), 0);
  EXPECT_NE(sr.SetUTM(61, 1), 0);
  EXPECT_NE(sr.SetWellKnownGeogCS("no such system"), 0);
  EXPECT_NE(sr.SetWellKnownGeogCS(nullptr), 0);
}

// A setter that fails leaves no transformation behind: a caller that
// does not look at its result never gets the points of what was set before
// (UTM zone 0 after no projection: plain degrees).  Setting the part again
// successfully ends it.
TEST(Geoshift, AFailedSetterLeavesNoTransformation) {
  struct Case {
    const char* name;
    int (*fail)(SpatialReference&);
  };
  const Case cases[] = {
      {"UTM zone 0", [](SpatialReference& sr) { return sr.SetUTM(0, 1); }},
      {"UTM zone 61", [](SpatialReference& sr) { return sr.SetUTM(61, 1); }},
      {"unknown geographic system",
       [](SpatialReference& sr) { return sr.SetWellKnownGeogCS("no such system"); }},
      {"no geographic system", [](SpatialReference& sr) { return sr.SetWellKnownGeogCS(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGeoshift g;
    ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
    ASSERT_EQ(g.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
    double x = 7, y = 8, z = 9;
    ASSERT_TRUE(g.Transform(9.52, 47.14, 0, x, y, z));  // degrees in, degrees out
    EXPECT_NE(c.fail(*g.GetSRTgt()), 0);
    x = 7, y = 8, z = 9;
    EXPECT_FALSE(g.Transform(9.52, 47.14, 0, x, y, z));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
  }
  CGeoshift g;
  ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(g.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  EXPECT_NE(g.GetSRTgt()->SetUTM(0, 1), 0);
  ASSERT_EQ(g.GetSRTgt()->SetUTM(32, 1), 0);
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(g.Transform(9.0, 0.0, 0, x, y, z));
  EXPECT_NEAR(x, 500000.0, kMetreTol);
}

// Transverse Mercator on an ellipsoid answers where PROJ's does and
// nowhere else: within an easting of 2.623395162778 scaled rectifying
// radii of the central meridian (about 81° of longitude at the equator),
// both ways.  Beyond it the series gave eastings up to 1e86 m, and
// eastings read back as the central meridian ± 90°.
TEST(Geoshift, TransverseMercatorRefusesPointsOutsideItsDomain) {
  CGeoshift fwd, back, utmFwd;
  ASSERT_EQ(fwd.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetTM(0, 0, 1, 500000, 0), 0);
  ASSERT_EQ(back.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(back.GetSRSrc()->SetTM(0, 0, 1, 500000, 0), 0);
  ASSERT_EQ(back.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(utmFwd.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(utmFwd.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(utmFwd.GetSRTgt()->SetUTM(31, 1), 0);  // central meridian 3° E
  struct Case {
    CGeoshift* g;
    double x, y;
    bool answered;
    double x2, y2;  // cs2cs's answer (metres or degrees)
    double tol;
  };
  const Case cases[] = {
      // Forward, longitude from the central meridian at latitude.
      {&fwd, 80, 0, true, 500000 + 15914129.087, 0, kMetreTol},
      {&fwd, 81, 0, false},
      {&fwd, 85, 0, false},
      {&fwd, -85, 0, false},
      {&fwd, 85, 1, false},
      {&fwd, 85, 5, false},
      {&fwd, 89.9, 0.1, false},
      {&fwd, 90, 0, false},
      {&fwd, 95, 0, false},
      {&fwd, 85, 30, true, 500000 + 8304364.013, 9052300.685, kMetreTol},
      {&fwd, 120, 0, true, 500000 + 8423099.474, 20003931.459, kMetreTol},  // beyond the pole
      {&utmFwd, 88, 0, false},
      {&utmFwd, 85, 10, true, 500000 + 13899084.783, 5924884.883, kMetreTol},
      // Backward, easting and northing.
      {&back, 500000 + 1.6e7, 0, true, 80.115779439, 0, kDegreeTol},
      {&back, 500000 + 1.67e7, 0, true, 80.994002021, 0, kDegreeTol},
      {&back, 500000 + 1.68e7, 0, false},
      {&back, 500000 - 1.68e7, 5e6, false},
      {&back, 500000 + 2.7e7, 0, false},
      {&back, 500000 + 1e9, 0, false},
      {&back, 500000 - 1e9, 1e6, false},
      // Northings repeat with the meridian circle, as PROJ reads them.
      {&back, 0, 4e7, true, -4.486955501, -0.070890413, kDegreeTol},
      {&back, 0, -1e9, true, -4.489089514, 1.772252943, kDegreeTol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    double x = -1, y = -1, z = -1;
    ASSERT_EQ(c.g->Transform(c.x, c.y, 0, x, y, z), c.answered) << x << ", " << y;
    if (!c.answered) {
      EXPECT_EQ(x, -1);
      continue;
    }
    EXPECT_NEAR(x, c.x2, c.tol);
    EXPECT_NEAR(y, c.y2, c.tol);
  }
}

// The conics refuse what PROJ refuses: Lambert's pole away from the
// cone's apex (at infinity: eastings of 1e25 m), and Albers points beyond
// the cone's image (read as a pole before).
TEST(Geoshift, ConicsRefusePointsOutsideTheirDomain) {
  CGeoshift lcc, albers;
  ASSERT_EQ(lcc.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(lcc.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(lcc.GetSRTgt()->SetLCC(25, 47, 10, 105, 0, 0), 0);
  ASSERT_EQ(albers.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(albers.GetSRSrc()->SetACEA(25, 47, 0, 105, 0, 0), 0);
  ASSERT_EQ(albers.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(lcc.Transform(105, 90, 0, x, y, z));  // the apex
  EXPECT_NEAR(y, 11497056.721, kMetreTol);
  EXPECT_FALSE(lcc.Transform(105, -90, 0, x, y, z));
  EXPECT_FALSE(lcc.Transform(20, -90, 0, x, y, z));
  for (const auto& p : {std::pair<double, double>{0, -1e7}, {0, 1e7}, {3e7, 0}}) {
    EXPECT_FALSE(albers.Transform(p.first, p.second, 0, x, y, z)) << p.first << ", " << p.second;
  }
  ASSERT_TRUE(albers.Transform(3e6, 4e6, 0, x, y, z));
  EXPECT_NEAR(x, 138.192348377, kDegreeTol);
  EXPECT_NEAR(y, 32.864139026, kDegreeTol);
}

// Against cs2cs itself along the edge of the domain, near the equator and
// off it: every point answered by one is answered by the other.
TEST(Geoshift, TransverseMercatorAnswersWherePROJAnswers) {
  std::string ignored;
  if (!Output("command -v cs2cs", ignored)) GTEST_SKIP() << "cs2cs missing";
  CGeoshift fwd;
  ASSERT_EQ(fwd.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(fwd.GetSRTgt()->SetTM(0, 117, 0.9996, 500000, 0), 0);
  std::string input;
  std::vector<std::pair<double, double>> points;
  for (double lat : {0.0, 0.5, 2.0, 5.0, 10.0, 20.0, -3.0})
    for (double off = 76; off <= 100; off += 0.5) {
      points.emplace_back(117 + off, lat);
      input += std::to_string(117 + off) + " " + std::to_string(lat) + "\n";
    }
  std::string out;
  ASSERT_TRUE(Output("printf '" + input +
                         "' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=tmerc +lat_0=0 +lon_0=117 "
                         "+k_0=0.9996 +x_0=500000 +y_0=0 +datum=WGS84",
                     out));
  std::istringstream lines(out);
  std::string line;
  int answered = 0, refused = 0;
  for (const auto& p : points) {
    ASSERT_TRUE(static_cast<bool>(std::getline(lines, line)));
    SCOPED_TRACE(std::to_string(p.first) + ", " + std::to_string(p.second) + ": " + line);
    double x = 0, y = 0, z = 0;
    const bool ours = fwd.Transform(p.first, p.second, 0, x, y, z);
    const bool proj = line[0] != '*';
    EXPECT_EQ(ours, proj);
    if (ours && proj) {
      std::istringstream v(line);
      double px = 0, py = 0;
      v >> px >> py;
      EXPECT_NEAR(x, px, kMetreTol);
      EXPECT_NEAR(y, py, kMetreTol);
    }
    (proj ? answered : refused) += 1;
  }
  EXPECT_GT(answered, 20);
  EXPECT_GT(refused, 20);
}

// Lambert's pole away from the apex, against cs2cs: PROJ refuses every
// latitude within 1e-10 radian of it (about 5.7e-9 degrees) and answers
// beyond; the apex's pole is answered.  A cone opening either way.
TEST(Geoshift, LambertFarPoleRefusedWithinPROJsBand) {
  std::string ignored;
  if (!Output("command -v cs2cs", ignored)) GTEST_SKIP() << "cs2cs missing";
  struct Cone {
    const char* proj;
    bool oneParallel;
    double p[6];
    double farPole;  // latitude of the pole away from the apex
  };
  const Cone cones[] = {
      {"+proj=lcc +lat_1=25 +lat_2=47 +lat_0=10 +lon_0=105 +x_0=0 +y_0=0", false, {25, 47, 10, 105, 0, 0}, -90},
      {"+proj=lcc +lat_1=-30 +lat_0=-30 +k_0=0.9999 +lon_0=20 +x_0=500000 +y_0=100000", true,
       {-30, 20, 0.9999, 500000, 100000}, 90},
  };
  // Degrees from the far pole, around the band's edge and well inside it.
  const double offsets[] = {1e-6, 1e-8, 6e-9, 5.8e-9, 5.6e-9, 5e-9, 1e-9, 1e-10, 1e-12, 0};
  for (const Cone& c : cones) {
    SCOPED_TRACE(c.proj);
    CGeoshift g;
    ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
    ASSERT_EQ(g.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
    ASSERT_EQ(c.oneParallel ? g.GetSRTgt()->SetLCC1SP(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4])
                            : g.GetSRTgt()->SetLCC(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]),
              0);
    std::vector<double> lats;
    for (double off : offsets) lats.push_back(c.farPole > 0 ? c.farPole - off : c.farPole + off);
    lats.push_back(-c.farPole);  // the apex
    std::string input;
    char line[64];
    for (double lat : lats) {
      snprintf(line, sizeof line, "10 %.17g\n", lat);
      input += line;
    }
    std::string out;
    ASSERT_TRUE(Output("printf '" + input + "' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to " + c.proj +
                           " +datum=WGS84",
                       out));
    std::istringstream lines(out);
    int answered = 0, refused = 0;
    for (double lat : lats) {
      std::string l;
      ASSERT_TRUE(static_cast<bool>(std::getline(lines, l)));
      SCOPED_TRACE(std::to_string(lat) + ": " + l);
      double x = 0, y = 0, z = 0;
      const bool ours = g.Transform(10, lat, 0, x, y, z);
      const bool proj = l[0] != '*';
      ASSERT_EQ(ours, proj) << x << ", " << y;
      if (proj) {
        // So near the pole a latitude's last bit moves a point by a
        // millionth of its distance: both answers agree to about that.
        std::istringstream v(l);
        double px = 0, py = 0;
        v >> px >> py;
        EXPECT_NEAR(x, px, kMetreTol + 1e-5 * std::fabs(px));
        EXPECT_NEAR(y, py, kMetreTol + 1e-5 * std::fabs(py));
      }
      (proj ? answered : refused) += 1;
    }
    EXPECT_GE(answered, 4);
    EXPECT_GE(refused, 5);
  }
}

TEST(Geoshift, ChangingASystemRebuildsTheTransformation) {
  CGeoshift g;
  ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(g.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(g.GetSRTgt()->SetUTM(50, 1), 0);
  double x, y, z;
  ASSERT_TRUE(g.Transform(117.0, 10.0, 0.0, x, y, z));
  EXPECT_NEAR(x, 500000.0, kMetreTol);
  ASSERT_EQ(g.GetSRTgt()->SetUTM(51, 1), 0);  // central meridian 123
  ASSERT_TRUE(g.Transform(117.0, 10.0, 0.0, x, y, z));
  EXPECT_LT(x, -100000.0);
}

TEST(Geoshift, OutputsMayAliasInputs) {
  CGeoshift g;
  ASSERT_EQ(g.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(g.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
  ASSERT_EQ(g.GetSRTgt()->SetUTM(50, 1), 0);
  double x = 117.0, y = 0.001, z = 0.0;
  ASSERT_TRUE(g.Transform(x, y, z, x, y, z));
  EXPECT_NEAR(x, 500000.0, kMetreTol);
  EXPECT_NEAR(y, 110.530046, kMetreTol);
}

}  // namespace
