/*
 * CDspUserMapLayer.cpp — see CDspUserMapLayer.h.
 */
#include "view/cursor/CDspUserMapLayer.h"

#include <algorithm>
#include <mutex>

#include "sde/CGIS_MapLayer.h"
#include "view/datalayers/LayerDrawing.h"

namespace sde {

namespace {

// A static inside the function is built on first use, so layers can be registered during static
// initialisation whatever the order of the source files.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

// Callers must hold RegistryLock() for as long as they use the reference.
std::vector<CGIS_MapLayer*>& Registered() {
  static std::vector<CGIS_MapLayer*> layers;
  return layers;
}

/* A CMPtrList over the registered layers for the drawer's Draw. */
void FillList(CMPtrList& list, const std::vector<CGIS_MapLayer*>& layers) {
  list.RemoveAll();
  for (CGIS_MapLayer* layer : layers) list.AddTail(layer);
}

}  // namespace

CDspUserMapLayer::CDspUserMapLayer(IDspDrawer* drawer) : CDspLayer(EN_DSPMAP_USER, nullptr, drawer) {}

CDspUserMapLayer::~CDspUserMapLayer() { m_visible.RemoveAll(); }

// Null and layers already present are ignored, so one Unregister undoes any number of calls. Only
// the pointer is stored; the registry never deletes a layer.
void CDspUserMapLayer::Register(CGIS_MapLayer* layer) {
  if (!layer) return;
  std::lock_guard<std::mutex> hold(RegistryLock());
  std::vector<CGIS_MapLayer*>& list = Registered();
  if (std::find(list.begin(), list.end(), layer) == list.end()) list.push_back(layer);
}

// Null empties the whole registry; an unknown layer changes nothing.
void CDspUserMapLayer::Unregister(CGIS_MapLayer* layer) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  std::vector<CGIS_MapLayer*>& list = Registered();
  if (!layer) {
    list.clear();
    return;
  }
  list.erase(std::remove(list.begin(), list.end(), layer), list.end());
}

// Returns a copy, so callers can walk it, and wait for layer locks, without holding up
// registration.
std::vector<CGIS_MapLayer*> CDspUserMapLayer::Snapshot() {
  std::lock_guard<std::mutex> hold(RegistryLock());
  return Registered();
}

bool UserLayerShownAt(CGIS_MapLayer* layer, float level) {
  if (!layer || !layer->GetVisible()) return false;
  CGIS_MapLayerInfo* info = layer->GetLayerInfo();
  return info->EstimateGRDrawCondition(level) || info->EstimateARDrawCondition(level);
}

int CDspUserMapLayer::Load(const CDspLoadRequest& request, EnSysErrorCode&) {
  m_visible.RemoveAll();
  const std::vector<CGIS_MapLayer*> layers = Snapshot();
  for (CGIS_MapLayer* layer : layers)
    if (UserLayerShownAt(layer, static_cast<float>(request.nLevel))) m_visible.AddTail(layer);
  // Tells whether any layer is registered, even if none is shown at this level.
  return layers.empty() ? 0 : 1;
}

int CDspUserMapLayer::Draw(void* target) {
  if (!m_pDrawer) return 0;
  CMPtrList registered(10);
  // Passes every layer registered at this moment, not the m_visible list made by Load.
  FillList(registered, Snapshot());
  const int result = m_pDrawer->Draw(target, m_blocks, registered, m_nPyMap);
  registered.RemoveAll();
  return result;
}

namespace {

CDspLayer* MakeUserMapLayer(int, IDspLoader* loader, IDspDrawer* drawer) {
  // The loader is handed over to this function, so it must be freed here.
  delete loader;  // the user layers need none
  return new CDspUserMapLayer(drawer);
}

IDspDrawer* MakeUserMapDrawer(IDspLoader*) { return new CUserMapDrawer; }

const ST_DSPMAP_FACTORY kUserMapFactory = {nullptr, MakeUserMapDrawer, MakeUserMapLayer};

// Registers the factory during static initialisation. The registration is given the address of
// kUserMapFactory, which therefore has static lifetime.
struct UserMapLayerRegistration {
  UserMapLayerRegistration() { RegisterUserMapLayerFactory(); }
} s_registration;

}  // namespace

void RegisterUserMapLayerFactory() { RegisterDspMapFactory(EN_DSPMAP_USER, &kUserMapFactory); }

}  // namespace sde
