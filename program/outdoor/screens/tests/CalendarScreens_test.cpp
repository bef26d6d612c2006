// The calendar, today's schedule and the schedule edit screens under the
// window manager on the manual clock: the month grid's placement, marks,
// keys at month and range edges, go-to, info area and lunar texts (against
// the lunarcli tool); the schedule list's paging, saves, moves and
// deletions read back with the sqlite3 tool, also after the store refuses
// a statement; the edit screen's 12-hour round trips, empty title, date
// from the calendar, and the alarm-time rule against Python's datetime.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CCalendarDB.h"
#include "CCalendarReminder.h"
#include "CCalendarWnd.h"
#include "CNameInputBtn.h"
#include "CScheduleEditWnd.h"
#include "CTime64.h"
#include "CTodayScheduleWnd.h"
#include "Combox.h"
#include "DecimalInput.h"
#include "OutdoorScreenTest.h"
#include "platform/Format.h"

namespace {

using outdoortest::At;

// SYSTEMTIME has no comparison of its own, so times are compared as one count of 100 ns units.
int64_t Ticks(const SYSTEMTIME& t) { return CTime64::SystemTimetoINT64Time(t); }

class CalendarScreensTest : public outdoorscreentest::OutdoorScreenTest {
 protected:
  void SetUp() override {
    OutdoorScreenTest::SetUp();
    // Every test starts on 17 May 2012, and the month offsets, the today mark and the first focus
    // expected below all follow from that date.
    SetLocal(At(2012, 5, 17, 10, 0));
    db_ = CCalendarDB::Acquire();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the store is let go before the base fixture takes its
    // environment down.
    CCalendarDB::Release();
    OutdoorScreenTest::TearDown();
  }
  static void SetLocal(const SYSTEMTIME& t) { ASSERT_TRUE(SetLocalTime(&t)); }
  // Writes straight to the store with the alarm at the entry's own time. A screen that is already
  // open learns of the row only when it reads the store again.
  void Add(const SYSTEMTIME& when, const std::wstring& title, int type = 0) {
    tagScheduleEntry e{when, when, title, L"", type};
    ASSERT_EQ(1, db_->Insert(e));
  }
  // Runs the statement in a separate process, so a result shows what is really in the database
  // file and not what a screen remembers. The text is wrapped in double quotes on the command
  // line, so it may contain single quotes but no double ones.
  std::string Sql(const std::string& sql) {
    std::string out;
    EXPECT_EQ(0, platform::testing::RunCommand(
                     "sqlite3 " + device_.Host("APP/calendar.db") + " \"" + sql + "\"", &out))
        << sql << out;
    return out;
  }
  // A full press sent through the main frame, so it reaches whichever screen is active at that
  // moment; one Key call may open a screen and the next act on it.
  void Key(int key) {
    frame_->MainFrameProc(WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    frame_->MainFrameProc(WM_KEYUP, static_cast<WPARAM>(key), 0);
  }
  CCalendarWnd* Calendar() { return Show<CCalendarWnd>(kWndCalendar); }
  // The day the grid focuses.
  static int Day(CMonthGridCtrl* g) { return g->GetRecord(g->GetFocus()).day; }
  // Focus on a day of the shown month by the arrows.
  void FocusDay(CMonthGridCtrl* g, int day) {
    while (Day(g) > day) Key(VK_LEFT);
    while (Day(g) < day) Key(VK_RIGHT);
  }
  // Gives null when the active screen is of another type, so a caller should check the result
  // before using it.
  template <class W>
  W* Active() {
    return dynamic_cast<W*>(frame_->GetActiveWnd());
  }
  // Today's schedule of a day of May 2012, opened from the calendar.
  CTodayScheduleWnd* Schedule(int day) {
    // The calendar opens on the month of the clock, so day must be from 1 to 31; the arrows would
    // otherwise run on into another month without ever meeting it.
    CCalendarWnd* cal = Calendar();
    FocusDay(cal->GetGrid(), day);
    Key(VK_RETURN);
    return Active<CTodayScheduleWnd>();
  }
  // The rows of a day as the database holds them: "HH:MM title".
  std::vector<std::string> StoredDay(int y, int m, int d) {
    // BETWEEN includes both ends, and the entries used here lie on whole minutes, so 00:00 to
    // 23:59 covers the day without touching the next midnight.
    const int64_t from = Ticks(At(y, m, d, 0, 0)), to = Ticks(At(y, m, d, 23, 59));
    std::istringstream in(Sql("SELECT calendartime, title FROM calendar WHERE calendartime BETWEEN " +
                              std::to_string(from) + " AND " + std::to_string(to) +
                              " ORDER BY calendartime"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
      // Each output line is the tick count, a bar and the title. Cutting at the first bar leaves
      // any bar inside the title alone.
      const size_t bar = line.find('|');
      SYSTEMTIME t = {};
      CTime64::INT64TimeToSystemTime(std::stoll(line.substr(0, bar)), t);
      char hm[16];
      std::snprintf(hm, sizeof hm, "%02d:%02d ", t.wHour, t.wMinute);
      rows.push_back(hm + line.substr(bar + 1));
    }
    return rows;
  }
  // Same form as StoredDay, so the two can be compared directly. The new-entry row is not counted
  // by GetEntryCount and does not appear. Titles are narrowed character by character, which suits
  // ASCII titles only.
  static std::vector<std::string> Shown(const CScheduleListCtrl* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetEntryCount(); ++i) {
      const tagScheduleEntry* e = list->GetEntry(i);
      char hm[16];
      std::snprintf(hm, sizeof hm, "%02d:%02d ", e->calendarTime.wHour, e->calendarTime.wMinute);
      rows.push_back(hm + std::string(e->title.begin(), e->title.end()));
    }
    return rows;
  }

  CCalendarDB* db_ = nullptr;
};

// ---- The month grid ----

TEST_F(CalendarScreensTest, MonthGridPlacesTheDaysUnderTheirWeekdays) {
  const struct {
    // Cells 0 to 6 are the weekday headings, so the 1st sits at 7 plus its weekday counted from
    // Sunday. 1 April 2012 is a Sunday: first cell 7, last cell 7 + 30 - 1 = 36.
    int year, month, firstCell, lastCell;
  } cases[] = {
      {2012, 4, 7, 36},   // starts on Sunday, 30 days
      {2012, 9, 13, 42},  // starts on Saturday, 30 days
      {2014, 3, 13, 43},  // starts on Saturday, 31 days: the last row's first cell
      {2012, 2, 10, 38},  // 29 days of a leap year
      {1901, 2, 12, 39},  // 28 days
      {2015, 2, 7, 34},   // four full rows
  };
  CMonthGridCtrl* g = Calendar()->GetGrid();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    // One grid goes through all the months, so a day left over from the month before would show up
    // in a cell that should be empty.
    g->GoTo(c.year, c.month);
    ASSERT_EQ(g->GetYear(), c.year);
    ASSERT_EQ(g->GetMonth(), c.month);
    for (int i = 0; i < CMonthGridCtrl::kCells; ++i) {
      // For September 2012 cell 13 gives 13 - 13 + 1 = 1 and cell 42 gives 30; the cells outside
      // that span, headings included, hold 0.
      const int want = i >= c.firstCell && i <= c.lastCell ? i - c.firstCell + 1 : 0;
      EXPECT_EQ(g->GetRecord(i).day, want) << "cell " << i;
      // The headings are visible although their day is 0, while an empty cell in the rows below is
      // hidden.
      EXPECT_EQ(g->GetCell(i)->GetState(WS_STATE_VISIBLE), i < 7 || want > 0 ? 1 : 0) << "cell " << i;
    }
    EXPECT_STREQ(g->GetCell(0)->GetTitle(), L"日");
    EXPECT_STREQ(g->GetCell(6)->GetTitle(), L"六");
    EXPECT_STREQ(g->GetCell(c.lastCell)->GetTitle(), std::to_wstring(c.lastCell - c.firstCell + 1).c_str());
  }
  g->GoTo(2012, 5);
  EXPECT_EQ(g->GetTitleText(), L"2012年05月");
}

TEST_F(CalendarScreensTest, TodayAndEntryMarksAndTheFirstFocus) {
  Add(At(2012, 5, 3, 9, 0), L"a");
  // This entry and the next are one minute apart on either side of the month's end; only the first
  // may mark a day in May.
  Add(At(2012, 5, 31, 23, 59), L"last minute of the month");
  Add(At(2012, 6, 1, 0, 0), L"next month");
  CMonthGridCtrl* g = Calendar()->GetGrid();
  EXPECT_EQ(Day(g), 17) << "today takes the first focus";
  std::map<int, int> marks;
  // Skips the headings and gathers just the cells that have a mark, so an unexpected mark anywhere
  // in the month breaks the comparison. 276 marks a day with entries, 274 today without any.
  for (int i = 7; i < CMonthGridCtrl::kCells; ++i)
    if (g->GetMark(i)) marks[g->GetRecord(i).day] = g->GetMark(i);
  EXPECT_EQ(marks, (std::map<int, int>{{3, 276}, {17, 274}, {31, 276}}));
  EXPECT_TRUE(g->HasEntries(31));
  EXPECT_FALSE(g->HasEntries(1));

  // Today with an entry shows the entries mark; a shown-again month keeps
  // the focused day rather than jumping back to today.
  Add(At(2012, 5, 17, 8, 0), L"today");
  FocusDay(g, 20);
  // Add went past the grid, so the new entry is seen only after this reload.
  g->Refresh();
  EXPECT_EQ(Day(g), 20);
  for (int i = 7; i < CMonthGridCtrl::kCells; ++i)
    if (g->GetRecord(i).day == 17) {
      EXPECT_EQ(g->GetMark(i), 276);
    }
}

TEST_F(CalendarScreensTest, KeysAtMonthEdges) {
  // Up and Down across an edge go to the nearest day of the neighbouring month, not a full week
  // away: Down from 28 May lands on 1 June rather than 4 June, and Up from 3 May on 30 April
  // rather than 26 April. F1 and F2 keep the day where the month has it and otherwise take its
  // last day. At the ends of the range the focus stays put.
  struct Step {
    const char* legend;
    int goYear, goMonth, goDay;  // where the focus starts
    int key;
    int year, month, day;  // where it ends
  };
  const Step steps[] = {
      {"Right on the last day", 2012, 5, 31, VK_RIGHT, 2012, 6, 1},
      {"Left on the first day", 2012, 5, 1, VK_LEFT, 2012, 4, 30},
      {"Left within the month", 2012, 5, 6, VK_LEFT, 2012, 5, 5},
      {"Up from the first row", 2012, 5, 3, VK_UP, 2012, 4, 30},
      {"Up one week", 2012, 5, 10, VK_UP, 2012, 5, 3},
      {"Down from the last row", 2012, 5, 28, VK_DOWN, 2012, 6, 1},
      {"Down onto an empty cell", 2012, 5, 25, VK_DOWN, 2012, 6, 1},
      {"F1 on 31 January 2012", 2012, 1, 31, VK_F1, 2012, 2, 29},
      {"F1 on 31 January 2013", 2013, 1, 31, VK_F1, 2013, 2, 28},
      {"F2 on 31 March 2013", 2013, 3, 31, VK_F2, 2013, 2, 28},
      {"F1 over the year", 2012, 12, 15, VK_F1, 2013, 1, 15},
      {"Right on the last day of the last month", 2050, 12, 31, VK_RIGHT, 2050, 12, 31},
      {"Down in the last month", 2050, 12, 30, VK_DOWN, 2050, 12, 30},
      {"F1 in the last month", 2050, 12, 31, VK_F1, 2050, 12, 31},
      {"F2 in the earliest month", 1900, 5, 9, VK_F2, 1900, 5, 9},
      {"Left on the first day of the earliest month", 1900, 5, 1, VK_LEFT, 1900, 5, 1},
  };
  CMonthGridCtrl* g = Calendar()->GetGrid();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.legend);
    g->GoTo(s.goYear, s.goMonth);
    // The focus carried over from the step before may be on any day, so it is walked to the start
    // day inside the month before the key under test is pressed.
    FocusDay(g, s.goDay);
    ASSERT_EQ(Day(g), s.goDay);
    ASSERT_EQ(g->GetMonth(), s.goMonth);
    Key(s.key);
    EXPECT_EQ(g->GetYear(), s.year);
    EXPECT_EQ(g->GetMonth(), s.month);
    EXPECT_EQ(Day(g), s.day);
  }
  // Offsets count months from the month of the clock. From May 2012, 38 * 12 + 7 = 463 months lead
  // to December 2050.
  EXPECT_EQ(g->GetMaxOffset(), (2050 - 2012) * 12 + 7);
  // The lower limit is whole years only, 112 * 12 = 1344 months back, so from May 2012 the
  // earliest month is May 1900.
  EXPECT_EQ(g->GetMinOffset(), -(2012 - 1900) * 12);
}

TEST_F(CalendarScreensTest, EarliestMonthIsJanuary1900WhenTheGridIsMadeInJanuary) {
  // The clock must be set before the calendar is opened. 1344 months back from January 2012 is
  // January 1900, which a grid made in May cannot reach.
  SetLocal(At(2012, 1, 10, 9, 0));
  CMonthGridCtrl* g = Calendar()->GetGrid();
  g->GoTo(1900, 1);
  ASSERT_EQ(g->GetMonth(), 1);
  FocusDay(g, 1);
  // Each of these three keys would leave the range, so the focus must still be on 1 January after
  // all of them.
  Key(VK_LEFT);
  Key(VK_UP);
  Key(VK_F2);
  EXPECT_EQ(g->GetYear(), 1900);
  EXPECT_EQ(g->GetMonth(), 1);
  EXPECT_EQ(Day(g), 1);
  EXPECT_EQ(g->GetRecord(g->GetFocus()).lunar, L"") << "a day before the lunar table has no lunar text";
}

TEST_F(CalendarScreensTest, GoToMonthZeroAndThirteenCountFromTheYear) {
  CMonthGridCtrl* g = Calendar()->GetGrid();
  // The cases depend on their order: a month outside the range leaves the grid where the case
  // before put it, so 1900-4 still expects the 2050-12 of the line above it. Month 13 of 2012
  // carries over into January 2013.
  const struct {
    int year, month, wantYear, wantMonth;
  } cases[] = {{1899, 12, 2011, 12}, {2051, 1, 2011, 12}, {2012, 0, 2011, 12}, {2012, 13, 2013, 1},
               {2050, 12, 2050, 12}, {1900, 4, 2050, 12}, {1900, 5, 1900, 5}};
  g->GoTo(2011, 12);
  for (const auto& c : cases) {
    g->GoTo(c.year, c.month);
    EXPECT_EQ(g->GetYear() * 100 + g->GetMonth(), c.wantYear * 100 + c.wantMonth) << c.year << "-" << c.month;
  }
  FocusDay(g, 3);
  // Zero for both is the way back to today: the focus returns to the 17th although it was just
  // moved to the 3rd.
  g->GoTo(0, 0);
  EXPECT_EQ(g->GetYear() * 100 + g->GetMonth(), 201205);
  EXPECT_EQ(Day(g), 17) << "back to today";
  EXPECT_EQ(g->GetOffset(), 0);
}

TEST_F(CalendarScreensTest, YearMonthInputFromTheMenu) {
  CCalendarWnd* cal = Calendar();
  CDecimalInput* input = cal->GetYearMonthInput();
  EXPECT_EQ(input->GetState(WS_STATE_VISIBLE), 0);
  cal->OnMenuCommand(CCalendarWnd::kCmdGoTo);
  double v = 0;
  ASSERT_TRUE(input->GetVal(v));
  // The input opens with the shown month as year * 100 + month, 2012 * 100 + 5 = 201205, and what
  // is typed is read the same way: 203306 is June 2033.
  EXPECT_EQ(static_cast<int>(v), 201205);
  EXPECT_EQ(cal->GetActiveControl(), input);
  input->SetVal(203306);
  TNotifyMessage done{NM_NUMBER_DONE, input->GetWidgetID(), 0, VK_RETURN};
  cal->OnNotify(&done);
  EXPECT_EQ(cal->GetGrid()->GetYear() * 100 + cal->GetGrid()->GetMonth(), 203306);
  EXPECT_EQ(input->GetState(WS_STATE_VISIBLE), 0);
  EXPECT_EQ(cal->GetActiveControl(), cal->GetGrid());

  // Cancelled, and F3 while shown: hidden, the month stays, the screen too.
  cal->OnMenuCommand(CCalendarWnd::kCmdGoTo);
  // May 1901 lies inside the range, so if the grid stays in 2033 it is the cancelling that kept it
  // there and not the range check.
  input->SetVal(190105);
  TNotifyMessage cancel{NM_NUMBER_DONE, input->GetWidgetID(), 0, 0x72};
  cal->OnNotify(&cancel);
  EXPECT_EQ(cal->GetGrid()->GetYear(), 2033);
  cal->OnMenuCommand(CCalendarWnd::kCmdGoTo);
  // The key-up alone is enough: while the input is visible it takes the F3, which would otherwise
  // close the calendar.
  frame_->MainFrameProc(WM_KEYUP, VK_F3, 0);
  EXPECT_EQ(input->GetState(WS_STATE_VISIBLE), 0);
  EXPECT_EQ(ActiveType(), kWndCalendar);
}

TEST_F(CalendarScreensTest, InfoAreaShowsTheLunarDateAndAtMostTwoEntries) {
  Add(At(2012, 5, 2, 9, 5), L"one");
  Add(At(2012, 5, 3, 14, 0), L"second");
  // Stored after the 14:00 entry but expected above it, since the lines are ordered by time.
  Add(At(2012, 5, 3, 8, 30), L"first");
  Add(At(2012, 5, 4, 7, 0), L"x");
  Add(At(2012, 5, 4, 8, 0), L"y");
  Add(At(2012, 5, 4, 9, 0), L"z");
  CMonthGridCtrl* g = Calendar()->GetGrid();
  const struct {
    int day;
    // The lunar date always comes first, then the day's entries; the 4th expects all three of its
    // entries to be listed.
    std::vector<std::wstring> lines;
  } cases[] = {
      {1, {L"四月十一"}},
      {2, {L"四月十二", L"09:05 one"}},
      {3, {L"四月十三", L"08:30 first", L"14:00 second"}},
      {4, {L"四月十四", L"07:00 x", L"08:00 y", L"09:00 z"}},
  };
  for (const auto& c : cases) {
    FocusDay(g, c.day);
    EXPECT_EQ(g->GetInfoLines(), c.lines) << "day " << c.day;
  }
}

// The lunar text of every day of 2012 (with its leap month 4) and 2033
// (leap month 11) as the grid shows it, against the conversion tool; a
// leap month's days are marked 闰.
TEST_F(CalendarScreensTest, LunarTextsOfEveryDayOf2012And2033MatchTheConversionTool) {
  const wchar_t* const months[] = {L"",     L"一月", L"二月", L"三月", L"四月",   L"五月",  L"六月",
                                   L"七月", L"八月", L"九月", L"十月", L"十一月", L"十二月"};
  const wchar_t* const digits[] = {L"日", L"一", L"二", L"三", L"四", L"五",
                                   L"六", L"七", L"八", L"九", L"十"};
  const wchar_t* const tens[] = {L"初", L"十", L"廿", L"卅"};
  auto text = [&](int m, int d, bool leap) {
    // The multiples of ten are written irregularly and are taken out first; the tables would turn
    // 10 into 十日. Other days join a tens sign and a digit: 5 is 初五, 11 is 十一, 21 is 廿一.
    std::wstring day = d == 10   ? L"初十"
                       : d == 20 ? L"二十"
                       : d == 30 ? L"三十"
                                 : std::wstring(tens[d / 10]) + digits[d % 10];
    return std::wstring(leap ? L"闰" : L"") + months[m] + day;
  };
  CMonthGridCtrl* g = Calendar()->GetGrid();
  int checked = 0;
  for (int year : {2012, 2033}) {
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(std::string(LUNARCLI) + " " + std::to_string(year) +
                                                   "-01-01 " + std::to_string(year) + "-12-31",
                                               &out));
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      int y = 0, m = 0, d = 0, ly = 0, lm = 0, ld = 0, leap = 0;
      // A line holds the solar date, the lunar year, month and day, and the leap flag. The lunar
      // year is read only to get past it, as the grid's text does not contain it.
      ASSERT_EQ(std::sscanf(line.c_str(), "%d-%d-%d %d %d %d %d", &y, &m, &d, &ly, &lm, &ld, &leap), 7)
          << line;
      if (g->GetYear() != y || g->GetMonth() != m) g->GoTo(y, m);
      // The headings and empty cells hold day 0 and are passed over. The search has no upper limit
      // and relies on the grid showing the month of the line.
      int cell = 0;
      while (g->GetRecord(cell).day != d) ++cell;
      EXPECT_EQ(g->GetRecord(cell).lunar, text(lm, ld, leap != 0)) << line;
      ++checked;
    }
  }
  // Without the count, a tool that printed nothing would let the test pass. 2012 has 366 days and
  // 2033 has 365.
  EXPECT_EQ(checked, 366 + 365);
}

TEST_F(CalendarScreensTest, DayChosenGoesToTheOpenerOrOpensTodaysSchedule) {
  CCalendarWnd* cal = Calendar();
  FocusDay(cal->GetGrid(), 21);
  Key(VK_RETURN);
  auto* schedule = Active<CTodayScheduleWnd>();
  ASSERT_NE(schedule, nullptr);
  // The chosen day is handed over as its midnight, without the clock's 10:00.
  EXPECT_EQ(Ticks(schedule->GetDay()), Ticks(At(2012, 5, 21, 0, 0)));
  EXPECT_EQ(schedule->GetDateText(), L"2012-05-21");
  // Back with F3: the calendar shows the month again with the new marks.
  Add(At(2012, 5, 21, 9, 0), L"meeting");
  Key(VK_F3);
  EXPECT_EQ(ActiveType(), kWndCalendar);
  EXPECT_EQ(cal->GetGrid()->GetMark(cal->GetGrid()->GetFocus()), 276);
}

// ---- Today's schedule ----

TEST_F(CalendarScreensTest, EmptyDayShowsTheNewRowAndDisablesBothDeletions) {
  CTodayScheduleWnd* s = Schedule(9);
  ASSERT_NE(s, nullptr);
  CScheduleListCtrl* list = s->GetList();
  // The list always ends with a row for a new entry, so an empty day still has one row, and
  // GetEntry gives null for it.
  EXPECT_EQ(list->GetRowCount(), 1);
  EXPECT_EQ(list->GetRows()[0].second, L"");
  EXPECT_EQ(list->GetEntry(0), nullptr);
  int disabled[2];
  s->MenuState(disabled);
  EXPECT_EQ(disabled[0], 1);
  EXPECT_EQ(disabled[1], 1);
  Key(VK_RETURN);
  auto* edit = Active<CScheduleEditWnd>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Ticks(edit->GetEntry().calendarTime), Ticks(At(2012, 5, 9, 0, 0)));
  EXPECT_EQ(edit->GetEntry().title, L"");
  EXPECT_EQ(edit->GetDateText(), L"2012-05-09");
}

TEST_F(CalendarScreensTest, ThirteenRowsPageByNine) {
  for (int i = 0; i < 12; ++i) Add(At(2012, 5, 9, 8 + i, 0), L"e" + std::to_wstring(i));
  CScheduleListCtrl* list = Schedule(9)->GetList();
  ASSERT_EQ(list->GetRowCount(), 13);
  const struct {
    // Nine rows fit, so the last full page of 13 starts at 13 - 9 = 4. Right moves both values by
    // nine and then holds them at the end: 0 to 9, then 12 with the page at 4. Left from there
    // gives 12 - 9 = 3 and stops the page at 0.
    int key, selection, firstVisible;
  } steps[] = {{VK_RIGHT, 9, 9}, {VK_RIGHT, 12, 4}, {VK_RIGHT, 12, 4}, {VK_LEFT, 3, 0},
               {VK_LEFT, 0, 0},  {VK_UP, 0, 0},     {VK_DOWN, 1, 0},   {VK_LEFT, 0, 0}};
  for (const auto& st : steps) {
    Key(st.key);
    EXPECT_EQ(list->GetSelection(), st.selection);
    EXPECT_EQ(list->GetFirstVisible(), st.firstVisible);
  }
  for (int i = 0; i < 12; ++i) Key(VK_DOWN);
  EXPECT_EQ(list->GetSelection(), 12);
  EXPECT_EQ(list->GetFirstVisible(), 4) << "the page follows the selection down";
  // From row 12 nine steps up reach row 3. The page, which started at 4, moves only once the
  // selection rises above it, so it ends at 3.
  for (int i = 0; i < 9; ++i) Key(VK_UP);
  EXPECT_EQ(list->GetSelection(), 3);
  EXPECT_EQ(list->GetFirstVisible(), 3);
}

TEST_F(CalendarScreensTest, SavesMovesAndDeletionsReachTheStoreAndTheReminder) {
  // Nothing in this test tells the reminder about a change, so a new next alarm shows that the
  // list passed it on.
  CCalendarReminder reminder;
  Add(At(2012, 5, 20, 9, 0), L"nine");
  Add(At(2012, 5, 20, 11, 0), L"eleven");
  CTodayScheduleWnd* s = Schedule(20);
  CScheduleListCtrl* list = s->GetList();
  ASSERT_EQ(list->GetRowCount(), 3);

  // A new entry on the new-entry row, sorted in.
  Key(VK_DOWN);
  // Rows 0 and 1 are the two entries and row 2 is the new-entry row. SaveEntry goes by the
  // selection: here it adds, on an entry's row it replaces that entry.
  Key(VK_DOWN);
  tagScheduleEntry added{At(2012, 5, 20, 8, 0), At(2012, 5, 20, 7, 55), L"eight", L"note", 1};
  EXPECT_TRUE(list->SaveEntry(added));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"08:00 eight", "09:00 nine", "11:00 eleven"}));
  EXPECT_EQ(Ticks(reminder.NextAlarm()), Ticks(At(2012, 5, 20, 7, 55))) << "the reminder reloaded at once";

  // A new entry for another day is stored there, not shown here.
  Key(VK_DOWN);
  tagScheduleEntry elsewhere{At(2012, 5, 10, 10, 0), At(2012, 5, 10, 10, 0), L"other day", L"", 0};
  EXPECT_TRUE(list->SaveEntry(elsewhere));
  EXPECT_EQ(list->GetRowCount(), 4);
  EXPECT_EQ(StoredDay(2012, 5, 10), std::vector<std::string>{"10:00 other day"});

  // Editing row 2 (eleven) onto another day: gone here, selection on row 1.
  Key(VK_UP);
  ASSERT_EQ(list->GetSelection(), 2);
  // Starts from a copy of the stored entry and changes only its times, so the save moves the
  // existing row instead of adding a second one.
  tagScheduleEntry moved = *list->GetEntry(2);
  moved.calendarTime = moved.alarmTime = At(2012, 6, 1, 11, 0);
  EXPECT_TRUE(list->SaveEntry(moved));
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"08:00 eight", "09:00 nine"}));
  EXPECT_EQ(StoredDay(2012, 6, 1), std::vector<std::string>{"11:00 eleven"});
  // Rules out a copy left behind on the old day.
  EXPECT_EQ(StoredDay(2012, 5, 20), Shown(list));

  // Delete the selected entry (after the question), then all.
  answers_ = {MB_BUTTON_CANCEL};
  s->OnMenuCommand(CTodayScheduleWnd::kCmdDeleteOne);
  EXPECT_EQ(list->GetEntryCount(), 2) << "cancelled";
  s->OnMenuCommand(CTodayScheduleWnd::kCmdDeleteOne);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].title, 1285);
  EXPECT_EQ(boxes_[1].words, platform::FormatW(outdoorscreens::PackText(2538).c_str(), L"nine"));
  EXPECT_EQ(boxes_[1].buttons, 9);
  EXPECT_EQ(Shown(list), std::vector<std::string>{"08:00 eight"});
  // Deleting the 09:00 entry must leave the earlier alarm of the 08:00 one standing.
  EXPECT_EQ(Ticks(reminder.NextAlarm()), Ticks(At(2012, 5, 20, 7, 55)));
  s->OnMenuCommand(CTodayScheduleWnd::kCmdDeleteAll);
  EXPECT_EQ(boxes_.back().words, platform::FormatW(outdoorscreens::PackText(2538).c_str(), L"eight"))
      << "all of one entry: its own question";
  EXPECT_EQ(list->GetRowCount(), 1);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_TRUE(StoredDay(2012, 5, 20).empty());
  EXPECT_EQ(StoredDay(2012, 5, 10).size(), 1u) << "other days untouched";
}

TEST_F(CalendarScreensTest, DeletingTheOnlyEntryLeavesTheNewRowSelected) {
  Add(At(2012, 5, 9, 9, 0), L"only");
  CTodayScheduleWnd* s = Schedule(9);
  int disabled[2];
  s->MenuState(disabled);
  EXPECT_EQ(disabled[0], 0);
  EXPECT_EQ(disabled[1], 0);
  s->OnMenuCommand(CTodayScheduleWnd::kCmdDeleteOne);
  CScheduleListCtrl* list = s->GetList();
  EXPECT_EQ(list->GetRowCount(), 1);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(list->GetEntry(list->GetSelection()), nullptr);
  // Counts over the whole table, so the entry is gone from the store and not just from this day's
  // list.
  EXPECT_EQ(Sql("SELECT count(*) FROM calendar"), "0\n");
}

// The store refusing each kind of statement: the warning, and the rows are
// what the database holds.
TEST_F(CalendarScreensTest, RefusedStoreOperationWarnsAndShowsTheDatabase) {
  Add(At(2012, 5, 9, 9, 0), L"nine");
  Add(At(2012, 5, 9, 11, 0), L"eleven");
  CTodayScheduleWnd* s = Schedule(9);
  CScheduleListCtrl* list = s->GetList();
  const std::vector<std::string> before = {"09:00 nine", "11:00 eleven"};
  for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
    SCOPED_TRACE(op);
    // The trigger makes SQLite itself abort every statement of this one kind, while reading and
    // the other kinds still work. It lives in the database file, so it also binds the connection
    // the screens use.
    Sql(std::string("CREATE TRIGGER refuse BEFORE ") + op +
        " ON calendar BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    boxes_.clear();
    bool ok = true;
    if (std::string(op) == "INSERT") {
      Key(VK_DOWN);
      Key(VK_DOWN);
      ok = list->SaveEntry(tagScheduleEntry{At(2012, 5, 9, 10, 0), At(2012, 5, 9, 10, 0), L"ten", L"", 0});
    } else if (std::string(op) == "UPDATE") {
      // Moves up from the new-entry row, where the refused insert left the selection, to an entry
      // that can be changed.
      Key(VK_UP);
      tagScheduleEntry e = *list->GetEntry(list->GetSelection());
      e.title = L"renamed";
      ok = list->SaveEntry(e);
    } else {
      s->OnMenuCommand(CTodayScheduleWnd::kCmdDeleteAll);
      // The menu command reports no result, so the flag is set by hand to let the check below
      // serve all three kinds.
      ok = false;
    }
    EXPECT_FALSE(ok);
    // A deletion asks first and then warns, which makes two boxes; a save only warns.
    ASSERT_EQ(boxes_.size(), std::string(op) == "DELETE" ? 2u : 1u);
    if (std::string(op) == "DELETE")
      EXPECT_EQ(boxes_[0].words, platform::FormatW(outdoorscreens::PackText(2539).c_str(), 2)) << "counts them";
    EXPECT_EQ(boxes_.back().title, 157);
    EXPECT_EQ(boxes_.back().text, 9001);
    EXPECT_EQ(StoredDay(2012, 5, 9), before);
    EXPECT_EQ(Shown(list), before);
    EXPECT_EQ(list->GetRowCount(), 3);
    // Dropped before the next round, both to let this kind of statement through again and because
    // the same trigger name is used for each.
    Sql("DROP TRIGGER refuse;");
  }
}

// ---- The edit screen ----

TEST_F(CalendarScreensTest, TwelveHourEditorRoundTripsNoonAndMidnight) {
  // Selects the 12-hour clock, and must be set before the edit screen opens.
  Config("<Time><Formate>0</Formate></Time>\n");
  Add(At(2012, 5, 9, 0, 30), L"after midnight");
  Add(At(2012, 5, 9, 12, 30), L"after noon");
  CTodayScheduleWnd* s = Schedule(9);
  const struct {
    int row;
    // Hour 12 is entered as 0 on this clock, so 00:30 and 12:30 both show as 30 and only the
    // half-day choice tells them apart. Adding 12 to an unconverted noon would give hour 24.
    double input;
    int pm;
    int hour;
  } cases[] = {{0, 30, 0, 0}, {1, 30, 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    while (s->GetList()->GetSelection() < c.row) Key(VK_DOWN);
    Key(VK_RETURN);
    auto* edit = Active<CScheduleEditWnd>();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->IsTwelveHour(), 1);
    double v = -1;
    edit->GetTimeInput()->GetVal(v);
    EXPECT_EQ(v, c.input);
    EXPECT_EQ(edit->GetHalfDay()->GetSelected(), c.pm);
    // Saved without a change, so a difference in the stored hour can come only from the conversion
    // to 12 hours and back.
    edit->Save();
    EXPECT_EQ(ActiveType(), kWndTodaySchedule);
    EXPECT_EQ(s->GetList()->GetEntry(c.row)->calendarTime.wHour, c.hour);
    EXPECT_EQ(s->GetList()->GetEntry(c.row)->calendarTime.wMinute, 30);
  }
  EXPECT_EQ(StoredDay(2012, 5, 9), (std::vector<std::string>{"00:30 after midnight", "12:30 after noon"}));
}

TEST_F(CalendarScreensTest, EditScreenRefusesAnEmptyTitleAndCancelChangesNothing) {
  Add(At(2012, 5, 9, 9, 0), L"nine");
  CTodayScheduleWnd* s = Schedule(9);
  Key(VK_DOWN);
  Key(VK_RETURN);
  auto* edit = Active<CScheduleEditWnd>();
  ASSERT_NE(edit, nullptr);
  // With no time format configured the editor uses 24 hours and has no half-day control at all,
  // hence the null below.
  EXPECT_EQ(edit->IsTwelveHour(), 0);
  EXPECT_EQ(edit->GetHalfDay(), nullptr);
  edit->Save();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 1287);
  EXPECT_EQ(boxes_[0].text, 361);
  EXPECT_EQ(ActiveType(), kWndScheduleEdit) << "stays on the screen";
  // Leaves a title that could be saved, so it is Cancel and not the empty title that keeps the
  // store unchanged.
  edit->GetTitleField()->SetText(L"typed");
  edit->Cancel();
  EXPECT_EQ(ActiveType(), kWndTodaySchedule);
  EXPECT_EQ(Shown(s->GetList()), std::vector<std::string>{"09:00 nine"});
  EXPECT_EQ(StoredDay(2012, 5, 9), std::vector<std::string>{"09:00 nine"});
}

TEST_F(CalendarScreensTest, DateFromTheCalendarChangesOnlyTheDayAndThePagesSwitch) {
  Add(At(2012, 5, 9, 9, 45), L"nine");
  CTodayScheduleWnd* s = Schedule(9);
  Key(VK_RETURN);
  auto* edit = Active<CScheduleEditWnd>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetActiveControl(), edit->GetDateButton());
  Key(VK_RETURN);
  auto* cal = Active<CCalendarWnd>();
  ASSERT_NE(cal, nullptr);
  FocusDay(cal->GetGrid(), 12);
  Key(VK_RETURN);
  // Comparing with the earlier pointer shows that the same edit screen came back, with its entry
  // still in work, rather than a new one.
  ASSERT_EQ(Active<CScheduleEditWnd>(), edit) << "the calendar hands the day back and closes";
  EXPECT_EQ(edit->GetDateText(), L"2012-05-12");
  EXPECT_EQ(Ticks(edit->GetEntry().calendarTime), Ticks(At(2012, 5, 12, 9, 45)));

  // Down from the reminder choice shows the remark page; Up goes back.
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_DOWN);
  ASSERT_EQ(edit->GetActiveControl(), edit->GetReminder());
  Key(VK_DOWN);
  EXPECT_EQ(edit->GetPage(), 1);
  EXPECT_EQ(edit->GetActiveControl(), edit->GetRemarkField());
  EXPECT_EQ(edit->GetTitleField()->GetState(WS_STATE_VISIBLE), 0);
  Key(VK_UP);
  EXPECT_EQ(edit->GetPage(), 0);
  EXPECT_EQ(edit->GetActiveControl(), edit->GetReminder());

  // Choice 4 is one day ahead. The alarm is worked out from the new date: 12 May 09:45 less a day
  // is 11 May 09:45, not 8 May.
  edit->GetReminder()->SetSelected(4);
  edit->Save();
  EXPECT_EQ(s->GetList()->GetEntryCount(), 0) << "moved to the 12th";
  EXPECT_EQ(StoredDay(2012, 5, 12), std::vector<std::string>{"09:45 nine"});
  EXPECT_EQ(Sql("SELECT alarmtype, alarmtime FROM calendar"),
            "4|" + std::to_string(Ticks(At(2012, 5, 11, 9, 45))) + "\n");
}

// For every day 1901-2049 at four times and every reminder type, the alarm
// time equals the calendar time less the offset as Python's datetime
// computes it.
TEST(ScheduleAlarmTime, EqualsTheCalendarTimeLessTheOffsetByPython) {
  // The six offsets stand in the order of the reminder types 0 to 5. The script prints by day,
  // then time, then type, and the loops below must run in the same order because the values are
  // read one after another without labels.
  const char* script =
      "import datetime as d\n"
      "offs=[d.timedelta(0),d.timedelta(minutes=5),d.timedelta(minutes=30),d.timedelta(hours=1),"
      "d.timedelta(days=1),d.timedelta(days=7)]\n"
      "day=d.date(1901,1,1);end=d.date(2049,12,31);out=[]\n"
      "while day<=end:\n"
      "  for h,m in ((0,3),(0,40),(12,0),(23,59)):\n"
      "    t=d.datetime(day.year,day.month,day.day,h,m)\n"
      "    out.append(' '.join(str(int((t-o).strftime('%Y%m%d%H%M'))) for o in offs))\n"
      "  day+=d.timedelta(days=1)\n"
      "print('\\n'.join(out))\n";
  platform::testing::ScratchDir dir("alarm_time_");
  const std::string path = std::string(dir) + "/grid.py";
  platform::testing::WriteTextFile(path, script);
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + path, &out));
  std::istringstream in(out);
  int checked = 0, wrong = 0;
  SYSTEMTIME day = At(1901, 1, 1, 0, 0);
  // Chosen around midnight and noon: 00:03 falls into the day before already with 5 minutes, while
  // 00:40 does so with an hour but not with 30 minutes. They must match the list in the script.
  const int times[4][2] = {{0, 3}, {0, 40}, {12, 0}, {23, 59}};
  for (int64_t ticks = Ticks(day); day.wYear <= 2049; ticks += 24LL * 3600 * 10000000) {
    CTime64::INT64TimeToSystemTime(ticks, day);
    // The loop condition still sees the day of the previous round, so 1 January 2050 gets this far
    // and must stop here, before a value is read that the script never printed.
    if (day.wYear > 2049) break;
    for (const auto& hm : times) {
      SYSTEMTIME t = At(day.wYear, day.wMonth, day.wDay, hm[0], hm[1]);
      for (int type = 0; type < 6; ++type) {
        long long want = 0;
        ASSERT_TRUE(in >> want);
        const SYSTEMTIME a = CScheduleEditWnd::AlarmTime(t, type);
        // Packs the time as year, month, day, hour and minute in decimal, like the script's
        // format: 9 May 2012 07:00 is 201205090700. That exceeds 32 bits, hence the long long
        // factors.
        const long long got =
            a.wYear * 100000000LL + a.wMonth * 1000000LL + a.wDay * 10000LL + a.wHour * 100 + a.wMinute;
        // The counter goes up only on a mismatch, and just the first five are printed; a
        // systematic error would otherwise report over a million lines.
        if (got != want && ++wrong <= 5) ADD_FAILURE() << got << " for " << want << " (type " << type << ")";
        ++checked;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // 1901 to 2049 is 149 years with 37 leap days: 149 * 365 + 37 = 54422 days, each with four times
  // and six types.
  EXPECT_EQ(checked, 54422 * 4 * 6);
}

TEST(ScheduleAlarmTime, ExamplesAcrossMonthAndYearEnds) {
  const struct {
    SYSTEMTIME when;
    int type;
    // A week before 3 March is 24 February in 2013 but 25 February in the leap year 2012. 2000 is
    // a leap year too, so half an hour before 00:20 on 1 March is 23:50 on 29 February.
    SYSTEMTIME want;
  } cases[] = {
      {At(2013, 1, 1, 0, 10), 4, At(2012, 12, 31, 0, 10)}, {At(2013, 3, 3, 9, 0), 5, At(2013, 2, 24, 9, 0)},
      {At(2012, 3, 3, 9, 0), 5, At(2012, 2, 25, 9, 0)},    {At(2012, 5, 9, 0, 3), 1, At(2012, 5, 8, 23, 58)},
      {At(2000, 3, 1, 0, 20), 2, At(2000, 2, 29, 23, 50)}, {At(2012, 5, 9, 7, 0), 0, At(2012, 5, 9, 7, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Ticks(CScheduleEditWnd::AlarmTime(c.when, c.type)), Ticks(c.want));
}

}  // namespace
