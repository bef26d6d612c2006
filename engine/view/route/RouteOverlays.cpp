/*
 * RouteOverlays.cpp — see RouteOverlays.h.
 */
#include "view/route/RouteOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Kernel.h"
#include "platform/Cp936.h"
#include "platform/Format.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapView.h"
#include "sde/CGIS_LoadForRut.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CRutFullInfo.h"
#include "sde/CSDEControler.h"
#include "sde/CursorSelInfo.h"
#include "sde/CSdeFont.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "sde/GeoLine.h"
#include "sde/ViewClip.h"
#include "search/manager/CQueryMng.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

// Minimum time in milliseconds between two flips of m_bRouteBlink. DrawRoute tests it once per
// call, so slower frames simply blink more slowly.
constexpr unsigned long kBlinkMs = 800;
// Number of path slots behind GetNetworkALLPath. DrawRoute and DrawExitNumbers mask slot numbers
// with & 3, which only works while this is 4.
constexpr int kPathSlots = 4;
// A pixel distance. PrepareLine converts it to map units for the current view, so the thinning
// follows the zoom.
constexpr int kThinPixels = 5;
constexpr int kConnectorDash = 10;
constexpr int kMarkerDest = 0, kMarkerVia = 1, kMarkerStart = 2, kMarkerExit = 3, kMarkerExitLast = 4;
constexpr int kTurnKindArrival = 5;
constexpr int kRutTypeSkipped = 4;  // a node guidance passes by
constexpr unsigned long kCentred = 12;  // neither left nor right, top nor bottom

const ST_GEO_PTXY kBreak = {kClipBreak, kClipBreak};
// The road under the cursor: a wide green line.
constexpr unsigned long kFocusRoadColour = 0x00FF00;
constexpr float kFocusRoadWidth = 10.0f;

bool Flat(const CMapViewState* s) { return s->m_viewMode != EN_VIEW_PERSPECTIVE; }

/* Keeps the first point, every point at least `step` (|dx| + |dy|) from
 * the last kept one, and always the last. */
void ThinPoints(const ST_GEO_PTXY* in, int count, double step, std::vector<ST_GEO_PTXY>* out) {
  out->clear();
  for (int i = 0; i < count; ++i) {
    if (i == 0 || i == count - 1) {
      out->push_back(in[i]);
      continue;
    }
    const ST_GEO_PTXY& last = out->back();
    // Subtracting in double avoids integer overflow. With step 20 and (0, 0) kept last, (12, 6)
    // gives 18 and is dropped, while (15, 9) gives 24 and becomes the new reference point.
    const double d = std::fabs(static_cast<double>(in[i].x) - last.x) + std::fabs(static_cast<double>(in[i].y) - last.y);
    if (d >= step) out->push_back(in[i]);
  }
}

/* Thinned and clipped to the draw rectangle, with breaks; false when
 * nothing is left. */
bool PrepareLine(CMapView& view, const ST_GEO_PTXY* points, int count, CMPointBVector* clipped, int* n) {
  // This exit leaves *n untouched, so callers must start it at 0, as DrawPath does before it tests
  // n again for the inner line.
  if (!points || count < 1) return false;
  std::vector<ST_GEO_PTXY> kept;
  ThinPoints(points, count, view.GetDrawer()->GetDisFromPixel(kThinPixels), &kept);
  const ST_GEO_RECT& r = view.GetState()->m_drawRect;
  *n = 0;
  return ClipLineArrayGeo(kept.data(), static_cast<int>(kept.size()), r.left, r.top, r.right, r.bottom, *clipped, n) &&
         *n > 0;
}

/* Outline line, or the stroked form through the perspective mapping. */
void DrawRouteForm(CMapView& view, const CMPointBVector& points, int n, unsigned long colour, float width, int icons) {
  CMapViewDrawer* d = view.GetDrawer();
  if (Flat(view.GetState())) {
    d->DrawOutlineLine(points, n, colour, width, icons);
  } else {
    d->DrawStrokedLine(points, n, colour, width, icons);
  }
}

// Draws a dashed line from each way point's own position to its projected position. Entry 0 gets
// none, and null entries are skipped.
void DrawConnectors(CMapView& view, CGIS_WayPoint** wps, int count, int width, unsigned long colour) {
  if (!wps || count < 2) return;
  for (int i = 1; i < count; ++i) {
    if (!wps[i]) continue;
    // A way point on its road still gets its (empty) connector.
    const ST_GEO_PTXY line[2] = {wps[i]->GetWPPosition(), wps[i]->GetWPProjPosition()};
    view.GetDrawer()->DrawDashedLine(width, colour, kConnectorDash, kConnectorDash, kConnectorDash, line, 2);
  }
}

// Draws the path in two passes over the same clipped points: the outer colour at full width, then
// the inner colour 2 pixels narrower, which leaves a 1 pixel border on each side. A width of 8
// gives an 8 pixel line with a 6 pixel core; at 2 or less there is no core. Connectors are drawn
// even when clipping leaves nothing of the path itself.
void DrawPath(CMapView& view, CGIS_NetworkPath* path, unsigned long outer, unsigned long inner, int w,
              CGIS_WayPoint** wps, int wpCount) {
  const int count = path->GetPathPointCount();
  CGIS_Pathpoint** list = path->GetPathPointList();
  // Must come before the reserve below, where a negative count would turn into a huge size_t.
  if (!list || count < 1) return;
  std::vector<ST_GEO_PTXY> points;
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (list[i]) points.push_back(list[i]->GetPathpointPosition());
  CMPointBVector clipped;
  int n = 0;
  if (PrepareLine(view, points.data(), static_cast<int>(points.size()), &clipped, &n))
    DrawRouteForm(view, clipped, n, outer, static_cast<float>(w), 0);
  DrawConnectors(view, wps, wpCount, w, outer);
  if (w > 2) {
    if (n > 0) DrawRouteForm(view, clipped, n, inner, static_cast<float>(w) - 2.0f, 1);
    DrawConnectors(view, wps, wpCount, w - 2, inner);
  }
}

// Paints the effective paths, then the turn arrow, then the way point markers, so that markers lie
// on top. The caller must have checked that m_pRoute is set.
void DrawRoute(CMapView& view) {
  CMapViewState* s = view.GetState();
  CGIS_NetworkRoute* route = s->m_pRoute;
  CGIS_NetworkPath* slots = route->GetNetworkALLPath();
  if (!slots) return;
  const int calculated = route->GetNetworkPathCount();
  CGIS_WayPoint** wps = route->GetWayPointList();
  // Without a list the count is forced to 0, which keeps the marker code below from touching wps.
  const int wpCount = wps ? route->GetWayPointCount() : 0;
  const ST_GEO_ROUTE& pen = s->m_routePen;
  const int w = RouteWidthAt(pen, s->m_nScaleLevel);
  // Slots are painted in the order of m_byRouteOrder, so the path named by its last entry ends up
  // on top of the others.
  for (int i = 0; i < kPathSlots; ++i) {
    // The mask keeps the slot number within 0 to 3, whatever the order byte holds.
    const int n = s->m_byRouteOrder[i] & 3;
    CGIS_NetworkPath* path = &slots[n];
    if (!path->GetPathEffective()) continue;
    unsigned long outer = pen.clrOuter, inner = pen.clrInner;
    // With several calculated paths each slot has its own pair of colours; a single path uses the
    // common pair.
    if (calculated > 1) {
      // Only the last path in the order blinks: its outer and inner colours change places while
      // m_bRouteBlink is off.
      const bool swap = i == kPathSlots - 1 && !s->m_bRouteBlink;
      outer = swap ? pen.clrPathInner[n] : pen.clrPathOuter[n];
      inner = swap ? pen.clrPathOuter[n] : pen.clrPathInner[n];
    }
    DrawPath(view, path, outer, inner, w, wps, wpCount);
  }
  // A cancelled frame skips the arrow, whose construction walks the path; the markers below are
  // still drawn.
  if (!s->m_bStop.load()) DrawTurnArrow(view);

  CMapViewDrawer* d = view.GetDrawer();
  d->DrawMarkerAt(route->GetStartWp()->GetWPPosition(), kMarkerStart);
  // Entry 0 is left out because the start marker comes from GetStartWp. With 4 way points, entries
  // 1 and 2 get the via marker and entry 3 the destination marker.
  for (int i = 1; i < wpCount - 1; ++i)
    if (wps[i]) d->DrawMarkerAt(wps[i]->GetWPPosition(), kMarkerVia);
  if (wpCount > 0 && wps[wpCount - 1]) d->DrawMarkerAt(wps[wpCount - 1]->GetWPPosition(), kMarkerDest);

  const unsigned long now = GetTickCount();
  // The flag flips after drawing, so a change shows in the next frame, and at most one flip
  // happens per call however long the pause was.
  if (now - s->m_nBlinkStart >= kBlinkMs) {
    s->m_nBlinkStart = now;
    s->m_bRouteBlink = !s->m_bRouteBlink;
  }
}

// Draws m_pTrack with the route pen, in the same two passes as DrawPath. It needs a non-null track
// with at least one point, which DrawRouteLayer checks; the marker line reads the last point
// without a test.
void DrawTrackRoute(CMapView& view) {
  CMapViewState* s = view.GetState();
  const int w = RouteWidthAt(s->m_routePen, s->m_nScaleLevel);
  CMPointBVector clipped;
  int n = 0;
  if (PrepareLine(view, s->m_pTrack, s->m_nTrackCount, &clipped, &n)) {
    DrawRouteForm(view, clipped, n, s->m_routePen.clrOuter, static_cast<float>(w), 0);
    if (w > 2) DrawRouteForm(view, clipped, n, s->m_routePen.clrInner, static_cast<float>(w) - 2.0f, 1);
  }
  view.GetDrawer()->DrawMarkerAt(s->m_pTrack[s->m_nTrackCount - 1], kMarkerDest);
}

void DrawStraightGuideLine(CMapView& view) {
  CMapViewState* s = view.GetState();
  ST_GEO_PTXY* points = s->m_pLineGDest;
  const int count = s->m_nLineGDestSlots;
  if (!points || count < 1) return;
  // Slot 0 of the guide line belongs to the current position and is overwritten on each call. This
  // has to happen before CalcRect, or the visibility test would use the previous position.
  points[0] = s->m_curPtDraw;
  CMapViewDrawer* d = view.GetDrawer();
  ST_GEO_RECT box;
  CalcRect(points, count, box);
  // The line is tested as a whole by its bounding box and stroked unclipped. The markers below do
  // not depend on this test.
  if (IntersectRectGeo(&box, &s->m_drawRect)) {
    const int w = RouteWidthAt(s->m_routePen, s->m_nScaleLevel);
    d->StrokeGeoPolyline(points, count, s->m_routePen.clrOuter, static_cast<float>(w));
    if (w > 2) d->StrokeGeoPolyline(points, count, s->m_routePen.clrInner, static_cast<float>(w) - 2.0f);
  }
  for (int i = 1; i < count - 1; ++i) d->DrawMarkerAt(points[i], kMarkerVia);
  if (count > 1) d->DrawMarkerAt(points[count - 1], kMarkerDest);
}

/* The route's rectangle, computed once per route set. */
const ST_GEO_RECT* RouteRect(CMapViewState* s) {
  if (!s->m_pRoute) return nullptr;
  // The cache is tied to this flag, not to the route pointer: code that changes the route must
  // clear it, or the old rectangle stays in use. A failed calculation is not cached and is tried
  // again on the next call.
  if (!s->m_bHaveRouteRect) {
    if (!CalcRouteRect(s->m_pRoute, &s->m_routeRect)) return nullptr;
    s->m_bHaveRouteRect = 1;
  }
  return &s->m_routeRect;
}

// Extends the rectangle to hold p. The first point replaces whatever r held, so callers need not
// initialise it. Map y grows upwards: top is the largest y and bottom the smallest.
void Grow(ST_GEO_RECT* r, bool* any, const ST_GEO_PTXY& p) {
  if (!*any) {
    *r = {p.x, p.y, p.x, p.y};
    *any = true;
    return;
  }
  r->left = std::min(r->left, p.x);
  r->right = std::max(r->right, p.x);
  r->bottom = std::min(r->bottom, p.y);
  r->top = std::max(r->top, p.y);
}

double SegLength(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) { return CalcDistV3(a.x, a.y, b.x, b.y); }

/* The point `along` map units from a towards b. */
ST_GEO_PTXY PointAlong(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b, double along) {
  const double len = SegLength(a, b);
  // Coinciding points would make the ratio below a division by zero.
  if (len <= 0) return a;
  double x = 0, y = 0;
  GetPointOnArc(a.x, a.y, b.x, b.y, along / len, x, y);
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

}  // namespace

// Levels outside 0 to 50 use the nearest end of the width table.
int RouteWidthAt(const ST_GEO_ROUTE& pen, int level) { return pen.byWidth[std::min(std::max(level, 0), 50)]; }

// The arrow tables start at level 1: level 10 reads entry 9, levels 0 and 1 both read entry 0, and
// anything above 50 reads entry 49.
int ArrowIndexAt(int level) { return std::min(std::max(level - 1, 0), 49); }

// Covers the points of all effective paths plus the way points. When it returns false, the
// rectangle has not been written.
bool CalcRouteRect(CGIS_NetworkRoute* route, ST_GEO_RECT* rect) {
  if (!route) return false;
  bool any = false;
  if (CGIS_NetworkPath* slots = route->GetNetworkALLPath()) {
    for (int n = 0; n < kPathSlots; ++n) {
      CGIS_NetworkPath& path = slots[n];
      if (!path.GetPathEffective() || !path.GetPathPointList()) continue;
      for (int i = 0; i < path.GetPathPointCount(); ++i)
        if (CGIS_Pathpoint* p = path.GetPathPointList()[i]) Grow(rect, &any, p->GetPathpointPosition());
    }
  }
  if (CGIS_WayPoint** wps = route->GetWayPointList()) {
    for (int i = 0; i < route->GetWayPointCount(); ++i)
      if (wps[i]) Grow(rect, &any, wps[i]->GetWPPosition());
  }
  // The start is only added to an existing rectangle, so a route with nothing but a start point
  // yields false rather than a single-point rectangle.
  if (any) Grow(rect, &any, route->GetStartWp()->GetWPPosition());
  return any;
}

// Draws at most one form of the route: the straight guide line comes first, then the track, then
// the calculated route. The route is skipped when its rectangle misses the draw rectangle.
void DrawRouteLayer(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (s->m_bLineG) {
    DrawStraightGuideLine(view);
  } else if (s->m_pTrack && s->m_nTrackCount > 0) {
    DrawTrackRoute(view);
  } else if (s->m_pRoute) {
    const ST_GEO_RECT* r = RouteRect(s);
    if (r && IntersectRectGeo(r, &s->m_drawRect)) DrawRoute(view);
  }
}

// Works out the arrow for the current turn: a body in map coordinates that follows the path
// through the turn node, and a head in view pixels. On false the shape must not be used, since the
// body may already be partly filled.
bool BuildTurnArrow(CMapView& view, ST_TURN_ARROW_SHAPE* shape) {
  CMapViewState* s = view.GetState();
  CGIS_NetworkRoute* route = s->m_pRoute;
  if (!s->m_bNav || s->m_nTurnListIndex == -1 || !route) return false;
  const ST_ROUTE_ARROW& style = s->m_routeArrow;
  if (s->m_nScaleLevel > style.byMaxLevel) return false;
  CGIS_NetworkPath* path = route->GetNetworkPath();
  if (!path) return false;
  ST_TURN_INFO** turns = path->GetTurnInfoList();
  const int turnCount = path->GetTurnInfoCount();
  int k = std::max(s->m_nTurnListIndex, 0);
  // An index past the end falls back to the first turn instead of giving up.
  if (k >= turnCount) k = 0;
  if (!turns || turnCount < 1 || !turns[k] || turns[k]->byKind == kTurnKindArrival) return false;
  CGIS_Pathpoint** list = path->GetPathPointList();
  const int count = path->GetPathPointCount();
  const int first = turns[k]->nIndex;
  int last = turns[k]->nEndIndex;
  // An end index below 1 means the turn covers just its first point.
  if (last < 1) last = first;
  if (!list || first < 0 || first >= count || last >= count) return false;
  // The lambda below dereferences entries unchecked, so every one is tested here first.
  for (int i = 0; i < count; ++i)
    if (!list[i]) return false;
  auto at = [&](int i) { return list[i]->GetPathpointPosition(); };

  CMapViewDrawer* d = view.GetDrawer();
  const int li = ArrowIndexAt(s->m_nScaleLevel);
  const int B = style.byBackward[li], F = style.byForward[li], H = style.byHeadLength[li];
  const int V = style.byHeadWidth[li], W = style.byBodyWidth[li];
  const double back = d->GetDisFromPixel(B), forward = d->GetDisFromPixel(F);

  // Tail: back along the path from the turn's first point.
  double restBack = back;
  int tail = first;
  // Leaves restBack positive when the path starts too soon, and negative by the overshoot
  // otherwise. With 100 to cover and segments of 60 and 70, it runs 100, 40, -30.
  while (tail > 0 && restBack > 0) {
    restBack -= SegLength(at(tail - 1), at(tail));
    --tail;
  }
  // The turn node and the head end forward of it.
  int node = -1;
  for (int i = last; i < count; ++i) {
    if (list[i]->GetPathpointType() != EN_PATHPT_NODE) continue;
    if (static_cast<CGIS_PathpointNode*>(list[i])->IsRutType(kRutTypeSkipped)) continue;
    node = i;
    break;
  }
  if (node < 0) return false;
  double restForward = forward;
  int head = node;
  while (head < count - 1 && restForward > 0) {
    restForward -= SegLength(at(head), at(head + 1));
    ++head;
  }
  // A path that ends early is accepted only if the missing part is less than the wanted length
  // minus 10 pixels. With B = 30, less than 20 pixels' worth may be missing behind the turn; F
  // sets the same limit ahead of it.
  if (!(restBack < d->GetDisFromPixel(B - 10)) || !(restForward < d->GetDisFromPixel(F - 10))) return false;
  // The node must lie strictly between tail and head. The body loop visits only those inner
  // points, and it is what sets nodeAt.
  if (node <= tail || node >= head) return false;

  // Body: tail point, path points (close ones dropped, the node kept), head end.
  std::vector<ST_GEO_PTXY>& body = shape->body;
  body.clear();
  // Cuts the overshoot off the last segment. Continuing the example, the 70 long segment with
  // restBack -30 is entered for 40, so the body starts exactly 60 + 40 = 100 back.
  if (restBack < 0) {
    const ST_GEO_PTXY a = at(tail + 1), b = at(tail);
    body.push_back(PointAlong(a, b, SegLength(a, b) + restBack));
  } else {
    body.push_back(at(tail));
  }
  const double close = d->GetDisFromPixel(3);
  int nodeAt = -1;
  for (int i = tail + 1; i < head; ++i) {
    const ST_GEO_PTXY p = at(i);
    const ST_GEO_PTXY& lastAdded = body.back();
    // A point is dropped only when both x and y are within 3 pixels of the last kept one. The node
    // is exempt because the head search needs its place in the body.
    if (i != node && std::fabs(static_cast<double>(p.x) - lastAdded.x) < close &&
        std::fabs(static_cast<double>(p.y) - lastAdded.y) < close)
      continue;
    if (i == node) nodeAt = static_cast<int>(body.size());
    body.push_back(p);
  }
  // Same cut at the front: the head end moves back by the overshoot along the last segment.
  if (restForward < 0) {
    const ST_GEO_PTXY a = at(head - 1), b = at(head);
    body.push_back(PointAlong(a, b, SegLength(a, b) + restForward));
  } else {
    body.push_back(at(head));
  }
  if (nodeAt < 0 || body.size() < 2) return false;

  // Head base: back from the end until W pixels of straight body lie
  // behind it; a bend starts the count again.
  const double need = d->GetDisFromPixel(W);
  double sum = 0, angle = 0, before = 0;
  // The end point is added after the node, so nodeAt is at most this first segment and the loop
  // runs at least once.
  int seg = static_cast<int>(body.size()) - 2, walked = seg;
  for (; seg >= nodeAt; --seg) {
    const ST_GEO_PTXY& a = body[seg];
    const ST_GEO_PTXY& b = body[seg + 1];
    angle = CalcAngle(static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(b.x),
                      static_cast<double>(b.y));
    // Angles are in radians and the difference is truncated, so only a change of direction of 1
    // radian or more, about 57 degrees, restarts the sum. Gentler bends count as straight.
    if (seg != static_cast<int>(body.size()) - 2 && static_cast<int>(angle - before) != 0) sum = 0;
    before = angle;
    walked = seg;
    sum += std::max(std::fabs(static_cast<double>(b.x) - a.x), std::fabs(static_cast<double>(b.y) - a.y));
    if (sum >= need) break;
  }
  // Cuts the body at the end of the segment where the walk stopped. With 5 points, stopping at
  // segment 3 keeps all 5, while stopping at segment 2 keeps 4 and makes point 3 the head base. If
  // the needed length is never reached, the base is the point right after the node.
  body.resize(static_cast<size_t>(walked) + 2);
  const ST_GEO_PTXY base = body.back();
  const ST_GEO_PTXY& from = body[walked];
  angle = CalcAngle(static_cast<double>(from.x), static_cast<double>(from.y), static_cast<double>(base.x),
                    static_cast<double>(base.y));

  double px = 0, py = 0;
  s->m_transform.MapToViewDraw(base.x, base.y, &px, &py);
  // Turns the map direction into a view direction. Subtracting the drawn map angle makes the head
  // rotate with the map; the full turn contained in 5π/2 has no effect on sine and cosine.
  const double theta = angle + 5.0 * M_PI / 2.0 - s->m_nMapAngleDraw * M_PI / 180.0;
  // (ux, uy) is the unit vector from the tip towards the back of the head, and (vx, vy) is
  // perpendicular to it.
  const double ux = std::sin(theta), uy = std::cos(theta);
  const double vx = std::cos(theta), vy = -std::sin(theta);
  const int bx = static_cast<int>(px), by = static_cast<int>(py);
  shape->baseX = px;
  shape->baseY = py;
  // The base is the middle of the head, which is 2H long and 2V wide. For theta = 5π/2, H = 10, V
  // = 6 and a base at (100, 100), the corners before truncation are tip (90, 100), left (110, 106)
  // and right (110, 94).
  shape->tip = {bx + static_cast<int>(-H * ux), by + static_cast<int>(-H * uy)};
  shape->left = {bx + static_cast<int>(H * ux - V * vx), by + static_cast<int>(H * uy - V * vy)};
  shape->right = {bx + static_cast<int>(H * ux + V * vx), by + static_cast<int>(H * uy + V * vy)};
  shape->bodyWidth = W;
  return true;
}

// Returns 1 when an arrow was drawn and 0 when BuildTurnArrow found none.
int DrawTurnArrow(CMapView& view) {
  ST_TURN_ARROW_SHAPE shape;
  if (!BuildTurnArrow(view, &shape)) return 0;
  CMapViewDrawer* d = view.GetDrawer();
  const int n = static_cast<int>(shape.body.size());
  const float w = static_cast<float>(shape.bodyWidth);
  const tagMPOINT head[3] = {shape.left, shape.tip, shape.right};
  const tagMPOINT baseEdge[2] = {shape.right, shape.left};
  // The order makes body and head one outlined shape: black body, white head, black rear edge,
  // then the narrower white body, which wipes the rear edge where the two join. The tip's two
  // sides come last so that the body cannot cover them.
  d->StrokeGeoPolyline(shape.body.data(), n, 0x000000, w);
  d->FillViewPolygon(head, 3, 0xFFFFFF, 255);
  d->StrokeViewPolyline(baseEdge, 2, 0x000000, 2.0f);
  if (w > 4.0f) d->StrokeGeoPolyline(shape.body.data(), n, 0xFFFFFF, w - 4.0f);
  d->StrokeViewPolyline(head, 3, 0x000000, 2.0f);
  return 1;
}

// For the current turn of each effective path, marks the nodes that have a non-zero GetRMOrder and
// writes that number on the marker.
void DrawExitNumbers(CMapView& view) {
  CMapViewState* s = view.GetState();
  CGIS_NetworkRoute* route = s->m_pRoute;
  if (!s->m_bShowRAExit || s->m_nScaleLevel > s->m_nRAExitMaxLevel || !route || !s->m_bNav) return;
  if (s->m_nTurnListIndex < 0) return;
  const ST_GEO_RECT* r = RouteRect(s);
  CGIS_NetworkPath* slots = route->GetNetworkALLPath();
  if (!r || !slots || !IntersectRectGeo(r, &s->m_drawRect)) return;
  CMapViewDrawer* d = view.GetDrawer();
  const int index = s->m_nTurnListIndex;
  for (int i = 0; i < kPathSlots; ++i) {
    CGIS_NetworkPath& path = slots[s->m_byRouteOrder[i] & 3];
    if (!path.GetPathEffective() || !path.GetTurnInfoList() || index >= path.GetTurnInfoCount()) continue;
    const ST_TURN_INFO* turn = path.GetTurnInfoList()[index];
    CGIS_Pathpoint** list = path.GetPathPointList();
    const int count = path.GetPathPointCount();
    if (!turn || !list) continue;
    int first = turn->nIndex, last = turn->nEndIndex;
    if (last > 0 && first < last && last < count && list[last]) {
      const int type = list[last]->GetPathpointType();
      // With last at 0, the range test below rejects any turn that starts after point 0, so turns
      // ending at a via point or the destination get no numbers.
      if (type == EN_PATHPT_VIA || type == EN_PATHPT_DEST) last = 0;
    }
    if (first > last || first < 0 || last >= count) continue;
    // The event and font set here are undone after the loop. Inside the loop use continue, not
    // return, or they would stay set.
    CSdeFont::SetEvent(1);
    CSdeFont::SetFont(s->m_raExitFont);
    for (int k = first; k <= last; ++k) {
      CGIS_Pathpoint* p = list[k];
      if (!p || p->GetPathpointType() != EN_PATHPT_NODE) continue;
      const int order = static_cast<CGIS_PathpointNode*>(p)->GetRMOrder();
      const ST_GEO_PTXY pos = p->GetPathpointPosition();
      if (order == 0 || !IsPointInRect(pos, s->m_drawRect)) continue;
      // The last point of the turn gets its own marker, so the exit to take stands out from those
      // passed before it.
      const int marker = k == last ? kMarkerExitLast : kMarkerExit;
      d->DrawMarkerAt(pos, marker);
      const tagMPOINT v = d->MapToViewDraw(pos);
      if (!IsPtInScreen(v, s->m_viewPlot)) continue;
      int iw = 0, ih = 0;
      CGIS_LoadForMapIcon* icons = d->GetIconLoader();
      if (!icons || !icons->GetIconSize(iw, ih, (3 << 16) | marker)) iw = ih = 0;
      const std::wstring text = platform::FormatW(L"%d", order);
      // The text box matches the icon, centred on the point and standing on it. A 24 × 30 icon at
      // (100, 200) gives 88, 170, 112, 200. Without an icon size the box shrinks to the point
      // itself.
      tagRECT_I box = {v.x - iw / 2, v.y - ih, v.x - iw / 2 + iw, v.y};
      if (s->m_pCurTarget) CSdeFont::DrawTextW(s->m_pCurTarget, text.c_str(), &box, kCentred);
    }
    CSdeFont::ResetFont();
    CSdeFont::SetEvent(0);
  }
}

void DrawRouteGuideMarkers(CMapView& view) {
  CMapViewState* s = view.GetState();
  const int n = static_cast<int>(s->m_lineRouteDst.size());
  CMapViewDrawer* d = view.GetDrawer();
  // The last point gets the destination marker and the others the via marker; an empty list draws
  // nothing.
  for (int i = 0; i < n; ++i) d->DrawMarkerAt(s->m_lineRouteDst[i], i == n - 1 ? kMarkerDest : kMarkerVia);
}

void DrawNavToDestLine(CMapView& view) {
  CMapViewState* s = view.GetState();
  CGIS_NetworkRoute* route = s->m_pRoute;
  if (!s->m_bShowNavToDest || !route) return;
  CGIS_WayPoint** wps = route->GetWayPointList();
  const int count = route->GetWayPointCount();
  if (!wps || count < 1 || !wps[count - 1]) return;
  const ST_GEO_PTXY dest = wps[count - 1]->GetWPPosition();
  // Flat x, y pairs; the 2 passed below counts points, not integers.
  const int pairs[4] = {s->m_curPtDraw.x, s->m_curPtDraw.y, dest.x, dest.y};
  view.GetDrawer()->StrokeMapPolyline(pairs, 2, s->m_navToDestColour, static_cast<float>(s->m_nNavToDestWidth));
}

// Finds the road whose name matches the base road selected under the cursor and strokes it. The
// view state owns the road found, until the next call deletes it.
void DrawFocusRoad(CMapView& view) {
  CMapViewState* s = view.GetState();
  CRutFullInfo::DeleteFullInfo(s->m_pRoadUnderCursor);
  // Cleared before any of the early returns, so the state never keeps a pointer to the deleted
  // road.
  s->m_pRoadUnderCursor = nullptr;
  int selected = 0;
  tagSTCURSORSELINFO* sel = view.GetCurSelInfo(selected);
  if (!sel || selected < 1 || sel[0].nKind != EN_CURSEL_BASE_ROAD) return;
  // The search manager (engine tool 0) exists only once a searchable data
  // set is set; without it there is no focus road.
  CSDEControler* control = CSDEControler::GetSDEControl();
  CQueryMng* search = control ? static_cast<CQueryMng*>(control->GetSysTool(EN_TOOL_QUERY)) : nullptr;
  if (!search) return;
  wchar_t wide[40];
  CursorSelNameToWide(sel[0], wide);
  const std::string name = platform::WideToCp936(wide);
  // A road without annotation is compared as if it had this text, so a selection carrying the same
  // text can match it. The conversion runs once.
  static const std::string unnamed = platform::WideToCp936(L"\u9053\u8DEF");
  vector<CRutFullInfo*> roads;
  vector<CNetVtxForMatch*> nodes;
  search->QueryRutFullInfo(view.GetCursorMapPt(), view.GetGroundDisFromPixel(10), roads, nodes);
  CRutFullInfo* focus = nullptr;
  for (CRutFullInfo* road : roads) {
    const char* text = road ? road->GetAnnotation() : nullptr;
    // The first road with the right name is kept; the others, including later ones of the same
    // name, are deleted here because the query result belongs to this function.
    if (road && !focus && (text ? std::string(text) : unnamed) == name)
      focus = road;
    else
      CRutFullInfo::DeleteFullInfo(road);
  }
  for (CNetVtxForMatch* node : nodes) delete node;
  s->m_pRoadUnderCursor = focus;
  // A road with fewer than two points stays in the state but gives no line to draw.
  if (!focus || focus->GetPtNum() < 2) return;
  vector<int> pairs;
  // This vector is not std::vector: its reserve reports failure, and then the line is left out.
  // Each point needs two integers.
  if (!pairs.reserve(2u * focus->GetPtNum())) return;
  for (uint16_t i = 0; i < focus->GetPtNum(); ++i) {
    pairs.push_back(focus->GetPtList()[i].x);
    pairs.push_back(focus->GetPtList()[i].y);
  }
  view.GetDrawer()->StrokeMapPolyline(pairs.data(), focus->GetPtNum(), kFocusRoadColour, kFocusRoadWidth);
}

}  // namespace sde
