/*
 * CMapView.cpp — see sde/CMapView.h.  Sections: statics and the frame in
 * place, construction, buffers and drawing, pen input, position and scale,
 * conversions, options, route and guidance.
 */
#include "sde/CMapView.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Kernel.h"
#include "sde/CAutoViewMutex.h"
#include "sde/CAutoViewStaticMutex.h"
#include "sde/CDrawDispatcher.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/ViewClip.h"
#include "view/cursor/CCursorSelection.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/frame/CMapFrame.h"
#include "view/labels2/CMLabelMng.h"
#include "view/mapview/IMapFrame.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

// Holds a map view's GUI-side state and turns it into pictures. Setters change the live state and
// raise m_bRedrawAll, but post no redraw themselves; DrawMap queues one, and CommitFrame copies
// the live transform, vehicle point and map angle into the set the frame draws from. Pen and key
// moves draw at once into the frame picture and return it. CancelDraw runs before most larger
// changes, to stop and wait out a running frame. Locks nest in one order: redraw mutex, then the
// frame mutex shared by the views, then the view mutex.
const int kRedrawCode = 2;
/* A pen movement up to this many pixels in both axes is a tap. */
const int kDragThreshold = 9;
/* KeyMoveCursor keeps the cursor this far from the top and bottom edges. */
const int kCursorEdge = 10;

// These settings are file statics, so they are shared by the views and not kept per view; the
// atomics let threads read them without a lock.
std::atomic<int> s_visible{1};
std::atomic<int> s_zValue{0};
std::atomic<int> s_dpi{200};
std::atomic<bool> s_trace{false};

/* A frame put in place by a test; null: the frame pipeline. */
std::atomic<IMapFrame*> s_frame{nullptr};

// With create false the tool is only looked up, so cancelling or destroying a view does not bring
// a dispatcher into being. The result can be null, and callers test it.
CDrawDispatcher* Dispatcher(bool create) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  if (!control) return nullptr;
  IGIS_Tool* tool = create ? control->GetSysTool(EN_TOOL_DISPATCHER) : control->PeekSysTool(EN_TOOL_DISPATCHER);
  return static_cast<CDrawDispatcher*>(tool);
}

/* The style file's loader, which holds the scale table and the background
 * colour; null when the map data tools are not there.  Only the GUI thread
 * may create the map data tool (create); the draw thread peeks. */
CGIS_LoadForViewConfig* StyleConfig(bool create = true) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  IGIS_Tool* tool = control ? (create ? control->GetSysTool(EN_TOOL_MAPDATA) : control->PeekSysTool(EN_TOOL_MAPDATA))
                            : nullptr;
  // Checked casts: another tool may stand in slot 5 (a registered factory).
  CMapDataMng* data = dynamic_cast<CMapDataMng*>(tool);
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? dynamic_cast<CGIS_LoadForViewConfig*>(container->GetLoader(EN_LOADER_VIEWCONFIG)) : nullptr;
}

// Level n is entry n - 1 of the table, so valid levels run from 1 to *count. When the table is
// missing the result is null and *count is 0; callers check both before they index. The table
// belongs to the loader and is not freed here.
const float* ScaleTable(int* count) {
  CGIS_LoadForViewConfig* cfg = StyleConfig();
  const float* table = cfg ? cfg->GetMapScale() : nullptr;
  *count = table ? cfg->GetScaleCount() : 0;
  return table;
}

// Peeks instead of creating, because frames on the draw thread also ask for the colour; until the
// loader exists the default colour is used.
unsigned long BackgroundColour() {
  CGIS_LoadForViewConfig* cfg = StyleConfig(false);
  return cfg ? cfg->GetBkColor() : CGIS_LoadForViewConfig::kDefaultBkColor;
}

/* a - b, saturated to the int range (pen and key positions are not
 * checked by the callers). */
int Diff(int a, int b) {
  // Subtracting in 64 bits keeps the overflow out: 2147483647 - (-1) gives 2147483648, which is
  // then cut to INT32_MAX instead of wrapping to a negative shift.
  const long long d = static_cast<long long>(a) - b;
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<int>(d));
}

// The limit is inclusive and applies to each axis on its own: a move of (9, 9) is still a tap,
// while (10, 0) is a drag. The 64-bit difference keeps far-apart positions from overflowing.
bool IsTap(const tagMPOINT& a, const tagMPOINT& b) {
  return std::llabs(static_cast<long long>(a.x) - b.x) <= kDragThreshold &&
         std::llabs(static_cast<long long>(a.y) - b.y) <= kDragThreshold;
}

// Width, height and pitch must all match the picture, since rows are addressed by pitch and hold 3
// bytes per pixel. A null target, or one without pixels, does not fit.
bool FitsPicture(const tagUIDRAW* target, const tagUIDRAW& picture) {
  return target && target->pixels && target->bpp == 24 && target->width == picture.width &&
         target->height == picture.height && target->pitch == picture.pitch;
}

}  // namespace

// A frame set through SetMapFrame wins; otherwise the call goes to the standard pipeline, so the
// result is not null.
IMapFrame* GetMapFrame() {
  IMapFrame* frame = s_frame.load();
  return frame ? frame : &GetMapFramePipeline();
}

// Returns the frame that was set before, so a test can put it back; null goes back to the
// pipeline.
IMapFrame* SetMapFrame(IMapFrame* frame) { return s_frame.exchange(frame); }

int GetUserMapLayerCount() { return static_cast<int>(CDspUserMapLayer::Snapshot().size()); }

// Each call takes its own snapshot of the layers, so an index that was valid for an earlier
// GetUserMapLayerCount may be out of range by now. That case gives null.
CGIS_MapLayer* GetUserMapLayer(int index) {
  const std::vector<CGIS_MapLayer*> layers = CDspUserMapLayer::Snapshot();
  return index >= 0 && index < static_cast<int>(layers.size()) ? layers[index] : nullptr;
}

/* ---- The view mutex's scope lock ---- */

CAutoViewMutex::CAutoViewMutex(CMapView* view) : m_pHeld(view ? &view->GetState()->m_viewMutex : nullptr) {
  if (m_pHeld && !m_pHeld->Lock()) m_pHeld = nullptr;
}

CAutoViewMutex::~CAutoViewMutex() {
  if (m_pHeld) m_pHeld->Unlock();
}

/* ---- Statics ---- */

void CMapView::Init() { InitMutex(); }
void CMapView::InitMutex() { CAutoViewStaticMutex::CreateSharedMutex(); }
void CMapView::UnInitMutex() { CAutoViewStaticMutex::DestroySharedMutex(); }
void CMapView::ReleaseBuffer() { ReleaseClipBuffers(); }
void CMapView::SetVisible(int visible) { s_visible.store(visible); }
int CMapView::GetVisible() { return s_visible.load(); }
// Unlike SetVisible, this is kept per view and reduced to 0 or 1.
void CMapView::SetBaseMapVisible(int visible) { m_baseMapVisible.store(visible ? 1 : 0); }
int CMapView::GetBaseMapVisible() const { return m_baseMapVisible.load(); }
void CMapView::SetZValue(int z) { s_zValue.store(z); }
int CMapView::GetZValue() { return s_zValue.load(); }
void CMapView::SetDpi(int dpi) { s_dpi.store(dpi); }
int CMapView::GetDpi() { return s_dpi.load(); }
void CMapView::MapTest_TraceMapDisplay(bool on) { s_trace.store(on); }

/* ---- Construction ---- */

namespace {

/* The cancel step of the operations marked C: no queued redraw of this
 * view, the running frame told to stop, then (waiting for that frame)
 * nothing pending and everything to redraw. */
void CancelDraw(CMapView* view) {
  CMapViewState* s = view->GetState();
  // The queued event goes first, so that it cannot start a new frame once the running one has been
  // stopped.
  if (CDrawDispatcher* d = Dispatcher(false)) d->CancelEvent(tagEventKey(view, kRedrawCode));
  // The flag stays at 1 when this function returns. Code that draws afterwards has to set it back
  // to 0 first, as DrawMapThread and MoveMap do.
  s->m_bStop.store(1);
  // Waits here until the running frame lets go of the mutex. The caller must not hold the view
  // mutex alone at this point: the frame takes that one in CommitFrame, and the two threads would
  // wait for each other.
  CAutoMutexBridge hold(&s->m_redrawMutex);
  s->m_bRedrawPending.store(0);
  s->m_bRedrawAll.store(1);
}

// With 10 levels, 0 and negative values become 1, and 25 becomes 10. The count must be at least 1,
// which callers check before.
int ClampLevel(long level, int count) {
  if (level < 1) return 1;
  if (level > count) return count;
  return static_cast<int>(level);
}

}  // namespace

// The order matters: state, drawer, map data tool and redraw handler are in place before the draw
// thread starts, because the thread is handed this view. A failed state allocation leaves both
// pointers null, which MakeMapView detects.
CMapView::CMapView() : m_pState(new CMapViewState), m_pDrawer(nullptr) {
  if (!m_pState) return;
  m_pDrawer = new CMapViewDrawer(m_pState);
  StyleConfig();  // the map data tool is made here, on the GUI thread
  if (CDrawDispatcher* d = Dispatcher(true)) d->RegisterHandler(MapViewRedrawEventProc, tagEventKey(this, kRedrawCode));
  // A thread that fails to start does not fail the view; m_bThreadRunning records which case
  // holds.
  if (m_pState->m_thread.Start(MapViewDrawThreadProc, this)) {
    m_pState->m_thread.SetPriority(-1);
    m_pState->m_bThreadRunning.store(1);
  } else {
    m_pState->m_bThreadRunning.store(0);
  }
}

CMapView::~CMapView() {
  if (m_pState) {
    CancelDraw(this);
    if (CDrawDispatcher* d = Dispatcher(false)) {
      // The handler is removed before the second cancel, so an event posted since CancelDraw is
      // dropped too and none is left in the queue with the key of a dead view.
      d->UnregisterHandler(MapViewRedrawEventProc, tagEventKey(this, kRedrawCode));
      d->CancelEvent(tagEventKey(this, kRedrawCode));
    }
    // The list holds heap blocks owned by the view. GetNext moves pos on before the block is
    // freed, so the walk does not depend on freed memory.
    for (MPOSITION pos = m_pState->m_frameIcons.GetHeadPosition(); pos;)
      EngineHeapFree(m_pState->m_frameIcons.GetNext(pos));
    m_pState->m_frameIcons.RemoveAll();
    // Label entries own their text, rectangles and angles.
    if (m_pDrawer) {
      m_pDrawer->FreePointLabels();
      m_pDrawer->FreeLineLabels();
    }
  }
  // Must come before the drawer is deleted: the draw thread may use the drawer until it has ended.
  delete m_pState;  // ends and waits for the draw thread
  delete m_pDrawer;
}

/* ---- Buffers and drawing ---- */

void CMapView::AdjustBuf(tagRECT_I* rect) {
  CMapViewState* s = m_pState;
  if (!rect) return;
  if (rect->left == s->m_viewPlot.left && rect->top == s->m_viewPlot.top && rect->right == s->m_viewPlot.right &&
      rect->bottom == s->m_viewPlot.bottom)
    return;
  CancelDraw(this);
  // The draw thread checks the picture under the redraw mutex.
  CAutoMutexBridge hold(&s->m_redrawMutex);
  // The redraw mutex is already held here, which keeps the lock order. SetZoomCenter and
  // MoveToCenter below lock the same mutexes again on this thread, so both must allow nested
  // locking.
  CAutoViewMutex lock(this);
  const bool hadPixels = s->m_framePicture.pixels != nullptr;
  ST_GEO_PTXY middle = {0, 0};
  // Has to be read before ResizePictures, while the transform still matches the old picture size.
  // On the first call there is no picture and so no middle to keep.
  if (hadPixels) middle = s->m_transform.ViewToMapInt(s->m_framePicture.width / 2, s->m_framePicture.height / 2);
  // The right and bottom edges serve as width and height; SetZoomCenter, SetViewDir and
  // SetShowCursor read m_viewPlot the same way.
  const int width = rect->right, height = rect->bottom;
  s->ResizePictures(width, height);
  s->m_viewPlot = *rect;
  CMapViewState::FillPicture(&s->m_basePicture, BackgroundColour());
  s->m_transform.SetViewRect(rect->left, rect->top, width, height);
  s->m_perspective.Build(s->m_viewMode, s->m_zoomCenter.x, width, height);
  if (hadPixels) {
    // The zoom centre is set first because MoveToCenter places its point there: for 800 x 480 the
    // zoom centre becomes (400, 240), and the old middle is then brought to that pixel.
    SetZoomCenter({width / 2, height / 2});
    MoveToCenter(middle);
  }
  if (s->m_bShowCursor) s->m_cursorMapPt = s->m_transform.ViewToMapInt(width / 2, height / 2);
  s->m_bRedrawAll.store(1);
}

namespace {

/* The commit of a frame: the draw set of the transform and the frame's
 * copies of the vehicle point and map angle; for frames that draw map
 * layers (moveRects) the draw rectangles move on. */
void CommitFrame(CMapView* view, bool moveRects = true) {
  CMapViewState* s = view->GetState();
  // One lock around the copies gives the frame a transform, vehicle point and angle that belong
  // together, even if the GUI thread is changing them.
  CAutoViewMutex lock(view);
  s->m_transform.Commit();
  s->m_curPtDraw = s->m_curPt;
  s->m_nMapAngleDraw = s->m_nMapAngle;
  if (!moveRects) return;
  // The previous rectangle is kept before the new one replaces it, so GetOldDrawRect and
  // GetNewDrawRect describe two successive map frames.
  s->m_oldDrawRect = s->m_drawRect;
  s->m_drawRect = s->m_transform.GetDrawRect();
}

}  // namespace

void CMapView::DrawMapThread(tagUIDRAW* target) {
  CMapViewState* s = m_pState;
  // A target of another size would be written past its end.
  if (!FitsPicture(target, s->m_basePicture)) return;
  // Lets one full frame run at a time across the views; the getters for placed labels rely on the
  // same mutex.
  CAutoViewStaticMutex frameLock(this);
  // CancelDraw left the flag at 1 after the last change; without this reset the new frame would be
  // told to stop from the outset.
  s->m_bStop.store(0);
  s->m_pCurTarget = target;
  CommitFrame(this);
  // Reads and clears in one step, so a setter that raises the flag after this point keeps it for
  // the next frame.
  const int redrawAll = s->m_bRedrawAll.exchange(0);
  GetMapFrame()->DrawFull(*this, target, redrawAll);
  s->m_pCurTarget = nullptr;
}

void CMapView::DrawBaseFeature(tagUIDRAW* target) {
  CMapViewState* s = m_pState;
  if (!FitsPicture(target, s->m_basePicture)) return;
  // A setter before this frame must not cost it its route and lines.
  s->m_bStop.store(0);
  s->m_pCurTarget = target;
  // The quick frame leaves the draw rectangles alone; moving them here would make the next full
  // frame see the old and new rectangles as equal.
  CommitFrame(this, false);
  CMapViewState::FillPicture(target, BackgroundColour());
  GetMapFrame()->DrawQuick(*this, target);
  s->m_pCurTarget = nullptr;
}

// Only queues the redraw; the event's key leads to MapViewRedrawEventProc, registered in the
// constructor. A zero quickFirst does not take back an earlier request for a quick frame.
void CMapView::DrawMap(int quickFirst) {
  if (quickFirst) m_pState->m_bQuickFirst.store(1);
  if (CDrawDispatcher* d = Dispatcher(true)) d->PostEvent(tagEventKey(this, kRedrawCode));
}

void CMapView::RegisterNotify(PFN_MAPVIEW_NOTIFY callback, void* userData) {
  // Callback and user data change together under the mutex, so a reader holding it cannot pair a
  // new callback with old data.
  CAutoMutexBridge hold(&m_pState->m_redrawMutex);
  m_pState->m_pfnNotify = callback;
  m_pState->m_pNotifyData = userData;
  m_pState->WakeDrawThread();
}

// Leaves m_bRedrawAll raised, so whatever the stopped frame did not finish is drawn by the next
// one.
void CMapView::StopDrawMap() { CancelDraw(this); }

void CMapView::SetReDrawAll() { m_pState->m_bRedrawAll.store(1); }

namespace {

/* The pan preview of MoveMap and KeyMoveCursor into the frame picture,
 * after the transform moved. */
tagUIDRAW* DrawPreview(CMapView* view, int drawCursor, int drawCentre) {
  CMapViewState* s = view->GetState();
  // The caller already holds the redraw mutex and has cleared m_bStop; this function does neither.
  // The picture returned belongs to the view and is overwritten by later drawing.
  CAutoViewStaticMutex frameLock(view);
  CommitFrame(view);
  s->m_pCurTarget = &s->m_framePicture;
  CMapViewState::FillPicture(&s->m_framePicture, BackgroundColour());
  GetMapFrame()->DrawPreview(*view, &s->m_framePicture, drawCursor, drawCentre);
  s->m_pCurTarget = nullptr;
  return &s->m_framePicture;
}

}  // namespace

// Pans the map by the offset and returns the preview, or null before AdjustBuf has made pictures.
tagUIDRAW* CMapView::MoveMap(tagMPOINT offset) {
  CMapViewState* s = m_pState;
  if (!s->m_framePicture.pixels) return nullptr;
  CancelDraw(this);
  // Taken again after CancelDraw released it and held to the end, so the draw thread cannot start
  // on the picture while the preview is drawn.
  CAutoMutexBridge hold(&s->m_redrawMutex);
  s->m_bStop.store(0);
  {
    CAutoViewMutex lock(this);
    s->m_transform.PanPixels(offset.x, offset.y);
  }
  // The preview is not a full frame, so the next one has to draw everything.
  s->m_bRedrawAll.store(1);
  const int marks = s->m_moveMode == EN_MOVE_TAPCENTER && s->m_viewMode != EN_VIEW_PERSPECTIVE;
  // Called for its side effect: it refreshes m_centerMapPt to match the panned map before the
  // marks are drawn.
  if (marks) GetCenterMapPt();
  return DrawPreview(this, marks, marks);
}

// Puts the cursor at pos. Inside the plot, less kCursorEdge at top and bottom, the map stays and a
// full frame is drawn; outside it, the map pans just far enough to bring the cursor back to the
// border.
tagUIDRAW* CMapView::KeyMoveCursor(tagMPOINT pos) {
  CMapViewState* s = m_pState;
  if (!s->m_framePicture.pixels) return nullptr;
  CancelDraw(this);
  CAutoMutexBridge hold(&s->m_redrawMutex);
  s->m_bStop.store(0);
  const tagRECT_I& plot = s->m_viewPlot;
  const int top = plot.top + kCursorEdge, bottom = plot.bottom - kCursorEdge;
  {
    CAutoViewMutex lock(this);
    // Taken before the pan, so the cursor is tied to the map point that pos meant; the pan then
    // carries that point to the border.
    s->m_cursorMapPt = s->m_transform.ViewToMapInt(pos.x, pos.y);
  }
  if (pos.x >= plot.left && pos.x <= plot.right && pos.y >= top && pos.y <= bottom) {
    DrawMapThread(&s->m_framePicture);
    return &s->m_framePicture;
  }
  // With a plot of 0 to 800, pos.x = -5 gives dx = 5 and pos.x = 812 gives dx = -12. Vertically
  // the margin counts: with the plot's top at 0 the limit is 10, and pos.y = 4 gives dy = 6.
  const int dx = pos.x < plot.left ? Diff(plot.left, pos.x) : (pos.x > plot.right ? Diff(plot.right, pos.x) : 0);
  const int dy = pos.y < top ? Diff(top, pos.y) : (pos.y > bottom ? Diff(bottom, pos.y) : 0);
  {
    CAutoViewMutex lock(this);
    s->m_transform.PanPixels(dx, dy);
  }
  s->m_bRedrawAll.store(1);
  const int centre = s->m_moveMode == EN_MOVE_TAPCENTER;
  if (centre) GetCenterMapPt();
  return DrawPreview(this, s->m_viewMode != EN_VIEW_PERSPECTIVE, centre);
}

/* ---- Pen input ---- */

void CMapView::ButtonDown(tagMPOINT pos) {
  // Only records the start of the gesture; MouseMove and ButtonUp do nothing until this has been
  // called.
  m_pState->m_bPenDown = 1;
  m_pState->m_penDown = pos;
}

// Returns null when there is nothing new to show: pen up, no picture yet, or a movement still
// within a tap. With quick set the map itself is not moved; otherwise each call completes a small
// drag.
tagUIDRAW* CMapView::MouseMove(tagMPOINT pos, int quick) {
  CMapViewState* s = m_pState;
  if (!s->m_bPenDown || !s->m_framePicture.pixels || IsTap(pos, s->m_penDown)) return nullptr;
  CancelDraw(this);
  CAutoMutexBridge hold(&s->m_redrawMutex);
  if (!quick) {
    // Ends the drag so far, which moves the transform, and then starts a new one at pos, so the
    // next move is measured from here and not applied twice. ButtonUp calls CancelDraw, which
    // locks the redraw mutex a second time on this thread.
    ButtonUp(pos);
    DrawMapThread(&s->m_framePicture);
    s->m_bPenDown = 1;
    s->m_penDown = pos;
    return &s->m_framePicture;
  }
  // The cached base picture shifted by the drag; the map itself moves on
  // pen-up.
  tagUIDRAW& frame = s->m_framePicture;
  const tagUIDRAW& base = s->m_basePicture;
  CMapViewState::FillPicture(&frame, BackgroundColour());
  const int dx = Diff(pos.x, s->m_penDown.x), dy = Diff(pos.y, s->m_penDown.y);
  // A shift of a whole picture or more leaves only background.
  if (dx > -frame.width && dx < frame.width && dy > -frame.height && dy < frame.height) {
    // Destination columns x0 to x1 - 1 are covered by the shifted base. With a width of 800, dx =
    // 30 copies 770 pixels from base column 0 to column 30; dx = -30 copies 770 pixels from base
    // column 30 to column 0.
    const int x0 = dx > 0 ? dx : 0, x1 = dx < 0 ? frame.width + dx : frame.width;
    for (int y = 0; y < frame.height; ++y) {
      // Row y shows base row y - dy: with dy = 20, row 20 takes base row 0, and rows 0 to 19 keep
      // the background filled in above.
      const int sy = y - dy;
      if (sy < 0 || sy >= base.height) continue;
      std::memcpy(frame.pixels + static_cast<size_t>(y) * frame.pitch + x0 * 3,
                  base.pixels + static_cast<size_t>(sy) * base.pitch + (x0 - dx) * 3, static_cast<size_t>(x1 - x0) * 3);
    }
  }
  GetMapFrame()->DrawScaleAndCompass(*this, &frame);
  return &frame;
}

// In drag mode the map follows the pen, and a tap only moves the cursor. In the other modes the
// pen-up point is brought to the zoom centre, without a tap test.
void CMapView::ButtonUp(tagMPOINT pos) {
  CMapViewState* s = m_pState;
  if (!s->m_bPenDown) return;
  s->m_bPenDown = 0;
  if (s->m_moveMode == EN_MOVE_DRAG) {
    if (!IsTap(pos, s->m_penDown)) {
      CancelDraw(this);
      {
        CAutoViewMutex lock(this);
        s->m_transform.PanPixels(Diff(pos.x, s->m_penDown.x), Diff(pos.y, s->m_penDown.y));
      }
      s->m_bRedrawAll.store(1);
      GetCenterMapPt();
    }
    CAutoViewMutex lock(this);
    // Read after the pan, so the cursor gets the map point that now lies under the pen.
    s->m_cursorMapPt = s->m_transform.ViewToMapInt(pos.x, pos.y);
    return;
  }
  CancelDraw(this);
  s->m_penDown = pos;
  {
    CAutoViewMutex lock(this);
    // Centre minus pen position: a pen-up at (500, 200) with the centre at (400, 240) pans by
    // (-100, 40).
    s->m_transform.PanPixels(Diff(s->m_zoomCenter.x, pos.x), Diff(s->m_zoomCenter.y, pos.y));
  }
  s->m_bRedrawAll.store(1);
  s->m_cursorMapPt = GetCenterMapPt();
}

/* ---- Position, scale and rotation ---- */

void CMapView::SetScale(ST_GEO_PTXY point, unsigned long level) {
  int count = 0;
  const float* table = ScaleTable(&count);
  if (!table || count <= 0) return;
  // The cap comes before the cast because a value above 0x7FFFFFFF would turn negative in a 32-bit
  // long and be clamped to level 1 instead of the last level.
  const int l = ClampLevel(level > 0x7FFFFFFFul ? 0x7FFFFFFF : static_cast<long>(level), count);
  // CancelDraw comes before the view mutex, not after: it waits for a frame that may itself need
  // the view mutex.
  CancelDraw(this);
  CAutoViewMutex lock(this);
  m_pState->m_nScaleLevel = l;
  m_pState->m_dScale = table[l - 1];
  m_pState->m_transform.SetScaleAndCenter(m_pState->m_dScale, point);
  m_pState->m_bRedrawAll.store(1);
}

namespace {

/* Zoom by one level (step -1 in, +1 out); the centre point stays, or the
 * given point goes to the zoom centre. */
void StepLevel(CMapView* view, int step, const ST_GEO_PTXY* point) {
  CMapViewState* s = view->GetState();
  int count = 0;
  const float* table = ScaleTable(&count);
  if (!table || count <= 0) return;
  // A step past either end is ignored instead of clamped, and before CancelDraw, so zooming at the
  // limit does not interrupt a frame.
  const int level = s->m_nScaleLevel + step;
  if (level < 1 || level > count) return;
  CancelDraw(view);
  CAutoViewMutex lock(view);
  s->m_nScaleLevel = level;
  s->m_dScale = table[level - 1];
  if (point)
    s->m_transform.SetScaleAndCenter(s->m_dScale, *point);
  else
    s->m_transform.ZoomAboutCenter(s->m_dScale);
  s->m_bRedrawAll.store(1);
}

}  // namespace

void CMapView::ZoomIn() { StepLevel(this, -1, nullptr); }
void CMapView::ZoomOut() { StepLevel(this, 1, nullptr); }
void CMapView::ZoomIn(ST_GEO_PTXY point) { StepLevel(this, -1, &point); }
void CMapView::ZoomOut(ST_GEO_PTXY point) { StepLevel(this, 1, &point); }

// The level is compared before it is clamped, so only an exact match with the current level
// returns early; out-of-range levels go to the nearest end. The last parameter is unused, and the
// result is 1 in each case.
int CMapView::ZoomMap(tagMPOINT pos, int level, int) {
  CMapViewState* s = m_pState;
  int count = 0;
  const float* table = ScaleTable(&count);
  if (!table || count <= 0 || level == s->m_nScaleLevel) return 1;
  const int l = ClampLevel(level, count);
  CancelDraw(this);
  CAutoViewMutex lock(this);
  s->m_nScaleLevel = l;
  s->m_dScale = table[l - 1];
  s->m_transform.ZoomAbout(s->m_dScale, pos.x, pos.y, false);
  s->m_bRedrawAll.store(1);
  return 1;
}

int CMapView::ZoomMap(tagMPOINT pos, double factor) {
  CMapViewState* s = m_pState;
  int count = 0;
  const float* table = ScaleTable(&count);
  // Written as !(factor > 0) so that NaN is turned away together with zero and negative factors.
  if (!table || count <= 0 || !(factor > 0)) return 1;
  // Factors below 1 zoom in towards level 1 and factors above 1 zoom out; at the matching end
  // there is nowhere to go.
  if ((factor < 1.0 && s->m_nScaleLevel <= 1) || (factor > 1.0 && s->m_nScaleLevel >= count)) return 1;
  const double product = s->m_dScale * factor;
  double v = product;
  if (v < table[0]) v = table[0];
  if (v > table[count - 1]) v = table[count - 1];
  // Picks the level whose table value is nearest to the new scale; on a tie the lower level wins,
  // because the test is strict. If no entry is closer than the starting distance, the current
  // level stays.
  int best = s->m_nScaleLevel;
  double distance = 99999.9;
  for (int i = 1; i <= count; ++i) {
    const double d = std::abs(table[i - 1] - v);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  CancelDraw(this);
  CAutoViewMutex lock(this);
  s->m_nScaleLevel = best;
  // Between the ends the exact product is kept, so the scale need not be a table value. With a
  // table of 5, 10, 20, 50 and scale 10, factor 1.4 gives level 2 at scale 14; factor 4 gives 40,
  // nearest to 50, so the last level is taken with its own 50.
  s->m_dScale = (best == 1 || best == count) ? table[best - 1] : product;
  s->m_transform.ZoomAbout(s->m_dScale, pos.x, pos.y, false);
  s->m_bRedrawAll.store(1);
  return 1;
}

int CMapView::GetCurSLevel() const { return m_pState->m_nScaleLevel; }
// After a zoom by factor this can differ from GetSpeScale of the current level, which returns the
// table value.
double CMapView::GetCurScale() const { return m_pState->m_dScale; }

int CMapView::GetScaleCount() const {
  int count = 0;
  ScaleTable(&count);
  return count;
}

double CMapView::GetSpeScale(int level) const {
  int count = 0;
  const float* table = ScaleTable(&count);
  if (!table || level < 1 || level > count) return 0.0;
  return table[level - 1];
}

// Plain multiplication by the current scale: 100 pixels at scale 2.5 give 250.
// GetGroundDisFromPixel asks the transform instead.
double CMapView::GetDisFromPixel(int n) const { return n * m_pState->m_dScale; }

double CMapView::GetGroundDisFromPixel(int n) const {
  CAutoViewMutex lock(const_cast<CMapView*>(this));
  return m_pState->m_transform.GroundDistance(n);
}

// Ignored while map slide is on, as are SetMapAng, SetCarAng and SetCurPt. It does not cancel a
// running frame, which goes on with its committed copy of the transform.
void CMapView::MoveToCenter(ST_GEO_PTXY point) {
  CMapViewState* s = m_pState;
  if (s->m_bMapSlide) return;
  CAutoViewMutex lock(this);
  s->m_transform.SetScaleAndCenter(s->m_transform.GetScale(), point);
  s->m_bRedrawAll.store(1);
}

void CMapView::SetZoomCenter(tagMPOINT pos) {
  CMapViewState* s = m_pState;
  CancelDraw(this);
  CAutoViewMutex lock(this);
  s->m_zoomCenter = pos;
  s->m_transform.SetZoomCenter(pos.x, pos.y);
  // The perspective table depends on the centre column, so it has to be rebuilt whenever that
  // column, the mode or the size changes.
  s->m_perspective.Build(s->m_viewMode, pos.x, s->m_viewPlot.right, s->m_viewPlot.bottom);
  s->m_bRedrawAll.store(1);
}

tagMPOINT CMapView::GetZoomCenter() const { return m_pState->m_zoomCenter; }

void CMapView::SetViewDir(enViewMode mode) {
  CMapViewState* s = m_pState;
  if (mode == s->m_viewMode) return;
  CancelDraw(this);
  CAutoViewMutex lock(this);
  s->m_viewMode = mode;
  s->m_perspective.Build(mode, s->m_zoomCenter.x, s->m_viewPlot.right, s->m_viewPlot.bottom);
  s->m_bRedrawAll.store(1);
}

enViewMode CMapView::GetViewDir() const { return m_pState->m_viewMode; }

void CMapView::SetMapAng(int degrees) {
  CMapViewState* s = m_pState;
  if (s->m_bMapSlide) return;
  // Brings the angle into 0 to 359, negative input included: -90 becomes 270 and 725 becomes 5.
  const int angle = (degrees % 360 + 360) % 360;
  CAutoViewMutex lock(this);
  if (angle == s->m_nMapAngle) return;
  s->m_nMapAngle = angle;
  s->m_transform.SetAngle(angle);
  s->m_bRedrawAll.store(1);
}

int CMapView::GetMapAng() const {
  CAutoViewMutex lock(const_cast<CMapView*>(this));
  return m_pState->m_nMapAngle;
}

void CMapView::SetCarAng(int degrees) {
  if (m_pState->m_bMapSlide) return;
  CAutoViewMutex lock(this);
  // Stored as given, without the reduction to 0 to 359 that SetMapAng does.
  m_pState->m_nCarAngle = degrees;
}

int CMapView::GetCarAng() const {
  CAutoViewMutex lock(const_cast<CMapView*>(this));
  return m_pState->m_nCarAngle;
}

void CMapView::SetCurPt(ST_GEO_PTXY point) {
  if (m_pState->m_bMapSlide) return;
  CAutoViewMutex lock(this);
  // Frames draw from m_curPtDraw, so the new point appears with the next commit; no redraw flag is
  // raised here.
  m_pState->m_curPt = point;
}

ST_GEO_PTXY CMapView::GetCurPt() const {
  CAutoViewMutex lock(const_cast<CMapView*>(this));
  return m_pState->m_curPt;
}

void CMapView::SetRealPos(ST_GEO_PTXY point, int angle) {
  m_pState->m_realPt = point;
  m_pState->m_nRealAngle = angle;
}

ST_GEO_PTXY CMapView::GetRealPt() const { return m_pState->m_realPt; }
int CMapView::GetRealAngle() const { return m_pState->m_nRealAngle; }
void CMapView::SetRealPosVisible(int visible) { m_pState->m_bShowRealPt = visible; }

void CMapView::SetUseMapSlide(int on) {
  // The positioning tool that delivers the intermediate points installs
  // MapSlideStepProc when it exists; until then the flag is only stored.
  CAutoViewMutex lock(this);
  m_pState->m_bMapSlide = on;
}

int CMapView::GetUseMapSlide() const { return m_pState->m_bMapSlide; }

/* ---- Conversions ---- */

void CMapView::XyMapToView(int x, int y, int& vx, int& vy) const {
  const tagMPOINT p = m_pState->m_transform.MapToViewInt(x, y);
  vx = p.x;
  vy = p.y;
}

void CMapView::XyMapToView3D(int x, int y, int& vx, int& vy) const {
  // Goes through the flat view position first and then lets the drawer apply the perspective to
  // it.
  const tagMPOINT p = m_pDrawer->MapToView3D(m_pState->m_transform.MapToViewInt(x, y));
  vx = p.x;
  vy = p.y;
}

void CMapView::XyMapToView3D(ST_GEO_PTXY point, tagMPOINT& out) const { XyMapToView3D(point.x, point.y, out.x, out.y); }

void CMapView::XyViewToMap(tagMPOINT pos, ST_GEO_PTXY& out) const {
  out = m_pState->m_transform.ViewToMapInt(pos.x, pos.y);
}

void CMapView::XyViewToMapDraw(tagMPOINT pos, ST_GEO_PTXY& out) const { out = m_pDrawer->ViewToMapDraw(pos); }

tagRECT_I CMapView::GetViewPlot() const { return m_pState->m_viewPlot; }
ST_GEO_RECT CMapView::GetNewDrawRect() const { return m_pState->m_drawRect; }
ST_GEO_RECT CMapView::GetOldDrawRect() const { return m_pState->m_oldDrawRect; }

/* ---- Cursor, marks and options ---- */

void CMapView::SetShowCursor(int on) {
  CMapViewState* s = m_pState;
  s->m_bShowCursor = on;
  // Switching on places the cursor in the middle of the view; switching off leaves its last map
  // point as it was.
  if (on) s->m_cursorMapPt = s->m_transform.ViewToMapInt(s->m_viewPlot.right / 2, s->m_viewPlot.bottom / 2);
}

int CMapView::GetShowCursor() const { return m_pState->m_bShowCursor; }

// The cursor is stored as a map point, so its pixel position is worked out on each call and
// follows pans and zooms.
tagMPOINT CMapView::GetCursorPt() const {
  return m_pState->m_transform.MapToViewInt(m_pState->m_cursorMapPt.x, m_pState->m_cursorMapPt.y);
}

ST_GEO_PTXY CMapView::GetCursorMapPt() const { return m_pState->m_cursorMapPt; }

// Computes the point afresh from the live transform and stores it too; it is not a plain getter.
ST_GEO_PTXY CMapView::GetCenterMapPt() {
  CMapViewState* s = m_pState;
  CAutoViewMutex lock(this);
  s->m_centerMapPt = s->m_transform.ViewToMapInt(s->m_zoomCenter.x, s->m_zoomCenter.y);
  return s->m_centerMapPt;
}

void CMapView::SetShowCenter(int on) { m_pState->m_bShowCenter = on; }
int CMapView::GetShowCenter() const { return m_pState->m_bShowCenter; }
void CMapView::SetShowTip(int on) { m_pState->m_bShowTip = on; }
int CMapView::GetShowTip() const { return m_pState->m_bShowTip; }
void CMapView::EnableFindCursor(int on) { m_pState->m_bFindCursor = on; }
int CMapView::GetEnableFindCursor() const { return m_pState->m_bFindCursor; }
void CMapView::SetCursorFont(ST_GEO_FONT font) { m_pState->m_cursorFont = font; }

// The count is cleared first, so a null result comes with a count of 0.
tagSTCURSORSELINFO* CMapView::GetCurSelInfo(int& count) {
  count = 0;
  CCursorSelection* sel = m_pState->m_pCursorSel;
  return sel ? sel->GetList(count) : nullptr;
}

tagSTCURSORSELINFO* CMapView::GetCurSorUserData(int& count) {
  count = 0;
  CCursorSelection* sel = GetCursorSelection(*this);
  tagSTCURSORSELINFO* list = nullptr;
  if (!sel) return nullptr;
  const ST_GEO_PTXY at = m_pState->m_cursorMapPt;
  sel->GetUserPointsAt(*this, at.x, at.y, list, count);
  return list;
}

CRutFullInfo* CMapView::GetSelectedRouteInfo() { return m_pState->m_pRoadUnderCursor; }

void CMapView::SetShowVehicle(int on) { m_pState->m_bShowVehicle = on; }
int CMapView::GetShowVehicle() const { return m_pState->m_bShowVehicle; }

void CMapView::SetCompass(tagMPOINT pos, int shown) {
  m_pState->m_compassPos = pos;
  m_pState->m_bShowCompass = shown;
}

void CMapView::SetCoveredParts(const tagRECT_I* boxes, int count) {
  CAutoViewMutex lock(this);
  // Limits the count to the fixed array: negative counts and a null pointer clear the list, and
  // boxes beyond kMaxCovered are dropped.
  const int n = boxes ? std::min(std::max(count, 0), CMapViewState::kMaxCovered) : 0;
  for (int i = 0; i < n; ++i) m_pState->m_covered[i] = boxes[i];
  m_pState->m_nCovered = n;
}

// Returns how many symbols there are, not how many were written: with 7 symbols and max 4, it
// fills 4 and returns 7. A null out only counts. A frame between two calls can change the number,
// so a count from an earlier call is no more than a hint.
int CMapView::GetSymbolPlaces(SymbolPlace* out, int max) const {
  CMapView* self = const_cast<CMapView*>(this);
  // The frame mutex: a frame on the draw thread replaces the placed list.
  CAutoViewStaticMutex frameLock(self);
  const CMLabelMng* labels = m_pState->m_pLabelMng;
  if (!labels) return 0;
  int n = 0;
  const CMPtrList& placed = labels->GetPlacedIcons();
  for (MPOSITION pos = placed.GetHeadPosition(); pos;) {
    const ST_MPOINT_LABEL* l = static_cast<const ST_MPOINT_LABEL*>(placed.GetNext(pos));
    if (!l->bSymbol) continue;
    // The text rectangle is zeroed for a label whose text was not placed, and the text is copied
    // into a string, so the result stays valid after the list is replaced.
    if (out && n < max)
      out[n] = {l->rcIcon,   l->bPlaced ? l->rcText : tagRECT_I{0, 0, 0, 0},
                l->bPlaced,  l->bPlaceable,
                std::wstring(static_cast<const wchar_t*>(l->strText)), l->nNameW, l->nNameH};
    ++n;
  }
  return n;
}

int CMapView::GetLineLabelBoxes(tagRECT_I* out, int max) const {
  CMapView* self = const_cast<CMapView*>(this);
  CAutoViewStaticMutex frameLock(self);
  const CMLabelMng* labels = m_pState->m_pLabelMng;
  if (!labels) return 0;
  int n = 0;
  const CMPtrList& placed = labels->GetPlacedTexts();
  for (MPOSITION pos = placed.GetHeadPosition(); pos;) {
    const ST_MLINE_LABEL* l = static_cast<const ST_MLINE_LABEL*>(placed.GetNext(pos));
    // One label can have several rectangles, and n counts each of them even when it no longer fits
    // into out.
    for (int i = 0; i < l->nRectCount; ++i, ++n)
      if (out && n < max) out[n] = l->rects[i];
  }
  return n;
}

int CMapView::GetOverlayCoveredParts(tagRECT_I* out, int max) const {
  CMapView* self = const_cast<CMapView*>(this);
  CAutoViewStaticMutex frameLock(self);
  const int n = m_pState->m_nOverlayCovered;
  for (int i = 0; out && i < n && i < max; ++i) out[i] = m_pState->m_overlayCovered[i];
  return n;
}

// Has no box in perspective view; the drawer is then not asked and box is left untouched.
bool CMapView::GetCursorBox(tagRECT_I* box) const {
  return m_pState->m_viewMode != EN_VIEW_PERSPECTIVE && GetDrawer()->CursorBox(box);
}

void CMapView::SetShowScale(int on) { m_pState->m_bShowScale = on; }
int CMapView::GetShowScale() const { return m_pState->m_bShowScale; }
void CMapView::SetShowScale(int x, int y) { m_pState->m_scalePos = {x, y}; }
void CMapView::SetDisFormat(int format) { m_pState->m_nDisFormat = format; }

void CMapView::SetShowGrid(int on, int nx, int ny) {
  m_pState->m_bShowGrid = on;
  m_pState->m_nGridAcross = nx;
  m_pState->m_nGridDown = ny;
}

void CMapView::SetGridLabelMode(EN_GridLabelMode mode) { m_pState->m_gridLabelMode = mode; }

void CMapView::SetGridFont(unsigned long textColour, int size, unsigned long lineColour) {
  m_pState->m_gridLabelColour = textColour;
  m_pState->m_nGridLabelSize = size;
  m_pState->m_gridLineColour = lineColour;
}

void CMapView::SetbDay(int day) {
  // Waits for the running frame before the option changes, so one frame is not drawn with two
  // settings, and marks the whole map for redrawing. The TMC and move mode setters follow the same
  // pattern.
  CancelDraw(this);
  m_pState->m_bDay = day;
}

int CMapView::GetbDay() const { return m_pState->m_bDay; }

void CMapView::SetbShowTmc(int on) {
  CancelDraw(this);
  m_pState->m_bShowTmc = on;
}

int CMapView::GetbShowTmc() const { return m_pState->m_bShowTmc; }

void CMapView::SetbShowTmcEvent(int on) {
  CancelDraw(this);
  m_pState->m_bShowTmcEvent = on;
}

int CMapView::GetbShowTmcEvent() const { return m_pState->m_bShowTmcEvent; }

void CMapView::SetMapMoveMode(enMapMoveMode mode) {
  CancelDraw(this);
  m_pState->m_moveMode = mode;
}

enMapMoveMode CMapView::GetMapMoveMode() const { return m_pState->m_moveMode; }

// The layer is kept by pointer and has to stay alive until UnregistUserMapLayer has returned.
void CMapView::RegistUserMapLayer(CGIS_MapLayer* layer) {
  if (!layer) return;
  CancelDraw(this);
  CDspUserMapLayer::Register(layer);
}

void CMapView::UnregistUserMapLayer(CGIS_MapLayer* layer) {
  CancelDraw(this);
  CDspUserMapLayer::Unregister(layer);
  // A frame of any view that took its list of layers before the removal
  // holds the frame mutex until it has drawn: taking it once waits that
  // frame out, so the caller may delete the layer next.
  CAutoViewStaticMutex waitForFrames(this);
}

/* ---- Route and guidance ---- */

void CMapView::SetNetworkRoute(CGIS_NetworkRoute* route) {
  CMapViewState* s = m_pState;
  CancelDraw(this);
  s->m_pRoute = route;
  // The rectangle is computed from the route's paths once route objects
  // exist; until then a route has none.
  s->m_bHaveRouteRect = 0;
  // The four slots hold each index from 0 to 3 once, with route 0 in the last place.
  // SetActiveRoute relies on this.
  const unsigned char order[4] = {3, 2, 1, 0};
  std::memcpy(s->m_byRouteOrder, order, sizeof order);
  s->m_bRouteBlink = 1;
  s->m_nBlinkStart = GetTickCount();
}

ST_GEO_RECT* CMapView::GetRouteRect() {
  return m_pState->m_pRoute && m_pState->m_bHaveRouteRect ? &m_pState->m_routeRect : nullptr;
}

// Moves the index to the last place and keeps the order of the rest: {3, 2, 1, 0} with index 2
// becomes {3, 1, 0, 2}. An index outside 0 to 3 is ignored.
void CMapView::SetActiveRoute(int index) {
  CMapViewState* s = m_pState;
  if (index < 0 || index > 3) return;
  unsigned char order[4];
  int n = 0;
  // Copies exactly three entries as long as the stored order has no duplicates; a missing index
  // would make this loop write four and leave no room for the last one.
  for (unsigned char slot : s->m_byRouteOrder)
    if (slot != index) order[n++] = slot;
  order[n] = static_cast<unsigned char>(index);
  std::memcpy(s->m_byRouteOrder, order, sizeof order);
  s->m_bRouteBlink = 1;
  s->m_nBlinkStart = GetTickCount();
}

void CMapView::SetbDrawNetWorkRoute(int on) { m_pState->m_bDrawRoute = on; }
void CMapView::SetShowFocusRoute(int on) { m_pState->m_bShowFocusRoute = on; }
int CMapView::GetShowFocusRoute() const { return m_pState->m_bShowFocusRoute; }
void CMapView::SetbNav(int on) { m_pState->m_bNav = on; }
void CMapView::SetTurnListIndex(int index) { m_pState->m_nTurnListIndex = index; }
ST_GEO_ROUTE CMapView::GetRoutePen() const { return m_pState->m_routePen; }
void CMapView::SetRoutePen(ST_GEO_ROUTE pen) { m_pState->m_routePen = pen; }
ST_ROUTE_ARROW CMapView::GetRouteArrow() const { return m_pState->m_routeArrow; }
void CMapView::SetRouteArrow(ST_ROUTE_ARROW arrow) { m_pState->m_routeArrow = arrow; }
void CMapView::SetbLineG(int on) { m_pState->m_bLineG = on; }

void CMapView::SetLineGDest(ST_GEO_PTXY* points, int n) {
  CMapViewState* s = m_pState;
  if (n < 0 || (n > 0 && !points)) return;
  // The block is reused when the number of points is unchanged. Otherwise the new one is allocated
  // before the old one is freed, so a failed allocation leaves the previous list intact.
  if (s->m_nLineGDestSlots != n + 1 || !s->m_pLineGDest) {
    ST_GEO_PTXY* slots = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * (static_cast<size_t>(n) + 1)));
    if (!slots) return;
    EngineHeapFree(s->m_pLineGDest);
    s->m_pLineGDest = slots;
    s->m_nLineGDestSlots = n + 1;
  }
  // Slot 0 holds the vehicle point and the given points follow, hence n + 1 slots; n = 0 leaves
  // the vehicle point alone. It is a copy taken now, which SetCurPt does not refresh.
  s->m_pLineGDest[0] = s->m_curPt;
  if (n > 0) std::memcpy(s->m_pLineGDest + 1, points, sizeof(ST_GEO_PTXY) * n);
}

void CMapView::SetLineRouteDst(ST_GEO_PTXY* points, int n) {
  vector<ST_GEO_PTXY>& line = m_pState->m_lineRouteDst;
  line.clear();
  if (!points || n <= 0) return;
  // Room is reserved up front, so a failure leaves an empty line and not a partly filled one. Null
  // or an n of 0 or less just clears the line.
  if (!line.reserve(static_cast<size_t>(n))) return;
  for (int i = 0; i < n; ++i) line.push_back(points[i]);
}

void CMapView::SetTrackRouteInfo(ST_GEO_PTXY* points, int n) {
  // Waits for a frame that may still be reading the old track. The points are not copied: the
  // caller's array must stay alive until another call replaces it.
  CancelDraw(this);
  m_pState->m_pTrack = points;
  m_pState->m_nTrackCount = points && n > 0 ? n : 0;
}

void CMapView::SetLineDirInfo(unsigned long colour) { m_pState->m_dirLineColour = colour; }
void CMapView::SetNavToDestLineShow(int on) { m_pState->m_bShowNavToDest = on; }
void CMapView::SetNavToDestLineWidth(int width) { m_pState->m_nNavToDestWidth = width; }
void CMapView::SetNavToDestLineColor(unsigned long colour) { m_pState->m_navToDestColour = colour; }
void CMapView::SetRAExitShow(int on) { m_pState->m_bShowRAExit = on; }
void CMapView::SetRAExitMaxScaleL(int level) { m_pState->m_nRAExitMaxLevel = level; }
void CMapView::SetRAExitFont(ST_GEO_FONT font) { m_pState->m_raExitFont = font; }

void CMapView::SetGuideLineCtrl(int on, ST_GEO_SPEN* pen) {
  m_pState->m_bGuideLine = on;
  // A null pen keeps the one set earlier, so the line can be switched on or off alone;
  // SetShowDisCenter treats its font likewise.
  if (pen) m_pState->m_guidePen = *pen;
}

void CMapView::SetShowDisCenter(int on, ST_GEO_FONT* font) {
  m_pState->m_bShowDisCenter = on;
  if (font) m_pState->m_disCenterFont = *font;
}

int CMapView::GetShowDisCenter() const { return m_pState->m_bShowDisCenter; }

/* ---- The controller's view factory ---- */

namespace {

CMapView* MakeMapView() {
  CMapView* view = new CMapView;
  // The constructor cannot report failure, so a missing state or drawer is detected here. The
  // destructor copes with either being null, so the half-made view can simply be deleted.
  if (view && (!view->GetState() || !view->GetDrawer())) {
    delete view;
    return nullptr;
  }
  return view;
}

void DestroyMapView(CMapView* view) { delete view; }

// The constructor of the static object below hands the two functions to the controller during
// static initialisation, so the controller can make and destroy views through pointers. The order
// relative to statics in other source files is not fixed.
struct MapViewRegistration {
  MapViewRegistration() { CSDEControler::SetMapViewFactory(MakeMapView, DestroyMapView); }
} s_registration;

}  // namespace

}  // namespace sde
