/*
 * CCalendarWnd.h — the calendar screen (window type 49) and its month grid.
 *
 * The grid shows one solar month as 7 x 7 cells (row 0 the weekday names,
 * Sunday first), today's mark, a mark on every day with schedule entries,
 * and below it the lunar date of the focused day with its first two
 * entries.  The arrows walk the days and step into the neighbouring months,
 * F1/F2 step a month keeping the day number, Return chooses the day.  The
 * months reachable are those from the current month of 1900 to December
 * 2050, counted as an offset from the month current when the grid was made.
 *
 * The screen hands a chosen day to the screen that opened it (1056 with a
 * SYSTEMTIME of year, month and day); when that screen does not take it,
 * today's schedule screen (type 57) opens for the day.  Its menu goes back
 * to today or to a year and month typed into a decimal field.
 *
 * Focus on a month shown again: the day number focused before; today takes
 * the focus only on the first showing (or on going back to today).  Days
 * outside the lunar table show no lunar text.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CCALENDARWND_H
#define PROGRAM_OUTDOOR_SCREENS_CCALENDARWND_H

#include <memory>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CCalendarDB.h"
#include "CLunarCalendar.h"
#include "ControlContainer.h"

class CDecimalInput;
class CMultiText;
class CText;

/* Notification codes of the calendar and schedule screens besides the
 * GUI's (the grid and the list tell a Return with NM_ITEM_CHOSEN, p1 the
 * cell or row). */
enum : uint32_t {
  NM_CAL_DAY_CHOSEN = 1056,  // calendar to its parent: p2 the SYSTEMTIME chosen
  NM_CAL_EDIT_DONE = 1057    // edit screen to its parent: p2 the entry, or 0 for cancel
};

/* Window types of the calendar screens. */
enum : int { kWndCalendar = 49, kWndTodaySchedule = 57, kWndScheduleEdit = 58 };

class CMonthGridCtrl : public CControl {
 public:
  static constexpr int kCells = 49;
  static constexpr int kColumns = 7;

  struct CellRecord {
    int day;  // 0: no day
    std::wstring lunar;
  };

  CMonthGridCtrl();
  ~CMonthGridCtrl() override;
  CMonthGridCtrl(const CMonthGridCtrl&) = delete;
  CMonthGridCtrl& operator=(const CMonthGridCtrl&) = delete;

  /* Makes the children and shows the current month. */
  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* The month title, the day cells and the info area, each by itself. */
  void Describe(TWidgetTexts& out) override {
    out.kind = "month-grid";
    out.children.assign(m_children.begin(), m_children.end());
  }

  /* The month offset months after the one current at construction; focus
   * on its first day, its last day, or the day number focused before.
   * False (nothing changes) outside the allowed offsets. */
  bool ShowMonth(int offset, bool toFirst, bool toLast);
  /* The focused day's lunar text and entries into the info area. */
  void UpdateInfo();
  /* Year 0 and month 0: the current month focused on today. */
  void GoTo(int year, int month);
  /* The next or previous month, keeping the day number. */
  void StepMonth(bool forward);
  void MoveLeft();
  void MoveRight();
  void MoveUp();
  void MoveDown();
  /* The same month again (marks follow changed entries). */
  void Refresh();
  /* Writes year, month and the focused day, nothing else. */
  void GetSelectedDate(SYSTEMTIME& date) const;
  bool HasEntries(int day) const;

  int GetFocus() const { return m_nFocus; }
  int GetOffset() const { return m_nOffset; }
  int GetMinOffset() const { return m_nMinOffset; }
  int GetMaxOffset() const { return m_nMaxOffset; }
  int GetYear() const { return m_nYear; }
  int GetMonth() const { return m_nMonth; }
  const CellRecord& GetRecord(int cell) const { return m_records[static_cast<size_t>(cell)]; }
  CButton* GetCell(int cell) const { return m_cells[static_cast<size_t>(cell)]; }
  /* The mark bitmap id of a day cell: 274 today, 276 entries, 0 none. */
  int GetMark(int cell) const { return m_marks[static_cast<size_t>(cell)]; }
  std::wstring GetTitleText() const;
  /* Every info line, also those below the area (only three are shown). */
  const std::vector<std::wstring>& GetInfoLines() const { return m_infoLines; }

 private:
  void Repaint();
  void SetFocusCell(int cell);

  std::vector<CControl*> m_children;
  CText* m_pTitle = nullptr;
  CMultiText* m_pInfo = nullptr;
  std::vector<CButton*> m_cells;
  std::vector<CellRecord> m_records;
  std::vector<int> m_marks;
  std::vector<std::wstring> m_infoLines;
  std::unique_ptr<CLunarCalendar> m_pLunar;
  HBITMAP m_bmpToday = nullptr, m_bmpFocus = nullptr, m_bmpEntries = nullptr, m_bmpInfo = nullptr;
  int m_nFocus = 0;
  int m_nMinOffset = 0, m_nMaxOffset = 0, m_nOffset = 0;
  int m_nYear = 0, m_nMonth = 0;
  int m_nBaseYear = 0, m_nBaseMonth = 0;
  ScheduleList m_monthEntries;
  std::vector<tagScheduleEntry*> m_dayEntries;
  CCalendarDB* m_pDb = nullptr;
};

class CCalendarWnd : public CBaseWnd {
 public:
  enum : int { kCmdToday = 675, kCmdGoTo = 676 };

  CCalendarWnd(CUWnd* parent, int type);
  ~CCalendarWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  CMonthGridCtrl* GetGrid() const { return m_pGrid.get(); }
  CDecimalInput* GetYearMonthInput() const { return m_pInput.get(); }

 private:
  void HideInput();

  std::unique_ptr<CMultiText> m_pTitleBar;
  std::unique_ptr<CMonthGridCtrl> m_pGrid;
  std::unique_ptr<CDecimalInput> m_pInput;
  // The year and month editor's own plate, under the input and over the
  // grid, shown and hidden with it.
  std::unique_ptr<CText> m_pInputPlate;
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CCALENDARWND_H
