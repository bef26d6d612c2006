/*
 * CMGeoshift_test.cpp — the engine's transformation wrapper forwards every
 * setter with its arguments in order: each projection of the cs2cs
 * reference table (platform/geoshift/tests/data, made by
 * tools/cs2cs-reference/make_table.py) agrees within 1 mm both ways.
 */
#include "sde/CMGeoshift.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/testing/Cs2csTable.h"

namespace sde {
namespace {

// Checks the transformation wrapper against a table of reference coordinates. For each row taken,
// SetDatum and SetProjection turn the row's names and parameters into setter calls on one end of a
// CMGeoshift, WGS84 goes on the other end, and the transformed point is compared, once in each
// direction. A second test covers status codes, failed transformations and handles that share or
// lack a system.
static_assert(!std::is_copy_constructible<CMGeoshift>::value && !std::is_copy_assignable<CMGeoshift>::value,
              "a copy would free the transformation twice");

// Returns 0 once the datum is fully set, else the first failing code; a failed SetGeogCS stops
// before the shift is tried.
int SetDatum(MSpatialReference& sr, const std::string& datum) {
  if (datum == "WGS84") return sr.SetWellKnownGeogCS("WGS84");
  if (datum == "BJ54") {
    int e = sr.SetGeogCS("Beijing 1954", "Beijing_1954", "Krassowsky 1940", 6378245.0, 298.3, nullptr, 0.0, nullptr,
                         0.0);
    return e ? e : sr.SetTOWGS84(15.8, -154.4, -82.3, 0, 0, 0, 0);
  }
  if (datum == "XA80") {
    int e = sr.SetGeogCS("Xian 1980", "Xian_1980", "IAG 1975", 6378140.0, 298.257, nullptr, 0.0, nullptr, 0.0);
    // With all seven parameters non-zero and different, a swapped rotation or scale would move the
    // results.
    return e ? e : sr.SetTOWGS84(24, -123, -94, 0.02, -0.25, -0.13, 1.1);
  }
  // An unknown name gives a code other than 0, so the ASSERT_EQ in the test stops on it rather
  // than passing over the row.
  return -100;
}

// p must hold the setter's arguments in their declared order and in full, as the indexing is
// unchecked: five for TM, six for LCC.
int SetProjection(MSpatialReference& sr, const std::string& setter, const std::vector<double>& p) {
  if (setter == "TM") return sr.SetTM(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "UTM") return sr.SetUTM(static_cast<int>(p[0]), static_cast<int>(p[1]));
  if (setter == "LCC") return sr.SetLCC(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (setter == "LCC1SP") return sr.SetLCC1SP(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "Mercator") return sr.SetMercator(p[0], p[1], p[2], p[3], p[4]);
  if (setter == "MC") return sr.SetMC(p[0], p[1], p[2], p[3]);
  if (setter == "Bonne") return sr.SetBonne(p[0], p[1], p[2], p[3]);
  if (setter == "ACEA") return sr.SetACEA(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (setter == "EC") return sr.SetEC(p[0], p[1], p[2], p[3], p[4], p[5]);
  return -100;
}

TEST(CMGeoshift, EverySetterAgreesWithCs2csBothWays) {
  bool opened = false;
  const std::vector<platform::testing::Cs2csRow> table = platform::testing::LoadCs2csTable(&opened);
  ASSERT_TRUE(opened) << "reference table missing";
  int rows = 0;
  for (const platform::testing::Cs2csRow& r : table) {
    SCOPED_TRACE(r.line);
    // The Belgian Lambert and the polyconic projection are set only through
    // the platform library; the wrapper offers the others.
    if (r.setter == "LCCB" || r.setter == "Polyconic") continue;
    ++rows;

    // New objects for each row keep settings from an earlier row out of this one.
    CMGeoshift fwd;
    ASSERT_NE(fwd.GetSRSrc(), nullptr);
    ASSERT_EQ(fwd.GetSRSrc()->SetWellKnownGeogCS("WGS84"), 0);
    ASSERT_EQ(SetDatum(*fwd.GetSRTgt(), r.datum), 0);
    ASSERT_EQ(SetProjection(*fwd.GetSRTgt(), r.setter, r.params), 0);
    double ox = 0, oy = 0, oz = 0;
    ASSERT_TRUE(fwd.Transform(r.lon, r.lat, 0.0, ox, oy, oz));
    EXPECT_NEAR(ox, r.x, 1e-3);
    EXPECT_NEAR(oy, r.y, 1e-3);
    EXPECT_NEAR(oz, r.z, 1e-3);

    CMGeoshift back;
    ASSERT_EQ(SetDatum(*back.GetSRSrc(), r.datum), 0);
    ASSERT_EQ(SetProjection(*back.GetSRSrc(), r.setter, r.params), 0);
    ASSERT_EQ(back.GetSRTgt()->SetWellKnownGeogCS("WGS84"), 0);
    // The way back starts from the table's x, y and z, not from the forward result, so errors of
    // the two directions cannot cancel.
    ASSERT_TRUE(back.Transform(r.x, r.y, r.z, ox, oy, oz));
    EXPECT_NEAR(ox, r.backLon, 9e-9);  // 1 mm of arc
    EXPECT_NEAR(oy, r.backLat, 9e-9);
  }
  // Keeps the test from passing on an empty or mostly skipped table.
  EXPECT_GE(rows, 30);
}

TEST(CMGeoshift, HandsBackTheLibraryResults) {
  CMGeoshift g;
  ASSERT_NE(g.GetSRSrc()->GetOGRSR(), nullptr);
  EXPECT_NE(g.GetSRSrc()->GetOGRSR(), g.GetSRTgt()->GetOGRSR());
  double x = 1, y = 2, z = 3;
  EXPECT_FALSE(g.Transform(116.0, 40.0, 0.0, x, y, z));  // nothing set up
  // A failed transformation leaves the caller's value as it was.
  EXPECT_EQ(x, 1);
  EXPECT_NE(g.GetSRTgt()->SetUTM(0, 1), 0);
  EXPECT_NE(g.GetSRTgt()->SetWellKnownGeogCS("nowhere"), 0);

  MSpatialReference loose;  // a handle without a system
  EXPECT_EQ(loose.GetOGRSR(), nullptr);
  EXPECT_EQ(loose.SetWellKnownGeogCS("WGS84"), -1);
  EXPECT_EQ(loose.SetTM(0, 117, 1, 500000, 0), -1);
  // The copy refers to the same underlying system, so setting it through the copy also sets it for
  // g.
  MSpatialReference copy = *g.GetSRSrc();  // handles copy as handles
  EXPECT_EQ(copy.GetOGRSR(), g.GetSRSrc()->GetOGRSR());
  EXPECT_EQ(copy.SetWellKnownGeogCS("WGS84"), 0);
}

}  // namespace
}  // namespace sde
