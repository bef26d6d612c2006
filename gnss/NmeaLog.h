/*
 * NmeaLog.h — the raw log of everything read from the receiver port.
 *
 * The reader thread appends every block it reads (NMEA and UBX bytes as
 * received; simulated data is never logged).  The log is written only when
 * it has been opened: at library load when the marker file "\SDMMC\test2.txt"
 * exists (then as "\SDMMC\gps_data.log"), or by StartLogNmea ("Nmealog.txt"
 * in the program's folder).  The file is flushed after every 1024 bytes.
 *
 * Threads: open and close on the controlling thread, writes on the reader
 * thread; one mutex guards the whole log state.
 */
#ifndef GNSS_NMEALOG_H
#define GNSS_NMEALOG_H

#include "platform/Types.h"

enum { kNmeaLogNameMax = 29, kNmeaLogFlushBytes = 1024 };

// Opens the log.  name: a new name (at most 29 characters) or null for the
// stored one ("Nmealog.txt" at first); absolute: name is a device path, else
// it is taken in the program's folder.  An open log under the same name
// stays open; another one is closed first.  A longer name is refused and
// changes nothing.  true when the log is open afterwards.
bool OpenNmeaLog(const wchar_t* name, bool absolute);
// Appends raw received bytes when the log is open.
void WriteNmeaLog(const BYTE* bytes, DWORD count);
// Closes the log.
void CloseNmeaLog();
// At library load: opens "\SDMMC\gps_data.log" when the marker file exists.
void OpenNmeaLogByMarker();

// For tests: whether the log is open, and the bytes written since the last
// flush.
bool NmeaLogIsOpen();
DWORD NmeaLogUnflushedBytes();

#endif  // GNSS_NMEALOG_H
