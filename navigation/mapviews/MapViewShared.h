/*
 * MapViewShared.h — what the two map views share: the route style sets
 * they give their engine views, and the user-layer removal that waits for
 * frames still drawing the layer.
 *
 * Threads: the callers' (GUI thread).
 */
#ifndef NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H
#define NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H

namespace sde {
class CMapView;
class CGIS_MapLayer;
}  // namespace sde

namespace mapviews {

/* Overwrites the listed fields of the engine view's route pen and turn
 * arrow with the small set (lines 8 px) or the large set (10 px, longer
 * arrows); the other fields keep the view's own values. */
void ApplyRouteStyle(sde::CMapView* view, bool large);

/* Registers a layer in the engine's one user-layer list. */
void RegistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer);

/* Removes a layer from the engine's user-layer list and returns once no
 * frame that may have taken the layer from the list is still drawing, so
 * the caller may delete the layer next.  Frames hold the views' shared
 * frame mutex for their whole drawing: taking it once after the removal
 * waits out a frame in progress, and later frames no longer see the layer. */
void UnregistLayer(sde::CMapView* view, sde::CGIS_MapLayer* layer);

}  // namespace mapviews

#endif  // NAVIGATION_MAPVIEWS_MAPVIEWSHARED_H
