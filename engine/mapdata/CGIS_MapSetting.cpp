/*
 * CGIS_MapSetting.cpp — see sde/CGIS_MapSetting.h.
 */
#include "sde/CGIS_MapSetting.h"

#include <cstring>

#include "sde/CDspLayerMng.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace sde {

namespace {

// Upper limit on the bytes SetWidth copies into a pen's byWidth.
const int kMaxWidths = 50;

// The cast holds only if the factory registered for EN_LOADER_VIEWCONFIG makes a
// CGIS_LoadForViewConfig, since nothing checks the type at run time. The result is null without an
// owner, a container or a loader.
CGIS_LoadForViewConfig* StyleLoader(CMapDataMng* owner) {
  IGIS_MapContainer* container = owner ? owner->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForViewConfig*>(container->GetLoader(EN_LOADER_VIEWCONFIG)) : nullptr;
}

}  // namespace

CGIS_MapSetting::CGIS_MapSetting(CSDEControler* controller, CMapDataMng* owner)
    : m_pControl(controller), m_pOwner(owner) {}

// Asks the controller afresh on each call, so no pointer to the registry is kept here. Callers
// must expect null.
CDspLayerMng* CGIS_MapSetting::Registry() const {
  return m_pControl ? static_cast<CDspLayerMng*>(m_pControl->GetSysTool(EN_TOOL_DSPLAYER)) : nullptr;
}

// Does nothing when the id is out of range or a layer with that id is already registered, so
// repeated calls keep the existing layer and its styles.
void CGIS_MapSetting::SetDspMap(int dspMap) {
  CDspLayerMng* registry = Registry();
  if (!registry || dspMap < 0 || dspMap >= EN_DSPMAP_COUNT || registry->GetLayer(dspMap)) return;
  CDspLayer* layer = CreateDspLayer(dspMap);
  // When the registry refuses the layer, ownership remains here and the layer has to be deleted.
  if (layer && !registry->AddLayer(layer)) delete layer;
}

// Walks from registry to layer to style entry to style and gives null at the first missing link.
// The setters below rely on this and quietly ignore an unknown map or layer id.
CDspLayerStyle* CGIS_MapSetting::GetLayerStyle(int dspMap, int layerId) {
  CDspLayerMng* registry = Registry();
  CDspLayer* layer = registry ? registry->GetLayer(dspMap) : nullptr;
  CDspStyleEntry* entry = layer ? layer->FindStyleEntry(layerId) : nullptr;
  return entry ? entry->GetStyle() : nullptr;
}

// This overload sets one start and end for all data levels, while the one taking dataLevel changes
// a single level.
void CGIS_MapSetting::SetShowGLevel(int dspMap, int layerId, unsigned char start, unsigned char end) {
  if (CDspLayerStyle* style = GetLayerStyle(dspMap, layerId)) {
    style->SetGStartAll(start);
    style->SetGEndAll(end);
  }
}

void CGIS_MapSetting::SetShowALevel(int dspMap, int layerId, unsigned char start, unsigned char end) {
  if (CDspLayerStyle* style = GetLayerStyle(dspMap, layerId)) {
    style->SetAStartAll(start);
    style->SetAEndAll(end);
  }
}

void CGIS_MapSetting::SetShowGLevel(int dspMap, int layerId, int dataLevel, unsigned char start, unsigned char end) {
  if (CDspLayerStyle* style = GetLayerStyle(dspMap, layerId)) style->SetGLevelAt(dataLevel, start, end);
}

void CGIS_MapSetting::SetShowALevel(int dspMap, int layerId, int dataLevel, unsigned char start, unsigned char end) {
  if (CDspLayerStyle* style = GetLayerStyle(dspMap, layerId)) style->SetALevelAt(dataLevel, start, end);
}

void CGIS_MapSetting::SetDrawTool(int dspMap, int layerId, const ST_GEO_PEN& pen, const ST_GEO_BRUSH& brush,
                                  const ST_GEO_FONT& font) {
  if (CDspLayerStyle* style = GetLayerStyle(dspMap, layerId)) {
    style->SetTool(pen);
    style->SetBrush(brush);
    style->SetFont(font);
  }
}

// Copies at most kMaxWidths bytes: a count of 60 copies 50, and a count of 8 replaces the first 8
// and leaves the rest as they were.
void CGIS_MapSetting::SetWidth(int dspMap, int layerId, unsigned char count, const unsigned char* widths) {
  CDspLayerStyle* style = GetLayerStyle(dspMap, layerId);
  if (!style || !widths) return;
  std::memcpy(style->GetPen().byWidth, widths, count < kMaxWidths ? count : kMaxWidths);
}

// Returns a pointer into the style's own pen, not a copy, so writing through it changes the style.
// When the style is not found the result is null and count is left untouched, so test the pointer
// before using count.
unsigned char* CGIS_MapSetting::GetWidth(int dspMap, int layerId, unsigned char& count) {
  CDspLayerStyle* style = GetLayerStyle(dspMap, layerId);
  if (!style) return nullptr;
  count = style->GetPen().byScaleCount;
  return style->GetPen().byWidth;
}

// Reaches only the layers registered at the time of the call. A layer that SetDspMap adds later
// does not receive the flag from here.
void CGIS_MapSetting::SetPyMap(int flag) {
  CDspLayerMng* registry = Registry();
  if (!registry) return;
  for (int id = 0; id < EN_DSPMAP_COUNT; ++id)
    if (CDspLayer* layer = registry->GetLayer(id)) layer->SetPyMap(flag);
}

// Reads a single layer as the representative, because SetPyMap gives all registered layers the
// same flag. Without that layer the answer is 0.
int CGIS_MapSetting::GetPyMap() {
  CDspLayerMng* registry = Registry();
  CDspLayer* layer = registry ? registry->GetLayer(EN_DSPMAP_A11) : nullptr;
  return layer ? layer->GetPyMap() : 0;
}

// Scale and background colour go to the view-config loader, not to a layer style. If no such
// loader can be had, the values are dropped.
void CGIS_MapSetting::SetMapScale(unsigned char count, const float* values) {
  if (CGIS_LoadForViewConfig* loader = StyleLoader(m_pOwner)) loader->SetMapScale(count, values);
}

void CGIS_MapSetting::SetBackColor(unsigned long colour) {
  if (CGIS_LoadForViewConfig* loader = StyleLoader(m_pOwner)) loader->SetBkColor(colour);
}

}  // namespace sde
