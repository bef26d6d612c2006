/*
 * CGIS_UserMap.h — the map-data tool's second user-map object: it makes
 * and deletes the route features that the navigation library fills and the
 * map views draw.  No data of its own; made and deleted with the map-data
 * tool (CMapDataMng::GetUserMap).
 *
 * Threads: no state, callable from any thread.
 */
#ifndef SDE_CGIS_USERMAP_H
#define SDE_CGIS_USERMAP_H

#include "sde/IGIS_BaseMap.h"
#include "sde/RouteTypes.h"

namespace sde {

class CGIS_UserMap : public IGIS_BaseMap {
 public:
  CGIS_UserMap() {}
  ~CGIS_UserMap() override {}

  /* Layer type 0: a new CGIS_FeatureRoute with that id; any other type, or
   * no memory: null. */
  void* CreateFeature(int id, tagENUSERMAPLAYERTYPE type);
  /* Deletes a feature made here (its virtual destructor); null ignored. */
  void DeleteFeature(void* feature);
};

}  // namespace sde

#endif  // SDE_CGIS_USERMAP_H
