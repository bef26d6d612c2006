/*
 * CLunarCalendar.cpp — see CLunarCalendar.h.
 */
#include "CLunarCalendar.h"

#include <cstring>
#include <new>

#include "platform/Clock.h"

namespace {

/* One word a lunar year 1900-2049 (index year - 1900):
 *   bits 0-3   month after which the leap month comes (0: none)
 *   bits 4-15  month m (1-12) has 30 days when bit (0x10000 >> m) is set
 *   bit 16     the leap month has 30 days */
constexpr unsigned kFirstYear = 1900;
constexpr unsigned kYears = 150;
// Example: 0x04bd8 (1900) has a leap month after month 8, of 29 days as bit 16 is clear; months 2,
// 5, 7, 8, 9, 10 and 12 have 30 days, which makes a year of 384.
const unsigned kLunarYears[kYears] = {
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2,  // 1900
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977,  // 1910
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970,  // 1920
    0x06566, 0x0d4a0, 0x0ea50, 0x06e95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,  // 1930
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557,  // 1940
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5d0, 0x14573, 0x052d0, 0x0a9a8, 0x0e950, 0x06aa0,  // 1950
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0,  // 1960
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b5a0, 0x195a6,  // 1970
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570,  // 1980
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x055c0, 0x0ab60, 0x096d5, 0x092e0,  // 1990
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5,  // 2000
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,  // 2010
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530,  // 2020
    0x05aa0, 0x076a3, 0x096d0, 0x04bd7, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45,  // 2030
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0,  // 2040
};

/* Lunar year 1900 begins on 1900-01-31, day 30 after 1900-01-01; the last
 * day of lunar year 2049 is 2050-01-22. */
constexpr long kFirstDay = 30;
// 150 years of 365 days, 37 leap days and 21 days of January: 54750 + 37 + 21.
constexpr long kLastDay = 54808;

// Does no range check: callers must have confined y to 1900-2049 first.
unsigned Word(int y) { return kLunarYears[static_cast<unsigned>(y) - kFirstYear]; }
int LeapMonthOf(int y) { return static_cast<int>(Word(y) & 0xF); }
int LeapDaysOf(int y) { return LeapMonthOf(y) ? ((Word(y) & 0x10000) ? 30 : 29) : 0; }
int MonthDaysOf(int y, int m) { return (Word(y) & (0x10000u >> m)) ? 30 : 29; }
int YearDaysOf(int y) {
  // 348 is twelve months of 29 days; each set bit from 0x8000 down to 0x10 adds the thirtieth day
  // of one month. The loop stops before 0x8, where the leap month number begins.
  int days = 348;
  for (unsigned bit = 0x8000; bit > 0x8; bit >>= 1) days += (Word(y) & bit) ? 1 : 0;
  return days + LeapDaysOf(y);
}

const wchar_t* const kMonthNames[13] = {L"",     L"一月", L"二月", L"三月", L"四月",   L"五月",  L"六月",
                                        L"七月", L"八月", L"九月", L"十月", L"十一月", L"十二月"};
const wchar_t* const kDigits[11] = {L"日", L"一", L"二", L"三", L"四", L"五",
                                    L"六", L"七", L"八", L"九", L"十"};
const wchar_t* const kTens[5] = {L"初", L"十", L"廿", L"卅", L"\u3000"};

}  // namespace

int SolarMonthDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Century years are leap only when divisible by 400: February has 28 days in 1900 and 29 in
  // 2000.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

long DaysSince1900(int year, int month, int day) {
  // Days from 0000-03-01 of the proleptic calendar, years starting in March.
  const long y = month <= 2 ? year - 1L : year;
  // Subtracting 399 makes the division round down for negative years: -1 falls in era -1 with yoe
  // 399, so yoe stays within 0-399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March becomes 0 and February 11, which puts the leap day at the end of the counted year, where
  // it shifts no other month.
  const long mp = (month + 9) % 12;
  // The fraction yields the days before each month: 31 for April, 61 for May. For 1900-01-31, doy
  // is 336 and the function returns 30.
  const long doy = (153 * mp + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  constexpr long k1900 = 693901;  // the same count for 1900-01-01
  return era * 146097 + doe - k1900;
}

int WeekdayOf(int year, int month, int day) {
  // Zeller's congruence counts January and February as months 13 and 14 of the year before.
  if (month < 3) {
    month += 12;
    year -= 1;
  }
  const int k = ((year % 100) + 100) % 100;
  const int j = (year - k) / 100;
  // Floor divisions, so years before 0 stay right as well.
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // The final -1 moves Zeller's Saturday = 0 to Sunday = 0. For 1900-01-01, k is 99 and j is 18,
  // the sum is 127 and the result 1, a Monday.
  const int w = day + 26 * (month + 1) / 10 + k + k / 4 + floorDiv(j, 4) - 2 * j - 1;
  // The century term can make the sum negative: 2000-03-01 gives -25, remainder -4, which the
  // added 7 turns into 3, a Wednesday.
  return ((w % 7) + 7) % 7;
}

std::wstring LunarDateText(int month, int day, int leap, bool english) {
  // Without a year the real month length is unknown, so day 30 is accepted for every month.
  if (month < 1 || month > 12 || day < 1 || day > 30) return std::wstring();
  if (english) {
    // "4th month, day 17"; the leap month after the 4th: "leap 4th month, day 17".
    const int last = month % 10;
    // 11 and 12 are tested before the last digit, which would otherwise give "11st" and "12nd".
    const wchar_t* suffix = month >= 11 && month <= 13 ? L"th" : last == 1 ? L"st" : last == 2 ? L"nd" : last == 3 ? L"rd" : L"th";
    return (leap ? L"leap " : L"") + std::to_wstring(month) + suffix + L" month, day " + std::to_wstring(day);
  }
  std::wstring text = leap ? std::wstring(L"闰") + kMonthNames[month] : std::wstring(kMonthNames[month]);
  // Days 10, 20 and 30 have names of their own; prefix plus digit would end them in the character
  // at index 0.
  if (day == 10) return text + L"初十";
  if (day == 20) return text + L"二十";
  if (day == 30) return text + L"三十";
  return text + kTens[day / 10] + kDigits[day % 10];
}

int LunarMonthDays(int lunarYear, int month, int leap) {
  if (lunarYear < static_cast<int>(kFirstYear) || lunarYear >= static_cast<int>(kFirstYear + kYears))
    return 0;
  if (month < 1 || month > 12) return 0;
  // A leap request succeeds only for the year's own leap month: in 2020, month 4 gives 29 and
  // month 5 gives 0.
  if (leap) return LeapMonthOf(lunarYear) == month ? LeapDaysOf(lunarYear) : 0;
  return MonthDaysOf(lunarYear, month);
}

int LunarYearDays(int lunarYear) {
  if (lunarYear < static_cast<int>(kFirstYear) || lunarYear >= static_cast<int>(kFirstYear + kYears))
    return 0;
  return YearDaysOf(lunarYear);
}

int LunarLeapMonth(int lunarYear) {
  if (lunarYear < static_cast<int>(kFirstYear) || lunarYear >= static_cast<int>(kFirstYear + kYears))
    return 0;
  return LeapMonthOf(lunarYear);
}

// Turns the date into a day offset from the start of lunar 1900, then subtracts whole years and
// whole months until the offset is used up. 2020-06-08 is offset 135 in lunar 2020; months 1-4
// take 119, the remaining 16 fall in the leap month, so the result is leap month 4, day 17.
tagLunarDate CLunarCalendar::SolarToLunar(int year, int month, int day) {
  tagLunarDate out = {0, 0, 0, 0};
  if (month < 1 || month > 12 || day < 1 || day > SolarMonthDays(year, month)) return out;
  const long days = DaysSince1900(year, month, day);
  if (days < kFirstDay || days > kLastDay) return out;

  long n = days - kFirstDay;
  int y = kFirstYear;
  long t = 0;
  // Stopping at exactly 0 means the first day of year y; a negative n means the last subtraction
  // went too far and is undone below.
  while (n > 0 && y < static_cast<int>(kFirstYear + kYears)) {
    t = YearDaysOf(y);
    n -= t;
    y += 1;
  }
  if (n < 0) {
    n += t;
    y -= 1;
  }

  const int leapMonth = LeapMonthOf(y);
  bool leap = false;
  int m = 1;
  while (m < 13 && n > 0) {
    // The leap month is reached one step after the month it repeats, so m steps back once and the
    // leap length is used.
    if (leapMonth > 0 && m == leapMonth + 1 && !leap) {
      m -= 1;
      leap = true;
      t = LeapDaysOf(y);
    } else {
      t = MonthDaysOf(y, m);
    }
    // Reached with leap still set only when the ordinary month after the leap month is being
    // subtracted.
    if (leap && m == leapMonth + 1) leap = false;
    n -= t;
    m += 1;
  }
  // The offset ended exactly on a month boundary beside the leap month. If the leap month was just
  // subtracted, this is day 1 of the next ordinary month (2020-06-21: month 5); otherwise it is
  // day 1 of the leap month itself (2020-05-23).
  if (n == 0 && leapMonth > 0 && m == leapMonth + 1) {
    if (leap) {
      leap = false;
    } else {
      leap = true;
      m -= 1;
    }
  }
  if (n < 0) {
    n += t;
    m -= 1;
  }
  out.year = y;
  out.month = m;
  out.day = static_cast<int>(n) + 1;
  out.leap = leap ? 1 : 0;
  return out;
}

// A failed allocation leaves the pointer null, and SetMonth then does nothing.
CLunarCalendar::CLunarCalendar() : m_month(new (std::nothrow) tagLunarMonth) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SetMonth(now.wYear, now.wMonth);
}

CLunarCalendar::~CLunarCalendar() = default;

void CLunarCalendar::SetMonth(int year, int month) {
  if (!m_month) return;
  // Cleared before the month is checked, so a bad month leaves days at 0. The table is refilled in
  // place: a pointer from GetMonth sees the new month.
  std::memset(m_month.get(), 0, sizeof(tagLunarMonth));
  const int days = SolarMonthDays(year, month);
  if (days == 0) return;
  m_month->days = days;
  m_month->firstWeekday = WeekdayOf(year, month, 1);
  // The lunar date is carried forward day by day; a full conversion is
  // needed only where a lunar month ends (or outside the table).
  tagLunarDate lunar = {0, 0, 0, 0};
  for (int d = 1; d <= days; ++d) {
    // Year 0 marks a day outside the table, so conversion is tried again daily: in January 1900
    // days 1-30 stay zero and the 31st becomes month 1, day 1.
    if (lunar.year != 0 && lunar.day < LunarMonthDays(lunar.year, lunar.month, lunar.leap)) {
      ++lunar.day;
    } else {
      lunar = SolarToLunar(year, month, d);
    }
    tagLunarDay& out = m_month->day[d - 1];
    out.solarYear = year;
    out.solarMonth = month;
    out.solarDay = d;
    out.lunarYear = lunar.year;
    out.lunarMonth = lunar.month;
    out.lunarDay = lunar.day;
    out.leap = lunar.leap;
  }
}
