/*
 * BaseList.cpp — see BaseList.h.
 */
#include "BaseList.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "GuiDraw.h"
#include "platform/Window.h"
#include "ScreenGlobalInfo.h"

namespace {

// Lays out, draws and scrolls a table of rows under a column header, with a bar at the right when
// the rows do not fit one page. The current index, the top row and the page size are shared by
// nearly all of it: SetCurIndex and SetPageRows shift the top row to keep the current one on the
// page, and Paint calls PositionChild to turn the three into rectangles before drawing. Rows look
// up their owner list for column counts and widths. CBaseList owns one widget per row, while
// CVirtualList reuses a page of widgets and asks a callback for their contents.
HBITMAP AsBitmap(unsigned long v) { return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)); }

// The fallback applies only when GetStyle reports no value; a stored 0 that it does report is
// returned as 0.
unsigned long StyleValue(const CWidget* w, unsigned long key, unsigned long fallback) {
  unsigned long v = 0;
  return w->GetStyle(key, v) ? v : fallback;
}

void Fill(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

// Null stays null, so a cell without text remains distinct from one holding an empty string. The
// caller owns the copy and frees it with delete[].
wchar_t* CopyText(const wchar_t* text) {
  if (!text) return nullptr;
  const size_t n = std::wcslen(text) + 1;
  auto* copy = new wchar_t[n];
  std::wmemcpy(copy, text, n);
  return copy;
}

// Gives null when the owner is absent or not a list; the row code then works with zero columns.
CBaseList* OwnerList(const CWidget* w) { return dynamic_cast<CBaseList*>(w->GetOwner()); }

}  // namespace

/* ---- rows ------------------------------------------------------------------------ */

IBaseListItem::IBaseListItem() { SetStyle(STYLE_TEXT_FLAGS, 5); }

int IBaseListItem::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  // By default the icon is the row height less 3 pixels above and below: a row 28 high gives 22.
  // STYLE_LIST_ICON_SIZE replaces this.
  int s = (r.bottom - r.top) - 6;
  unsigned long v = 0;
  if (GetStyle(STYLE_LIST_ICON_SIZE, v)) s = static_cast<int>(v);
  if (GetStateActive()) {
    if (GetStyle(STYLE_LIST_HIGHLIGHT, v) && v)
      SafeAlphaBlend(AsBitmap(v), hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0x88);
    else
      Fill(hdc, r, kListHighlight);
  }
  int x = r.left;
  bool iconShown = false;
  if (StyleValue(this, STYLE_LIST_ICON, 0)) {
    HBITMAP icon = static_cast<HBITMAP>(GetText(0));
    if (StyleValue(this, STYLE_LIST_ICON_KEYED, 0))
      TransParantBackColor(icon, hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, RGB(255, 0, 255), 0x11);
    else
      SafeAlphaBlend(icon, hdc, r.left + 3, r.top + 3, s, s, 0x88);
    iconShown = true;
  }
  CBaseList* list = OwnerList(this);
  const int n = list ? list->GetColumnCount() : 0;
  if (auto* text = static_cast<const wchar_t*>(GetText(1))) {
    // Cell 1 belongs to column 0; without columns it may use the whole row. After an icon of 22
    // the text starts at 31: 3 of margin, the icon, then a gap of 6.
    const int right = n <= 0 ? r.right : x + list->GetColumnWidth(0);
    DrawTextSuspen(hdc, text, RECT{x + (iconShown ? s + 9 : 3), r.top, right, r.bottom});
  }
  // Cell k is drawn in column k - 1, because cell 0 is the icon. With widths 40, 60 and 50, cell 2
  // covers 40 to 100 and cell 3 covers 100 to 150, counted from the row's left edge.
  for (int k = 2; k <= n; ++k) {
    x += list->GetColumnWidth(k - 2);
    const RECT box = {x, r.top, x + list->GetColumnWidth(k - 1), r.bottom};
    // A missing text leaves its column empty; later cells keep their columns.
    if (auto* text = static_cast<const wchar_t*>(GetText(k))) DrawTextSuspen(hdc, text, box);
  }
  return 1;
}

CBaseListItem::~CBaseListItem() {
  // Starts at 1: cell 0 holds a bitmap handle that the row does not own, while the others are
  // copies made by CopyText.
  for (size_t i = 1; i < m_cells.size(); ++i) delete[] static_cast<wchar_t*>(m_cells[i]);
}

void* CBaseListItem::GetText(int cell) {
  return cell >= 0 && cell < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(cell)] : nullptr;
}

int CBaseListItem::SetText(int cell, void* value) {
  CBaseList* list = OwnerList(this);
  const int columns = list ? list->GetColumnCount() : 0;
  // One slot for the icon plus one per column, or icon and one text when there are no columns.
  // Three columns give four slots, cells 0 to 3.
  const size_t want = columns > 0 ? static_cast<size_t>(columns) + 1 : 2;
  // Texts past the new size must be freed before resize drops their pointers. This happens even
  // when the requested cell is then refused.
  for (size_t i = want; i < m_cells.size(); ++i) delete[] static_cast<wchar_t*>(m_cells[i]);
  m_cells.resize(want, nullptr);
  if (cell < 0 || cell >= static_cast<int>(m_cells.size())) return 0;
  if (cell == 0) {
    m_cells[0] = value;
  } else {
    delete[] static_cast<wchar_t*>(m_cells[static_cast<size_t>(cell)]);
    m_cells[static_cast<size_t>(cell)] = CopyText(static_cast<const wchar_t*>(value));
  }
  return 1;
}

// Nothing is cached: each call asks the callback again, for the row number that
// CVirtualList::GetItem last stored. A cell equal to the column count is valid, since texts count
// from 1.
void* CVirtualListItem::GetText(int cell) {
  CBaseList* list = OwnerList(this);
  const int columns = list ? list->GetColumnCount() : 0;
  if (!m_pCallback || cell < 0 || cell > columns) return nullptr;
  return m_pCallback->Invoke(m_nRow, cell);
}

/* ---- header and scroll bar ------------------------------------------------------- */

int CListHeader::Paint(HDC hdc) {
  if (m_columns.empty()) return 1;
  RECT r;
  GetRect(r);
  int x = r.left;
  for (const Column& c : m_columns) {
    const RECT box = {x, r.top, x + c.width, r.bottom};
    SafeAlphaBlend(c.bitmap, hdc, box.left, box.top, c.width, r.bottom - r.top, 0x88);
    if (c.hasTitle) DrawNormalText(hdc, c.title.c_str(), box);
    x += c.width;
  }
  return 1;
}

int CScrollBar::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const unsigned long t = StyleValue(this, STYLE_LIST_THUMB, 0);
  RECT track = r;
  if (t) track.top += 10, track.bottom -= 10;
  const long long height = track.bottom - track.top;
  RECT thumb = track;
  // When all rows fit, or there are none, the thumb fills the track. Otherwise it covers the
  // visible share: on a track from 0 to 200 with 50 rows, rows 10 up to 20 give a thumb from 40 to
  // 80. The 64-bit height keeps the products from overflowing.
  if (m_nTotal != 0 && m_nEnd - m_nFirst < m_nTotal) {
    thumb.top = static_cast<int>(track.top + height * m_nFirst / m_nTotal);
    thumb.bottom = static_cast<int>(track.top + height * m_nEnd / m_nTotal);
  }
  if (t) {
    BITMAP info = {};
    const int w = GetObject(AsBitmap(t), sizeof(info), &info) ? info.bmWidth : 0;
    SafeAlphaBlend(AsBitmap(t), hdc, r.left, thumb.top, w, thumb.bottom - thumb.top, 0x18);
  } else {
    Fill(hdc, thumb, kListHighlight);
  }
  return 1;
}

/* ---- CBaseList ------------------------------------------------------------------- */

CBaseList::CBaseList() : m_pHeader(new CListHeader()) {}

CBaseList::~CBaseList() {
  for (IBaseListItem* row : m_items) delete row;
  delete m_pHeader;
  delete m_pScrollBar;
}

int CBaseList::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  RECT L;
  GetRect(L);
  const int m15 = static_cast<int>(StyleValue(this, STYLE_LIST_MARGIN_X, 3));
  const int m16 = static_cast<int>(StyleValue(this, STYLE_LIST_MARGIN_Y, 3));
  CScreenGlobalInfo* screen = CScreenGlobalInfo::Instance();
  // The same style sets the header's height here and the bar's width below, with different
  // defaults (20 and 10) and scaled by the screen's Y and X factors respectively.
  const int h = screen->ClientToScreenY(static_cast<int>(StyleValue(this, STYLE_LIST_BAR_SIZE, 20)));
  m_pHeader->Create(this, RECT{0, 0, 0, 0});
  m_pHeader->ReSetRect(RECT{L.left, L.top, L.right, L.top + h});
  m_bHeaderShown = static_cast<int>(StyleValue(this, STYLE_LIST_HEADER, 1));
  m_bIconShown = static_cast<int>(StyleValue(this, STYLE_LIST_ICON, 0));
  m_bIconTransparent = static_cast<int>(StyleValue(this, STYLE_LIST_ICON_KEYED, 0));
  const int w = screen->ClientToScreenX(static_cast<int>(StyleValue(this, STYLE_LIST_BAR_SIZE, 10)));
  // Create may run again on the same list, so the earlier bar is released first.
  delete m_pScrollBar;
  m_pScrollBar = new CScrollBar();
  unsigned long thumb = 0;
  if (GetStyle(STYLE_LIST_THUMB, thumb)) m_pScrollBar->SetStyle(STYLE_LIST_THUMB, thumb);
  m_pScrollBar->Create(this, RECT{0, 0, 0, 0});
  m_pScrollBar->ReSetRect(RECT{L.right - m15 - w, L.top + m16, L.right - m15, L.bottom - m16});
  return 1;
}

int CBaseList::GetItemCount() { return static_cast<int>(m_items.size()); }

IBaseListItem* CBaseList::GetItem(int row) {
  return row >= 0 && row < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(row)] : nullptr;
}

// Moves the top row just far enough to show the current one: with 5 rows a page, current row 7 and
// top 0, the top becomes 3. With no current row (-1) the top also ends at -1, and Paint draws no
// rows until it is set again.
void CBaseList::SetPageRows(int rows) {
  m_nPageRows = rows;
  if (m_nTopRow < 0) m_nTopRow = 0;
  if (m_nCurIndex - m_nTopRow >= rows)
    m_nTopRow = m_nCurIndex - rows + 1;
  else if (m_nCurIndex < m_nTopRow)
    m_nTopRow = m_nCurIndex;
}

// A null title is remembered through hasTitle, so GetColumnTitle returns null for it and the
// header draws just the bitmap.
void CBaseList::AddColumn(HBITMAP bitmap, const wchar_t* title, int width) {
  m_pHeader->Columns().push_back(CListHeader::Column{bitmap, title ? title : L"", title != nullptr, width, 1});
}

const wchar_t* CBaseList::GetColumnTitle(int column) const {
  const auto& cols = m_pHeader->Columns();
  if (column < 0 || column >= static_cast<int>(cols.size())) return nullptr;
  const CListHeader::Column& c = cols[static_cast<size_t>(column)];
  return c.hasTitle ? c.title.c_str() : nullptr;
}

int CBaseList::GetColumnWidth(int column) const {
  const auto& cols = m_pHeader->Columns();
  return column >= 0 && column < static_cast<int>(cols.size()) ? cols[static_cast<size_t>(column)].width : 0;
}

void CBaseList::RemoveColumn(int column) {
  auto& cols = m_pHeader->Columns();
  if (column < 0 || column >= static_cast<int>(cols.size())) return;
  cols.erase(cols.begin() + column);
}

// Rows take their styles once, when they are made. The icon flag comes from m_bIconShown, which
// Create reads from the list's style, so that style has to be set before Create.
void CBaseList::CopyRowStyles(IBaseListItem* row, bool withFont) {
  unsigned long v = 0;
  for (unsigned long key : {STYLE_LIST_HIGHLIGHT, STYLE_LIST_ICON_SIZE, STYLE_LIST_ICON_KEYED})
    if (GetStyle(key, v)) row->SetStyle(key, v);
  if (withFont && GetStyle(STYLE_FONT_SIZE, v)) row->SetStyle(STYLE_FONT_SIZE, v);
  row->SetStyle(STYLE_LIST_ICON, static_cast<unsigned long>(m_bIconShown));
}

int CBaseList::AddItem(HBITMAP icon, const wchar_t* text) {
  auto* row = new CBaseListItem();
  CopyRowStyles(row, true);
  // The row needs its owner before SetText, which sizes the cells by the list's column count;
  // without an owner it would keep just two cells.
  row->Create(this, RECT{0, 0, 0, 0});
  row->SetText(0, icon);
  row->SetText(1, const_cast<wchar_t*>(text));
  m_items.push_back(row);
  // The first row becomes current without a notification, which also brings the top row back from
  // -1 to 0.
  if (m_items.size() == 1) SetCurIndex(0, 0);
  return static_cast<int>(m_items.size()) - 1;
}

int CBaseList::SetItemText(int row, int cell, const wchar_t* text) {
  if (row < 0 || row >= static_cast<int>(m_items.size())) return 0;
  static_cast<CBaseListItem*>(m_items[static_cast<size_t>(row)])->SetText(cell, const_cast<wchar_t*>(text));
  return 1;
}

void* CBaseList::GetItemText(int row, int cell) {
  IBaseListItem* item = GetItem(row);
  return item ? item->GetText(cell) : nullptr;
}

void CBaseList::RemoveItem(int row) {
  const int count = static_cast<int>(m_items.size());
  if (row < 0 || row >= count) return;
  delete m_items[static_cast<size_t>(row)];
  m_items.erase(m_items.begin() + row);
  if (row == m_nCurIndex) {
    // The row above takes over, or the new first row if the top one went: removing current row 3
    // makes row 2 current. No notification is sent.
    m_nCurIndex = m_items.empty() ? -1 : (row > 0 ? row - 1 : 0);
    if (m_nCurIndex >= 0 && GetStateActive()) m_items[static_cast<size_t>(m_nCurIndex)]->SetStateActive(1);
  } else if (row < m_nCurIndex) {
    // The current row slid up by one: the index follows it, so it neither
    // names another row nor runs past the end.
    --m_nCurIndex;
  }
  if (m_nCurIndex >= 0 && m_nPageRows > 0) {
    if (m_nCurIndex - m_nTopRow >= m_nPageRows)
      m_nTopRow = m_nCurIndex - m_nPageRows + 1;
    else if (m_nCurIndex < m_nTopRow)
      m_nTopRow = m_nCurIndex;
  }
  Invalidate(1);
}

void CBaseList::RemoveAll(int update) {
  for (IBaseListItem* row : m_items) delete row;
  m_items.clear();
  m_nCurIndex = -1;
  m_nTopRow = -1;
  Invalidate(update);
}

// Too large an index is cut to the last row; a negative one, or an empty list, changes nothing and
// returns 0. The result is 1 only if the current row changed.
int CBaseList::SetCurIndex(int index, int notify) {
  const int count = GetItemCount();
  if (index >= count) index = count - 1;
  if (index < 0) return 0;
  const int changed = index != m_nCurIndex ? 1 : 0;
  // The old row is looked up before the top row moves, and the new one after.
  // CVirtualList::GetItem finds widgets by their distance from the top row, so another order would
  // switch the highlight on the wrong widget.
  if (IBaseListItem* old = GetItem(m_nCurIndex)) old->SetStateActive(0);
  m_nCurIndex = index;
  if (m_nPageRows > 0) {
    if (m_nTopRow < 0) m_nTopRow = 0;
    if (index - m_nTopRow >= m_nPageRows)
      m_nTopRow = index - m_nPageRows + 1;
    else if (index < m_nTopRow)
      m_nTopRow = index;
  } else if (count > 0 && m_nTopRow < 0) {
    m_nTopRow = 0;
  }
  // A list without the focus shows no highlight; OnFocus lights the current row later.
  if (GetStateActive())
    if (IBaseListItem* row = GetItem(index)) row->SetStateActive(1);
  if (changed && notify) {
    NotifyParent(NM_ITEM_CHANGED, reinterpret_cast<uintptr_t>(this), static_cast<uintptr_t>(m_nCurIndex));
    // The row shown selected is the one the next action uses: the list
    // repaints itself whatever the owner did with the notification.
    Invalidate(1);
  }
  return changed;
}

int CBaseList::MoveRow(int delta) {
  if (m_nPageRows <= 0) return 0;
  const int count = GetItemCount();
  int target = m_nCurIndex + delta;
  // A page up that overshoots stops at row 0: from row 3, a delta of -10 gives 0. From row 0 the
  // target stays negative, so SetCurIndex refuses it and the result is 0.
  if (m_nCurIndex > 0 && target < 0) target = 0;
  if (m_nCurIndex < 0 && target >= count) target = count;
  return SetCurIndex(target, 1);
}

// Sets the first visible row and leaves the current index alone, so the current row may end up off
// the page. It does not repaint.
int CBaseList::SetCurRow(int row) {
  if (m_nPageRows > 0 && row >= 0 && row < GetItemCount()) {
    m_nTopRow = row;
    return 1;
  }
  return 0;
}

void CBaseList::PositionChild() {
  RECT L;
  GetRect(L);
  const int m15 = static_cast<int>(StyleValue(this, STYLE_LIST_MARGIN_X, 3));
  const int m16 = static_cast<int>(StyleValue(this, STYLE_LIST_MARGIN_Y, 3));
  const int x0 = L.left + m15;
  int x1 = L.right - m15;
  int y = L.top + m16;
  const int yb = L.bottom - m16;
  if (m_bHeaderShown) {
    RECT h;
    m_pHeader->GetRect(h);
    y = h.bottom + 1;
  }
  const int count = GetItemCount();
  m_bScrollShown = m_nPageRows < count ? 1 : 0;
  if (m_bScrollShown && m_pScrollBar) {
    RECT b;
    m_pScrollBar->GetRect(b);
    x1 = b.left - 1;
    m_pScrollBar->ReSetRect(RECT{b.left, y, b.right, yb});
    const int end = m_nTopRow + m_nPageRows;
    m_pScrollBar->SetRange(m_nTopRow, end < count ? end : count, count);
  }
  if (m_nPageRows <= 0) return;
  // Whole pixels only: 279 pixels for 10 rows give 27 each, and the 9 left over stay empty at the
  // bottom. The check above keeps the divisor from being zero.
  const int rh = (yb - y) / m_nPageRows;
  for (int k = 0; k < m_nPageRows; ++k) {
    const int index = m_nTopRow + k;
    if (index < 0 || index >= count) break;
    if (IBaseListItem* row = GetItem(index)) row->ReSetRect(RECT{x0, y + k * rh, x1, y + (k + 1) * rh});
  }
}

int CBaseList::Paint(HDC hdc) {
  if (m_nPageRows <= 0) return 1;
  // Must come before any drawing: it decides whether the bar is shown and gives the bar and rows
  // their rectangles.
  PositionChild();
  DrawBackGround(hdc);
  if (m_bHeaderShown) m_pHeader->Paint(hdc);
  if (m_bScrollShown && m_pScrollBar) m_pScrollBar->Paint(hdc);
  const int count = GetItemCount();
  // Records which row was really drawn highlighted, for Describe. It stays -1 when the list is
  // inactive or its current row is off the page.
  m_nShownRow = -1;
  for (int k = 0; k < m_nPageRows; ++k) {
    const int index = m_nTopRow + k;
    if (index < 0 || index >= count) break;
    IBaseListItem* row = GetItem(index);
    if (!row) continue;
    row->Paint(hdc);
    if (row->GetStateActive()) {
      m_nShownRow = index;
      row->GetRect(m_shownRect);
    }
  }
  return 1;
}

int CBaseList::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN) {
    switch (wParam) {
      case VK_UP: return OnKeyUP();
      case VK_DOWN: return OnKeyDown();
      case VK_LEFT: return PageUp();
      case VK_RIGHT: return PageDown();
      default: return 0;
    }
  }
  // Enter acts on release, and an empty list does not report a choice. Returning 0 tells the
  // caller that the key was not used.
  if (message == WM_KEYUP && wParam == VK_RETURN && GetItemCount() > 0)
    return NotifyParent(NM_ITEM_CHOSEN, reinterpret_cast<uintptr_t>(this), static_cast<uintptr_t>(m_nCurIndex));
  return 0;
}

void CBaseList::OnFocus() {
  // The list must be active first, because SetCurIndex highlights a row only in an active list.
  SetStateActive(1);
  const int count = GetItemCount();
  if (count == 0) return;
  if (m_nCurIndex >= count)
    SetCurIndex(count - 1, 0);
  else if (m_nCurIndex < 0)
    SetCurIndex(0, 0);
  if (IBaseListItem* row = GetItem(m_nCurIndex)) row->SetStateActive(1);
}

void CBaseList::OnLostFocus() {
  SetStateActive(0);
  if (IBaseListItem* row = GetItem(m_nCurIndex)) row->SetStateActive(0);
}

/* ---- CVirtualList ---------------------------------------------------------------- */

CVirtualList::~CVirtualList() {
  for (CVirtualListItem* row : m_pageRows) delete row;
  m_pCallback = nullptr;
}

int CVirtualList::Create(CWidget* owner, const RECT& rect) {
  CBaseList::Create(owner, rect);
  for (CVirtualListItem* row : m_pageRows) delete row;
  m_pageRows.clear();
  // The pool gets one widget per visible row, so the page size has to be set before Create; with a
  // size of 0 GetItem finds no widget.
  for (int k = 0; k < m_nPageRows; ++k) {
    auto* row = new CVirtualListItem();
    row->SetCallback(m_pCallback);
    CopyRowStyles(row, false);
    row->Create(this, RECT{0, 0, 0, 0});
    m_pageRows.push_back(row);
  }
  return 1;
}

void CVirtualList::SetCallback(CallbackObject<void*, int>* callback) {
  m_pCallback = callback;
  for (CVirtualListItem* row : m_pageRows) row->SetCallback(callback);
}

void CVirtualList::SetItemCount(int count) {
  m_nItemCount = count;
  if (count > 0 && m_nTopRow == -1) m_nTopRow = 0;
  // Clears the highlight from the whole pool, as its widgets may now stand for other rows. The
  // current index is kept.
  for (CVirtualListItem* row : m_pageRows) row->SetStateActive(0);
}

IBaseListItem* CVirtualList::GetItem(int row) {
  if (row < 0 || row >= m_nItemCount) return nullptr;
  // With top row 20, row 23 is shown by widget 3; rows off the page give null. The widget is
  // relabelled on each call, so a returned pointer stands for that row only until the list
  // scrolls.
  const int k = row - m_nTopRow;
  if (k < 0 || k >= static_cast<int>(m_pageRows.size())) return nullptr;
  m_pageRows[static_cast<size_t>(k)]->SetRowIndex(row);
  return m_pageRows[static_cast<size_t>(k)];
}

void IBaseListItem::Describe(TWidgetTexts& out) {
  out.kind = "row";
  CBaseList* list = OwnerList(this);
  const int n = list ? std::max(list->GetColumnCount(), 1) : 1;
  for (int k = 1; k <= n; ++k) {
    auto* text = static_cast<const wchar_t*>(GetText(k));
    out.texts.push_back(text ? text : L"");
  }
}

void CBaseList::Describe(TWidgetTexts& out) {
  out.kind = "table";
  out.current = m_nCurIndex;
  out.shown = m_nShownRow;
  out.shownRect = m_shownRect;
  if (m_bHeaderShown) out.children.push_back(m_pHeader);
  for (int row = 0; row < GetItemCount(); ++row) {
    TWidgetTexts item;
    // A row without a widget, such as one off a virtual list's page, still adds an empty entry to
    // rows. Positions in rows thus match row numbers, while rowWidgets holds just the rows found.
    if (IBaseListItem* it = GetItem(row)) {
      it->Describe(item);
      out.rowWidgets.push_back(it);
    }
    out.rows.push_back(std::move(item.texts));
  }
}
