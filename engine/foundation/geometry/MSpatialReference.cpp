/*
 * MSpatialReference.cpp — forwarding to Geoshift's SpatialReference.
 */
#include "sde/MSpatialReference.h"

#include "geoshift/Geoshift.h"

namespace sde {

namespace {
// Passes projection and datum settings to the Geoshift object behind m_pSR and hands its status
// code back unchanged. A handle whose m_pSR is null does nothing and returns -1, so callers can
// tell a missing system without a crash. Nothing is checked, converted or stored here: values,
// units and argument order go through as given. As nearly all arguments are doubles, the compiler
// will not notice two of them swapped, so the order must be kept by hand.
constexpr int kNoSystem = -1;
}

// The strings are passed on as bare pointers, null included; the test passes null for pmName and
// angularUnits.
int MSpatialReference::SetGeogCS(const char* geogName, const char* datumName, const char* ellipsoidName,
                                 double semiMajor, double invFlattening, const char* pmName, double pmOffset,
                                 const char* angularUnits, double toRadians) {
  return m_pSR ? m_pSR->SetGeogCS(geogName, datumName, ellipsoidName, semiMajor, invFlattening, pmName, pmOffset,
                                  angularUnits, toRadians)
               : kNoSystem;
}

int MSpatialReference::SetWellKnownGeogCS(const char* name) {
  return m_pSR ? m_pSR->SetWellKnownGeogCS(name) : kNoSystem;
}

// Order matters here: three shifts, then three rotations, then the scale difference.
int MSpatialReference::SetTOWGS84(double dx, double dy, double dz, double ex, double ey, double ez, double ppm) {
  return m_pSR ? m_pSR->SetTOWGS84(dx, dy, dz, ex, ey, ez, ppm) : kNoSystem;
}

int MSpatialReference::SetACEA(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
                               double falseNorthing) {
  return m_pSR ? m_pSR->SetACEA(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing) : kNoSystem;
}

int MSpatialReference::SetBonne(double stdP1, double centralMeridian, double falseEasting, double falseNorthing) {
  return m_pSR ? m_pSR->SetBonne(stdP1, centralMeridian, falseEasting, falseNorthing) : kNoSystem;
}

int MSpatialReference::SetEC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
                             double falseNorthing) {
  return m_pSR ? m_pSR->SetEC(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing) : kNoSystem;
}

// This form has a scale and no standard parallels, while SetLCC takes two parallels and no scale;
// the centre comes first here but third there.
int MSpatialReference::SetLCC1SP(double centerLat, double centerLong, double scale, double falseEasting,
                                 double falseNorthing) {
  return m_pSR ? m_pSR->SetLCC1SP(centerLat, centerLong, scale, falseEasting, falseNorthing) : kNoSystem;
}

int MSpatialReference::SetLCC(double stdP1, double stdP2, double centerLat, double centerLong, double falseEasting,
                              double falseNorthing) {
  return m_pSR ? m_pSR->SetLCC(stdP1, stdP2, centerLat, centerLong, falseEasting, falseNorthing) : kNoSystem;
}

int MSpatialReference::SetMercator(double centerLat, double centerLong, double scale, double falseEasting,
                                   double falseNorthing) {
  return m_pSR ? m_pSR->SetMercator(centerLat, centerLong, scale, falseEasting, falseNorthing) : kNoSystem;
}

// Unlike SetMercator, this takes no scale, so the false easting is the third argument.
int MSpatialReference::SetMC(double centerLat, double centerLong, double falseEasting, double falseNorthing) {
  return m_pSR ? m_pSR->SetMC(centerLat, centerLong, falseEasting, falseNorthing) : kNoSystem;
}

int MSpatialReference::SetTM(double centerLat, double centerLong, double scale, double falseEasting,
                             double falseNorthing) {
  return m_pSR ? m_pSR->SetTM(centerLat, centerLong, scale, falseEasting, falseNorthing) : kNoSystem;
}

// north goes through as a plain int, not reduced to 0 or 1.
int MSpatialReference::SetUTM(int zone, int north) { return m_pSR ? m_pSR->SetUTM(zone, north) : kNoSystem; }

}  // namespace sde
