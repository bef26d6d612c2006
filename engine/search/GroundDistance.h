/*
 * GroundDistance.h — distances on the ground between map points (1e-5
 * degree units) for ordering search results: the WGS 84 ellipsoid taken
 * flat around the two points' mean latitude (meridian and prime-vertical
 * radii), which agrees with the geodesic to well under a metre over the
 * tens of kilometres a nearby search spans.  A squared difference of
 * degrees would rank an east-west neighbour as if a degree of longitude
 * were as long as one of latitude.
 */
#ifndef SEARCH_GROUNDDISTANCE_H
#define SEARCH_GROUNDDISTANCE_H

#include "sde/GeoTypes.h"

namespace sde {

/* Metres between two points. */
double GroundMetres(ST_GEO_PTXY a, ST_GEO_PTXY b);

/* Metres on the ground of `units` 1e-5 degrees east-west and north-south
 * at a point: the half-sizes of a square of that many units around it. */
void GroundMetresPerUnit(ST_GEO_PTXY at, double& eastWest, double& northSouth);

}  // namespace sde

#endif  // SEARCH_GROUNDDISTANCE_H
