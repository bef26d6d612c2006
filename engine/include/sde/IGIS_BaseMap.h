/*
 * IGIS_BaseMap.h — the base of the map-data tool's map objects (the map
 * settings and the user map): a virtual destructor and no data, so the tool
 * can hold and delete them alike.
 */
#ifndef SDE_IGIS_BASEMAP_H
#define SDE_IGIS_BASEMAP_H

#include "sde/EngineHeap.h"

namespace sde {

class IGIS_BaseMap : public CMHeapObject {
 public:
  IGIS_BaseMap() {}
  virtual ~IGIS_BaseMap() {}
  IGIS_BaseMap(const IGIS_BaseMap&) = delete;
  IGIS_BaseMap& operator=(const IGIS_BaseMap&) = delete;
};

}  // namespace sde

#endif  // SDE_IGIS_BASEMAP_H
