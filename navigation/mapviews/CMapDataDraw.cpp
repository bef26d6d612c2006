/*
 * CMapDataDraw.cpp — see CMapDataDraw.h.
 */
#include "CMapDataDraw.h"

#include <utility>
#include <vector>

#include "CBrowMapView.h"
#include "CNaviMapView.h"
#include "mapviews/MapViewShared.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"

namespace {

// Shows single lines and points on top of the map views, each drawer through a temporary layer of
// its own in one shared overlay map. The data objects build and own an engine feature; Begin puts
// it on the drawer's layer and registers the layer with the view, and End takes all of that back.
// A file-wide registry holds the map's id and the layers now drawing, and map and layers draw
// their ids from the same counter. Every drawing that was begun has to be ended, which the
// drawer's destructor does if the caller has not.
const int kFirstId = 2010;
const int kIdModulus = 2147483647;

/* The temporary layers of the drawers now drawing, and the overlay map. */
struct OverlayRegistry {
  int mapId = 0;
  std::vector<std::pair<int, sde::CGIS_MapLayer*>> layers;
  ~OverlayRegistry() {
    // The overlay map goes with the library, when the engine still runs.
    sde::CSDEControler* control = mapId ? sde::CSDEControler::GetSDEControl() : nullptr;
    auto* mapData = control ? static_cast<sde::CMapDataMng*>(control->PeekSysTool(sde::EN_TOOL_MAPDATA)) : nullptr;
    if (mapData && mapData->GetMapManager()) mapData->GetMapManager()->DeleteMap(mapId);
  }
};

// Built on the first call, so it does not depend on the order in which static objects of different
// files are set up.
OverlayRegistry& Registry() {
  static OverlayRegistry registry;
  return registry;
}

int g_nextId = kFirstId;

// Counts up before handing out, so the first id is 2011. When the next value would be 2147483647,
// or 0, it starts over at 2010; thus the addition cannot overflow from there, and 0 stays free to
// mean that no map exists yet.
int NewId() {
  int next = g_nextId + 1;
  if (next % kIdModulus == 0) next = kFirstId;
  g_nextId = next;
  return next;
}

sde::CGIS_MapManager* MapManager() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  auto* mapData = control ? static_cast<sde::CMapDataMng*>(control->GetSysTool(sde::EN_TOOL_MAPDATA)) : nullptr;
  return mapData ? mapData->GetMapManager() : nullptr;
}

/* The overlay map, made on first need. */
sde::CGIS_GeoMap* OverlayMap() {
  sde::CGIS_MapManager* manager = MapManager();
  if (!manager) return nullptr;
  OverlayRegistry& registry = Registry();
  // If the manager no longer knows the map, it is made again under the same id. The id is also
  // kept when CreateMap fails, so the next call simply tries again.
  if (registry.mapId) {
    if (sde::CGIS_GeoMap* map = manager->GetMap(registry.mapId)) return map;
  } else {
    registry.mapId = NewId();
  }
  return manager->CreateMap(registry.mapId);
}

sde::CGIS_MapLayer* FindLayer(int id) {
  for (auto& entry : Registry().layers)
    if (entry.first == id) return entry.second;
  return nullptr;
}

}  // namespace

// ---- Overlay features

CMapDataLine::CMapDataLine() { m_pFea = new sde::CGIS_BaseFeaLine; }
// The feature belongs to this object, although Begin hands the same pointer to a layer; end the
// drawing before destroying it.
CMapDataLine::~CMapDataLine() { delete m_pFea; }

void CMapDataLine::SetName(const wchar_t* name) { m_pFea->SetName(name); }
void CMapDataLine::SetDescribe(const wchar_t* text) { m_pFea->SetDescribe(text); }

void CMapDataLine::SetPointList(const sde::ST_GEO_PTXY* points, int count) {
  // The cast relies on the constructor having made a line feature.
  static_cast<sde::CGIS_BaseFeaLine*>(m_pFea)->SetPointList(points, count);
}

void CMapDataLine::SetViewSet(const sde::tagFEAVIEWSET* viewSet) {
  static_cast<sde::CGIS_BaseFeaLine*>(m_pFea)->SetViewSet(viewSet);
}

CMapDataPoint::CMapDataPoint() { m_pFea = new sde::CGIS_BaseFeaPoint; }
CMapDataPoint::~CMapDataPoint() { delete m_pFea; }

void CMapDataPoint::SetName(const wchar_t* name) { m_pFea->SetName(name); }

void CMapDataPoint::AddFocusPoi(sde::ST_FOCUS_PT focus) {
  auto* point = static_cast<sde::CGIS_BaseFeaPoint*>(m_pFea);
  point->SetDescribe(nullptr);
  const sde::ST_GEO_FONT font = {0x804000, 0xFFFFFF, 20, 0x20};
  point->SetFont(&font);
  point->SetIcon(focus.nIcon);
  // Ends the name even if it fills the whole array, at the cost of its last character. The focus
  // came by value, so the caller's record is unchanged.
  focus.szName[sizeof focus.szName / sizeof focus.szName[0] - 1] = 0;
  point->SetName(focus.szName);
  point->SetPoint(focus.pt);
  point->SetPoiOutType(1);
}

// ---- Drawer

CMapDataDraw::~CMapDataDraw() {
  // Left drawing, the layer would stay locked and registered for good.
  if (m_nLayerID != -1) End(nullptr);
}

// A null view is passed on as a null engine view; for the end calls, End then looks for another
// one itself.
void CMapDataDraw::BeginDraw(CBrowMapView* view) { Begin(view ? view->GetMapView() : nullptr); }
void CMapDataDraw::BeginDrawNaviMapView(CNaviMapView* view) { Begin(view ? view->GetMapView() : nullptr); }
void CMapDataDraw::EndDraw(CBrowMapView* view) { End(view ? view->GetMapView() : nullptr); }
void CMapDataDraw::EndDrawNaviMapView(CNaviMapView* view) { End(view ? view->GetMapView() : nullptr); }

// Calling it again while drawing reuses the layer and adds one more lock. If something needed for
// a first drawing is missing, it returns silently with the layer id still -1, so there is nothing
// to end.
void CMapDataDraw::Begin(void* engineView) {
  if (!m_pMapData) return;
  auto* fea = static_cast<sde::CGIS_BaseFea*>(m_pMapData->GetFea());
  if (!fea) return;
  sde::CGIS_MapLayer* layer = m_nLayerID != -1 ? FindLayer(m_nLayerID) : nullptr;
  if (!layer) {
    sde::CGIS_GeoMap* map = OverlayMap();
    if (!map) return;
    const int id = NewId();
    layer = map->GetLayerMng()->CreateLayer(id);
    if (!layer) return;
    m_nLayerID = id;
    Registry().layers.emplace_back(id, layer);
  }
  // This lock outlasts the call and is released in End. The feature is added before the layer is
  // registered, so a newly registered layer already has its content.
  layer->Lock();
  // The type is tested first because only a point feature may be cast this way to reach its font.
  if (fea->GetFeatureType() == sde::EN_GEOOBJ_BASE) {
    if (sde::ST_GEO_FONT* font = static_cast<sde::CGIS_BaseFeaPoint*>(fea)->GetFont())
      layer->GetLayerInfo()->SetFont(*font);
  }
  layer->AddObject(fea);
  mapviews::RegistLayer(static_cast<sde::CMapView*>(engineView), layer);
}

void CMapDataDraw::End(void* engineView) {
  if (m_nLayerID == -1) return;
  auto& layers = Registry().layers;
  for (auto it = layers.begin(); it != layers.end(); ++it) {
    if (it->first != m_nLayerID) continue;
    sde::CGIS_MapLayer* layer = it->second;
    // A second BeginDraw without EndDraw locked twice.
    while (layer->Unlock()) {
    }
    // The layer leaves the engine's list before it is emptied and deleted, so the list does not
    // keep a pointer to a deleted layer.
    mapviews::UnregistLayer(static_cast<sde::CMapView*>(engineView ? engineView : AnyEngineView()), layer);
    layer->Lock();
    layer->ClearMapData();
    layer->Unlock();
    if (sde::CGIS_GeoMap* map = OverlayMap()) map->GetLayerMng()->DeleteLayer(m_nLayerID);
    // Erasing makes the iterator invalid, so the loop must be left at once.
    layers.erase(it);
    break;
  }
  // Reset even if the layer was not found, which makes a second End, or the destructor after it,
  // do nothing.
  m_nLayerID = -1;
}

// 0 until a drawing has first needed the overlay map.
int CMapDataDraw::GetOverlayMapID() { return Registry().mapId; }

sde::CGIS_MapLayer* CMapDataDraw::GetOverlayLayer(int layerId) { return FindLayer(layerId); }

// The value counts as the last id used: after 5000 the next id is 5001.
void CMapDataDraw::SetNextIdBase(int value) { g_nextId = value; }

// Reads the instance pointers directly, since CBrowMapView::Instance() would create a view just to
// remove a layer.
void* CMapDataDraw::AnyEngineView() {
  // The user-layer list is one for the engine: any view removes from it.
  if (CBrowMapView::s_pInstance && CBrowMapView::s_pInstance->GetMapView())
    return CBrowMapView::s_pInstance->GetMapView();
  if (CNaviMapView::s_pInstance) return CNaviMapView::s_pInstance->GetMapView();
  return nullptr;
}
