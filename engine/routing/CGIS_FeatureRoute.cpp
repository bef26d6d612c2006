/*
 * CGIS_FeatureRoute.cpp — see sde/CGIS_FeatureRoute.h.
 */
#include "sde/CGIS_FeatureRoute.h"

namespace sde {

// Holds one route, created by the first GetNetworkRoute call and deleted here, so callers must not
// delete it.
CGIS_FeatureRoute::~CGIS_FeatureRoute() {
  delete m_pRoute;
  m_pRoute = nullptr;
  SetName(nullptr);
}

CGIS_NetworkRoute* CGIS_FeatureRoute::GetNetworkRoute() {
  if (!m_pRoute) m_pRoute = new CGIS_NetworkRoute;
  return m_pRoute;
}

}  // namespace sde
