/*
 * CDspLayerMng.cpp — see sde/CDspLayerMng.h.  Also the registration of
 * tool 6 and of the style-file loader.
 */
#include "sde/CDspLayerMng.h"

#include "sde/CBlockMemPool.h"
#include "sde/CGIS_LoadForViewConfig.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "view/basemap/CDspBlockLoader.h"

namespace sde {

namespace {

/* Display maps whose loaders keep data files open (0..6). */
const int kLastFileMap = EN_DSPMAP_SEA;

}  // namespace

CDspLayerMng::CDspLayerMng(CSDEControler* controller) : m_pControl(controller), m_layers(10), m_bRefreshing(0) {}

// The manager owns the layers added to it. GetNext moves the position on before the layer is
// deleted, and the pool is released only after the last layer is gone.
CDspLayerMng::~CDspLayerMng() {
  for (MPOSITION pos = m_layers.GetHeadPosition(); pos;) delete static_cast<CDspLayer*>(m_layers.GetNext(pos));
  m_layers.RemoveAll();
  CBlockMemPool::Instance().ReleaseAll();
}

// Ids are unique within the list. When the result is false the layer was not taken over, so it
// still belongs to the caller.
bool CDspLayerMng::AddLayer(CDspLayer* layer) {
  if (!layer || GetLayer(layer->GetId())) return false;
  return m_layers.AddTail(layer) != nullptr;
}

CDspLayer* CDspLayerMng::GetLayer(int id) const {
  for (MPOSITION pos = m_layers.GetHeadPosition(); pos;) {
    CDspLayer* layer = static_cast<CDspLayer*>(m_layers.GetNext(pos));
    if (layer->GetId() == id) return layer;
  }
  return nullptr;
}

// Returns false only when memory ran out, and stops at that layer; the layers before it keep what
// they loaded.
bool CDspLayerMng::LoadPass(const CDspLoadRequest& request) {
  for (MPOSITION pos = m_layers.GetHeadPosition(); pos;) {
    CDspLayer* layer = static_cast<CDspLayer*>(m_layers.GetNext(pos));
    EnSysErrorCode error = EN_ERR_NONE;
    // Other failures (a missing file) leave that layer empty this frame.
    if (!layer->Load(request, error) && error == EN_ERR_MEMORY) return false;
  }
  return true;
}

void CDspLayerMng::ReleaseAllData() {
  for (MPOSITION pos = m_layers.GetHeadPosition(); pos;) static_cast<CDspLayer*>(m_layers.GetNext(pos))->ReleaseData();
}

int CDspLayerMng::LoadLayers(const CDspLoadRequest& request) {
  if (m_bRefreshing.load()) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  // Tested again under the lock, because StartRefreshData may have raised the flag while this call
  // was waiting.
  if (m_bRefreshing.load()) return 0;
  if (LoadPass(request)) return 1;
  // After running out of memory, all layers give up their data, the pool is reset and the pass is
  // tried once more. A second shortage returns 0.
  ReleaseAllData();
  CBlockMemPool& pool = CBlockMemPool::Instance();
  pool.Reset();
  if (!LoadPass(request)) return 0;
  pool.Recount();
  return 1;
}

int CDspLayerMng::LoadTerrainOnly(const CDspLoadRequest& request) {
  if (m_bRefreshing.load()) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  CDspLayer* terrain = GetLayer(EN_DSPMAP_TERRAIN);
  // Without a terrain layer the result is 0. Unlike LoadLayers, a shortage of memory brings no
  // second attempt here.
  if (!terrain) return 0;
  EnSysErrorCode error = EN_ERR_NONE;
  return terrain->Load(request, error);
}

// Takes no lock itself: StartRefreshData calls it with m_lock held, and locking a std::mutex twice
// in one thread is undefined.
void CDspLayerMng::ReleaseLayerData() {
  ReleaseAllData();
  CBlockMemPool::Instance().Reset();
}

int CDspLayerMng::LoadDataLayers(const CDspLoadRequest& request) {
  CMapDataMng* data = m_pControl ? static_cast<CMapDataMng*>(m_pControl->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  CMDataLayerMng* layers = data ? data->GetDataLayerMng() : nullptr;
  if (!layers) return 1;
  for (int i = 0; i < layers->GetLayerCount(); ++i) {
    CMDataLayer* layer = layers->GetLayerFromIndex(i);
    CMDataLoader* loader = layer ? layer->GetDataLoader() : nullptr;
    if (!loader) continue;
    // Hidden layers are unloaded on each call. Load results are not looked at, so the function
    // returns 1 in every case.
    if (layer->GetVisible())
      loader->Load(request.rect, request.nLevel);
    else
      loader->UnLoad();
  }
  return 1;
}

void CDspLayerMng::StartRefreshData() {
  // Raised before the lock is requested, so new loads turn back at once and only the one already
  // running is waited for.
  m_bRefreshing.store(1);
  std::lock_guard<std::mutex> hold(m_lock);
  ReleaseLayerData();
  // Every display map that reads data files lets go of them, so the data
  // set can be replaced underneath.
  for (int id = 0; id <= kLastFileMap; ++id) {
    CDspLayer* layer = GetLayer(id);
    if (layer && layer->GetLoader()) layer->GetLoader()->CloseFiles();
  }
}

/* ---- Registration ---------------------------------------------------- */

namespace {

IGIS_Tool* MakeDspLayerMng(CSDEControler* controller) { return new CDspLayerMng(controller); }

IGIS_Tool* MakeViewConfigLoader(CMapDataMng* owner) { return new CGIS_LoadForViewConfig(owner); }

}  // namespace

void RegisterDisplayLayerTools() {
  CSDEControler::RegisterToolFactory(EN_TOOL_DSPLAYER, MakeDspLayerMng);
  CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_VIEWCONFIG, MakeViewConfigLoader);
  RegisterBaseMapLoaders();
}

void UnregisterDisplayLayerTools() {
  // A null factory takes the place of the registered one, undoing RegisterDisplayLayerTools step
  // by step.
  CSDEControler::RegisterToolFactory(EN_TOOL_DSPLAYER, nullptr);
  CGIS_MapContainer::RegisterLoaderFactory(EN_LOADER_VIEWCONFIG, nullptr);
  UnregisterBaseMapLoaders();
}

}  // namespace sde
