/*
 * DeleteQuestion.h — the delete questions of every list screen, which name
 * what goes: one thing by its name, all of them by their count.
 */
#ifndef CORVANE_PROGRAM_SHELL_DELETEQUESTION_H
#define CORVANE_PROGRAM_SHELL_DELETEQUESTION_H

#include <string>

namespace deletequestion {

/* What a question deletes; each kind has a text with %s for one thing and
 * one with %d for all of them in the resource pack. */
enum DeleteKind : int {
  kDeleteTrack = 0,
  kDeleteWaypoint,
  kDeleteRoute,
  kDeleteRoutePoint,
  kDeleteSlice,
  kDeleteArea,
  kDeleteHistory,
  kDeleteSchedule
};

/* The question for one thing by its name, a note on a line below when
 * noteId > 0. */
std::wstring DeleteOneQuestion(DeleteKind kind, const std::wstring& name, int noteId = 0);
/* The question for all count things; with one thing, its own question by
 * onlyName. */
std::wstring DeleteAllQuestion(DeleteKind kind, int count, const std::wstring& onlyName, int noteId = 0);

}  // namespace deletequestion

#endif
