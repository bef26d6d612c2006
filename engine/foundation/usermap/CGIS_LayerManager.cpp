/*
 * CGIS_LayerManager.cpp — the owned layers of a user map.
 */
#include "sde/CGIS_LayerManager.h"

namespace sde {

// Keeps the layers of a user map in a pointer list and owns them: CreateLayer appends a new one,
// and deleting by id, deleting all or destroying the manager frees them. Lookups walk from the
// head, so among equal ids the oldest layer is found. GetFistLayer and GetNextLayer share one
// cursor, which allows a single iteration at a time.
CGIS_LayerManager::CGIS_LayerManager() : m_list(10), m_posCursor(nullptr) {}

CGIS_LayerManager::~CGIS_LayerManager() { DeleteAllLayer(); }

CGIS_MapLayer* CGIS_LayerManager::CreateLayer(int id) {
  CGIS_MapLayer* layer = new CGIS_MapLayer;
  if (!layer) return nullptr;
  if (!layer->HasLock()) {  // the engine heap is spent
    delete layer;
    return nullptr;
  }
  layer->GetLayerInfo()->SetLayerID(id);
  if (!m_list.AddTail(layer)) {
    delete layer;
    return nullptr;
  }
  return layer;
}

CGIS_MapLayer* CGIS_LayerManager::GetLayer(int id) const {
  for (MPOSITION pos = m_list.GetHeadPosition(); pos;) {
    CGIS_MapLayer* layer = static_cast<CGIS_MapLayer*>(m_list.GetNext(pos));
    if (layer->GetLayerInfo()->GetLayerID() == id) return layer;
  }
  return nullptr;
}

void CGIS_LayerManager::DeleteLayer(int id) {
  for (MPOSITION pos = m_list.GetHeadPosition(); pos;) {
    MPOSITION at = pos;
    CGIS_MapLayer* layer = static_cast<CGIS_MapLayer*>(m_list.GetNext(pos));
    if (layer->GetLayerInfo()->GetLayerID() == id) {
      // GetNext has already moved pos on, so an iteration about to return this layer continues
      // with its successor, or ends when there is none.
      if (m_posCursor == at) m_posCursor = pos;  // keep an iteration valid
      m_list.RemoveAt(at);
      delete layer;
      return;
    }
  }
}

void CGIS_LayerManager::DeleteAllLayer() {
  while (!m_list.IsEmpty()) delete static_cast<CGIS_MapLayer*>(m_list.RemoveHead());
  m_posCursor = nullptr;
}

CGIS_MapLayer* CGIS_LayerManager::GetFistLayer() {
  m_posCursor = m_list.GetHeadPosition();
  return m_posCursor ? static_cast<CGIS_MapLayer*>(m_list.GetNext(m_posCursor)) : nullptr;
}

CGIS_MapLayer* CGIS_LayerManager::GetNextLayer() {
  return m_posCursor ? static_cast<CGIS_MapLayer*>(m_list.GetNext(m_posCursor)) : nullptr;
}

}  // namespace sde
