/*
 * OffsetDatum.h — conversion of WGS-84 positions into the offset map datum
 * in which some map data sets are stored.
 *
 * Called by the engine's track and GPX code, the shape-data layers and the
 * shapefile converter whenever the controller's map-encrypt flag says the
 * current data set uses the offset datum.  The shift itself is the one the
 * position-offset library applies to receiver positions (both compile the
 * same transform core), so a fix and the map under it always agree.
 *
 * Units: degrees, longitude east positive, latitude north positive.  The
 * covered area is longitude 72.004 to 137.8347 and latitude 0.8293 to
 * 55.8271, bounds included; outside it the offset datum equals WGS-84.
 *
 * Threads: a pure function; no state, no locks.
 */
#ifndef SDE_OFFSETDATUM_H
#define SDE_OFFSETDATUM_H

/* Converts (longitude, latitude) into the offset datum.  Both outputs are
 * always written: the converted position, or the input unchanged outside
 * the covered area.  Returns 1 when converted, 0 outside (also for NaN). */
int ToChinaOffsetCoords(double longitude, double latitude, double* outLongitude, double* outLatitude);

#endif  // SDE_OFFSETDATUM_H
