/*
 * ListCtrl.h — the item grid and the link button.
 *
 * CListCtrl lays item controls out in rows and columns, one of them current
 * and highlighted (state bit 0x02), and moves it with the arrow keys: the
 * plain handlers serve single-column grids, the grid handlers wrap inside a
 * row or column, or in loop mode run through all items.  An item is enabled
 * when its state bit 0x10 is set.  The grid owns its items.
 *
 * CLinkButton stands for a larger control, its relay: Return shows the
 * relay, which then gets the keys; F3 hides it again.  GUI thread only.
 */
#ifndef GUI_LISTCTRL_H
#define GUI_LISTCTRL_H

#include <vector>

#include "BaseList.h"

/* Scroll indicator bitmaps of the grid. */
enum : unsigned long { STYLE_GRID_TRACK = 103, STYLE_GRID_THUMB = 104 };

class CListCtrl : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "list";
    out.current = m_nCurIndex;
    out.shown = m_nShownItem;
    out.shownRect = m_shownRect;
    out.children.assign(m_items.begin(), m_items.end());
  }
  CListCtrl() = default;
  ~CListCtrl() override;
  CListCtrl(const CListCtrl&) = delete;
  CListCtrl& operator=(const CListCtrl&) = delete;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* Return on the current item: 0x415 to the owner when it is enabled. */
  virtual int OnKeySelect();

  void SetLayout(int rows, int columns) {
    m_nRows = rows;
    m_nColumns = columns;
  }
  void SetLoopState(int loop) { m_bLoop = loop; }
  int GetLoopState() const { return m_bLoop; }
  void ShowScroll(int show) { m_bShowScroll = show; }
  void SetScrollPos(int pos) { m_nScrollPos = pos; }
  int GetScrollPos() const { return m_nScrollPos; }
  int GetTopRow() const { return m_nTopRow; }

  /* The grid takes ownership. */
  void AddItem(IItem* item);
  void RemoveItem(int index);
  void RemoveAll();
  IItem* GetItemAt(int index) const;
  IItem* GetCurItem() const { return GetItemAt(m_nCurIndex); }
  int GetCurIndex() const { return m_nCurIndex; }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  /* Moves the highlight; the view scrolls only when the item is off the
   * page.  No notification, no repaint.  -1 leaves no item current (the
   * next Up or Down goes to the last or first enabled one). */
  void SetCurIndex(int index);
  void EnableItem(int index, int enable);
  int GetItemEnable(int index) const;

 protected:
  int GetTotalRows() const;
  void PositionChild();
  int OnKeyLeft();
  int OnKeyRight();
  int OnKeyUP();
  int OnKeyDown();
  int OnKeyLeftT9();
  int OnKeyRightT9();
  int OnKeyUPT9();
  int OnKeyDownT9();
  int MoveRow(int delta);
  int PageDown() { return MoveRow(m_nRows); }
  int PageUp() { return MoveRow(-m_nRows); }
  int IsUp() const { return m_nColumns > 0 && m_nRows > 0 && m_nTopRow > 0; }
  int IsDown() const { return m_nColumns > 0 && m_nRows > 0 && m_nTopRow + m_nRows < GetTotalRows(); }
  int SetCurRow(int row);
  /* Paints one item, noting it when it is drawn highlighted. */
  void PaintItem(HDC hdc, IItem* item, int index);
  /* Before a paint of the items: none drawn highlighted yet. */
  void ForgetShown() { m_nShownItem = -1; }

 private:
  bool Enabled(int i) const { return m_items[static_cast<size_t>(i)]->GetState(WS_STATE_ENABLED) != 0; }
  /* The first (or last) enabled item; -1 when none is. */
  int FirstEnabled(bool fromEnd) const;
  void Highlight(int i, int on);
  void MoveTo(int index);
  /* Keeps the current row on the page. */
  void ScrollToCurrent();
  /* Ends a grid search: the found index, or the old one when none. */
  int FinishSearch(int found, int old);

  std::vector<IItem*> m_items;
  int m_nRows = 0;
  int m_nColumns = 0;
  int m_nTopRow = 0;
  int m_nCurIndex = 0;
  int m_nScrollPos = 0;
  int m_bShowScroll = 0;
  int m_bLoop = 0;
  // The item the last paint drew highlighted, and where (-1: none).
  int m_nShownItem = -1;
  RECT m_shownRect = {0, 0, 0, 0};
};

class CLinkButton : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "link";
    if (m_pRelay) out.children = {m_pRelay};
  }
  CLinkButton() = default;
  ~CLinkButton() override;
  CLinkButton(const CLinkButton&) = delete;
  CLinkButton& operator=(const CLinkButton&) = delete;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Deletes the previous relay when it was owned; hides the new one. */
  void SetRelay(CControl* relay, int owned);
  CControl* GetRelay() const { return m_pRelay; }
  /* Shows the relay, creating it under the button on first use. */
  void ShowInputWnd();
  /* Hides a shown relay as the back key does (F3 or Escape): OnRelayHide,
   * the relay's OnHide, then the owner shown and repainted. */
  void HideInputWnd();

 protected:
  virtual void OnRelayShow() { NotifyParent(NM_BUTTON_PRESSED, 0, 0); }
  virtual void OnRelayHide() {}

 private:
  CControl* m_pRelay = nullptr;
  int m_bOwned = 0;
};

#endif  // GUI_LISTCTRL_H
