/*
 * CTodayScheduleWnd.h — today's schedule screen (window type 57): the
 * schedule entries of the day chosen on the calendar (its opener), a row
 * per entry {time, title} and a last row "<新建>" for a new entry.  Return
 * opens the schedule edit screen (type 58) for the row; its menu deletes
 * the selected entry or every entry of the day after a question.
 *
 * The list control performs the saves and deletions in the calendar store
 * and asks the reminder to reload after each.  A store operation that
 * fails shows the saving-failed warning and the day is read again from the
 * store, so the rows never disagree with the database.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CTODAYSCHEDULEWND_H
#define PROGRAM_OUTDOOR_SCREENS_CTODAYSCHEDULEWND_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CBaseWnd.h"
#include "CCalendarDB.h"
#include "Widget.h"

class CMultiText;

class CScheduleListCtrl : public CControl {
 public:
  static constexpr int kPageRows = 9;

  explicit CScheduleListCtrl(const SYSTEMTIME& day);
  ~CScheduleListCtrl() override;
  CScheduleListCtrl(const CScheduleListCtrl&) = delete;
  CScheduleListCtrl& operator=(const CScheduleListCtrl&) = delete;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* The entry of a row; null for a negative row, the new-entry row or
   * beyond. */
  const tagScheduleEntry* GetEntry(int row) const;
  /* Stores an edited entry (the selected row's) or a new one (the
   * new-entry row selected).  False when the store refused it: the warning
   * has been shown and the day read again. */
  bool SaveEntry(const tagScheduleEntry& entry);
  /* False as SaveEntry. */
  bool DeleteSelected();
  bool DeleteAll();

  int GetRowCount() const { return m_nRowCount; }
  int GetSelection() const { return m_nSelection; }
  int GetFirstVisible() const { return m_nFirstVisible; }
  int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
  /* {time, title} of every row. */
  const std::vector<std::pair<std::wstring, std::wstring>>& GetRows() const { return m_rows; }

 private:
  /* The day's entries from the store. */
  void Load();
  void BuildRows();
  void Select(int row);
  void Repaint();
  /* After a refused store operation: the warning, the day again. */
  void StoreFailed();
  static void ReloadReminder();

  SYSTEMTIME m_day;
  CCalendarDB* m_pDb;
  ScheduleList m_entries;
  std::vector<std::pair<std::wstring, std::wstring>> m_rows;
  int m_nRowCount = 1;
  int m_nSelection = 0;
  int m_nFirstVisible = 0;
  std::unique_ptr<CMultiText> m_pHeader;
  HBITMAP m_bmpHighlight = nullptr, m_bmpHeaderRight = nullptr;
  HBITMAP m_bmpBack = nullptr, m_bmpHeaderLeft = nullptr, m_bmpTrack = nullptr, m_bmpThumb = nullptr;
};

class CTodayScheduleWnd : public CBaseWnd {
 public:
  enum : int { kCmdDeleteOne = 677, kCmdDeleteAll = 678 };

  /* Takes its day from the calendar that opens it. */
  CTodayScheduleWnd(CUWnd* parent, int type);
  ~CTodayScheduleWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* The menu as it would open now: disabled flags of 677 and 678. */
  void MenuState(int disabled[2]) const;

  const SYSTEMTIME& GetDay() const { return m_day; }
  CScheduleListCtrl* GetList() const { return m_pList.get(); }
  /* The row the edit screen was opened for. */
  int GetEditRow() const { return m_nEditRow; }
  const std::wstring& GetDateText() const { return m_dateText; }

 private:
  SYSTEMTIME m_day = {};
  std::unique_ptr<CMultiText> m_pTitleBar;
  std::unique_ptr<CMultiText> m_pDate;
  std::unique_ptr<CScheduleListCtrl> m_pList;
  std::wstring m_dateText;
  int m_nEditRow = 0;
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CTODAYSCHEDULEWND_H
