/*
 * GuideOverlays.h — three overlays of the frame pipeline: the coordinate
 * grid with its degree labels, the guide line from the current point to
 * the centre point with its distance label, and the cursor tip (a white
 * box with the name of what lies under the cursor).
 *
 * Grid (north-up only): lines at every multiple of the grid step inside the
 * draw rectangle, negative coordinates included; a parallel's label right
 * of its left end, below the line, a meridian's label left of its top
 * end; where that place is not whole on the target or meets the scale bar
 * (when shown) or a label drawn before it (parallels from south to north,
 * then meridians from east to west), the other side of the line, else
 * none.
 *
 * Guide-line label, around the centre point B (box of 40 × 40 pixels):
 *
 *              top edge: text above the crossing
 *         +-----------+
 *   text  |     B     |  text right of the crossing
 *   left  |           |
 *         +-----------+
 *              bottom edge: text below
 *
 * The label sits where the line from the current point crosses the box;
 * with the current point inside the box there is no label.
 *
 * Cursor tip: the name right of the cursor icon, moved up, left, down and
 * right in eight rounds until it fits the view (the eighth place is taken
 * as it is and clipped).
 *
 * Threads: the thread that draws the view, inside its frame; text under
 * the font lock.
 */
#ifndef VIEW_GUIDE_GUIDEOVERLAYS_H
#define VIEW_GUIDE_GUIDEOVERLAYS_H

#include <string>
#include <vector>

#include "sde/GeoTypes.h"

namespace sde {

class CMapView;

/* What one grid drew: line coordinates (map units) and the labels drawn,
 * in drawing order. */
struct ST_GRID_DRAWN {
  std::vector<int> parallels;
  std::vector<int> meridians;
  std::vector<tagRECT_I> labels;
};
/* The grid in view mode 0 with the grid on; 1 when drawn.  `drawn`, when
 * given, receives what was drawn. */
int DrawGrid(CMapView& view, ST_GRID_DRAWN* drawn = nullptr);
/* First multiple of step above `from` (a line exactly at `from` is the
 * next one's predecessor and is skipped). */
double FirstGridLine(double from, double step);

/* The guide line of a view, from its settings in the view state. */
class CGuideLine {
 public:
  explicit CGuideLine(CMapView& view) : m_view(view) {}
  /* Line and label, not in perspective mode. */
  void Draw();
  void DrawLine();
  /* 1 when a label was drawn. */
  int DrawDistance();

  /* The label's text: the ground distance from the drawn current point to
   * the centre point (empty below 1 m or without a current point). */
  std::wstring DistanceLabel() const;
  /* "%d m" below 1000 m, "%.1f km" from there; empty below 1 m. */
  static std::wstring DistanceText(double metres);
  /* The label rectangle for the crossing (o, r) of the box around centre
   * (bx, by), text tw × th. */
  static tagRECT_I LabelRect(int o, int r, int bx, int by, int tw, int th);
  /* Half side of the box around the centre point, in pixels. */
  static const int kBox = 20;

 private:
  CMapView& m_view;
};

/* The cursor tip; 1 when its box was drawn. */
int DrawCursorTip(CMapView& view);
/* The box the cursor tip takes (view pixels, edges inclusive) as
 * DrawCursorTip draws it from the last selection; false where it shows
 * none. */
bool CursorTipBox(CMapView& view, tagRECT_I* box);
/* The tip's text rectangle for cursor pixel (cx, cy), text tw × th,
 * cursor icon iw × ih, inside the view rectangle if any round fits. */
tagRECT_I PlaceCursorTip(const tagRECT_I& viewRect, int cx, int cy, int tw, int th, int iw, int ih);

}  // namespace sde

#endif  // VIEW_GUIDE_GUIDEOVERLAYS_H
