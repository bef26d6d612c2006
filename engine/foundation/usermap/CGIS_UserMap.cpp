/*
 * CGIS_UserMap.cpp — see sde/CGIS_UserMap.h.
 */
#include "sde/CGIS_UserMap.h"

#include "sde/CGIS_FeatureRoute.h"

namespace sde {

// Makes and deletes route features behind untyped pointers; DeleteFeature must get only what
// CreateFeature returned, as it casts unchecked.
void* CGIS_UserMap::CreateFeature(int id, tagENUSERMAPLAYERTYPE type) {
  if (type != EN_USERMAP_ROUTE) return nullptr;
  return new CGIS_FeatureRoute(id);
}

void CGIS_UserMap::DeleteFeature(void* feature) { delete static_cast<CGIS_FeatureRoute*>(feature); }

}  // namespace sde
