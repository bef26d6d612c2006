/*
 * FrameParts.cpp — see FrameParts.h.
 */
#include "view/frame/FrameParts.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "sde/CAutoViewMutex.h"
#include "sde/CDspLayer.h"
#include "sde/CDspLayerMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CScaleBar.h"
#include "sde/CSdeFont.h"
#include "view/datalayers/LayerDrawing.h"
#include "view/labels2/CMLabelMng.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CTerrainLayer.h"

namespace sde {

CMLabelMng* GetViewLabelMng(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (!s->m_pLabelMng) s->m_pLabelMng = new CMLabelMng;
  return s->m_pLabelMng;
}

CMLabelTileGrid* GetViewLabelTileGrid(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (!s->m_pLabelTileGrid) s->m_pLabelTileGrid = new CMLabelTileGrid;
  return s->m_pLabelTileGrid;
}

/* ---- Labels -------------------------------------------------------------- */

void CFrameLabels::Attach(CMapView& view) {
  if (CMLabelMng* labels = GetViewLabelMng(view)) labels->Attach(&view);
}

void CFrameLabels::ClearAll(CMapView& view) {
  if (CMLabelMng* labels = view.GetState()->m_pLabelMng) labels->ClearAll();
}

void CFrameLabels::ClearOverlay(CMapView& view) {
  if (CMLabelMng* labels = view.GetState()->m_pLabelMng) labels->ClearOverlay();
}

namespace {

/* The box a character of a line label inks: the middle half of its square. */
tagRECT_I CharacterBox(const tagRECT_I& square) {
  const int s = (square.right - square.left) / 2;
  return {square.left + s / 2, square.top + s / 2, square.left + s / 2 + s, square.top + s / 2 + s};
}

bool MeetsAny(const tagRECT_I& r, const std::vector<tagRECT_I>& boxes) {
  for (const tagRECT_I& b : boxes)
    if (!(r.right < b.left || b.right < r.left || r.bottom < b.top || b.bottom < r.top)) return true;
  return false;
}

}  // namespace

bool StreetNamesShow(CMapView& view) {
  CDspLayerMng* registry = view.GetDrawer()->GetLayerRegistry();
  const int level = view.GetCurSLevel();
  if (!registry || level < 0 || level > 255) return false;
  for (int id = EN_DSPMAP_A11; id <= EN_DSPMAP_A4; ++id) {
    CDspLayer* layer = registry->GetLayer(id);
    CMPtrList* list = layer ? layer->GetDrawList() : nullptr;
    for (MPOSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
      const CDspStyleEntry* entry = static_cast<const CDspStyleEntry*>(list->GetNext(pos));
      const CDspLayerStyle* style = entry ? entry->GetStyle() : nullptr;
      // Motorways down to service roads: waterways and trails are not streets.
      if (style && style->GetLayerId() >= 4 && style->GetLayerId() <= 9 &&
          style->InALevel(static_cast<unsigned char>(level)))
        return true;
    }
  }
  return false;
}

void CFrameLabels::Place(CMapView& view) {
  CMapViewState* s = view.GetState();
  CMLabelMng* labels = s->m_pLabelMng;
  if (!labels) return;
  // The data and user layers' names keep off the compass and the scale bar,
  // and off the base map's names and icons of the last full redraw, which
  // this frame draws too: no text is written over another.  A user's point
  // whose name finds no such place goes over the base map's names instead,
  // which are then not drawn; where no street names show, over towns and
  // summits only where nothing else is left.
  // The cursor too: no name is crossed by it, while a symbol it points at
  // stays drawn.
  tagRECT_I overlays[3];
  int n = FrameOverlayBoxes(view, overlays);
  if (view.GetCursorBox(&overlays[n])) ++n;
  labels->SetKeepOut(overlays, n);
  // The screen's own parts over the view (a title bar, a header, data
  // cells, a marker) and the frame's cursor tip hide what lies under them:
  // the user's symbols, their names and the lines' labels keep off them.
  {
    CAutoViewMutex lock(&view);
    std::vector<tagRECT_I> covered(s->m_covered, s->m_covered + s->m_nCovered);
    covered.insert(covered.end(), s->m_overlayCovered, s->m_overlayCovered + s->m_nOverlayCovered);
    labels->SetCovered(covered.data(), static_cast<int>(covered.size()));
  }
  const bool streets = StreetNamesShow(view);
  std::vector<tagRECT_I> soft, firm;
  auto add = [&](const tagRECT_I& box, int rank) {
    (!streets && rank >= kLabelRankSummit ? firm : soft).push_back(box);
  };
  for (const CMPtrList* list : {&s->m_pointLabels, &s->m_lineLabels}) {
    for (MPOSITION pos = list->GetHeadPosition(); pos;) {
      const ST_VIEW_LABEL* l = static_cast<const ST_VIEW_LABEL*>(list->GetNext(pos));
      for (int i = 0; l && l->rects && i < l->count; ++i) add(l->rects[i], l->rank);
    }
  }
  for (MPOSITION pos = s->m_frameIcons.GetHeadPosition(); pos;) {
    const ST_FRAME_ICON* icon = static_cast<const ST_FRAME_ICON*>(s->m_frameIcons.GetNext(pos));
    if (icon) add(icon->box, icon->rank);
  }
  labels->SetBaseBoxes(soft.data(), static_cast<int>(soft.size()), firm.data(), static_cast<int>(firm.size()));
  labels->Place();

  // A base-map name over a user's symbol or its name is not drawn this
  // frame (the names are placed again on every frame, so it comes back
  // once the symbol has moved off).
  const std::vector<tagRECT_I>& symbols = labels->GetSymbolBoxes();
  for (MPOSITION pos = s->m_pointLabels.GetHeadPosition(); pos;) {
    ST_VIEW_LABEL* l = static_cast<ST_VIEW_LABEL*>(s->m_pointLabels.GetNext(pos));
    if (l) l->hidden = l->rects && l->count > 0 && MeetsAny(l->rects[0], symbols) ? 1 : 0;
  }
  for (MPOSITION pos = s->m_lineLabels.GetHeadPosition(); pos;) {
    ST_VIEW_LABEL* l = static_cast<ST_VIEW_LABEL*>(s->m_lineLabels.GetNext(pos));
    if (!l) continue;
    l->hidden = 0;
    for (int i = 0; l->rects && i < l->count && !l->hidden; ++i)
      if (MeetsAny(CharacterBox(l->rects[i]), symbols)) l->hidden = 1;
  }
}

int FrameOverlayBoxes(const CMapView& view, tagRECT_I boxes[2]) {
  const CMapViewState* s = view.GetState();
  int n = 0;
  if (!s) return 0;
  if (s->m_bShowCompass) {
    const tagMPOINT p = s->m_compassPos;
    boxes[n++] = {p.x, p.y, p.x + 42, p.y + 42};
  }
  if (s->m_bShowScale) {
    // The bar spans its length under its text, which is centred over it
    // and may be wider; the halo adds two pixels round both.
    CScaleBar bar;
    const int metric = s->m_nDisFormat == 2 ? CScaleBar::kNautical : s->m_nDisFormat == 0 ? CScaleBar::kMetric : 0;
    wchar_t text[48];
    CScaleBar::FormatText(static_cast<float>(view.GetGroundDisFromPixel(bar.GetLength())), metric, text, 48);
    CSdeFont::SetEvent(1);
    int oldW = 0, oldH = 0;
    CSdeFont::GetFontSize(oldW, oldH);
    CSdeFont::SetFontSize(bar.GetFontSize(), bar.GetFontSize());
    const int width = CSdeFont::GetTextWidth(text, static_cast<int>(std::wcslen(text)));
    if (oldW > 0 && oldH > 0) CSdeFont::SetFontSize(oldW, oldH);
    CSdeFont::SetEvent(0);
    const int len = bar.GetLength(), half = std::max(len, width) / 2 + 3;
    const tagMPOINT p = s->m_scalePos;
    boxes[n++] = {p.x + len / 2 - half, p.y - 2 - bar.GetFontSize() / 2 - 3, p.x + len / 2 + half, p.y + 11};
  }
  return n;
}

void CFrameLabels::DrawIcons(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (s->m_pLabelMng && s->m_pCurTarget) s->m_pLabelMng->DrawIcons(s->m_pCurTarget);
}

void CFrameLabels::DrawTexts(CMapView& view) {
  CMapViewState* s = view.GetState();
  if (s->m_pLabelMng && s->m_pCurTarget) s->m_pLabelMng->DrawTexts(s->m_pCurTarget);
}

/* ---- Tile texts ---------------------------------------------------------- */

void CFrameLabelTiles::ClearAll(CMapView& view) {
  CMapViewState* s = view.GetState();
  CMLabelTileGrid* grid = GetViewLabelTileGrid(view);
  if (!grid) return;
  // The tiles cover the target the layers draw into; Resize keeps them
  // while the size stays.
  if (s->m_pCurTarget) grid->Resize(s->m_pCurTarget->width, s->m_pCurTarget->height);
  grid->ClearAll();
}

void CFrameLabelTiles::DrawAll(CMapView& view, int mapAngle) {
  CMapViewState* s = view.GetState();
  if (s->m_pLabelTileGrid && s->m_pCurTarget) s->m_pLabelTileGrid->DrawAll(s->m_pCurTarget, mapAngle);
}

/* ---- Layers -------------------------------------------------------------- */

int CFrameLayerDrawers::DrawDataLayer(CMapView& view, CMDataLayer* layer) { return sde::DrawDataLayer(&view, layer); }

int CFrameLayerDrawers::DrawUserLayer(CMapView& view, CGIS_MapLayer* layer) { return sde::DrawUserLayer(&view, layer); }

int CFrameLayerDrawers::GetTerrainItemCount(CDspLayer& terrain) { return sde::GetTerrainItemCount(terrain); }

void* CFrameLayerDrawers::GetTerrainItem(CDspLayer& terrain, int index, int* z) {
  return sde::GetTerrainItem(terrain, index, z);
}

int CFrameLayerDrawers::DrawTerrainItem(CMapView& view, CDspLayer& terrain, void* item) {
  return sde::DrawTerrainItem(view, terrain, item);
}

}  // namespace sde
