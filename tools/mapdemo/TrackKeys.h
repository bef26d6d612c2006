// TrackKeys.h — the map demo's track keys over the engine's track store
// (sde/VL_TrackApi.h): the saved tracks of "\SDMMC\Track" shown on the
// demo's view (CSTrackDisplay), the recording track with its live line
// while the walk log "\APP\mapdemo-walk.nmea" (tools/mapdemo/make-userlayers,
// a walk of tools/drivesim) plays through the receiver's NMEA parser, and
// follow-track navigation back along the recorded track from the current
// position (CSTrackNavi), its route drawn by the view and its values in two
// status lines over the top of the screen.
//
// Keys (while the demo runs):
//   T   saved tracks on / off
//   K   plays the next minute of the walk (60 fixes) into the recording
//       track, its line shown and growing; the map centred on the position
//   F   follow the recorded track back from the current position / stop
//       following; while following, K walks on and each fix updates the
//       route and the status lines
//
// The store starts at the first of these keys (its GPX folder imported).
// Everything runs on the demo's GUI thread.
#ifndef TOOLS_MAPDEMO_TRACKKEYS_H
#define TOOLS_MAPDEMO_TRACKKEYS_H

#include "fonts/tagUIDRAW.h"

namespace sde {
class CMapView;
}

namespace trackkeys {

/* Handles T, K and F on view: true when handled; the frame is redrawn
 * through redraw. */
bool OnKey(unsigned key, sde::CMapView* view, void (*redraw)());
/* Draws the position and the status lines into the shown 16-bit screen
 * (nothing until a walk played). */
void DrawOver(sde::CMapView* view, sde::tagUIDRAW* screen);
/* Hides the tracks, ends following and closes the store. */
void Stop(sde::CMapView* view);

}  // namespace trackkeys

#endif  // TOOLS_MAPDEMO_TRACKKEYS_H
