/*
 * DeviceProfile.h — what the start-up learns about the device it runs on:
 * the receiver kind, the device type and the four model classes.  Written
 * once by the start-up's device-type step, read by the shell and the
 * screens afterwards.
 *
 * A reduced model (class A or C) has neither barometer nor compass.
 * Threads: written before the GUI runs, then only read.
 */
#ifndef PROGRAM_SHELL_DEVICEPROFILE_H
#define PROGRAM_SHELL_DEVICEPROFILE_H

/* Receiver kind the backlight driver reports (2: a multi-system receiver
 * configured by binary commands; 0 when the driver does not answer). */
extern int g_gnssModuleKind;
/* Device type 1-20; 0 unknown. */
extern int g_deviceType;
/* No barometer and no compass; straight-line navigation only (unless D). */
extern bool g_modelClassA;
/* No G-sensor; straight-line navigation only. */
extern bool g_modelClassB;
/* No barometer and no compass. */
extern bool g_modelClassC;
/* Road navigation after all (with A). */
extern bool g_modelClassD;

inline bool IsReducedModel() { return g_modelClassA || g_modelClassC; }

#endif  // PROGRAM_SHELL_DEVICEPROFILE_H
