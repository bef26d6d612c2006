/*
 * IMapFrame.h — the one door through which a map view has its pictures
 * drawn: full frames, quick frames, pan previews and the scale bar and
 * compass over a shifted picture.  The view does the bookkeeping around
 * each call (locks, cancel step, commit of the transform, stop and redraw
 * flags, background fill); the frame draws.
 *
 * The built-in frame is the frame pipeline (view/frame/CMapFrame.h).
 * Tests install a frame that records its calls.
 *
 * Threads: called on the thread that draws (GUI thread or the view's draw
 * thread) with the locks the view operation documents held.
 */
#ifndef VIEW_MAPVIEW_IMAPFRAME_H
#define VIEW_MAPVIEW_IMAPFRAME_H

#include "fonts/tagUIDRAW.h"

namespace sde {

class CMapView;
class CGIS_MapLayer;

class IMapFrame {
 public:
  virtual ~IMapFrame() = default;
  /* A full frame into target.  redrawAll: the map layers must be drawn
   * again into the base picture; else the cached base picture is reused.
   * Called under the frame mutex, after the commit. */
  virtual void DrawFull(CMapView& view, tagUIDRAW* target, int redrawAll) = 0;
  /* The quick frame over the background already in target. */
  virtual void DrawQuick(CMapView& view, tagUIDRAW* target) = 0;
  /* Pan preview over the background in target: display layers 0-4 of the
   * committed draw rectangle, the cursor when drawCursor, the centre mark
   * and guide line when drawCentre, then the scale bar and compass.  Called
   * under the frame mutex, after the commit. */
  virtual void DrawPreview(CMapView& view, tagUIDRAW* target, int drawCursor, int drawCentre) = 0;
  /* The scale bar and compass, when shown, over target. */
  virtual void DrawScaleAndCompass(CMapView& view, tagUIDRAW* target) = 0;
};

/* The frame every view uses. */
IMapFrame* GetMapFrame();
/* Installs a frame (null: the built-in one) and returns the one installed
 * before (null for the built-in one).
 * Only while no view draws. */
IMapFrame* SetMapFrame(IMapFrame* frame);

/* The engine's user-layer registry (every view draws these layers). */
int GetUserMapLayerCount();
CGIS_MapLayer* GetUserMapLayer(int index);

}  // namespace sde

#endif  // VIEW_MAPVIEW_IMAPFRAME_H
