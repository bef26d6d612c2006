/*
 * Geodesic.cpp — Vincenty's inverse and direct formulae on WGS-84, worked
 * in nautical miles and radians.  See sde/Geodesic.h.
 */
#include "sde/Geodesic.h"

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <climits>
#include <cmath>

namespace sde {

namespace {

// Works out distance and bearing geometry on the WGS-84 ellipsoid by iterating on an auxiliary
// sphere. Distance calls turn degrees into radians, run Inverse and scale its nautical miles to
// metres; if the iteration has not settled at its pass limit, GeographicLib answers instead.
// Position calls go the other way, from a start, a bearing and a distance in metres to an end
// point. The ST_GEO_PTXY overloads only convert units: x is longitude and y latitude, both
// integers in 1e-5 degree.
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// The tolerance is an angle in radians: times the semi-minor axis of about 6356752 m it comes to
// about 0.3 mm.
constexpr double kEps = 5e-11;
constexpr int kPassLimit = 100;  // the pass counter starts at 1 and stays below this

/* WGS-84: r = 1 - f, and the semi-minor axis r*a in nautical miles. */
constexpr double kR = 0.9966471893352525;
constexpr double kF = 0.0033528106647474805;
constexpr double kSecondEcc2 = 0.006739496742276474;  // 1/r^2 - 1
constexpr double kSemiMinorNm = 3432.3716599596;
constexpr double kMetresPerNm = 1852.0;
constexpr double kNmPerMetre = 0.0005399568034557236;

// The floored quotient gives a result with the sign of x, which std::fmod would not for negative
// y; the wraps below rely on that.
double Mod(double y, double x) { return y - x * std::floor(y / x); }
// The result lies in [-180, 180) degrees: 190 becomes -170, and exactly 180 becomes -180.
double WrapLongitude(double lam) { return Mod(lam + kPi, 2 * kPi) - kPi; }
double WrapLatitude(double phi) { return Mod(phi + kPi / 2, 2 * kPi) - kPi / 2; }

// Casting NaN or an out-of-range double to int is undefined, so those cases are settled before the
// cast, which truncates toward zero.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

/* Inverse problem in radians; nautical miles out. */
double Inverse(double phi1, double lam1, double phi2, double lam2, int& passes, bool& converged) {
  passes = 0;
  converged = true;
  // Exactly antipodal points: the iteration cannot start from there.  The
  // nudge stops at the pole: (89.9995, 0) to (-89.9995, 180) pushed past
  // 90 deg measured 64 m.
  if (phi1 + phi2 == 0.0 && std::fabs(lam1 - lam2) == kPi) phi1 = std::min(phi1 + 1e-5, kPi / 2);
  // Coincident points, including the same meridian written as -180 and 180, must leave here: sy
  // would be 0 below and sa would divide by it.
  if (phi1 == phi2 && (lam1 == lam2 || std::fabs(std::fabs(lam1 - lam2) - 2 * kPi) < kEps)) return 0.0;

  // These are tangents of the reduced latitudes, (1 - f) tan phi; s1, b1 and f1 are products of
  // their sines and cosines that stay fixed through the loop.
  double tu1 = kR * std::tan(phi1);
  double tu2 = kR * std::tan(phi2);
  const double cu1 = 1.0 / std::sqrt(tu1 * tu1 + 1.0);
  const double su1 = cu1 * tu1;
  const double cu2 = 1.0 / std::sqrt(tu2 * tu2 + 1.0);
  const double s1 = cu1 * cu2;
  const double b1 = s1 * tu2;
  const double f1 = b1 * tu1;
  double x = lam2 - lam1;
  // Starting d one away from x forces the first pass.
  double d = x + 1.0;
  int count = 1;
  double sx = 0, cx = 0, sy = 0, cy = 0, y = 0, sa = 0, c2a = 0, cz = 0, e = 0, c = 0;
  while (std::fabs(d - x) > kEps && count < kPassLimit) {
    ++count;
    sx = std::sin(x);
    cx = std::cos(x);
    tu1 = cu2 * sx;
    tu2 = b1 - su1 * cu2 * cx;
    sy = std::sqrt(tu1 * tu1 + tu2 * tu2);
    cy = s1 * cx + f1;
    y = std::atan2(sy, cy);
    sa = s1 * sx / sy;
    c2a = -sa * sa + 1.0;
    cz = f1 + f1;
    // Along the equator c2a is 0 and the division is skipped; f1 is 0 there too, so cz stays 0.
    if (c2a > 0.0) cz = -cz / c2a + cy;
    e = cz * cz * 2.0 - 1.0;
    c = ((-3.0 * c2a + 4.0) * kF + 4.0) * c2a * kF / 16.0;
    d = x;
    x = ((e * cy * c + cz) * sy * c + y) * sa;
    x = (1.0 - c) * x * kF + lam2 - lam1;
  }
  passes = count - 1;
  // Tested again because the loop may also have ended on the pass limit, after 99 passes.
  converged = !(std::fabs(d - x) > kEps);

  x = std::sqrt(kSecondEcc2 * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  c = 1.0 - x;
  c = (x * x / 4.0 + 1.0) / c;
  d = (0.375 * x * x - 1.0) * x;
  x = e * cy;
  double s = 1.0 - e - e;
  s = ((((sy * sy * 4.0 - 3.0) * s * cz * d / 6.0 - x) * d / 4.0 + cz) * sy * d + y) * c * kSemiMinorNm;
  return s;
}

}  // namespace

double VLComputeDisPasses(double lat1, double lon1, double lat2, double lon2, int& passes) {
  bool converged = true;
  const double s =
      Inverse(lat1 * kDegToRad, lon1 * kDegToRad, lat2 * kDegToRad, lon2 * kDegToRad, passes, converged) *
      kMetresPerNm;
  if (converged) return s;
  // Nearly antipodal points where the iteration did not converge: its value
  // at the pass limit can be 134 km off, so the distance comes from the
  // series solution, which converges everywhere.
  double exact = 0.0;
  // The library takes degrees and writes metres, so neither is scaled here.
  GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, exact);
  return std::isfinite(exact) ? exact : s;
}

double VLComputeDis(double lat1, double lon1, double lat2, double lon2) {
  int passes;
  return VLComputeDisPasses(lat1, lon1, lat2, lon2, passes);
}

double VLComputeDis(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  return VLComputeDis(a.y * 1e-5, a.x * 1e-5, b.y * 1e-5, b.x * 1e-5);
}

void VLComputePosition(double lat, double lon, double bearing, double dist, double& lat2, double& lon2) {
  const double phi1 = lat * kDegToRad, lam1 = lon * kDegToRad, faz = bearing * kDegToRad;
  const double s = dist * kNmPerMetre;

  double tu = kR * std::tan(phi1);
  const double sf = std::sin(faz);
  const double cf = std::cos(faz);
  double b = 0.0;
  // b is twice the angular distance from the equator crossing to the start; the loop adds y to get
  // the midpoint term.
  if (cf != 0.0) b = std::atan2(tu, cf) * 2.0;
  const double cu = 1.0 / std::sqrt(tu * tu + 1.0);
  const double su = tu * cu;
  const double sa = cu * sf;
  const double c2a = -sa * sa + 1.0;
  double x = std::sqrt(kSecondEcc2 * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  double c = 1.0 - x;
  c = (x * x / 4.0 + 1.0) / c;
  double d = (0.375 * x * x - 1.0) * x;
  tu = s / kSemiMinorNm / c;
  double y = tu;
  // One pass must run even for dist 0, since sy, cy, cz and e, needed afterwards, are set only in
  // the loop.
  c = y + 1.0;
  double sy = 0, cy = 0, cz = 0, e = 0;
  while (std::fabs(y - c) > kEps) {
    sy = std::sin(y);
    cy = std::cos(y);
    cz = std::cos(b + y);
    e = cz * cz * 2.0 - 1.0;
    c = y;
    x = e * cy;
    y = e + e - 1.0;
    y = (((sy * sy * 4.0 - 3.0) * y * cz * d / 6.0 + x) * d / 4.0 - cz) * sy * d + tu;
  }
  b = cu * cy * cf - su * sy;
  // c is never negative, so atan2 keeps the latitude within -90 to 90 degrees.
  c = kR * std::sqrt(sa * sa + b * b);
  d = su * cy + cu * sy * cf;
  const double phi2 = WrapLatitude(std::atan2(d, c));
  c = cu * cy - su * sy * cf;
  x = std::atan2(sy * sf, c);
  c = ((-3.0 * c2a + 4.0) * kF + 4.0) * c2a * kF / 16.0;
  d = ((e * cy * c + cz) * sy * c + y) * sa;
  const double lam2 = WrapLongitude(lam1 + x - (1.0 - c) * d * kF);
  lat2 = phi2 * kRadToDeg;
  lon2 = lam2 * kRadToDeg;
}

void VLComputePosition(ST_GEO_PTXY p, double bearing, double dist, ST_GEO_PTXY& q) {
  double lat2, lon2;
  VLComputePosition(p.y * 1e-5, p.x * 1e-5, bearing, dist, lat2, lon2);
  q.x = TruncToInt(lon2 * 100000.0);
  q.y = TruncToInt(lat2 * 100000.0);
}

}  // namespace sde
