/*
 * CTodayScheduleWnd.cpp — see CTodayScheduleWnd.h.
 */
#include "CTodayScheduleWnd.h"

#include <algorithm>
#include <cstdint>

#include "CCalendarReminder.h"
#include "CCalendarWnd.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "DeleteQuestion.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"

using outdoorscreens::PackText;
using outdoorscreens::ShowBox;

namespace {

// Shows the schedule entries of one day and carries out their saving and deletion. The screen
// takes its day from the calendar that opened it and hands it to the list control, which reads the
// entries and adds a last row for a new one. Return on a row notifies the screen, which opens the
// edit screen; the finished entry comes back as a notification and goes to SaveEntry, where the
// list's selection decides between insert and update. Changes go to the store first, then to the
// entries in memory, and then the rows are rebuilt, the reminder reloaded and the screen
// repainted.
constexpr int kStrTitle = 1285, kStrTime = 1286, kStrContent = 1280, kStrNew = 1288;
constexpr int kStrWarning = 157, kStrSaveFailed = 9001;
constexpr int kBmpBack = 548, kBmpHeaderLeft = 585, kBmpHeaderRight = 581, kBmpTrack = 574, kBmpThumb = 564,
              kBmpHighlight = 580;
constexpr int kHeaderHeight = 26, kHeaderBmpHeight = 28, kScrollWidth = 6;
constexpr unsigned kPlace = 0x88;

unsigned long StyleValue(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

// Compares the date fields and ignores the time, so it tells whether a saved entry still belongs
// in this day's list.
bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

}  // namespace

// ---- The list ----

CScheduleListCtrl::CScheduleListCtrl(const SYSTEMTIME& day) : m_day(day), m_pDb(CCalendarDB::Acquire()) {
  // The six bitmaps requested here are released by id in the destructor, so a new one has to be
  // added in both places.
  CReskeeper* keeper = CReskeeper::Instance();
  m_bmpHighlight = keeper->RequestBmp(kBmpHighlight);
  m_bmpHeaderRight = keeper->RequestBmp(kBmpHeaderRight);
  m_bmpBack = keeper->RequestBmp(kBmpBack);
  m_bmpHeaderLeft = keeper->RequestBmp(kBmpHeaderLeft);
  m_bmpTrack = keeper->RequestBmp(kBmpTrack);
  m_bmpThumb = keeper->RequestBmp(kBmpThumb);
}

// The list owns its entries and frees them here; the store reference taken by Acquire in the
// constructor is given back last.
CScheduleListCtrl::~CScheduleListCtrl() {
  FreeScheduleList(m_entries);
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : {kBmpHighlight, kBmpHeaderRight, kBmpBack, kBmpHeaderLeft, kBmpTrack, kBmpThumb})
    keeper->ReleaseBmp(id);
  CCalendarDB::Release();
}

int CScheduleListCtrl::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  RECT r;
  GetRect(r);
  m_pHeader = std::make_unique<CMultiText>();
  m_pHeader->Create(this, RECT{rect.left, rect.top, rect.right, rect.top + kHeaderHeight});
  const std::wstring time = PackText(kStrTime), content = PackText(kStrContent);
  const wchar_t* texts[2] = {time.c_str(), content.c_str()};
  const RECT rects[2] = {{r.left + 5, r.top, r.left + 85, r.top + kHeaderHeight},
                         {r.left + 88, r.top, r.right - 7, r.top + kHeaderHeight}};
  const unsigned formats[2] = {9, 9};
  m_pHeader->SetTexts(texts, 2);
  m_pHeader->SetRects(rects, 2);
  m_pHeader->SetFormats(formats, 2);
  m_pHeader->SetStateVisable(1);
  Load();
  BuildRows();
  return 1;
}

// Reads from 00:00:00 to 23:59:00 of the day. The row count is one more than the entries because
// of the new-entry row, so it is 1 on an empty day.
void CScheduleListCtrl::Load() {
  SYSTEMTIME from = m_day, to = m_day;
  from.wHour = from.wMinute = from.wSecond = from.wMilliseconds = 0;
  to.wHour = 23;
  to.wMinute = 59;
  to.wSecond = to.wMilliseconds = 0;
  m_pDb->Select(from, to, m_entries, 1);
  m_nRowCount = static_cast<int>(m_entries.size()) + 1;
}

// Has to run after each change to m_entries or m_nRowCount: Paint indexes m_rows up to
// m_nRowCount, so the two must agree.
void CScheduleListCtrl::BuildRows() {
  if (m_nFirstVisible >= m_nRowCount) m_nFirstVisible = 0;
  m_rows.clear();
  for (const tagScheduleEntry* e : m_entries) {
    std::wstring time;
    CUnitFormat::Instance()->FormatTimeOfDay(e->calendarTime.wHour, e->calendarTime.wMinute, time);
    m_rows.emplace_back(time, e->title);
  }
  // The new-entry row lands at index m_entries.size(), the position SaveEntry takes as a request
  // to insert.
  m_rows.emplace_back(PackText(kStrNew), std::wstring());
}

const tagScheduleEntry* CScheduleListCtrl::GetEntry(int row) const {
  if (row < 0 || row >= static_cast<int>(m_entries.size())) return nullptr;
  return m_entries[static_cast<size_t>(row)];
}

// Invalidates the owning window rather than the list, and does nothing while that window is
// hidden.
void CScheduleListCtrl::Repaint() {
  CWidget* owner = GetOwner();
  if (owner && owner->GetState(WS_STATE_VISIBLE)) owner->Invalidate(1);
}

void CScheduleListCtrl::ReloadReminder() {
  if (CCalendarReminder* reminder = CCalendarReminder::GetInstance()) reminder->Reload();
}

// The order matters: Load sets the new row count, the selection is clamped to it, then the first
// visible row to the selection. With row 5 selected and three entries read back there are 4 rows,
// so the selection becomes 3.
void CScheduleListCtrl::StoreFailed() {
  ShowBox(kStrWarning, kStrSaveFailed, MB_BUTTON_OK);
  Load();
  m_nSelection = std::max(0, std::min(m_nSelection, m_nRowCount - 1));
  m_nFirstVisible = std::max(0, std::min(m_nFirstVisible, m_nSelection));
  BuildRows();
  ReloadReminder();
  Repaint();
}

// Works on the row selected at the time of the call, so the selection must still be the row the
// edit screen was opened for.
bool CScheduleListCtrl::SaveEntry(const tagScheduleEntry& entry) {
  const bool isNew = m_nSelection >= static_cast<int>(m_entries.size());
  if (isNew) {
    if (!m_pDb->Insert(entry)) {
      StoreFailed();
      return false;
    }
    // An entry dated to another day is kept in the store but gets no row here.
    if (SameDay(entry.calendarTime, m_day)) {
      m_entries.push_back(new tagScheduleEntry(entry));
      ++m_nRowCount;
    }
  } else {
    tagScheduleEntry* stored = m_entries[static_cast<size_t>(m_nSelection)];
    // The store is given the old values along with the new ones, so the copy in memory may be
    // overwritten only after this call.
    if (!m_pDb->Update(*stored, entry)) {
      StoreFailed();
      return false;
    }
    if (SameDay(entry.calendarTime, m_day)) {
      *stored = entry;
    } else {
      // The edit moved the entry to another day, so it leaves the list and the row above it
      // becomes selected.
      delete stored;
      m_entries.erase(m_entries.begin() + m_nSelection);
      m_nSelection = std::max(0, m_nSelection - 1);
      --m_nRowCount;
    }
  }
  // A new or changed time may belong elsewhere in the list, so it is sorted before the rows are
  // built. The selection stays a row number and does not follow the entry.
  CCalendarDB::Sort(m_entries, 1);
  BuildRows();
  ReloadReminder();
  Repaint();
  return true;
}

// On the new-entry row there is nothing to delete, and that counts as success.
bool CScheduleListCtrl::DeleteSelected() {
  if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_entries.size())) return true;
  tagScheduleEntry* entry = m_entries[static_cast<size_t>(m_nSelection)];
  if (!m_pDb->Delete(*entry)) {
    StoreFailed();
    return false;
  }
  delete entry;
  m_entries.erase(m_entries.begin() + m_nSelection);
  --m_nRowCount;
  // The selection moves to the row above; after deleting row 0 it stays at 0, now the next entry
  // or the new-entry row. The view then scrolls up if the selection would lie above it.
  if (m_nSelection > 0) --m_nSelection;
  m_nFirstVisible = std::min(m_nFirstVisible, m_nSelection);
  BuildRows();
  ReloadReminder();
  Repaint();
  return true;
}

bool CScheduleListCtrl::DeleteAll() {
  if (m_entries.empty()) return true;
  bool failed = false;
  // Goes on after a refusal, so some entries may be gone by the end; StoreFailed then reads back
  // those that remain.
  for (const tagScheduleEntry* e : m_entries)
    if (!m_pDb->Delete(*e)) failed = true;
  if (failed) {
    StoreFailed();
    return false;
  }
  FreeScheduleList(m_entries);
  m_nRowCount = 1;
  m_nSelection = 0;
  m_nFirstVisible = 0;
  BuildRows();
  ReloadReminder();
  Repaint();
  return true;
}

// Clamps the row to the list and scrolls no further than needed to show it. With nine rows to a
// page and row 0 on top, selecting row 9 puts row 1 on top.
void CScheduleListCtrl::Select(int row) {
  const int last = m_nRowCount - 1;
  m_nSelection = std::max(0, std::min(row, last));
  if (m_nSelection < m_nFirstVisible) m_nFirstVisible = m_nSelection;
  if (m_nSelection >= m_nFirstVisible + kPageRows) m_nFirstVisible = m_nSelection - kPageRows + 1;
  m_nFirstVisible = std::max(0, std::min(m_nFirstVisible, last));
  Repaint();
}

int CScheduleListCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  const int last = m_nRowCount - 1;
  if (message == WM_KEYDOWN) {
    if (wParam == VK_UP) {
      if (m_nSelection > 0) Select(m_nSelection - 1);
      return 1;
    }
    if (wParam == VK_DOWN) {
      if (m_nSelection < last) Select(m_nSelection + 1);
      return 1;
    }
    // Left and Right act on release, but their press is reported as handled here too.
    return wParam == VK_LEFT || wParam == VK_RIGHT ? 1 : 0;
  }
  if (message != WM_KEYUP) return 0;
  switch (wParam) {
    case VK_LEFT:
      // A page back moves selection and view together: row 12 with row 6 on top becomes row 3 with
      // row 0 on top. With less than a page above, it goes to the first row.
      if (m_nSelection >= kPageRows) {
        m_nSelection -= kPageRows;
        m_nFirstVisible = std::max(0, m_nFirstVisible - kPageRows);
      } else if (m_nSelection > 0) {
        m_nSelection = m_nFirstVisible = 0;
      }
      Select(m_nSelection);
      return 1;
    case VK_RIGHT:
      // A page forward with 20 rows takes row 5 to 14. From 14 a full page would pass the last
      // row, 19, so that row is selected and row 11 comes to the top.
      if (m_nSelection + kPageRows <= last) {
        m_nSelection += kPageRows;
        m_nFirstVisible += kPageRows;
      } else if (m_nSelection != last) {
        m_nSelection = last;
        m_nFirstVisible = std::max(0, last - kPageRows + 1);
      }
      Select(m_nSelection);
      return 1;
    case VK_RETURN:
      // The row number travels as p1, which the screen keeps as its edit row.
      if (m_nRowCount > 0) NotifyParent(NM_ITEM_CHOSEN, static_cast<uintptr_t>(m_nSelection), 0);
      return 1;
    case VK_UP:
    case VK_DOWN:
      return 1;
    default:
      return 0;
  }
}

int CScheduleListCtrl::Paint(HDC hdc) {
  RECT r;
  GetRect(r);
  const int width = r.right - r.left;
  SafeAlphaBlend(m_bmpBack, hdc, r.left, r.top, width, r.bottom - r.top, kPlace);
  SafeAlphaBlend(m_bmpHeaderLeft, hdc, r.left, r.top, width / 3, kHeaderBmpHeight, kPlace);
  SafeAlphaBlend(m_bmpHeaderRight, hdc, r.left + width / 3, r.top, width - width / 3, kHeaderBmpHeight,
                 kPlace);
  m_pHeader->Paint(hdc);

  const int top = r.top + kHeaderHeight;
  // Whole pixels per row: at the height of 252 the screen gives the list, 226 remain below the
  // header, making rows of 25.
  const int rowHeight = (r.bottom - top) / kPageRows;
  const bool scroll = m_nRowCount > kPageRows;
  if (scroll) {
    const int trackHeight = r.bottom - top;
    SafeAlphaBlend(m_bmpTrack, hdc, r.right - kScrollWidth, top, kScrollWidth, trackHeight, kPlace);
    // Position and length are shares of the track: with 18 rows and row 9 on top, a track of 226
    // gives a thumb 113 long starting 113 down. The length is kept to at least 1 for long lists.
    const int thumbTop = top + trackHeight * m_nFirstVisible / m_nRowCount;
    const int thumbHeight = std::max(1, trackHeight * kPageRows / m_nRowCount);
    SafeAlphaBlend(m_bmpThumb, hdc, r.right - kScrollWidth, thumbTop, kScrollWidth, thumbHeight, kPlace);
  }
  int width17 = 0, height17 = 0;
  // Font size and text colour are shared drawing state, so both are saved here and put back after
  // the rows.
  FT_GetFontSize(width17, height17);
  FT_SetFontSize(17, 17);
  const COLORREF was = FT_GetTextColor();
  const int third = r.left + width / 3;
  const int titleRight = r.right - (scroll ? kScrollWidth + 1 : 0);
  for (int row = m_nFirstVisible; row < m_nRowCount && row < m_nFirstVisible + kPageRows; ++row) {
    const int y = top + rowHeight * (row - m_nFirstVisible);
    const bool selected = row == m_nSelection;
    if (selected) SafeAlphaBlend(m_bmpHighlight, hdc, r.left, y, titleRight - r.left, rowHeight, kPlace);
    FT_SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const auto& texts = m_rows[static_cast<size_t>(row)];
    FT_DrawText(hdc, texts.first.c_str(), -1, RECT{r.left + 4, y, third, y + rowHeight}, 9);
    FT_DrawText(hdc, texts.second.c_str(), -1, RECT{third, y, titleRight, y + rowHeight}, 9);
  }
  FT_SetTextColor(was);
  FT_SetFontSize(width17, height17);
  return 1;
}

// ---- The screen ----

namespace {

// Falls back to the current local date when the opener is not a calendar, has no grid or leaves
// the year at 0. Only the date is copied, so the time fields are zero.
SYSTEMTIME DayOfOpener(CUWnd* parent) {
  SYSTEMTIME day = {};
  if (auto* calendar = dynamic_cast<CCalendarWnd*>(parent))
    if (calendar->GetGrid()) calendar->GetGrid()->GetSelectedDate(day);
  if (day.wYear == 0) GetLocalTime(&day);
  SYSTEMTIME out = {};
  out.wYear = day.wYear;
  out.wMonth = day.wMonth;
  out.wDay = day.wDay;
  return out;
}

}  // namespace

CTodayScheduleWnd::CTodayScheduleWnd(CUWnd* parent, int type)
    : CBaseWnd(parent, type), m_day(DayOfOpener(parent)) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kStrTitle, GetTitle(), kTitleChars);
}

CTodayScheduleWnd::~CTodayScheduleWnd() {
  // Without Create there are no controls to remove and no bitmaps to release.
  if (!m_bCreated) return;
  for (CControl* c : {static_cast<CControl*>(m_pTitleBar.get()), static_cast<CControl*>(m_pDate.get()),
                      static_cast<CControl*>(m_pList.get())})
    DeleteControl(c->GetWidgetID());
  ReleaseTitleBarBmp();
  CReskeeper::Instance()->ReleaseBmp(kBmpHeaderRight);
}

int CTodayScheduleWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_bCreated = true;
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kStrTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());

  m_pDate = std::make_unique<CMultiText>();
  m_pDate->Create(this, RECT{6, 31, 234, 59});
  m_pDate->SetStyle(STYLE_BACK_BMP, StyleValue(CReskeeper::Instance()->RequestBmp(kBmpHeaderRight)));
  RECT r;
  m_pDate->GetRect(r);
  m_dateText = platform::FormatW(L"%04d-%02d-%02d", m_day.wYear, m_day.wMonth, m_day.wDay);
  const wchar_t* texts[1] = {m_dateText.c_str()};
  const RECT rects[1] = {{r.left + 5, r.top, r.right, r.bottom}};
  const unsigned formats[1] = {9};
  m_pDate->SetTexts(texts, 1);
  m_pDate->SetRects(rects, 1);
  m_pDate->SetFormats(formats, 1);
  m_pDate->SetStateVisable(1);
  AddControl(m_pDate.get());

  m_pList = std::make_unique<CScheduleListCtrl>(m_day);
  m_pList->Create(this, RECT{6, 64, 234, 316});
  m_pList->SetStateVisable(1);
  m_pList->SetStateEnable(1);
  m_pList->SetStorFocus(1);
  AddControl(m_pList.get());
  EndUpdateControls();
  // The list is the one control here that is enabled and given stored focus, so it is made active
  // at once.
  SetActiveControl(m_pList.get(), 0);
  return 1;
}

// A flag of 1 disables the item: deleting one needs an entry selected, not the new-entry row, and
// deleting all needs at least one entry.
void CTodayScheduleWnd::MenuState(int disabled[2]) const {
  disabled[0] = m_pList->GetEntry(m_pList->GetSelection()) ? 0 : 1;
  disabled[1] = m_pList->GetEntryCount() > 0 ? 0 : 1;
}

int CTodayScheduleWnd::CreateMenu() {
  int disabled[2];
  MenuState(disabled);
  // The command numbers serve as the string ids of the menu texts as well.
  const MenuItem items[2] = {{nullptr, PackText(kCmdDeleteOne), kCmdDeleteOne, disabled[0]},
                             {nullptr, PackText(kCmdDeleteAll), kCmdDeleteAll, disabled[1]}};
  SetMenuData(items, 2);
  return 1;
}

void CTodayScheduleWnd::OnMenuCommand(unsigned int command) {
  if (command != kCmdDeleteOne && command != kCmdDeleteAll) return;
  const tagScheduleEntry* selected = m_pList->GetEntry(m_pList->GetSelection());
  if (command == kCmdDeleteOne && !selected) return;
  const std::wstring question =
      command == kCmdDeleteOne
          ? deletequestion::DeleteOneQuestion(deletequestion::kDeleteSchedule, selected ? selected->title : L"")
          : deletequestion::DeleteAllQuestion(deletequestion::kDeleteSchedule, m_pList->GetEntryCount(),
                                              m_pList->GetEntry(0) ? m_pList->GetEntry(0)->title : L"");
  // Any answer other than OK, closing the box included, leaves the entries alone.
  if (ShowBox(kStrTitle, question, MB_BUTTON_OK | MB_BUTTON_CANCEL) != MB_BUTTON_OK) return;
  if (command == kCmdDeleteOne)
    m_pList->DeleteSelected();
  else
    m_pList->DeleteAll();
}

int CTodayScheduleWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pList->GetWidgetID()) {
    m_nEditRow = static_cast<int>(msg->p1);
    SwitchToWnd(kWndScheduleEdit, true);
    return 1;
  }
  if (msg->code == NM_CAL_EDIT_DONE) {
    // p2 carries the edited entry, and null means there is nothing to save. p1 is the edit window,
    // which is hidden in either case, even when the store refused the entry.
    if (const auto* entry = reinterpret_cast<const tagScheduleEntry*>(msg->p2)) m_pList->SaveEntry(*entry);
    HideChildWnd(reinterpret_cast<CUWnd*>(msg->p1));
    if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
    return 1;
  }
  return CBaseWnd::OnNotify(msg);
}
