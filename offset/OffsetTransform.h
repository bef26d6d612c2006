/*
 * OffsetTransform.h — the shift of a WGS-84 position into the offset map
 * datum in which map data sets of one kind are stored.
 *
 * One implementation for the whole system: the position-offset library
 * (Encrypt, receiver positions) and the map engine (shape data, tracks, GPX)
 * both compile OffsetTransform.cpp, so a fix and the map under it are always
 * shifted by the same amount.  It depends on nothing but the C++ library and
 * uses its own sine, so the result is bit-identical whatever libm is linked.
 *
 * The shift is a smooth function of the position inside a longitude-latitude
 * box (the coverage box below, bounds included); outside the box the offset
 * datum equals WGS-84.  Offsets are the published coefficients of this datum
 * with every time-dependent and random term fixed at zero, so a position
 * always maps to the same result.
 *
 * Units: degrees in and out (longitude east positive, latitude north
 * positive); the intermediate offsets are metres on the reference ellipsoid
 * (semi-major axis 6378245 m, first eccentricity squared 0.006693421622966).
 * Size of the shift: a few hundred metres; it varies by well under a metre
 * over ten metres of movement.
 *
 * Threads: pure functions, no state, callable from any thread.
 */
#ifndef OFFSET_OFFSETTRANSFORM_H
#define OFFSET_OFFSETTRANSFORM_H

namespace offsetdatum {

// Coverage box in degrees; a position on a bound is inside.
constexpr double kMinLongitude = 72.004;
constexpr double kMaxLongitude = 137.8347;
constexpr double kMinLatitude = 0.8293;
constexpr double kMaxLatitude = 55.8271;

// Status of ShiftToOffsetDatum for a position outside the coverage box.
constexpr int kOutsideCoverage = -27137;

// Reference ellipsoid of the offset datum.
constexpr double kSemiMajorAxis = 6378245.0;
constexpr double kEccentricitySquared = 0.00669342162296594323;

// True when the position (degrees) lies in the coverage box.  NaN is outside.
bool InCoverage(double longitude, double latitude);

// Sine of an angle in radians, any finite value; absolute error below 1e-12
// for |angle| < 1e4.  Its own series, so results do not depend on libm.
double Sine(double radians);
double Cosine(double radians);

// The raw offsets in metres for the differences x = longitude - 105 and
// y = latitude - 35 (degrees): eastward (added to the longitude) and
// northward (added to the latitude).
void OffsetMetres(double x, double y, double& east, double& north);

// Turns offsets in metres at a latitude (degrees) into degree increments of
// longitude and latitude on the reference ellipsoid.
void MetresToDegrees(double latitude, double east, double north, double& dLongitude, double& dLatitude);

// Shifts a WGS-84 position into the offset datum.  Both outputs are always
// written: the shifted position, or the input unchanged outside the box.
// Returns 0 when shifted, kOutsideCoverage otherwise.
int ShiftToOffsetDatum(double longitude, double latitude, double& outLongitude, double& outLatitude);

}  // namespace offsetdatum

#endif  // OFFSET_OFFSETTRANSFORM_H
