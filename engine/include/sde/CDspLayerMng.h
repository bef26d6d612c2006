/*
 * CDspLayerMng.h — the view-layer registry (engine tool 6): the one list
 * of display layers (CDspLayer) of the engine.  Every map view loads and
 * draws the registered layers, so all views share them and their data.
 *
 * Loading runs out of block memory now and then: LoadLayers then releases
 * every layer's data, resets the display-block pool (which may then grow
 * to five chunks) and tries once more; a second failure gives up for the
 * frame.
 *
 * The map-data refresh brackets the replacement of the data set with
 * StartRefreshData / EndRefreshData: in between no frame loads layers, and
 * the loaders' files are closed.
 *
 * Threads: the lock serialises LoadLayers, LoadTerrainOnly and
 * StartRefreshData; a refresh started while a frame loads waits for it.
 * AddLayer and GetLayer run on the GUI thread.
 */
#ifndef SDE_CDSPLAYERMNG_H
#define SDE_CDSPLAYERMNG_H

#include <atomic>
#include <mutex>

#include "sde/CDspLayer.h"
#include "sde/CMPtrList.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CSDEControler;

class CDspLayerMng : public IGIS_Tool {
 public:
  /* The controller reaches the data layers of tool 5; may be null. */
  explicit CDspLayerMng(CSDEControler* controller = nullptr);
  /* Deletes the layers and releases every chunk of the block pool. */
  ~CDspLayerMng() override;
  CDspLayerMng(const CDspLayerMng&) = delete;
  CDspLayerMng& operator=(const CDspLayerMng&) = delete;

  /* Appends the layer (owned from then on); false, leaving it with the
   * caller, when a layer with its id is registered already or memory runs
   * out. */
  bool AddLayer(CDspLayer* layer);
  CDspLayer* GetLayer(int id) const;
  int GetLayerCount() const { return m_layers.GetCount(); }

  /* Loads every layer in registration order (see the file comment); 0 at
   * once while refreshing. */
  int LoadLayers(const CDspLoadRequest& request);
  /* Loads display map 7 only; 0 when there is none or while refreshing. */
  int LoadTerrainOnly(const CDspLoadRequest& request);
  /* Every layer's data released, then the block pool reset. */
  void ReleaseLayerData();
  /* Loads (visible) or unloads (hidden) the data layers of tool 5 that
   * have a loader.  1. */
  int LoadDataLayers(const CDspLoadRequest& request);

  void StartRefreshData();
  void EndRefreshData() { m_bRefreshing.store(0); }
  int IsRefreshing() const { return m_bRefreshing.load(); }

 private:
  /* One pass over all layers; false when a layer ran out of memory. */
  bool LoadPass(const CDspLoadRequest& request);
  void ReleaseAllData();

  CSDEControler* m_pControl;
  CMPtrList m_layers;
  std::atomic<int> m_bRefreshing;
  std::mutex m_lock;
};

/* Registers tool 6, the style-file loader (loader kind 5) and the map
 * setting's part of the map-data binding.  RegisterMapDataTools calls it. */
void RegisterDisplayLayerTools();
void UnregisterDisplayLayerTools();

}  // namespace sde

#endif  // SDE_CDSPLAYERMNG_H
