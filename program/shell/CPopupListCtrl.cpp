/*
 * CPopupListCtrl.cpp — see CPopupListCtrl.h.
 */
#include "CPopupListCtrl.h"

#include <algorithm>
#include <vector>

#include "GuiDraw.h"
#include "UWnd.h"
#include "platform/Window.h"

namespace {

// Lays out, draws and drives a choice list that lies over its owner. SetItems copies the rows and
// derives the rectangle from their number, Show swaps the owner's active control for the list and
// back, and MessageDispatch turns keys into cursor moves, a choice or a close. The cursor ties
// these together: the keys change its first and selected rows, and Paint reads them to place the
// rows, the thumb and the highlight. Rows have to be set first, since keys and painting both
// return early on an empty list.
constexpr int kScreenWidth = 240, kScrollInset = 7;

void Stretch(HBITMAP bmp, HDC hdc, const RECT& r) {
  if (bmp) SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 136);
}

}  // namespace

void CPopupListCtrl::SetItems(int count, const PopupRow* rows, int screenHeight) {
  // A null pointer or a count of zero or less gives an empty range, which clears the list.
  m_rows.assign(rows, rows + (rows && count > 0 ? count : 0));
  const int n = GetCount();
  const int visible = (n < m_nVisible ? n : m_nVisible) * kRowHeight;
  const int h = screenHeight > 0 ? screenHeight : 320;
  // The 2 extra pixels are a one-pixel edge above and below the rows, which Paint takes off again.
  // Three rows on a 320 screen need 84 pixels, so the list runs from y 117 to 203 and from x 40 to
  // 200.
  ReSetRect(RECT{(kScreenWidth - kWidth) / 2, (h - visible - 2) / 2, (kScreenWidth + kWidth) / 2,
                 (h + visible + 2) / 2});
  m_cursor = ListCursor();
}

void CPopupListCtrl::Show(bool show) {
  auto* owner = dynamic_cast<CUBaseWin*>(GetOwner());
  if (show) {
    if (owner) {
      // Read before the list becomes active, otherwise the list would remember itself as the
      // control to go back to.
      m_pPrevActive = owner->GetActiveControl();
      owner->SetActiveControl(this, 0);
    }
    SetStateVisable(1);
    SetStateActive(1);
  } else {
    SetStateVisable(0);
    SetStateActive(0);
    if (owner) owner->SetActiveControl(m_pPrevActive, 0);
    m_pPrevActive = nullptr;
  }
  if (owner) owner->Invalidate(1);
}

int CPopupListCtrl::Choose() {
  // A disabled row uses up the key and leaves the list open.
  if (m_rows[static_cast<size_t>(m_cursor.selected)].disabled) return 1;
  // Closing first means the earlier control is active again by the time the parent handles the
  // choice.
  Show(false);
  return NotifyParent(NM_LIST_CHOSEN, static_cast<uintptr_t>(m_cursor.selected), 0);
}

int CPopupListCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (m_rows.empty()) return 0;
  const int n = GetCount();
  if (message == WM_KEYDOWN) {
    switch (wParam) {
      // Enter is only taken here; the choice is made when the key is released.
      case VK_RETURN: case VK_LEFT: case VK_RIGHT: return 1;
      case VK_UP:
      case VK_DOWN:
        if (wParam == VK_UP ? m_cursor.Up() : m_cursor.Down(n, m_nVisible)) Invalidate(1);
        return 1;
      default: return 0;
    }
  }
  if (message == WM_KEYUP) {
    switch (wParam) {
      case VK_RETURN: return Choose();
      case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: return 1;
      case VK_F3: case VK_ESCAPE: Show(false); return 1;
      case VK_F4: Show(false); return 0;  // the screen's menu opens
      default: return 0;
    }
  }
  return 0;
}

int CPopupListCtrl::Paint(HDC hdc) {
  if (m_rows.empty() || !GetState(WS_STATE_VISIBLE)) return 1;
  RECT r;
  GetRect(r);
  Stretch(m_bmps[BMP_BACK], hdc, r);
  FT_SetFontSize(17, 17);
  const int n = GetCount();
  RECT area = {r.left, r.top + 1, r.right, r.bottom - 1};
  if (n > m_nVisible) {
    const int height = area.bottom - area.top;
    const RECT track = {r.right - kScrollInset, area.top, r.right - 1, area.bottom};
    Stretch(m_bmps[BMP_TRACK], hdc, track);
    const int thumb = (height - 2 * kScrollInset) / 2;
    const int span = height - 2 * kScrollInset - thumb;
    // The divisor is above zero because this branch needs more rows than fit. With 10 rows and 8
    // visible, height 224 gives a thumb of 105 and a span of 105, so first rows 0, 1 and 2 put the
    // thumb at offsets 0, 52 and 105.
    const int top = area.top + kScrollInset + span * m_cursor.first / (n - m_nVisible);
    Stretch(m_bmps[BMP_THUMB], hdc, RECT{track.left, top, track.right, top + thumb});
    area.right -= kScrollInset;
  }
  const bool active = GetStateActive();
  m_nShown = -1;
  // The rows as they fit: a long one keeps what tells it from the others.
  const int last = std::min(n, m_cursor.first + m_nVisible);
  std::vector<std::wstring> texts;
  for (int i = m_cursor.first; i < last; ++i) texts.push_back(m_rows[static_cast<size_t>(i)].text);
  const std::vector<std::wstring> shown = FT_ShortenRows(texts, area.right - area.left - 8);  // 4 pixels each side
  for (int i = m_cursor.first; i < last; ++i) {
    const int y = area.top + (i - m_cursor.first) * kRowHeight;
    const RECT row = {area.left, y, area.right, y + kRowHeight};
    const PopupRow& p = m_rows[static_cast<size_t>(i)];
    const bool selected = i == m_cursor.selected;
    // Selection wins over the disabled look, for the bitmap here and for the text colour while the
    // list is active.
    Stretch(m_bmps[selected ? BMP_SELECTED : p.disabled ? BMP_DISABLED : BMP_ROW], hdc, row);
    if (selected) {
      m_nShown = i;
      m_shownRect = row;
    }
    const COLORREF color = selected && active ? RGB(255, 255, 255) : p.disabled ? RGB(0xA0, 0xA0, 0xA0) : RGB(0, 0, 0);
    const COLORREF was = FT_SetTextColor(color);
    FT_DrawText(hdc, shown[static_cast<size_t>(i - m_cursor.first)].c_str(), -1, row, 12);
    FT_SetTextColor(was);
  }
  return 1;
}
