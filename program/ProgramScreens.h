/*
 * ProgramScreens.h — the registration of the program's screens with the
 * window factory.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_PROGRAMSCREENS_H
#define PROGRAM_PROGRAMSCREENS_H

/* Registers the program's screens with the window factory: the main menu,
 * the map browse screen, the navigation map page, the satellite status
 * page, the settings, outdoor and waypoint screens. */
void RegisterProgramScreens();

#endif  // PROGRAM_PROGRAMSCREENS_H
