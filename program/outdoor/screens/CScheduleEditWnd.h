/*
 * CScheduleEditWnd.h — the schedule entry edit screen (window type 58):
 * date (through the calendar screen), start time, title, advance reminder
 * and, on a second page, the remark of one entry.  Today's schedule screen
 * opens it for its selected row (or an empty entry of its day for the
 * new-entry row) and receives the result (1057 with the entry, or null for
 * cancel); the screen itself writes nothing to the store.
 *
 * In the 12-hour style the time field holds 0..719 minutes beside an
 * AM/PM choice: 12 AM is hour 0, 12 PM hour 12.
 *
 * The alarm time is the calendar time less the reminder's offset, each
 * unit borrowing at most once from the next (enough for offsets up to a
 * week).
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CSCHEDULEEDITWND_H
#define PROGRAM_OUTDOOR_SCREENS_CSCHEDULEEDITWND_H

#include <memory>
#include <vector>

#include "CBaseWnd.h"
#include "CCalendarDB.h"

class CButton;
class CCombox;
class CDecimalInput;
class CMultiText;
class CNameInputBtn;
class CText;

class CScheduleEditWnd : public CBaseWnd {
 public:
  /* Takes the entry to edit from today's schedule screen that opens it. */
  CScheduleEditWnd(CUWnd* parent, int type);
  ~CScheduleEditWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* No menu. */
  int CreateMenu() override { return 0; }

  /* The alarm time of an entry at calendarTime with that reminder type. */
  static SYSTEMTIME AlarmTime(const SYSTEMTIME& calendarTime, int alarmType);

  /* The save button: refuses an empty title, else tells the parent. */
  void Save();
  void Cancel();

  const tagScheduleEntry& GetEntry() const { return m_entry; }
  int IsTwelveHour() const { return m_bTwelveHour; }
  int GetPage() const { return m_nPage; }
  CButton* GetDateButton() const { return m_pDateButton; }
  CDecimalInput* GetTimeInput() const { return m_pTime; }
  CCombox* GetHalfDay() const { return m_pHalfDay; }
  CNameInputBtn* GetTitleField() const { return m_pTitleField; }
  CCombox* GetReminder() const { return m_pReminder; }
  CNameInputBtn* GetRemarkField() const { return m_pRemark; }
  CButton* GetSaveButton() const { return m_pSave; }
  CButton* GetCancelButton() const { return m_pCancel; }
  const std::wstring& GetDateText() const { return m_dateText; }

 private:
  template <class T>
  T* Keep(T* control) {
    m_controls.emplace_back(control);
    return control;
  }
  CText* AddLabel(int stringId, const RECT& rect, bool onFirstPage);
  /* A pack bitmap held until the screen goes. */
  HBITMAP Bmp(int id);
  void SetDateText();
  void ShowPage(int page);

  tagScheduleEntry m_entry;
  int m_bTwelveHour = 0;
  int m_nPage = 0;
  std::wstring m_dateText;
  std::vector<std::unique_ptr<CControl>> m_controls;
  std::vector<CControl*> m_pageControls;
  CMultiText* m_pTitleBar = nullptr;
  CText* m_pRemarkLabel = nullptr;
  CMultiText* m_pDate = nullptr;
  CButton* m_pDateButton = nullptr;
  CDecimalInput* m_pTime = nullptr;
  CCombox* m_pHalfDay = nullptr;
  CNameInputBtn* m_pTitleField = nullptr;
  CCombox* m_pReminder = nullptr;
  CNameInputBtn* m_pRemark = nullptr;
  CButton* m_pSave = nullptr;
  CButton* m_pCancel = nullptr;
  HBITMAP m_bmpTrack = nullptr, m_bmpThumb = nullptr;
  std::vector<int> m_held;
  int m_nCombos = 0;
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CSCHEDULEEDITWND_H
