/*
 * CScheduleEditWnd.cpp — see CScheduleEditWnd.h.
 */
#include "CScheduleEditWnd.h"

#include <cstdint>

#include "CCalendarWnd.h"
#include "CControlCenter.h"
#include "CMultiText.h"
#include "CNameInputBtn.h"
#include "CReskeeper.h"
#include "CTodayScheduleWnd.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "DecimalInput.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "Text.h"
#include "TextInput.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"

using outdoorscreens::PackText;
using outdoorscreens::ShowBox;

namespace {

// Edits a private copy of one schedule entry. The constructor copies the opener's selected row, or
// starts an entry that holds just that day's date, and Create fills the controls from it. A day
// chosen in the calendar goes into the copy at once, whereas title, time, reminder and remark stay
// in their controls until Save collects them. Save and Cancel answer the parent with the same
// notification, told apart by whether it carries an entry. Controls and bitmap requests are
// recorded as they are made, so that the destructor can undo them.
constexpr int kStrTitle = 1287, kStrEmptyTitle = 361, kStrAm = 372, kStrPm = 373, kStrSave = 1294,
              kStrCancel = 1295, kStrReminderFirst = 362;
constexpr int kBmpField = 581, kBmpFieldActive = 580, kBmpDate = 583, kBmpDateActive = 584, kBmpRemark = 586,
              kBmpRemarkActive = 587, kBmpButton = 562, kBmpButtonActive = 563, kBmpTrack = 574,
              kBmpThumb = 564;
constexpr int kReminderTypes = 6;
constexpr unsigned kPlace = 0x88;

unsigned long StyleValue(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetMainFrame();
  return frame ? frame->GetSkinStyler() : nullptr;
}

// Days of the month before month (1-12) of year.
WORD DaysOfMonthBefore(int year, int month) {
  switch (month) {
    case 3:
      return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    case 5:
    case 7:
    case 10:
    case 12:
      return 30;
    default:
      return 31;
  }
}

}  // namespace

// Takes the reminder's offset from one field, then carries the borrow upward from minutes to
// hours, days, months and years. The steps must stay in this order, because one step can cause the
// underflow that the next one tests for. Type 0 and unknown types subtract nothing.
SYSTEMTIME CScheduleEditWnd::AlarmTime(const SYSTEMTIME& calendarTime, int alarmType) {
  SYSTEMTIME a = calendarTime;
  // Unsigned 16-bit fields: a borrow shows as a value far above the unit.
  switch (alarmType) {
    case 1:
      a.wMinute = static_cast<WORD>(a.wMinute - 5);
      break;
    case 2:
      a.wMinute = static_cast<WORD>(a.wMinute - 30);
      break;
    case 3:
      a.wHour = static_cast<WORD>(a.wHour - 1);
      break;
    case 4:
      a.wDay = static_cast<WORD>(a.wDay - 1);
      break;
    case 5:
      a.wDay = static_cast<WORD>(a.wDay - 7);
      break;
    default:
      break;
  }
  // Example: 00:03 less 5 minutes leaves wMinute at 65534. Adding 60 wraps it to 58, and the hour
  // taken in exchange turns wHour from 0 into 65535.
  if (a.wMinute > 60) {
    a.wMinute = static_cast<WORD>(a.wMinute + 60);
    a.wHour = static_cast<WORD>(a.wHour - 1);
  }
  // Continuing the example, 65535 plus 24 wraps to 23 and the day goes back by one. Adding 6
  // modulo 7 steps the weekday back without a negative value: 0 becomes 6.
  if (a.wHour > 24) {
    a.wHour = static_cast<WORD>(a.wHour + 24);
    a.wDay = static_cast<WORD>(a.wDay - 1);
    a.wDayOfWeek = static_cast<WORD>((a.wDayOfWeek + 6) % 7);
  }
  // Day 0 stands for the last day of the previous month; larger borrows wrap far above 31. 3 March
  // less 7 days is 65532, and adding 28 in a common year wraps it to 24, giving 24 February. The
  // length is looked up from calendarTime, which still has the original month.
  if (a.wDay == 0 || a.wDay > 31) {
    a.wDay = static_cast<WORD>(a.wDay + DaysOfMonthBefore(calendarTime.wYear, calendarTime.wMonth));
    a.wMonth = static_cast<WORD>(a.wMonth - 1);
  }
  if (a.wMonth == 0 || a.wMonth > 12) {
    a.wMonth = static_cast<WORD>(a.wMonth + 12);
    a.wYear = static_cast<WORD>(a.wYear - 1);
  }
  return a;
}

CScheduleEditWnd::CScheduleEditWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kStrTitle, GetTitle(), kTitleChars);
  m_entry = tagScheduleEntry{};
  // The cast gives null when the parent is another kind of window. The entry then keeps a zero
  // date, since there is no day to take over.
  auto* opener = dynamic_cast<CTodayScheduleWnd*>(parent);
  const tagScheduleEntry* stored =
      opener && opener->GetList() ? opener->GetList()->GetEntry(opener->GetEditRow()) : nullptr;
  if (stored) {
    m_entry = *stored;
  } else {
    SYSTEMTIME day = {};
    if (opener) day = opener->GetDay();
    m_entry.calendarTime.wYear = day.wYear;
    m_entry.calendarTime.wMonth = day.wMonth;
    m_entry.calendarTime.wDay = day.wDay;
  }
  // Starts as 1 so that the 24-hour style applies without a control centre. The style is read once
  // here, and Create and Save both rely on it to convert the time field the same way.
  enTimeFormate format = static_cast<enTimeFormate>(1);
  if (CControlCenter* cc = CControlCenter::Instance()) cc->GetTimeFormate(format);
  m_bTwelveHour = format == 0 ? 1 : 0;
}

CScheduleEditWnd::~CScheduleEditWnd() {
  // Controls leave the container by widget ID while they still exist; clearing m_controls then
  // frees them. What follows undoes Create and is skipped if Create never ran.
  for (const auto& c : m_controls) DeleteControl(c->GetWidgetID());
  m_controls.clear();
  if (!m_bCreated) return;
  ReleaseTitleBarBmp();
  // m_held has one element per request, so a bitmap requested for several controls, such as
  // kBmpField, is released just as often.
  for (int id : m_held) CReskeeper::Instance()->ReleaseBmp(id);
  if (IUSkinStyler* styler = Styler())
    for (int i = 0; i < m_nCombos; ++i) styler->ReleaseComboxSkin();
}

// The label belongs to m_controls through Keep. With onFirstPage it also joins m_pageControls, the
// list ShowPage switches; the remark label stays out of it and is switched separately.
CText* CScheduleEditWnd::AddLabel(int stringId, const RECT& rect, bool onFirstPage) {
  auto* label = Keep(new CText());
  label->SetStyle(STYLE_TEXT_FLAGS, 9);
  label->SetStyle(STYLE_NO_BACKGROUND, 1);
  label->Create(this, rect);
  label->SetTitle(PackText(stringId).c_str());
  label->SetStateVisable(1);
  AddControl(label);
  if (onFirstPage) m_pageControls.push_back(label);
  return label;
}

// Records the id before requesting the bitmap, which gives the destructor its matching release. A
// bitmap requested directly from the keeper would not be in that list.
HBITMAP CScheduleEditWnd::Bmp(int id) {
  m_held.push_back(id);
  return CReskeeper::Instance()->RequestBmp(id);
}

int CScheduleEditWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_bCreated = true;
  m_pTitleBar = Keep(new CMultiText());
  CreateTitleBar(this, m_pTitleBar, kStrTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar);

  AddLabel(1290, RECT{6, 64, 231, 92}, true);
  AddLabel(1291, RECT{6, 120, 231, 148}, true);
  AddLabel(1292, RECT{6, 176, 231, 204}, true);
  m_pRemarkLabel = AddLabel(1293, RECT{6, 32, 198, 60}, false);

  m_pDate = Keep(new CMultiText());
  m_pDate->Create(this, RECT{6, 32, 198, 60});
  m_pDate->SetStyle(STYLE_BACK_BMP, StyleValue(Bmp(kBmpField)));
  m_pDate->SetStateVisable(1);
  AddControl(m_pDate);
  m_pageControls.push_back(m_pDate);
  // Has to follow the creation of m_pDate, because SetDateText derives the text area from its
  // rectangle.
  SetDateText();

  m_pDateButton = Keep(new CButton());
  m_pDateButton->Create(this, RECT{199, 32, 231, 60});
  m_pDateButton->SetBackBMP(Bmp(kBmpDate), Bmp(kBmpDateActive));
  m_pDateButton->SetTabOrder(0, 1);
  m_pDateButton->SetStateVisable(1);
  m_pDateButton->SetStateEnable(1);
  m_pDateButton->SetStorFocus(1);
  AddControl(m_pDateButton);
  m_pageControls.push_back(m_pDateButton);

  const int hour = m_entry.calendarTime.wHour, minute = m_entry.calendarTime.wMinute;
  m_pTime = Keep(new CDecimalInput());
  m_pTime->SetStyle(STYLE_BACK_BMP, StyleValue(Bmp(kBmpField)));
  m_pTime->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleValue(Bmp(kBmpFieldActive)));
  // The 12-hour field ends at 120 to leave room for the AM/PM choice, which begins at 119.
  m_pTime->Create(this, m_bTwelveHour ? RECT{6, 88, 120, 116} : RECT{6, 88, 231, 116});
  m_pTime->SetMethod(m_bTwelveHour ? DM_TIME_12 : DM_TIME_24);
  // The field works in minutes. In the 12-hour style 13:30 becomes 810 - 720 = 90 beside PM, while
  // 00:15 stays 15 beside AM. Save reverses this.
  m_pTime->SetVal(hour * 60 + minute - (m_bTwelveHour && hour >= 12 ? 720 : 0));
  m_pTime->SetTabOrder(1, 0);
  m_pTime->SetStateVisable(1);
  m_pTime->SetStateEnable(1);
  m_pTime->SetStorFocus(1);
  AddControl(m_pTime);
  m_pageControls.push_back(m_pTime);

  auto addChoice = [&](const RECT& r, int row, int column) {
    auto* choice = Keep(new CCombox());
    if (IUSkinStyler* styler = Styler()) {
      styler->ApplyComboxSkin(choice);
      // Counts the skins actually applied, so that the destructor releases the same number even if
      // no styler was available here.
      ++m_nCombos;
    }
    choice->Create(this, r);
    choice->SetTabOrder(row, column);
    choice->SetStateVisable(1);
    choice->SetStateEnable(1);
    choice->SetStorFocus(1);
    AddControl(choice);
    m_pageControls.push_back(choice);
    return choice;
  };
  if (m_bTwelveHour) {
    m_pHalfDay = addChoice(RECT{119, 88, 231, 116}, 1, 1);
    // The order of the strings fixes the meaning of the index: Save adds 12 hours for index 1.
    m_pHalfDay->AddString(PackText(kStrAm).c_str());
    m_pHalfDay->AddString(PackText(kStrPm).c_str());
    m_pHalfDay->SetSelected(hour >= 12 ? 1 : 0);
  }

  m_pTitleField = Keep(new CNameInputBtn());
  m_pTitleField->SetBackBMP(Bmp(kBmpField), Bmp(kBmpFieldActive));
  m_pTitleField->Create(this, RECT{6, 144, 231, 172});
  m_pTitleField->SetText(m_entry.title.c_str());
  m_pTitleField->SetTabOrder(2, 0);
  m_pTitleField->SetStateVisable(1);
  m_pTitleField->SetStateEnable(1);
  m_pTitleField->SetStorFocus(1);
  AddControl(m_pTitleField);
  m_pageControls.push_back(m_pTitleField);

  m_pReminder = addChoice(RECT{6, 200, 231, 228}, 3, 0);
  m_pReminder->SetStyle(STYLE_COMBO_ROWS, 3);
  // The list index is the alarmType itself, so these strings must keep the order of the cases in
  // AlarmTime, with index 0 meaning no offset. A stored type outside 0..5 selects 0.
  for (int i = 0; i < kReminderTypes; ++i) m_pReminder->AddString(PackText(kStrReminderFirst + i).c_str());
  m_pReminder->SetSelected(m_entry.alarmType >= 0 && m_entry.alarmType < kReminderTypes ? m_entry.alarmType
                                                                                        : 0);

  m_pRemark = Keep(new CNameInputBtn());
  m_pRemark->SetStyle(STYLE_TEXT_FLAGS, 131);
  m_pRemark->SetBackBMP(Bmp(kBmpRemark), Bmp(kBmpRemarkActive));
  m_pRemark->Create(this, RECT{6, 64, 231, 146});
  m_pRemark->SetText(m_entry.comment.c_str());
  m_pRemark->SetTabOrder(4, 0);
  m_pRemark->SetStateEnable(1);
  AddControl(m_pRemark);
  m_pageControls.push_back(m_pRemark);

  auto addButton = [&](const RECT& r, int textId, int column) {
    auto* button = Keep(new CButton());
    button->Create(this, r);
    button->SetBackBMP(Bmp(kBmpButton), Bmp(kBmpButtonActive));
    button->SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
    button->SetTitle(PackText(textId).c_str());
    button->SetTabOrder(5, column);
    button->SetStateVisable(1);
    button->SetStateEnable(1);
    button->SetStorFocus(1);
    AddControl(button);
    return button;
  };
  m_pSave = addButton(RECT{0, 290, 120, 320}, kStrSave, 0);
  m_pCancel = addButton(RECT{120, 290, 240, 320}, kStrCancel, 1);

  m_bmpTrack = Bmp(kBmpTrack);
  m_bmpThumb = Bmp(kBmpThumb);
  // AddLabel made the remark label visible, so both remark controls are hidden here to start on
  // page 0.
  m_pRemarkLabel->SetStateVisable(0);
  m_pRemark->SetStateVisable(0);
  EndUpdateControls();
  SetActiveControl(m_pDateButton, 0);
  return 1;
}

// Rebuilds the text from the entry's date and must be called after each change to it. The text
// starts 6 pixels inside the field's left edge.
void CScheduleEditWnd::SetDateText() {
  m_dateText = platform::FormatW(L"%04d-%02d-%02d", m_entry.calendarTime.wYear, m_entry.calendarTime.wMonth,
                                 m_entry.calendarTime.wDay);
  RECT r;
  m_pDate->GetRect(r);
  const wchar_t* texts[1] = {m_dateText.c_str()};
  const RECT rects[1] = {{r.left + 6, r.top, r.right, r.bottom}};
  const unsigned formats[1] = {9};
  m_pDate->SetTexts(texts, 1);
  m_pDate->SetRects(rects, 1);
  m_pDate->SetFormats(formats, 1);
}

int CScheduleEditWnd::Paint(HDC hdc) {
  CBaseWnd::Paint(hdc);
  RECT r;
  GetRect(r);
  // The thumb covers half of the track and moves down by that half on the second page. In a window
  // 320 high the track is 264 and the thumb 132, drawn at offset 0 or 132.
  const int height = (r.bottom - r.top) - 56;
  const int x = r.right - 6, y = r.top + 26;
  SafeAlphaBlend(m_bmpTrack, hdc, x, y, 6, height, kPlace);
  SafeAlphaBlend(m_bmpThumb, hdc, x, y + (m_nPage ? height / 2 : 0), 6, height / 2, kPlace);
  return 1;
}

void CScheduleEditWnd::ShowPage(int page) {
  for (CControl* c : m_pageControls) c->SetStateVisable(page == 0);
  m_pRemarkLabel->SetStateVisable(page == 1);
  // Must come after the loop: m_pRemark is also in m_pageControls, so the loop gives it the
  // opposite visibility and this line corrects it.
  m_pRemark->SetStateVisable(page == 1);
  m_nPage = page;
  if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
}

int CScheduleEditWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    CControl* active = GetActiveControl();
    // A field or choice that takes the arrows keeps them.
    const bool free = !CTextInput::IsTextInputVisible() && !(m_pTime->IsEditing() && active == m_pTime);
    // The page turns at its edge: Down on the closed reminder list goes to the remark, and Up on
    // the remark goes back. With the list open, Down is left to the list. The key goes on to the
    // base class in either case.
    if (free && wParam == VK_DOWN && !m_pRemark->GetState(WS_STATE_VISIBLE) && active == m_pReminder &&
        !m_pReminder->IsOpen())
      ShowPage(1);
    else if (free && wParam == VK_UP && m_pRemark->GetState(WS_STATE_VISIBLE) && active == m_pRemark)
      ShowPage(0);
  }
  return CBaseWnd::MessageDispatch(message, wParam, lParam);
}

void CScheduleEditWnd::Save() {
  std::wstring title;
  m_pTitleField->GetText(title);
  // An empty title ends the save before m_entry is touched, and the screen stays open for
  // correction.
  if (title.empty()) {
    ShowBox(kStrTitle, kStrEmptyTitle, MB_BUTTON_OK);
    return;
  }
  m_entry.title = title;
  double value = 0;
  m_pTime->GetVal(value);
  // The cast truncates, so adding 0.5 rounds to the nearest minute.
  const int minutes = static_cast<int>(value + 0.5);
  int hour = minutes / 60;
  // With PM selected, 90 minutes give hour 1 and then 13. 12 PM is held as 0 minutes and becomes
  // hour 12.
  if (m_bTwelveHour && m_pHalfDay && m_pHalfDay->GetSelected() == 1) hour += 12;
  m_entry.calendarTime.wHour = static_cast<WORD>(hour);
  m_entry.calendarTime.wMinute = static_cast<WORD>(minutes % 60);
  const int type = m_pReminder->GetSelected() >= 0 ? m_pReminder->GetSelected() : 0;
  // Needs the new hour and minute already in calendarTime, as the alarm is reckoned from them.
  m_entry.alarmTime = AlarmTime(m_entry.calendarTime, type);
  m_pRemark->GetText(m_entry.comment);
  m_entry.alarmType = type;
  // The parent gets a pointer to this screen's own m_entry, so it is valid only while the screen
  // exists. The cast to CUWnd* comes first because a receiver turns the number back into that
  // type.
  NotifyParent(NM_CAL_EDIT_DONE, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)),
               reinterpret_cast<uintptr_t>(&m_entry));
}

void CScheduleEditWnd::Cancel() {
  NotifyParent(NM_CAL_EDIT_DONE, reinterpret_cast<uintptr_t>(static_cast<CUWnd*>(this)), 0);
}

int CScheduleEditWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_BUTTON_PRESSED) {
    if (msg->sender == m_pDateButton->GetWidgetID()) {
      SwitchToWnd(kWndCalendar, true);
      return 1;
    }
    if (msg->sender == m_pSave->GetWidgetID()) {
      Save();
      return 1;
    }
    if (msg->sender == m_pCancel->GetWidgetID()) {
      Cancel();
      return 1;
    }
  }
  if (msg->code == NM_VALUE_CHANGED) {
    if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
    return 1;
  }
  // Copies the date fields alone, so the entry's time of day survives a change of date. The
  // calendar is hidden after its data has been read.
  if (msg->code == NM_CAL_DAY_CHOSEN && msg->p2) {
    const auto* date = reinterpret_cast<const SYSTEMTIME*>(msg->p2);
    m_entry.calendarTime.wYear = date->wYear;
    m_entry.calendarTime.wMonth = date->wMonth;
    m_entry.calendarTime.wDay = date->wDay;
    SetDateText();
    HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
    if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}
