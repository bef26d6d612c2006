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

#include <cmath>
#include <string>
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
