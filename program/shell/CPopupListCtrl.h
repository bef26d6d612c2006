/*
 * CPopupListCtrl.h — a small choice list that a screen shows centred over
 * itself: 160 pixels wide, rows of 28, at most 8 of them visible unless the
 * screen asks for fewer.  While shown it is the screen's active control; Up
 * and Down move, Enter chooses (1045, the row index; a disabled row does
 * nothing), F3 closes it, F4 closes it and lets the screen open its menu.
 *
 * Bitmaps belong to the screen.  Text at size 17, centred.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CPOPUPLISTCTRL_H
#define PROGRAM_SHELL_CPOPUPLISTCTRL_H

#include <string>
#include <vector>

#include "CResultListCtrl.h"
#include "ListCursor.h"
#include "Widget.h"

struct PopupRow {
  std::wstring text;
  int value1 = 0;
  int value2 = 0;
  int disabled = 0;
};

class CPopupListCtrl : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "choice-list";
    for (const PopupRow& row : m_rows) out.rows.push_back({row.text});
    out.current = GetSelected();
    out.shown = m_nShown;
    out.shownRect = m_shownRect;
  }
  static constexpr int kVisibleRows = 8, kWidth = 160, kRowHeight = 28;
  enum Bitmap { BMP_BACK, BMP_DISABLED, BMP_ROW, BMP_SELECTED, BMP_TRACK, BMP_THUMB, BMP_COUNT };

  /* Copies the rows and centres the list in a screen of that height (0:
   * 320); the selection goes to the first row. */
  void SetItems(int count, const PopupRow* rows, int screenHeight);
  /* Shown: visible and the owner's active control (the one before is
   * remembered); hidden: that control is active again. */
  void Show(bool show);
  void SetBitmap(Bitmap which, HBITMAP bmp) { m_bmps[which] = bmp; }
  /* Rows shown at once (1 to 8; other values leave it unchanged); takes
   * effect from the next SetItems. */
  void SetVisibleRows(int rows) {
    if (rows >= 1 && rows <= kVisibleRows) m_nVisible = rows;
  }

  int GetSelected() const { return m_cursor.selected; }
  int GetFirstVisible() const { return m_cursor.first; }
  int GetCount() const { return static_cast<int>(m_rows.size()); }
  const std::vector<PopupRow>& GetRows() const { return m_rows; }

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int Choose();

  HBITMAP m_bmps[BMP_COUNT] = {};
  ListCursor m_cursor;
  std::vector<PopupRow> m_rows;
  CControl* m_pPrevActive = nullptr;
  int m_nVisible = kVisibleRows;
  // The row the last paint drew selected, and where (-1: none).
  int m_nShown = -1;
  RECT m_shownRect = {0, 0, 0, 0};
};

#endif  // PROGRAM_SHELL_CPOPUPLISTCTRL_H
