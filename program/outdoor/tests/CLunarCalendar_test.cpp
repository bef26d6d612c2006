/*
 * CLunarCalendar_test.cpp — the lunar conversion: the reference dates, the
 * days around a leap month and the ends of the table, the month table and
 * its texts, and the solar-day helpers against Python's datetime for every
 * day 1900-2100.  The day-by-day check against astronomy is the tool test
 * lunarcli.astronomical_reference.
 */
#include "CLunarCalendar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/testing/TempDeviceRoot.h"

namespace {

// Checks the conversion along two paths: single dates against fixed expectations, and the entries
// of a month table against the single conversion of the same day. Days outside the table are
// answered with zeros in all lunar fields. The length, leap month and text functions have tables
// of their own, and the solar helpers are compared with a list printed by a Python process, a test
// that is skipped when Python is missing.
struct DateCase {
  const char* legend;
  int y, m, d;
  tagLunarDate want;
};

TEST(CLunarCalendarTest, SolarToLunarReferenceDatesAndTableEnds) {
  const DateCase cases[] = {
      {"new year 2013", 2013, 2, 10, {2013, 1, 1, 0}},
      {"first day of leap month 4", 2012, 5, 21, {2012, 4, 1, 1}},
      {"last day of leap month 4", 2012, 6, 18, {2012, 4, 29, 1}},
      {"month 5 after the leap month", 2012, 6, 19, {2012, 5, 1, 0}},
      {"last day of month 4 before the leap month", 2012, 5, 20, {2012, 4, 30, 0}},
      {"30th day of month 7", 2012, 9, 15, {2012, 7, 30, 0}},
      {"month 8 after a 30-day month", 2012, 9, 16, {2012, 8, 1, 0}},
      {"last day of the table", 2050, 1, 22, {2049, 12, 29, 0}},
      {"first day of the table", 1900, 1, 31, {1900, 1, 1, 0}},
      {"leap month with 30 days (2017)", 2017, 7, 23, {2017, 6, 1, 1}},
      {"day before the table", 1900, 1, 30, {0, 0, 0, 0}},
      {"day after the table", 2050, 1, 23, {0, 0, 0, 0}},
      {"far before", 1800, 6, 1, {0, 0, 0, 0}},
      {"far after", 2100, 12, 31, {0, 0, 0, 0}},
      {"not a date", 2013, 2, 30, {0, 0, 0, 0}},
  };
  // Month and leap flag belong together: 20 May 2012 is month 4, day 30, leap 0, and the next day
  // is month 4 again, day 1, leap 1. That leap month runs 29 days, so 19 June opens month 5.
  for (const DateCase& c : cases) {
    const tagLunarDate got = CLunarCalendar::SolarToLunar(c.y, c.m, c.d);
    EXPECT_EQ(c.want.year, got.year) << c.legend;
    EXPECT_EQ(c.want.month, got.month) << c.legend;
    EXPECT_EQ(c.want.day, got.day) << c.legend;
    EXPECT_EQ(c.want.leap, got.leap) << c.legend;
  }
}

TEST(CLunarCalendarTest, MonthTableCarriesEveryDayAsAFullConversion) {
  CLunarCalendar cal;
  // A month with a leap month beginning, a leap February, the first and
  // last months of the table, and every month of a decade.
  auto check = [&](int y, int m) {
    cal.SetMonth(y, m);
    const tagLunarMonth* t = cal.GetMonth();
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(SolarMonthDays(y, m), t->days) << y << "-" << m;
    EXPECT_EQ(WeekdayOf(y, m, 1), t->firstWeekday);
    for (int d = 1; d <= t->days; ++d) {
      // The array counts from zero: day d of the month sits at index d - 1.
      const tagLunarDay& day = t->day[d - 1];
      const tagLunarDate want = CLunarCalendar::SolarToLunar(y, m, d);
      ASSERT_EQ(y, day.solarYear);
      ASSERT_EQ(m, day.solarMonth);
      ASSERT_EQ(d, day.solarDay);
      ASSERT_EQ(want.year, day.lunarYear) << y << "-" << m << "-" << d;
      ASSERT_EQ(want.month, day.lunarMonth) << y << "-" << m << "-" << d;
      ASSERT_EQ(want.day, day.lunarDay) << y << "-" << m << "-" << d;
      ASSERT_EQ(want.leap, day.leap) << y << "-" << m << "-" << d;
    }
  };
  // The first 30 days of this month lie before the table, so their lunar fields must be zero while
  // the solar ones are still filled in.
  check(1900, 1);
  check(1900, 2);
  check(2050, 1);
  for (int y = 2010; y < 2020; ++y)
    for (int m = 1; m <= 12; ++m) check(y, m);

  cal.SetMonth(2012, 5);
  const tagLunarMonth* may = cal.GetMonth();
  EXPECT_EQ(L"四月三十", LunarDateText(may->day[19].lunarMonth, may->day[19].lunarDay));
  // Index 20 is 21 May, the first day of leap month 4. The call passes no leap argument, so the
  // text has no leap prefix and the flag is checked on its own.
  EXPECT_EQ(L"四月初一", LunarDateText(may->day[20].lunarMonth, may->day[20].lunarDay));
  EXPECT_EQ(1, may->day[20].leap);
  cal.SetMonth(2012, 2);
  EXPECT_EQ(29, cal.GetMonth()->days);
  cal.SetMonth(1900, 2);
  // 1900 divides by 100 but not by 400, so it is no leap year.
  EXPECT_EQ(28, cal.GetMonth()->days);
  cal.SetMonth(2012, 4);
  // 1 April 2012 was a Sunday, which fixes Sunday as weekday 0.
  EXPECT_EQ(0, cal.GetMonth()->firstWeekday);
  cal.SetMonth(1900, 1);
  EXPECT_EQ(0, cal.GetMonth()->day[29].lunarYear) << "January 30th, 1900 lies before the table";
  cal.SetMonth(2012, 13);
  // An invalid month still gives a table to read, with no days in it.
  EXPECT_EQ(0, cal.GetMonth()->days);
}

TEST(CLunarCalendarTest, YearAndMonthLengthsOfTheTable) {
  const struct {
    int year, days, leapAfter, leapDays;
  } cases[] = {
      {1900, 384, 8, 29}, {2012, 384, 4, 29}, {2017, 384, 6, 30},
      {2049, 355, 0, 0},  {1899, 0, 0, 0},    {2050, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.days, LunarYearDays(c.year)) << c.year;
    EXPECT_EQ(c.leapAfter, LunarLeapMonth(c.year)) << c.year;
    // A year without a leap month is asked about month 1 and must answer 0, as must years outside
    // the table.
    EXPECT_EQ(c.leapDays, LunarMonthDays(c.year, c.leapAfter ? c.leapAfter : 1, 1)) << c.year;
  }
  EXPECT_EQ(30, LunarMonthDays(2012, 7, 0));
  EXPECT_EQ(0, LunarMonthDays(2012, 5, 1)) << "no leap month after month 5 in 2012";
}

TEST(CLunarCalendarTest, DateTexts) {
  const struct {
    int month, day, leap;
    bool english;
    const wchar_t* want;
  } cases[] = {
      {1, 1, 0, false, L"一月初一"},
      {12, 29, 0, false, L"十二月廿九"},
      {8, 15, 0, false, L"八月十五"},
      {1, 10, 0, false, L"一月初十"},
      {2, 20, 0, false, L"二月二十"},
      {7, 30, 0, false, L"七月三十"},
      {11, 21, 0, false, L"十一月廿一"},
      {5, 11, 0, false, L"五月十一"},
      {4, 17, 1, false, L"闰四月十七"},
      {4, 17, 0, true, L"4th month, day 17"},
      {4, 17, 1, true, L"leap 4th month, day 17"},
      {1, 1, 0, true, L"1st month, day 1"},
      {2, 30, 0, true, L"2nd month, day 30"},
      {3, 3, 0, true, L"3rd month, day 3"},
      {11, 7, 0, true, L"11th month, day 7"},
      {12, 29, 0, true, L"12th month, day 29"},
      {0, 1, 0, false, L""},
      {13, 1, 0, true, L""},
      {1, 0, 0, false, L""},
      {1, 31, 0, true, L""},
  };
  // Months outside 1 to 12 and days outside 1 to 30 give an empty text in both languages.
  for (const auto& c : cases)
    EXPECT_EQ(c.want, LunarDateText(c.month, c.day, c.leap, c.english)) << c.month << "/" << c.day << " " << c.english;
}

TEST(CLunarCalendarTest, SolarDayHelpersMatchPythonForEveryDay1900To2100) {
  if (!platform::testing::HaveTool("/usr/bin/python3")) GTEST_SKIP() << "python3 missing";
  std::string out;
  // The script finds a month's length by going to the 28th, adding four days, which always lands
  // in the next month, and stepping back from its first day: 28 February 2012 leads to 3 March, 1
  // March and then 29 February. Its weekday is shifted from Monday as 0 to Sunday as 0.
  ASSERT_EQ(
      0, platform::testing::RunCommand(
             "/usr/bin/python3 -c \"import datetime\n"
             "d=datetime.date(1900,1,1); e=datetime.date(2100,12,31); o=d.toordinal()\n"
             "while d<=e:\n"
             " n=(d.replace(day=28)+datetime.timedelta(days=4)).replace(day=1)-datetime.timedelta(days=1)\n"
             " print(d.year,d.month,d.day,d.toordinal()-o,(d.weekday()+1)%7,n.day); "
             "d+=datetime.timedelta(days=1)\"",
             &out));
  std::istringstream in(out);
  int y, m, d, wd, md, rows = 0, faults = 0;
  long since;
  while (in >> y >> m >> d >> since >> wd >> md) {
    ++rows;
    if (DaysSince1900(y, m, d) != since || WeekdayOf(y, m, d) != wd || SolarMonthDays(y, m) != md) {
      // Nine mismatches at most are printed, but all are counted.
      if (++faults < 10) ADD_FAILURE() << y << "-" << m << "-" << d;
    }
  }
  // 201 years of 365 days and 49 leap days make 73414. The row count catches cut-off output, which
  // would otherwise pass with no faults.
  EXPECT_EQ(73414, rows);
  EXPECT_EQ(0, faults);
}

}  // namespace
