/*
 * CGIS_GeoMap.h — one user map: its layers (an embedded CGIS_LayerManager
 * that owns them) and its description (CGIS_MapInfo).  Created and owned by
 * CGIS_MapManager.
 *
 * Threads: no lock of its own.
 */
#ifndef SDE_CGIS_GEOMAP_H
#define SDE_CGIS_GEOMAP_H

#include "sde/CGIS_LayerManager.h"
#include "sde/CGIS_MapInfo.h"
#include "sde/EngineHeap.h"

namespace sde {

class CGIS_GeoMap : public CMHeapObject {
 public:
  CGIS_GeoMap() {}
  /* Destroys the map info, then the layers. */
  virtual ~CGIS_GeoMap() {}
  CGIS_GeoMap(const CGIS_GeoMap&) = delete;
  CGIS_GeoMap& operator=(const CGIS_GeoMap&) = delete;

  CGIS_LayerManager* GetLayerMng() { return &m_layerMng; }
  CGIS_MapInfo* GetMapInfo() { return &m_mapInfo; }

 private:
  CGIS_LayerManager m_layerMng;  // declared first: destroyed after the info
  CGIS_MapInfo m_mapInfo;
};

}  // namespace sde

#endif  // SDE_CGIS_GEOMAP_H
