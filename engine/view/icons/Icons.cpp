/*
 * Icons.cpp — the drawer's background fill, icons by id and the second
 * pass of the display layers.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/GeoBase.h"
#include "sde/IGIS_MapContainer.h"
#include "view/state/CMapViewState.h"

namespace sde {
namespace {

const int kCursorIcon = 0x40000;
const int kCenterIcon = 0x70000;
// Layer ids 0 to 4 are asked for in the second pass; an id without a layer is skipped there.
const int kSecondPassLayers = 5;

// Walks from the controller to the map data tool to its container, and gives null as soon as one
// of them does not exist, so callers must test the result.
IGIS_Tool* EngineLoader(int kind) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* box = data ? data->GetMapContainer() : nullptr;
  return box ? box->GetLoader(kind) : nullptr;
}

bool Target24(const tagUIDRAW* t) { return t && t->pixels && t->bpp == 24 && t->width > 0 && t->height > 0; }


tagRECT_I Plot(const CMapViewTransform& t) {
  return {t.ViewX(), t.ViewY(), t.ViewX() + t.ViewWidth(), t.ViewY() + t.ViewHeight()};
}

}  // namespace

namespace {
// GetNext moves pos on before the entry is freed, so the walk never reads freed memory. The list
// holds bare pointers, hence RemoveAll at once afterwards.
void FreeIcons(CMPtrList& list) {
  for (MPOSITION pos = list.GetHeadPosition(); pos;) EngineHeapFree(list.GetNext(pos));
  list.RemoveAll();
}
}  // namespace

/* Only the drawer's own lists: a view's state (which holds the view's lists
 * and frees them) may be gone by now. */
CMapViewDrawer::~CMapViewDrawer() {
  FreeIcons(m_ownFrameIcons);
  FreeLabels(m_ownPointLabels);
  FreeLabels(m_ownLineLabels);
}

CGIS_LoadForMapIcon* CMapViewDrawer::IconLoader() const {
  return m_pIcons ? m_pIcons : static_cast<CGIS_LoadForMapIcon*>(EngineLoader(EN_LOADER_MAPICON));
}

// With a state attached the icons live in the state's list and outlast this drawer; without one
// they go to the drawer's own list, which the destructor frees.
CMPtrList& CMapViewDrawer::FrameIcons() { return m_pState ? m_pState->m_frameIcons : m_ownFrameIcons; }
const CMPtrList& CMapViewDrawer::FrameIcons() const { return m_pState ? m_pState->m_frameIcons : m_ownFrameIcons; }

int CMapViewDrawer::FillTarget(tagUIDRAW* target, unsigned long colour) {
  if (!Target24(target)) return 0;
  const size_t row = static_cast<size_t>(target->width) * 3;
  // Filled from the lowest row up, so a bottom-up picture (negative pitch,
  // top row at the end of its memory) is filled the same way.
  const ptrdiff_t step = target->pitch < 0 ? -static_cast<ptrdiff_t>(target->pitch) : target->pitch;
  // A pitch shorter than one row of pixels would make rows overlap and the copies miss their
  // places, so nothing is filled. A target 240 wide needs at least 720 bytes.
  if (step < static_cast<ptrdiff_t>(row)) return 0;
  unsigned char* first = PixelMemoryStart(*target);
  // The highest of the three colour bytes goes first in memory: 0x0000FF is stored as 0, 0, 255.
  first[0] = static_cast<unsigned char>(colour >> 16);
  first[1] = static_cast<unsigned char>(colour >> 8);
  first[2] = static_cast<unsigned char>(colour);
  // The first pixel is repeated along one row, then that row is copied whole to the others, which
  // leaves any padding bytes after a row untouched.
  for (size_t i = 3; i < row; i += 3) std::memcpy(first + i, first, 3);
  for (int y = 1; y < target->height; ++y) std::memcpy(first + step * y, first, row);
  return 1;
}

// Without a style loader the target keeps its old pixels and the result is 0.
int CMapViewDrawer::ClearTarget(tagUIDRAW* target) {
  CGIS_LoadForViewConfig* style =
      m_pStyle ? m_pStyle : static_cast<CGIS_LoadForViewConfig*>(EngineLoader(EN_LOADER_VIEWCONFIG));
  return style ? FillTarget(target, style->GetBkColor()) : 0;
}

int CMapViewDrawer::DrawIcon(int x, int y, int iconId) {
  if (iconId < 0) return 0;
  tagUIDRAW* target = m_pState ? m_pState->m_pCurTarget : m_pOwnTarget;
  CGIS_LoadForMapIcon* icons = IconLoader();
  if (!icons || !Target24(target)) return 0;
  return icons->DrawMapIcon(target, x, y, iconId) ? 1 : 0;
}

int CMapViewDrawer::DrawCursor() {
  if (!m_pState || !m_pState->m_bShowCursor) return 0;
  const tagMPOINT v = MapToViewDraw(m_pState->m_cursorMapPt);
  if (!IsPtInScreen(v, Plot(m_t))) return 0;
  return DrawIcon(v.x, v.y, kCursorIcon);
}

// Gives the cursor's box with inclusive edges, hence the - 1: a 15 x 15 icon at x = 200 covers 193
// to 207. The box is written only when the result is true.
bool CMapViewDrawer::CursorBox(tagRECT_I* box) {
  if (!m_pState || !m_pState->m_bShowCursor) return false;
  const tagMPOINT v = MapToViewDraw(m_pState->m_cursorMapPt);
  CGIS_LoadForMapIcon* icons = IconLoader();
  int w = 0, h = 0;
  if (!IsPtInScreen(v, Plot(m_t)) || !icons || !icons->GetIconSize(w, h, kCursorIcon) || w <= 0 || h <= 0)
    return false;
  *box = {v.x - w / 2, v.y - h / 2, v.x - w / 2 + w - 1, v.y - h / 2 + h - 1};
  return true;
}

int CMapViewDrawer::DrawCenterMark() {
  if (!m_pState || !m_pState->m_bShowCenter) return 0;
  return DrawIcon(m_pState->m_zoomCenter.x, m_pState->m_zoomCenter.y, kCenterIcon);
}

// The map point is tested against the draw rectangle first, then its projected pixel against the
// plot. The shift for markers 3 and 4 comes after both tests, so they judge the point itself and
// not the icon's place.
int CMapViewDrawer::DrawMarkerAt(const ST_GEO_PTXY& point, int marker) {
  if (!IsPointInRect(point, m_t.GetDrawRect())) return 0;
  tagMPOINT v = MapToViewPerspective(point);
  if (!IsPtInScreen(v, Plot(m_t))) return 0;
  const int id = (3 << 16) | (marker & 0xFFFF);
  if (marker == 3 || marker == 4) {
    int w = 0, h = 0;
    CGIS_LoadForMapIcon* icons = IconLoader();
    if (icons && icons->GetIconSize(w, h, id)) v.x -= w / 2;
  }
  return DrawIcon(v.x, v.y, id);
}

// Queues an icon for DrawFrameIcons. One whose size is unknown skips the keep-out test and gets a
// box of the single point (x, y).
int CMapViewDrawer::AddFrameIcon(int x, int y, int iconId) {
  int w = 0, h = 0;
  CGIS_LoadForMapIcon* icons = IconLoader();
  const bool sized = icons && icons->GetIconSize(w, h, iconId);
  // This rectangle ends one past the icon, unlike the stored box: with w = 15 and x = 100 it runs
  // from 93 to 108, the stored one from 93 to 107.
  if ((m_nKeepOut > 0 || m_nKeepInside > 0) && sized &&
      !IsClearOfKeepOut({x - w / 2, y - h / 2, x + w - w / 2, y + h - h / 2}))
    return 0;
  ST_FRAME_ICON* icon = static_cast<ST_FRAME_ICON*>(EngineHeapAlloc(sizeof(ST_FRAME_ICON)));
  if (!icon) return 0;
  tagRECT_I box = {x, y, x, y};
  if (sized && w > 0 && h > 0) {
    // In 64 bits: positions far off the view must not wrap round.
    auto cut = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); };
    const int64_t left = static_cast<int64_t>(x) - w / 2, top = static_cast<int64_t>(y) - h / 2;
    box = {cut(left), cut(top), cut(left + w - 1), cut(top + h - 1)};
  }
  *icon = {x, y, iconId, box, 0, 0, 0};
  // The list owns the icon once it is added; if adding fails it must be freed here. It comes from
  // the engine heap because FreeIcons gives it back there.
  if (!FrameIcons().AddTail(icon)) {
    EngineHeapFree(icon);
    return 0;
  }
  return 1;
}

// Empties the list whatever the argument says; nothing is moved.
void CMapViewDrawer::ShiftFrameIcons(int /*clear*/) { FreeIcons(FrameIcons()); }

int CMapViewDrawer::GetFrameIconCount() const { return FrameIcons().GetCount(); }

// Icons are drawn in the order they were added, so a later one covers an earlier one. The list
// stays filled until ShiftFrameIcons.
void CMapViewDrawer::DrawFrameIcons() {
  const CMPtrList& list = FrameIcons();
  for (MPOSITION pos = list.GetHeadPosition(); pos;) {
    const ST_FRAME_ICON* icon = static_cast<const ST_FRAME_ICON*>(list.GetNext(pos));
    DrawIcon(icon->x, icon->y, icon->nIconId);
  }
}

CDspLayerMng* CMapViewDrawer::GetLayerRegistry() const {
  if (m_pLayers) return m_pLayers;
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<CDspLayerMng*>(control->PeekSysTool(EN_TOOL_DSPLAYER)) : nullptr;
}

void CMapViewDrawer::DrawLayersSecondPass(void* view) {
  if (CDspLayerMng* layers = GetLayerRegistry()) {
    for (int id = 0; id < kSecondPassLayers; ++id)
      if (CDspLayer* layer = layers->GetLayer(id)) layer->Draw(view);
  }
  // The stop flag is read only after the layers have drawn; when set, the frame icons are left out
  // but stay queued.
  if (m_pState && m_pState->m_bStop.load()) return;
  DrawFrameIcons();
}

}  // namespace sde
