/*
 * GeoBase.cpp — coordinate conversions, rectangles and point tests.
 * See sde/GeoBase.h.
 */
#include "sde/GeoBase.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace sde {

namespace {

// Converts points between float, scaled integer and map form, and answers basic questions about
// rectangles, point lists and polygons. Results that may leave the int range either saturate, as
// in the float conversion, or wrap through unsigned arithmetic, as in the Wrap helpers. Map
// rectangles have their larger y in top, screen rectangles in bottom, which is why the overlap
// tests come in pairs. The functions keep no state between calls, and the list functions check for
// null pointers and short counts first.
int SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast, because converting an out-of-range double to int is
  // undefined in C++.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

/* 32-bit arithmetic that wraps like the device's instead of being undefined. */
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The bounds may come in either order and both count as inside: 5 lies between 9 and 5.
template <typename T>
bool Between(T v, T a, T b) {
  return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}

}  // namespace

/* ---- Point conversions ------------------------------------------------ */

ST_IntPt FloatPt2IntPt(const ST_FloatPt& p, int scale) {
  // Adding a half before the cut toward zero rounds non-negative products to the nearest integer:
  // 1.26 at scale 10 gives 12.6 + 0.5 = 13.1, so 13.
  const float s = static_cast<float>(scale);
  return ST_IntPt{SaturateToInt(p.x * s + 0.5f), SaturateToInt(p.y * s + 0.5f)};
}

ST_FloatPt IntPt2FloatPt(const ST_IntPt& p, int scale) {
  // A float holds integers exactly up to 2^24; larger coordinates may lose their low digits here.
  const float s = static_cast<float>(scale);
  return ST_FloatPt{static_cast<float>(p.x) / s, static_cast<float>(p.y) / s};
}

ST_GEO_PTXY IntPt2GeoPtXy(const ST_IntPt& p, int scale) {
  // A zero scale would trap in the integer division, so it gives the origin.
  if (scale == 0) return ST_GEO_PTXY{0, 0};
  if (scale == -1) return ST_GEO_PTXY{WrapSub(0, p.x), WrapSub(0, p.y)};  // INT_MIN / -1 traps
  return ST_GEO_PTXY{p.x / scale, p.y / scale};
}

// Inverse of IntPt2GeoPtXy only for values that the division left without a remainder: 17 at scale
// 5 becomes 3, and 3 comes back as 15.
ST_IntPt GeoPtXy2IntPt(const ST_GEO_PTXY& p, int scale) {
  return ST_IntPt{WrapMul(p.x, scale), WrapMul(p.y, scale)};
}

// Returns the squared distance without a root, enough for comparing: (0,0) to (3,4) gives 25.
// Differences wrap to 32 bits before they are widened, so each product fits in 64 bits.
int64_t IntPtDis_2(const ST_IntPt& a, const ST_IntPt& b) {
  const int64_t dx = WrapSub(a.x, b.x);
  const int64_t dy = WrapSub(a.y, b.y);
  // Both squares are below 2^62, but their sum may not be: wrap as the
  // device's 64-bit addition does.
  return static_cast<int64_t>(static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy));
}

/* ---- Rectangles --------------------------------------------------------- */

void CalcRect(const ST_GEO_PTXY* pts, int n, ST_GEO_RECT& r) {
  // Set first, so that a null or empty list still gives a defined result.
  r = kEmptyGeoRect;
  if (!pts || n <= 0) return;
  // Grown from the first point, so points beyond +-90 deg or +-360 deg
  // still give their true box.
  r = ST_GEO_RECT{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (int i = 1; i < n; ++i) {
    if (pts[i].x < r.left) r.left = pts[i].x;
    if (pts[i].x > r.right) r.right = pts[i].x;
    if (pts[i].y < r.bottom) r.bottom = pts[i].y;
    if (pts[i].y > r.top) r.top = pts[i].y;
  }
}

// Returns 0 when the boxes are apart, 2 when b lies strictly inside a, 3 when a lies strictly
// inside b, and 1 for any other contact. Touching edges count as contact, and two equal boxes give
// 1 because containment needs a gap on all four sides.
int GeoRectIntersect(const ST_GEO_RECT* a, const ST_GEO_RECT* b) {
  if (a->right < b->left || b->top < a->bottom || b->right < a->left || a->top < b->bottom) return 0;
  if (a->left < b->left && b->right < a->right && b->top < a->top && a->bottom < b->bottom) return 2;
  if (b->left < a->left && a->right < b->right && a->top < b->top && b->bottom < a->bottom) return 3;
  return 1;
}

// Same codes as the map version, with y growing downwards: top is the smaller value here.
int GeoRectIntersect(const tagRECT_I* a, const tagRECT_I* b) {
  if (a->right < b->left || b->right < a->left || a->bottom < b->top || b->bottom < a->top) return 0;
  if (a->left < b->left && b->right < a->right && a->top < b->top && b->bottom < a->bottom) return 2;
  if (b->left < a->left && a->right < b->right && b->top < a->top && a->bottom < b->bottom) return 3;
  return 1;
}

// Builds the common rectangle and accepts it even when it has no width or height, so boxes sharing
// just an edge or a corner give 1.
int IntersectRectGeo(const ST_GEO_RECT* a, const ST_GEO_RECT* b) {
  const int32_t l = a->left > b->left ? a->left : b->left;
  const int32_t r = a->right < b->right ? a->right : b->right;
  const int32_t bt = a->bottom > b->bottom ? a->bottom : b->bottom;
  const int32_t t = a->top < b->top ? a->top : b->top;
  return (r >= l && t >= bt) ? 1 : 0;
}

int IntersectRectScr(const tagRECT_I* a, const tagRECT_I* b) {
  const int32_t l = a->left > b->left ? a->left : b->left;
  const int32_t r = a->right < b->right ? a->right : b->right;
  const int32_t t = a->top > b->top ? a->top : b->top;
  const int32_t bt = a->bottom < b->bottom ? a->bottom : b->bottom;
  return (r >= l && bt >= t) ? 1 : 0;
}

void NormalizeRect(ST_GEO_RECT& r) {
  if (r.left > r.right) {
    const int32_t t = r.left;
    r.left = r.right;
    r.right = t;
  }
  if (r.top > r.bottom) {
    const int32_t t = r.top;
    r.top = r.bottom;
    r.bottom = t;
  }
}

/* ---- Point tests ---------------------------------------------------------- */

bool IsPointInRect(const ST_GEO_PTXY& p, const ST_GEO_RECT& r) {
  // Between takes its bounds in either order, so the result does not depend on which of top and
  // bottom is larger.
  return Between(p.x, r.left, r.right) && Between(p.y, r.top, r.bottom);
}

bool IsPointInRect(const int& x, const int& y, const ST_GEO_RECT& r) {
  return Between<int32_t>(x, r.left, r.right) && Between<int32_t>(y, r.top, r.bottom);
}

bool IsPointInRect(int x, int y, int x1, int y1, int x2, int y2) {
  return Between(x, x1, x2) && Between(y, y1, y2);
}

bool IsPointInRect(double x, double y, double x1, double y1, double x2, double y2) {
  return Between(x, x1, x2) && Between(y, y1, y2);
}

bool IsPointInRect(double x, double y, ST_GEO_RECT r) {
  // The casts are needed to pick the six-double overload; two doubles with four ints would be
  // ambiguous between it and the int one.
  return IsPointInRect(x, y, static_cast<double>(r.left), static_cast<double>(r.top),
                       static_cast<double>(r.right), static_cast<double>(r.bottom));
}

// The bounds come as both x limits, then both y limits, unlike GetOutCode. They must be in
// ascending order: with xmin above xmax nothing is inside.
bool IsPtInScreen(int x, int y, int xmin, int xmax, int ymin, int ymax) {
  return xmin <= x && x <= xmax && ymin <= y && y <= ymax;
}

bool IsPtInScreen(int x, int y, tagRECT_I r) { return IsPtInScreen(x, y, r.left, r.right, r.top, r.bottom); }

bool IsPtInScreen(tagMPOINT p, tagRECT_I r) {
  return IsPtInScreen(p.x, p.y, r.left, r.right, r.top, r.bottom);
}

// Gives one bit for each side the point lies beyond: 4 for x below xmin, 8 for x above xmax, 1 for
// y below ymin, 2 for y above ymax. A point on the border gives 0. Against a box from 0 to 4, the
// point (-1, 5) gives 4 | 2 = 6. Two codes that share a bit mean both points lie beyond the same
// side.
int GetOutCode(int x, int y, int xmin, int ymin, int xmax, int ymax) {
  int code = 0;
  if (x < xmin)
    code |= 4;
  else if (x > xmax)
    code |= 8;
  if (y < ymin)
    code |= 1;
  else if (y > ymax)
    code |= 2;
  return code;
}

/* ---- Points, lengths and point lists --------------------------------- */

int IsSamePoint(ST_GEO_PTXY a, ST_GEO_PTXY b) { return (a.x == b.x && a.y == b.y) ? 1 : 0; }

double GetLength(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2, dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

double GetTotalLength(const ST_GEO_PTXY* pts, int n) {
  double total = 0.0;
  if (!pts) return total;
  // Writing i + 1 < n means that zero or one point adds nothing and the total stays 0.
  for (int i = 0; i + 1 < n; ++i) total += GetLength(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
  return total;
}

int DecodeDeltaPoints(int x0, int y0, const void* deltas, int n, ST_GEO_PTXY* out) {
  // Deltas may be null when n is 1, since the start point alone fills the output.
  if (!out || n < 1 || n > 65535 || (n > 1 && !deltas)) return 0;
  const unsigned char* d = static_cast<const unsigned char*>(deltas);
  out[0] = ST_GEO_PTXY{x0, y0};
  for (int i = 0; i + 1 < n; ++i, d += 4) {
    // Each step is two little-endian signed 16-bit values relative to the previous point, so n
    // points take 4 * (n - 1) bytes. The bytes FF FF 02 00 mean dx = -1, dy = 2.
    const int16_t dx = static_cast<int16_t>(d[0] | d[1] << 8);
    const int16_t dy = static_cast<int16_t>(d[2] | d[3] << 8);
    out[i + 1] = ST_GEO_PTXY{WrapAdd(out[i].x, dx), WrapAdd(out[i].y, dy)};
  }
  return 1;
}

// Thins a list by dropping inner points closer than d, in Manhattan distance, to the last point
// kept. With d = 10 and x values 0, 4, 12, 15 on a level line, 4 is dropped and 12 is kept; then
// 15, only 3 away, takes the place of 12, leaving 0 and 15. The output needs room for up to n
// points.
void VLPosFilter(const ST_GEO_PTXY* in, int n, ST_GEO_PTXY* out, int& count, double d) {
  count = 0;
  if (!in || !out || n <= 0) return;
  out[0] = in[0];
  count = 1;
  if (n == 1) return;
  ST_GEO_PTXY last = in[0];
  auto manhattan = [](const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
    return std::fabs(static_cast<double>(a.x) - b.x) + std::fabs(static_cast<double>(a.y) - b.y);
  };
  for (int i = 1; i < n - 1; ++i) {
    if (manhattan(last, in[i]) >= d) {
      out[count++] = in[i];
      last = in[i];
    }
  }
  const ST_GEO_PTXY& final = in[n - 1];
  // The last input point must end the output. It replaces the last kept point when too close to
  // it, but never the first point.
  if (count == 1 || manhattan(last, final) >= d)
    out[count++] = final;
  else
    out[count - 1] = final;
}

/* ---- Polygons ------------------------------------------------------------- */

int GeoPtInPolygon(ST_GEO_PTXY p, const ST_GEO_PTXY* v, int n) {
  // Three distinct corners count only when the list repeats the first one, as fewer than four
  // entries are refused.
  if (!v || n < 4) return 0;
  const double px = p.x, py = p.y;
  const bool closed = v[n - 1].x == v[0].x && v[n - 1].y == v[0].y;
  double prevX = v[0].x, prevY = v[0].y;
  // A vertex level with p counts as above. With this half-open rule, a ray passing exactly through
  // a vertex is not counted twice.
  bool abovePrev = prevY >= py;
  bool inside = false;
  for (int i = 1; i <= n; ++i) {
    // A closed list already ends at v[0]; an open one gets the extra edge from its last vertex
    // back to v[0].
    if (i == n && closed) break;
    const ST_GEO_PTXY& c = (i == n) ? v[0] : v[i];
    const double curX = c.x, curY = c.y;
    const bool aboveCur = curY >= py;
    // A vertex at p whose neighbours both lie above it passes none of the
    // edge tests below, yet it is on the boundary.
    if (curX == px && curY == py) return 1;
    // A level edge through p has both ends on the same side of the split, so the crossing test
    // below would miss it.
    if (prevY == py && curY == py && Between(px, prevX, curX)) return 1;
    if (abovePrev != aboveCur) {
      // Exact for map coordinates: each product stays below 2^53.
      const double a = (curY - py) * (prevX - curX);
      const double b = (curX - px) * (prevY - curY);
      if (a == b && Between(px, prevX, curX)) return 1;
      // Toggles for crossings to the right of p. For p = (1,1) and the edge (4,0) to (4,4), a = 0
      // and b = -12 with the current end above, so it toggles; for (0,4) to (0,0), a = 0 and b =
      // -4 with the current end below, so it does not.
      if ((a > b) == aboveCur) inside = !inside;
    }
    prevX = curX;
    prevY = curY;
    abovePrev = aboveCur;
  }
  return inside ? 1 : 0;
}

}  // namespace sde
