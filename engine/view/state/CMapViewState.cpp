/*
 * CMapViewState.cpp — see view/state/CMapViewState.h: defaults, pictures,
 * the redraw handler, the draw thread and the map-slide callback.
 */
#include "view/state/CMapViewState.h"

#include "sde/CRutFullInfo.h"

#include <chrono>
#include <cstring>

#include "platform/Kernel.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CRutFullInfo.h"
#include "view/cursor/CCursorSelection.h"
#include "view/basemap/CDirArrowIcon.h"
#include "view/labels2/CMLabelMng.h"
#include "view/labels2/CMLabelTileGrid.h"

namespace sde {

namespace {

// Entry i here pairs with entry i of kRoutePathOuter. Entry 0 of the two tables repeats the plain
// route colours the constructor sets, 0xFF71FF and 0xC400C4.
const uint32_t kRoutePathInner[4] = {0xFF71FF, 0xE884D8, 0xF0C8B0, 0xFCFC08};
const uint32_t kRoutePathOuter[4] = {0xC400C4, 0xD02CAE, 0xE07418, 0x959502};

// Bytes per row of a 24-bit picture, rounded up to a multiple of four: width 240 gives 720, width
// 241 needs 723 and gives 724.
int PitchOf(int width) { return (width * 3 + 3) & ~3; }

/* The idle draw thread's longest wait: whoever gives it work wakes it, so
 * this only bounds a wake missed. */
const unsigned long kIdleSleepMs = 1000;

}  // namespace

CMapViewState::CMapViewState() {
  m_routePen.clrInner = 0xFF71FF;
  m_routePen.clrOuter = 0xC400C4;
  std::memcpy(m_routePen.clrPathInner, kRoutePathInner, sizeof kRoutePathInner);
  std::memcpy(m_routePen.clrPathOuter, kRoutePathOuter, sizeof kRoutePathOuter);
  m_routePen.byWidth[0] = 24;
  // Fills entries 1 to 50, so a width is indexed by the level itself, while the arrow arrays below
  // hold level n at index n - 1.
  std::memset(m_routePen.byWidth + 1, 6, 50);
  m_routePen.bySpare = 0;
  // The direction marker loads its image on first draw, so making it here
  // costs nothing until a route is drawn.
  m_pDirArrowIcon = new CDirArrowIcon;

  m_routeArrow.byMaxLevel = 9;
  m_routeArrow.bySpare = 1;
  std::memset(m_routeArrow.byForward, 25, 50);
  std::memset(m_routeArrow.byBackward, 20, 50);
  std::memset(m_routeArrow.byHeadLength, 8, 50);
  std::memset(m_routeArrow.byHeadWidth, 10, 50);
  std::memset(m_routeArrow.byBodyWidth, 8, 50);

  m_basePicture.bpp = 24;
  m_framePicture.bpp = 24;
  m_lineRouteDst.set_step(8);
}

// The count is raised under m_idleLock so that it cannot change between the sleeper's test of its
// condition and its going to sleep. A notification falling into that gap would be lost, and the
// work would wait out kIdleSleepMs.
void CMapViewState::WakeDrawThread() {
  {
    std::lock_guard<std::mutex> idle(m_idleLock);
    m_idleWakes.fetch_add(1);
  }
  m_idleWake.notify_all();
}

CMapViewState::~CMapViewState() {
  {
    std::lock_guard<std::mutex> idle(m_idleLock);
    // Cleared under m_idleLock for the same reason as the wake count: the idle thread either sees
    // the zero before it sleeps or gets the notification.
    m_bThreadRunning.store(0);
  }
  m_idleWake.notify_all();
  // The thread must have ended before anything below is freed, since its frames use the labels,
  // the icon and the pictures.
  m_thread.Close();
  CMapViewDrawer::FreeLabels(m_pointLabels);
  CMapViewDrawer::FreeLabels(m_lineLabels);
  EngineHeapFree(m_pLineGDest);
  m_pLineGDest = nullptr;
  delete m_pCursorSel;
  m_pCursorSel = nullptr;
  CRutFullInfo::DeleteFullInfo(m_pRoadUnderCursor);
  m_pRoadUnderCursor = nullptr;
  delete m_pLabelMng;
  m_pLabelMng = nullptr;
  delete m_pLabelTileGrid;
  m_pLabelTileGrid = nullptr;
  delete m_pDirArrowIcon;
  m_pDirArrowIcon = nullptr;
  FreePictures();
}

// Resets both pictures together, so they keep equal sizes, and leaves bpp at 24 although nothing
// is allocated.
void CMapViewState::FreePictures() {
  EngineHeapFree(m_basePicture.pixels);
  EngineHeapFree(m_framePicture.pixels);
  m_basePicture = {0, 0, 24, 0, nullptr};
  m_framePicture = {0, 0, 24, 0, nullptr};
  m_nPixelBlockSize = 0;
}

bool CMapViewState::ResizePictures(int width, int height) {
  // A zero side is a valid empty view and returns true; a negative or too large side returns false
  // unless the other side is zero. At the limit of 16384 the pitch is 49152 and the block
  // 805306368 bytes, which still fits the int m_nPixelBlockSize.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    FreePictures();
    return width == 0 || height == 0;
  }
  // The base picture stands for both, because they are only ever allocated and freed as a pair.
  if (m_basePicture.pixels && width == m_basePicture.width && height == m_basePicture.height) return true;
  // The old blocks go before the new ones are requested, so old and new are not held at once; a
  // failed allocation therefore leaves no picture at all.
  FreePictures();
  const int pitch = PitchOf(width);
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  unsigned char* base = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  unsigned char* frame = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
  // One block without the other would break the equal-size rule, so whichever was obtained is
  // given back.
  if (!base || !frame) {
    EngineHeapFree(base);
    EngineHeapFree(frame);
    return false;
  }
  std::memset(base, 0, bytes);
  std::memset(frame, 0, bytes);
  m_basePicture = {width, height, 24, pitch, base};
  m_framePicture = {width, height, 24, pitch, frame};
  m_nPixelBlockSize = static_cast<int>(bytes);
  return true;
}

// Splits a 0x00BBGGRR word into bytes stored blue first: 0xFF8080 is written as FF, 80, 80. The
// padding at the end of a row is left untouched.
void CMapViewState::FillPicture(tagUIDRAW* picture, unsigned long colour) {
  if (!picture || !picture->pixels || picture->bpp != 24) return;
  const unsigned char b = static_cast<unsigned char>(colour >> 16);
  const unsigned char g = static_cast<unsigned char>(colour >> 8);
  const unsigned char r = static_cast<unsigned char>(colour);
  for (int y = 0; y < picture->height; ++y) {
    unsigned char* p = picture->pixels + static_cast<size_t>(y) * picture->pitch;
    for (int x = 0; x < picture->width; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

int MapViewRedrawEventProc(void* view, int code) {
  if (code != 2 || !view) return 1;
  CMapViewState* s = static_cast<CMapView*>(view)->GetState();
  // The draw thread clears the pending flag when a frame ends, which would wipe out a request
  // marked during that frame, so the event is handed back instead.
  if (s->m_bDrawing.load()) return 0;
  s->m_bRedrawPending.store(1);
  s->WakeDrawThread();
  return 1;
}

void MapSlideStepProc(int count, const ST_GEO_PTXY* points, const double* headings, void* view) {
  if (!view || count < 0 || count > CMapViewState::kSlideMax) return;
  // A count of zero may come with null arrays; it empties the buffer and so ends a running slide.
  if (count > 0 && (!points || !headings)) return;
  CMapViewState* s = static_cast<CMapView*>(view)->GetState();
  s->m_viewMutex.Lock();
  for (int i = 0; i < count; ++i) {
    s->m_slidePts[i] = points[i];
    s->m_slideHeadings[i] = headings[i];
  }
  s->m_nSlideCount = count;
  // A new batch replaces the former one even if that was half used, and starts again at its first
  // point.
  s->m_nSlideIndex = 0;
  s->m_viewMutex.Unlock();
  s->WakeDrawThread();
}

// Each pass applies at most one slide step, draws at most one frame, and sleeps only if it drew
// nothing.
unsigned int MapViewDrawThreadProc(void* argument) {
  CMapView* view = static_cast<CMapView*>(argument);
  CMapViewState* s = view->GetState();
  if (!s->m_bThreadRunning.load()) return 0;
  int budget = 5;
  unsigned long elapsed = 0;
  while (s->m_bThreadRunning.load()) {
    // Wakes counted from here on end the idle wait below.
    const uint64_t wakes = s->m_idleWakes.load();
    // The budget allows five slide steps; a redraw found pending here refills it.
    if (s->m_bRedrawPending.load()) budget = 5;

    // One intermediate vehicle point of the latest fix, spread over a second.
    if (budget > 0) {
      s->m_viewMutex.Lock();
      const bool slide = s->m_bMapSlide && s->m_nSlideIndex < s->m_nSlideCount;
      const int index = s->m_nSlideIndex, count = s->m_nSlideCount;
      s->m_viewMutex.Unlock();
      if (slide) {
        // The count cannot be zero, since slide needs an index below it. Two points give 500 ms a
        // step, five give 200 ms.
        const unsigned long step = 1000 / static_cast<unsigned long>(count);
        // The first point is shown at once; a later one waits what the last frame left of its
        // step, so 500 ms less a 120 ms frame is 380 ms. The view mutex is free meanwhile.
        if (index > 0 && elapsed < step) Sleep(step - elapsed);
        s->m_viewMutex.Lock();
        // Tested again because the callback may have replaced or emptied the batch during the
        // sleep.
        if (s->m_nSlideIndex < s->m_nSlideCount) {
          // This call locks the view mutex a second time, which works because that mutex is
          // recursive.
          view->GetDrawer()->SetSlidePosition(s->m_slidePts[s->m_nSlideIndex], s->m_slideHeadings[s->m_nSlideIndex]);
          s->m_bRedrawPending.store(1);
          ++s->m_nSlideIndex;
          --budget;
        }
        s->m_viewMutex.Unlock();
      }
    }

    bool drew = false;
    if (s->m_bRedrawPending.load()) {
      // Taken before the redraw mutex, so time spent waiting for the lock counts towards elapsed.
      const unsigned long start = GetTickCount();
      CAutoMutexBridge hold(&s->m_redrawMutex);
      // Checked under the lock: AdjustBuf changes the picture under it.
      if (s->m_bRedrawPending.load() && s->m_framePicture.pixels && s->m_pfnNotify) {
        s->m_bDrawing.store(1);
        if (s->m_bQuickFirst.load()) {
          view->DrawBaseFeature(&s->m_framePicture);
          s->m_pfnNotify(&s->m_framePicture, s->m_pNotifyData, 0);
          s->m_bQuickFirst.store(0);
        }
        view->DrawMapThread(&s->m_framePicture);
        // Read once, so the receiver's flag and the budget decision below agree.
        const int stopped = s->m_bStop.load();
        s->m_pfnNotify(&s->m_framePicture, s->m_pNotifyData, stopped);
        s->m_bRedrawPending.store(0);
        s->m_bDrawing.store(0);
        // A stopped frame also ends the slide steps until a redraw is pending again.
        if (stopped) budget = 0;
        elapsed = GetTickCount() - start;
        drew = true;
      }
    }
    if (!drew) {
      // Idle: until woken, or at once when the view goes.
      std::unique_lock<std::mutex> idle(s->m_idleLock);
      // The count was read at the top of the pass, so a wake that came during the pass ends this
      // wait at once.
      s->m_idleWake.wait_for(idle, std::chrono::milliseconds(kIdleSleepMs), [s, wakes] {
        return !s->m_bThreadRunning.load() || s->m_idleWakes.load() != wakes;
      });
    }
  }
  return 0;
}

/* ---- The drawer's map-slide step ---- */

CMapViewDrawer::CMapViewDrawer(CMapViewState* state)
    : m_t(state->m_transform), m_p(state->m_perspective), m_pState(state) {}

// Truncates the heading to whole degrees, then turns either the vehicle (north up) or the map
// (other modes). Heading 90.5 gives map angle 270, and heading 0 gives 0 rather than 360.
void CMapViewDrawer::SetSlidePosition(const ST_GEO_PTXY& point, double heading) {
  CMapViewState* s = m_pState;
  if (!s) return;
  s->m_viewMutex.Lock();
  s->m_curPt = point;
  const int h = static_cast<int>(heading);
  if (s->m_viewMode == EN_VIEW_NORTHUP) {
    s->m_nCarAngle = h;
    s->m_nMapAngle = 0;
  } else {
    s->m_nCarAngle = 0;
    s->m_nMapAngle = ((360 - h) % 360 + 360) % 360;
  }
  s->m_transform.SetAngle(s->m_nMapAngle);
  // m_dScale is zero until a scale has been set; until then only the angle reaches the transform.
  if (s->m_dScale > 0) s->m_transform.SetScaleAndCenter(s->m_dScale, point);
  s->m_bRedrawAll.store(1);
  s->m_viewMutex.Unlock();
}

}  // namespace sde
