/*
 * CMapViewDrawer.h — the map view drawer's point conversions: map points to
 * flat view pixels, to 16.16 view positions and through the perspective
 * mapping to the screen, as every drawing step of a frame uses them.
 *
 * Units: map points in 1e-5 degree; view positions in pixels, y downwards;
 * "16.16" positions are pixels × 65536.  All conversions read the
 * transform's draw set (taken by Commit at the start of the frame) unless
 * their name says otherwise, so they need no lock per point.
 *
 * Threads: reads only; the view's locks order changes of the transform.
 */
#ifndef SDE_CMAPVIEWDRAWER_H
#define SDE_CMAPVIEWDRAWER_H

#include <cstdint>

#include "sde/CMapViewTransform.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapViewState;

class CMapViewDrawer {
 public:
  /* Both objects belong to the view state and outlive the drawer. */
  CMapViewDrawer(const CMapViewTransform& transform, const CMapViewPerspective& perspective)
      : m_t(transform), m_p(perspective) {}
  /* The drawer of a view: converts with the state's transform and may
   * change the state (SetSlidePosition). */
  explicit CMapViewDrawer(CMapViewState* state);

  /* Flat position with the current set, truncated. */
  tagMPOINT MapToView(const ST_GEO_PTXY& m) const { return m_t.MapToViewInt(m.x, m.y); }
  /* Flat position with the draw set, truncated. */
  tagMPOINT MapToViewDraw(const ST_GEO_PTXY& m) const { return m_t.MapToViewDrawInt(m.x, m.y); }
  ST_GEO_PTXY ViewToMapDraw(const tagMPOINT& v) const;
  /* Flat position × 65536, truncated. */
  tagMPOINT MapToView16(const ST_GEO_PTXY& m) const;
  /* Flat position through the perspective mapping, rounded to pixels. */
  tagMPOINT MapToViewPerspective(const ST_GEO_PTXY& m) const;
  /* 0 when the flat position lies outside the view plot grown by 5 pixels;
   * else *out is the perspective position (rounded) and the result is 1
   * when it lies inside the plot grown by 2 pixels, 2 when not. */
  int MapToViewOnScreen(const ST_GEO_PTXY& m, tagMPOINT* out) const;
  /* A flat view position through the perspective mapping, rounded down. */
  tagMPOINT MapToView3D(const tagMPOINT& v) const;
  /* Corners (left, top), (right, top), (right, bottom), (left, bottom) of a
   * map rectangle as flat 16.16 positions, rounded half away from zero. */
  void ProjectRect16(const ST_GEO_RECT& r, tagMPOINT out[4]) const;
  /* (left, top) and (right, bottom) in 16.16, and in doubles. */
  void ProjectCorners16(const ST_GEO_RECT& r, tagMPOINT out[2]) const;
  void ProjectCorners(const ST_GEO_RECT& r, double out[4]) const;
  /* n × scale value, in map units. */
  double GetDisFromPixel(double n) const { return m_t.PixelsToDistance(n); }

  /* One map-slide step of the view's draw thread: the vehicle goes to
   * point (1e-5 degree); heading (degrees) turns the vehicle in view mode
   * 0, the map (360 - heading) in the others; the map is centred on the
   * point at the current scale and marked for a full redraw.  Takes the
   * view mutex.  Nothing for a drawer made without a view state. */
  void SetSlidePosition(const ST_GEO_PTXY& point, double heading);

 private:
  const CMapViewTransform& m_t;
  const CMapViewPerspective& m_p;
  CMapViewState* m_pState = nullptr;
};

}  // namespace sde

#endif  // SDE_CMAPVIEWDRAWER_H
