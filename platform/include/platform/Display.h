/*
 * Display.h — the device's screen on this host, its two backends and the
 * scripted keypad.
 *
 * The screen is one memory surface of 240 × 320 pixels, 16-bit R5G6B5, top
 * row first; GetDC(NULL) or GetDC(window) draws on it (Gdi.h).  A program
 * calls Init once on its GUI thread before its message loop; that thread
 * becomes the display thread.  Without Init (unit tests) the screen exists
 * headless and nothing is shown.
 *
 * Backends, chosen by Init:
 *  - headless: nothing is shown; screenshots and the key script drive it.
 *    Chosen by --headless, by CORVANE_DISPLAY=headless, or when DISPLAY is
 *    not set.
 *  - desktop: an SDL2 window showing the screen scaled by a whole factor
 *    (--scale N or CORVANE_DISPLAY_SCALE, default 2).  Chosen by --desktop,
 *    CORVANE_DISPLAY=desktop, or by default when DISPLAY is set.  Closing the
 *    window ends the program as a power-off would: the display thread gets
 *    the quit message with code 0.  Keyboard to device keys:
 *
 *      host key              device key
 *      ------------------    ---------------------------------------------
 *      Left/Up/Right/Down    VK_LEFT / VK_UP / VK_RIGHT / VK_DOWN
 *      Enter, keypad Enter   VK_RETURN (confirm)
 *      Escape                VK_ESCAPE
 *      F1                    VK_F1 (backlight up)
 *      F2                    VK_F2 (backlight down)
 *      F3                    VK_F3 (back)
 *      F4                    VK_F4 (menu)
 *      F5                    VK_F5 (mark waypoint)
 *      F6                    VK_F6 (screenshot / screen off)
 *      F7                    VK_F7 (power: exit)
 *      0–9, A–Z              '0'–'9', 'A'–'Z' (text entry)
 *      Backspace, Space      VK_BACK, VK_SPACE
 *      Shift                 VK_SHIFT
 *    SIGUSR1 to the process stands for the USB cable: the display thread
 *    sets the named event "USB_PLUGIN_EVENT" (when the program made it).
 *
 * Key script (--keys FILE, or LoadKeyScript): one command a line, '#' starts
 * a comment, blank lines are skipped.  The display thread runs it whenever
 * its message queue has nothing to hand out, so each step sees the effects
 * of the previous one handled:
 *
 *      down KEY      key pressed        KEY: VK_RETURN, RETURN, F4, LEFT,
 *      up KEY        key released            A, 7, 0x0D or 13
 *      press KEY     down, then up once the down is handled
 *      wait MS       pause MS milliseconds of the platform clock; on the
 *                    manual clock the script moves the clock itself, 100 ms
 *                    a step, each once the queue is idle, the replayed
 *                    receivers (Serial.h) have been read and no work holds
 *                    the clock (clock::Hold); the replays write a time's
 *                    epochs (their first one too) only once that time's
 *                    timers have run and no work holds the fixes
 *      typed         in the desktop window: go on once a key typed into
 *                    the window has come up and been handled (at most 20 s
 *                    of real time); elsewhere nothing.  Lets a test that
 *                    types from outside hold the script until its key
 *                    has come in
 *      shot FILE     save the screen as PNG (host path, relative to the
 *                    current folder)
 *      texts FILE    write what the active screen shows (title, controls,
 *                    cells, list rows) as UTF-8 JSON to FILE (host path),
 *                    through the writer the program installed
 *                    (SetTextsWriter); an error without one
 *      event NAME    set the named event NAME (one the program made, e.g.
 *                    "USB_PLUGIN_EVENT"); an unknown name is an error
 *      quit [CODE]   end the message loop (quit message, code default 0)
 *
 * Threads: Init, Shutdown and the script run on the display thread;
 * SaveScreenshot may be called on any thread but reads the pixels unlocked,
 * so call it where no drawing runs (the script's "shot" does).  Every block
 * transfer onto or from the screen, and the desktop window's copy of it,
 * runs under the screen lock (LockScreen), so a copy made by another thread
 * never interleaves with the GUI thread's presentation of a frame.
 */
#ifndef PLATFORM_DISPLAY_H
#define PLATFORM_DISPLAY_H

#include <string>

#include "platform/Types.h"

namespace platform {
namespace display {

enum class Backend { Headless, Desktop };

struct Options {
  bool backendGiven = false;  // else chosen from the environment
  Backend backend = Backend::Headless;
  int scale = 0;              // 0: CORVANE_DISPLAY_SCALE or 2
  std::string keysFile;       // key script to run, empty for none
  std::string shotFile;       // screenshot written by Shutdown, empty for none
  std::string title = "Corvane";
};

/* Takes --headless, --desktop, --scale N, --keys FILE and --shot FILE out of
   argv (the others stay in order).  False with *error on a bad option. */
PLATFORM_API bool ParseCommandLine(int& argc, char** argv, Options* options, std::string* error);

/* Opens the backend on the calling thread and loads the key script.  False
   with *error when the script cannot be read or parsed, or the desktop
   backend was asked for explicitly and cannot open; a desktop chosen only by
   default falls back to headless. */
PLATFORM_API bool Init(const Options& options, std::string* error);
/* Writes the --shot screenshot (if any) and closes the backend. */
PLATFORM_API bool Shutdown(std::string* error);
PLATFORM_API Backend Current();

/* Screen size in pixels: 240 × 320. */
PLATFORM_API int ScreenWidth();
PLATFORM_API int ScreenHeight();

/* The screen as an 8-bit RGB PNG at a host path. */
PLATFORM_API bool SaveScreenshot(const std::string& hostPath, std::string* error);
/* The screen lock (recursive): held by every block transfer that reads or
   writes the screen; a caller may hold it across several of them. */
PLATFORM_API void LockScreen();
PLATFORM_API void UnlockScreen();
/* Screen pixel as COLORREF (tests). */
PLATFORM_API COLORREF ScreenPixel(int x, int y);

/* Replaces the key script; false with *error (naming the line) on a bad
   command.  Runs on the display thread, or on the thread that calls
   RunScriptOnThisThread when Init was never called (tests). */
PLATFORM_API bool LoadKeyScript(const std::string& text, std::string* error);
PLATFORM_API bool LoadKeyScriptFile(const std::string& hostPath, std::string* error);
PLATFORM_API void RunScriptOnThisThread();
/* True when no script is loaded or it has run to its end. */
PLATFORM_API bool ScriptFinished();
/* Errors met while running the script (e.g. a screenshot that could not be
   written), one a line; empty when none. */
PLATFORM_API std::string ScriptErrors();

/* The writer of the script's "texts" command: writes the active screen's
   texts to a host path, false with *error when it cannot.  Installed by the
   program on its GUI thread (the script runs there); null removes it. */
using TextsWriter = bool (*)(const std::string& hostPath, std::string* error);
PLATFORM_API void SetTextsWriter(TextsWriter writer);

/* What closing the desktop window does.  The window is the device, so its
   close is the power key: the program installs a handler that starts its
   own power-off (true when the request was taken), so what a shown screen
   holds is stored as at the power key.  Without a handler, or when it
   returns false, the close ends the message loop.  Called on the display
   thread; null removes it. */
using CloseHandler = bool (*)();
PLATFORM_API void SetCloseHandler(CloseHandler handler);
/* What closing the desktop window runs (the handler, else a quit message);
   the window's close calls it, tests may call it to stand for one. */
PLATFORM_API void RequestClose();

}  // namespace display
}  // namespace platform

#endif /* PLATFORM_DISPLAY_H */
