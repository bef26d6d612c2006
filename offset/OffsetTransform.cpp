/*
 * OffsetTransform.cpp — the offset-datum shift shared by the position-offset
 * library and the map engine.  See OffsetTransform.h.
 */
#include "OffsetTransform.h"

#include <cmath>

namespace offsetdatum {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2.0;
constexpr double kTwoPi = 2.0 * kPi;

// Reference point of the offset polynomials, degrees.
constexpr double kRefLongitude = 105.0;
constexpr double kRefLatitude = 35.0;

// Weight of every sine group.
constexpr double kGroupWeight = 2.0 / 3.0;

}  // namespace

bool InCoverage(double longitude, double latitude) {
  // Written so that NaN fails every comparison and lands outside.
  return longitude >= kMinLongitude && longitude <= kMaxLongitude && latitude >= kMinLatitude &&
         latitude <= kMaxLatitude;
}

double Sine(double radians) {
  if (!std::isfinite(radians)) return radians - radians;  // NaN
  // Whole turns off: r in [0, 2pi).
  double r = radians - kTwoPi * std::floor(radians / kTwoPi);
  double sign = 1.0;
  if (r >= kPi) {
    r -= kPi;
    sign = -1.0;
  }
  if (r > kHalfPi) r = kPi - r;  // sin(pi - r) = sin(r): r in [0, pi/2]
  // Odd Taylor series to r^17; the first omitted term is below 5e-14 at pi/2.
  const double r2 = r * r;
  double p = 1.0 / 355687428096000.0;        // 1/17!
  p = p * r2 - 1.0 / 1307674368000.0;        // 1/15!
  p = p * r2 + 1.0 / 6227020800.0;           // 1/13!
  p = p * r2 - 1.0 / 39916800.0;             // 1/11!
  p = p * r2 + 1.0 / 362880.0;               // 1/9!
  p = p * r2 - 1.0 / 5040.0;                 // 1/7!
  p = p * r2 + 1.0 / 120.0;                  // 1/5!
  p = p * r2 - 1.0 / 6.0;                    // 1/3!
  p = p * r2 + 1.0;
  return sign * r * p;
}

double Cosine(double radians) { return Sine(radians + kHalfPi); }

void OffsetMetres(double x, double y, double& east, double& north) {
  const double root = std::sqrt(std::fabs(x));
  // Both offsets share the short-period group in the longitude difference.
  const double shortGroup = (20.0 * Sine(6.0 * x * kPi) + 20.0 * Sine(2.0 * x * kPi)) * kGroupWeight;

  north = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * root;
  north += shortGroup;
  north += (20.0 * Sine(y * kPi) + 40.0 * Sine(y / 3.0 * kPi)) * kGroupWeight;
  north += (160.0 * Sine(y / 12.0 * kPi) + 320.0 * Sine(y * kPi / 30.0)) * kGroupWeight;

  east = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * root;
  east += shortGroup;
  east += (20.0 * Sine(x * kPi) + 40.0 * Sine(x / 3.0 * kPi)) * kGroupWeight;
  east += (150.0 * Sine(x / 12.0 * kPi) + 300.0 * Sine(x / 30.0 * kPi)) * kGroupWeight;
}

void MetresToDegrees(double latitude, double east, double north, double& dLongitude, double& dLatitude) {
  const double phi = latitude / 180.0 * kPi;
  const double s = Sine(phi);
  const double m = 1.0 - kEccentricitySquared * s * s;
  const double sqrtM = std::sqrt(m);
  // Meridian radius of curvature a(1-e2)/m^1.5 and prime-vertical radius a/sqrt(m).
  dLatitude = north * 180.0 / ((kSemiMajorAxis * (1.0 - kEccentricitySquared)) / (m * sqrtM) * kPi);
  dLongitude = east * 180.0 / (kSemiMajorAxis / sqrtM * Cosine(phi) * kPi);
}

int ShiftToOffsetDatum(double longitude, double latitude, double& outLongitude, double& outLatitude) {
  outLongitude = longitude;
  outLatitude = latitude;
  if (!InCoverage(longitude, latitude)) return kOutsideCoverage;
  double east = 0.0;
  double north = 0.0;
  OffsetMetres(longitude - kRefLongitude, latitude - kRefLatitude, east, north);
  double dLongitude = 0.0;
  double dLatitude = 0.0;
  MetresToDegrees(latitude, east, north, dLongitude, dLatitude);
  outLongitude = longitude + dLongitude;
  outLatitude = latitude + dLatitude;
  return 0;
}

}  // namespace offsetdatum
