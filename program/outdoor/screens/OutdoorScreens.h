/*
 * OutdoorScreens.h — registers the tool and sensor screens with the window
 * factory (the tool menu and each tool screen built so far).
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENS_H
#define PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENS_H

void RegisterOutdoorScreens();

#endif  // PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENS_H
