/*
 * CMDataLayerMng.cpp — the owned data layers in drawing order.
 */
#include "sde/CMDataLayerMng.h"

#include <algorithm>

namespace sde {

// Owns the data layers in an array whose order is the drawing order. CreateLayer appends a layer
// of the wanted kind, the Move methods shift layers by index, and RefreshLayerOrder sorts them by
// falling z value. That sort overrides earlier moves except among layers of equal z, which keep
// their relative order.
CMDataLayerMng::CMDataLayerMng() { m_layers.set_step(8); }

CMDataLayerMng::~CMDataLayerMng() { DestroyAllLayers(); }

CMDataLayer* CMDataLayerMng::CreateLayer(const char* name, enMLayerType t) {
  if (!name) return nullptr;
  CMDataLayer* layer = nullptr;
  switch (t) {
    case MLAYER_POINT:
      layer = new CMDataPtLayer;
      break;
    case MLAYER_LINE:
      layer = new CMDataLineLayer;
      break;
    case MLAYER_AREA:
      layer = new CMDataAreaLayer;
      break;
    case MLAYER_GRID:
      layer = new CMDataGridLayer;
      break;
    default:
      return nullptr;
  }
  if (!layer) return nullptr;
  int maxId = 0;
  // The new id is one above the highest in use: 3 and 7 give 8, and an empty manager gives 1. The
  // id of a deleted topmost layer is therefore used again.
  for (CMDataLayer* l : m_layers) maxId = std::max(maxId, l->GetLayerId());
  layer->SetLayerName(name);
  layer->SetLayerId(maxId + 1);
  if (!layer->IsValid() || !layer->GetLayerName() || !m_layers.push_back(layer)) {
    delete layer;
    return nullptr;
  }
  return layer;
}

CMDataLayer* CMDataLayerMng::GetLayerFromIndex(int i) const {
  return i >= 0 && i < GetLayerCount() ? m_layers[static_cast<size_t>(i)] : nullptr;
}

CMDataLayer* CMDataLayerMng::GetLayerFromId(int id) const {
  for (CMDataLayer* l : m_layers)
    if (l->GetLayerId() == id) return l;
  return nullptr;
}

void CMDataLayerMng::MoveUp(int i) {
  if (i > 0 && i < GetLayerCount()) std::swap(m_layers[static_cast<size_t>(i)], m_layers[static_cast<size_t>(i - 1)]);
}

void CMDataLayerMng::MoveDown(int i) {
  if (i >= 0 && i < GetLayerCount() - 1)
    std::swap(m_layers[static_cast<size_t>(i)], m_layers[static_cast<size_t>(i + 1)]);
}

void CMDataLayerMng::MoveTo(int from, int to) {
  const int n = GetLayerCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  CMDataLayer** a = m_layers.data();
  // The layers in between shift by one and keep their order: in A B C D, moving 0 to 2 gives B C A
  // D, and moving 3 to 1 gives A D B C.
  if (from < to)
    std::rotate(a + from, a + from + 1, a + to + 1);
  else
    std::rotate(a + to, a + from, a + from + 1);
}

void CMDataLayerMng::RefreshLayerOrder() {
  std::stable_sort(m_layers.begin(), m_layers.end(),
                   [](const CMDataLayer* a, const CMDataLayer* b) { return a->GetZValue() > b->GetZValue(); });
}

void CMDataLayerMng::DestroyLayer(CMDataLayer* layer) {
  CMDataLayer** a = m_layers.data();
  const int n = GetLayerCount();
  for (int i = 0; i < n; ++i) {
    if (a[i] == layer) {
      // Closes the gap by shifting the later layers down, which keeps the drawing order; a pointer
      // not in the array is not deleted.
      std::move(a + i + 1, a + n, a + i);
      m_layers.pop_back();
      delete layer;
      return;
    }
  }
}

void CMDataLayerMng::DestroyAllLayers() {
  for (CMDataLayer* l : m_layers) delete l;
  m_layers.clear();
}

}  // namespace sde
