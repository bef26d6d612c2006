/*
 * RouteOverlays.h — the route and everything that guides along it, drawn
 * by the frame pipeline into the view's current target: the route layer
 * (the calculated route with up to four paths, or the track route, or the
 * straight guide line), the turn arrow at the next manoeuvre, the exit
 * numbers of the current turn, the markers of the route guide-line points,
 * the navigation-to-destination line and the focus road.
 *
 * Widths: the route pen's width of the current scale level (levels above
 * 50 take level 50's) in pixels; pixel distances compared with map
 * coordinates are CMapView::GetDisFromPixel of the frame's draw set.
 *
 * Route layer, one of (tested in this order):
 *   straight guide line on   the line from the current point through its
 *                            points, markers at its points;
 *   track points set         the track, destination marker at its end;
 *   route set, its rectangle every effective path in the draw order,
 *   meets the draw rectangle  way-point connectors, the turn arrow and the
 *                            route's markers; the blink of the path drawn
 *                            last flips every 800 ms of the tick count.
 *
 * The turn arrow, seen from above:
 *
 *        tail (B px back)       turn node      head base P
 *     o-------------------------o------------------o>  tip T
 *      \_____ body: black W, white W - 4 _______/ |  head: white, black
 *                                       edge, from H behind P to the tip
 *                                       H ahead of it, 2V wide
 *
 * Threads: the thread that draws the view, inside its frame.
 */
#ifndef VIEW_ROUTE_ROUTEOVERLAYS_H
#define VIEW_ROUTE_ROUTEOVERLAYS_H

#include <vector>

#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"

namespace sde {

class CMapView;
class CGIS_NetworkRoute;
class CGIS_NetworkPath;

/* The route layer (see above); nothing when the view draws no route. */
void DrawRouteLayer(CMapView& view);
/* The turn arrow of the current turn-list entry (navigation mode only). */
int DrawTurnArrow(CMapView& view);
/* Exit numbers of the current turn over markers 3 and 4. */
void DrawExitNumbers(CMapView& view);
/* Intermediate markers at the route guide-line points, the destination
 * marker at the last. */
void DrawRouteGuideMarkers(CMapView& view);
/* From the drawn current point to the route's last way point. */
void DrawNavToDestLine(CMapView& view);
/* The road under the cursor: with a base-map road first in the cursor
 * selection, the road of that name among the search manager's roads
 * within the ground distance of 10 pixels of the cursor becomes the view's
 * selected road (the previous one is freed) and is stroked green, 10
 * pixels wide.  Without the search manager (engine tool 0, made once a
 * searchable data set is set) nothing is drawn or kept. */
void DrawFocusRoad(CMapView& view);

/* The route's bounding rectangle (path points, way points and the start
 * way point); false when the route has no point at all. */
bool CalcRouteRect(CGIS_NetworkRoute* route, ST_GEO_RECT* rect);

/* Width of the route pen at a scale level (levels above 50 take level
 * 50's, below 0 level 0's). */
int RouteWidthAt(const ST_GEO_ROUTE& pen, int level);
/* Index of a scale level into the arrow's tables (level - 1 within
 * 0..49). */
int ArrowIndexAt(int level);

/* The turn arrow's shape before drawing: body in map points, the head's
 * base, tip, left and right corners in view pixels. */
struct ST_TURN_ARROW_SHAPE {
  std::vector<ST_GEO_PTXY> body;
  double baseX, baseY;
  tagMPOINT tip, left, right;
  int bodyWidth;
};
/* The shape of the current turn's arrow; false when none is drawn. */
bool BuildTurnArrow(CMapView& view, ST_TURN_ARROW_SHAPE* shape);

}  // namespace sde

#endif  // VIEW_ROUTE_ROUTEOVERLAYS_H
