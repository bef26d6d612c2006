/*
 * DisplaySdl.h — the desktop backend of the display: an SDL2 window showing
 * the screen surface scaled by a whole factor, and the keyboard as the
 * device's keypad (internal; the mapping table is in Display.h).
 *
 * Called only on the display thread, from Display.cpp, except where a
 * function says otherwise.
 */
#ifndef PLATFORM_SRC_UI_DISPLAYSDL_H
#define PLATFORM_SRC_UI_DISPLAYSDL_H

#include <cstdint>
#include <string>

#include "Surface.h"

namespace platform {
namespace display {

bool SdlOpen(const std::string& title, int scale, std::string* error);
// Handles pending window and keyboard events; false once the window was closed.
bool SdlPump();
// Keys released in the window so far (the key script's "typed" waits on it).
uint64_t SdlKeysUp();
void SdlPresent(const ui::Surface& screen);
// True when the window must be presented although the screen did not
// change (exposed, resized, another brightness).
bool SdlStale();
// Sleeps until a window or keyboard event, an SdlWake or ms have passed.
void SdlWait(DWORD ms);
// Ends an SdlWait under way or the next one (any thread).
void SdlWake();
void SdlClose();
// Screen brightness 0..255 of the next presents (the backlight; any
// thread: wakes the display thread when it changes).
void SdlSetBrightness(int value);

}  // namespace display
}  // namespace platform

#endif  // PLATFORM_SRC_UI_DISPLAYSDL_H
