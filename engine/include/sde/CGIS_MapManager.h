/*
 * CGIS_MapManager.h — the user maps of the process, keyed by the map id of
 * their map info, in creation order.  The map-data tool owns the one
 * instance (CMapDataMng::GetMapManager); the libraries create maps and
 * layers in it.  It owns its maps.  Ids may repeat: lookups take the first
 * match.
 *
 * Threads: no lock; callers do not create or delete maps concurrently.
 */
#ifndef SDE_CGIS_MAPMANAGER_H
#define SDE_CGIS_MAPMANAGER_H

#include "sde/CGIS_GeoMap.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"

namespace sde {

class CGIS_MapManager : public CMHeapObject {
 public:
  CGIS_MapManager();
  /* Deletes every map. */
  virtual ~CGIS_MapManager();
  CGIS_MapManager(const CGIS_MapManager&) = delete;
  CGIS_MapManager& operator=(const CGIS_MapManager&) = delete;

  /* A new map with that id, appended; null when memory runs out. */
  CGIS_GeoMap* CreateMap(int id);
  /* The first map with that id, or null. */
  CGIS_GeoMap* GetMap(int id) const;
  /* Deletes the first map with that id (nothing when none). */
  void DeleteMap(int id);
  void DeleteAllMap();
  /* Iteration: the first map (cursor to the second), then one per call;
   * null at the end. */
  CGIS_GeoMap* GetFirstMap();
  CGIS_GeoMap* GetNextMap();
  int GetMapCount() const { return m_list.GetCount(); }

 private:
  CMPtrList m_list;
  MPOSITION m_posCursor;
};

}  // namespace sde

#endif  // SDE_CGIS_MAPMANAGER_H
