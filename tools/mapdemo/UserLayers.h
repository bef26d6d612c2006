// UserLayers.h — the map demo's user layers: the user-data proxy's
// waypoints, routes and tracks of the device root (tools/mapdemo/
// make-userlayers writes them), the live track fed through the track
// manager by a drive replay, an overlay line, and the drive mode drawn by
// the navigation map view.
//
// Keys (while the demo runs):
//   1 2 3 4 5   toggle the visibility bits 1 (waypoints), 2 (routes),
//               4 (tracks), 8 (live track), 16 (no layer)
//   L           start / stop the overlay line along the drive
//   D           drive mode on / off: the navigation view, heading up,
//               the vehicle on the replay; N drives on by five fixes
//
// Everything runs on the demo's GUI thread, except the track list, which
// the track manager loads on its loader thread before the first frame.
#ifndef TOOLS_MAPDEMO_USERLAYERS_H
#define TOOLS_MAPDEMO_USERLAYERS_H

#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

namespace userlayers {

typedef void (*ShowFn)(const sde::tagUIDRAW* picture);

/* Starts the settings store, the browse view (for the user-layer list),
 * the proxy with the waypoints, routes and saved tracks, and recording.
 * False when the browse view cannot start (the demo runs without). */
bool Start(int level, sde::ST_GEO_PTXY centre);
/* Handles a key of the list above (and every key in drive mode): true when
 * handled; browse frames are redrawn through redraw, drive frames shown
 * through show. */
bool OnKey(unsigned key, ShowFn show, void (*redraw)());
bool InDrive();
/* The browse view's picture (its draw target), or null before Start. */
sde::tagUIDRAW* BrowPicture();
/* The navigation view made on its picture at first use (centred on the
 * replay's start, or on centre without a replay), heading up; null when it
 * cannot start.  The road navigation keys draw through it too. */
sde::tagUIDRAW* NaviView(sde::ST_GEO_PTXY centre);
/* Ends the overlay, the proxy, recording and the views. */
void Stop();

}  // namespace userlayers

#endif  // TOOLS_MAPDEMO_USERLAYERS_H
