/*
 * GeoBase.h — conversions between the engine's coordinate records,
 * bounding rectangles and their intersection codes, point-in-rectangle and
 * point-in-polygon tests, region codes, point-list thinning and the decoding
 * of delta-coded point runs.
 *
 * Used by the map data loaders, the map view and frame drawing, routing,
 * matching and search.  Map coordinates are 1e-5 degree (GeoTypes.h);
 * double-valued functions take plain coordinates in the caller's unit.
 * Conversions from double to integer truncate toward zero.  Rectangle
 * bounds are inclusive.
 *
 * Threads: pure functions; no state, no allocation, no locks.
 */
#ifndef SDE_GEOBASE_H
#define SDE_GEOBASE_H

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

/* ---- Point conversions ------------------------------------------------ */

/* Each coordinate (int)(v * scale + 0.5) in single precision, truncated
 * toward zero (so -1.7 at scale 1 gives -1); saturated at the int range. */
ST_IntPt FloatPt2IntPt(const ST_FloatPt& p, int scale);
/* Each coordinate (float)v / (float)scale. */
ST_FloatPt IntPt2FloatPt(const ST_IntPt& p, int scale);
/* Each coordinate v / scale, integer division toward zero; scale != 0. */
ST_GEO_PTXY IntPt2GeoPtXy(const ST_IntPt& p, int scale);
/* Each coordinate v * scale in 32 bits (wrapping). */
ST_IntPt GeoPtXy2IntPt(const ST_GEO_PTXY& p, int scale);
/* dx² + dy² as a 64-bit value; the differences are 32-bit. */
int64_t IntPtDis_2(const ST_IntPt& a, const ST_IntPt& b);

/* ---- Rectangles --------------------------------------------------------- */

/* Bounding rectangle of n >= 1 points; n <= 0 gives kEmptyGeoRect. */
void CalcRect(const ST_GEO_PTXY* pts, int n, ST_GEO_RECT& r);
/* 0 disjoint (touching edges intersect), 2 b strictly inside a, 3 a strictly
 * inside b, 1 otherwise. */
int GeoRectIntersect(const ST_GEO_RECT* a, const ST_GEO_RECT* b);
int GeoRectIntersect(const tagRECT_I* a, const tagRECT_I* b);
/* 1 when the rectangles share at least one point, else 0. */
int IntersectRectGeo(const ST_GEO_RECT* a, const ST_GEO_RECT* b);
int IntersectRectScr(const tagRECT_I* a, const tagRECT_I* b);
/* Swaps left/right and the second/fourth fields so that left <= right and
 * the second field is the smaller (the screen order). */
void NormalizeRect(ST_GEO_RECT& r);

/* ---- Point tests ---------------------------------------------------------- */

/* x between left and right and y between top and bottom, each pair in
 * either order. */
bool IsPointInRect(const ST_GEO_PTXY& p, const ST_GEO_RECT& r);
bool IsPointInRect(const int& x, const int& y, const ST_GEO_RECT& r);
bool IsPointInRect(int x, int y, int x1, int y1, int x2, int y2);
bool IsPointInRect(double x, double y, double x1, double y1, double x2, double y2);
/* The double form with the corners (left, top) and (right, bottom). */
bool IsPointInRect(double x, double y, ST_GEO_RECT r);
/* xmin <= x <= xmax and ymin <= y <= ymax (both x bounds first). */
bool IsPtInScreen(int x, int y, int xmin, int xmax, int ymin, int ymax);
bool IsPtInScreen(int x, int y, tagRECT_I r);
bool IsPtInScreen(tagMPOINT p, tagRECT_I r);
/* Region code: 4 left of xmin, else 8 right of xmax; plus 1 below ymin,
 * else 2 above ymax. */
int GetOutCode(int x, int y, int xmin, int ymin, int xmax, int ymax);

/* ---- Points, lengths and point lists --------------------------------- */

int IsSamePoint(ST_GEO_PTXY a, ST_GEO_PTXY b);
/* Plane distance in the unit of the coordinates. */
double GetLength(double x1, double y1, double x2, double y2);
/* Sum of the n - 1 segment lengths; 0 for fewer than two points. */
double GetTotalLength(const ST_GEO_PTXY* pts, int n);
/* out[0] = (x0, y0); out[i + 1] = out[i] + (dx_i, dy_i) for i < n - 1,
 * the deltas being little-endian signed 16-bit pairs (dx, dy) at `deltas`
 * (no alignment needed).  out needs n points; n in 1..65535.  Returns 1,
 * or 0 for a null pointer or n outside that range (nothing written). */
int DecodeDeltaPoints(int x0, int y0, const void* deltas, int n, ST_GEO_PTXY* out);
/* Thins a point list for drawing: keeps the first point, every point whose
 * Manhattan distance from the last kept one is >= d, and always the last
 * point (which replaces the last kept one when it is nearer than d).  out
 * needs n points; count receives the number written.  n == 1 copies the
 * point; n <= 0 gives count 0. */
void VLPosFilter(const ST_GEO_PTXY* in, int n, ST_GEO_PTXY* out, int& count, double d);

/* ---- Polygons ------------------------------------------------------------- */

/* Crossing-number test in double precision.  v holds n vertices, closed or
 * not (a repeated first vertex adds no edge).  1 inside or on the boundary,
 * else 0; fewer than 4 vertices or a null array give 0.  Exact for map
 * coordinates (every product fits a double's mantissa). */
int GeoPtInPolygon(ST_GEO_PTXY p, const ST_GEO_PTXY* v, int n);

}  // namespace sde

#endif  // SDE_GEOBASE_H
