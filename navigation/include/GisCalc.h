/*
 * GisCalc.h — distances and bearings between two points for screens,
 * navigation, saved routes, the alarm-point manager and the trip statistics.
 *
 * Two families:
 *   - GisCalc*: the map engine's geometry, coordinates in 1/100000 degree,
 *     longitude (x) before latitude (y) for every point;
 *   - CalDistance: a great circle on the sphere on which one arc-minute is
 *     1852 m (radius 6366707.019 m), latitude before longitude, degrees.
 *     Accurate to rounding (about 1e-12 relative) on that sphere.
 * CalcDisRaw is a planar estimate for proximity tests.
 *
 * Threads: pure functions; any thread.
 */
#ifndef NAVIGATION_GISCALC_H
#define NAVIGATION_GISCALC_H

/* Great-circle distance, metres (the engine's law-of-cosines form). */
double GisCalcDist(double x1, double y1, double x2, double y2);
/* Great-circle distance, metres (the engine's single-precision atan2 form). */
double GisCalcDistV2(double x1, double y1, double x2, double y2);
/* Plane distance in the input units. */
double GisCalcDistV3(double x1, double y1, double x2, double y2);
/* Direction of point 1 seen from point 2, radians counter-clockwise from
 * east, [0, 2π). */
double GisCalcAngle(double x1, double y1, double x2, double y2);
float GisCalcAngle(int x1, int y1, int x2, int y2);
/* The same in whole degrees 0..359 (the engine's screen orientation). */
int GisCalcAngleV2(int x1, int y1, int x2, int y2);

/* Distance (metres) and initial azimuth (degrees clockwise from north,
 * 0 ≤ azimuth < 360, then azimuthOffset added without wrapping) from point
 * 1 to point 2.  Identical points give 0 and the offset. */
void CalDistance(double lat1, double lon1, double lat2, double lon2, double azimuthOffset, double* distance,
                 double* azimuth);
/* The same for 1/100000-degree coordinates (each converted in single
 * precision). */
void CalDistance(int lat1, int lon1, int lat2, int lon2, double azimuthOffset, double* distance, double* azimuth);
/* Planar distance of two points in degrees counted as 30 m per arc-second
 * on both axes, no latitude correction: 0.001° gives 108 m. */
double CalcDisRaw(double x1, double y1, double x2, double y2);
/* Kept for callers of the published interface; leaves the outputs. */
void CalcLatLong(double a, double b, double c, double d, double* out1, double* out2);

#endif  // NAVIGATION_GISCALC_H
