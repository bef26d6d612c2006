// RouteKeys.h — the map demo's route keys: R puts the start at the cursor
// (the map centre when the cursor is off), E the destination, and
// calculates the route through the engine's routing tool; the route is
// drawn by the view's route layer, and the progress and the error code are
// shown on the window's title line and printed.
#ifndef TOOLS_MAPDEMO_ROUTEKEYS_H
#define TOOLS_MAPDEMO_ROUTEKEYS_H

namespace sde {
class CMapView;
}

namespace routekeys {

/* True when the key was a route key (the frame is redrawn by `redraw`). */
bool OnKey(unsigned key, sde::CMapView* view, void* window, void (*redraw)());
/* Takes the route off the view and deletes it. */
void Stop(sde::CMapView* view);

}  // namespace routekeys

#endif  // TOOLS_MAPDEMO_ROUTEKEYS_H
