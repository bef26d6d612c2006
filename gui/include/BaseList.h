/*
 * BaseList.h — the keypad-driven multi-column list and its parts.
 *
 * CBaseList shows a column header, a page of rows with one highlighted
 * current row, and a scroll bar, all drawn into the frame surface.  Each row
 * shows an optional icon (cell 0) and one text per header column (cells
 * 1..N).  CVirtualList keeps only one row object per visible row and asks a
 * callback for each cell while painting, so thousands of records need no
 * copies.  Lists own their rows, header and scroll bar; icons, header
 * bitmaps and the callback stay the caller's.  GUI thread only.
 */
#ifndef GUI_BASELIST_H
#define GUI_BASELIST_H

#include <string>
#include <vector>

#include "Widget.h"

/* Style keys of lists and their rows. */
enum : unsigned long {
  STYLE_LIST_MARGIN_X = 15,      // screen pixels, default 3
  STYLE_LIST_MARGIN_Y = 16,      // screen pixels, default 3
  STYLE_LIST_BAR_SIZE = 33,      // design units: header height (20) and scroll-bar width (10)
  STYLE_LIST_HEADER = 34,        // header shown, default 1
  STYLE_LIST_ICON = 35,          // icon column shown, default 0
  STYLE_LIST_ICON_KEYED = 36,    // icons drawn with magenta transparent
  STYLE_LIST_ICON_SIZE = 37,     // pixels, default row height - 6
  STYLE_LIST_HIGHLIGHT = 38,     // bitmap of the current row
  STYLE_LIST_THUMB = 39          // scroll thumb bitmap
};

/* Fill of the current row and of the scroll thumb without bitmaps. */
constexpr COLORREF kListHighlight = 0x713904;

/* An item control of lists and grids. */
class IItem : public CControl {
 public:
  ~IItem() override = default;
  int Paint(HDC hdc) override = 0;
};

/* A list row: an icon and texts under the owner's header columns. */
class IBaseListItem : public IItem {
 public:
  /* The text cells (cell 0 is the icon). */
  void Describe(TWidgetTexts& out) override;
  IBaseListItem();
  ~IBaseListItem() override = default;
  int Paint(HDC hdc) override;
  /* Cell 0: the icon bitmap handle; cell k: the text under column k - 1. */
  virtual void* GetText(int cell) = 0;
};

class CBaseListItem : public IBaseListItem {
 public:
  ~CBaseListItem() override;
  void* GetText(int cell) override;
  /* Sizes the cells to the owner's columns + 1 (2 without columns); cell 0
   * stores the value, other cells a copy of the text.  0 outside. */
  int SetText(int cell, void* value);

 private:
  std::vector<void*> m_cells;  // texts owned (new wchar_t[]), cell 0 borrowed
};

template <class R, class A>
class CallbackObject;

/* Supplies the cells of a virtual list: (row, cell) -> text or icon. */
template <>
class CallbackObject<void*, int> {
 public:
  virtual ~CallbackObject() = default;
  virtual void* Invoke(int row, int cell) = 0;
};

class CVirtualListItem : public IBaseListItem {
 public:
  ~CVirtualListItem() override = default;
  void* GetText(int cell) override;
  void SetCallback(CallbackObject<void*, int>* callback) { m_pCallback = callback; }
  void SetRowIndex(int row) { m_nRow = row; }
  int GetRowIndex() const { return m_nRow; }

 private:
  CallbackObject<void*, int>* m_pCallback = nullptr;
  int m_nRow = -1;
};

class CListHeader : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "header";
    for (const Column& c : m_columns)
      if (c.hasTitle) out.texts.push_back(c.title);
  }
  struct Column {
    HBITMAP bitmap;
    std::wstring title;
    bool hasTitle;
    int width;
    int flag;
  };
  ~CListHeader() override = default;
  int Paint(HDC hdc) override;
  std::vector<Column>& Columns() { return m_columns; }

 private:
  std::vector<Column> m_columns;
};

class CScrollBar : public CControl {
 public:
  ~CScrollBar() override = default;
  int Paint(HDC hdc) override;
  void SetRange(int first, int end, int total) {
    m_nFirst = first;
    m_nEnd = end;
    m_nTotal = total;
  }

 private:
  int m_nFirst = 0;
  int m_nEnd = 0;
  int m_nTotal = 0;
};

class CBaseList : public CControl {
 public:
  /* Every row's text cells. */
  void Describe(TWidgetTexts& out) override;
  CBaseList();
  ~CBaseList() override;
  CBaseList(const CBaseList&) = delete;
  CBaseList& operator=(const CBaseList&) = delete;

  int Paint(HDC hdc) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFocus() override;
  void OnLostFocus() override;
  virtual int GetItemCount();

  void SetPageRows(int rows);
  int GetPageRows() const { return m_nPageRows; }
  int GetTopRow() const { return m_nTopRow; }

  void AddColumn(HBITMAP bitmap, const wchar_t* title, int width);
  int GetColumnCount() const { return static_cast<int>(m_pHeader->Columns().size()); }
  /* Null for a column that does not exist. */
  const wchar_t* GetColumnTitle(int column) const;
  int GetColumnWidth(int column) const;
  void RemoveColumn(int column);
  void RemoveAllColumn() { m_pHeader->Columns().clear(); }

  /* Index of the new row. */
  int AddItem(HBITMAP icon, const wchar_t* text);
  int SetItemText(int row, int cell, const wchar_t* text);
  void* GetItemText(int row, int cell);
  void RemoveItem(int row);
  void RemoveAll(int update);
  /* 1 when the current index changed; never clears it (-1 is ignored). */
  int SetCurIndex(int index, int notify);
  int GetCurIndex() const { return m_nCurIndex; }

  int IsScrollBarShown() const { return m_bScrollShown; }
  CListHeader* GetHeader() const { return m_pHeader; }
  CScrollBar* GetScrollBar() const { return m_pScrollBar; }

 protected:
  virtual IBaseListItem* GetItem(int row);
  int MoveRow(int delta);
  int PageDown() { return MoveRow(m_nPageRows); }
  int PageUp() { return MoveRow(-m_nPageRows); }
  int OnKeyUP() { return MoveRow(-1); }
  int OnKeyDown() { return MoveRow(1); }
  int IsUp() const { return m_nPageRows > 0 && m_nTopRow > 0; }
  int IsDown() { return m_nPageRows > 0 && m_nTopRow + m_nPageRows < GetItemCount(); }
  int SetCurRow(int row);
  void PositionChild();
  /* Gives a new row the list's row styles (key 17 only when withFont). */
  void CopyRowStyles(IBaseListItem* row, bool withFont);

  std::vector<IBaseListItem*> m_items;
  CListHeader* m_pHeader;
  CScrollBar* m_pScrollBar = nullptr;
  int m_nPageRows = -1;
  int m_nTopRow = -1;
  int m_nCurIndex = -1;
  int m_bHeaderShown = 1;
  int m_bScrollShown = 0;
  int m_bIconShown = 1;
  int m_bIconTransparent = 0;
  // The row the last paint drew selected, and where (-1: none).
  int m_nShownRow = -1;
  RECT m_shownRect = {0, 0, 0, 0};
};

class CVirtualList : public CBaseList {
 public:
  CVirtualList() = default;
  ~CVirtualList() override;

  /* Page rows must be set before. */
  int Create(CWidget* owner, const RECT& rect) override;
  int GetItemCount() override { return m_nItemCount; }

  void SetCallback(CallbackObject<void*, int>* callback);
  /* Neither clamps the current index nor repaints: callers follow with
   * SetCurIndex and Invalidate. */
  void SetItemCount(int count);

 protected:
  IBaseListItem* GetItem(int row) override;

 private:
  // Rows exist only through the count and the callback.
  int AddItem(HBITMAP, const wchar_t*) { return 0; }
  void RemoveItem(int) {}
  void RemoveAll(int) {}

  CallbackObject<void*, int>* m_pCallback = nullptr;
  std::vector<CVirtualListItem*> m_pageRows;
  int m_nItemCount = 0;
};

#endif  // GUI_BASELIST_H
