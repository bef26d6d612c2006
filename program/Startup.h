/*
 * Startup.h — the program's start-up and shutdown body, and the start-up
 * steps that stand on their own (log-file rotation, the wait for internal
 * flash, the time-zone reconciliation, the NMEA output, the USB program).
 *
 * The body brings the device up in one fixed order over IStartupPorts,
 * runs the message loop and tears down in one fixed order; the result
 * tells how the program ended, which main turns into the exit status.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_STARTUP_H
#define PROGRAM_STARTUP_H

#include <string>

#include "StartupPorts.h"

/* How the program ended; the value is the process exit status. */
enum class EnEnding : int {
  PowerOff = 0,
  Restart = 1,
  UsbHandOver = 2,
  StartupFailed = 3
};

struct StartupResult {
  int body;  // the body's own result: 0 for an early return, else the loop's code
  EnEnding ending;
};

/* Messages and ids the start-up wires. */
enum : UINT { UM_GPS_EPOCH = 1035 };
constexpr unsigned kAppTickId2 = 1075;
constexpr unsigned kAppTickMs = 500;

/* The start-up, the message loop and the shutdown over ports. */
StartupResult RunStartup(IStartupPorts& ports, HINSTANCE instance, int showCommand);

/* The NMEA pass-through from the interface settings; 1. */
int ConfigNmeaOutput(IStartupPorts& ports);
/* The sentence mask of the interface settings (0 unless mode 0). */
int NmeaOutputMask(IStartupPorts& ports);
/* The baud rate of interface baud setting 0-5; 0 for others. */
int InterfaceBaudRate(int setting);

/* ---- Steps on the platform (the real ports call them). */
/* Picks the first free of "\APP\Corvanelog.txt1" ... "40" for the trace
 * log, deletes 21-40 on picking 20 and 1-20 on picking 40 or none (the
 * unnumbered name then stays); 1. */
int PickLogFileName();
/* The same; the number picked, 0 when none was free. */
int PickLogFileNumber();
/* 1 as soon as "\ResidentFlash" exists; 0 after nine tries a second apart. */
int WaitResidentFlash();
/* UTC offset in hours of time-zone index 0-25 (0-13 east, 14-25 west). */
int ZoneOffsetHours(int index);
/* The zone index of a platform bias in minutes (UTC = local + bias). */
int ZoneIndexOfBias(long biasMinutes);
/* Makes the platform's zone the configured one (zone), with the zone
 * record's summer rule, for every zone: UTC is kept and the record
 * installed where it differs, so local time is UTC plus the zone's
 * offset. */
void ReconcileTimeZone(int zone);
/* Starts "\windows\autorun.exe" with "waitusb" or no parameters. */
void RunAutorun(bool waitUsb);

#endif  // PROGRAM_STARTUP_H
