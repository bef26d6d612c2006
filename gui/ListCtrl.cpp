/*
 * ListCtrl.cpp — see ListCtrl.h.
 */
#include "ListCtrl.h"

#include <algorithm>

#include "GuiDraw.h"
#include "platform/Window.h"

/* ---- CListCtrl ------------------------------------------------------------------- */

CListCtrl::~CListCtrl() {
  // The list owns the items given to AddItem, so a caller must not delete them or keep using them
  // after removal.
  for (IItem* item : m_items) delete item;
}

// Rounds up so a part-filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. A
// grid without columns or rows has 0, which also keeps the division valid.
int CListCtrl::GetTotalRows() const {
  if (m_nColumns < 1 || m_nRows < 1) return 0;
  const int n = GetItemCount();
  return (n + m_nColumns - 1) / m_nColumns;
}

// Returns null for an index out of range, so Highlight and EnableItem accept -1 or the index of an
// item already gone.
IItem* CListCtrl::GetItemAt(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

void CListCtrl::Highlight(int i, int on) {
  if (IItem* item = GetItemAt(i)) item->SetStateActive(on);
}

// Scrolls by the least that brings the current row onto the page: with 4 rows shown from row 0,
// current row 5 gives a top row of 5 - 4 + 1 = 2.
void CListCtrl::ScrollToCurrent() {
  if (m_nColumns < 1) return;
  const int row = m_nCurIndex / m_nColumns;
  if (row - m_nTopRow >= m_nRows)
    m_nTopRow = row - m_nRows + 1;
  else if (row < m_nTopRow)
    m_nTopRow = row;
}

// Neither checks the index nor scrolls; callers do both. The old item is switched off first, so
// moving to the same index leaves it highlighted.
void CListCtrl::MoveTo(int index) {
  Highlight(m_nCurIndex, 0);
  m_nCurIndex = index;
  Highlight(m_nCurIndex, 1);
}

// Takes ownership of the item. The first enabled item added becomes current, and later ones leave
// it alone unless the current item is missing or disabled by then.
void CListCtrl::AddItem(IItem* item) {
  if (!item) return;
  m_items.push_back(item);
  const int index = GetItemCount() - 1;
  const bool enabled = item->GetState(WS_STATE_ENABLED) != 0;
  if (index == 0) {
    if (enabled) {
      m_nCurIndex = 0;
      m_nTopRow = 0;
      Highlight(0, 1);
    }
    return;
  }
  if (GetItemAt(m_nCurIndex) && Enabled(m_nCurIndex)) return;
  if (!enabled) return;
  MoveTo(index);
  // A new current item whose row fits on the first page puts the list at its top. With 3 columns
  // and 2 rows, index 5 is in row 1 and fits; index 6 is in row 2 and has to be scrolled to.
  if (m_nColumns > 0 && index / m_nColumns < m_nRows)
    m_nTopRow = 0;
  else
    ScrollToCurrent();
}

void CListCtrl::RemoveItem(int index) {
  const int n = GetItemCount();
  if (index < 0 || index >= n) return;
  // The state is read before the delete, since the item cannot be asked afterwards.
  const bool wasHighlighted = m_items[static_cast<size_t>(index)]->GetStateActive() != 0;
  delete m_items[static_cast<size_t>(index)];
  m_items.erase(m_items.begin() + index);
  // The highlight passes to the item before the removed one, or to the new first item when index 0
  // goes.
  if (wasHighlighted) {
    m_nCurIndex = index > 0 ? index - 1 : 0;
    Highlight(m_nCurIndex, 1);
  } else if (index < m_nCurIndex) {
    // The current item slid down by one: the index follows it.
    --m_nCurIndex;
  }
  // Keeps the index inside the shortened list; an emptied list ends at 0, while -1 (no current
  // item) passes through unchanged.
  if (m_nCurIndex >= GetItemCount()) m_nCurIndex = std::max(GetItemCount() - 1, 0);
  Invalidate(1);
}

void CListCtrl::RemoveAll() {
  for (IItem* item : m_items) delete item;
  m_items.clear();
  m_nTopRow = 0;
  m_nCurIndex = 0;
}

// An index of -1 clears the current item; other indexes out of range, and the current one, are
// ignored. Unlike a key move, this neither notifies the parent nor asks for a repaint.
void CListCtrl::SetCurIndex(int index) {
  if (index == -1) {
    Highlight(m_nCurIndex, 0);
    m_nCurIndex = -1;
    return;
  }
  if (m_nColumns <= 0 || index < 0 || index >= GetItemCount() || index == m_nCurIndex) return;
  MoveTo(index);
  ScrollToCurrent();
}

void CListCtrl::EnableItem(int index, int enable) {
  if (IItem* item = GetItemAt(index)) item->SetState(WS_STATE_ENABLED, enable);
}

int CListCtrl::GetItemEnable(int index) const {
  IItem* item = GetItemAt(index);
  return item ? item->GetState(WS_STATE_ENABLED) : 0;
}

// Scrolls the page without moving the highlight. The last row may stand at the top: with 5 rows
// and top row 4, a delta of 1 gives 5, which is stepped back to 4.
int CListCtrl::MoveRow(int delta) {
  if (m_nColumns <= 0 || m_nRows <= 0) return 0;
  m_nTopRow += delta;
  if (m_nTopRow < 0) m_nTopRow = 0;
  if (m_nTopRow >= GetTotalRows()) --m_nTopRow;
  Invalidate(1);
  return 1;
}

// Sets the row at the top of the page, not the current item. A row out of range changes nothing
// and returns 0; the caller has to ask for the repaint.
int CListCtrl::SetCurRow(int row) {
  if (m_nColumns > 0 && m_nRows > 0 && row >= 0 && row < GetTotalRows()) {
    m_nTopRow = row;
    return 1;
  }
  return 0;
}

/* ---- layout and painting ------------------------------------------------------------ */

void CListCtrl::PositionChild() {
  const int n = GetItemCount();
  if (n == 0 || m_nColumns < 1 || m_nRows < 1) return;
  RECT g, first;
  GetRect(g);
  // The first item's size serves as the cell size for the whole grid.
  m_items[0]->GetRect(first);
  const int W = first.right - first.left, H = first.bottom - first.top;
  // The space the cells leave over is split into equal gaps, one more than there are columns. A
  // width of 240 with 3 columns of 60 gives 60 / 4 = 15, so the columns start at 15, 90 and 165.
  const int gx = ((g.right - g.left) - m_nColumns * W) / (m_nColumns + 1);
  const int gy = ((g.bottom - g.top) - m_nRows * H) / (m_nRows + 1);
  const int total = GetTotalRows();
  for (int k = 0; k < m_nRows; ++k) {
    const int b = m_nTopRow + k;
    if (b < 0 || b >= total) break;
    for (int j = 0; j < m_nColumns && b * m_nColumns + j < n; ++j) {
      const int left = g.left + gx * (j + 1) + j * W;
      const int top = g.top + gy * (k + 1) + k * H;
      m_items[static_cast<size_t>(b * m_nColumns + j)]->ReSetRect(RECT{left, top, left + W, top + H});
    }
  }
}

int CListCtrl::Paint(HDC hdc) {
  DrawBackGround(hdc);
  PositionChild();
  RECT g;
  GetRect(g);
  const int total = GetTotalRows();
  unsigned long track = 0, thumb = 0;
  // The scroll bar needs both of its images and more rows than the page shows; the latter also
  // keeps the division by total - m_nRows below from being by zero.
  if (m_bShowScroll && GetStyle(STYLE_GRID_TRACK, track) && GetStyle(STYLE_GRID_THUMB, thumb) && track && thumb &&
      total > m_nRows) {
    auto bmp = [](unsigned long v) { return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)); };
    const int height = g.bottom - g.top;
    SafeAlphaBlend(bmp(track), hdc, g.right - 8, g.top, 8, height, 0x88);
    m_nScrollPos = m_nTopRow;
    // Half of the free track is shared among the rows off the page. With height 216, 14 rows and 4
    // shown, d is 100 / 10 = 10 and the thumb is 200 - 100 = 100 high; at top row 10 it ends 8
    // pixels above the bottom.
    const int d = ((height - 16) / 2) / (total - m_nRows);
    SafeAlphaBlend(bmp(thumb), hdc, g.right - 8, g.top + 8 + m_nTopRow * d, 8, height - 16 - (total - m_nRows) * d,
                   0x88);
  }
  m_nScrollPos = m_nTopRow;
  const int n = GetItemCount();
  ForgetShown();
  // Items off the page keep no places from an earlier page.
  for (IItem* item : m_items) item->ForgetDrawnTexts();
  // Uses the same bounds as PositionChild, so the items painted are those just given a place on
  // this page.
  for (int k = 0; k < m_nRows && m_nColumns > 0; ++k) {
    const int b = m_nTopRow + k;
    if (b < 0 || b >= total) break;
    for (int j = 0; j < m_nColumns && b * m_nColumns + j < n; ++j)
      PaintItem(hdc, m_items[static_cast<size_t>(b * m_nColumns + j)], b * m_nColumns + j);
  }
  return 1;
}

// The highlight state, not m_nCurIndex, decides which item is recorded as shown, so the record
// describes what was last painted.
void CListCtrl::PaintItem(HDC hdc, IItem* item, int index) {
  item->Paint(hdc);
  if (!item->GetStateActive()) return;
  m_nShownItem = index;
  item->GetRect(m_shownRect);
}

/* ---- keys ----------------------------------------------------------------------- */

int CListCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  // Return acts on key up and the arrows on key down, so holding Return does not choose
  // repeatedly.
  if (message == WM_KEYUP) return wParam == VK_RETURN ? OnKeySelect() : 0;
  if (message != WM_KEYDOWN || m_nColumns < 1) return 0;
  int r = 0;
  if (m_nColumns >= 2) {
    switch (wParam) {
      case VK_LEFT: r = OnKeyLeftT9(); break;
      case VK_RIGHT: r = OnKeyRightT9(); break;
      case VK_UP: r = OnKeyUPT9(); break;
      case VK_DOWN: r = OnKeyDownT9(); break;
      default: return 0;
    }
  } else {
    // Left and right stay unhandled, so the focus may move out of the grid.
    switch (wParam) {
      case VK_UP: r = m_bLoop ? OnKeyUPT9() : OnKeyUP(); break;
      case VK_DOWN: r = m_bLoop ? OnKeyDownT9() : OnKeyDown(); break;
      default: return 0;
    }
  }
  // The handlers also return 1 when the highlight found nowhere to go, so the parent may get
  // NM_ITEM_CHANGED with the same item still current.
  if (r) {
    NotifyParent(NM_ITEM_CHANGED, 0, 0);
    // The highlight moved: the grid repaints itself whatever the owner did.
    Invalidate(1);
  }
  return r;
}

// Return on a missing or disabled item is consumed without a notice; otherwise the parent's answer
// decides whether the key counts as handled.
int CListCtrl::OnKeySelect() {
  IItem* item = GetCurItem();
  if (!item || !Enabled(m_nCurIndex)) return 1;
  return NotifyParent(NM_ITEM_CHOSEN, 0, 0) ? 1 : 0;
}

// Steps over disabled items in the same column. When no enabled item lies above, the page scrolls
// to the top instead, which brings disabled rows there into view.
int CListCtrl::OnKeyUP() {
  int found = -1;
  for (int i = m_nCurIndex - m_nColumns; i >= 0 && m_nColumns > 0; i -= m_nColumns)
    if (Enabled(i)) {
      found = i;
      break;
    }
  if (found < 0) {
    m_nTopRow = 0;
  } else {
    MoveTo(found);
    const int row = found / m_nColumns;
    if (row < m_nTopRow) m_nTopRow = row;
  }
  m_nScrollPos = m_nTopRow;
  return 1;
}

int CListCtrl::OnKeyDown() {
  const int n = GetItemCount();
  int found = -1;
  for (int i = m_nCurIndex + m_nColumns; i < n && m_nColumns > 0; i += m_nColumns)
    if (Enabled(i)) {
      found = i;
      break;
    }
  if (found < 0) {
    // Nothing enabled lies below, so the last full page is shown: 10 rows with 4 visible give top
    // row 6.
    m_nTopRow = std::max(GetTotalRows() - m_nRows, 0);
  } else {
    MoveTo(found);
    const int row = found / m_nColumns;
    if (row >= m_nTopRow + m_nRows) m_nTopRow = row - m_nRows + 1;
  }
  m_nScrollPos = m_nTopRow;
  return 1;
}

// Moves within the row and does not look for an enabled item. In 3 columns index 3 starts a row (3
// % 3 = 0), so the key is refused with 0.
int CListCtrl::OnKeyLeft() {
  if (m_nColumns < 1 || m_nCurIndex % m_nColumns < 1) return 0;
  MoveTo(m_nCurIndex - 1);
  return 1;
}

int CListCtrl::OnKeyRight() {
  if (m_nColumns < 1 || m_nCurIndex >= GetItemCount() - 1 || m_nCurIndex % m_nColumns >= m_nColumns - 1) return 0;
  MoveTo(m_nCurIndex + 1);
  return 1;
}

// A search that reaches no enabled item leaves the old current item current
// and highlighted.
int CListCtrl::FinishSearch(int found, int old) {
  const int n = GetItemCount();
  if (found < 0 || found >= n) found = old;
  // Off comes before on, so when found equals old the item ends up highlighted.
  Highlight(old, 0);
  m_nCurIndex = found;
  Highlight(found, 1);
  ScrollToCurrent();
  return 1;
}

// Without m_bLoop the search circles inside the current row; with it, the search runs back through
// the whole list. A second wrap ends it, so a list with nothing enabled cannot hang it.
int CListCtrl::OnKeyLeftT9() {
  const int n = GetItemCount(), C = m_nColumns, old = m_nCurIndex;
  if (n == 0 || old < 0 || old >= n) return 1;
  const int r = old / C;
  int i = old;
  bool jumped = false;
  for (;;) {
    --i;
    if (!m_bLoop && i < r * C) {
      if (jumped) return FinishSearch(-1, old);  // the row holds no other enabled item
      jumped = true;
      // The last row may be short: with 8 items in 3 columns, Left from 6 wraps to min(8, 7) = 7.
      i = std::min(C * (r + 1) - 1, n - 1);
    } else if (m_bLoop && i < 0) {
      if (jumped) return FinishSearch(-1, old);
      jumped = true;
      i = n - 1;
    }
    if (i < 0) return FinishSearch(-1, old);
    if (Enabled(i)) return FinishSearch(i, old);
  }
}

// Mirror of OnKeyLeftT9: with 8 items in 3 columns and no loop, Right from 7 passes rowLast = 7
// and returns to 6.
int CListCtrl::OnKeyRightT9() {
  const int n = GetItemCount(), C = m_nColumns, old = m_nCurIndex;
  if (n == 0 || old < 0 || old >= n) return 1;
  const int r = old / C;
  const int rowLast = std::min(C * (r + 1) - 1, n - 1);
  int i = old;
  bool jumped = false;
  for (;;) {
    ++i;
    if (!m_bLoop && i > rowLast) {
      if (jumped) return FinishSearch(-1, old);
      jumped = true;
      i = r * C;
    } else if (m_bLoop && i >= n) {
      if (jumped) return FinishSearch(-1, old);
      jumped = true;
      i = 0;
    }
    if (i >= n) return FinishSearch(-1, old);
    if (Enabled(i)) return FinishSearch(i, old);
  }
}

// With no current item the first Up or Down takes the last or first
// enabled one.
int CListCtrl::FirstEnabled(bool fromEnd) const {
  const int n = GetItemCount();
  for (int k = 0; k < n; ++k) {
    const int i = fromEnd ? n - 1 - k : k;
    if (Enabled(i)) return i;
  }
  return -1;
}

int CListCtrl::OnKeyUPT9() {
  const int n = GetItemCount(), C = m_nColumns, old = m_nCurIndex;
  if (old < 0 && FirstEnabled(true) >= 0) return FinishSearch(FirstEnabled(true), old);
  if (n == 0 || old < 0 || old >= n) return 1;
  const int q = n / C;
  int i = old, jumps = 0;
  for (;;) {
    i -= C;
    if (i < 0) {
      ++jumps;
      // Without looping, one wrap covers the column. With looping each wrap changes column, so up
      // to C wraps are allowed before the search gives up.
      if (m_bLoop ? jumps > C : jumps > 1) return FinishSearch(-1, old);
      // Wraps to the bottom of the column, or of the previous column when looping. With 8 items in
      // 3 columns, Up from 1 gives -2 + 6 = 4, and as 4 < 5 it goes on to 7; when looping it gives
      // 3, then 6.
      int t = i + q * C - (m_bLoop ? 1 : 0);
      if (t < n - C) t += C;
      i = t;
      if (i < 0) return FinishSearch(-1, old);
    }
    if (i >= n) return FinishSearch(-1, old);
    if (Enabled(i)) return FinishSearch(i, old);
  }
}

int CListCtrl::OnKeyDownT9() {
  const int n = GetItemCount(), C = m_nColumns, old = m_nCurIndex;
  if (old < 0 && FirstEnabled(false) >= 0) return FinishSearch(FirstEnabled(false), old);
  if (n == 0 || old < 0 || old >= n) return 1;
  const int q = n / C;
  int i = old, jumps = 0;
  for (;;) {
    i += C;
    if (i >= n) {
      ++jumps;
      if (m_bLoop ? jumps > C : jumps > 1) return FinishSearch(-1, old);
      // Wraps to the top of the column, or of the next one when looping. With 8 items in 3
      // columns, Down from 7 gives 10 - 6 = 4, then 1; when looping it gives 5, then 2.
      i = i - q * C + (m_bLoop ? 1 : 0);
      if (i >= C) i -= C;
      if (i >= n) i = 0;
    }
    if (i < 0) return FinishSearch(-1, old);
    if (Enabled(i)) return FinishSearch(i, old);
  }
}

/* ---- CLinkButton ------------------------------------------------------------------ */

CLinkButton::~CLinkButton() {
  if (m_bOwned) delete m_pRelay;
}

// An owned relay is deleted when another replaces it; passing the same one again just updates the
// ownership flag. The new relay starts hidden until ShowInputWnd.
void CLinkButton::SetRelay(CControl* relay, int owned) {
  if (m_bOwned && m_pRelay != relay) delete m_pRelay;
  m_pRelay = relay;
  m_bOwned = owned;
  if (m_pRelay) m_pRelay->SetStateVisable(0);
}

void CLinkButton::ShowInputWnd() {
  if (!m_pRelay) return;
  OnRelayShow();
  m_pRelay->SetStateVisable(1);
  // Creation waits for the first showing and happens once, with WS_STATE_CREATED as the mark.
  if (!m_pRelay->GetState(WS_STATE_CREATED)) {
    RECT r;
    m_pRelay->GetRect(r);
    m_pRelay->Create(this, r);
    m_pRelay->ReSetRect(r);  // the relay's rect is already in screen pixels
    m_pRelay->SetState(WS_STATE_CREATED, 1);
  }
  m_pRelay->OnShow(0);
  m_pRelay->Invalidate(1);
}

// A visible relay is painted in place of the button, and the result is then 0 instead of 1.
int CLinkButton::Paint(HDC hdc) {
  if (m_pRelay && m_pRelay->GetState(WS_STATE_VISIBLE)) {
    m_pRelay->Paint(hdc);
    return 0;
  }
  DrawBackGround(hdc);
  // The field Return opens shows the focus.
  if (GetStateActive()) DrawFocusFrame(hdc);
  return 1;
}

// While hidden, the relay gets no keys and Return on key up opens it. That key up is consumed
// here, so the relay is not passed the release that opened it.
int CLinkButton::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_pRelay) return 0;
  const bool shown = m_pRelay->GetState(WS_STATE_VISIBLE) != 0;
  if (message == WM_KEYDOWN) return shown ? m_pRelay->MessageDispatch(message, wParam, lParam) : 0;
  if (message != WM_KEYUP) return 0;
  if (!shown) {
    if (wParam != VK_RETURN) return 0;
    ShowInputWnd();
    return 1;
  }
  // The relay has the first say, so it can use Escape or F3 itself before they close it.
  if (const int r = m_pRelay->MessageDispatch(message, wParam, lParam)) return r;
  // Escape leaves as the back key does, as it closes a menu or a drop list.
  if (wParam == VK_F3 || wParam == VK_ESCAPE) {
    HideInputWnd();
    return 1;
  }
  return wParam == VK_F4 ? 1 : 0;
}

// Does nothing when the relay is already hidden. OnRelayHide runs while the relay is still
// visible, and the owner is shown and repainted last, once the relay is gone.
void CLinkButton::HideInputWnd() {
  if (!m_pRelay || !m_pRelay->GetState(WS_STATE_VISIBLE)) return;
  OnRelayHide();
  m_pRelay->SetStateVisable(0);
  m_pRelay->OnHide(0);
  if (CWidget* owner = GetOwner()) {
    owner->OnShow(0);
    owner->Invalidate(1);
  }
}
