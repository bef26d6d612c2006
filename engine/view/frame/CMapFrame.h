/*
 * CMapFrame.h — the frame pipeline of the map views: the full frame (a
 * full redraw of every map layer into the cached base picture, or a copy
 * of that picture) with labels and overlays above it, and the quick frame
 * (background and overlays only).  Installed as the view's frame door
 * (IMapFrame) when the engine loads.
 *
 * The frame reaches the parts of the drawing half through the interfaces
 * below, one process-wide object each (SetFrameParts).  The engine's own
 * parts (FrameParts.h: the view's label manager and tile grid, the data-
 * and user-layer drawers) are in place from the start; a part set to null
 * has its steps skipped.  The overlays come through IFrameOverlays, whose
 * built-in form draws every overlay of the engine; tests put recording
 * forms in place.
 *
 * Order of one full frame (the view holds the frame mutex, cleared the stop
 * flag, set the current target and committed the snapshot before DrawFull):
 *   label manager Attach; full redraw or copy of the cached picture; label
 *   manager ClearOverlay, Place, DrawIcons; route guide markers (not
 *   stopped); the label lists (not stopped); label texts; the overlays 1-13
 *   (IFrameOverlays, in declaration order).
 * Full redraw: label manager ClearAll; load the display layers (the base
 * map only while CMapView::GetVisible and the view's own
 * GetBaseMapVisible), the data layers; background; free
 * label lists and frame icons; tile grid ClearAll; user-map layer loads;
 * the layer list, sorted by z (highest first, a stable sort so equal z
 * keep the build order terrain, base map, data layers, user layers) and
 * drawn from the last entry to the first; tile texts (not 3-D); route (not
 * stopped); the target copied into the cached picture.
 *
 * Threads: every call on the drawing thread, inside the view's frame.
 */
#ifndef VIEW_FRAME_CMAPFRAME_H
#define VIEW_FRAME_CMAPFRAME_H

#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/CMPtrList.h"
#include "sde/GeoTypes.h"
#include "view/mapview/IMapFrame.h"

namespace sde {

class CDspLayer;
class CDspLayerMng;
class CMDataLayer;
class CMDataLayerMng;
class CGIS_MapLayer;

/* The view's label manager (one per view; the view is passed on every
 * call so one object can serve every view). */
class IFrameLabelMng {
 public:
  virtual ~IFrameLabelMng() = default;
  virtual void Attach(CMapView& view) = 0;
  virtual void ClearAll(CMapView& view) = 0;
  virtual void ClearOverlay(CMapView& view) = 0;
  virtual void Place(CMapView& view) = 0;
  virtual void DrawIcons(CMapView& view) = 0;
  virtual void DrawTexts(CMapView& view) = 0;
};

/* The view's deferred tile texts (contour heights and the like). */
class IFrameLabelTileGrid {
 public:
  virtual ~IFrameLabelTileGrid() = default;
  virtual void ClearAll(CMapView& view) = 0;
  virtual void DrawAll(CMapView& view, int mapAngle) = 0;
};

/* The drawers of the layer list's entries other than the base map. */
class IFrameLayerDrawers {
 public:
  virtual ~IFrameLayerDrawers() = default;
  virtual int DrawDataLayer(CMapView& view, CMDataLayer* layer) = 0;
  virtual int DrawUserLayer(CMapView& view, CGIS_MapLayer* layer) = 0;
  /* The items of the terrain display layer's loader, in table order. */
  virtual int GetTerrainItemCount(CDspLayer& terrain) = 0;
  virtual void* GetTerrainItem(CDspLayer& terrain, int index, int* z) = 0;
  /* One terrain item over the terrain display layer's draw list. */
  virtual int DrawTerrainItem(CMapView& view, CDspLayer& terrain, void* item) = 0;
};

/* The steps above the map.  The built-in form (CFrameOverlays) draws the
 * ones the engine has; the others are empty until their drawing exists. */
class IFrameOverlays {
 public:
  virtual ~IFrameOverlays() = default;
  /* Route, track route or straight guide line. */
  virtual void DrawRoute(CMapView& view) = 0;
  /* Markers of the route guide-line points. */
  virtual void DrawRouteGuideMarkers(CMapView& view) = 0;
  /* The view's point and line label lists. */
  virtual void DrawLabelLists(CMapView& view) = 0;
  /* 1..13 of the overlay table, in order. */
  virtual void SelectAtCursor(CMapView& view, const ST_GEO_PTXY& cursor) = 0;
  virtual void DrawFocusRoad(CMapView& view) = 0;
  virtual void DrawExitNumbers(CMapView& view) = 0;
  virtual void DrawCursorTip(CMapView& view) = 0;
  virtual void DrawGrid(CMapView& view) = 0;
  virtual void DrawNavToDestLine(CMapView& view) = 0;
  virtual void DrawVehicle(CMapView& view, int x, int y) = 0;
  virtual void DrawRealPosition(CMapView& view, int x, int y) = 0;
  virtual void DrawScaleBar(CMapView& view) = 0;
  virtual void DrawCompass(CMapView& view) = 0;
  virtual void DrawCursorIcon(CMapView& view) = 0;
  virtual void DrawCentreGuideLine(CMapView& view) = 0;
  virtual void DrawCentreIcon(CMapView& view) = 0;
  /* The boxes (view pixels, edges inclusive) that the steps drawn after
   * the labels take over the map, at most max, for the labels to keep off;
   * called once the selection at the cursor is made.  Returns how many. */
  virtual int CoveredParts(CMapView& /*view*/, tagRECT_I* /*boxes*/, int /*max*/) { return 0; }
};

/* The vehicle and real-position icons are left to their drawing's own
 * issue. */
class CFrameOverlays : public IFrameOverlays {
 public:
  void DrawRoute(CMapView& view) override;
  void DrawRouteGuideMarkers(CMapView& view) override;
  void DrawLabelLists(CMapView& view) override;
  void SelectAtCursor(CMapView& view, const ST_GEO_PTXY& cursor) override;
  void DrawFocusRoad(CMapView& view) override;
  void DrawExitNumbers(CMapView& view) override;
  void DrawCursorTip(CMapView& view) override;
  void DrawGrid(CMapView& view) override;
  void DrawNavToDestLine(CMapView& view) override;
  void DrawVehicle(CMapView&, int, int) override {}
  void DrawRealPosition(CMapView&, int, int) override {}
  void DrawScaleBar(CMapView& view) override;
  void DrawCompass(CMapView& view) override;
  void DrawCursorIcon(CMapView& view) override;
  void DrawCentreGuideLine(CMapView& view) override;
  void DrawCentreIcon(CMapView& view) override;
  /* The cursor's tip, where it is drawn. */
  int CoveredParts(CMapView& view, tagRECT_I* boxes, int max) override;
};

struct ST_FRAME_PARTS {
  IFrameLabelMng* labels;
  IFrameLabelTileGrid* tiles;
  IFrameLayerDrawers* layers;
  IFrameOverlays* overlays;  // null: the built-in CFrameOverlays
};

/* Installs the parts (null members: skipped, overlays built-in) and
 * returns the ones before.  Only while no view draws. */
ST_FRAME_PARTS SetFrameParts(const ST_FRAME_PARTS& parts);
ST_FRAME_PARTS GetFrameParts();
/* The data layers the frame draws: the map data tool's, unless a test put
 * others in place (null: the tool's again). */
void SetFrameDataLayers(CMDataLayerMng* layers);

/* One entry of a full redraw's layer list. */
struct ST_FRAME_LAYER {
  int z;
  int kind;  // 0 base map, 1 data layer, 2 user map layer, 3 terrain item
  void* object;
};
enum { EN_FRAME_BASEMAP = 0, EN_FRAME_DATALAYER = 1, EN_FRAME_USERLAYER = 2, EN_FRAME_TERRAIN = 3 };

/* Sorts a layer list by z, highest first; among equal z the user layers
 * come first, then the data layers, the terrain items and the base map (the
 * list is drawn from its end: user layers lie on top), each kind keeping its
 * order. */
void SortFrameLayers(std::vector<ST_FRAME_LAYER>& list);

class CMapFrame : public IMapFrame {
 public:
  void DrawFull(CMapView& view, tagUIDRAW* target, int redrawAll) override;
  void DrawQuick(CMapView& view, tagUIDRAW* target) override;
  void DrawPreview(CMapView& view, tagUIDRAW* target, int drawCursor, int drawCentre) override;
  void DrawScaleAndCompass(CMapView& view, tagUIDRAW* target) override;

 private:
  void Redraw(CMapView& view, tagUIDRAW* target, const ST_FRAME_PARTS& parts, IFrameOverlays& overlays);
};

/* The frame every view draws with (installed by the engine). */
CMapFrame& GetMapFramePipeline();

}  // namespace sde

#endif  // VIEW_FRAME_CMAPFRAME_H
