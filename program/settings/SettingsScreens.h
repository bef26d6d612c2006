/*
 * SettingsScreens.h — registers the settings screens' creators with the
 * window factory (the settings menu and each settings screen built so far).
 */
#ifndef PROGRAM_SETTINGS_SETTINGSSCREENS_H
#define PROGRAM_SETTINGS_SETTINGSSCREENS_H

void RegisterSettingsScreens();

#endif  // PROGRAM_SETTINGS_SETTINGSSCREENS_H
