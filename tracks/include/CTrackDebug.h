/*
 * CTrackDebug.h — the track library's own text log,
 * "\ResidentFlash\UserData\TrackLog.txt".  It stays closed unless a caller
 * runs StartLogTrack (nothing in the system does), so LogTrack normally
 * writes nothing.
 *
 * Callers: the recording log reports a damaged log file through LogTrack.
 * Bytes are written as given (the callers pass code page 936 text).
 *
 * Threads: the handle and byte count are guarded by one process-wide lock.
 */
#ifndef TRACKS_CTRACKDEBUG_H
#define TRACKS_CTRACKDEBUG_H

#include "CDebug.h"
#include "platform/Types.h"

class CTrackDebug : public CDebug {
 public:
  // Opens (creating) the log for appending; the arguments are ignored.
  static void StartLogTrack(const wchar_t* a, const wchar_t* b);
  // Appends len bytes and flushes; nothing while the log is closed.
  static void LogTrack(const char* bytes, unsigned long len);
  static void Stop();
  static void InitTrackDebug() {}

  static HANDLE m_pLogFile;
  static const wchar_t* const m_strTrackLog;
  static unsigned long m_dwSaveSize;
};

#endif  // TRACKS_CTRACKDEBUG_H
