// Tests of the hull-based Douglas–Peucker simplifier against a plain
// recursive Douglas–Peucker written independently here.
#include "CLineSimplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Plain recursive Douglas–Peucker: split at the point farthest from the
// chord's line (lowest index on ties) while it is farther than tol.
void ReferenceDp(const std::vector<double>& x, const std::vector<double>& y, int i, int j, double tol,
                 std::vector<int>& keys) {
  const double dx = x[j] - x[i], dy = y[j] - y[i];
  const double len = std::hypot(dx, dy);
  int best = -1;
  double bestDist = 0;
  for (int k = i + 1; k < j; ++k) {
    const double d = std::fabs(dx * (y[k] - y[i]) - dy * (x[k] - x[i]));
    if (d > bestDist) {
      bestDist = d;
      best = k;
    }
  }
  if (best >= 0 && bestDist > tol * len) {
    ReferenceDp(x, y, i, best, tol, keys);
    ReferenceDp(x, y, best, j, tol, keys);
  } else {
    keys.push_back(j);
  }
}

std::vector<int> Reference(const std::vector<double>& x, const std::vector<double>& y, double tol) {
  std::vector<int> keys = {0};
  ReferenceDp(x, y, 0, static_cast<int>(x.size()) - 1, tol, keys);
  return keys;
}

std::vector<int> Simplified(const std::vector<double>& x, const std::vector<double>& y, double tol) {
  CLineSimplifier s;
  s.SetPoints(x, y);
  s.SetTolerance(tol);
  s.Simplify();
  std::vector<int> keys;
  s.GetKeyIndices(keys);
  return keys;
}

TEST(CLineSimplifier, KeysEqualPlainDouglasPeuckerOnRandomShapes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const int n = 2 + round % 199;
    std::vector<double> x(n), y(n);
    const int shape = round % 4;
    double px = 0, py = 0, heading = 0;
    for (int i = 0; i < n; ++i) {
      switch (shape) {
        case 0:  // random walk, steps of a few metres
          px += u(rng) * 3e-5;
          py += u(rng) * 3e-5;
          break;
        case 1:  // wandering heading
          heading += u(rng) * 0.6;
          px += std::cos(heading) * 2e-5;
          py += std::sin(heading) * 2e-5;
          break;
        case 2:  // zigzag across a line
          px += 1e-5;
          py = (i % 2 ? 1 : -1) * (1e-5 + std::fabs(u(rng)) * 3e-5);
          break;
        default:  // scattered points
          px = u(rng) * 1e-3;
          py = u(rng) * 1e-3;
          break;
      }
      x[i] = px;
      y[i] = py;
    }
    const double tol = 1.796630568239585e-05 * (round % 3 == 0 ? 1.0 : round % 3 == 1 ? 0.3 : 4.0);
    SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " shape " << shape);
    const std::vector<int> got = Simplified(x, y, tol);
    ASSERT_EQ(got, Reference(x, y, tol));
    ASSERT_EQ(got.front(), 0);
    ASSERT_EQ(got.back(), n - 1);
    ++compared;
  }
  EXPECT_EQ(compared, 600);
}

TEST(CLineSimplifier, ToleranceAndSmallInputs) {
  CLineSimplifier s;
  EXPECT_TRUE(s.SetTolerance(0.5));
  EXPECT_FALSE(s.SetTolerance(0.0));
  EXPECT_FALSE(s.SetTolerance(-1.0));
  // Default tolerance 5.0: a bump of 4 is dropped, one of 6 kept.
  EXPECT_EQ(Simplified({0, 10, 20}, {0, 4, 0}, 0), (std::vector<int>{0, 2}));
  EXPECT_EQ(Simplified({0, 10, 20}, {0, 6, 0}, 0), (std::vector<int>{0, 1, 2}));
  // Fewer than two points: no keys.
  EXPECT_TRUE(Simplified({1}, {1}, 1).empty());
  // Unequal lists: the shorter decides.
  EXPECT_EQ(Simplified({0, 1, 2, 3}, {0, 0}, 1), (std::vector<int>{0, 1}));
}

}  // namespace
