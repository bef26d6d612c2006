/*
 * CTerrainLayer.cpp — see view/terrain/CTerrainLayer.h.
 */
#include "view/terrain/CTerrainLayer.h"

#include <new>

#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CMapData_TerrainMng.h"
#include "sde/CMapView.h"
#include "sde/CSDEControler.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/state/CMapViewState.h"
#include "view/terrain/CContourLabeler.h"
#include "view/terrain/CTerrainTileCache.h"

namespace sde {

namespace {

// Turns the map data manager's terrain list into drawn map content. On a load, the loader matches
// its file array to the list, then has the files' tile caches fetch or drop tiles for the
// requested rectangle. The drawer later paints from those caches, either one file at a time
// through the item functions or over the whole array in alternating relief and contour passes.
// Loading has to come first, since drawing uses the tiles the loader left in the caches. A rebuild
// of the array invalidates item pointers handed out earlier.
enum { kReliefEntry = 0, kContourEntry = 1 };

CMapDataMng* EngineMapData() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? dynamic_cast<CMapDataMng*>(control->PeekSysTool(EN_TOOL_MAPDATA)) : nullptr;
}

bool Overlap(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  // The comparisons are strict, so rectangles that only share an edge do not overlap: with a.right
  // = 10 and b.left = 10 the second test fails.
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

CDspStyleEntry* FindListed(CMPtrList& drawList, int layerId) {
  for (MPOSITION pos = drawList.GetHeadPosition(); pos;) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    if (entry->GetStyle()->GetLayerId() == layerId) return entry;
  }
  return nullptr;
}

}  // namespace

/* ---- Loader ------------------------------------------------------------- */

CTerrainTileLoader::CTerrainTileLoader()
    : m_files(nullptr), m_count(0), m_list(nullptr), m_ownScales(false) {}

CTerrainTileLoader::~CTerrainTileLoader() { FreeFiles(); }

void CTerrainTileLoader::FreeFiles() {
  delete[] m_files;
  m_files = nullptr;
  m_count = 0;
  m_built.clear();
  m_folder.clear();
}

void CTerrainTileLoader::SetScaleTable(const float* values, int count) {
  // The flag is kept apart from the table's size: a non-null pointer with count 0 gives an empty
  // table of our own, while null goes back to the engine's. Values are copied, and a negative
  // count is taken as 0.
  m_ownScales = values != nullptr;
  m_scales.assign(values, values ? values + (count > 0 ? count : 0) : values);
}

CMapData_TerrainMng* CTerrainTileLoader::List() const {
  if (m_list) return m_list;
  CMapDataMng* data = EngineMapData();
  return data ? data->GetTerrainMng() : nullptr;
}

const float* CTerrainTileLoader::Scales(int* count) const {
  if (m_ownScales) {
    *count = static_cast<int>(m_scales.size());
    return m_scales.data();
  }
  *count = 0;
  CMapDataMng* data = EngineMapData();
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  CGIS_LoadForViewConfig* cfg =
      container ? dynamic_cast<CGIS_LoadForViewConfig*>(container->GetLoader(EN_LOADER_VIEWCONFIG)) : nullptr;
  const float* table = cfg ? cfg->GetMapScale() : nullptr;
  if (table) *count = cfg->GetScaleCount();
  return table;
}

int CTerrainTileLoader::BuildFiles(EnSysErrorCode& error) {
  CMapData_TerrainMng* list = List();
  std::vector<tagMapDataTerrain> records;
  std::string folder;
  if (list) {
    list->GetTerrainInfo(records);
    list->GetTerrainPath(folder);
  }
  std::vector<std::pair<int, std::string>> names;
  names.reserve(records.size());
  for (const tagMapDataTerrain& r : records) names.emplace_back(r.id, r.name);

  // Ids and names are compared in list order, so a mere reordering also rebuilds. That keeps
  // m_files[i] and records[i] on the same file, which the loop at the end relies on. Visibility
  // and z are left out of the test, so changing them keeps the existing file objects.
  if (folder != m_folder || names != m_built || (!m_files && !names.empty())) {
    FreeFiles();
    if (!names.empty()) {
      m_files = new CTerrainFile[names.size()];
      if (!m_files) {
        error = EN_ERR_MEMORY;
        return 0;
      }
      m_count = static_cast<int>(names.size());
      for (int i = 0; i < m_count; ++i) m_files[i].Attach((folder + "/" + names[i].second).c_str());
    }
    m_folder = folder;
    m_built = names;
  }
  for (int i = 0; i < m_count; ++i) {
    m_files[i].SetVisible(records[i].visible);
    m_files[i].SetZValue(records[i].zValue);
  }
  return 1;
}

int CTerrainTileLoader::UpdateFile(CTerrainFile& file, const CDspLoadRequest& request) {
  CTerrainTileCache* cache = file.GetCache();
  if (!cache) return 1;
  if (file.GetVisible() && Overlap(file.GetExtent(), request.rect)) {
    int count = 0;
    const float* scales = Scales(&count);
    // Level 1 becomes scale index 0. Update has to run before Evict, because Evict judges tiles by
    // the level and rectangle that Update has stored.
    cache->Update(request.nLevel - 1, request.rect, scales, count);
    cache->Evict(0);
  } else {
    // This also clears the cache's remembered rectangle; otherwise a file shown again in the same
    // view would pass for up to date and stay empty.
    cache->Evict(1);
  }
  return 1;
}

int CTerrainTileLoader::Load(const CDspLoadRequest& request, CMPtrList&, CMPtrList&, EnSysErrorCode& error) {
  if (!BuildFiles(error)) return 0;
  for (int i = 0; i < m_count; ++i) UpdateFile(m_files[i], request);
  return 1;
}

/* ---- Drawer ------------------------------------------------------------- */

int CTerrainDrawer::DrawFile(CMapView& view, CMPtrList& drawList, CTerrainFile& file) {
  CTerrainTileCache* cache = file.GetCache();
  if (!cache) return 1;
  CMapViewState* s = view.GetState();
  for (MPOSITION pos = drawList.GetHeadPosition(); pos && !s->m_bStop.load();) {
    CDspStyleEntry* entry = static_cast<CDspStyleEntry*>(drawList.GetNext(pos));
    const int id = entry->GetStyle()->GetLayerId();
    if (id == kContourEntry) cache->DrawContours(view, *entry->GetStyle());
    if (id == kReliefEntry && s->m_viewMode != EN_VIEW_PERSPECTIVE) cache->DrawRelief(view);
  }
  return 1;
}

int CTerrainDrawer::Draw(void* target, CMPtrList&, CMPtrList& drawList, int) {
  CMapView* view = static_cast<CMapView*>(target);
  const int pass = m_pass;
  // The toggle flips before the null checks, so a call that returns early still counts as one of
  // the pair: the first call draws relief, the second contours, the third relief again.
  m_pass ^= 1;
  if (!view || !m_loader) return 1;
  CDspStyleEntry* contours = FindListed(drawList, kContourEntry);
  const bool relief = FindListed(drawList, kReliefEntry) != nullptr;
  for (int i = 0; i < m_loader->GetFileCount(); ++i) {
    // Visibility is not tested here: UpdateFile has already emptied the caches of hidden files, so
    // their draw calls find no tiles.
    CTerrainTileCache* cache = m_loader->GetFile(i)->GetCache();
    if (!cache) continue;
    int drawn = 1;
    if (pass == 0 && relief) drawn = cache->DrawRelief(*view);
    if (pass == 1 && contours) drawn = cache->DrawContours(*view, *contours->GetStyle());
    if (!drawn) break;
  }
  return 1;
}

/* ---- Frame items -------------------------------------------------------- */

int GetTerrainItemCount(CDspLayer& terrain) {
  CTerrainTileLoader* loader = dynamic_cast<CTerrainTileLoader*>(terrain.GetLoader());
  return loader ? loader->GetFileCount() : 0;
}

void* GetTerrainItem(CDspLayer& terrain, int index, int* z) {
  CTerrainTileLoader* loader = dynamic_cast<CTerrainTileLoader*>(terrain.GetLoader());
  CTerrainFile* file = loader ? loader->GetFile(index) : nullptr;
  if (!file || !file->GetCache() || !file->GetVisible()) return nullptr;
  // z is written only when an item is returned; on null the caller's value stays untouched.
  if (z) *z = file->GetZValue();
  return file;
}

int DrawTerrainItem(CMapView& view, CDspLayer& terrain, void* item) {
  CTerrainDrawer* drawer = dynamic_cast<CTerrainDrawer*>(terrain.GetDrawer());
  if (!drawer || !item) return 0;
  return drawer->DrawFile(view, *terrain.GetDrawList(), *static_cast<CTerrainFile*>(item));
}

/* ---- Registration ------------------------------------------------------- */

namespace {

IDspLoader* CreateTerrainLoader() { return new CTerrainTileLoader; }

IDspDrawer* CreateTerrainDrawer(IDspLoader* loader) {
  // A loader of another type casts to null, and Draw then returns 1 without drawing.
  return new CTerrainDrawer(dynamic_cast<CTerrainTileLoader*>(loader));
}

// The registry is given this object's address, so it has static storage. Holding only constant
// pointers, it is ready before the constructor of s_registration runs.
const ST_DSPMAP_FACTORY kTerrainFactory = {CreateTerrainLoader, CreateTerrainDrawer, nullptr};

struct TerrainLayerRegistration {
  TerrainLayerRegistration() { RegisterTerrainLayerFactory(); }
} s_registration;

}  // namespace

void RegisterTerrainLayerFactory() {
  RegisterDspMapFactory(EN_DSPMAP_TERRAIN, &kTerrainFactory);
  CMLabelTileGrid::SetContourItemFactory(NewContourLabelItem);
}

}  // namespace sde
