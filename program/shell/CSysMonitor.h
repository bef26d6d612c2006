/*
 * CSysMonitor.h — the system monitor: the first to see every message of
 * the GUI thread (the main frame offers it here before the screens).  A
 * fixed chain of seven handlers reacts to the fix notification (1035),
 * keys and the 500 ms application tick (0x432 with lParam 1075):
 *   1 GNSS mode and alarms, 2 backlight dimming and screen-off, 3 loss of
 *   external power, 4 idle, 5 the live-track feed, 6 the trip-statistics
 *   feed, 7 the battery watch (backlight ceiling, low-battery warnings,
 *   power-off at 0 %).
 * Every handler sees every message; the monitor consumes a message when
 * any of them did, then applies the backlight level the chain asked for.
 *
 * Times: seconds in the settings, ticks of 500 ms here.  Backlight levels
 * in the driver's range (0 off, 1 dimmed, 2-10).  Message boxes the
 * handlers open run a nested loop that keeps passing ticks to the frame, so
 * the handlers run while a box is shown; the box is one object, and a
 * second request only replaces its texts.
 *
 * Threads: the GUI thread only.
 */
#ifndef PROGRAM_SHELL_CSYSMONITOR_H
#define PROGRAM_SHELL_CSYSMONITOR_H

#include <memory>
#include <string>
#include <vector>

#include "CAppMainFrame.h"

/* One link of the chain. */
class IMessageHandler {
 public:
  virtual ~IMessageHandler() = default;
  /* Nonzero to consume the message. */
  virtual int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CSysMonitor : public IFrameMonitor {
 public:
  static constexpr int kHandlers = 7;

  /* The monitor, made on first use. */
  static CSysMonitor* Instance();
  /* Frees the monitor and resets the shared backlight state (tests and a
   * restart of the program's start-up). */
  static void Release();

  int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  IMessageHandler* GetHandler(int i) const;

  /* ---- Shared backlight state (GUI thread). */
  /* The backlight handler has dimmed the screen. */
  static int IsDimmed();
  /* The level the battery watch allows. */
  static int GetCeiling();
  /* Asks for a level, applied after the chain has run. */
  static void RequestLevel(int level);

  /* ---- How the handlers reach the user, replaceable by tests. */
  /* Shows a message box (buttons MB_BUTTON_*, seconds <= 0 no time-out);
   * the answer, 0 when no box could be shown (one is shown already). */
  using BoxFn = int (*)(const std::wstring& title, const std::wstring& text, int buttons, int seconds);
  static void SetMessageBox(BoxFn fn);
  /* Posts a message to the frame. */
  using PostFn = void (*)(UINT message, WPARAM wParam, LPARAM lParam);
  static void SetPoster(PostFn fn);

  /* Sets the receiver's constellations (bit 0 GPS, 1 BeiDou, 2 GLONASS);
   * the receiver library unless replaced. */
  using SystemMaskFn = int (*)(int mask);
  static void SetReceiverConfig(SystemMaskFn fn);

  static int ShowBox(int titleId, const wchar_t* title, int textId, const wchar_t* text, int buttons);
  static void Post(UINT message, WPARAM wParam, LPARAM lParam);
  /* The message-box time-out of the settings, seconds (0 none). */
  static int BoxTimeout();

 private:
  CSysMonitor();
  std::vector<std::unique_ptr<IMessageHandler>> m_handlers;
};

#endif  // PROGRAM_SHELL_CSYSMONITOR_H
