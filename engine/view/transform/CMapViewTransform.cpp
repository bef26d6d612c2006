/*
 * CMapViewTransform.cpp — the view transform's placement, pan and zoom, and
 * the perspective mapping with its 16.16 mirror.
 */
#include "sde/CMapViewTransform.h"

#include <agg_trans_perspective.h>

#include <cmath>
#include <cstdint>

#include "sde/EngineUtil.h"
#include "sde/TableTrig.h"

namespace sde {
namespace {

// Keeps the relation between view pixels and map units, and builds the perspective mapping laid
// over it. Every move follows one pattern: ToMap reads the map point to hold on to, ComputeUnits
// renews the units per pixel if the scale or place changed, and Place puts the point back under a
// pixel and refreshes the draw rectangle. These changes go into m_cur. The perspective class keeps
// its matrix twice, in doubles and as a scaled integer mirror that must be rebuilt after each
// change.
constexpr double kFixedUx = 1.1155890056775228;
constexpr double kFixedUy = 0.9207221881168935;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Sets the map units per pixel around a point. The axes are crossed on purpose in effect: with
// 1100 measured north and 750 east per 1000 units, ux is 1.1 and uy 0.75 times the scale, so a
// pixel covers 0.825 times the scale on the ground both ways.
void CMapViewTransform::ComputeUnits(double cx, double cy) {
  const double dEW = CalcDist(cx, cy, cx + 1000, cy);
  const double dNS = CalcDist(cx, cy, cx, cy + 1000);
  if (m_scale > kFixedUnitScale) {
    m_cur.ux = kFixedUx * m_scale;
    m_cur.uy = kFixedUy * m_scale;
  } else {
    m_cur.ux = static_cast<double>(TruncToInt(dNS)) * 0.001 * m_scale;
    m_cur.uy = static_cast<double>(TruncToInt(dEW)) * 0.001 * m_scale;
  }
  m_cur.ppx = m_cur.ux != 0 ? 1.0 / m_cur.ux : 0;
  m_cur.ppy = m_cur.uy != 0 ? 1.0 / m_cur.uy : 0;
  m_cur.metresPerUnitEast = dEW * 0.001;
}

// Sets the map edges so that cx, cy falls on pixel px, py of the unturned view. With ux = 2, cx =
// 1000, px = 100 and width 400, left is 800 and right 1600. Map y grows upwards and pixel y
// downwards, hence the opposite signs. The units must be up to date first.
void CMapViewTransform::Place(double cx, double cy, double px, double py) {
  m_cur.mapLeft = cx - m_cur.ux * px;
  m_cur.mapRight = cx + m_cur.ux * (m_width - px);
  m_cur.mapTop = cy + m_cur.uy * py;
  m_cur.mapBottom = cy - m_cur.uy * (m_height - py);
  UpdateDrawRectAndOffsets();
}

void CMapViewTransform::UpdateDrawRectAndOffsets() {
  Values& v = m_cur;
  if (v.angle != 0) {
    const double xs[4] = {double(m_x), double(m_x + m_width), double(m_x + m_width), double(m_x)};
    const double ys[4] = {double(m_y), double(m_y), double(m_y + m_height), double(m_y + m_height)};
    for (int i = 0; i < 4; ++i) {
      double mx, my;
      ToMap(v, xs[i], ys[i], &mx, &my);
      // The first corner seeds all four edges, so nothing remains of the old rectangle; the result
      // is the box around the turned view.
      if (i == 0 || mx < v.drawLeft) v.drawLeft = mx;
      if (i == 0 || mx > v.drawRight) v.drawRight = mx;
      if (i == 0 || my > v.drawTop) v.drawTop = my;
      if (i == 0 || my < v.drawBottom) v.drawBottom = my;
    }
  } else {
    v.drawLeft = v.mapLeft;
    v.drawTop = v.mapTop;
    v.drawRight = v.mapRight;
    v.drawBottom = v.mapBottom;
  }
  // Without rotation this is 0 for an even width and -0.5 for an odd one, as m_width / 2 is an
  // integer division: 401 gives 200 - 200.5.
  v.offX = v.ux != 0 ? (m_width / 2) - ((v.mapLeft + v.mapRight) / 2 - v.drawLeft) / v.ux : 0;
  v.offY = v.uy != 0 ? (m_height / 2) - (v.drawTop - (v.mapTop + v.mapBottom) / 2) / v.uy : 0;
}

void CMapViewTransform::ToMap(const Values& v, double vx, double vy, double* mx, double* my) const {
  if (v.angle != 0) {
    // Both differences are taken before vx changes, since the second line needs the old values.
    // With sine 1 and cosine 0, a pixel 10 right of the zoom centre reads the unturned pixel 10
    // above it.
    const double dx = vx - m_zoomX, dy = vy - m_zoomY;
    vx = m_zoomX + dx * v.cosA + dy * v.sinA;
    vy = m_zoomY - dx * v.sinA + dy * v.cosA;
  }
  *mx = (vx - m_x) * v.ux + v.mapLeft;
  *my = v.mapTop - (vy - m_y) * v.uy;
}

void CMapViewTransform::SetScaleAndCenter(double scale, const ST_GEO_PTXY& point) {
  m_scale = scale;
  ComputeUnits(point.x, point.y);
  Place(point.x, point.y, m_zoomX, m_zoomY);
}

void CMapViewTransform::ZoomAbout(double scale, int px, int py, bool keepZoomCenter) {
  double cx, cy;
  // The point has to be read before the scale changes, or it would no longer be the one the user
  // sees at that pixel.
  ToMap(m_cur, px, py, &cx, &cy);
  m_scale = scale;
  ComputeUnits(cx, cy);
  if (keepZoomCenter) {
    Place(cx, cy, m_zoomX, m_zoomY);
    return;
  }
  // Placement is in the unrotated view: place the point where the rotation
  // about the zoom centre will bring it to the pixel.
  double ux = px, uy = py;
  if (m_cur.angle != 0) {
    const double dx = px - m_zoomX, dy = py - m_zoomY;
    ux = m_zoomX + dx * m_cur.cosA + dy * m_cur.sinA;
    uy = m_zoomY - dx * m_cur.sinA + dy * m_cur.cosA;
  }
  Place(cx, cy, ux, uy);
}

void CMapViewTransform::ZoomAboutCenter(double scale) { ZoomAbout(scale, m_zoomX, m_zoomY, true); }

void CMapViewTransform::SetZoomCenter(int px, int py) {
  double cx, cy;
  // The point under the old centre moves to the new one; scale and units stay as they are.
  ToMap(m_cur, m_zoomX, m_zoomY, &cx, &cy);
  m_zoomX = px;
  m_zoomY = py;
  Place(cx, cy, px, py);
}

void CMapViewTransform::SetViewRect(int x, int y, int width, int height) {
  double cx, cy;
  ToMap(m_cur, m_zoomX, m_zoomY, &cx, &cy);
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  // The zoom centre keeps its pixel position when the rectangle changes, and the map point under
  // it stays there.
  Place(cx, cy, m_zoomX, m_zoomY);
}

void CMapViewTransform::SetAngle(int degrees) {
  // The remainder keeps its sign (-450 becomes -90), and full turns become 0, which selects the
  // unturned branches.
  m_cur.angle = degrees % 360;
  m_cur.sinA = TableSin(m_cur.angle * kDegToRad);
  m_cur.cosA = TableCos(m_cur.angle * kDegToRad);
  UpdateDrawRectAndOffsets();
}

void CMapViewTransform::PanPixels(int dx, int dy) {
  double x0, y0, x1, y1;
  ToMap(m_cur, 0, 0, &x0, &y0);
  ToMap(m_cur, dx, dy, &x1, &y1);
  // Subtracting two converted pixels leaves only the shift, rotation included. Unturned with ux =
  // 2, a drag of 10 pixels right gives mx = -20, so the map follows the drag.
  const double mx = x0 - x1, my = y0 - y1;
  m_cur.mapLeft += mx;
  m_cur.mapRight += mx;
  m_cur.mapTop += my;
  m_cur.mapBottom += my;
  if (m_cur.angle != 0) {
    m_cur.drawLeft += mx;
    m_cur.drawRight += mx;
    m_cur.drawTop += my;
    m_cur.drawBottom += my;
  } else {
    UpdateDrawRectAndOffsets();
  }
  const int cx = TruncToInt((m_cur.mapLeft + m_cur.mapRight) / 2);
  const int cy = TruncToInt((m_cur.mapTop + m_cur.mapBottom) / 2);
  // Units depend on the place, so they are recomputed on the first pan and again once the centre
  // has drifted too far from the reference.
  if (!m_haveReference || std::abs(static_cast<int64_t>(cx) - m_refX) > kPanRecomputeUnits ||
      std::abs(static_cast<int64_t>(cy) - m_refY) > kPanRecomputeUnits) {
    ZoomAboutCenter(m_scale);
    // Read again after the zoom call, which may have moved the edges.
    m_refX = TruncToInt((m_cur.mapLeft + m_cur.mapRight) / 2);
    m_refY = TruncToInt((m_cur.mapTop + m_cur.mapBottom) / 2);
    m_haveReference = true;
  }
}

static ST_GEO_RECT RectOf(const CMapViewTransform::Values& v) {
  return {TruncToInt(v.drawLeft), TruncToInt(v.drawTop), TruncToInt(v.drawRight), TruncToInt(v.drawBottom)};
}

// Reads m_draw, which the moves above do not touch; GetCurDrawRect shows their result.
ST_GEO_RECT CMapViewTransform::GetDrawRect() const { return RectOf(m_draw); }
ST_GEO_RECT CMapViewTransform::GetCurDrawRect() const { return RectOf(m_cur); }

ST_GEO_PTXY CMapViewTransform::ViewToMapInt(int vx, int vy) const {
  double x, y;
  ToMap(m_cur, vx, vy, &x, &y);
  return {TruncToInt(x), TruncToInt(y)};
}

/* ---- Perspective ---- */

CMapViewPerspective::CMapViewPerspective() {
  const agg::trans_perspective identity;
  identity.store_to(m_coef);
  RebuildMirror();
}

void CMapViewPerspective::Build(int viewMode, int zx, int width, int height) {
  int32_t quad16[8];
  int e = 0;
  if (viewMode == 2) {
    // When zx lies left of the middle, the source rectangle is widened to the left until zx is its
    // centre: zx = 100 and width 400 give e = -200.
    if (zx < width - zx) e = 2 * zx - width;
    const int64_t w = width, h = height;
    // The top edge stays, while the bottom spreads by about 1.2 times the source width on each
    // side: with e = 0 and w = 400 it runs from about -480 to 880. Corners must stay below 32768
    // pixels to fit 16.16.
    const int64_t q[8] = {int64_t(e) * 65536,        0, w * 65536, 0, w * 144179 - int64_t(e) * 78643,
                          h * 65536, int64_t(e) * 144179 - w * 78643, h * 65536};
    for (int i = 0; i < 8; ++i) quad16[i] = static_cast<int32_t>(q[i]);
  } else {
    const int32_t q[8] = {0, 0, width * 65536, 0, width * 65536, height * 65536, 0, height * 65536};
    for (int i = 0; i < 8; ++i) quad16[i] = q[i];
  }
  double quad[8];
  for (int i = 0; i < 8; ++i) quad[i] = quad16[i] / 65536.0;
  agg::trans_perspective t;
  if (t.rect_to_quad(e, 0, width, height, quad)) {
    t.store_to(m_coef);
  } else {
    // With a zero matrix the mirror is zero too, so Map16 finds a zero denominator and returns its
    // limit values.
    for (double& c : m_coef) c = 0;
  }
  m_identity = viewMode != 2;
  RebuildMirror();
}

void CMapViewPerspective::RebuildMirror() {
  double biggest = 0;
  for (double c : m_coef) biggest = std::fmax(biggest, std::fabs(c));
  // A common factor cancels in the perspective division, so the largest coefficient is scaled to
  // 16384, which is 2^30 in 16.16 and fits 32 bits with the best precision for the others.
  const double k = biggest > 0 ? 16384.0 / biggest : 0;
  for (int i = 0; i < 9; ++i) m_fix[i] = static_cast<int32_t>(std::lround(m_coef[i] * k * 65536.0));
}

void CMapViewPerspective::Map16(int32_t x, int32_t y, int32_t* ox, int32_t* oy) const {
  // Coefficients sx, shy, w0, shx, sy, w1, tx, ty, w2 (AGG's order).
  const int64_t X = x, Y = y;
  // Each product stays within 64 bits, and the shift brings it to the same scale as the constant
  // term.
  const int64_t den = ((m_fix[2] * X) >> 16) + ((m_fix[5] * Y) >> 16) + m_fix[8];
  const int64_t nx = ((m_fix[0] * X) >> 16) + ((m_fix[3] * Y) >> 16) + m_fix[6];
  const int64_t ny = ((m_fix[1] * X) >> 16) + ((m_fix[4] * Y) >> 16) + m_fix[7];
  auto divide = [den](int64_t num) -> int32_t {
    // A zero denominator has no finite image, so the sign of the numerator picks the limit.
    if (den == 0) return num < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    // num × 65536 can pass 2^63 for points far off the view.
    const int64_t q = (num > -(int64_t(1) << 46) && num < (int64_t(1) << 46))
                          ? num * 65536 / den
                          : static_cast<int64_t>(static_cast<__int128>(num) * 65536 / den);
    if (q > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (q < -0x7FFFFFFF) return -0x7FFFFFFF;
    return static_cast<int32_t>(q);
  };
  *ox = divide(nx);
  *oy = divide(ny);
}

// Uses the unscaled matrix in doubles, without the limits Map16 applies.
void CMapViewPerspective::MapDouble(double x, double y, double* ox, double* oy) const {
  agg::trans_perspective t;
  t.load_from(m_coef);
  t.transform(&x, &y);
  *ox = x;
  *oy = y;
}

}  // namespace sde
