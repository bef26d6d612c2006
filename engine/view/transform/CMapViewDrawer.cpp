/*
 * CMapViewDrawer.cpp — the drawer's point conversions over the view
 * transform's draw set and the perspective mirror.
 */
#include "sde/CMapViewDrawer.h"

#include <cmath>
#include <cstdint>

#include "sde/ViewClip.h"

namespace sde {
namespace {

// Converts points between map and view for drawing, in whole pixels or in 16.16 fixed point. The
// flat conversion comes from the view transform m_t; the perspective methods then pass the flat
// pixel through m_p. Results are limited to 32 bits, so points far off the view end at the limits
// instead of wrapping.
int32_t Clamp32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Multiplies in 64 bits and then limits: 32768 pixels would be 2^31 and becomes INT32_MAX, while
// -32768 still fits exactly.
int32_t Fix16(int pixels) {
  const int64_t v = static_cast<int64_t>(pixels) * 65536;
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

int32_t RoundAway16(double pixels) {
  const double v = pixels * 65536.0;
  return Clamp32(v < 0 ? v - 0.5 : v + 0.5);
}

tagRECT_I Plot(const CMapViewTransform& t) {
  return {t.ViewX(), t.ViewY(), t.ViewX() + t.ViewWidth(), t.ViewY() + t.ViewHeight()};
}

}  // namespace

ST_GEO_PTXY CMapViewDrawer::ViewToMapDraw(const tagMPOINT& v) const {
  double x, y;
  m_t.ViewToMapDraw(v.x, v.y, &x, &y);
  return {Clamp32(x), Clamp32(y)};
}

tagMPOINT CMapViewDrawer::MapToView16(const ST_GEO_PTXY& m) const {
  double x, y;
  m_t.MapToViewDraw(m.x, m.y, &x, &y);
  return {Clamp32(x * 65536.0), Clamp32(y * 65536.0)};
}

tagMPOINT CMapViewDrawer::MapToViewPerspective(const ST_GEO_PTXY& m) const {
  const tagMPOINT flat = MapToViewDraw(m);
  int32_t x, y;
  m_p.Map16(Fix16(flat.x), Fix16(flat.y), &x, &y);
  // Adding half a pixel before the shift rounds to the nearest one: 1.5 is 98304, and 131072 >> 16
  // is 2. The sum is 64-bit because Map16 may return 0x7FFFFFFF.
  return {static_cast<int>((static_cast<int64_t>(x) + 32768) >> 16),
          static_cast<int>((static_cast<int64_t>(y) + 32768) >> 16)};
}

// Returns 0 when the flat point fails the test with margin 5, leaving *out unwritten; otherwise
// *out is set, and the result is 1 if the projected point passes with margin 2, or 2 if it does
// not.
int CMapViewDrawer::MapToViewOnScreen(const ST_GEO_PTXY& m, tagMPOINT* out) const {
  const tagMPOINT flat = MapToViewDraw(m);
  const tagRECT_I plot = Plot(m_t);
  if (!IsPtInRectMargin(flat.x, flat.y, plot, 5)) return 0;
  int32_t x, y;
  m_p.Map16(Fix16(flat.x), Fix16(flat.y), &x, &y);
  *out = {static_cast<int>((static_cast<int64_t>(x) + 32768) >> 16),
          static_cast<int>((static_cast<int64_t>(y) + 32768) >> 16)};
  return IsPtInRectMargin(out->x, out->y, plot, 2) ? 1 : 2;
}

tagMPOINT CMapViewDrawer::MapToView3D(const tagMPOINT& v) const {
  int32_t x, y;
  m_p.Map16(Fix16(v.x), Fix16(v.y), &x, &y);
  // The shift alone rounds down, so 1.75 gives 1 where MapToViewPerspective would give 2.
  return {x >> 16, y >> 16};
}

// Corners go left-top, right-top, right-bottom, left-bottom, without perspective.
void CMapViewDrawer::ProjectRect16(const ST_GEO_RECT& r, tagMPOINT out[4]) const {
  const int xs[4] = {r.left, r.right, r.right, r.left};
  const int ys[4] = {r.top, r.top, r.bottom, r.bottom};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    m_t.MapToViewDraw(xs[i], ys[i], &x, &y);
    out[i] = {RoundAway16(x), RoundAway16(y)};
  }
}

void CMapViewDrawer::ProjectCorners16(const ST_GEO_RECT& r, tagMPOINT out[2]) const {
  double c[4];
  ProjectCorners(r, c);
  out[0] = {RoundAway16(c[0]), RoundAway16(c[1])};
  out[1] = {RoundAway16(c[2]), RoundAway16(c[3])};
}

void CMapViewDrawer::ProjectCorners(const ST_GEO_RECT& r, double out[4]) const {
  m_t.MapToViewDraw(r.left, r.top, &out[0], &out[1]);
  m_t.MapToViewDraw(r.right, r.bottom, &out[2], &out[3]);
}

}  // namespace sde
