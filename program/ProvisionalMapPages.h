/*
 * ProvisionalMapPages.h — a stand-in for the navigation map page (type 27)
 * so the program can be used end to end until the navigation map screen
 * exists, and the registration of the program's screens.  PROVISIONAL: the
 * work that builds CNaviMapWnd deletes this page.
 *
 *  - Navigation page over CNaviMapView: heading up, DrawMapForNavi with the
 *    position and course on every tick, key-up F1/F2 zoom in/out.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_PROVISIONALMAPPAGES_H
#define PROGRAM_PROVISIONALMAPPAGES_H

/* Registers the program's screens with the window factory: the main menu,
 * the map browse screen, the provisional navigation page and the settings
 * screens. */
void RegisterProgramScreens();

#endif  // PROGRAM_PROVISIONALMAPPAGES_H
