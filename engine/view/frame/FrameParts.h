/*
 * FrameParts.h — the engine's own parts of the frame pipeline: the view's
 * label manager and tile grid of deferred texts behind IFrameLabelMng and
 * IFrameLabelTileGrid, and the data-layer and user-layer drawers behind
 * IFrameLayerDrawers.  They are the frame's parts from the start
 * (GetFrameParts); tests put others in place with SetFrameParts.
 *
 * The label manager and the tile grid belong to the view state: made on
 * the first frame that needs them, freed with the state.  The tile grid
 * follows the size of the frame's target.
 *
 * Terrain items come from the terrain drawing; until it is installed the
 * layer drawers report none.
 *
 * Threads: the thread that draws the view, inside its frame.
 */
#ifndef VIEW_FRAME_FRAMEPARTS_H
#define VIEW_FRAME_FRAMEPARTS_H

#include "view/frame/CMapFrame.h"

namespace sde {

class CMLabelMng;
class CMLabelTileGrid;

class CFrameLabels : public IFrameLabelMng {
 public:
  void Attach(CMapView& view) override;
  void ClearAll(CMapView& view) override;
  void ClearOverlay(CMapView& view) override;
  void Place(CMapView& view) override;
  void DrawIcons(CMapView& view) override;
  void DrawTexts(CMapView& view) override;
};

class CFrameLabelTiles : public IFrameLabelTileGrid {
 public:
  void ClearAll(CMapView& view) override;
  void DrawAll(CMapView& view, int mapAngle) override;
};

class CFrameLayerDrawers : public IFrameLayerDrawers {
 public:
  int DrawDataLayer(CMapView& view, CMDataLayer* layer) override;
  int DrawUserLayer(CMapView& view, CGIS_MapLayer* layer) override;
  // The terrain files of display layer 7, one frame item each.
  int GetTerrainItemCount(CDspLayer& terrain) override;
  void* GetTerrainItem(CDspLayer& terrain, int index, int* z) override;
  int DrawTerrainItem(CMapView& view, CDspLayer& terrain, void* item) override;
};

/* The view's label manager and tile grid, made when missing (null only
 * when memory runs out). */
CMLabelMng* GetViewLabelMng(CMapView& view);
CMLabelTileGrid* GetViewLabelTileGrid(CMapView& view);

/* The boxes (view pixels) the frame's compass and scale bar take while
 * shown: the compass's 42 x 42 square, the scale bar with its text and
 * halo.  Labels and icons keep off them.  Returns how many (0..2). */
int FrameOverlayBoxes(const CMapView& view, tagRECT_I boxes[2]);

/* Whether the base map shows street names (the names of roads from
 * motorways down to service roads) at the view's scale level: there the
 * user's points' names go over every base-map name that leaves them no
 * room alike, elsewhere over towns and summits only where no other place
 * is left. */
bool StreetNamesShow(CMapView& view);

/* The engine's parts, as the frame starts with them. */
ST_FRAME_PARTS GetBuiltInFrameParts();

}  // namespace sde

#endif  // VIEW_FRAME_FRAMEPARTS_H
