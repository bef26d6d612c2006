/*
 * TrackHelpers.h — the track library's path and date-time text helpers and
 * its constant strings.
 *
 * Callers: the recording log, the track manager and saved tracks, the GPX
 * reader, the track screens.
 *
 * Paths are device paths ('\' separators).  Wide text is UTF-16 in wchar_t;
 * narrow text is code page 936.  Paths are built as strings of any length,
 * never into fixed buffers.
 *
 * No state; any thread.
 */
#ifndef TRACKS_TRACKHELPERS_H
#define TRACKS_TRACKHELPERS_H

#include <string>

#include "platform/Types.h"

// "Log.dat": the recording log beside the program.
extern const std::string g_strLogFileName;
// "gpx": extension of saved track files.
extern const std::string g_strTrackFileExt;
// "Track": sub-folder of the program folder for some track saves.
extern const std::string g_strTrackSubFolder;

// 1 when path (at most 259 characters) names an existing folder, else 0.
int CheckDirectoryExist(const std::wstring& path);

// The folder of the running program ("\APP"): its full path up to, not
// including, the last '\'.
std::wstring GetInitGlobalPath();

// Folder, '\' and file name: the folder is "\SDMMC" when card is nonzero,
// else GetInitGlobalPath().  Code-page-936 and wide forms.
std::string FileAbsolutPath(const std::string& fileName, int card);
std::wstring FileAbsolutPathW(const std::wstring& fileName, int card);
std::wstring FileAbsolutPathW(const std::string& fileName, int card);

// ext = the text after the last '.', result 1; 0 (ext unchanged) without '.'.
int GetFileExtName(const std::wstring& path, std::wstring& ext);

// out = in converted from code page 936, at most 259 characters.
void ChangeStringToCString(std::wstring& out, const std::string& in);

// Parses "2014-05-01T08:30:15Z" (date, 'T', time; trailing characters ignored)
// into year, month, day, hour, minute, second; without 'T' st is unchanged.
// Day of week and milliseconds are never touched.
void DTSTR2SYS(std::wstring text, SYSTEMTIME& st);

#endif  // TRACKS_TRACKHELPERS_H
