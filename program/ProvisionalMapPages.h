/*
 * ProvisionalMapPages.h — the registration of the program's screens with
 * the window factory.  (The provisional map pages it once held are gone;
 * only the registration is left.)
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_PROVISIONALMAPPAGES_H
#define PROGRAM_PROVISIONALMAPPAGES_H

/* Registers the program's screens with the window factory: the main menu,
 * the map browse screen, the navigation map page, the settings, outdoor
 * and waypoint screens. */
void RegisterProgramScreens();

#endif  // PROGRAM_PROVISIONALMAPPAGES_H
