/*
 * Geodesic_test.cpp — Vincenty's inverse and direct problems against
 * GeographicLib's GeodSolve (table from tools/geodesic-reference), and the
 * special inputs: identical, antipodal and date-line points.
 */
#include "sde/Geodesic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
  char kind;
  double v[7];
};

std::vector<Row> LoadReference() {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/foundation/geometry/tests/data/geodesic_reference.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Row r{};
    s >> r.kind;
    const int n = r.kind == 'I' ? 5 : 6;
    for (int i = 0; i < n; ++i) s >> r.v[i];
    if (s) rows.push_back(r);
  }
  return rows;
}

TEST(Geodesic, InverseMatchesGeodSolveWithinOneMillimetre) {
  const std::vector<Row> rows = LoadReference();
  int converged = 0, capped = 0;
  for (const Row& r : rows) {
    if (r.kind != 'I') continue;
    int passes = 0;
    const double s = sde::VLComputeDisPasses(r.v[0], r.v[1], r.v[2], r.v[3], passes);
    const double s2 = sde::VLComputeDis(r.v[2], r.v[3], r.v[0], r.v[1]);
    if (passes < 99) {
      ++converged;
      ASSERT_NEAR(s, r.v[4], 1e-3) << r.v[0] << " " << r.v[1] << " " << r.v[2] << " " << r.v[3];
      ASSERT_NEAR(s2, r.v[4], 1e-3) << "swapped";
    } else {
      // Nearly antipodal pairs at the pass limit are measured to the same
      // millimetre (the iteration's own value there was up to 134 km off).
      ++capped;
      ASSERT_NEAR(s, r.v[4], 1e-3) << r.v[0] << " " << r.v[1] << " " << r.v[2] << " " << r.v[3];
      ASSERT_NEAR(s2, r.v[4], 1e-3) << "swapped";
    }
  }
  EXPECT_GE(converged, 1900);
  EXPECT_GT(capped, 0) << "the table should reach the pass limit";
}

TEST(Geodesic, DirectMatchesGeodSolveWithinOneMillimetre) {
  const std::vector<Row> rows = LoadReference();
  int checked = 0;
  for (const Row& r : rows) {
    if (r.kind != 'D') continue;
    double lat2, lon2;
    sde::VLComputePosition(r.v[0], r.v[1], r.v[2], r.v[3], lat2, lon2);
    double dlon = std::remainder(lon2 - r.v[5], 360.0);
    const double north = (lat2 - r.v[4]) * 111e3;
    const double east = dlon * 111.4e3 * std::cos(r.v[4] * M_PI / 180);
    ASSERT_LT(std::hypot(north, east), 1e-3)
        << r.v[0] << " " << r.v[1] << " " << r.v[2] << " " << r.v[3] << " -> " << lat2 << " " << lon2;
    ASSERT_GE(lon2, -180.0);
    ASSERT_LT(lon2, 180.0);
    ++checked;
  }
  EXPECT_GE(checked, 500);
}

TEST(Geodesic, SpecialPositions) {
  struct {
    const char* legend;
    double lat1, lon1, lat2, lon2, want, tol;
  } cases[] = {
      {"a point and itself", 31.5, 121.25, 31.5, 121.25, 0.0, 0.0},
      {"both sides of the date line", 0, -180, 0, 180, 0.0, 0.0},
      {"one degree of the equator", 0, 0, 0, 1, 111319.491, 1e-3},
      {"one degree of a meridian at the equator", 0, 0, 1, 0, 110574.389, 1e-3},
      {"across the date line", 10, 179.5, 10, -179.5, 109636.0, 100.0},
      // Exactly antipodal near a pole: the start nudge (1e-5 rad, 64 m of
      // arc) must stop at the pole instead of crossing it (which measured
      // 64 m in all).
      {"antipodal 0.0005 deg from the poles", 89.9995, 0, -89.9995, 180, 20003931.459, 65.0},
      {"antipodal south first", -89.9995, 0, 89.9995, 180, 20003931.459, 65.0},
      {"pole to pole", 90, 0, -90, 180, 20003931.459, 65.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(sde::VLComputeDis(c.lat1, c.lon1, c.lat2, c.lon2), c.want, c.tol) << c.legend;
    EXPECT_NEAR(sde::VLComputeDis(c.lat2, c.lon2, c.lat1, c.lon1), c.want, c.tol) << c.legend << " (swapped)";
  }
  // Exactly antipodal points on the equator: the iteration completes with a
  // finite length near half the meridian ellipse.
  const double anti = sde::VLComputeDis(0, 0, 0, 180);
  EXPECT_TRUE(std::isfinite(anti));
  EXPECT_NEAR(anti, 20003931.5, 2e3);

  const sde::ST_GEO_PTXY a{12130000, 3150000}, b{12140000, 3160000};
  EXPECT_NEAR(sde::VLComputeDis(a, b), sde::VLComputeDis(31.5, 121.3, 31.6, 121.4), 1e-6);
}

TEST(Geodesic, DirectSpecialCases) {
  double lat, lon;
  sde::VLComputePosition(-33.9, 18.4, 0.0, 250000.0, lat, lon);
  EXPECT_NEAR(lon, 18.4, 1e-12) << "due north keeps the longitude";
  EXPECT_GT(lat, -33.9);
  sde::VLComputePosition(0.0, 10.0, 90.0, 1000.0, lat, lon);
  EXPECT_GT(lon, 10.0) << "east on the equator increases the longitude";
  EXPECT_NEAR(lat, 0.0, 1e-12);
  sde::VLComputePosition(-33.9, -58.4, 123.0, 0.0, lat, lon);
  EXPECT_NEAR(lat, -33.9, 1e-12);
  EXPECT_NEAR(lon, -58.4, 1e-12);

  // The map-point form truncates toward zero, also west and south.
  sde::ST_GEO_PTXY q{};
  sde::VLComputePosition(sde::ST_GEO_PTXY{-5840000, -3390000}, 45.0, 0.0, q);
  EXPECT_LE(std::abs(q.x - -5840000), 1);
  EXPECT_LE(std::abs(q.y - -3390000), 1);
  sde::VLComputePosition(sde::ST_GEO_PTXY{-5840000, -3390000}, 45.0, 10000.0, q);
  sde::VLComputePosition(-33.9, -58.4, 45.0, 10000.0, lat, lon);
  EXPECT_EQ(q.x, static_cast<int>(lon * 100000));
  EXPECT_EQ(q.y, static_cast<int>(lat * 100000));
}

}  // namespace
