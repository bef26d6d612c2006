/*
 * ProvisionalMapPages.h — a stand-in for the map page (type 16) so the
 * program can be used end to end until the browse screen exists.
 * PROVISIONAL: the map-screens work that builds CMapBrowseWnd deletes this
 * page and its registration.
 *
 *  - Browse page over CBrowMapView: the arrows pan the map, key-up F1 zooms
 *    in (not below the first level) and F2 out, the vehicle follows the
 *    position and the map redraws on the application tick; coming back as
 *    the next page of the cycle it is centred on the position.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_PROVISIONALMAPPAGES_H
#define PROGRAM_PROVISIONALMAPPAGES_H

/* Registers the program's screens with the window factory: the main menu,
 * the provisional browse page, the navigation map page, the satellite
 * status page and the settings screens. */
void RegisterProgramScreens();

#endif  // PROGRAM_PROVISIONALMAPPAGES_H
