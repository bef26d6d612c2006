/*
 * CCursorSelection.h — what lies under a map view's cursor: the named
 * objects at a map point, user map layers first (points, lines, multi-part
 * lines, areas), then the base map's display layers 0..3 (points, roads,
 * areas of the block under the point).  The frame fills the frame list on
 * every frame with the search switched on; GetUserPointsAt runs a narrower
 * search over user points on demand.
 *
 * Lists: the frame list holds at most kMaxEntries entries, no two with the
 * same name (the first found stays: a road of several records, a line of
 * several parts is listed once), but for user points at different places,
 * each listed.  Pointers returned stay valid until the next search of that
 * list or the selection's destruction.
 *
 * Tolerances are map distances of pixels at the view's current scale: the
 * screen's dpi / 10 pixels, or half a point's icon where that is larger;
 * lines and areas are thinned by 5 pixels before they are tested.
 *
 * Threads: Select runs inside the frame on the drawing thread; each user
 * layer is taken with LockWait(1) like the drawing does, so a layer a
 * writer holds is left out of that search instead of stalling the frame.
 * GetUserPointsAt runs on the caller's thread and takes the layers the same
 * way.
 */
#ifndef VIEW_CURSOR_CCURSORSELECTION_H
#define VIEW_CURSOR_CCURSORSELECTION_H

#include "sde/CursorSelInfo.h"
#include "sde/EngineHeap.h"
#include "sde/vector.h"

namespace sde {

class CMapView;

class CCursorSelection : public CMHeapObject {
 public:
  static const int kMaxEntries = 100;
  /* The longest wait for a user layer's lock, in milliseconds. */
  static const unsigned long kLayerWaitMs = 1;

  /* Replaces the frame list with the objects at map point (x, y). */
  void Select(CMapView& view, int x, int y);
  /* The frame list; null with count 0 when it is empty. */
  tagSTCURSORSELINFO* GetList(int& count);
  /* The on-demand search over named user points near (x, y), nearest last;
   * non-zero when anything was found. */
  int GetUserPointsAt(CMapView& view, int x, int y, tagSTCURSORSELINFO*& list, int& count);

  /* Appends to the frame list unless it is full or holds the name (for a
   * user point: a user point of that name at the same place). */
  bool Add(const tagSTCURSORSELINFO& info);

 private:
  vector<tagSTCURSORSELINFO> m_frame;
  vector<tagSTCURSORSELINFO> m_onDemand;
};

/* The selection of a view (made on first use; null when memory runs
 * out). */
CCursorSelection* GetCursorSelection(CMapView& view);

/* A name into the record: UTF-16, cut to 39 units at a character
 * boundary; null gives an empty name. */
void SetCursorSelName(tagSTCURSORSELINFO& info, const wchar_t* name);

}  // namespace sde

#endif  // VIEW_CURSOR_CCURSORSELECTION_H
