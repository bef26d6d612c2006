/*
 * CGIS_LayerManager.h — the layers of one user map, keyed by the layer id
 * of their layer info, in creation order.  Embedded in CGIS_GeoMap; it owns
 * its layers.  Ids may repeat: lookups take the first match.
 *
 * Threads: no lock; callers do not create or delete layers concurrently
 * (and unregister a layer from the map view before deleting it).
 */
#ifndef SDE_CGIS_LAYERMANAGER_H
#define SDE_CGIS_LAYERMANAGER_H

#include "sde/CGIS_MapLayer.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"

namespace sde {

class CGIS_LayerManager : public CMHeapObject {
 public:
  CGIS_LayerManager();
  /* Deletes every layer. */
  virtual ~CGIS_LayerManager();
  CGIS_LayerManager(const CGIS_LayerManager&) = delete;
  CGIS_LayerManager& operator=(const CGIS_LayerManager&) = delete;

  /* A new layer with that id, appended; null when memory runs out. */
  CGIS_MapLayer* CreateLayer(int id);
  /* The first layer with that id, or null. */
  CGIS_MapLayer* GetLayer(int id) const;
  /* Deletes the first layer with that id (nothing when none). */
  void DeleteLayer(int id);
  void DeleteAllLayer();
  /* Iteration: the first layer (cursor to the second), then one per call;
   * null at the end. */
  CGIS_MapLayer* GetFistLayer();
  CGIS_MapLayer* GetNextLayer();
  int GetLayerCount() const { return m_list.GetCount(); }

 private:
  CMPtrList m_list;
  MPOSITION m_posCursor;
};

}  // namespace sde

#endif  // SDE_CGIS_LAYERMANAGER_H
