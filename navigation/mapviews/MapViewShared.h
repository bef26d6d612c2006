/*
 * MapViewShared.h — what the two map views share: the route style sets
 * they give their engine views, and the user-layer registration.
 *
 * Threads: the callers' (GUI thread).
 */
#ifndef NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H
#define NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H

#include "sde/MapViewTypes.h"

namespace sde {
class CMapView;
class CGIS_MapLayer;
}  // namespace sde

namespace mapviews {

/* The listed fields of a route pen and turn arrow overwritten with the
 * small set (lines 8 px) or the large set (10 px, longer arrows); the other
 * fields keep the values given. */
sde::ST_GEO_ROUTE StyledRoutePen(sde::ST_GEO_ROUTE pen, bool large);
sde::ST_ROUTE_ARROW StyledRouteArrow(sde::ST_ROUTE_ARROW arrow, bool large);

/* The engine view's own route pen and turn arrow restyled so (View: the
 * engine view, or a test's recording stand-in). */
template <class View>
void ApplyRouteStyle(View* view, bool large) {
  if (!view) return;
  view->SetRoutePen(StyledRoutePen(view->GetRoutePen(), large));
  view->SetRouteArrow(StyledRouteArrow(view->GetRouteArrow(), large));
}

/* Registers a layer in the engine's one user-layer list. */
void RegistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer);

/* Removes a layer from the engine's user-layer list; returns once no frame
 * still draws it (the engine view waits for frames in flight), so the
 * caller may delete the layer next. */
void UnregistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer);

}  // namespace mapviews

#endif  // NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H
