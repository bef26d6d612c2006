/*
 * CMDataLayerMng.h — the data layers of the process, in creation order
 * unless moved; owned by the map-data tool (CMapDataMng::GetDataLayerMng),
 * which creates the layers of an opened map data set.  The frame draws the
 * visible layers in z order (RefreshLayerOrder: highest z first).
 *
 * Ownership: the manager owns its layers.  Memory: the engine heap.
 * Threads: no lock; used by the map-data tool and the drawing thread, never
 * at the same time.
 */
#ifndef SDE_CMDATALAYERMNG_H
#define SDE_CMDATALAYERMNG_H

#include "sde/CMDataLayer.h"
#include "sde/EngineHeap.h"
#include "sde/vector.h"

namespace sde {

class CMDataLayerMng : public CMHeapObject {
 public:
  CMDataLayerMng();
  ~CMDataLayerMng();
  CMDataLayerMng(const CMDataLayerMng&) = delete;
  CMDataLayerMng& operator=(const CMDataLayerMng&) = delete;

  /* A new layer of kind t named name, with id (largest id held, at least
   * 0) + 1, appended; null for a null name, a kind outside 0..3 or when
   * memory runs out. */
  CMDataLayer* CreateLayer(const char* name, enMLayerType t);
  int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
  /* Null outside 0..count - 1. */
  CMDataLayer* GetLayerFromIndex(int i) const;
  /* The first layer with that id, or null. */
  CMDataLayer* GetLayerFromId(int id) const;
  /* Swap with the neighbour; nothing at the ends or outside the array. */
  void MoveUp(int i);
  void MoveDown(int i);
  /* Moves the layer at from so that it ends at to; the others keep order. */
  void MoveTo(int from, int to);
  /* Sorts by z value, highest first (equal z keep their order). */
  void RefreshLayerOrder();
  /* Removes and deletes the layer when it is held. */
  void DestroyLayer(CMDataLayer* layer);
  void DestroyAllLayers();

 private:
  vector<CMDataLayer*> m_layers;
};

}  // namespace sde

#endif  // SDE_CMDATALAYERMNG_H
