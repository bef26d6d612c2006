/*
 * CGIS_MapLayer.h — one layer of a user map: a list of features of one
 * drawing kind (points, polygons, editable polygons, polylines or other
 * lines), its drawing settings, and a kernel mutex so a library can change
 * its features while the map view draws on another thread.  Created by
 * CGIS_LayerManager; filled by the navigation library (waypoints, routes,
 * tracks), the program (areas, overlays) and the engine's traffic and track
 * code; drawn by the map view once registered with it.
 *
 * The layer does not own its features: whoever adds one deletes it after
 * removing it.  Only the three lock operations take the lock; a writer
 * holds it (Lock ... Unlock) around every change of the list or of a listed
 * feature.  Drawing takes it with LockWait(1) and skips a busy layer for
 * one frame.  The mutex is recursive: every successful Lock or LockWait is
 * matched by one Unlock.
 *
 * Destruction waits at most kDestroyWaitMs for the lock.  A layer destroyed
 * while another thread still holds it (a caller error: the holder would
 * touch a dead layer) is destroyed anyway rather than hang, written to
 * stderr and counted (GetBusyDestroyCount).
 *
 * Units: milliseconds for waits; z orders layers in a frame (lower first);
 * opacity 0..255.
 */
#ifndef SDE_CGIS_MAPLAYER_H
#define SDE_CGIS_MAPLAYER_H

#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_MapLayerInfo.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"

namespace sde {

class COSMutex;

class CGIS_MapLayer : public CMHeapObject {
 public:
  /* Longest wait of the destructor for another thread's hold. */
  static constexpr unsigned long kDestroyWaitMs = 2000;

  CGIS_MapLayer();
  virtual ~CGIS_MapLayer();
  CGIS_MapLayer(const CGIS_MapLayer&) = delete;
  CGIS_MapLayer& operator=(const CGIS_MapLayer&) = delete;

  /* Waits without time-out; true when acquired. */
  bool Lock();
  /* Waits at most ms milliseconds; true when acquired. */
  bool LockWait(unsigned long ms);
  /* Releases one level; false when the caller does not hold the lock. */
  bool Unlock();
  /* False when the engine heap had no room for the lock: such a layer
   * cannot be shared with the drawing threads. */
  bool HasLock() const { return m_pLock != nullptr; }

  /* Appends a feature; false for null or when the engine heap has no room
   * for the list entry (the feature is then not on the layer). */
  bool AddObject(CGIS_BaseFea* fea);
  /* Removes the first entry holding fea; the feature is not deleted. */
  void DelObject(CGIS_BaseFea* fea);
  /* The first feature with that identifier, or null. */
  CGIS_BaseFea* GetObjectW(int id) const;
  /* The largest identifier in the list, at least 0. */
  int GetMaxFeaId() const;
  /* Empties the list; the features are not deleted. */
  void ClearMapData();
  CMPtrList* GetDataList() { return &m_listFeatures; }
  CGIS_MapLayerInfo* GetLayerInfo() { return &m_layerInfo; }

  void SetVisible(int visible) { m_nVisible = visible; }
  int GetVisible() const { return m_nVisible; }
  void SetZValue(int z) { m_nZValue = z; }
  int GetZValue() const { return m_nZValue; }
  void SetOpacity(int opacity) { m_nOpacity = opacity; }
  int GetOpacity() const { return m_nOpacity; }

  /* Layers destroyed while another thread held their lock (process-wide). */
  static unsigned GetBusyDestroyCount();

 private:
  CMPtrList m_listFeatures;
  CGIS_MapLayerInfo m_layerInfo;
  COSMutex* m_pLock;
  int m_nVisible;
  int m_nZValue;
  int m_nOpacity;
};

}  // namespace sde

#endif  // SDE_CGIS_MAPLAYER_H
