/*
 * CResultListCtrl.h — the paged list of search results: a selection bar,
 * a scroll bar, in mode 0 two bottom buttons with the selected row's
 * texts, in mode 2 the detail of the first row.  Up and Down move by a
 * row, Left and Right by a page (13 rows unless the screen sets another
 * count), Enter tells the screen (1045, the row index).  Up on the first
 * row is not taken, so the screen's focus can move to a control above.  Rows whose title is empty are filled by the screen's row
 * builder before they are drawn.
 *
 * Bitmaps belong to the screen.  Text black at size 17, white on the bar.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CRESULTLISTCTRL_H
#define PROGRAM_SHELL_CRESULTLISTCTRL_H

#include <functional>
#include <string>
#include <vector>

#include "ListCursor.h"
#include "Widget.h"

/* Notification of the shell's lists: a row was chosen (p1 the index). */
constexpr uint32_t NM_LIST_CHOSEN = 1045;

/* 0 title, 1 address, 2 right and 3 left bottom-button texts, 4 a further
 * detail line. */
struct CResultRow {
  std::wstring text[5];
};

class CResultListCtrl : public CControl {
 public:
  /* All five texts of every row (rows not built yet are empty). */
  void Describe(TWidgetTexts& out) override {
    out.kind = "result-list";
    for (const CResultRow* row : m_rows)
      out.rows.push_back(row ? std::vector<std::wstring>(row->text, row->text + 5) : std::vector<std::wstring>(5));
    out.current = GetSelected();
    out.shown = m_nShown;
    out.shownRect = m_shownRect;
  }
  static constexpr int kPage = 13;
  enum Bitmap { BMP_BACK, BMP_BAR, BMP_BAR_FIRST, BMP_BAR_LAST, BMP_TRACK, BMP_THUMB, BMP_BUTTONS, BMP_COUNT };

  CResultListCtrl() = default;
  ~CResultListCtrl() override { RemoveAll(); }

  /* Takes the row. */
  void AddRow(CResultRow* row) { m_rows.push_back(row); }
  void RemoveAll();
  /* Deletes the selected row; a selection past the end moves up. */
  void RemoveCurrent();
  void SetMode(int mode) { m_nMode = mode; }
  void SetDone(int done) { m_bDone = done; }
  int GetDone() const { return m_bDone; }
  /* Rows a page (at least 1). */
  void SetPageRows(int rows) { m_nPage = rows > 0 ? rows : 1; }
  int GetPageRows() const { return m_nPage; }
  /* Selects a row and makes it the first visible one; no repaint. */
  void SetCurrent(int row) {
    m_cursor.selected = row;
    m_cursor.first = row;
  }
  void SetBitmap(Bitmap which, HBITMAP bmp) { m_bmps[which] = bmp; }
  /* Fills an empty row (its index) before it is drawn. */
  void SetRowBuilder(std::function<void(int, CResultRow&)> builder) { m_builder = std::move(builder); }

  int GetCount() const { return static_cast<int>(m_rows.size()); }
  int GetSelected() const { return m_cursor.selected; }
  int GetFirstVisible() const { return m_cursor.first; }
  CResultRow* GetRow(int i) const { return i >= 0 && i < GetCount() ? m_rows[static_cast<size_t>(i)] : nullptr; }

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Fill(int index);
  void PaintDetail(HDC hdc, const RECT& r);

  HBITMAP m_bmps[BMP_COUNT] = {};
  int m_nMode = 0;
  std::vector<CResultRow*> m_rows;
  ListCursor m_cursor;
  int m_bDone = 0;
  int m_nPage = kPage;
  std::function<void(int, CResultRow&)> m_builder;
  // The row the last paint drew selected, and where (-1: none).
  int m_nShown = -1;
  RECT m_shownRect = {0, 0, 0, 0};
};

#endif  // PROGRAM_SHELL_CRESULTLISTCTRL_H
