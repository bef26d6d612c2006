/*
 * CAppMainFrame.h — the program's application object and main frame.  The
 * frame procedure is the one point every message of the GUI thread passes:
 * the system monitor sees it first, then the framework (the active screen,
 * its child windows and controls; key-up F3 closes the active screen), then
 * the frame's own global keys and messages.  The frame also hands out the
 * window manager and the skin styler, made on first request.
 *
 * Global keys: F5 (down) marks a waypoint and F7 (down) powers off, both
 * through the queue (1085, 1086), F7 before any screen sees it; F1/F2 (up) step the backlight within
 * 2-10 and open the level overlay; F6 (up) saves a screenshot, or with
 * screenshots off switches the screen off and on.
 *
 * Message boxes from other threads: PostMessageBoxRequest posts copies of
 * the texts that the frame frees after the box closes.  Message 1058 with
 * raw pointers stays for senders on the GUI thread (the texts must live
 * until the box closes).
 *
 * Screenshots: 240 x 320 24-bit BMP files "Screenshot001.bmp" ...
 * "Screenshot999.bmp", then "Screenshot1000.bmp", in the screenshot folder;
 * a failed write leaves no file.
 * Threads: the GUI thread, except PostMessageBoxRequest (any thread).
 */
#ifndef PROGRAM_SHELL_CAPPMAINFRAME_H
#define PROGRAM_SHELL_CAPPMAINFRAME_H

#include <string>
#include <vector>

#include "UApplication.h"
#include "platform/DamagedFiles.h"

class CWndMng;
class CSkinStyler;

/* Messages of the frame. */
enum : UINT {
  UM_SHOW_MESSAGEBOX = 1058,   // wParam title, lParam text (wide strings, the sender's)
  UM_GO_MAIN_PAGE = 1061,      // back to the main page
  UM_MARK_WAYPOINT = 1085,     // mark a waypoint at the position
  UM_EXIT_PROGRAM = 1086,      // lParam 0 power-off, 1 restart
  UM_MESSAGEBOX_REQUEST = 0x8000 + 58  // lParam an owned request (PostMessageBoxRequest)
};

/* What sees every message before the screens (the system monitor). */
class IFrameMonitor {
 public:
  virtual ~IFrameMonitor() = default;
  /* Nonzero when the message was consumed. */
  virtual int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CAppMainFrame : public IUMainFrame {
 public:
  explicit CAppMainFrame(HWND hwnd);
  ~CAppMainFrame() override;

  int MainFrameProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  IUWndMng* GetWndMng() override;
  IUSkinStyler* GetSkinStyler() override;

  /* Backlight level one up (at most 10) or down (at least 2), applied,
   * stored, and the level overlay opened. */
  void StepBacklight(bool up);
  /* Backlight 0, or back to the level it had; the setting is unchanged. */
  void ToggleScreenOff();
  /* F6: a screenshot with its message box, or the screen off/on. */
  void SaveScreenshot();
  /* Dims the screen, shows string 779 and sets the backlight to 7. */
  void ShowPowerOffScreen();
  int IsScreenOn() const { return m_bScreenOn; }

  /* ---- Neighbours installed by their owners (none: nothing happens). */
  static void SetMonitor(IFrameMonitor* monitor);
  /* The backlight-level overlay, opened with the new level. */
  using OverlayFn = void (*)(int level);
  static void SetBacklightOverlay(OverlayFn fn);
  /* Opens the screen that marks a new waypoint at the position. */
  using MarkWaypointFn = void (*)();
  static void SetMarkWaypoint(MarkWaypointFn fn);
  /* Opens the mark-waypoint screen (nothing without one installed). */
  static void MarkWaypoint();

 private:
  void ShowBox(const wchar_t* title, const wchar_t* text);

  CWndMng* m_pWndMng = nullptr;
  CSkinStyler* m_pStyler = nullptr;
  int m_bScreenOn = 1;
  int m_nSavedLevel = 0;
};

class CApp : public IUApplication {
 public:
  IUMainFrame* CreateMainFrame() override;
};

/* Posts a message box for the GUI thread with copies of both texts (null:
 * empty); false when it cannot be posted (no application). */
bool PostMessageBoxRequest(const wchar_t* title, const wchar_t* text);
/* The next free screenshot path (260 characters); creates the folder.  0
 * only for a null buffer. */
int NextScreenshotName(wchar_t* out);
/* The screen as a 24-bit BMP at path (device path), replacing any file;
 * false, and no file, when any step fails. */
[[nodiscard]] bool WriteScreenBmp(int width, int height, const wchar_t* path);

/* Damaged files: the text that names each reported file and what was done
 * about it, in the interface language. */
std::wstring DamagedFilesText(const std::vector<platform::damaged::Report>& reports);
/* Shows the reports not shown yet and writes them to the trace log, each
 * on a line of its own; called on the application tick, so the reports of
 * start-up appear once the first page is up, and later ones at the next
 * tick.  Every report is named: the boxes are titled by what happened (a
 * map symbol, the start-up picture, a failed save, a file too large, a
 * track not shown, files not read, damaged files), several reports of one
 * kind are listed under one sentence, and a title whose reports do not
 * fit one box goes on in as many as they need, counted in the title
 * ("(2/5)"); OK goes on to the next box.  The back key or a power-off
 * ends them: the rest are in the log, and a save's report waits in its
 * note for the next start-up. */
void ShowDamagedFiles();

#endif  // PROGRAM_SHELL_CAPPMAINFRAME_H
