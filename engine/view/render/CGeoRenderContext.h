/*
 * CGeoRenderContext.h — the drawing state of one geometry renderer: the
 * target, the view's display transform, the scale level whose pen width
 * applies, the map icon loader, and the accumulated pixel points.  Also the
 * AGG stroke, fill and icon steps the renderer and the label manager share.
 *
 * Accumulated points are integer view pixels.  (0x7FFFFFFF, 0x7FFFFFFF)
 * starts a new part; (0xFFFFFF, 0xFFFFFF) marks an arrowhead at the point
 * before it.
 *
 * Threads: the drawing thread of the view, under the view's mutex.
 */
#ifndef VIEW_RENDER_CGEORENDERCONTEXT_H
#define VIEW_RENDER_CGEORENDERCONTEXT_H

#include <cstdint>
#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapViewPerspective;
class CGIS_LoadForMapIcon;
class CMImage;

constexpr int32_t kGeoPartBreak = 0x7FFFFFFF;
constexpr int32_t kGeoArrowMark = 0xFFFFFF;

class CGeoRenderContext : public CMHeapObject {
 public:
  /* Looks up the engine's map icon loader (null without map data). */
  CGeoRenderContext();

  tagUIDRAW* m_pTarget = nullptr;
  /* Null or identity: no display transform. */
  const CMapViewPerspective* m_pTransform = nullptr;
  int m_nScaleLevel = 1;
  CGIS_LoadForMapIcon* m_pIcons = nullptr;
  std::vector<tagMPOINT> m_points;

  /* Appends a point; false when memory runs out. */
  bool Push(int x, int y);
  void Clear() { m_points.clear(); }

  /* Strokes the accumulated parts (marks skipped) with a width in pixels,
   * a colour and an alpha; dashes: on/off lengths in pixels (count 0 for a
   * solid stroke).  throughTransform passes the points through the display
   * transform before stroking. */
  void Stroke(double width, unsigned long colour, int alpha, const double* dashes, int dashCount,
              bool throughTransform) const;
  /* Arrowhead triangles of the marks for width w: filled in fill colour,
   * outlined with outlineWidth (> 0) in outline colour. */
  void DrawArrowheads(int w, unsigned long fill, int alpha, double outlineWidth, unsigned long outline,
                      bool throughTransform) const;
  /* Fills the accumulated parts as one path through the display transform
   * (non-zero rule). */
  void Fill(unsigned long colour, int alpha) const;
  /* A closed polyline of doubles stroked through the display transform. */
  void StrokeRing(const double* xy, int count, double width, unsigned long colour, int alpha) const;

  /* Icons at a view pixel; 0 without target, loader or image. */
  int DrawImageAt(int x, int y, CMImage* image) const;
  int DrawIconAt(int x, int y, int iconId) const;

  /* The arrowhead triangle at p for a last segment from prev to p and
   * width w: tip, then the two base corners, in whole pixels. */
  static void ArrowTriangle(tagMPOINT prev, tagMPOINT p, int w, tagMPOINT out[3]);
};

}  // namespace sde

#endif  // VIEW_RENDER_CGEORENDERCONTEXT_H
