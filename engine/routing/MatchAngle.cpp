/*
 * MatchAngle.cpp — table-based arc tangents of the map matcher.
 */
#include "sde/MatchAngle.h"

#include <cmath>

namespace sde {

namespace {

// Computes arc tangents in degrees from a table of tangents that is built once, on first use. The
// slope is found by binary search and interpolated between neighbouring entries, and the quadrant
// and line-angle functions reduce to that lookup.
struct TangentTable {
  double t[kMatchAngleSteps + 1];
  TangentTable() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= kMatchAngleSteps; ++i) t[i] = std::tan(i * kMatchAngleStep * pi / 180.0);
  }
};

const double kTiny = 1e-35;

}  // namespace

const double* MatchAngleTable() {
  static const TangentTable table;
  return table.t;
}

double MatchTableAtan(double x) {
  if (x < 0) return -MatchTableAtan(-x);
  if (x > 1) return 90.0 - MatchTableAtan(1.0 / x);
  const double* t = MatchAngleTable();
  int lo = 0, hi = kMatchAngleSteps;
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    if (t[mid] <= x)
      lo = mid;
    else
      hi = mid;
  }
  const int next = lo == hi ? lo + 1 : hi;
  return (lo + (x - t[lo]) / (t[next] - t[lo])) * kMatchAngleStep;
}

double MatchTableAtan2(double dy, double dx) {
  if (dx > kTiny) return MatchTableAtan(dy / dx);
  if (dx >= -kTiny) return dy > kTiny ? 90.0 : dy < -kTiny ? -90.0 : 0.0;
  // Left of the y axis the plain arc tangent is half a turn off: dy = 1, dx = -1 gives -45 + 180 =
  // 135.
  if (dy > kTiny) return MatchTableAtan(dy / dx) + 180.0;
  if (dy < -kTiny) return MatchTableAtan(dy / dx) - 180.0;
  return 180.0;
}

double MatchLineAngle(double x1, double y1, double x2, double y2) {
  // The direction runs from the second point to the first: (0,0) and (0,1) give -90, returned as
  // 270.
  const double a = MatchTableAtan2(y1 - y2, x1 - x2);
  return a < 0 ? a + 360.0 : a;
}

}  // namespace sde
