/*
 * FrameParts.cpp — see FrameParts.h.
 */
#include "view/frame/FrameParts.h"

#include "sde/CMapView.h"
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
  if (CMLabelMng* labels = view.GetState()->m_pLabelMng) labels->Place();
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
