/*
 * CCalendarWnd.cpp — see CCalendarWnd.h.
 */
#include "CCalendarWnd.h"

#include <algorithm>
#include <cstdint>

#include "CMultiText.h"
#include "CReskeeper.h"
#include "CUnitFormat.h"
#include "DecimalInput.h"
#include "OutdoorScreenKit.h"
#include "PopupMenu.h"
#include "Text.h"
#include "UApplication.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Window.h"

using outdoorscreens::PackText;

namespace {

// The today and entries ids double as the values kept in m_marks, where 0 stands for a cell
// without a mark.
constexpr int kBmpToday = 274, kBmpFocus = 275, kBmpEntries = 276, kBmpInfo = 586;
constexpr int kBmpField = 581;
constexpr int kStrTitle = 1130;
// The info area's three lines share the height less 4 pixels: (74 - 4) / 3 gives 23 pixels a line.
constexpr int kInfoHeight = 74, kInfoShownLines = 3;
// The year and month editor's plate around the input at (60, 90, 180, 120).
constexpr int kPlateLeft = 30, kPlateTop = 58, kPlateRight = 210, kPlateBottom = 134;
constexpr COLORREF kPlateFill = RGB(250, 250, 246);
// Column heads Sunday to Saturday, then the month title's format (year,
// month); the built-in texts only for a pack without them.
constexpr int kStrFirstWeekday = 2108, kStrMonthTitle = 2115;
const wchar_t* const kWeekdays[7] = {L"日", L"一", L"二", L"三", L"四", L"五", L"六"};
constexpr int kHeadSize = 17;

// The result is a temporary at the callers that take c_str() of it directly, so that pointer holds
// only until the end of their statement.
std::wstring PackTextOr(int id, const wchar_t* builtIn) {
  std::wstring text = PackText(id);
  return text.empty() ? std::wstring(builtIn) : text;
}

// Styles are passed as numbers, so a bitmap handle travels as its integer value; a null handle
// becomes 0, which clears the style.
unsigned long StyleValue(HBITMAP b) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)); }

// Numbers the months without a gap at the year's end: December 2024 is 24299 and January 2025 is
// 24300. ShowMonth goes back with / 12 and % 12 + 1.
int MonthIndex(int year, int month) { return year * 12 + month - 1; }

}  // namespace

// ---- The month grid ----

CMonthGridCtrl::CMonthGridCtrl() : m_pLunar(std::make_unique<CLunarCalendar>()) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  m_nBaseYear = now.wYear;
  m_nBaseMonth = now.wMonth;
  // 22800 is 1900 * 12, so the current month drops out and the limit is the same month of 1900. In
  // May 2024 it is 22800 - 24288 = -1488, and index 24292 - 1488 = 22804 is May 1900.
  m_nMinOffset = 22800 - 12 * now.wYear;
  // 24612 is 2051 * 12, one past December 2050. In May 2024 the limit is 24612 - 24288 - 5 = 319,
  // and 24292 + 319 = 24611 is December 2050.
  m_nMaxOffset = 24612 - 12 * now.wYear - now.wMonth;
  // ShowMonth reads the focused cell's record before it fills any, so the records must exist with
  // day 0 from the start; that 0 is what marks the first showing.
  m_records.assign(kCells, CellRecord{0, std::wstring()});
  m_marks.assign(kCells, 0);
  m_pDb = CCalendarDB::Acquire();
  CReskeeper* keeper = CReskeeper::Instance();
  // Requested here because Create hands the handles to the cells and the info area. Each request
  // is matched by one release of the same id in the destructor.
  m_bmpToday = keeper->RequestBmp(kBmpToday);
  m_bmpFocus = keeper->RequestBmp(kBmpFocus);
  m_bmpEntries = keeper->RequestBmp(kBmpEntries);
  m_bmpInfo = keeper->RequestBmp(kBmpInfo);
}

CMonthGridCtrl::~CMonthGridCtrl() {
  // m_children owns the title, the cells and the info area; m_pTitle, m_pInfo and m_cells only
  // point to the same objects and must not be deleted again.
  for (CControl* c : m_children) delete c;
  // m_dayEntries points into this list and owns nothing, so freeing the month's list is enough. It
  // is done before the database is released.
  FreeScheduleList(m_monthEntries);
  CReskeeper* keeper = CReskeeper::Instance();
  for (int id : {kBmpToday, kBmpFocus, kBmpEntries, kBmpInfo}) keeper->ReleaseBmp(id);
  CCalendarDB::Release();
}

int CMonthGridCtrl::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  SetStyle(STYLE_NO_BACKGROUND, 1);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  m_pTitle = new CText();
  m_pTitle->Create(this, RECT{rect.left, rect.top, rect.right, rect.top + 26});
  m_pTitle->SetStyle(STYLE_NO_BACKGROUND, 1);
  m_pTitle->SetStateVisable(1);
  m_children.push_back(m_pTitle);

  // 48 is six gaps of 8 pixels; 130 is the title's 26, six gaps of 5 and the info area's 74. In
  // the calendar screen's 230 x 290 area a cell is (230 - 48) / 7 = 26 wide and (290 - 130) / 7 =
  // 22 high, so the rows end at 26 + 184 = 210, above the info area at 216.
  const int cellW = (width - 48) / 7, cellH = (height - 130) / 7;
  for (int i = 0; i < kCells; ++i) {
    const int column = i % kColumns, row = i / kColumns;
    const int left = rect.left + (cellW + 8) * column, top = rect.top + 26 + (cellH + 5) * row;
    auto* cell = new CButton();
    cell->Create(this, RECT{left, top, left + cellW, top + cellH});
    // The focus picture is set once for each cell; moving the focus afterwards only switches the
    // cells' active state.
    cell->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleValue(m_bmpFocus));
    m_cells.push_back(cell);
    m_children.push_back(cell);
  }

  m_pInfo = new CMultiText();
  m_pInfo->Create(this, RECT{rect.left, rect.bottom - kInfoHeight, rect.right, rect.bottom});
  m_pInfo->SetStyle(STYLE_BACK_BMP, StyleValue(m_bmpInfo));
  m_pInfo->SetStateVisable(1);
  m_children.push_back(m_pInfo);

  // Comes after all the children are made: ShowMonth writes to the title and the cells, and
  // UpdateInfo needs the focus it chose as well as the info area.
  ShowMonth(0, false, false);
  UpdateInfo();
  return 1;
}

int CMonthGridCtrl::Paint(HDC hdc) {
  for (CControl* c : m_children) {
    // ShowMonth hides the cells before the first and after the last day of the month. For the
    // others the background style is worked out at each painting, because SetFocusCell changes the
    // active state without touching any style.
    if (!c->GetState(WS_STATE_VISIBLE)) continue;
    // A cell without a mark shows the screen behind it unless focused.
    if (c != m_pTitle && c != m_pInfo)
      c->SetStyle(STYLE_NO_BACKGROUND, !c->GetState(WS_STATE_ACTIVE) && !c->GetStyle(STYLE_BACK_BMP));
    c->Paint(hdc);
  }
  return 1;
}

std::wstring CMonthGridCtrl::GetTitleText() const {
  std::wstring text;
  m_pTitle->GetTitle(text);
  return text;
}

// Takes the active state from the old cell before giving it to the new one, so one cell at most is
// active. A weekday head is accepted too: GoTo passes 0 to make ShowMonth forget the day. Nothing
// is repainted here.
void CMonthGridCtrl::SetFocusCell(int cell) {
  if (m_nFocus >= 0 && m_nFocus < kCells) m_cells[static_cast<size_t>(m_nFocus)]->SetStateActive(0);
  m_nFocus = cell;
  if (cell >= 0 && cell < kCells) m_cells[static_cast<size_t>(cell)]->SetStateActive(1);
}

// Rebuilds the whole grid for one month: title, records, entries, marks and focus. The info area
// is left alone, so a caller has to run UpdateInfo afterwards, as Repaint does.
bool CMonthGridCtrl::ShowMonth(int offset, bool toFirst, bool toLast) {
  if (offset < m_nMinOffset || offset > m_nMaxOffset) return false;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // With the clock in May 2024 and an offset of 8, the index is 24292 + 8 = 24300, which gives
  // year 2025 and month 1.
  const int index = MonthIndex(now.wYear, now.wMonth) + offset;
  m_nOffset = offset;
  m_nYear = index / 12;
  m_nMonth = index % 12 + 1;
  m_pLunar->SetMonth(m_nYear, m_nMonth);
  m_pTitle->SetTitle(platform::FormatW(PackTextOr(kStrMonthTitle, L"%04d年%02d月").c_str(), m_nYear, m_nMonth).c_str());

  // Must be read before the next loop clears the records. It is 0 when the focus is on a weekday
  // head, as on the first showing and after GoTo(0, 0).
  const int remembered =
      m_nFocus >= 0 && m_nFocus < kCells ? m_records[static_cast<size_t>(m_nFocus)].day : 0;
  for (CellRecord& r : m_records) r = CellRecord{0, std::wstring()};

  const int days = SolarMonthDays(m_nYear, m_nMonth);
  SYSTEMTIME from = {}, to = {};
  from.wYear = to.wYear = static_cast<WORD>(m_nYear);
  from.wMonth = to.wMonth = static_cast<WORD>(m_nMonth);
  from.wDay = 1;
  to.wDay = static_cast<WORD>(days);
  to.wHour = 23;
  to.wMinute = 59;
  // The range runs from 00:00 on the first day to 23:59 on the last. Until UpdateInfo runs again,
  // m_dayEntries still holds pointers taken from the previous list.
  m_pDb->Select(from, to, m_monthEntries, 1);

  // Puts all 49 cells back to empty, with only the seven heads visible. The loop over the days
  // then shows the cells it fills, so no day of a longer month stays behind.
  for (int i = 0; i < kCells; ++i) {
    CButton* cell = m_cells[static_cast<size_t>(i)];
    cell->SetStyle(STYLE_BACK_BMP, 0);
    cell->SetStateVisable(i < kColumns);
    cell->SetStateActive(0);
    cell->SetTitle(i < kColumns ? PackTextOr(kStrFirstWeekday + i, kWeekdays[i]).c_str() : nullptr);
    m_marks[static_cast<size_t>(i)] = 0;
  }
  // The weekday heads in one size, the largest at which each fits inside
  // its cell's 3-pixel margins.
  int headSize = kHeadSize;
  for (int i = 0; i < kColumns; ++i) {
    RECT r;
    m_cells[static_cast<size_t>(i)]->GetRect(r);
    headSize = std::min(headSize, CWidget::FittingFontSize(PackTextOr(kStrFirstWeekday + i, kWeekdays[i]).c_str(),
                                                           r.right - r.left - 6, kHeadSize));
  }
  // A second pass, because the smallest fitting size is known only after all seven heads have been
  // measured.
  for (int i = 0; i < kColumns; ++i) m_cells[static_cast<size_t>(i)]->SetStyle(STYLE_FONT_SIZE, headSize);

  const tagLunarMonth* table = m_pLunar->GetMonth();
  // Sunday counts as 0, in line with the heads. 1 May 2024 is a Wednesday, so first is 7 + 3 = 10
  // and day 31 is in cell 40. The latest possible end, 31 days from a Saturday, is cell 43, within
  // the 49.
  const int first = kColumns + WeekdayOf(m_nYear, m_nMonth, 1);
  const bool firstShowing = remembered == 0 && !toFirst && !toLast;
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  const bool english = frame && frame->GetLanguageID() == 1;
  int todayCell = -1;
  for (int d = 1; d <= days; ++d) {
    const int i = first + d - 1;
    const size_t k = static_cast<size_t>(i);
    std::wstring lunar;
    // Without a table, or for a day past its end, the lunar text stays empty while the day itself
    // is still shown.
    if (table && d <= table->days) {
      const tagLunarDay& l = table->day[d - 1];
      lunar = LunarDateText(l.lunarMonth, l.lunarDay, l.leap, english);
    }
    m_records[k] = CellRecord{d, lunar};
    CButton* cell = m_cells[k];
    cell->SetTitle(std::to_wstring(d).c_str());
    if (now.wYear == m_nYear && now.wMonth == m_nMonth && now.wDay == d) {
      m_marks[k] = kBmpToday;
      todayCell = i;
    }
    // Entries replace today's mark, as a cell has only one. todayCell was noted before, so today
    // can still take the focus.
    if (HasEntries(d)) m_marks[k] = kBmpEntries;
    cell->SetStyle(STYLE_BACK_BMP, StyleValue(m_marks[k] == kBmpToday     ? m_bmpToday
                                              : m_marks[k] == kBmpEntries ? m_bmpEntries
                                                                          : nullptr));
    cell->SetStateVisable(1);
  }

  const int last = first + days - 1;
  // The order of the cases matters: an explicit first or last day beats the remembered day, and
  // today comes after both. A remembered day is cut to the month's length: 31 taken to April 2024,
  // whose first cell is 8, gives 8 + 30 - 1 = 37, the 30th. In the last case the old cell is
  // clamped to the days, so a focus on a head lands on the first.
  int focus;
  if (toFirst)
    focus = first;
  else if (toLast)
    focus = last;
  else if (remembered > 0)
    focus = first + std::min(remembered, days) - 1;
  else if (firstShowing && todayCell >= 0)
    focus = todayCell;
  else
    focus = std::max(first, std::min(m_nFocus, last));
  SetFocusCell(focus);
  return true;
}

// Compares only the day, since the list holds a single month. Leaving the loop at the first later
// day relies on the entries being in ascending day order.
bool CMonthGridCtrl::HasEntries(int day) const {
  for (const tagScheduleEntry* e : m_monthEntries) {
    if (e->calendarTime.wDay == day) return true;
    if (e->calendarTime.wDay > day) break;
  }
  return false;
}

void CMonthGridCtrl::UpdateInfo() {
  // The focus must be a valid cell index here; ShowMonth sees to that by choosing among the cells
  // that have a day.
  const CellRecord& focused = m_records[static_cast<size_t>(m_nFocus)];
  m_dayEntries.clear();
  for (tagScheduleEntry* e : m_monthEntries)
    if (focused.day > 0 && e->calendarTime.wDay == focused.day) m_dayEntries.push_back(e);
  // The lunar text takes the first line even when it is empty, so the entries start on the second
  // line for each day.
  m_infoLines.assign(1, focused.lunar);
  for (const tagScheduleEntry* e : m_dayEntries) {
    std::wstring time;
    CUnitFormat::Instance()->FormatTimeOfDay(e->calendarTime.wHour, e->calendarTime.wMinute, time);
    m_infoLines.push_back(time + e->title);
  }
  // The area holds three lines: the lunar text and the first two entries.
  RECT area;
  m_pInfo->GetRect(area);
  const int lineHeight = (area.bottom - area.top - 4) / kInfoShownLines;
  const wchar_t* texts[kInfoShownLines];
  RECT rects[kInfoShownLines];
  unsigned formats[kInfoShownLines];
  for (int i = 0; i < kInfoShownLines; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Lines without content get an empty text, which clears what the previous day showed. The
    // other pointers lead into m_infoLines and hold until the next call rebuilds it.
    texts[i] = k < m_infoLines.size() ? m_infoLines[k].c_str() : L"";
    const int top = area.top + 2 + lineHeight * i;
    rects[i] = RECT{area.left + 5, top, area.right - 5, top + lineHeight};
    formats[i] = 9;
  }
  m_pInfo->SetTexts(texts, kInfoShownLines);
  m_pInfo->SetRects(rects, kInfoShownLines);
  m_pInfo->SetFormats(formats, kInfoShownLines);
}

// The owner is invalidated instead of the grid, because cells without a background show what the
// owner painted behind them; the picture of the old focus goes away with it.
void CMonthGridCtrl::Repaint() {
  UpdateInfo();
  if (CWidget* owner = GetOwner())
    if (owner->GetState(WS_STATE_VISIBLE)) owner->Invalidate(1);
}

void CMonthGridCtrl::GoTo(int year, int month) {
  if (year == 0 && month == 0) {
    // Back to today: nothing remembered, so today takes the focus.
    SetFocusCell(0);
    ShowMonth(0, false, false);
  } else {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // Turns the month into an offset: from May 2024 to January 2025 it is 1 * 12 + 1 - 5 = 8.
    // Outside the limits ShowMonth refuses, and the month shown stays.
    ShowMonth((year - now.wYear) * 12 + month - now.wMonth, false, false);
  }
  Repaint();
}

void CMonthGridCtrl::StepMonth(bool forward) {
  ShowMonth(m_nOffset + (forward ? 1 : -1), false, false);
  Repaint();
}

// The cell to the left must lie below the heads and hold a day; otherwise the focus goes to the
// last day of the previous month. At the lower limit it stays where it is.
void CMonthGridCtrl::MoveLeft() {
  const int cell = m_nFocus - 1;
  if (cell >= kColumns && m_records[static_cast<size_t>(cell)].day)
    SetFocusCell(cell);
  else if (m_nOffset > m_nMinOffset)
    ShowMonth(m_nOffset - 1, false, true);
  Repaint();
}

void CMonthGridCtrl::MoveRight() {
  const int cell = m_nFocus + 1;
  if (cell < kCells && m_records[static_cast<size_t>(cell)].day)
    SetFocusCell(cell);
  else if (m_nOffset < m_nMaxOffset)
    ShowMonth(m_nOffset + 1, true, false);
  Repaint();
}

// From the first week this goes to the last day of the previous month, not to the same weekday.
// ShowMonth itself refuses a step past the limit.
void CMonthGridCtrl::MoveUp() {
  const int cell = m_nFocus - kColumns;
  if (cell >= kColumns && m_records[static_cast<size_t>(cell)].day)
    SetFocusCell(cell);
  else
    ShowMonth(m_nOffset - 1, false, true);
  Repaint();
}

// From the last week this goes to the first day of the next month. From 31 May 2024 in cell 40,
// cell 47 is in the grid but has no day, so 1 June gets the focus.
void CMonthGridCtrl::MoveDown() {
  const int cell = m_nFocus + kColumns;
  if (cell < kCells && m_records[static_cast<size_t>(cell)].day)
    SetFocusCell(cell);
  else
    ShowMonth(m_nOffset + 1, true, false);
  Repaint();
}

void CMonthGridCtrl::Refresh() {
  ShowMonth(m_nOffset, false, false);
  Repaint();
}

void CMonthGridCtrl::GetSelectedDate(SYSTEMTIME& date) const {
  date.wYear = static_cast<WORD>(m_nYear);
  date.wMonth = static_cast<WORD>(m_nMonth);
  date.wDay = static_cast<WORD>(m_records[static_cast<size_t>(m_nFocus)].day);
}

// Arrows act on key down, so a held key keeps moving; Return, F1 and F2 act on key up, once for
// each press. A result of 1 tells the caller that the key was used.
int CMonthGridCtrl::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN) {
    switch (wParam) {
      case VK_LEFT:
        MoveLeft();
        return 1;
      case VK_RIGHT:
        MoveRight();
        return 1;
      case VK_UP:
        MoveUp();
        return 1;
      case VK_DOWN:
        MoveDown();
        return 1;
      default:
        return 0;
    }
  }
  if (message == WM_KEYUP) {
    switch (wParam) {
      case VK_RETURN:
        NotifyParent(NM_ITEM_CHOSEN, static_cast<uintptr_t>(m_nFocus), 0);
        return 1;
      case VK_F1:
        StepMonth(true);
        return 1;
      case VK_F2:
        StepMonth(false);
        return 1;
      // The arrow did its work on key down; its release is reported as used so that nothing else
      // acts on it.
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        return 1;
      default:
        return 0;
    }
  }
  return 0;
}

// ---- The calendar screen ----

CCalendarWnd::CCalendarWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kStrTitle, GetTitle(), kTitleChars);
}

CCalendarWnd::~CCalendarWnd() {
  // Without Create there are no controls to take out and no bitmaps to give back.
  if (!m_bCreated) return;
  // The controls leave the window's list while they still exist; the smart pointers free them only
  // after this destructor's body.
  for (CControl* c : {static_cast<CControl*>(m_pTitleBar.get()), static_cast<CControl*>(m_pGrid.get()),
                      static_cast<CControl*>(m_pInputPlate.get()), static_cast<CControl*>(m_pInput.get())})
    DeleteControl(c->GetWidgetID());
  ReleaseTitleBarBmp();
  CReskeeper* keeper = CReskeeper::Instance();
  keeper->ReleaseBmp(kBmpField);
}

int CCalendarWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_bCreated = true;
  m_pTitleBar = std::make_unique<CMultiText>();
  CreateTitleBar(this, m_pTitleBar.get(), kStrTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar.get());

  m_pGrid = std::make_unique<CMonthGridCtrl>();
  m_pGrid->Create(this, RECT{5, 26, 235, 316});
  m_pGrid->SetStateVisable(1);
  m_pGrid->SetStateEnable(1);
  m_pGrid->SetStorFocus(1);
  m_pGrid->SetTabOrder(0, 0);
  AddControl(m_pGrid.get());

  // The editor's plate: framed, its caption above the input, wide and
  // tall enough that no day of the grid shows beside or below the input.
  m_pInputPlate = std::make_unique<CText>();
  m_pInputPlate->Create(this, RECT{kPlateLeft, kPlateTop, kPlateRight, kPlateBottom});
  m_pInputPlate->SetStyle(STYLE_FILL_COLOR, kPlateFill);
  m_pInputPlate->SetStyle(STYLE_FRAME, 1);
  m_pInputPlate->SetStyle(STYLE_TEXT_FLAGS, 0x02);  // centred, at the top
  m_pInputPlate->SetStyle(STYLE_TEXT_MARGIN_Y, 4);
  m_pInputPlate->SetTitle(PackText(kCmdGoTo).c_str());
  m_pInputPlate->SetTabOrder(1, 0);
  AddControl(m_pInputPlate.get());

  CReskeeper* keeper = CReskeeper::Instance();
  m_pInput = std::make_unique<CDecimalInput>();
  // The light field in both states: its digits are dark, and the one
  // being typed sits on the amber caret, both of which read on it.
  HBITMAP field = keeper->RequestBmp(kBmpField);
  // One request serves both styles, so the destructor releases the field bitmap once.
  m_pInput->SetStyle(STYLE_BACK_BMP, StyleValue(field));
  m_pInput->SetStyle(STYLE_BACK_BMP_ACTIVE, StyleValue(field));
  // Leaves 30 pixels of the plate on each side, 32 above for the caption and 14 below.
  m_pInput->Create(this, RECT{60, 90, 180, 120});
  m_pInput->SetMethod(DM_YEAR_MONTH);
  m_pInput->SetVal(0);
  m_pInput->SetTabOrder(1, 0);
  m_pInput->SetStateEnable(1);
  AddControl(m_pInput.get());
  HideInput();
  EndUpdateControls();
  SetActiveControl(m_pGrid.get(), 0);
  return 1;
}

// Hides the plate and the input together and gives the keys back to the grid. It does not repaint;
// OnNotify and the F3 key do that after calling it.
void CCalendarWnd::HideInput() {
  m_pInputPlate->SetStateVisable(0);
  m_pInput->SetStateVisable(0);
  m_pInput->SetStorFocus(0);
  SetActiveControl(m_pGrid.get(), 0);
}

int CCalendarWnd::CreateMenu() {
  // Opening the menu drops a year and month still being typed. The command numbers also serve as
  // the string ids of the items.
  HideInput();
  const MenuItem items[2] = {{nullptr, PackText(kCmdToday), kCmdToday, 0},
                             {nullptr, PackText(kCmdGoTo), kCmdGoTo, 0}};
  SetMenuData(items, 2);
  return 1;
}

void CCalendarWnd::OnMenuCommand(unsigned int command) {
  if (command == kCmdToday) {
    m_pGrid->GoTo(0, 0);
  } else if (command == kCmdGoTo) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // The field holds year and month as one number, year * 100 + month: May 2024 is 202405.
    // OnNotify takes it apart again.
    m_pInput->SetVal(now.wYear * 100 + now.wMonth);
    m_pInputPlate->SetStateVisable(1);
    m_pInput->SetStateVisable(1);
    m_pInput->SetStorFocus(1);
    SetActiveControl(m_pInput.get(), 0);
    if (GetState(WS_STATE_VISIBLE)) Invalidate(1);
  }
}

int CCalendarWnd::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base class goes first, so F3 closes the editor only when nothing else has used the key.
  if (const int r = CBaseWnd::MessageDispatch(message, wParam, lParam)) return r;
  if (message == WM_KEYUP && wParam == VK_F3 && m_pInput->GetState(WS_STATE_VISIBLE)) {
    HideInput();
    Invalidate(1);
    return 1;
  }
  return 0;
}

int CCalendarWnd::OnNotify(TNotifyMessage* msg) {
  if (!msg) return 0;
  if (msg->code == NM_NUMBER_DONE && msg->sender == m_pInput->GetWidgetID()) {
    double value = 0;
    m_pInput->GetVal(value);
    HideInput();
    // Rounds to the nearest whole number before splitting: 202405 gives year 2024 and month 5. A
    // value of 0 gives year 0 and month 0, which GoTo takes as going back to today.
    const int v = static_cast<int>(value + 0.5);
    if (msg->p2 == VK_RETURN)
      m_pGrid->GoTo(v / 100, v % 100);
    else
      Invalidate(1);
    return 1;
  }
  if (msg->code == NM_ITEM_CHOSEN && msg->sender == m_pGrid->GetWidgetID()) {
    SYSTEMTIME date = {};
    m_pGrid->GetSelectedDate(date);
    // The date is a local variable, so the receiver has to copy it during the call. A result of 0
    // means that the parent did not take the day.
    if (!NotifyParent(NM_CAL_DAY_CHOSEN, reinterpret_cast<uintptr_t>(this),
                      reinterpret_cast<uintptr_t>(&date)))
      SwitchToWnd(kWndTodaySchedule, true);
    return 1;
  }
  if (msg->code == NM_CLOSE_CHILD) {
    // A screen opened from here closed: its changes show in the marks.
    const int r = CBaseWnd::OnNotify(msg);
    // Runs after the base class has handled the closing. The entries are read again and the
    // focused day is kept.
    m_pGrid->Refresh();
    return r;
  }
  return CBaseWnd::OnNotify(msg);
}
