/*
 * MapViewFocus.h — the small records the map screens exchange with the two
 * map views and the overlay features: the road under the cursor, a point
 * to highlight, and the hook through which the road-route manager hands the
 * browse view its current route.
 *
 * Units: map points in 1e-5 degree; text UTF-16 units in wchar_t, always
 * terminated within the field.
 */
#ifndef NAVIGATION_MAPVIEWFOCUS_H
#define NAVIGATION_MAPVIEWFOCUS_H

#include <cstdint>

#include "sde/GeoTypes.h"

namespace sde {

class CGIS_FeatureRoute;

/* The road under the cursor (CBrowMapView::GetFocusRut). */
struct ST_FOCUS_RUT {
  wchar_t szName[32];  // at most 31 units and a terminating 0
  uint32_t nRutID;     // bits 0-16 map sheet, bits 17-31 road number (low 15 bits)
};

/* A point to highlight with its name (CMapDataPoint::AddFocusPoi). */
struct ST_FOCUS_PT {
  wchar_t szName[40];  // terminated within the field
  ST_GEO_PTXY pt;
  int nIcon;
};

}  // namespace sde

/* The road-route manager's current route, or null; installed by the route
 * manager when it starts (null uninstalls).  CBrowMapView::InitMapView
 * hands the route's network route to its engine view. */
typedef sde::CGIS_FeatureRoute* (*PFN_CURRENT_ROUTE)();
void SetCurrentRouteProvider(PFN_CURRENT_ROUTE provider);
PFN_CURRENT_ROUTE GetCurrentRouteProvider();

#endif  // NAVIGATION_MAPVIEWFOCUS_H
