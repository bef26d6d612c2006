/*
 * SearchScreens.h — registers the search screens with the window factory:
 * the search menu (20), the POI search (23), the result list (24) and the
 * quick-spell screen (25).  Threads: the GUI thread, at start-up.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_SEARCHSCREENS_H
#define PROGRAM_MAPNAV_SEARCH_SEARCHSCREENS_H

void RegisterSearchScreens();

#endif  // PROGRAM_MAPNAV_SEARCH_SEARCHSCREENS_H
