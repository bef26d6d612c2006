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
 * too large, or lines that do not read as a report of a save, are ignored.
 *
 * Threads: every function may be called from any thread.
 */
#ifndef COMMON_SAVEREPORTS_H
#define COMMON_SAVEREPORTS_H

#include <cstddef>
#include <string>

#include "platform/DamagedFiles.h"

namespace savereports {

constexpr const wchar_t* kNotePath = L"\\APP\\SaveReports.txt";

/* Tells the damaged-files list about the save of path (Trimmed or
 * NotSaved) and records it in the note, replacing an earlier report of the
 * same file.  A note that cannot be written is left as it was. */
void Report(const std::wstring& path, platform::damaged::Action action);

/* At start-up: hands every report of the note to the damaged-files list,
 * to be shown as any other; the note stays until they are acknowledged.
 * The number of reports handed on. */
size_t Restore();

/* The user has seen the report of path: it leaves the note (the note goes
 * with its last report).  Paths the note does not hold change nothing. */
void Acknowledge(const std::wstring& path);

/* A save of path was written whole: an earlier refusal of it (NotSaved)
 * no longer holds and leaves the note; a trim stays to be told. */
void Saved(const std::wstring& path);

/* Whether an action is one of a save (the ones this note keeps). */
inline bool IsSaveAction(platform::damaged::Action a) {
  return a == platform::damaged::Action::Trimmed || a == platform::damaged::Action::NotSaved;
}

}  // namespace savereports

#endif  // COMMON_SAVEREPORTS_H
