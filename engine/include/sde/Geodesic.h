/*
 * Geodesic.h — distance and position on the WGS-84 ellipsoid by Vincenty's
 * inverse and direct formulae.
 *
 * Exported by the engine for the libraries above it; the
 * engine itself measures with the spherical distances of EngineUtil.h.
 * Units: degrees (latitude north positive, longitude east positive),
 * bearings clockwise from north in degrees, distances in metres; the map
 * point forms take 1e-5 degree.
 *
 * Accuracy: within 1 mm of the exact geodesic.  The inverse iteration
 * stops at tolerance 5e-11 rad or after 99 passes; nearly antipodal points
 * may end at the pass limit, and their distance is then taken from
 * GeographicLib's Geodesic::Inverse instead (the iteration's value there
 * can be 134 km off).  Exactly antipodal points have their first latitude
 * moved by 1e-5 rad (not past the pole) so that the iteration can start,
 * which near a pole costs up to 64 m.  The direct iteration has no pass
 * limit and converges for every finite input.
 *
 * Threads: pure functions; no state, no allocation, no locks.
 */
#ifndef SDE_GEODESIC_H
#define SDE_GEODESIC_H

#include "sde/GeoTypes.h"

namespace sde {

/* Distance in metres between (lat1, lon1) and (lat2, lon2), degrees. */
double VLComputeDis(double lat1, double lon1, double lat2, double lon2);
/* The degree form on (a.y, a.x) and (b.y, b.x) times 1e-5. */
double VLComputeDis(ST_GEO_PTXY a, ST_GEO_PTXY b);

/* The position reached from (lat, lon) (degrees) along the geodesic that
 * starts at `bearing` (degrees) after `dist` metres; lat2 in [-90, 90],
 * lon2 in [-180, 180). */
void VLComputePosition(double lat, double lon, double bearing, double dist, double& lat2, double& lon2);
/* The same from a map point; q.x = (int)(lon2 * 100000), q.y =
 * (int)(lat2 * 100000), truncated toward zero. */
void VLComputePosition(ST_GEO_PTXY p, double bearing, double dist, ST_GEO_PTXY& q);

/* The inverse problem with the number of passes the iteration took (1 to
 * 99, 0 for identical points; an iteration that has not converged after
 * its 99th pass gives GeographicLib's distance).  Degrees in, metres
 * out. */
double VLComputeDisPasses(double lat1, double lon1, double lat2, double lon2, int& passes);

}  // namespace sde

#endif  // SDE_GEODESIC_H
