/*
 * SaveReports.h — what the settings and ini stores tell about their own
 * saves (entries left out to keep a file readable, or a save refused as too
 * large), kept in a small note file until the user has seen it, so a save
 * made at power-off, when no box can be shown any more, is told at the next
 * start-up.
 *
 * The note ("\APP\SaveReports.txt", UTF-8): one line per file,
 * "<action number> <device path>", the latest report of a file only.  It is
 * removed once every report in it has been acknowledged.  A note that is
 * too large, or lines that do not read as a report of a save, are ignored;
 * lines end with LF, CR LF or CR alike.
 *
 * The saves made while the program closes cannot rely on the note alone:
 * it may be unwritable too.  So a marker ("\APP\SaveReports.pending", empty)
 * is made before them and removed once every one was written or its
 * failure noted; a marker found at start-up is told as a save at power-off
 * that may have failed.  Making it is the only write this needs, and it is
 * done before anything can have failed (an empty folder in its place gives
 * way to it; anything else standing there is told at start-up, as the saves
 * could not be watched).  A marker that stays where it is once seen (it
 * cannot be deleted) is kept in the note by its write time,
 * "<MaybeNotSaved number> <digits>", and not told again while it stays.
 *
 * Paths: a file is named in one spelling, its device path from the root
 * with a leading backslash ("\APP\Corvane.tra"); a path given without it
 * ("ResidentFlash\UserData\Config\Config.xml", as the folder settings
 * give it) is named with it, in the note and in the boxes.
 *
 * Threads: every function may be called from any thread.
 */
#ifndef COMMON_SAVEREPORTS_H
#define COMMON_SAVEREPORTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/DamagedFiles.h"

namespace savereports {

constexpr const wchar_t* kNotePath = L"\\APP\\SaveReports.txt";
constexpr const wchar_t* kClosingMarker = L"\\APP\\SaveReports.pending";

/* The spelling the reports name path by: with a leading backslash. */
std::wstring DevicePath(const std::wstring& path);

/* Tells the damaged-files list about the save of path (Trimmed, NotSaved
 * or NotWritten) and records it in the note, replacing an earlier report
 * of the same file.  A note that cannot be written is left as it was;
 * false then (the closing saves then keep their marker). */
bool Report(const std::wstring& path, platform::damaged::Action action);

/* At start-up: hands every report of the note, and a closing marker
 * left by the last run (MaybeNotSaved, path kClosingMarker), to the
 * damaged-files list, to be shown as any other; both stay until they are
 * acknowledged.  The number of reports handed on. */
size_t Restore();

/* The user has seen the reports of these paths: they leave the note (the
 * note goes with its last report; one write for all), kClosingMarker its
 * marker.  Paths the note does not hold change nothing. */
void Acknowledge(const std::vector<std::wstring>& paths);
inline void Acknowledge(const std::wstring& path) { Acknowledge(std::vector<std::wstring>{path}); }

/* Around the saves made while the program closes: Begin makes the marker,
 * End removes it when every report since Begin reached the note and no
 * earlier marker waits to be seen. */
void BeginClosingSaves();
void EndClosingSaves();

/* A save of path was written whole: an earlier refusal or failure of it
 * (NotSaved, NotWritten) no longer holds and leaves the note; a trim stays
 * to be told. */
void Saved(const std::wstring& path);

/* The actions this note keeps: those of a save. */
using platform::damaged::IsSaveAction;

}  // namespace savereports

#endif  // COMMON_SAVEREPORTS_H
