/*
 * GeoLine.h — segments and polylines of map points: points on a segment,
 * perpendicular feet and nearest points with their distances, points along
 * a polyline, the side of a point, the direction class of line labels, line
 * and segment intersections (an exact and a tolerant variant), the crossings
 * of a segment with a rectangle and an integer point-in-polygon test.
 *
 * Used by routing and matching, search, and the map view's frame, label and
 * cursor drawing.  Coordinates are map units (1e-5 degree) unless a function
 * says otherwise; "metres" come from sde::CalcDist, "units" from
 * sde::CalcDistV3 (the plane distance in the coordinates' unit).  Doubles are
 * truncated toward zero when they become map points.
 *
 * Threads: pure functions; no state, no allocation, no locks.
 */
#ifndef SDE_GEOLINE_H
#define SDE_GEOLINE_H

#include "sde/GeoTypes.h"

namespace sde {

/* ---- Points and segments ---------------------------------------------- */

/* 1 when p equals an end, or when the cross product of (a - b) and (p - b)
 * is at most 1e7 in magnitude (twice the triangle's area, not a distance)
 * and p lies in the segment's box widened by 3 units; else 0. */
int PointOnLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b);

/* Foot of the perpendicular from p on the line through a and b. */
ST_GEO_PTXY DisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b);
/* The same foot; returns 0 when it lies within the segment's extent (ends
 * included), 2 beyond a, 1 beyond b. */
unsigned char DisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY& foot);

/* Nearest point of the segment: the perpendicular foot clamped into it. */
ST_GEO_PTXY NearnessPointOnLine(const ST_GEO_PTXY& p, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b);

/* Point of the segment near p found by bisection on the halved Manhattan
 * distance: the farther end moves to the midpoint until the ends are
 * adjacent.  A cheap approximation of the nearest point (always on the
 * segment, within a unit), not the exact one. */
ST_GEO_PTXY GeoPtPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b);

/* Units from p to q, q being GeoPtPointToLine(p, a, b). */
double GeoDisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY& q);
double GeoDisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b);

/* ---- Polylines ------------------------------------------------------- */

/* Smallest GeoDisPointToLine over the n - 1 segments (units); the first of
 * equally near segments wins; q and seg are written only when a segment is
 * taken.  Fewer than two points: 999999999.0. */
double GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, ST_GEO_PTXY& q, int& seg);
double GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p);
/* Only segments whose box meets the square of half-width tol (units) around
 * p are measured, by metres from p to their GeoPtPointToLine point; a
 * segment is taken when that is below both d and tol (tol read as metres).
 * d starts at 999999999.0.  Returns 1 when a segment was taken. */
int GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg,
                          int tol);

/* Nearest point of the polyline by perpendicular feet: a foot on its
 * segment (PointOnLine) is a candidate, else the nearer end (none when both
 * are equally far).  d (metres) starts at 99999999.9; q and seg are written
 * for the best candidate. */
void GetNearPoint(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg);
/* The same restricted to segments whose box meets the square of half-width
 * tol (units) around p and whose foot lies within tol of p in both
 * coordinates; candidates must also be nearer than tol (read as metres).
 * d starts at 999999999.0.  Returns 1 when any segment was considered. */
int GetNearPoint(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg, int tol);

/* (x1, y1) + ((x2, y2) - (x1, y1)) * t. */
void GetPointOnArc(double x1, double y1, double x2, double y2, double t, double& x, double& y);
void GetPointOnArc(tagMPOINT a, tagMPOINT b, double t, tagMPOINT& out);

/* k points that divide the polyline into k + 1 equal lengths, into out (room
 * for k points).  1 when all k were produced, else 0.  A polyline of zero
 * length gives k copies of its first point. */
int GetPointsOnLine(const ST_GEO_PTXY* pts, int n, int k, ST_GEO_PTXY* out);

/* Sign (-1, 0, 1) of (b.y - a.y)(c.x - a.x) - (c.y - a.y)(b.x - a.x),
 * computed exactly for any int inputs. */
int PointSide(int ax, int ay, int bx, int by, int cx, int cy);

/* Direction class of a label segment, dx = x2 - x1, dy = y2 - y1: 1 when
 * dx > 0 and (dy > 0 or |dy| < 1.7 dx), or dx <= 0 and dy > 1.7 |dx|; else
 * 0.  Line labels compare it between consecutive segments. */
int IsForwardDir(int x1, int y1, int x2, int y2);

/* ---- Intersections ----------------------------------------------------- */

/* Intersection of the lines through segment 1 (x1, y1)-(x2, y2) and
 * segment 2 (x3, y3)-(x4, y4).  0 for parallel or two vertical lines
 * (x, y untouched).  Otherwise x, y are written and mode 1 requires the
 * point on both segments, mode 2 on segment 2 only (open ranges along a
 * vertical or, for segment 2, horizontal segment; inclusive boxes
 * otherwise); any other mode returns 0.  1 when the checks pass. */
int GetIntersectedPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, double& x, double& y, int mode);

/* Tolerant variant: lines within 1.0 of vertical / horizontal count as such
 * and their ranges are widened by 2.0; mode 2 also checks segment 1. */
int GetInterPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  double& x, double& y, int mode);
/* The same on integers; out is always written (rounded half away from
 * zero; (0, 0) when no point was computed). */
int GetInterPoint(tagMPOINT a, tagMPOINT b, tagMPOINT c, tagMPOINT d, tagMPOINT& out, int mode);

/* 1 when segments a-b and c-d meet (touching and collinear overlapping
 * segments meet), exactly for any int inputs. */
int LineToLine(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c, ST_GEO_PTXY d);
/* The same; when they meet, x and y receive GetIntersectedPoint(mode 1) of
 * the two segments (untouched for collinear ones) and the result is 1. */
int LineToLine(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c, ST_GEO_PTXY d, double& x, double& y);

/* Crossings of the segment seg[0]-seg[1] with the rectangle's edges, in the
 * order left, bottom, right, top (corners excluded), written to out (room
 * for 4); returns their number. */
int GetRectCrossPoints(const ST_GEO_PTXY* seg, int xmin, int ymin, int xmax, int ymax, ST_GEO_PTXY* out);

/* Integer crossing test.  The edges are v[i]-v[i+1], i < n - 1: a closed
 * polygon repeats its first vertex.  1 on an edge (PointOnLine's
 * tolerance) or inside, else 0; null or fewer than two vertices give 0.
 * Off the edges the answer is exact for any int inputs: crossings of the
 * ray from p to the left are counted in integers, a vertex level with p
 * once, so it holds for polygons on either side of the prime meridian and
 * the equator. */
int PointInPoly(ST_GEO_PTXY p, const ST_GEO_PTXY* v, int n);

}  // namespace sde

#endif  // SDE_GEOLINE_H
