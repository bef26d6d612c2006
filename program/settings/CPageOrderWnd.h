/*
 * CPageOrderWnd.h — the page order (window type 40): which pages belong to
 * the page cycle and in which order.  It edits the window manager's page
 * list in place, so the next page key follows the change at once, and
 * stores the order (PageOrder/<type>) after every menu command and when
 * the screen goes.  The main menu and the GNSS status page always belong
 * to the cycle.
 *
 * Two views of one list: the cycle view (the pages of the cycle, then an
 * "<add page>" row while a page is out of it) and the selection view (the
 * pages out of the cycle; Return takes one back into the cycle at its
 * place in the page list, F3 returns).  The menu (cycle view only) moves
 * the current page up or down among the cycle pages, removes it, adds all,
 * clears all, or restores the factory cycle.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CPAGEORDERWND_H
#define PROGRAM_SETTINGS_CPAGEORDERWND_H

#include <string>
#include <vector>

#include "BaseList.h"
#include "CBaseWnd.h"
#include "CWndMng.h"

class CMultiText;
class CText;

class CPageOrderList : public CBaseList {
 public:
  enum Mode { kCycle = 0, kSelection = 1 };

  CPageOrderList();
  ~CPageOrderList() override;

  /* Shows the view of mode over the page list (types 1 and 18 are put
   * back into the cycle first); each view keeps its own current row. */
  void Fill(std::vector<CWndMng::Entry>& pages, int mode);
  int GetMode() const { return m_nMode; }

 private:
  int m_nMode = kCycle;
  int m_nSelectionRow = 0;
  int m_nCycleRow = 0;
  std::wstring m_addRow;
  std::vector<int> m_bitmaps;
};

class CPageOrderWnd : public CBaseWnd {
 public:
  enum Command { kMoveUp = 168, kMoveDown = 169, kDelete = 170, kAddAll = 171, kClearAll = 172, kFactory = 173 };

  CPageOrderWnd(CUWnd* parent, int type);
  ~CPageOrderWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* The six rows' disabled flags for the current view and row. */
  std::vector<int> MenuDisabled();

  CPageOrderList* GetList() const { return m_pList; }

 private:
  std::vector<CWndMng::Entry>* Pages();
  void ShowView(int mode);
  /* The cycle view's last row is "<add page>". */
  bool OnAddRow();

  CMultiText* m_pTitleBar = nullptr;
  CText* m_pSubTitle = nullptr;
  CPageOrderList* m_pList = nullptr;
  bool m_bCreated = false;
};

#endif  // PROGRAM_SETTINGS_CPAGEORDERWND_H
