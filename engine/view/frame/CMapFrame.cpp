/*
 * CMapFrame.cpp — see CMapFrame.h.
 */
#include "view/frame/CMapFrame.h"

#include <algorithm>
#include <cstring>

#include "sde/CAutoViewMutex.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMDataLayer.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSDEControler.h"
#include "sde/CScaleBar.h"
#include "view/cursor/CCursorSelection.h"
#include "view/frame/FrameParts.h"
#include "view/guide/GuideOverlays.h"
#include "view/route/RouteOverlays.h"
#include "view/state/CMapViewState.h"

namespace sde {

namespace {

// The engine's parts; no state, so the pointers below are constant
// initialised and valid before any static constructor draws.
CFrameLabels s_labels;
CFrameLabelTiles s_tiles;
CFrameLayerDrawers s_layers;
ST_FRAME_PARTS s_parts = {&s_labels, &s_tiles, &s_layers, nullptr};
CMDataLayerMng* s_dataLayers = nullptr;
/* Pixels a label or icon keeps from the frame's edge. */
constexpr int kLabelEdge = 2;

CFrameOverlays& BuiltInOverlays() {
  static CFrameOverlays overlays;
  return overlays;
}

CMDataLayerMng* DataLayers() {
  if (s_dataLayers) return s_dataLayers;
  CSDEControler* control = CSDEControler::GetSDEControl();
  // Checked cast: another tool may stand in slot 5 (a registered factory).
  CMapDataMng* data = control ? dynamic_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
  return data ? data->GetDataLayerMng() : nullptr;
}

bool Stopped(const CMapViewState* s) { return s->m_bStop.load() != 0; }
bool Flat(const CMapViewState* s) { return s->m_viewMode != EN_VIEW_PERSPECTIVE; }

bool SameLayout(const tagUIDRAW& a, const tagUIDRAW& b) {
  return a.pixels && b.pixels && a.width == b.width && a.height == b.height && a.bpp == b.bpp && a.pitch == b.pitch;
}

size_t PictureBytes(const tagUIDRAW& p) {
  const long pitch = p.pitch < 0 ? -static_cast<long>(p.pitch) : p.pitch;
  return static_cast<size_t>(pitch) * static_cast<size_t>(p.height);
}

/* The vehicle and real-position icons are drawn where the point maps
 * inside the view (through the perspective mapping). */
bool MapsInside(CMapViewDrawer* d, const ST_GEO_PTXY& point, tagMPOINT* out) {
  if (point.x == CMapViewState::kNoPoint || point.y == CMapViewState::kNoPoint) return false;
  return d->MapToViewOnScreen(point, out) == 1;
}

void DrawVehicleIcons(CMapView& view, IFrameOverlays& ov, bool realPosition) {
  CMapViewState* s = view.GetState();
  CMapViewDrawer* d = view.GetDrawer();
  tagMPOINT at = {0, 0};
  if (MapsInside(d, s->m_curPtDraw, &at)) ov.DrawVehicle(view, at.x, at.y);
  if (realPosition && MapsInside(d, s->m_realPt, &at)) ov.DrawRealPosition(view, at.x, at.y);
}

}  // namespace

ST_FRAME_PARTS SetFrameParts(const ST_FRAME_PARTS& parts) {
  const ST_FRAME_PARTS before = s_parts;
  s_parts = parts;
  return before;
}

ST_FRAME_PARTS GetFrameParts() { return s_parts; }

ST_FRAME_PARTS GetBuiltInFrameParts() { return {&s_labels, &s_tiles, &s_layers, nullptr}; }

void SetFrameDataLayers(CMDataLayerMng* layers) { s_dataLayers = layers; }

namespace {

/* Among equal z values, the place in the list: the list is drawn from its
 * end, so the user layers (rank 0) come last, above the data layers, the
 * terrain and the base map.  Otherwise a user layer left at z 0, as most
 * are, lay under the base map's areas and roads and showed only where the
 * map had none. */
int TieRank(int kind) {
  switch (kind) {
    case EN_FRAME_USERLAYER:
      return 0;
    case EN_FRAME_DATALAYER:
      return 1;
    case EN_FRAME_TERRAIN:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

void SortFrameLayers(std::vector<ST_FRAME_LAYER>& list) {
  std::stable_sort(list.begin(), list.end(), [](const ST_FRAME_LAYER& a, const ST_FRAME_LAYER& b) {
    return a.z > b.z || (a.z == b.z && TieRank(a.kind) < TieRank(b.kind));
  });
}

CMapFrame& GetMapFramePipeline() {
  static CMapFrame frame;
  return frame;
}

/* ---- Built-in overlays ------------------------------------------------ */

void CFrameOverlays::SelectAtCursor(CMapView& view, const ST_GEO_PTXY& cursor) {
  if (CCursorSelection* sel = GetCursorSelection(view)) sel->Select(view, cursor.x, cursor.y);
}

void CFrameOverlays::DrawLabelLists(CMapView& view) { view.GetDrawer()->DrawLabels(); }

void CFrameOverlays::DrawScaleBar(CMapView& view) {
  CMapViewState* s = view.GetState();
  CScaleBar bar;
  // The view's distance format: 0 metric, 1 feet and miles, 2 nautical.
  bar.SetMetric(s->m_nDisFormat == 2 ? CScaleBar::kNautical : s->m_nDisFormat == 0 ? CScaleBar::kMetric : 0);
  bar.Draw(view, s->m_pCurTarget, s->m_scalePos, s->m_bDay);
}

void CFrameOverlays::DrawCompass(CMapView& view) { view.GetDrawer()->DrawCompass(); }
void CFrameOverlays::DrawCursorIcon(CMapView& view) { view.GetDrawer()->DrawCursor(); }
void CFrameOverlays::DrawCentreIcon(CMapView& view) { view.GetDrawer()->DrawCenterMark(); }
void CFrameOverlays::DrawRoute(CMapView& view) { DrawRouteLayer(view); }
void CFrameOverlays::DrawRouteGuideMarkers(CMapView& view) { sde::DrawRouteGuideMarkers(view); }
void CFrameOverlays::DrawFocusRoad(CMapView& view) { sde::DrawFocusRoad(view); }
void CFrameOverlays::DrawExitNumbers(CMapView& view) { sde::DrawExitNumbers(view); }
void CFrameOverlays::DrawCursorTip(CMapView& view) { sde::DrawCursorTip(view); }

int CFrameOverlays::CoveredParts(CMapView& view, tagRECT_I* boxes, int max) {
  CMapViewState* s = view.GetState();
  return max > 0 && Flat(s) && s->m_bShowTip && CursorTipBox(view, boxes) ? 1 : 0;
}
void CFrameOverlays::DrawGrid(CMapView& view) { sde::DrawGrid(view); }
void CFrameOverlays::DrawNavToDestLine(CMapView& view) { sde::DrawNavToDestLine(view); }
void CFrameOverlays::DrawCentreGuideLine(CMapView& view) { CGuideLine(view).Draw(); }

/* ---- Full frame --------------------------------------------------------- */

void CMapFrame::DrawFull(CMapView& view, tagUIDRAW* target, int redrawAll) {
  CMapViewState* s = view.GetState();
  const ST_FRAME_PARTS parts = s_parts;
  IFrameOverlays& ov = parts.overlays ? *parts.overlays : BuiltInOverlays();
  if (parts.labels) parts.labels->Attach(view);

  if (redrawAll) {
    Redraw(view, target, parts, ov);
  } else if (target != &s->m_basePicture && SameLayout(*target, s->m_basePicture)) {
    std::memcpy(target->pixels, s->m_basePicture.pixels, PictureBytes(*target));
  }

  // What lies under the cursor, and so its tip, is known before the
  // labels are placed: they keep off the tip, drawn over them.
  const bool flat = Flat(s);
  if (s->m_bFindCursor && flat) ov.SelectAtCursor(view, s->m_cursorMapPt);
  s->m_nOverlayCovered = ov.CoveredParts(view, s->m_overlayCovered, CMapViewState::kMaxOverlayCovered);

  // Labels are placed again on every frame from what the last full
  // redraw collected.
  if (parts.labels) {
    parts.labels->ClearOverlay(view);
    parts.labels->Place(view);
    parts.labels->DrawIcons(view);
  }
  if (!Stopped(s)) ov.DrawRouteGuideMarkers(view);
  if (!Stopped(s)) ov.DrawLabelLists(view);
  if (parts.labels) parts.labels->DrawTexts(view);

  if (s->m_bShowFocusRoute && flat) ov.DrawFocusRoad(view);
  if (!Stopped(s)) ov.DrawExitNumbers(view);
  if (s->m_bShowTip && flat) ov.DrawCursorTip(view);
  if (!Stopped(s)) ov.DrawGrid(view);
  if (!Stopped(s)) ov.DrawNavToDestLine(view);
  DrawVehicleIcons(view, ov, true);
  if (s->m_bShowScale) ov.DrawScaleBar(view);
  if (s->m_bShowCompass) ov.DrawCompass(view);
  if (flat) {
    ov.DrawCursorIcon(view);
    ov.DrawCentreGuideLine(view);
    ov.DrawCentreIcon(view);
  }
}

void CMapFrame::Redraw(CMapView& view, tagUIDRAW* target, const ST_FRAME_PARTS& parts, IFrameOverlays& ov) {
  CMapViewState* s = view.GetState();
  CMapViewDrawer* d = view.GetDrawer();
  if (parts.labels) parts.labels->ClearAll(view);

  const CDspLoadRequest request = {s->m_drawRect, s->m_nScaleLevel, s->m_viewMode};
  CDspLayerMng* registry = d->GetLayerRegistry();
  const int baseVisible = CMapView::GetVisible() && view.GetBaseMapVisible();
  if (registry) {
    if (baseVisible) {
      if (!registry->LoadLayers(request)) registry->ReleaseLayerData();
    } else {
      registry->ReleaseLayerData();
      registry->LoadTerrainOnly(request);
    }
    registry->LoadDataLayers(request);
  }

  if (!d->ClearTarget(target)) CMapViewDrawer::FillTarget(target, CGIS_LoadForViewConfig::kDefaultBkColor);
  d->FreePointLabels();
  d->FreeLineLabels();
  d->ShiftFrameIcons(1);
  if (parts.tiles) parts.tiles->ClearAll(view);

  CDspLayer* user = registry ? registry->GetLayer(EN_DSPMAP_USER) : nullptr;
  if (user) {
    EnSysErrorCode error = EN_ERR_NONE;
    user->Load(request, error);
  }
  CDspLayer* terrain = registry ? registry->GetLayer(EN_DSPMAP_TERRAIN) : nullptr;

  // The layer list, in build order: terrain, base map, data layers, user
  // layers; among equal z values the sort puts them in a fixed order of
  // kinds (user layers drawn last) and keeps the build order within a kind,
  // so a frame never flickers between two orders.
  std::vector<ST_FRAME_LAYER> list;
  if (terrain && parts.layers) {
    const int n = parts.layers->GetTerrainItemCount(*terrain);
    for (int i = 0; i < n; ++i) {
      int z = 0;
      if (void* item = parts.layers->GetTerrainItem(*terrain, i, &z)) list.push_back({z, EN_FRAME_TERRAIN, item});
    }
  }
  if (baseVisible) list.push_back({CMapView::GetZValue(), EN_FRAME_BASEMAP, nullptr});
  if (CMDataLayerMng* data = DataLayers()) {
    for (int i = data->GetLayerCount() - 1; i >= 0; --i) {
      CMDataLayer* layer = data->GetLayerFromIndex(i);
      if (layer && layer->GetVisible()) list.push_back({layer->GetZValue(), EN_FRAME_DATALAYER, layer});
    }
  }
  if (user) {
    CMPtrList* chosen = user->GetDrawList();
    for (MPOSITION pos = chosen->GetHeadPosition(); pos;) {
      CGIS_MapLayer* layer = static_cast<CGIS_MapLayer*>(chosen->GetNext(pos));
      list.push_back({layer->GetZValue(), EN_FRAME_USERLAYER, layer});
    }
  }
  SortFrameLayers(list);

  // Names and icons the layers add keep off the compass, the scale bar and
  // the edge, which would hide or cut them.
  tagRECT_I overlays[2];
  d->SetLabelKeepOut(overlays, FrameOverlayBoxes(view, overlays), kLabelEdge);
  // Road names keep off the parts the screen covers (its header, cells,
  // the vehicle marker it paints), which would hide letters of them.
  {
    CAutoViewMutex lock(&view);
    d->SetLineLabelCovered(s->m_covered, s->m_nCovered);
  }

  // Every drawer tests the stop flag itself; the loop does not.
  const bool flat = Flat(s);
  for (size_t i = list.size(); i-- > 0;) {
    const ST_FRAME_LAYER& entry = list[i];
    switch (entry.kind) {
      case EN_FRAME_BASEMAP:
        d->DrawLayersSecondPass(&view);
        break;
      case EN_FRAME_DATALAYER:
        if (parts.layers) parts.layers->DrawDataLayer(view, static_cast<CMDataLayer*>(entry.object));
        break;
      case EN_FRAME_USERLAYER:
        if (parts.layers) parts.layers->DrawUserLayer(view, static_cast<CGIS_MapLayer*>(entry.object));
        break;
      case EN_FRAME_TERRAIN:
        if (flat && parts.layers && terrain) parts.layers->DrawTerrainItem(view, *terrain, entry.object);
        break;
      default:
        break;
    }
  }

  d->SetLabelKeepOut(nullptr, 0, 0);
  d->SetLineLabelCovered(nullptr, 0);

  if (flat && parts.tiles) parts.tiles->DrawAll(view, s->m_nMapAngleDraw);
  if (!Stopped(s)) ov.DrawRoute(view);
  if (target != &s->m_basePicture && SameLayout(*target, s->m_basePicture))
    std::memcpy(s->m_basePicture.pixels, target->pixels, PictureBytes(*target));
}

/* ---- Quick frame, previews ---------------------------------------------- */

void CMapFrame::DrawQuick(CMapView& view, tagUIDRAW*) {
  CMapViewState* s = view.GetState();
  IFrameOverlays& ov = s_parts.overlays ? *s_parts.overlays : BuiltInOverlays();
  const bool flat = Flat(s);
  if (!Stopped(s)) ov.DrawRoute(view);
  if (flat) ov.DrawCentreGuideLine(view);
  if (s->m_bShowCompass) ov.DrawCompass(view);
  if (s->m_bShowScale) ov.DrawScaleBar(view);
  if (flat) {
    ov.DrawCursorIcon(view);
    ov.DrawCentreIcon(view);
  }
  if (!Stopped(s)) ov.DrawNavToDestLine(view);
  DrawVehicleIcons(view, ov, false);
}

void CMapFrame::DrawPreview(CMapView& view, tagUIDRAW* target, int drawCursor, int drawCentre) {
  IFrameOverlays& ov = s_parts.overlays ? *s_parts.overlays : BuiltInOverlays();
  if (CDspLayerMng* registry = view.GetDrawer()->GetLayerRegistry()) {
    for (int id = EN_DSPMAP_A11; id <= EN_DSPMAP_A4; ++id)
      if (CDspLayer* layer = registry->GetLayer(id)) layer->DrawSecond(&view);
  }
  if (drawCursor) ov.DrawCursorIcon(view);
  if (drawCentre) {
    ov.DrawCentreIcon(view);
    ov.DrawCentreGuideLine(view);
  }
  DrawScaleAndCompass(view, target);
}

void CMapFrame::DrawScaleAndCompass(CMapView& view, tagUIDRAW* target) {
  CMapViewState* s = view.GetState();
  IFrameOverlays& ov = s_parts.overlays ? *s_parts.overlays : BuiltInOverlays();
  // The pen-drag preview calls this outside a frame: draw into the given
  // picture for the time of the call.
  tagUIDRAW* before = s->m_pCurTarget;
  s->m_pCurTarget = target;
  if (s->m_bShowScale) ov.DrawScaleBar(view);
  if (s->m_bShowCompass) ov.DrawCompass(view);
  s->m_pCurTarget = before;
}

}  // namespace sde
