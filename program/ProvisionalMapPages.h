/*
 * ProvisionalMapPages.h — stand-ins for the map page (type 16) and the
 * navigation map page (type 27) so the program can be used end to end
 * until the map screens exist.  PROVISIONAL: the map-screens work that
 * builds CMapBrowseWnd and CNaviMapWnd deletes these two pages and their
 * registration.
 *
 *  - Browse page over CBrowMapView: the arrows pan the map, key-up F1 zooms
 *    in (not below the first level) and F2 out, the vehicle follows the
 *    position and the map redraws on the application tick; coming back as
 *    the next page of the cycle it is centred on the position.
 *  - Navigation page over CNaviMapView: heading up, DrawMapForNavi with the
 *    position and course on every tick, key-up F1/F2 zoom in/out.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_PROVISIONALMAPPAGES_H
#define PROGRAM_PROVISIONALMAPPAGES_H

/* Registers the program's screens with the window factory: the main menu,
 * the two provisional map pages, the satellite status page and the
 * settings screens. */
void RegisterProgramScreens();

#endif  // PROGRAM_PROVISIONALMAPPAGES_H
