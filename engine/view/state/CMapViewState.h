/*
 * CMapViewState.h — everything one map view shows and everything a frame
 * needs: options, positions, the two 24-bit pictures, the per-frame lists,
 * the view transform and perspective mapping, and the view's draw thread
 * with its locks and redraw flags.  Owned by CMapView; the drawing half of
 * the engine reads it through the view.
 *
 * Units: map points in 1e-5 degree, view positions in pixels, angles in
 * degrees, colours 0x00BBGGRR, times in milliseconds of GetTickCount.
 *
 * Locks (all recursive kernel mutexes):
 *   redraw mutex  held by the draw thread for a whole frame and by the
 *                 cancel step on the GUI thread;
 *   frame mutex   process-wide (CAutoViewStaticMutex), held for a full
 *                 frame and the pan previews of every view;
 *   view mutex    guards the vehicle point, the map angle, the slide
 *                 buffers and the commit of the transform.
 * Order: redraw mutex, then the frame mutex, then the view mutex.
 *
 * Flags shared by the GUI thread and the draw thread (redraw pending,
 * drawing, stop, quick frame first, thread running, redraw all) are
 * atomic.
 *
 * Invariants:
 *  1. Both pictures have the same size; pixels are null or hold
 *     height × pitch bytes (m_nPixelBlockSize) from the engine heap.
 *  2. m_pLineGDest holds m_nLineGDestSlots points (slot 0 the vehicle).
 *  3. m_byRouteOrder is a permutation of 0..3.
 */
#ifndef VIEW_STATE_CMAPVIEWSTATE_H
#define VIEW_STATE_CMAPVIEWSTATE_H

#include <agg_rendering_buffer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "fonts/tagUIDRAW.h"
#include "sde/CMPtrList.h"
#include "sde/CMapViewTransform.h"
#include "sde/CMutexBridge.h"
#include "sde/COSMutex.h"
#include "sde/COSThread.h"
#include "sde/EngineHeap.h"
#include "sde/GeoStyle.h"
#include "sde/GeoTypes.h"
#include "sde/MapViewTypes.h"
#include "sde/vector.h"

namespace sde {

class CMapView;
class CGIS_NetworkRoute;
class CRutFullInfo;
/* Per-view objects of the drawing half (labels, their tile grid, the
 * direction-arrow image); made by the issues that build them. */
class CMLabelMng;
class CMLabelTileGrid;
class CDirArrowIcon;
class CCursorSelection;

class CMapViewState : public CMHeapObject {
 public:
  static const int kSlideMax = 5;
  static const int32_t kNoPoint = 2147483647;

  CMapViewState();
  /* Ends the draw thread (waits for it) and frees what the state owns. */
  ~CMapViewState();
  CMapViewState(const CMapViewState&) = delete;
  CMapViewState& operator=(const CMapViewState&) = delete;

  /* Sets both pictures to width × height (reallocating only when the size
   * changes); false, with both pictures empty, when memory runs out. */
  bool ResizePictures(int width, int height);
  /* Fills a 24-bit picture with a colour word. */
  static void FillPicture(tagUIDRAW* picture, unsigned long colour);

  /* ---- Locks and thread ---- */
  CMutexBridge m_redrawMutex;
  COSMutex m_viewMutex;
  COSThread m_thread;
  std::atomic<int> m_bStop{0};
  std::atomic<int> m_bRedrawPending{0};
  std::atomic<int> m_bDrawing{0};
  std::atomic<int> m_bThreadRunning{1};
  // The idle draw thread waits here until WakeDrawThread counts a wake (a
  // redraw asked for, vehicle steps given, the picture or its receiver
  // set) or its fallback period passes; clearing m_bThreadRunning under
  // m_idleLock and notifying ends the wait at once.
  std::mutex m_idleLock;
  std::condition_variable m_idleWake;
  std::atomic<uint64_t> m_idleWakes{0};
  /* Ends the draw thread's idle wait: something for it to do. */
  void WakeDrawThread();
  std::atomic<int> m_bQuickFirst{0};

  /* ---- Position and view ---- */
  tagRECT_I m_viewPlot = {0, 0, 0, 0};
  ST_GEO_PTXY m_curPt = {kNoPoint, kNoPoint};
  ST_GEO_PTXY m_curPtDraw = {kNoPoint, kNoPoint};
  int m_nCarAngle = 0;
  int m_bShowVehicle = 1;
  int m_nMapAngle = 0;
  int m_nMapAngleDraw = 0;
  ST_GEO_PTXY m_realPt = {0, 0};
  int m_nRealAngle = 0;
  int m_bShowRealPt = 0;
  enViewMode m_viewMode = EN_VIEW_PERSPECTIVE;
  int m_nScaleLevel = 3;
  double m_dScale = 0;
  int m_bShowTmc = 0;
  int m_bShowTmcEvent = 0;
  int m_bDay = 1;
  enMapMoveMode m_moveMode = EN_MOVE_DRAG;
  CMapViewTransform m_transform;
  CMapViewPerspective m_perspective;

  /* ---- Pictures and frame ---- */
  int m_nPixelBlockSize = 0;
  tagUIDRAW m_basePicture = {0, 0, 0, 0, nullptr};
  tagUIDRAW m_framePicture = {0, 0, 0, 0, nullptr};
  tagUIDRAW* m_pCurTarget = nullptr;
  ST_GEO_RECT m_drawRect = {0, 0, 0, 0};
  ST_GEO_RECT m_oldDrawRect = {0, 0, 0, 0};
  std::atomic<int> m_bRedrawAll{1};
  CMPtrList m_pointLabels{10};
  CMPtrList m_lineLabels{10};
  CMPtrList m_frameIcons{10};
  /* Attached to the current target by the route drawing. */
  agg::rendering_buffer m_renderBuf;

  /* ---- Pen and cursor ---- */
  tagMPOINT m_penDown = {-1, -1};
  int m_bPenDown = 0;
  int m_bShowCenter = 0;
  tagMPOINT m_zoomCenter = {0, 0};
  ST_GEO_PTXY m_centerMapPt = {kNoPoint, kNoPoint};
  int m_bShowCursor = 1;
  ST_GEO_PTXY m_cursorMapPt = {0, 0};
  int m_bFindCursor = 1;
  ST_GEO_FONT m_cursorFont = {0x000000, 0xFFFFFF, 15, 0};
  int m_bShowTip = 0;
  int m_bShowFocusRoute = 0;
  CRutFullInfo* m_pRoadUnderCursor = nullptr;

  /* ---- Scale bar, compass, grid ---- */
  int m_bShowScale = 0;
  tagMPOINT m_scalePos = {0, 0};
  int m_nDisFormat = 0;
  int m_bShowCompass = 1;
  tagMPOINT m_compassPos = {0, 0};
  /* Parts of the view the screen covers with its own parts or does not
   * show (CMapView::SetCoveredParts); set on the GUI thread and read by a
   * frame, both under the view mutex. */
  static constexpr int kMaxCovered = 4;
  tagRECT_I m_covered[kMaxCovered] = {};
  int m_nCovered = 0;
  /* Parts of the view the frame's own overlays drawn after the labels
   * cover (the cursor's tip), set by each frame before it places its
   * labels; on the drawing thread. */
  static constexpr int kMaxOverlayCovered = 2;
  tagRECT_I m_overlayCovered[kMaxOverlayCovered] = {};
  int m_nOverlayCovered = 0;
  int m_bShowGrid = 0;
  int m_nGridAcross = 6;
  int m_nGridDown = 3;
  EN_GridLabelMode m_gridLabelMode = EN_GRID_DMS;
  unsigned long m_gridLineColour = 0;
  int m_nGridLabelSize = 12;
  unsigned long m_gridLabelColour = 0;

  /* ---- Route and guidance ---- */
  ST_GEO_ROUTE m_routePen;
  ST_ROUTE_ARROW m_routeArrow;
  int m_nTurnListIndex = -1;
  CGIS_NetworkRoute* m_pRoute = nullptr;
  int m_bHaveRouteRect = 0;
  ST_GEO_RECT m_routeRect = {0, 0, 0, 0};
  unsigned char m_byRouteOrder[4] = {3, 2, 1, 0};
  int m_bRouteBlink = 0;
  unsigned long m_nBlinkStart = 0;
  int m_bDrawRoute = 1;
  int m_bNav = 0;
  int m_bLineG = 0;
  ST_GEO_PTXY* m_pLineGDest = nullptr;
  int m_nLineGDestSlots = 0;
  vector<ST_GEO_PTXY> m_lineRouteDst;
  const ST_GEO_PTXY* m_pTrack = nullptr;
  int m_nTrackCount = 0;
  unsigned long m_dirLineColour = 0xFF8080;
  int m_bShowNavToDest = 0;
  int m_nNavToDestWidth = 2;
  unsigned long m_navToDestColour = 0;
  int m_bShowRAExit = 1;
  int m_nRAExitMaxLevel = 5;
  ST_GEO_FONT m_raExitFont = {0x000000, 0xFFFFFF, 20, 0x21};
  int m_bGuideLine = 0;
  ST_GEO_SPEN m_guidePen = {0x0000FF, 3.0f, 1};
  int m_bShowDisCenter = 0;
  ST_GEO_FONT m_disCenterFont = {0x0000FF, 0xFFFFFF, 20, 32};

  /* ---- Asynchronous drawing and map slide ---- */
  PFN_MAPVIEW_NOTIFY m_pfnNotify = nullptr;
  void* m_pNotifyData = nullptr;
  int m_bMapSlide = 0;
  ST_GEO_PTXY m_slidePts[kSlideMax] = {};
  double m_slideHeadings[kSlideMax] = {};
  int m_nSlideCount = 0;
  int m_nSlideIndex = 0;

  /* ---- Objects of the drawing half (null until built) ---- */
  /* Labels of data and user layers and the deferred tile texts: made by
   * the frame on first use, freed with the state. */
  CMLabelMng* m_pLabelMng = nullptr;
  CMLabelTileGrid* m_pLabelTileGrid = nullptr;
  /* The direction marker of routes: made and freed with the state. */
  CDirArrowIcon* m_pDirArrowIcon = nullptr;
  /* What lies under the cursor (made on first use, freed with the state). */
  CCursorSelection* m_pCursorSel = nullptr;

 private:
  void FreePictures();
};

/* Dispatcher handler of code 2 for `view` (a CMapView*): 0 while the view
 * draws (the dispatcher offers the event again), else marks redraw pending;
 * 1 for other codes. */
int MapViewRedrawEventProc(void* view, int code);
/* The draw thread of a view (argument: the CMapView*). */
unsigned int MapViewDrawThreadProc(void* view);
/* Smoothing callback: count (at most 5, else ignored) intermediate points
 * and headings (degrees) of the latest fix, for the view's draw thread. */
void MapSlideStepProc(int count, const ST_GEO_PTXY* points, const double* headings, void* view);

}  // namespace sde

#endif  // VIEW_STATE_CMAPVIEWSTATE_H
