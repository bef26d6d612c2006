/*
 * CIconGridWnd.h — the icon-grid menu screen: a grid of icons, three rows
 * by three columns, from y 26 to the bottom under the common status bar,
 * each icon opening one screen by window type.  The settings menu and the
 * tool menu are built on it with their own tables.
 *
 * The grid shows its scroll bar (unless the menu turns it off: a table that
 * fills one page needs none) and does not wrap at its ends; it keeps its
 * current icon between visits.  Return on an icon opens the row's screen
 * (the menu is hidden and that screen shown); the status bar is repainted
 * on the application's tick 1075 and on notification 0x402 from the
 * screen itself.  A type without a screen opens nothing.
 *
 * Bitmaps: each row's icon and the highlight frame 573 are requested once
 * in Create and released when a created screen goes.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CICONGRIDWND_H
#define PROGRAM_SETTINGS_CICONGRIDWND_H

#include <vector>

#include "CBaseWnd.h"

class CListCtrl;
class CStatusBarCtrl;

struct IconGridRow {
  int bitmap;   // resource bitmap id
  int text;     // resource string id of the caption
  int wndType;  // window type opened
};

class CIconGridWnd : public CBaseWnd {
 public:
  /* rows: the table in use; titleId: the screen title's string id. */
  CIconGridWnd(CUWnd* parent, int type, std::vector<IconGridRow> rows, int titleId);
  ~CIconGridWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;

  CListCtrl* GetGrid() const { return m_pGrid; }
  CStatusBarCtrl* GetStatusBar() const { return m_pStatus; }
  const std::vector<IconGridRow>& GetRows() const { return m_rows; }
  /* Opens the screen of row index (nothing outside the table); 1 when the
   * index is in the table. */
  int OpenRow(int index);

 protected:
  /* Before Create: whether the grid shows its scroll bar (default 1). */
  void SetShowScroll(int show) { m_bScroll = show; }

 private:
  int m_bScroll = 1;
  std::vector<IconGridRow> m_rows;
  CListCtrl* m_pGrid = nullptr;
  CStatusBarCtrl* m_pStatus = nullptr;
  int m_bCreated = 0;
};

#endif  // PROGRAM_SETTINGS_CICONGRIDWND_H
