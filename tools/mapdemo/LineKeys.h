// LineKeys.h — the map demo's straight-line navigation (CLineNavi and its
// destination overlay in user map 1005, drawn by the demo's view like every
// user layer): a walk log replayed through the receiver's NMEA parser into
// the navigator, the position marked, and the state code, distances,
// bearing, turn and time to go in two status lines over the top of the
// screen.
//
// Keys (while the demo runs with its user layers):
//   S   straight line to the cursor's point (the map centre while the
//       cursor is off) from the walk's start / stop
//   P   along the line of "\APP\mapdemo-line.txt" (make-userlayers: a
//       start and five points along a road) from its start / stop
//   W   walks on half a minute of "\APP\mapdemo-line.nmea" (a walk of
//       tools/drivesim through those points), fix by fix into the
//       navigator, or less: up to the next event (a route point reached,
//       arrival, the next point nearer, off course); the map centred on the
//       position
//
// Everything runs on the demo's GUI thread.
#ifndef TOOLS_MAPDEMO_LINEKEYS_H
#define TOOLS_MAPDEMO_LINEKEYS_H

#include "fonts/tagUIDRAW.h"

namespace sde {
class CMapView;
}

namespace linekeys {

/* Handles S, P and W on view: true when handled; the frame is redrawn
 * through redraw. */
bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)());
/* True while a straight-line navigation runs (its status lines shown). */
bool Active();
/* Draws the position and the status lines into the shown 16-bit screen. */
void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen);
/* Ends the navigation (its overlay leaves the views). */
void Stop();

}  // namespace linekeys

#endif  // TOOLS_MAPDEMO_LINEKEYS_H
