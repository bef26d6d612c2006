/*
 * IGIS_MapContainer.h — the interface of the map-data tool's loader
 * container: the one way every library reaches a map-data loader
 * (map-data tool, GetMapContainer, then GetLoader with the loader kind).
 * The container that creates the loaders on demand implements it.
 *
 * Loaders are engine objects with the IGIS_Tool base; the container owns
 * them and deletes them through that base.  Callers cast the result to the
 * loader class of the kind they asked for.
 *
 * Threads: no state of its own; see the implementing container.
 */
#ifndef SDE_IGIS_MAPCONTAINER_H
#define SDE_IGIS_MAPCONTAINER_H

#include "sde/EngineHeap.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class IGIS_MapContainer : public CMHeapObject {
 public:
  IGIS_MapContainer() {}
  virtual ~IGIS_MapContainer() {}
  IGIS_MapContainer(const IGIS_MapContainer&) = delete;
  IGIS_MapContainer& operator=(const IGIS_MapContainer&) = delete;

  /* The loader of that kind (0..8), made on the first request and kept by
   * the container; null for an unknown kind or when it cannot be made. */
  virtual IGIS_Tool* GetLoader(int kind) = 0;
};

}  // namespace sde

#endif  // SDE_IGIS_MAPCONTAINER_H
