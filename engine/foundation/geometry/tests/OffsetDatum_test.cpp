/*
 * OffsetDatum_test.cpp — the engine's offset-datum conversion: coverage
 * bounds, continuity, and agreement with the position-offset library that
 * converts receiver positions (loaded by name as the common utilities do).
 */
#include "sde/OffsetDatum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Module.h"

namespace {

TEST(OffsetDatum, CoverageBounds) {
  struct {
    const char* legend;
    double lon, lat;
    int want;
  } cases[] = {
      {"west of the area", 72.0, 30.0, 0},
      {"north of the area", 100.0, 56.0, 0},
      {"south of the area", 100.0, 0.5, 0},
      {"east of the area", 138.0, 30.0, 0},
      {"not a number", NAN, 30.0, 0},
      {"on the northern bound", 100.0, 55.8271, 1},
      {"on the western bound", 72.004, 30.0, 1},
      {"inside", 116.397, 39.916, 1},
  };
  for (const auto& c : cases) {
    double lon = -1, lat = -1;
    EXPECT_EQ(ToChinaOffsetCoords(c.lon, c.lat, &lon, &lat), c.want) << c.legend;
    if (c.want == 0) {
      if (std::isnan(c.lon)) {
        EXPECT_TRUE(std::isnan(lon)) << c.legend;
      } else {
        EXPECT_EQ(lon, c.lon) << c.legend;
      }
      EXPECT_EQ(lat, c.lat) << c.legend;
    } else {
      // The shift is a few hundred metres.
      const double metres =
          std::hypot((lon - c.lon) * 111e3 * std::cos(c.lat * M_PI / 180), (lat - c.lat) * 111e3);
      EXPECT_GT(metres, 50.0) << c.legend;
      EXPECT_LT(metres, 1500.0) << c.legend;
    }
  }
}

TEST(OffsetDatum, ShiftIsContinuous) {
  for (double lon = 73.0; lon < 137.0; lon += 3.7) {
    for (double lat = 1.0; lat < 55.0; lat += 2.9) {
      double x0, y0, x1, y1;
      ASSERT_EQ(ToChinaOffsetCoords(lon, lat, &x0, &y0), 1);
      ASSERT_EQ(ToChinaOffsetCoords(lon + 1e-4, lat + 1e-4, &x1, &y1), 1);
      // Ten metres of movement change the shift by well under a metre.
      EXPECT_NEAR((x1 - lon - 1e-4) - (x0 - lon), 0.0, 5e-6) << lon << " " << lat;
      EXPECT_NEAR((y1 - lat - 1e-4) - (y0 - lat), 0.0, 5e-6) << lon << " " << lat;
    }
  }
}

TEST(OffsetDatum, AgreesWithThePositionOffsetLibrary) {
  HMODULE lib = LoadLibrary(L"Encrypt.dll");
  ASSERT_NE(lib, nullptr) << "the offset library is built beside the tests";
  typedef int (*Convert)(double, double, double*, double*);
  const Convert convert = reinterpret_cast<Convert>(GetProcAddress(lib, "EncryptGPSPos"));
  ASSERT_NE(convert, nullptr);
  // The library works in fixed point of 1/3686400 degree, truncated.
  const double quantum = 1.0 / 3686400.0;
  int compared = 0;
  for (double lon = 72.5; lon < 137.5; lon += 1.3) {
    for (double lat = 1.0; lat < 55.5; lat += 1.1) {
      double ex = lon, ey = lat, lx = lon, ly = lat;
      ASSERT_EQ(ToChinaOffsetCoords(lon, lat, &ex, &ey), 1);
      if (convert(lon, lat, &lx, &ly) != 1) continue;
      EXPECT_NEAR(ex, lx, 2 * quantum) << lon << " " << lat;
      EXPECT_NEAR(ey, ly, 2 * quantum) << lon << " " << lat;
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
  FreeLibrary(lib);
}

}  // namespace
