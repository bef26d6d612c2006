/*
 * CGIS_FeatureRoute.h — a route as a user feature (feature type 3, line
 * base type): it owns its CGIS_NetworkRoute, made on first request, and
 * keeps the route's name as the feature name.  Made by
 * CGIS_UserMap::CreateFeature; the map views draw it from user layers.
 *
 * Memory: engine heap; deleting the feature deletes the network route, its
 * way points and every path's pool.  Threads: no lock of its own.
 */
#ifndef SDE_CGIS_FEATUREROUTE_H
#define SDE_CGIS_FEATUREROUTE_H

#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_NetworkRoute.h"

namespace sde {

class CGIS_FeatureRoute : public CGIS_BaseFea {
 public:
  CGIS_FeatureRoute() : m_pRoute(nullptr) {}
  explicit CGIS_FeatureRoute(int id) : m_pRoute(nullptr) { m_nId = id; }
  ~CGIS_FeatureRoute() override;

  tagENGEOOBJECTTYPE GetFeatureType() const override { return EN_GEOOBJ_ROUTE; }
  tagENGEOBASETYPE GetFeatureBaseType() const override { return EN_GEOBASE_LINE; }

  /* The owned network route, made empty on the first call (null when
   * memory runs out). */
  CGIS_NetworkRoute* GetNetworkRoute();
  void SetRouteName(const wchar_t* name) { SetName(name); }
  wchar_t* GetRouteName() const { return GetName(); }

 private:
  CGIS_NetworkRoute* m_pRoute;
};

}  // namespace sde

#endif  // SDE_CGIS_FEATUREROUTE_H
