/*
 * ViewClip.h — clipping of polylines and polygons to a rectangle, and the
 * small fixed-point geometry the map view's drawers share.
 *
 * Before a line or an area is rasterised its points are cut down to the draw
 * rectangle in map coordinates (units of 1e-5 degree, y = latitude growing
 * upwards, sde::ST_GEO_RECT order: top is the larger y) or to the view
 * rectangle in pixels (y growing downwards, top is the smaller y).  Eight
 * clippers differ only in input container, kind and rectangle orientation.
 *
 *   edges are cut in the order left, top, right, bottom; points on an edge
 *   are inside:
 *
 *          left          right
 *      top  +--------------+        map:  outside when y > top
 *           |   inside     |        view: outside when y < top
 *   bottom  +--------------+        map:  outside when y < bottom
 *                                   view: outside when y > bottom
 *
 * A polyline may hold breaks, the point (0x7FFFFFFF, 0x7FFFFFFF), that
 * separate its parts; the clipped polyline keeps them and adds one behind
 * every part that leaves the rectangle.  Polygons are closed and have no
 * breaks (Sutherland-Hodgman, one pass per edge).
 *
 * Every clipper takes (input, count, left, top, right, bottom, output,
 * result count out) and returns non-zero on success.  On failure the result
 * count is 0 and the output list is left as it was; on success the output
 * list is replaced by the result (it may be the input list).
 *
 * Threads: every calling thread has its own scratch lists, so clippings run
 * concurrently on any threads.  ReleaseClipBuffers frees the calling
 * thread's lists; a thread's lists are freed when it ends.
 */
#ifndef SDE_VIEWCLIP_H
#define SDE_VIEWCLIP_H

#include <agg_array.h>
#include <agg_basics.h>

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

/* A growable list of integer points kept in blocks of 64 points. */
typedef agg::point_base<int> ClipPoint;
typedef agg::pod_bvector<ClipPoint, 6> CMPointBVector;

/* The coordinate both fields of a break hold. */
constexpr int32_t kClipBreak = 0x7FFFFFFF;

inline bool IsClipBreak(int32_t x, int32_t y) { return x == kClipBreak && y == kClipBreak; }

/* Polylines with breaks; need at least 1 point.  A pass that gets no point
 * fails the clipper; a polyline that only the last edge removes succeeds
 * with a count of 0. */
int ClipLineGeo(const CMPointBVector& in, int count, int left, int top, int right, int bottom,
                CMPointBVector& out, int* outCount);
int ClipLineScr(const CMPointBVector& in, int count, int left, int top, int right, int bottom,
                CMPointBVector& out, int* outCount);
int ClipLineArrayGeo(const ST_GEO_PTXY* in, int count, int left, int top, int right, int bottom,
                     CMPointBVector& out, int* outCount);
int ClipLineArrayScr(const tagMPOINT* in, int count, int left, int top, int right, int bottom,
                     CMPointBVector& out, int* outCount);

/* Polygons; need at least 3 points, and every pass must leave 3 for the
 * next one.  The last pass's result is taken whatever its count.
 * ClipPolygonListScr alone accepts an empty input (success, count 0). */
int ClipPolygonGeo(const ST_GEO_PTXY* in, int count, int left, int top, int right, int bottom,
                   CMPointBVector& out, int* outCount);
int ClipPolygonScr(const tagMPOINT* in, int count, int left, int top, int right, int bottom,
                   CMPointBVector& out, int* outCount);
int ClipPolygonListGeo(const CMPointBVector& in, int count, int left, int top, int right,
                       int bottom, CMPointBVector& out, int* outCount);
int ClipPolygonListScr(const CMPointBVector& in, int count, int left, int top, int right,
                       int bottom, CMPointBVector& out, int* outCount);

/* Frees the calling thread's scratch lists (they grow again on next use). */
void ReleaseClipBuffers();

/* Crossing of the segment from the previous point (a0, b0) to the current
 * point (a1, b1) with the line a = e: *b = b1 when b1 == b0, else
 * b0 + round((e - a0) * (b1 - b0) / (a1 - a0)) in single precision.
 * a1 == a0 with b1 != b0 gives *b = b0. */
void AxisCrossing(int a1, int b1, int a0, int b0, int e, int* b);

/* Halves away from zero; values beyond the int range are clamped. */
int RoundToInt(float v);

/* Intersection {max left, min top, min right, max bottom} of two map
 * rectangles into *out; returns 0 and leaves *out when it has no area. */
int IntersectGeoRects(ST_GEO_RECT* out, const ST_GEO_RECT& r1, const ST_GEO_RECT& r2);

/* Non-zero when two map rectangles overlap with positive area. */
int GeoRectsOverlap(const ST_GEO_RECT& r1, const ST_GEO_RECT& r2);

/* Non-zero when a box in 16.16 view coordinates and a box in whole pixels
 * (both y downwards, left <= right, top <= bottom) overlap with positive
 * area. */
int FixBoxOverlap(const tagRECT_I& fixBox, const tagRECT_I& pixelBox);

/* Non-zero when left - m <= x < right + m and top - m <= y < bottom + m. */
int IsPtInRectMargin(int x, int y, const tagRECT_I& rect, int margin);

/* 16.16 radians of the fixed-point angles below. */
constexpr int32_t kFixPi = 205887;
constexpr int32_t kFixHalfPi = 102943;
constexpr int32_t kFixThreeHalfPi = 308830;
constexpr int32_t kFixTwoPi = 411774;

/* Arctangent of dy / dx for dx, dy > 0 in 16.16 radians (0 .. pi/2), by a
 * fixed-point rotation iteration; within 2/65536 of the exact value.
 * dy <= 0 gives 0; dx <= 0 with dy > 0 gives pi/2. */
int32_t FixAtan2(int32_t dy, int32_t dx);

/* Direction from view pixel (x1, y1) to (x2, y2) as a 16.16 angle in
 * 0 .. 2 pi: atan2(y1 - y2, x1 - x2) with steps of less than 2 pixels on
 * one axis snapped to that axis (pi or 0 across, 3 pi/2 or pi/2 down). */
int32_t FixAngle(int x1, int y1, int x2, int y2);

/* The point at fraction n / d (16.16 division) from (x1, y1) to (x2, y2),
 * products in 64 bits.  d == 0 gives the first point. */
void FixLerp(int x1, int y1, int x2, int y2, int n, int d, tagMPOINT* out);

}  // namespace sde

#endif  // SDE_VIEWCLIP_H
