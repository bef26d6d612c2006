/*
 * GroundDistance.cpp — see GroundDistance.h.
 */
#include "search/GroundDistance.h"

#include <cmath>

namespace sde {

namespace {

// Turns coordinate differences into metres with the two radii of curvature at one latitude: the
// meridian radius for north-south, the prime-vertical radius times the cosine of the latitude for
// east-west.
const double kA = 6378137.0;
const double kE2 = 0.00669437999014;  // first eccentricity squared
const double kUnitRad = 1e-5 * M_PI / 180.0;

void Radii(double latRad, double& meridian, double& primeVertical) {
  const double s = std::sin(latRad);
  const double w = std::sqrt(1.0 - kE2 * s * s);
  primeVertical = kA / w;
  meridian = kA * (1.0 - kE2) / (w * w * w);
}

}  // namespace

double GroundMetres(ST_GEO_PTXY a, ST_GEO_PTXY b) {
  // The cast to double comes before the sum, so two large coordinates cannot overflow.
  const double lat = (static_cast<double>(a.y) + b.y) * 0.5 * kUnitRad;
  double m = 0, n = 0;
  Radii(lat, m, n);
  const double dx = (static_cast<double>(a.x) - b.x) * kUnitRad * n * std::cos(lat);
  const double dy = (static_cast<double>(a.y) - b.y) * kUnitRad * m;
  return std::sqrt(dx * dx + dy * dy);
}

void GroundMetresPerUnit(ST_GEO_PTXY at, double& eastWest, double& northSouth) {
  const double lat = at.y * kUnitRad;
  double m = 0, n = 0;
  Radii(lat, m, n);
  // At 60 degrees the cosine halves the east-west length.
  eastWest = kUnitRad * n * std::cos(lat);
  northSouth = kUnitRad * m;
}

}  // namespace sde
