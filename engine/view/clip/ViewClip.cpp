/*
 * ViewClip.cpp — the eight clippers over one pass per rectangle edge, and
 * the fixed-point geometry helpers of the map view.
 *
 * Every clipper reads its input once, in the first pass (left edge), and
 * alternates between the calling thread's two scratch lists for the next
 * passes, so the output list may be the input list.
 */
#include "sde/ViewClip.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace sde {
namespace {

/* The calling thread's two scratch lists: separate per thread, so that the
 * quick frame and drawers outside the frame mutex clip concurrently. */
thread_local CMPointBVector t_scratch[2];

// Written between the parts of a clipped polyline; LinePass also takes an input point with both
// coordinates at this value as a gap.
const ClipPoint kBreakPoint(kClipBreak, kClipBreak);

/* One rectangle edge: the axis it cuts (x for left and right), its value and
 * the side that is outside (+1: outside above the value, -1: below). */
struct Edge {
  bool vertical;
  int value;
  int outsideSign;

  // A point exactly on the edge line counts as inside, so a segment running along the rectangle's
  // border is kept.
  bool Inside(const ClipPoint& p) const {
    const int c = vertical ? p.x : p.y;
    return outsideSign > 0 ? c <= value : c >= value;
  }

  // The cut coordinate is set to the edge value itself and just the other one is interpolated, so
  // rounding can't push the crossing off the edge. The order of cur and prev matters:
  // interpolation starts at prev, and an exact half rounds away from prev's coordinate.
  ClipPoint Cross(const ClipPoint& cur, const ClipPoint& prev) const {
    ClipPoint r;
    if (vertical) {
      r.x = value;
      AxisCrossing(cur.x, cur.y, prev.x, prev.y, value, &r.y);
    } else {
      r.y = value;
      AxisCrossing(cur.y, cur.x, prev.y, prev.x, value, &r.x);
    }
    return r;
  }
};

/* The four edges in cutting order left, top, right, bottom. */
void MakeEdges(int left, int top, int right, int bottom, bool mapRect, Edge edges[4]) {
  edges[0] = Edge{true, left, -1};
  // In a map rectangle y grows upwards, so top is the larger value and outside lies above it. In a
  // view rectangle top is the smaller value and outside lies below it.
  edges[1] = Edge{false, top, mapRect ? 1 : -1};
  edges[2] = Edge{true, right, 1};
  edges[3] = Edge{false, bottom, mapRect ? -1 : 1};
}

struct ArrayGeoSource {
  const ST_GEO_PTXY* p;
  ClipPoint operator()(int i) const { return ClipPoint(p[i].x, p[i].y); }
};
struct ArrayScrSource {
  const tagMPOINT* p;
  ClipPoint operator()(int i) const { return ClipPoint(p[i].x, p[i].y); }
};
struct ListSource {
  const CMPointBVector* v;
  ClipPoint operator()(int i) const { return (*v)[static_cast<unsigned>(i)]; }
};

// Cuts a polyline, possibly of several parts, at one edge. For right edge 100, (50,50) (150,50)
// (50,60) becomes (50,50) (100,50) break (100,55) (50,60). A segment with both ends outside this
// edge is dropped whole, as it can't reach the inner side.
template <class Source>
void LinePass(const Source& src, int n, const Edge& edge, CMPointBVector& out) {
  out.remove_all();
  bool havePrev = false;
  bool prevInside = false;
  ClipPoint prev(0, 0);  // read only once havePrev is set
  for (int i = 0; i < n; ++i) {
    const ClipPoint p = src(i);
    if (IsClipBreak(p.x, p.y)) {
      // The gap is passed on just when the part before it ended inside. If it ended outside, the
      // break was already written on leaving, and a leading or repeated break finds havePrev
      // false, so gaps don't pile up.
      if (havePrev && prevInside) out.add(kBreakPoint);
      havePrev = false;
      continue;
    }
    const bool inside = edge.Inside(p);
    if (!inside) {
      if (havePrev && prevInside) {
        out.add(edge.Cross(p, prev));
        out.add(kBreakPoint);
      }
    } else {
      if (havePrev && !prevInside) out.add(edge.Cross(p, prev));
      out.add(p);
    }
    prev = p;
    prevInside = inside;
    havePrev = true;
  }
}

// Cuts a closed ring at one edge, starting with its last point as the predecessor so that the
// closing side is cut too. Needs n of at least 1, which RunClip's minimum of three ensures. Break
// points get no special treatment here.
template <class Source>
void PolygonPass(const Source& src, int n, const Edge& edge, CMPointBVector& out) {
  out.remove_all();
  ClipPoint prev = src(n - 1);
  bool prevInside = edge.Inside(prev);
  // An inside last point is written here and again at the end of the loop, so each pass lengthens
  // such a ring by one. A triangle wholly inside comes out of four passes with 7 points.
  if (prevInside) out.add(prev);
  for (int i = 0; i < n; ++i) {
    const ClipPoint p = src(i);
    const bool inside = edge.Inside(p);
    if (inside) {
      if (!prevInside) out.add(edge.Cross(p, prev));
      out.add(p);
    } else if (prevInside) {
      out.add(edge.Cross(p, prev));
    }
    prev = p;
    prevInside = inside;
  }
}

// No pass writes to out, so this is the first moment an input list passed as the output is
// overwritten, when nothing needs to be read from it any more.
void CopyResult(const CMPointBVector& from, CMPointBVector& out, int* outCount) {
  out.remove_all();
  for (unsigned i = 0; i < from.size(); ++i) out.add(from[i]);
  if (outCount) *outCount = static_cast<int>(from.size());
}

/* Runs the four passes; a pass (other than the first) whose input has fewer
 * than minInput points fails the clipping. */
template <class Source>
int RunClip(const Source& src, int count, int left, int top, int right, int bottom, bool mapRect,
            bool polygon, CMPointBVector& out, int* outCount) {
  // Set before the checks so that a failure reports zero points, while out itself keeps its old
  // content.
  if (outCount) *outCount = 0;
  const int minInput = polygon ? 3 : 1;
  if (count < minInput) return 0;
  Edge edges[4];
  MakeEdges(left, top, right, bottom, mapRect, edges);

  CMPointBVector* cur = &t_scratch[0];
  if (polygon)
    PolygonPass(src, count, edges[0], *cur);
  else
    LinePass(src, count, edges[0], *cur);
  for (int e = 1; e < 4; ++e) {
    const int n = static_cast<int>(cur->size());
    // Tested before a pass, not after the last one: points removed by the bottom edge alone give
    // success with zero points, whereas a polyline wholly left of the rectangle fails here.
    if (n < minInput) return 0;
    // Passes 0 to 3 write lists 0, 1, 0, 1, so a pass doesn't write the list it reads.
    CMPointBVector* next = &t_scratch[e & 1];
    const ListSource from{cur};
    if (polygon)
      PolygonPass(from, n, edges[e], *next);
    else
      LinePass(from, n, edges[e], *next);
    cur = next;
  }
  CopyResult(*cur, out, outCount);
  return 1;
}

// A count below the list's size is allowed and clips just the leading points; a larger one would
// make ListSource read past the end.
bool ListCountValid(const CMPointBVector& in, int count) {
  return count >= 0 && static_cast<unsigned>(count) <= in.size();
}

}  // namespace

int ClipLineGeo(const CMPointBVector& in, int count, int left, int top, int right, int bottom,
                CMPointBVector& out, int* outCount) {
  if (!ListCountValid(in, count)) {
    if (outCount) *outCount = 0;
    return 0;
  }
  return RunClip(ListSource{&in}, count, left, top, right, bottom, true, false, out, outCount);
}

int ClipLineScr(const CMPointBVector& in, int count, int left, int top, int right, int bottom,
                CMPointBVector& out, int* outCount) {
  if (!ListCountValid(in, count)) {
    if (outCount) *outCount = 0;
    return 0;
  }
  return RunClip(ListSource{&in}, count, left, top, right, bottom, false, false, out, outCount);
}

int ClipLineArrayGeo(const ST_GEO_PTXY* in, int count, int left, int top, int right, int bottom,
                     CMPointBVector& out, int* outCount) {
  // With a count of 0 RunClip returns failure before the source touches the pointer.
  if (!in) count = 0;
  return RunClip(ArrayGeoSource{in}, count, left, top, right, bottom, true, false, out, outCount);
}

int ClipLineArrayScr(const tagMPOINT* in, int count, int left, int top, int right, int bottom,
                     CMPointBVector& out, int* outCount) {
  if (!in) count = 0;
  return RunClip(ArrayScrSource{in}, count, left, top, right, bottom, false, false, out, outCount);
}

int ClipPolygonGeo(const ST_GEO_PTXY* in, int count, int left, int top, int right, int bottom,
                   CMPointBVector& out, int* outCount) {
  if (!in) count = 0;
  return RunClip(ArrayGeoSource{in}, count, left, top, right, bottom, true, true, out, outCount);
}

int ClipPolygonScr(const tagMPOINT* in, int count, int left, int top, int right, int bottom,
                   CMPointBVector& out, int* outCount) {
  if (!in) count = 0;
  return RunClip(ArrayScrSource{in}, count, left, top, right, bottom, false, true, out, outCount);
}

int ClipPolygonListGeo(const CMPointBVector& in, int count, int left, int top, int right,
                       int bottom, CMPointBVector& out, int* outCount) {
  if (!ListCountValid(in, count)) {
    if (outCount) *outCount = 0;
    return 0;
  }
  return RunClip(ListSource{&in}, count, left, top, right, bottom, true, true, out, outCount);
}

int ClipPolygonListScr(const CMPointBVector& in, int count, int left, int top, int right,
                       int bottom, CMPointBVector& out, int* outCount) {
  if (!ListCountValid(in, count)) {
    if (outCount) *outCount = 0;
    return 0;
  }
  // The map variant has no such branch, so there an empty polygon falls short of three points and
  // fails. One or two points fail in both.
  if (count == 0) {
    // An empty view polygon is nothing to draw, not an error.
    out.remove_all();
    if (outCount) *outCount = 0;
    return 1;
  }
  return RunClip(ListSource{&in}, count, left, top, right, bottom, false, true, out, outCount);
}

// Reaches just the calling thread's lists; those of other threads stay as they are.
void ReleaseClipBuffers() {
  t_scratch[0].free_all();
  t_scratch[1].free_all();
}

// Finds b where the segment from (a0,b0) to (a1,b1) meets a = e. From (0,0) to (3,2) at e = 1 the
// offset is 1 * 2 / 3 = 0.67, which rounds to 1.
void AxisCrossing(int a1, int b1, int a0, int b0, int e, int* b) {
  // A level segment gives its exact b without float rounding. Equal a values would divide by zero,
  // so the start point's b is returned.
  if (b1 == b0 || a1 == a0) {
    *b = (b1 == b0) ? b1 : b0;
    return;
  }
  // Differences in 64 bits: far-apart points would overflow 32.
  const float v = static_cast<float>(static_cast<int64_t>(e) - a0) *
                  static_cast<float>(static_cast<int64_t>(b1) - b0) /
                  static_cast<float>(static_cast<int64_t>(a1) - a0);
  // Just the offset goes through float; b0 is added as an integer, so a large b0 loses no digits.
  // The sum is then clamped to the 32-bit range.
  const int64_t r = static_cast<int64_t>(b0) + RoundToInt(v);
  *b = static_cast<int>(r < INT32_MIN ? INT32_MIN : (r > INT32_MAX ? INT32_MAX : r));
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0. The limit is the
// largest float below 2^31; from there on the result saturates, because casting a float outside
// the int range is undefined.
int RoundToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483520.0f) return INT32_MIN;
  return v < 0 ? static_cast<int>(v - 0.5f) : static_cast<int>(v + 0.5f);
}

// Geographic y grows upwards, so the common top is the smaller top and the common bottom the
// larger bottom. The result is built in a local, so out may be one of the inputs.
int IntersectGeoRects(ST_GEO_RECT* out, const ST_GEO_RECT& r1, const ST_GEO_RECT& r2) {
  ST_GEO_RECT r;
  r.left = r1.left > r2.left ? r1.left : r2.left;
  r.top = r1.top < r2.top ? r1.top : r2.top;
  r.right = r1.right < r2.right ? r1.right : r2.right;
  r.bottom = r1.bottom > r2.bottom ? r1.bottom : r2.bottom;
  // Rectangles that merely touch have no area in common and count as disjoint; out is then left
  // unchanged.
  if (r.left >= r.right || r.bottom >= r.top) return 0;
  *out = r;
  return 1;
}

int GeoRectsOverlap(const ST_GEO_RECT& r1, const ST_GEO_RECT& r2) {
  return r1.left < r2.right && r2.left < r1.right && r1.bottom < r2.top && r2.bottom < r1.top;
}

// Compares a box in 16.16 fixed point with one in whole pixels. The pixel values are scaled in 64
// bits, since 32768 * 65536 is already 2^31. Boxes that just touch don't overlap.
int FixBoxOverlap(const tagRECT_I& fixBox, const tagRECT_I& pixelBox) {
  const int64_t l = static_cast<int64_t>(pixelBox.left) * 65536;
  const int64_t t = static_cast<int64_t>(pixelBox.top) * 65536;
  const int64_t r = static_cast<int64_t>(pixelBox.right) * 65536;
  const int64_t b = static_cast<int64_t>(pixelBox.bottom) * 65536;
  return fixBox.left < r && l < fixBox.right && fixBox.top < b && t < fixBox.bottom;
}

// The right and bottom sides are exclusive: with margin 2, a rectangle from 10 to 20 takes 8 to
// 21. The 64-bit margin keeps the sums from overflowing.
int IsPtInRectMargin(int x, int y, const tagRECT_I& rect, int margin) {
  const int64_t m = margin;
  return rect.left - m <= x && x < rect.right + m && rect.top - m <= y && y < rect.bottom + m;
}

namespace {

/* atan(2^-i) in units of 2^-30 radian. */
struct AtanTable {
  int64_t v[32];
  AtanTable() {
    for (int i = 0; i < 32; ++i) v[i] = std::llround(std::atan(std::ldexp(1.0, -i)) * 1073741824.0);
  }
};

}  // namespace

// Angle of (dx, dy) in 16.16 radians, limited to the first quadrant, by CORDIC: each step turns
// the vector towards the x axis by atan(2^-i) and adds up the turns in z. The vector's length
// grows on the way, which doesn't matter as just the angle is used.
int32_t FixAtan2(int32_t dy, int32_t dx) {
  if (dy <= 0) return 0;
  if (dx <= 0) return kFixHalfPi;
  static const AtanTable table;
  int64_t x = dx;
  int64_t y = dy;
  // Scale up so the shifts of the later steps keep enough bits.
  const int64_t big = x > y ? x : y;
  const int shift = __builtin_clzll(static_cast<uint64_t>(big)) - 23;  // top bit at 2^40
  if (shift > 0) {
    x <<= shift;
    y <<= shift;
  }
  int64_t z = 0;
  for (int i = 0; i < 32; ++i) {
    // Both shifted values are taken before x and y change, because a rotation needs the old pair.
    const int64_t xs = x >> i;
    const int64_t ys = y >> i;
    if (y >= 0) {
      x += ys;
      y -= xs;
      z += table.v[i];
    } else {
      x -= ys;
      y += xs;
      z -= table.v[i];
    }
  }
  // Converts from 2^-30 to 2^-16 radian, rounding to nearest by adding half of 2^14 first.
  return static_cast<int32_t>((z + (1 << 13)) >> 14);
}

int32_t FixAngle(int x1, int y1, int x2, int y2) {
  const int64_t dx = static_cast<int64_t>(x1) - x2;
  const int64_t dy = static_cast<int64_t>(y1) - y2;
  // Differences below 2 snap to an axis. This test comes before the vertical one, so coincident
  // points give 0.
  if (dy > -2 && dy < 2) return x1 < x2 ? kFixPi : 0;
  if (dx > -2 && dx < 2) return y1 < y2 ? kFixThreeHalfPi : kFixHalfPi;
  int64_t ax = dx < 0 ? -dx : dx;
  int64_t ay = dy < 0 ? -dy : dy;
  // Halving both sides keeps their ratio. One halving is enough for a 32-bit difference, and since
  // both are at least 2 here, neither becomes 0.
  while (ax > INT32_MAX || ay > INT32_MAX) {
    ax >>= 1;
    ay >>= 1;
  }
  const int32_t a = FixAtan2(static_cast<int32_t>(ay), static_cast<int32_t>(ax));
  // The angle a is that of the absolute differences; the signs place it in its quadrant. For dx =
  // -50, dy = 50, a is a quarter of pi and the result three quarters.
  if (dx > 0 && dy > 0) return a;
  if (dx < 0 && dy > 0) return kFixPi - a;
  if (dx < 0 && dy < 0) return kFixPi + a;
  return kFixTwoPi - a;
}

void FixLerp(int x1, int y1, int x2, int y2, int n, int d, tagMPOINT* out) {
  // The fraction n/d in 16.16, cut off rather than rounded: 1/3 becomes 21845, so a third of 300
  // yields 99. It isn't clamped, so n beyond d extends past the second point.
  const int64_t t = d == 0 ? 0 : (static_cast<int64_t>(n) * 65536) / d;
  out->x = static_cast<int>(x1 + ((static_cast<int64_t>(x2) - x1) * t >> 16));
  out->y = static_cast<int>(y1 + ((static_cast<int64_t>(y2) - y1) * t >> 16));
}

}  // namespace sde
