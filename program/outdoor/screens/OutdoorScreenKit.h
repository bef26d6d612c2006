/*
 * OutdoorScreenKit.h — what the tool and sensor screens share: message
 * boxes of pack strings (through a hook, so tests answer them and record
 * what was asked) and pack strings by id.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENKIT_H
#define PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENKIT_H

#include <functional>
#include <string>

namespace outdoorscreens {

/* A box titled by the pack's string titleId with the text textId and the
 * buttons mask (MB_BUTTON_*), no time-out: the button chosen (1 OK, 2 Yes,
 * 4 No, 8 Cancel). */
int ShowBox(int titleId, int textId, int buttons);
/* The same with a text made by the screen (textId 0 for the hook). */
int ShowBox(int titleId, const std::wstring& text, int buttons);
/* Replaces the boxes (null: the GUI's message box); it is given the text
 * shown as well as its id. */
using BoxHook = std::function<int(int titleId, int textId, const std::wstring& text, int buttons)>;
void SetBoxHook(BoxHook hook);

/* The pack's text of id; empty when missing. */
std::wstring PackText(int id);

}  // namespace outdoorscreens

#endif  // PROGRAM_OUTDOOR_SCREENS_OUTDOORSCREENKIT_H
