/*
 * TableTrig_test.cpp — the 256-entry table sine and cosine.
 */
#include "sde/TableTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the table sine and cosine in three ways: at angles that fall on table entries, at angles
// between entries over more than a full turn, and for input that has no usable angle. The
// reference values come from the standard library, taken at the table angle nearest to the input.
constexpr double kPi = 3.14159265358979323846;

TEST(TableTrig, ExactValuesAtTableAngles) {
  struct Case {
    const char* legend;
    double radians;
    double sin, cos;
  } cases[] = {
      {"zero", 0.0, 0.0, 1.0},
      {"quarter turn", kPi / 2, 1.0, std::sin(kPi / 2 + kPi / 2)},
      {"minus a quarter turn", -kPi / 2, -1.0, std::cos(-kPi / 2)},
      {"full turn wraps to zero", 2 * kPi, 0.0, 1.0},
      {"many turns wrap", 2 * kPi * 1000, 0.0, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    EXPECT_NEAR(sde::TableSin(k.radians), k.sin, 1e-6);
    EXPECT_NEAR(sde::TableCos(k.radians), k.cos, 1e-6);
  }
  // These compare without tolerance: the peak entries must be exactly 1, and a full turn must read
  // the same entry as zero.
  EXPECT_EQ(sde::TableSin(kPi / 2), 1.0);
  EXPECT_EQ(sde::TableCos(0.0), 1.0);
  EXPECT_EQ(sde::TableSin(2 * kPi), sde::TableSin(0.0));
}

TEST(TableTrig, NearestTableAngleOverAFullSweep) {
  const double step = 2 * kPi / 256;
  for (int i = -1024; i <= 1024; ++i) {
    // Sevenths of a step never fall halfway between two entries, so the nearest one is always
    // clear: i = 4 gives 0.57 steps and entry 1.
    const double a = i * step / 7.0;  // angles between table entries too
    const double nearest = std::nearbyint(a / step) * step;
    ASSERT_NEAR(sde::TableSin(a), std::sin(nearest), 1e-6) << a;
    ASSERT_NEAR(sde::TableCos(a), std::cos(nearest), 1e-6) << a;
    // Never further from the true value than half a step of arc.
    ASSERT_LE(std::fabs(sde::TableSin(a) - std::sin(a)), step / 2 + 1e-6);
  }
}

TEST(TableTrig, NonFiniteAndHugeAnglesReadTheFirstEntry) {
  // At 1e30 neighbouring doubles lie much further apart than a full turn, so the remainder would
  // mean nothing.
  for (double a : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e30, -1e30}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(sde::TableSin(a), 0.0);
    EXPECT_EQ(sde::TableCos(a), 1.0);
  }
}

}  // namespace
