/*
 * CMGeoRender.h — the engine's renderer of geometry given in map
 * coordinates: points become icons, polylines are stroked with a pen in
 * one of eight line styles, polygons (with holes) are filled with a brush,
 * circles outlined and raster images drawn over their map rectangle, all
 * through an attached map view into an attached 24-bit target.  Used by
 * the data-layer and user-layer drawing; the label manager shares its
 * render context for icons.
 *
 * Use: construct, Attach the frame, AttachView, AttachPen / AttachBrush,
 * then Add operations followed by DrawLine or DrawPolygon as often as
 * needed.  Every DrawLine and DrawPolygon empties the accumulated points.
 *
 * Units: map points in 1e-5 degree; pixel radii and widths in pixels;
 * opacity 0..255; colours 0x00BBGGRR; the target is 24 bits a pixel, bytes
 * blue, green, red.  Pen widths are taken at the view's scale level (levels
 * above 50 use the width of level 50).
 *
 * Line styles (w = pen width, f = w / 6 + 1):
 *   0 outlined: w + f in the border colour under w - f in the line colour
 *     (one stroke of w in the line colour when w < 2f)
 *   1 dashed 2w on 2w off         2 solid border colour under style 1
 *   3 dash-dot w, w, 3w, w        4 solid line colour
 *   5 arrow line: solid, filled triangle at the end of each marked part
 *   6 outlined arrow line (as 5 when w < 3)
 *   7 long dashes 8w on 2w off    255 no line
 *
 * Threads: one thread at a time, the thread that draws the view, under the
 * view's mutex; the attached pen and brush must not change while it draws.
 */
#ifndef SDE_CMGEORENDER_H
#define SDE_CMGEORENDER_H

#include <cstdint>

#include "fonts/tagUIDRAW.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;
class CMImage;
class CGeoRenderContext;

/* A rectangle in an image's pixel coordinates, 16.16 fixed point. */
struct tagRECT_SCA {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

class CMGeoRender {
 public:
  CMGeoRender();
  ~CMGeoRender();
  CMGeoRender(const CMGeoRender&) = delete;
  CMGeoRender& operator=(const CMGeoRender&) = delete;

  void Attach(tagUIDRAW* target);
  /* Takes the view's display transform and current scale level; attach
   * again after the scale changes. */
  void AttachView(CMapView* view);
  /* Kept by pointer: the caller keeps them alive while drawing. */
  void AttachPen(ST_GEO_PEN* pen) { m_pPen = pen; }
  void AttachBrush(ST_GEO_BRUSH* brush) { m_pBrush = brush; }

  /* An image, or the map icon of an id, at the projected point; 0 without
   * target, view or image. */
  int DrawMIcon(ST_GEO_PTXY point, CMImage* image);
  int DrawMIcon(ST_GEO_PTXY point, int iconId);

  /* Accumulate geometry (thinned to 5-pixel steps, clipped to the draw
   * rectangle, projected, clipped to the view plot).  0 only when memory
   * runs out (points appended before stay), else 1. */
  int AddLine(const ST_GEO_PTXY* points, int count);
  int AddMLine(const ST_GEO_PTXY* points, const int* counts, int parts);
  int AddPolygonLine(const ST_GEO_PTXY* points, int count);
  int AddMPolygonLine(const ST_GEO_PTXY* points, const int* counts, int rings);
  int AddPolygon(const ST_GEO_PTXY* points, int count);
  /* Rings joined by bridges into one outline; holes wind against the
   * first ring whatever their own orientation. */
  int AddMPolygon(const ST_GEO_PTXY* points, const int* counts, int rings);

  /* Strokes the accumulated points with the pen and empties them: 1 (also
   * with nothing accumulated or style 255), 0 for an unknown style or no
   * pen. */
  int DrawLine(int opacity);
  /* Fills the accumulated points with the brush colour (non-zero rule)
   * and empties them: 1. */
  int DrawPolygon(int opacity);
  /* Circle outline of radius pixels around the projected centre, 30
   * segments, the pen's level-1 width in its line colour: 1. */
  int DrawEllipse(ST_GEO_PTXY centre, double radius, ST_GEO_PEN* pen, int opacity);
  /* An image of height rows of width × 3 bytes (blue, green, red, top row
   * first, no padding) spread over the map rectangle extent.  1 when drawn
   * or when there is nothing to draw (stop flag, 3-D view, extent outside
   * the draw rectangle); 0 when the image falls outside the view plot. */
  int DrawGrid(const unsigned char* pixels, int width, int height, const ST_GEO_RECT& extent);

  /* The accumulated points (for the tests and the label manager's icons). */
  CGeoRenderContext* GetContext() const { return m_pContext; }

 private:
  /* The visible rectangle's position in an image of width × height pixels
   * covering full: 16.16, rounded half away from zero. */
  static void XyMapToPixel(int width, int height, const ST_GEO_RECT& visible, const ST_GEO_RECT& full,
                           tagRECT_SCA& out);
  friend struct CMGeoRenderTestAccess;

  int AddLinePart(const ST_GEO_PTXY* points, int count, bool closeRing);

  CMapView* m_pView;
  CGeoRenderContext* m_pContext;
  ST_GEO_PEN* m_pPen;
  ST_GEO_BRUSH* m_pBrush;
};

}  // namespace sde

#endif  // SDE_CMGEORENDER_H
