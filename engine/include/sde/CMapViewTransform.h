/*
 * CMapViewTransform.h — conversion between map points and view pixels of one
 * map view, and the perspective mapping of the flat view onto the screen.
 *
 * Map points are in 1e-5 degree (x east, y north); view positions in pixels
 * (y downwards).  The transform keeps two sets of values: the current set,
 * changed by the view operations (zoom, pan, rotation, resize) on the GUI
 * thread, and the draw set, a copy taken by Commit when a frame starts, which
 * every drawing step of that frame reads, so a change during a frame does
 * not tear it.
 *
 *   map rectangle (unrotated) ---- flat view ---- rotation about the zoom
 *   left..right  x  bottom..top     (mx - left) / ux, (top - my) / uy
 *
 * Unit sizes: ux, uy are map units per pixel across and down.  Up to scale
 * 240.1 they come from the great-circle distances of 1000 units north (dNS)
 * and east (dEW) of the placed point: ux = dNS / 1000 × s, uy = dEW / 1000 ×
 * s; above, from fixed factors.  So one pixel shows about 1.1 × s map units;
 * its ground size is GroundDistance, not n × s.
 *
 * Threads: no locks of its own; the view's locks guard the current set, and
 * the draw set is only written by Commit under the frame's locks.
 */
#ifndef SDE_CMAPVIEWTRANSFORM_H
#define SDE_CMAPVIEWTRANSFORM_H

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

class CMapViewTransform {
 public:
  /* Scale values above this take the fixed unit factors. */
  static constexpr double kFixedUnitScale = 240.1;
  /* A pan that moves the map rectangle's centre more than this many units
   * from where the unit sizes were last computed recomputes them. */
  static constexpr int kPanRecomputeUnits = 1000;

  struct Values {
    int angle = 0;  // degrees, remainder by 360
    double sinA = 0, cosA = 0;
    double ux = 0, uy = 0;    // map units per pixel
    double ppx = 0, ppy = 0;  // pixels per map unit
    double mapLeft = 0, mapTop = 0, mapRight = 0, mapBottom = 0;
    double drawLeft = 0, drawTop = 0, drawRight = 0, drawBottom = 0;
    double offX = 0, offY = 0;
    double metresPerUnitEast = 0;  // at the point the units were computed
  };

  /* scale: the style table's scale value (> 0); point: map point placed at
   * the zoom centre. */
  void SetScaleAndCenter(double scale, const ST_GEO_PTXY& point);
  /* The map point under pixel (px, py) stays under it, or goes to the zoom
   * centre when keepZoomCenter is set; unit sizes are recomputed there. */
  void ZoomAbout(double scale, int px, int py, bool keepZoomCenter);
  void ZoomAboutCenter(double scale);
  void SetZoomCenter(int px, int py);
  void SetViewRect(int x, int y, int width, int height);
  /* degrees, any value; kept as the remainder by 360. */
  void SetAngle(int degrees);
  /* Moves the map content by (dx, dy) pixels on the screen. */
  void PanPixels(int dx, int dy);
  void Commit() { m_draw = m_cur; }

  ST_GEO_RECT GetDrawRect() const;
  ST_GEO_RECT GetCurDrawRect() const;
  tagMPOINT GetZoomCenter() const { return {m_zoomX, m_zoomY}; }
  double GetScale() const { return m_scale; }
  int GetAngle() const { return m_cur.angle; }
  int GetDrawAngle() const { return m_draw.angle; }
  const Values& Current() const { return m_cur; }
  const Values& Draw() const { return m_draw; }
  int ViewX() const { return m_x; }
  int ViewY() const { return m_y; }
  int ViewWidth() const { return m_width; }
  /* The map rectangle's centre where a pan last recomputed the unit sizes;
   * false before the first pan. */
  bool GetReferenceCenter(ST_GEO_PTXY* centre) const {
    if (m_haveReference) *centre = {m_refX, m_refY};
    return m_haveReference;
  }
  int ViewHeight() const { return m_height; }

  /* n pixels × scale value: the map-unit measure the drawers compare. */
  double PixelsToDistance(double n) const { return n * m_scale; }
  /* Ground distance in metres of n pixels at the placed point:
   * n × ux × (metres per unit east there). */
  double GroundDistance(double n) const { return n * m_cur.ux * m_cur.metresPerUnitEast; }

  void MapToView(double mx, double my, double* vx, double* vy) const { ToView(m_cur, mx, my, vx, vy); }
  void MapToViewDraw(double mx, double my, double* vx, double* vy) const { ToView(m_draw, mx, my, vx, vy); }
  tagMPOINT MapToViewInt(int mx, int my) const { return ToViewInt(m_cur, mx, my); }
  tagMPOINT MapToViewDrawInt(int mx, int my) const { return ToViewInt(m_draw, mx, my); }
  void ViewToMap(double vx, double vy, double* mx, double* my) const { ToMap(m_cur, vx, vy, mx, my); }
  void ViewToMapDraw(double vx, double vy, double* mx, double* my) const { ToMap(m_draw, vx, vy, mx, my); }
  ST_GEO_PTXY ViewToMapInt(int vx, int vy) const;

 private:
  /* Per-point work of drawing: kept inline. */
  void ToView(const Values& v, double mx, double my, double* vx, double* vy) const {
    double x = (mx - v.drawLeft) * v.ppx + v.offX;
    double y = (v.drawTop - my) * v.ppy + v.offY;
    if (v.angle != 0) {
      const double dx = x - m_zoomX, dy = y - m_zoomY;
      x = m_zoomX + dx * v.cosA - dy * v.sinA;
      y = m_zoomY + dx * v.sinA + dy * v.cosA;
    }
    *vx = x;
    *vy = y;
  }
  /* Truncated toward zero; out-of-range and NaN positions are clamped. */
  static int TruncPixel(double v) {
    if (v >= -2147483648.0 && v < 2147483648.0) return static_cast<int>(v);
    return v > 0 ? INT32_MAX : INT32_MIN;
  }
  tagMPOINT ToViewInt(const Values& v, int mx, int my) const {
    double x, y;
    ToView(v, mx, my, &x, &y);
    return {TruncPixel(x), TruncPixel(y)};
  }
  void ToMap(const Values& v, double vx, double vy, double* mx, double* my) const;
  void ComputeUnits(double cx, double cy);
  void Place(double cx, double cy, double px, double py);
  void UpdateDrawRectAndOffsets();

  Values m_cur;
  Values m_draw;
  int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  int m_zoomX = 0, m_zoomY = 0;
  double m_scale = 0;
  bool m_haveReference = false;
  int m_refX = 0, m_refY = 0;
};

/* The perspective mapping from the flat view to the screen: a projective
 * transform (AGG's, in doubles) and its 16.16 integer mirror for per-point
 * drawing.  Mode 2 keeps the top edge and widens the bottom edge 3.4 times,
 * centred, so the near map (screen bottom) is enlarged; other modes map the
 * view onto itself.  Identity at creation.
 *
 * The mirror's nine coefficients are scaled by one common factor (which
 * leaves the mapping unchanged) so that the largest is near 2^14; this keeps
 * the integer positions within a pixel of the doubles. */
class CMapViewPerspective {
 public:
  CMapViewPerspective();
  /* viewMode 2: perspective about zoom centre x zx; width, height: view
   * size in pixels. */
  void Build(int viewMode, int zx, int width, int height);
  /* A 16.16 point mapped in integer arithmetic to a 16.16 point; a point on
   * the horizon (zero divisor) saturates to ±0x7FFFFFFF. */
  void Map16(int32_t x, int32_t y, int32_t* ox, int32_t* oy) const;
  /* The same in doubles (AGG). */
  void MapDouble(double x, double y, double* ox, double* oy) const;
  /* The nine coefficients sx, shy, w0, shx, sy, w1, tx, ty, w2. */
  const double* Coefficients() const { return m_coef; }
  bool IsIdentity() const { return m_identity; }

 private:
  void RebuildMirror();

  double m_coef[9];
  int32_t m_fix[9];
  bool m_identity = true;
};

}  // namespace sde

#endif  // SDE_CMAPVIEWTRANSFORM_H
