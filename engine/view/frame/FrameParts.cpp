/*
 * FrameParts.cpp — see FrameParts.h.
 */
#include "view/frame/FrameParts.h"

#include <algorithm>
#include <cwchar>
#include <vector>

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

void CFrameLabels::Place(CMapView& view) {
  const CMapViewState* s = view.GetState();
  CMLabelMng* labels = s->m_pLabelMng;
  if (!labels) return;
  // The data and user layers' names keep off the compass and the scale bar,
  // and off the base map's names and icons of the last full redraw, which
  // this frame draws too: no text is written over another.
  std::vector<tagRECT_I> boxes(2);
  boxes.resize(static_cast<size_t>(FrameOverlayBoxes(view, boxes.data())));
  for (const CMPtrList* list : {&s->m_pointLabels, &s->m_lineLabels}) {
    for (MPOSITION pos = list->GetHeadPosition(); pos;) {
      const ST_VIEW_LABEL* l = static_cast<const ST_VIEW_LABEL*>(list->GetNext(pos));
      for (int i = 0; l && l->rects && i < l->count; ++i) boxes.push_back(l->rects[i]);
    }
  }
  for (MPOSITION pos = s->m_frameIcons.GetHeadPosition(); pos;) {
    const ST_FRAME_ICON* icon = static_cast<const ST_FRAME_ICON*>(s->m_frameIcons.GetNext(pos));
    if (icon) boxes.push_back(icon->box);
  }
  labels->SetKeepOut(boxes.data(), static_cast<int>(boxes.size()));
  labels->Place();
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
