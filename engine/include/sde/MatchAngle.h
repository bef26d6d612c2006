/*
 * MatchAngle.h — the map matcher's angles from a table of tangents at half
 * degrees, interpolated linearly (within 0.002 degrees of the exact arc
 * tangent).  Angles are mathematical: degrees counter-clockwise from east.
 */
#ifndef SDE_MATCHANGLE_H
#define SDE_MATCHANGLE_H

namespace sde {

/* The tangent table: 91 entries, entry i = tan(i × 0.5 degrees).  Built on
 * first use and kept for the life of the process (read-only, so shared by
 * every matcher and thread). */
const double* MatchAngleTable();
const int kMatchAngleSteps = 90;
const double kMatchAngleStep = 0.5;

/* The arc tangent of x in degrees, (−90, 90). */
double MatchTableAtan(double x);
/* The angle of (dx, dy) in degrees, (−180, 180]; 0 for the null vector. */
double MatchTableAtan2(double dy, double dx);
/* The direction from (x2, y2) to (x1, y1) in degrees, [0, 360). */
double MatchLineAngle(double x1, double y1, double x2, double y2);

}  // namespace sde

#endif  // SDE_MATCHANGLE_H
