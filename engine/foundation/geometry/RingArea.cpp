/*
 * RingArea.cpp — see sde/RingArea.h.
 */
#include "sde/RingArea.h"

#include <algorithm>
#include <cmath>

namespace sde {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A longitude in [−180, 180).
double Normal(double lon) {
  const double r = std::fmod(lon + 180.0, 360.0);
  return (r < 0 ? r + 360.0 : r) - 180.0;
}

// The step east from one longitude to the next, the shorter way; an edge
// of exactly 180° keeps to the side of the 180° meridian the map draws it.
double StepEast(double lon, double from) {
  double d = lon - from;
  d -= 360.0 * std::floor((d + 180.0) / 360.0);  // [−180, 180)
  if (d == -180.0) d = Normal(lon) - Normal(from);
  return d;
}

double Sine(double lat) { return std::sin(lat * kPi / 180.0); }

}  // namespace

void CRingArea::Add(double lon, double lat) {
  const double s = Sine(lat);
  if (m_count == 0) {
    m_firstLon = lon;
    m_firstSine = s;
  } else {
    const double step = StepEast(lon, m_lastLon);
    m_east += step;
    m_sum += step * (m_lastSine + s) * 0.5;
  }
  m_lastLon = lon;
  m_lastSine = s;
  ++m_count;
}

double CRingArea::SignedArea(double squareMetresPerSquareDegree) const {
  if (m_count < 2) return 0.0;
  const double closing = StepEast(m_firstLon, m_lastLon);
  const double sum = m_sum + closing * (m_lastSine + m_firstSine) * 0.5;
  // The part on the left of the ring is (winding − sum) in these units,
  // the part on the right −(winding + sum); both 0 winding for a ring that
  // does not circle a pole.
  const double winding = 360.0 * std::nearbyint((m_east + closing) / 360.0);
  double part = -sum;
  if (winding != 0) {
    const double left = winding - sum, right = -(winding + sum);
    part = std::fabs(left) <= std::fabs(right) ? left : right;
  }
  return part * squareMetresPerSquareDegree * 180.0 / kPi;
}

}  // namespace sde
