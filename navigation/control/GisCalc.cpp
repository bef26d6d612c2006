/*
 * GisCalc.cpp — the geodesic helpers: engine wrappers and the spherical
 * distance and azimuth.
 */
#include "GisCalc.h"

#include <cmath>

#include "sde/EngineUtil.h"

// Gives distances and angles between two positions, partly by passing the call to the map engine
// and partly by spherical trigonometry of its own. The wrappers take x before y, while CalDistance
// takes latitude before longitude, so arguments cannot be moved from one to the other unchanged.
// Both CalDistance forms end in SphericalDistAzimuth, which works in radians on a unit sphere.
double GisCalcDist(double x1, double y1, double x2, double y2) { return sde::CalcDist(x1, y1, x2, y2); }

// The engine's form takes latitudes first.
double GisCalcDistV2(double x1, double y1, double x2, double y2) { return sde::CalcDistV2(y1, x1, y2, x2); }

double GisCalcDistV3(double x1, double y1, double x2, double y2) { return sde::CalcDistV3(x1, y1, x2, y2); }

double GisCalcAngle(double x1, double y1, double x2, double y2) { return sde::CalcAngle(x1, y1, x2, y2); }

// Integer arguments select this overload, which returns float where the one above returns double.
float GisCalcAngle(int x1, int y1, int x2, int y2) { return sde::CalcAngle(x1, y1, x2, y2); }

int GisCalcAngleV2(int x1, int y1, int x2, int y2) { return sde::CalcAngleV2(x1, y1, x2, y2); }

namespace {

const double kPi = 3.14159265358979;

// Central angle sigma and initial azimuth alpha (radians, [0, 2π)) of the
// great circle from (phi1, lambda1) to (phi2, lambda2).
void SphericalDistAzimuth(double phi1, double lambda1, double phi2, double lambda2, double& sigma, double& alpha) {
  const double dl = lambda2 - lambda1;
  // c is the cosine of the central angle; a and b are the east and north parts of the direction,
  // and their length s is its sine. Using atan2 on both stays accurate for short distances, where
  // an arc cosine would lose digits.
  const double c = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(dl);
  const double a = std::cos(phi2) * std::sin(dl);
  const double b = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
  const double s = std::sqrt(std::fabs(a * a + b * b));
  sigma = (std::fabs(s) <= 1e-7 && std::fabs(c) <= 1e-7) ? 0.0 : std::atan2(s, c);
  const double y = std::sin(dl) * std::cos(phi2);
  const double x = b;
  // For points less than about 0.6 m apart the direction means nothing, so the azimuth is set to
  // 0.
  if (std::fabs(y) <= 1e-7 && std::fabs(x) <= 1e-7) {
    alpha = 0.0;
    return;
  }
  // atan2 also returns negative angles for westward directions; the loop turns -π/2 into 3π/2.
  alpha = std::atan2(y, x);
  while (alpha < 0) alpha += 2.0 * kPi;
}

}  // namespace

void CalDistance(double lat1, double lon1, double lat2, double lon2, double azimuthOffset, double* distance,
                 double* azimuth) {
  double sigma = 0, alpha = 0;
  SphericalDistAzimuth(lat1 / 180 * kPi, lon1 / 180 * kPi, lat2 / 180 * kPi, lon2 / 180 * kPi, sigma, alpha);
  // One arc minute counts as 1852 m, so one degree gives 60 * 1852 = 111120 m. Either output
  // pointer may be null.
  if (distance) *distance = sigma * 180 * 60 / kPi * 1852 / 1000 * 1000;
  // The offset is added after the wrap, so 350 degrees with an offset of 20 gives 370.
  if (azimuth) *azimuth = alpha * 180 / kPi + azimuthOffset;
}

void CalDistance(int lat1, int lon1, int lat2, int lon2, double azimuthOffset, double* distance, double* azimuth) {
  // Integer positions are in 1/100000 degree: 3997504 is about 39.97504 degrees.
  auto degrees = [](int units) { return static_cast<double>(static_cast<float>(units) / 100000.0f); };
  CalDistance(degrees(lat1), degrees(lon1), degrees(lat2), degrees(lon2), azimuthOffset, distance, azimuth);
}

// Plane distance without narrowing of longitude towards the poles; 0.01 apart in x alone gives
// 0.01 * 3600 * 30 = 1080.
double CalcDisRaw(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)) * 3600 * 30;
}

void CalcLatLong(double, double, double, double, double*, double*) {}
