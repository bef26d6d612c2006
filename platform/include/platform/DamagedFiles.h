/*
 * DamagedFiles.h — the list of files found damaged while the program runs,
 * so the user can be told what was found and what was done about it.
 *
 * Whoever finds a damaged file (settings, user data, map set, search,
 * terrain, dictionary, resource pack …) reports it once with what it did;
 * a store that had to leave entries out to keep a file within the size its
 * reader takes reports it here too (Trimmed);
 * the program takes the new reports and shows them, and writes them to its
 * trace log.  A file is listed once per process however often it is
 * reported (a loader that fails at every frame reports it every time).
 *
 * Threads: every function may be called from any thread.
 */
#ifndef PLATFORM_DAMAGEDFILES_H
#define PLATFORM_DAMAGEDFILES_H

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {
namespace damaged {

/* What was done about the damaged file. */
enum class Action {
  KeptDefaults,  // the file was kept under another name, defaults are in use
  KeptNewEmpty,  // the file was kept under another name, an empty one made
  DefaultsOnly,  // defaults are in use, the file was left as it was
  MapNotShown,   // a file of the map set: the map cannot be shown
  NotUsed,       // the file is left as it was and not used
  KeptRestored,  // the file was kept under another name, its last good copy put back
  KeptAside,     // the file was moved to another name and is not used
  Trimmed,       // not damaged: too large to save whole, so the entries least
                 // needed were left out and what was saved reads back
  NotSaved,      // not damaged: too large to save even without the entries
                 // least needed; the file keeps what it held before
  NotWritten,    // not damaged: the save could not be written (no write
                 // access, full medium); the file keeps what it held before
  MaybeNotSaved, // the saves of the last power-off were not seen to end
                 // (path: the marker they leave); some may have failed
  NotShown,      // not damaged: too large to be drawn on the map (a track of
                 // very many segments, a map symbol picture larger than a
                 // symbol); the file and its points are left as they are
  NotRead,       // a file the program needs cannot be read (missing, a
                 // folder, a pipe, no access); it is not used
  // A settings file that cannot be read (a folder, no access): defaults
  // are in use, the file is left as it is.
  NotReadDefaults,
  // Not damaged: larger than its reader takes (a saved track above its
  // size limit); moved to another name and not used.
  TooLargeAside,
  // A database kept under another name; the rows that could still be read
  // were copied into a new one.
  KeptRowsCopied
};

/* Whether an action reports a save of a store (trimmed, not saved, not
 * written) rather than a file found damaged. */
inline bool IsSaveAction(Action a) {
  return a == Action::Trimmed || a == Action::NotSaved || a == Action::NotWritten;
}

/* What the file is to the user, where the telling depends on it. */
enum class Subject {
  File,            // a file of the system or the user's data
  MapSymbol,       // a map symbol picture: the points it marks are drawn without it
  StartupPicture,  // the start-up picture: the start-up screen is shown without it
};

/* What the rows of a database are to the user (KeptRowsCopied,
 * KeptNewEmpty of the user database). */
enum class RowKind { Waypoints, Routes, RoutePoints, Memos, Areas, AreaSections };

struct RowCount {
  RowKind kind;
  int kept;  // copied into the new file
  int lost;  // could not be read
};

struct Report {
  std::wstring path;    // device path of the damaged file
  Action action;
  std::wstring keptAs;  // device path of the kept copy, empty when none
  Subject subject = Subject::File;
  std::vector<RowCount> rows;  // a database's rows by kind, when its rows were copied
};

/* Records a damaged file; false when the path was reported before (a
 * report of a save: when the path's last report was the same and no
 * Settled came between). */
PLATFORM_API bool Add(const std::wstring& path, Action action, const std::wstring& keptAs = L"",
                      Subject subject = Subject::File);
/* Add with a whole report (a database's row counts). */
PLATFORM_API bool Add(const Report& report);
/* Narrow form for code page 936 paths (the map engine's). */
PLATFORM_API bool AddA(const char* path, Action action, Subject subject = Subject::File);
/* A free name for a copy of a damaged file: "<path><tag>-YYYYMMDD-HHMMSS"
 * (local time), with "-2", "-3" … added while that name is taken, so no
 * copy is ever written over an earlier one. */
PLATFORM_API std::wstring AsideName(const std::wstring& path, const wchar_t* tag = L".damaged");
/* Moves a damaged file to its AsideName and reports it with `action`;
 * when it cannot be moved, reports it with DefaultsOnly.  The kept copy's
 * device path, empty when none was made. */
PLATFORM_API std::wstring SetAside(const std::wstring& path, Action action);
/* The reports not taken yet, oldest first; they count as taken. */
PLATFORM_API std::vector<Report> Take();
/* A save of path was written whole: its next report of a save is news even
 * when it repeats the last (a file that failed, was saved, then failed
 * again is told twice). */
PLATFORM_API void Settled(const std::wstring& path);
/* Reports not taken yet. */
PLATFORM_API bool Pending();
/* True when a file of the map set was reported (taken or not). */
PLATFORM_API bool MapSetDamaged();
/* The device paths of the map set's files reported (taken or not), in
 * the order reported. */
PLATFORM_API std::vector<std::wstring> MapFiles();
/* Called (on the reporting thread) after each new report, e.g. to wake the
 * GUI thread; null removes it. */
using Listener = void (*)();
PLATFORM_API void SetListener(Listener listener);
/* Forgets every report (tests). */
PLATFORM_API void Clear();

}  // namespace damaged
}  // namespace platform

#endif  // PLATFORM_DAMAGEDFILES_H
