// RoadDrive.h — the map demo's road navigation (CRoadNavi): a vehicle,
// first standing at the demo's start centre, is navigated on the road
// network to the cursor's point.  The route is calculated by the route
// manager's worker while the status line shows its progress; then the
// navigation map view draws the route, the vehicle and the turn arrow at
// the next manoeuvre, and four status lines show the guidance: the state
// code, the time to go (ETE) and the turn icon code; the current and the
// next road's names; the distances to the manoeuvre and to the
// destination; the tip text.  The vehicle drives along the installed
// route, one fix a second, fed to the navigator; an excursion takes it off
// the route until the navigator re-routes, and it drives on along the new
// route.  Every prompt spoken is printed ("road: speak TEXT").
//
// Keys (while the demo runs with its user layers):
//   H   road navigation from the vehicle to the cursor's point (the map
//       centre while the cursor is off) / stop it; not in the user
//       layers' drive mode (D)
//   J   drives on half a minute, or less: up to a route point reached,
//       arrival or a re-route installed
//   N   drives on one second (to stop at a chosen place, inside a
//       roundabout say)
//   X   the vehicle turns off the route to the right (an excursion) and
//       drives on that way at the next J until a re-route starts
//
// Everything runs on the demo's GUI thread; the route's calculation runs on
// the route manager's worker, and the demo waits for its completion.
#ifndef TOOLS_MAPDEMO_ROADDRIVE_H
#define TOOLS_MAPDEMO_ROADDRIVE_H

#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

namespace sde {
class CMapView;
}

namespace roaddrive {

typedef void (*ShowFn)(const sde::tagUIDRAW* picture);

/* Puts the vehicle at home (before any navigation). */
void Start(sde::ST_GEO_PTXY home);
/* Handles H, J, N and X (and every key but Escape and F7 while navigating):
 * true when handled.  Navigation frames are shown through show, the browse
 * frame redrawn through redraw when the navigation ends. */
bool OnKey(unsigned key, sde::CMapView* view, ShowFn show, void (*redraw)());
/* True while a road navigation runs (its status lines shown). */
bool Active();
/* Draws the status lines into the shown 16-bit screen. */
void DrawOver(sde::tagUIDRAW* screen);
/* Ends the navigation and releases the route manager. */
void Stop();

}  // namespace roaddrive

#endif  // TOOLS_MAPDEMO_ROADDRIVE_H
