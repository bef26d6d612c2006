// Tolerant comparisons, the rectangle helper and whole-degree trigonometry.
#include "MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Compare, ToleranceIsTiny) {
  // In doubles the two differ by about 5.6e-17, which still counts as unequal, whereas 1e-51 below
  // counts as equal.
  EXPECT_EQ(EQ(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(EQ(1.0, 1.0), 1);
  EXPECT_EQ(EQ(0.0, 1e-51), 1);
  EXPECT_EQ(BIGEQ(2, 1), 1);
  EXPECT_EQ(BIGEQ(1, 2), 0);
  EXPECT_EQ(BIGEQ(1, 1), 1);
  EXPECT_EQ(SMEQ(1, 2), 1);
  EXPECT_EQ(SMEQ(2, 1), 0);
  EXPECT_EQ(SMEQ(2, 2), 1);
}

TEST(DeflateRect, ShrinksEachEdgeAndMayInvert) {
  RECT rc = {10, 20, 110, 220};
  EXPECT_EQ(DeflateRect(&rc, 1, 2, 3, 4), &rc);
  EXPECT_EQ(rc.left, 11);
  EXPECT_EQ(rc.top, 22);
  EXPECT_EQ(rc.right, 107);
  EXPECT_EQ(rc.bottom, 216);
  // Starts from the rectangle already shrunk above: left becomes 11 + 100 = 111, past right at
  // 107.
  DeflateRect(rc, 100, 0, 0, 0);
  EXPECT_GT(rc.left, rc.right);  // no check that the result stays non-empty
  EXPECT_EQ(DeflateRect(nullptr, 1, 1, 1, 1), nullptr);
}

TEST(MapTrig, TableValuesAndQuadrants) {
  // The comparison is exact, so expected values carry the f suffix: 0.866025f widened to double is
  // not the double 0.866025.
  const struct {
    int deg;
    double sin;
    double cos;
  } cases[] = {
      {0, 0.0, 1.0},
      {30, 0.5, 0.866025f},
      {60, 0.866025f, 0.5},
      {90, 1.0, 0.0},
      {-90, -1.0, 0.0},
      {270, -1.0, 0.0},
      {360, 0.0, 1.0},
      {180, 0.0, -1.0},
      {1, 0.017452f, 0.999848f},
      {38, 0.615662f, 0.788011f},
      {53, 0.798635f, 0.601815f},
      {127, 0.798635f, -0.601815f},
      {233, -0.798635f, -0.601815f},
      {307, -0.798635f, 0.601815f},
      {-720, 0.0, 1.0},
      {725, 0.087156f, 0.996195f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_sin(c.deg), c.sin) << c.deg;
    EXPECT_EQ(map_cos(c.deg), c.cos) << c.deg;
  }
}

TEST(MapTrig, WithinTableRoundingOfTheTrueValues) {
  for (int d = -400; d <= 400; ++d) {
    const double r = d * M_PI / 180.0;
    // Six-decimal entries are off by up to 5e-7, and float storage adds about 3e-8, so 6e-7 is
    // barely enough. The loop runs past a full turn both ways to cover the angle reduction.
    EXPECT_NEAR(map_sin(d), std::sin(r), 6e-7) << d;
    EXPECT_NEAR(map_cos(d), std::cos(r), 6e-7) << d;
  }
}

}  // namespace
