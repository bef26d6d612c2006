/*
 * DisplaySdl.h — the desktop backend of the display: an SDL2 window showing
 * the screen surface scaled by a whole factor, and the keyboard as the
 * device's keypad (internal; the mapping table is in Display.h).
 *
 * Called only on the display thread, from Display.cpp.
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
bool SdlPump(bool* sawEvent = nullptr);
// Keys released in the window so far (the key script's "typed" waits on it).
uint64_t SdlKeysUp();
void SdlPresent(const ui::Surface& screen);
void SdlClose();
// Screen brightness 0..255 of the next presents (the backlight; any thread).
void SdlSetBrightness(int value);

}  // namespace display
}  // namespace platform

#endif  // PLATFORM_SRC_UI_DISPLAYSDL_H
