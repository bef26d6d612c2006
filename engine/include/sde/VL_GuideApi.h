/*
 * VL_GuideApi.h — the engine's plain guidance functions for the navigation
 * library: install a calculated route for guidance, refresh the guidance
 * snapshot for each fix the matcher placed on the route, hand out the
 * snapshot, and switch and read the motorway service-area list.
 *
 * The snapshot (ST_Guide_Info, sde/GuideInfo.h) is one static record of
 * the engine at a fixed address; its text pointers point into the guidance
 * tool's strings and this interface's static buffers and stay valid until
 * the next VL_Guide_CalGuideInfo or VL_Guide_RouteInfo.  One guided route
 * at a time.  Distances in metres, angles in whole degrees (counter-
 * clockwise from east, truncated), positions map units (1e-5 degree).
 *
 * Turn icon codes (from the current turn entry's kind and direction):
 *   kind 4 (counted exit)            10
 *   kind 5 (arrival)                 11, 12 for the list's last entry
 *   kind 1, 2, 3 or other, dir. 5     9
 *   kind 1: dir. 2 → 3, 4 → 5, else   4
 *   kind 2: dir. 2 → 6, 4 → 8, else   7
 *   kind 3: dir. 6 → 1, 7 → 2, else   0
 *   any other kind                    0
 *
 * Threads: every function takes the navigation lock (CNavLock,
 * sde/CMiniLocation.h), so an installation never overlaps a refresh.  A
 * reader of the snapshot holds VL_Nav_Lock while it reads, since the next
 * refresh rewrites the record and its texts.
 */
#ifndef SDE_VL_GUIDEAPI_H
#define SDE_VL_GUIDEAPI_H

#include "sde/GeoTypes.h"
#include "sde/GuideInfo.h"

namespace sde {
class CGIS_NetworkRoute;
struct ST_TURN_INFO;

/* The icon code of a turn entry; `last`: the entry ends the turn list. */
int GuideTurnIcon(const ST_TURN_INFO& entry, bool last);
}  // namespace sde

extern "C" {

/* Installs `route` for guidance (null: guidance stops) and `matchType`
 * (tagMATCHROAD, 2 for real navigation) for the prompts; clears the
 * matcher's route progress and zeroes the snapshot. */
void VL_Guide_RouteInfo(sde::CGIS_NetworkRoute* route, int matchType);
/* As VL_Guide_RouteInfo for a route the vehicle drives on again (one left
 * earlier, taken up where the vehicle is back on it): the matcher keeps
 * what it knows of the roads and is placed on path segment `segment` (from
 * path point `segment` to the next) at `at`; real navigation.  Nothing
 * without a route or a segment of its path. */
void VL_Guide_ResumeRoute(sde::CGIS_NetworkRoute* route, int segment, sde::ST_GEO_PTXY at);
/* Refreshes the snapshot for the matched position; 0 (snapshot unchanged)
 * when the matcher or the guidance tool is missing, no route is installed
 * or the route's end is reached, else 1. */
int VL_Guide_CalGuideInfo(sde::ST_GEO_PTXY position);
/* Refreshes the snapshot for the start of the installed route (its first
 * path point), as for a vehicle there: what the route asks first, before
 * any fix was matched on it; 0 as VL_Guide_CalGuideInfo. */
int VL_Guide_CalGuideInfoAtStart(void);
/* The start prompt is made again by the next VL_Guide_CalGuideInfo, from
 * the position it is given (a vehicle that moved on since the route was
 * asked hears the distance from where it is). */
void VL_Guide_KeepStartDue(void);
/* The words of a U-turn where the vehicle is (a route that sets out back
 * the way it came), in the prompt language set now; a static text. */
const wchar_t* VL_Guide_UTurnNowText(void);
/* The words of that U-turn `metres` ahead in the prompt language and unit
 * set now: "now" within 30 m (the near prompt's "now"), else with the distance as the
 * guidance says it ("300米后掉头", "In 0.2 miles, make a U-turn").  The
 * text lasts until the next call on this thread. */
const wchar_t* VL_Guide_UTurnText(int metres);
/* The snapshot (never null, always the same address). */
sde::ST_Guide_Info* VL_Guide_GetGuideInfo(void);
/* 1: the motorway list names service areas only. */
void VL_Guide_SetFWOnlyService(int only);
/* A copy of the guidance tool's motorway information (never null, always
 * the same address; zero without the guidance tool). */
sde::ST_Guide_FWMode* VL_Guide_GetFWModeInfo(void);
}

#endif  // SDE_VL_GUIDEAPI_H
