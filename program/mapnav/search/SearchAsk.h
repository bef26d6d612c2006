/*
 * SearchAsk.h — the questions of the search screens (delete the recent
 * searches, replace a running navigation), asked with the full-screen
 * message box unless a test has installed an answerer.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_SEARCHASK_H
#define PROGRAM_MAPNAV_SEARCH_SEARCHASK_H

#include <functional>
#include <string>

namespace searchscreens {

/* Answers a question: (title, text, button mask) -> the chosen button
 * (MB_BUTTON_*). */
using AskFn = std::function<int(const std::wstring& title, const std::wstring& text, int buttons)>;

/* Asks with the box (or the installed answerer): the chosen button. */
int Ask(const std::wstring& title, const std::wstring& text, int buttons);
/* Installs an answerer; an empty one puts the message box back. */
void SetAskHook(AskFn fn);

}  // namespace searchscreens

#endif  // PROGRAM_MAPNAV_SEARCH_SEARCHASK_H
