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

#include <cstddef>
#include <cstdint>
#include <functional>

#include "sde/CMapViewTransform.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"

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

  /* ---- Grid step, degree labels, arrows, compass needle ---------------- */

  /* Grid line step (map units, 1e-5 degree) for a span min..max cut into
   * `divisions` parts, by the view's grid label mode (degrees, minutes,
   * seconds for the mode's finest unit).  Fewer than 1 division counts as
   * 1; the span's direction does not matter. */
  double GridStep(int min, int max, int divisions) const;
  static double GridStepForMode(int min, int max, int divisions, EN_GridLabelMode mode);
  /* From a table of `count` steps in descending order: the entry before the
   * first entry (from the second on) that `value` exceeds; the last entry
   * when it exceeds none. */
  static double PickStep(double value, const double* table, int count);
  /* The label of a coordinate (1e-5 degree) by the view's grid label mode,
   * NUL-terminated in text (size characters, cut when short).  A negative
   * value gets one "-" in front of the label of its magnitude.  Result 0
   * only for the seconds form with a fraction, else 1. */
  int FormatDegreeLabel(int value, wchar_t* text, size_t size) const;
  static int FormatDegreeLabelForMode(int value, wchar_t* text, size_t size, EN_GridLabelMode mode);

  /* Direction-arrow positions along a view polyline: one every 40 pixels
   * of drawn length, the first 40 pixels from its start; (0x7FFFFFFF,
   * 0x7FFFFFFF) ends a part and the next point starts a new one, the
   * distance carrying over.  `draw` gets the position and the direction of
   * the segment in whole degrees (CalcAngleV2). */
  using ArrowSink = std::function<void(int x, int y, int angle)>;
  static void WalkArrowsAlongLine(const tagMPOINT* points, int count, const ArrowSink& draw);
  /* The compass needle (four points, in its 42 x 42 box) turned about the
   * box centre by angle degrees, clockwise on the screen. */
  static void RotateCompassNeedle(double angle, tagMPOINT out[4]);

 private:
  const CMapViewTransform& m_t;
  const CMapViewPerspective& m_p;
  CMapViewState* m_pState = nullptr;
};

}  // namespace sde

#endif  // SDE_CMAPVIEWDRAWER_H
