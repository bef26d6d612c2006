/*
 * CMainMenuWnd.h — the main menu (window type 1): a 3 x 3 grid of icons
 * that opens the program's main functions, under the status bar; always
 * part of the page cycle.  Return on an icon opens its screen (the map
 * entry the navigation map page); the status bar is repainted on every
 * application tick.  F4 opens no menu.
 *
 * Icon bitmaps come from the resource pack once the screen is created and
 * go back when it is destroyed.  Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CMAINMENUWND_H
#define PROGRAM_SHELL_CMAINMENUWND_H

#include "CBaseWnd.h"

class CListCtrl;
class CStatusBarCtrl;

class CMainMenuWnd : public CBaseWnd {
 public:
  static constexpr int kEntries = 9;
  /* The screen opened by each entry (0: the mark-waypoint screen). */
  static const int kTargets[kEntries];

  CMainMenuWnd(CUWnd* parent, int type);
  ~CMainMenuWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  CListCtrl* GetList() const { return m_pList; }
  CStatusBarCtrl* GetStatusBar() const { return m_pStatus; }
  /* Opens entry 0-8 (others: nothing). */
  void OpenEntry(int index);

 private:
  CListCtrl* m_pList;
  CStatusBarCtrl* m_pStatus;
  int m_bCreated = 0;
};

#endif  // PROGRAM_SHELL_CMAINMENUWND_H
