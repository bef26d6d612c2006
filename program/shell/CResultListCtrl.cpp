/*
 * CResultListCtrl.cpp — see CResultListCtrl.h.
 */
#include "CResultListCtrl.h"

#include <algorithm>
#include <vector>

#include "CReskeeper.h"
#include "GuiDraw.h"
#include "platform/Window.h"

namespace {

// Shows search results page by page and reports the chosen one to the parent. The list owns its
// row objects, while their texts may be built late: Paint calls Fill for the rows of the current
// page, and Fill runs the builder on those with an empty title. MessageDispatch moves the cursor,
// whose first row decides which page Paint draws. In mode 2 Paint hands over to PaintDetail, which
// shows row 0 in place of the list.
constexpr int kButtonHeight = 28, kScrollInset = 7;

std::wstring PackString(int id, const wchar_t* fallback) {
  // The fallback is used when the resource pack yields no characters for the id.
  wchar_t buffer[128] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 128) > 0 ? std::wstring(buffer) : std::wstring(fallback);
}

void Stretch(HBITMAP bmp, HDC hdc, const RECT& r) {
  if (bmp) SafeAlphaBlend(bmp, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 136);
}

void Text(HDC hdc, const std::wstring& t, const RECT& r, unsigned flags, COLORREF color) {
  const COLORREF was = FT_SetTextColor(color);
  FT_DrawText(hdc, t.c_str(), -1, r, flags);
  FT_SetTextColor(was);
}

// Lines a text wraps to at that width, broken where FT_DrawText breaks it.
int LineCount(const std::wstring& t, int width) {
  int lines = 0;
  for (size_t at = 0; at < t.size(); ++lines) {
    const int fit = FT_GetLineBreak(t.c_str() + at, width);
    // Steps on by at least one character, so the loop ends even when nothing fits the width. An
    // empty text counts as 0 lines.
    at += fit > 0 ? static_cast<size_t>(fit) : 1;
  }
  return lines;
}

}  // namespace

void CResultListCtrl::RemoveAll() {
  for (CResultRow* r : m_rows) delete r;
  m_rows.clear();
  // The cursor goes back to its initial state together with the rows, so it keeps no index into
  // the deleted ones.
  m_cursor = ListCursor();
}

void CResultListCtrl::RemoveCurrent() {
  const int s = m_cursor.selected;
  if (s < 0 || s >= GetCount()) return;
  delete m_rows[static_cast<size_t>(s)];
  m_rows.erase(m_rows.begin() + s);
  // Deleting the last of five rows (index 4) moves the selection to 3; deleting the only row
  // leaves it at 0.
  if (s >= GetCount() && s > 0) --m_cursor.selected;
}

void CResultListCtrl::Fill(int index) {
  CResultRow* row = GetRow(index);
  // The empty title is the only mark of an unbuilt row. A builder that leaves it empty is called
  // again at the next paint.
  if (row && row->text[0].empty() && m_builder) m_builder(index, *row);
}

int CResultListCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  const int n = GetCount();
  bool moved = false;
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    // Up on the first row is left to the screen, whose focus moves up.
    if (wParam == VK_UP && m_cursor.selected < 1) return 0;
    moved = wParam == VK_UP ? m_cursor.Up() : m_cursor.Down(n, m_nPage);
  } else if (message == WM_KEYUP && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
    // Pages turn when the key is released, whereas Up and Down act on the press and so can repeat
    // while held.
    moved = wParam == VK_LEFT ? m_cursor.PreviousPage(n, m_nPage) : m_cursor.NextPage(n, m_nPage);
  } else if (message == WM_KEYUP && wParam == VK_RETURN) {
    // Enter on an empty list is used up without telling the parent, as there is no index to
    // report.
    if (n == 0) return 1;
    return NotifyParent(NM_LIST_CHOSEN, static_cast<uintptr_t>(m_cursor.selected), 0);
  } else {
    return 0;
  }
  if (moved) Invalidate(1);
  return 1;
}

int CResultListCtrl::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  Stretch(m_bmps[BMP_BACK], hdc, r);
  FT_SetFontSize(17, 17);
  const bool buttons = m_nMode == 0 || m_nMode == 2;
  const int half = (r.left + r.right) / 2;
  const RECT left = {r.left, r.bottom - kButtonHeight, half, r.bottom};
  const RECT right = {half, r.bottom - kButtonHeight, r.right, r.bottom};
  if (buttons) {
    Stretch(m_bmps[BMP_BUTTONS], hdc, left);
    Stretch(m_bmps[BMP_BUTTONS], hdc, right);
  }
  if (m_nMode == 2) {
    m_nShown = -1;
    PaintDetail(hdc, r);
    return 1;
  }
  RECT area = {r.left, r.top, r.right, r.bottom - (buttons ? kButtonHeight + 1 : 2)};
  const int n = GetCount(), height = area.bottom - area.top;
  if (n > m_nPage) {
    const RECT track = {r.right - kScrollInset, area.top, r.right - 1, area.bottom};
    Stretch(m_bmps[BMP_TRACK], hdc, track);
    const int thumb = (height - 2 * kScrollInset) / 2;
    const int span = height - 2 * kScrollInset - thumb;
    // The thumb moves in proportion to the first visible row: with 39 rows and pages of 13, first
    // row 13 of a possible 26 puts it halfway down the span.
    const int top = area.top + kScrollInset + (n > m_nPage ? span * m_cursor.first / (n - m_nPage) : 0);
    Stretch(m_bmps[BMP_THUMB], hdc, RECT{track.left, top, track.right, top + thumb});
    // Narrowed before the texts are shortened and the rows laid out, so both keep clear of the
    // scroll bar.
    area.right -= kScrollInset;
  }
  m_nShown = -1;
  if (n == 0) {
    // An empty list means either that nothing was found or that the search still runs; the done
    // flag tells which note to show.
    const std::wstring note = m_bDone ? PackString(549, L"没有记录") : PackString(550, L"正在查找...");
    Text(hdc, note, RECT{area.left + 4, area.top + 1, area.right, area.top + 1 + height / m_nPage}, 9, RGB(0, 0, 0));
    return 1;
  }
  const bool active = GetStateActive();
  // The page's rows as they fit: a long one keeps what tells it from the
  // others.
  const int last = std::min(n, m_cursor.first + m_nPage);
  std::vector<std::wstring> texts;
  for (int i = m_cursor.first; i < last; ++i) {
    // Titles must be built before this copy, because the whole page is shortened together in one
    // call below.
    Fill(i);
    texts.push_back(m_rows[static_cast<size_t>(i)]->text[0]);
  }
  const std::vector<std::wstring> shown = FT_ShortenRows(texts, area.right - area.left - 8);  // 4 pixels each side
  for (int i = m_cursor.first; i < last; ++i) {
    // Multiplying before dividing spreads the remainder and leaves no gap between rows. For height
    // 300 and 13 rows, row 12 runs from offset 276 to 300, while a fixed height of 23 would stop
    // at 299.
    const int y0 = area.top + 1 + height * (i - m_cursor.first) / m_nPage;
    const int y1 = area.top + 1 + height * (i - m_cursor.first + 1) / m_nPage;
    const RECT row = {area.left, y0, area.right, y1};
    const bool selected = i == m_cursor.selected;
    if (selected && active) {
      // The bar's bitmap depends on the place on the page, not in the whole list. With one row a
      // page the first-row bitmap wins.
      const Bitmap bar = i == m_cursor.first ? BMP_BAR_FIRST : i == m_cursor.first + m_nPage - 1 ? BMP_BAR_LAST : BMP_BAR;
      Stretch(m_bmps[bar], hdc, row);
      m_nShown = i;
      m_shownRect = row;
    }
    // The button captions follow the selected row even when the list is not active.
    if (selected && m_nMode == 0) {
      Text(hdc, m_rows[static_cast<size_t>(i)]->text[3], left, 12, RGB(0, 0, 0));
      Text(hdc, m_rows[static_cast<size_t>(i)]->text[2], right, 12, RGB(0, 0, 0));
    }
    // White only on the bar: an unfocused list draws no bar behind its row.
    const std::wstring& whole = m_rows[static_cast<size_t>(i)]->text[0];
    WholeTextScope part(*this, whole);
    Text(hdc, shown[static_cast<size_t>(i - m_cursor.first)], RECT{row.left + 4, row.top, row.right, row.bottom}, 9,
         selected && active ? RGB(255, 255, 255) : RGB(0, 0, 0));
    NoteDrawnText(shown[static_cast<size_t>(i - m_cursor.first)]);
  }
  return 1;
}

void CResultListCtrl::PaintDetail(HDC hdc, const RECT& r) {
  if (m_rows.empty()) return;
  // The detail view takes row 0 whatever the selection is, and that row may not be built yet.
  Fill(0);
  const CResultRow& row = *m_rows[0];
  const COLORREF black = RGB(0, 0, 0);
  const int top = r.top + 4;
  Text(hdc, row.text[0], RECT{r.left + 4, top, r.right - 4, top + 30}, 137, black);
  const int line = top + 30 + 22;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, r.left + 4, line, nullptr);
  LineTo(hdc, r.right - 4, line);
  // The old pen goes back first, since a pen must not be deleted while it is selected into a
  // device context.
  SelectObject(hdc, old);
  DeleteObject(pen);
  // The address block grows by 20 pixels for each line beyond the second.
  const int lines = LineCount(row.text[1], r.right - r.left - 8);
  // Two lines have 40 pixels, from line + 10 to line + 50. Four lines make the bottom line + 90,
  // and the further detail line below moves down with it.
  const int bottom = line + 50 + (lines > 2 ? 20 * (lines - 2) : 0);
  Text(hdc, row.text[1], RECT{r.left + 4, line + 10, r.right - 4, bottom}, 131, black);
  if (!row.text[4].empty()) Text(hdc, row.text[4], RECT{r.left + 4, bottom + 6, r.right - 4, bottom + 28}, 9, black);
  const int half = (r.left + r.right) / 2;
  Text(hdc, row.text[3], RECT{r.left, r.bottom - kButtonHeight, half, r.bottom}, 12, black);
  Text(hdc, row.text[2], RECT{half, r.bottom - kButtonHeight, r.right, r.bottom}, 12, black);
}
