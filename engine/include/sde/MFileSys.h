/*
 * MFileSys.h — the engine's folder scan, file tests and local time.
 *
 * The map data manager scans map and terrain folders with these; the track
 * store deletes its files.  Paths are code page 936 device paths of at most
 * 259 characters (longer ones are refused); names come back in code page
 * 936.  The platform reports no "." or ".." entries; subfolders are
 * reported and callers filter by name.
 *
 * Threads: any; a scan state belongs to one thread.
 */
#ifndef SDE_MFILESYS_H
#define SDE_MFILESYS_H

#include <cstdint>

namespace sde {

/* State of a folder scan: the current entry's name, the platform search
 * handle and the platform's wide find record (engine heap). */
struct MFINDDATA {
  char szName[260];
  void* hFind;
  void* pFindData;
};

/* Local date and time: year, month (1-12), day of week (0 = Sunday), day,
 * hour, minute, second. */
struct tagMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
};

/* Starts a scan of every entry of the folder; 1 with the first entry's name
 * in state.szName, else 0.  Close the state with MFindClose in both
 * cases. */
int MFindFirst(const char* folder, MFINDDATA* state);
/* The next entry's name; 0 when there is none. */
int MFindNext(MFINDDATA* state);
/* Ends the scan and frees the find record. */
void MFindClose(MFINDDATA* state);

/* Deletes a file; non-zero on success. */
int MDeleteFile(const char* path);
/* Non-zero when the path names an existing file or folder. */
int MFileExists(const char* path);
void MGetLocalTime(tagMTIME* time);

}  // namespace sde

#endif  // SDE_MFILESYS_H
