/*
 * GeoLine.cpp — segments, polylines and intersections.  See sde/GeoLine.h.
 */
#include "sde/GeoLine.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"

namespace sde {

namespace {

// Finds feet, nearest points and crossings for segments and polylines on integer map points.
// GetNearPoint works from the exact perpendicular foot through DisPointToLine and TakeNearest,
// while the GeoDisPointToPolyLine functions use the bisection in GeoPtPointToLine. The polyline
// searches keep the smallest distance met so far and write the caller's point and segment index
// only when a candidate improves it. CrossSign, PointSide and PointInPoly's crossing count decide
// sides in 128-bit integers; computed points are worked out in doubles and mostly cut toward zero
// on output.
constexpr double kNoDistance = 999999999.0;
// Starting distance of the GetNearPoint that takes no tolerance, a tenth of kNoDistance. A segment
// farther away than this is not reported.
constexpr double kNoNearDistance = 99999999.9;

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The limits are checked first because an
// out-of-range cast is undefined.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

template <typename T>
bool Between(T v, T a, T b) {
  return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}

/* Strictly between, ends excluded. */
bool Inside(double v, double a, double b) { return a < b ? (a < v && v < b) : (b < v && v < a); }

bool InBox(double x, double y, double x1, double y1, double x2, double y2) {
  return Between(x, x1, x2) && Between(y, y1, y2);
}

/* Sign of (q - a) x (b - a) in the orientation LineToLine uses, exact for
 * any int32 inputs. */
int CrossSign(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b, const ST_GEO_PTXY& q) {
  // A difference of two int32 values can need 33 bits, so a product can exceed int64. With a =
  // (0,0), b = (0,10) and q = (1,0) the value is 10 and the sign +1: q lies to the right when
  // looking from a to b with y upwards.
  const __int128 v =
      static_cast<__int128>(static_cast<int64_t>(q.x) - a.x) * (static_cast<int64_t>(b.y) - a.y) -
      static_cast<__int128>(static_cast<int64_t>(q.y) - a.y) * (static_cast<int64_t>(b.x) - a.x);
  return (v > 0) - (v < 0);
}

/* The halved Manhattan measure of the bisection. */
int64_t HalfManhattan(const ST_GEO_PTXY& q, const ST_GEO_PTXY& p) {
  // The shift drops the lowest bit, so sums of 4 and 5 both give 2 and count as equal in the
  // bisection.
  return (std::llabs(static_cast<int64_t>(q.x) - p.x) + std::llabs(static_cast<int64_t>(q.y) - p.y)) >> 1;
}

double Metres(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return CalcDist(a.x, a.y, b.x, b.y); }

ST_GEO_RECT SegmentRect(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  ST_GEO_RECT r;
  const ST_GEO_PTXY pts[2] = {a, b};
  CalcRect(pts, 2, r);
  return r;
}

/* The square of half-width tol around p, in the ST_GEO_RECT order. */
ST_GEO_RECT SearchSquare(const ST_GEO_PTXY& p, int tol) {
  // The sums are made in 64 bits and limited to int32, so a square near the edge of the range does
  // not wrap to the other side.
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  };
  return ST_GEO_RECT{clamp(static_cast<int64_t>(p.x) - tol), clamp(static_cast<int64_t>(p.y) + tol),
                     clamp(static_cast<int64_t>(p.x) + tol), clamp(static_cast<int64_t>(p.y) - tol)};
}

}  // namespace

/* ---- Points and segments ---------------------------------------------- */

int PointOnLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b) {
  if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y)) return 1;
  // This cross product equals the segment length times the distance of p from the line.
  const double c = (static_cast<double>(a.y) - b.y) * (static_cast<double>(p.x) - b.x) -
                   (static_cast<double>(a.x) - b.x) * (static_cast<double>(p.y) - b.y);
  // The allowed distance therefore shrinks as the segment grows: about 10 units at length
  // 1,000,000, but 10,000 units at length 1000. The box test below limits what short segments
  // accept.
  if (std::fabs(c) > 1e7) return 0;
  const int64_t minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
  const int64_t minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
  // The extent is widened by 3 units on each side, which also gives level and upright segments
  // some thickness.
  return (minX - 3 <= p.x && p.x <= maxX + 3 && minY - 3 <= p.y && p.y <= maxY + 3) ? 1 : 0;
}

// Foot of the perpendicular on the endless line through a and b, so it may lie outside the
// segment. For a = (0,0), b = (10,10), p = (0,10) the slope is 1 and X = 10 / 2 = 5, giving (5,5).
// Upright lines are handled first because their slope would divide by zero.
ST_GEO_PTXY DisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b) {
  if (a.x == b.x) return ST_GEO_PTXY{a.x, p.y};  // vertical line
  if (a.y == b.y) return ST_GEO_PTXY{p.x, a.y};  // horizontal line
  const double k = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
  const double X = (k * (static_cast<double>(p.y) - a.y) + k * k * a.x + p.x) / (k * k + 1.0);
  return ST_GEO_PTXY{TruncToInt(X), TruncToInt(k * (X - a.x) + a.y)};
}

// Also tells where the foot lies along the segment: 0 within it or on an end, 2 before a, 1 beyond
// b. Upright lines are judged by y, the rest by x.
unsigned char DisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY& foot) {
  // Position of v relative to the extent [from, to] seen from `from`.
  auto code = [](int64_t v, int64_t from, int64_t to) -> unsigned char {
    if (from <= to) return v < from ? 2 : (v > to ? 1 : 0);
    // Covers a segment that runs toward smaller values: from 10 to 4, a foot at 12 is before the
    // start and gives 2, and one at 3 gives 1.
    return v > from ? 2 : (v < to ? 1 : 0);
  };
  if (a.x == b.x) {
    foot = ST_GEO_PTXY{a.x, p.y};
    return code(foot.y, a.y, b.y);
  }
  if (a.y == b.y) {
    foot = ST_GEO_PTXY{p.x, a.y};
    return code(foot.x, a.x, b.x);
  }
  const double k = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
  const double X = (k * (static_cast<double>(p.y) - a.y) + k * k * a.x + p.x) / (k * k + 1.0);
  const int fx = TruncToInt(X);
  // Here y is computed from the x already cut to an integer, whereas the overload without a code
  // uses the uncut X, so the two feet can differ slightly in y.
  foot = ST_GEO_PTXY{fx, TruncToInt(k * (static_cast<double>(fx) - a.x) + a.y)};
  return code(foot.x, a.x, b.x);
}

// Like the foot, but held within the segment: a foot beyond an end becomes that end.
ST_GEO_PTXY NearnessPointOnLine(const ST_GEO_PTXY& p, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  if (a.x == b.x) {
    const int32_t lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
    return ST_GEO_PTXY{a.x, p.y < lo ? lo : (p.y > hi ? hi : p.y)};
  }
  if (a.y == b.y) {
    const int32_t lo = a.x < b.x ? a.x : b.x, hi = a.x < b.x ? b.x : a.x;
    return ST_GEO_PTXY{p.x < lo ? lo : (p.x > hi ? hi : p.x), a.y};
  }
  const double k = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
  double X = (k * (static_cast<double>(p.y) - a.y) + k * k * a.x + p.x) / (k * k + 1.0);
  const double lo = a.x < b.x ? a.x : b.x, hi = a.x < b.x ? b.x : a.x;
  // X is limited before y is computed from it, so the result stays on the line.
  if (X < lo) X = lo;
  if (X > hi) X = hi;
  return ST_GEO_PTXY{TruncToInt(X), TruncToInt(k * (X - a.x) + a.y)};
}

// Approximates the nearest point by bisection. Each round moves the farther end to the midpoint,
// until the ends are at most 1 apart in both x and y. For a = (0,0), b = (8,0), p = (1,0), b moves
// to 4 and then to 2; the halved distances are then both 0 and the midpoint (1,0) is returned. The
// loop body runs at least once, so mid is set even when a equals b.
ST_GEO_PTXY GeoPtPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b) {
  int64_t dA = HalfManhattan(a, p), dB = HalfManhattan(b, p);
  ST_GEO_PTXY mid;
  do {
    // The sum is made in 64 bits to avoid overflow, and the shift rounds down for negative sums
    // too.
    mid = ST_GEO_PTXY{static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) >> 1),
                      static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) >> 1)};
    if (dB < dA) {
      a = mid;
      dA = HalfManhattan(mid, p);
    } else if (dB == dA) {
      // Equal measures end the search at once, so p over the middle of a level segment takes a
      // single round.
      return mid;
    } else {
      b = mid;
      dB = HalfManhattan(mid, p);
    }
  } while (std::llabs(static_cast<int64_t>(a.x) - b.x) > 1 ||
           std::llabs(static_cast<int64_t>(a.y) - b.y) > 1);
  return mid;
}

double GeoDisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY& q) {
  q = GeoPtPointToLine(p, a, b);
  return CalcDistV3(p.x, p.y, q.x, q.y);
}

double GeoDisPointToLine(ST_GEO_PTXY p, ST_GEO_PTXY a, ST_GEO_PTXY b) {
  ST_GEO_PTXY q;
  return GeoDisPointToLine(p, a, b, q);
}

/* ---- Polylines ------------------------------------------------------- */

double GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, ST_GEO_PTXY& q, int& seg) {
  double best = kNoDistance;
  if (!pts) return best;
  for (int i = 0; i + 1 < n; ++i) {
    ST_GEO_PTXY near;
    const double e = GeoDisPointToLine(p, pts[i], pts[i + 1], near);
    // The strict comparison keeps the first of several equally near segments. With fewer than two
    // points, q and seg are not written and the result is kNoDistance.
    if (e < best) {
      best = e;
      q = near;
      seg = i;
    }
  }
  return best;
}

// Shares the full search and drops the point and segment index; neither local is read, so they
// need no starting values.
double GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p) {
  ST_GEO_PTXY q;
  int seg;
  return GeoDisPointToPolyLine(pts, n, p, q, seg);
}

int GeoDisPointToPolyLine(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg,
                          int tol) {
  d = kNoDistance;
  if (!pts) return 0;
  const ST_GEO_RECT square = SearchSquare(p, tol);
  int found = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const ST_GEO_RECT box = SegmentRect(pts[i], pts[i + 1]);
    // A cheap rejection before the bisection: a segment whose box does not even touch the search
    // square is skipped.
    if (GeoRectIntersect(&box, &square) == 0) continue;
    const ST_GEO_PTXY near = GeoPtPointToLine(p, pts[i], pts[i + 1]);
    const double e = Metres(p, near);
    // The distance must be strictly below tol. When no segment passes, d stays kNoDistance, q and
    // seg keep the caller's values, and 0 is returned.
    if (e < d && e < tol) {
      d = e;
      q = near;
      seg = i;
      found = 1;
    }
  }
  return found;
}

namespace {

/* One segment of GetNearPoint: the foot when it lies on the segment, else
 * the nearer end; `limit` is an extra bound every candidate must beat. */
void TakeNearest(const ST_GEO_PTXY* pts, int i, const ST_GEO_PTXY& p, const ST_GEO_PTXY& foot, double limit,
                 double& d, ST_GEO_PTXY& q, int& seg) {
  // PointOnLine has slack, so a foot cut to integers still counts as lying on its own segment.
  if (PointOnLine(foot, pts[i], pts[i + 1])) {
    const double e = Metres(p, foot);
    if (e < d && e < limit) {
      d = e;
      q = foot;
      seg = i;
    }
    // Once the foot lies on the segment, its ends are not tried.
    return;
  }
  const double e1 = Metres(p, pts[i]), e2 = Metres(p, pts[i + 1]);
  // Reached when the foot falls outside the segment, where the nearer end stands in for it. Either
  // end reports index i, the start of the segment.
  if (e1 < e2 && e1 < d && e1 < limit) {
    d = e1;
    q = pts[i];
    seg = i;
  } else if (e1 > e2 && e2 < d && e2 < limit) {
    d = e2;
    q = pts[i + 1];
    seg = i;
  }
}

}  // namespace

// HUGE_VAL switches off the extra limit, so only the best distance so far matters. If d comes back
// as kNoNearDistance, q and seg were not written.
void GetNearPoint(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg) {
  d = kNoNearDistance;
  if (!pts) return;
  for (int i = 0; i + 1 < n; ++i)
    TakeNearest(pts, i, p, DisPointToLine(p, pts[i], pts[i + 1]), HUGE_VAL, d, q, seg);
}

int GetNearPoint(const ST_GEO_PTXY* pts, int n, ST_GEO_PTXY p, double& d, ST_GEO_PTXY& q, int& seg, int tol) {
  d = kNoDistance;
  if (!pts) return 0;
  const ST_GEO_RECT square = SearchSquare(p, tol);
  int found = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const ST_GEO_RECT box = SegmentRect(pts[i], pts[i + 1]);
    if (GeoRectIntersect(&box, &square) == 0) continue;
    const ST_GEO_PTXY foot = DisPointToLine(p, pts[i], pts[i + 1]);
    // The foot must lie within tol of p in x and in y separately; otherwise the segment is dropped
    // before any distance is computed.
    if (std::llabs(static_cast<int64_t>(foot.x) - p.x) > tol ||
        std::llabs(static_cast<int64_t>(foot.y) - p.y) > tol)
      continue;
    // This records that a foot passed the box test, not that TakeNearest accepted a candidate.
    found = 1;
    TakeNearest(pts, i, p, foot, static_cast<double>(tol), d, q, seg);
  }
  return found;
}

// Linear interpolation on the straight line between two points: t = 0 gives the first and t = 1
// the second. Values of t outside that range are not limited and extend the line.
void GetPointOnArc(double x1, double y1, double x2, double y2, double t, double& x, double& y) {
  x = x1 + (x2 - x1) * t;
  y = y1 + (y2 - y1) * t;
}

void GetPointOnArc(tagMPOINT a, tagMPOINT b, double t, tagMPOINT& out) {
  double x, y;
  GetPointOnArc(a.x, a.y, b.x, b.y, t, x, y);
  out = tagMPOINT{TruncToInt(x), TruncToInt(y)};
}

int GetPointsOnLine(const ST_GEO_PTXY* pts, int n, int k, ST_GEO_PTXY* out) {
  // Asking for no points succeeds before the pointers are looked at.
  if (k <= 0) return 1;
  if (!pts || !out || n < 1) return 0;
  const double total = GetTotalLength(pts, n);
  if (!(total > 0.0)) {
    // A line of zero length: every dividing point is its first point (the
    // stepping below would never advance).
    for (int j = 0; j < k; ++j) out[j] = pts[0];
    return 1;
  }
  // k dividing points make k + 1 equal parts. For (0,0), (10,0), (10,10) and k = 3 the total is 20
  // and the step 5, giving (5,0), (10,0) and (10,5).
  const double step = total / (k + 1);
  double carried = 0.0;
  int produced = 0;
  for (int i = 0; i + 1 < n; ++i) {
    double sx = pts[i].x, sy = pts[i].y;
    const double ex = pts[i + 1].x, ey = pts[i + 1].y;
    // L is this segment's length plus the distance left over since the last point, so a step may
    // span a corner.
    double L = GetLength(sx, sy, ex, ey) + carried;
    while (L >= step) {
      // Fraction of the rest of the segment still to go. With segments of 4 and 6 and a step of 5,
      // 4 is carried over, L is 10 and t = (5 - 4) / (10 - 4) = 1/6, one unit into the second
      // segment.
      const double t = (step - carried) / (L - carried);
      const ST_GEO_PTXY q{TruncToInt(sx + (ex - sx) * t), TruncToInt(sy + (ey - sy) * t)};
      out[produced++] = q;
      sx = q.x;
      sy = q.y;
      L -= step;
      // The next step is measured from the point just written, so nothing is carried any more.
      carried = 0.0;
      if (produced == k) return 1;
    }
    carried = L;
  }
  // Reached when the line runs out before k points are written, for example through rounding or a
  // single point; those already written stay in out.
  return 0;
}

// Same sign rule as CrossSign with c as the tested point: +1 to the right of a to b with y
// upwards, -1 to the left, 0 on the line.
int PointSide(int ax, int ay, int bx, int by, int cx, int cy) {
  const __int128 v = static_cast<__int128>(static_cast<int64_t>(by) - ay) * (static_cast<int64_t>(cx) - ax) -
                     static_cast<__int128>(static_cast<int64_t>(cy) - ay) * (static_cast<int64_t>(bx) - ax);
  return (v > 0) - (v < 0);
}

int IsForwardDir(int x1, int y1, int x2, int y2) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  if (dx > 0) return (dy > 0 || std::fabs(dy) < 1.7 * dx) ? 1 : 0;
  return (dy > 0 && dy > 1.7 * std::fabs(dx)) ? 1 : 0;
}

/* ---- Intersections ----------------------------------------------------- */

int GetIntersectedPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, double& x, double& y, int mode) {
  // Exactly upright lines are set apart because their slope would divide by zero.
  const bool v1 = !(std::fabs(x2 - x1) > 0.0);
  const bool v2 = !(std::fabs(x4 - x3) > 0.0);
  if (v1 && v2) return 0;
  double px, py;
  if (v1) {
    const double k2 = (y4 - y3) / (x4 - x3), b2 = y3 - k2 * x3;
    px = x1;
    py = k2 * px + b2;
  } else if (v2) {
    const double k1 = (y2 - y1) / (x2 - x1), b1 = y1 - k1 * x1;
    px = x3;
    py = k1 * px + b1;
  } else {
    const double k1 = (y2 - y1) / (x2 - x1), b1 = y1 - k1 * x1;
    const double k2 = (y4 - y3) / (x4 - x3), b2 = y3 - k2 * x3;
    // Parallel lines, like two upright ones, return before x and y are written.
    if (!(std::fabs(k1 - k2) > 0.0)) return 0;
    px = (b1 - b2) / (k2 - k1);
    py = k1 * px + b1;
  }
  // From here on the crossing of the endless lines is stored, even if the mode test below returns
  // 0.
  x = px;
  y = py;
  // Mode 1 requires the crossing to lie on both segments.
  if (mode == 1) {
    // px was copied from x1, so only y needs checking on the upright first segment. The test is
    // strict: a crossing at y1 or y2 does not count.
    if (v1) return (InBox(px, py, x3, y3, x4, y4) && Inside(py, y1, y2)) ? 1 : 0;
    if (v2) return (InBox(px, py, x1, y1, x2, y2) && Inside(py, y3, y4)) ? 1 : 0;
    if (y3 == y4) return (InBox(px, py, x1, y1, x2, y2) && Inside(px, x3, x4)) ? 1 : 0;
    return (InBox(px, py, x1, y1, x2, y2) && InBox(px, py, x3, y3, x4, y4)) ? 1 : 0;
  }
  // Mode 2 treats the first pair as an endless line and tests the second segment alone.
  if (mode == 2) {
    if (v2) return Inside(py, y3, y4) ? 1 : 0;
    return InBox(px, py, x3, y3, x4, y4) ? 1 : 0;
  }
  return 0;
}

int GetInterPoint(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  double& x, double& y, int mode) {
  // Segments up to 1 unit wide count as upright. This is tested before the level case, so a
  // segment tiny in both directions is treated as upright.
  const bool vert1 = std::fabs(x2 - x1) <= 1.0, vert2 = std::fabs(x4 - x3) <= 1.0;
  const bool hor1 = !vert1 && std::fabs(y2 - y1) <= 1.0, hor2 = !vert2 && std::fabs(y4 - y3) <= 1.0;
  if ((vert1 && vert2) || (hor1 && hor2)) return 0;
  double k1 = 0, b1 = 0, k2 = 0, b2 = 0;
  if (!vert1) {
    k1 = (y2 - y1) / (x2 - x1);
    b1 = y1 - k1 * x1;
  }
  if (!vert2) {
    k2 = (y4 - y3) / (x4 - x3);
    b2 = y3 - k2 * x3;
  }
  if (vert1) {
    x = x2;
    y = k2 * x + b2;
  } else if (vert2) {
    x = x4;
    y = k1 * x + b1;
  } else {
    if (k1 == k2) return 0;
    x = (b1 - b2) / (k2 - k1);
    // A nearly level segment supplies its own end's y instead of the sloped formula.
    y = hor1 ? y2 : (hor2 ? y4 : k1 * x + b1);
  }
  // Level segments are checked in x alone and upright ones in y alone, each with 2 units of slack.
  // Sloped ones use their exact box, ends included.
  auto onSegment = [&](double ax, double ay, double bx, double by, bool vert, bool hor) {
    if (hor) return Between(x, (ax < bx ? ax : bx) - 2.0, (ax < bx ? bx : ax) + 2.0);
    if (vert) return Between(y, (ay < by ? ay : by) - 2.0, (ay < by ? by : ay) + 2.0);
    return InBox(x, y, ax, ay, bx, by);
  };
  // Here mode 2 asks for both segments and any other mode tests just the second; in
  // GetIntersectedPoint it is mode 1 that asks for both.
  if (mode == 2 && !onSegment(x1, y1, x2, y2, vert1, hor1)) return 0;
  return onSegment(x3, y3, x4, y4, vert2, hor2) ? 1 : 0;
}

int GetInterPoint(tagMPOINT a, tagMPOINT b, tagMPOINT c, tagMPOINT d, tagMPOINT& out, int mode) {
  // Parallel input returns without writing x and y, so they start at zero; out is filled from them
  // whatever the result.
  double x = 0.0, y = 0.0;
  const int r = GetInterPoint(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, x, y, mode);
  out = tagMPOINT{Rounding(x), Rounding(y)};
  return r;
}

int LineToLine(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c, ST_GEO_PTXY d) {
  // Besides being cheap, the box test decides for segments on one common line, where all the signs
  // below are 0.
  const ST_GEO_RECT r1 = SegmentRect(a, b), r2 = SegmentRect(c, d);
  if (GeoRectIntersect(&r1, &r2) == 0) return 0;
  // c and d strictly on one side of a-b, or a and b strictly on one side of
  // c-d: no meeting.
  if (CrossSign(a, b, c) * CrossSign(a, b, d) > 0) return 0;
  // A zero sign means an end lies on the other line, so touching counts as meeting. For
  // (0,0)-(4,4) and (0,4)-(4,0) the signs differ on both sides and the result is 1.
  return CrossSign(c, d, a) * CrossSign(c, d, b) <= 0 ? 1 : 0;
}

int LineToLine(ST_GEO_PTXY a, ST_GEO_PTXY b, ST_GEO_PTXY c, ST_GEO_PTXY d, double& x, double& y) {
  if (!LineToLine(a, b, c, d)) return 0;
  // The return value is ignored because mode 1 excludes some end contacts that LineToLine accepts.
  // For overlapping segments on one line there is no single crossing, and x and y are not written.
  GetIntersectedPoint(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, x, y, 1);
  return 1;
}

int GetRectCrossPoints(const ST_GEO_PTXY* seg, int xmin, int ymin, int xmax, int ymax, ST_GEO_PTXY* out) {
  if (!seg || !out) return 0;
  const int c1 = GetOutCode(seg[0].x, seg[0].y, xmin, ymin, xmax, ymax);
  const int c2 = GetOutCode(seg[1].x, seg[1].y, xmin, ymin, xmax, ymax);
  // A shared bit means both ends lie beyond the same side, so the segment cannot cross the
  // rectangle.
  if (c1 & c2) return 0;
  const int codes = c1 | c2;
  struct Edge {
    int bit;
    double x3, y3, x4, y4;
  };
  const Edge edges[4] = {{4, double(xmin), double(ymin), double(xmin), double(ymax)},
                         {1, double(xmin), double(ymin), double(xmax), double(ymin)},
                         {8, double(xmax), double(ymin), double(xmax), double(ymax)},
                         {2, double(xmin), double(ymax), double(xmax), double(ymax)}};
  int count = 0;
  for (const Edge& e : edges) {
    // An edge is tried only if one end lies beyond it, so a segment wholly inside gives no points.
    // For a box from 0 to 10 and (-5,5) to (15,5) the codes are 4 and 8, giving (0,5) and (10,5).
    // Points come in the order of the edge table, not along the segment.
    if (!(codes & e.bit)) continue;
    double x, y;
    if (GetIntersectedPoint(seg[0].x, seg[0].y, seg[1].x, seg[1].y, e.x3, e.y3, e.x4, e.y4, x, y, 1))
      out[count++] = ST_GEO_PTXY{TruncToInt(x), TruncToInt(y)};
  }
  return count;
}

int PointInPoly(ST_GEO_PTXY p, const ST_GEO_PTXY* v, int n) {
  if (!v || n < 2) return 0;
  // Points on or near an edge (PointOnLine's tolerance) are inside; every
  // other point is counted exactly.  The ray runs from p to the left; an
  // edge crosses it when its ends lie on either side of the half-open split
  // y > p.y / y <= p.y (so a vertex level with p counts once, a level edge
  // never) and the crossing lies left of p, decided in exact integers.
  int crossings = 0;
  // The edge from the last vertex back to the first is not added here, so the list must repeat its
  // first vertex at the end, unlike for GeoPtInPolygon.
  for (int i = 0; i + 1 < n; ++i) {
    const ST_GEO_PTXY& a = v[i];
    const ST_GEO_PTXY& b = v[i + 1];
    if (PointOnLine(p, a, b)) return 1;
    // Passing this test also means a.y and b.y differ, so the divisor in the formula below is
    // never zero.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    // The crossing's x minus p.x has the sign of
    // ((a.x - p.x)(b.y - a.y) + (p.y - a.y)(b.x - a.x)) / (b.y - a.y).
    const __int128 num =
        static_cast<__int128>(static_cast<int64_t>(a.x) - p.x) * (static_cast<int64_t>(b.y) - a.y) +
        static_cast<__int128>(static_cast<int64_t>(p.y) - a.y) * (static_cast<int64_t>(b.x) - a.x);
    // The divisor's sign decides which sign of num means left. For p = (50,50), a = (0,0), b =
    // (0,100), num = -50 * 100 = -5000 with b above a, so the edge counts.
    if (b.y > a.y ? num < 0 : num > 0) ++crossings;
  }
  // An odd number of crossings means inside.
  return crossings & 1;
}

}  // namespace sde
