/*
 * DecimalInput.cpp — see DecimalInput.h.
 */
#include "DecimalInput.h"

#include <cmath>
#include <limits>

namespace {
// The doubles nearest to 1/60 and 1/3600.
constexpr double kPerMinute = 1.0 / 60.0;
constexpr double kPerSecond = 1.0 / 3600.0;

// Whole degrees toward zero and the fraction's magnitude; 0, 0 for what
// an int cannot hold (the cast would be undefined).
void SplitDegrees(double degrees, int& d, double& fraction) {
  const double whole = std::trunc(degrees);
  if (!std::isfinite(degrees) || whole < std::numeric_limits<int>::min() ||
      whole > std::numeric_limits<int>::max()) {
    d = 0;
    fraction = 0.0;
    return;
  }
  d = static_cast<int>(whole);
  fraction = std::fabs(degrees - whole);
}
}  // namespace

extern "C" void Double2DM(double degrees, int* d, double* m) {
  int whole = 0;
  double fraction = 0.0;
  SplitDegrees(degrees, whole, fraction);
  if (d) *d = whole;
  if (m) *m = fraction * 60.0;
}

extern "C" void Double2DMS(double degrees, int* d, int* m, double* s) {
  int whole = 0;
  double fraction = 0.0;
  SplitDegrees(degrees, whole, fraction);
  const double t = fraction * 60.0;
  const int minutes = static_cast<int>(t);  // 0..59 (t < 60)
  if (d) *d = whole;
  if (m) *m = minutes;
  if (s) *s = (t - minutes) * 60.0;
}

extern "C" int DM2Double(int d, double m, double* out) {
  if (!(m >= 0.0 && m < 60.0)) return 0;  // NaN is refused too
  const double k = d < 1 ? -1.0 : 1.0;
  if (out) *out = d + k * m * kPerMinute;
  return 1;
}

extern "C" int DMS2Double(int d, int m, double s, double* out) {
  if (static_cast<unsigned>(m) > 59u || !(s >= 0.0 && s < 60.0)) return 0;
  const double k = d < 1 ? -1.0 : 1.0;
  if (out) *out = d + k * m * kPerMinute + k * s * kPerSecond;
  return 1;
}
