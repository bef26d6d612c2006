/*
 * LayerDrawing.h — drawing of the frame's feature layers: data layers
 * (points, lines, areas, raster tiles of a data-layer manager) and user map
 * layers (the navigation library's waypoints, routes, tracks and areas),
 * through the geometry renderer into the view's current target, with their
 * labels handed to the view's label manager.  Also the drawer of display
 * layer 8, which draws the registered user map layers.
 *
 * Scale gates: data layers test their ranges with the view's scale value;
 * user layers test the layer gate and points with the scale level and
 * lines with the scale value (their ranges stay at their wide defaults).
 * Labels: point labels priority 10, line labels priority 5; nothing is
 * labelled while the view has no label manager.
 *
 * Threads: the thread that draws the view, under the view's mutex.  A user
 * layer is drawn under its own lock, taken with a 1 ms time-out; a layer
 * held longer by another thread is left out of the frame.
 */
#ifndef VIEW_DATALAYERS_LAYERDRAWING_H
#define VIEW_DATALAYERS_LAYERDRAWING_H

#include "sde/CDspLayer.h"
#include "sde/CMPtrList.h"
#include "sde/GeoTypes.h"

namespace sde {

class CMapView;
class CMDataLayer;
class CMDataPtLayer;
class CMDataLineLayer;
class CMDataAreaLayer;
class CMDataGridLayer;
class CGIS_MapLayer;

/* Map rectangles meet, edges included (a level line has no height). */
inline bool GeoRectsMeet(const ST_GEO_RECT& r, const ST_GEO_RECT& d) {
  return r.left <= d.right && r.right >= d.left && r.bottom <= d.top && r.top >= d.bottom;
}

/* A data layer: nothing when it is hidden or lies outside the draw
 * rectangle, else the routine of its kind.  1, or 0 when a grid layer has
 * no loader or no features of block 0. */
int DrawDataLayer(CMapView* view, CMDataLayer* layer);
int DrawDataPoints(CMapView* view, CMDataPtLayer* layer);
int DrawDataLines(CMapView* view, CMDataLineLayer* layer);
int DrawDataAreas(CMapView* view, CMDataAreaLayer* layer);
int DrawDataGrid(CMapView* view, CMDataGridLayer* layer);

/* A user map layer: 1 when hidden (nothing drawn); 0 when its annotation
 * range excludes the scale level or its lock is not free within 1 ms;
 * else its features, kind by kind, and 1. */
int DrawUserLayer(CMapView* view, CGIS_MapLayer* layer);
/* Each walks the layer's features from the head and stops at the first of
 * another kind; the layer's lock is held by the caller. */
int DrawUserPolygons(CMapView* view, CGIS_MapLayer* layer);
int DrawUserDoublePolygons(CMapView* view, CGIS_MapLayer* layer);
int DrawUserLines(CMapView* view, CGIS_MapLayer* layer);
int DrawUserPolylines(CMapView* view, CGIS_MapLayer* layer);
int DrawUserPoints(CMapView* view, CGIS_MapLayer* layer);

/* The drawer of display layer 8: the user map layers of the draw list
 * (entries CGIS_MapLayer*) in order.  Every visible layer is tried, also
 * after one could not be drawn; 0 only when no visible layer could be. */
class CUserMapDrawer : public IDspDrawer {
 public:
  /* target: the CMapView; blocks and flag are not used. */
  int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int flag) override;
};

}  // namespace sde

#endif  // VIEW_DATALAYERS_LAYERDRAWING_H
