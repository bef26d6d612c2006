/*
 * CBaseWnd.h — the base of every screen of the program: a GUI window with
 * the window type the window manager knows it by, a use count (one per
 * window-manager entry that refers to it) and a title buffer, plus the
 * helpers through which a screen opens, shows and closes other screens.
 *
 * Window types 1-58 name the screens (CWndMng.h); -1 is the progress box.
 * Threads: the GUI thread only.
 */
#ifndef PROGRAM_SHELL_CBASEWND_H
#define PROGRAM_SHELL_CBASEWND_H

#include "INaviSession.h"
#include "UWnd.h"

class CMultiText;
class CWndMng;

class CBaseWnd : public CUWnd {
 public:
  /* The title, then the controls. */
  void Describe(TWidgetTexts& out) override {
    CUWnd::Describe(out);
    out.kind = "screen";
    out.texts = {GetTitle()};
  }
  static constexpr int kTitleChars = 33;

  CBaseWnd(CUWnd* parent, int type);
  ~CBaseWnd() override;

  int GetWndType() const { return m_nType; }
  wchar_t* GetTitle() { return m_pTitle; }
  /* The new count. */
  int AddRef() { return ++m_nUseCount; }
  /* The count after one is dropped; the caller deletes the window at 0. */
  int Release() { return --m_nUseCount; }
  int GetUseCount() const { return m_nUseCount; }

  /* Opens a screen over this one (on the stack, not yet shown). */
  CBaseWnd* OpenWnd(int type, bool dropOlder);
  /* Hides this screen and shows the screen of that type (the navigation
   * map, type 27, as a page), then lets it finish showing. */
  CBaseWnd* SwitchToWnd(int type, bool animate);
  /* The navigation map page while a navigation runs, else the compass
   * screen over this one; as SwitchToWnd. */
  CBaseWnd* OpenCompassOrNaviMap(bool animate);
  /* Closes the screen with that widget id and those above it. */
  void CloseWnd(unsigned int widgetId);
  /* ---- Title bar: a multi-line text over (0, 0)-(240, 26) of the parent
   * with the pack's bitmap 119 behind one white line, left-aligned and
   * vertically centred from x 4, of string stringId (at most 32
   * characters).  CreateTitleBar takes a reference to bitmap 119 that
   * ReleaseTitleBarBmp gives back when the screen goes. */
  static void CreateTitleBar(CUWnd* parent, CMultiText* bar, int stringId);
  /* The same line, rectangle, format and colour with another string. */
  static void SetTitleBarText(CMultiText* bar, int stringId);
  static void ReleaseTitleBarBmp();

  /* A screen with several modes (the waypoint list: 1 management) takes
   * the one it is opened in; others ignore it. */
  virtual void SetWndMode(int) {}

  /* The navigation session the shell reads (the compass-or-map choice,
   * the navigation panel, the data fields).  The navigation logic installs
   * its own; null puts back the session that never navigates. */
  static void SetNaviSession(INaviSession* session);
  static INaviSession& NaviSession();

 protected:
  /* The program's window manager, or null when the main frame has none. */
  static CWndMng* Manager();
  /* Hands the rows to the open popup menu as CUWnd's does, each entry
   * that deletes or clears stored things marked so: the menu never opens
   * on one. */
  void SetMenuData(const MenuItem* items, int count);
  /* Whether the menu command (a pack string id) deletes or clears. */
  static bool IsDeleteCommand(int commandId);

 private:
  CBaseWnd* Finish(CBaseWnd* shown);

  wchar_t* m_pTitle;
  int m_nUseCount = 0;
  int m_nType;
};

#endif  // PROGRAM_SHELL_CBASEWND_H
