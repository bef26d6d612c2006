/*
 * CLunarCalendar.h — solar (Gregorian) days to dates of the Chinese lunar
 * calendar, for the calendar screen's month grid, which owns one
 * CLunarCalendar and asks it for every month it shows.
 *
 * The conversion walks a built-in table of the lunar years 1900-2049 (one
 * word a year: leap month, month lengths), so it covers the solar days
 * 1900-01-31 … 2050-01-22.  Days outside that range convert to year, month
 * and day 0 (the grid shows no lunar text for them); nothing outside the
 * table is ever read.
 *
 * Texts are wide strings (Unicode).  No locks: one object belongs to one
 * thread; the free functions are pure.
 */
#ifndef PROGRAM_OUTDOOR_CLUNARCALENDAR_H
#define PROGRAM_OUTDOOR_CLUNARCALENDAR_H

#include <memory>
#include <string>

/* A lunar date; all zero for a solar day outside the table. */
struct tagLunarDate {
  int year;   // lunar year
  int month;  // 1-12
  int day;    // 1-30
  int leap;   // 1 in the leap month that follows the numbered month
};

/* One solar day of a month table with its lunar date. */
struct tagLunarDay {
  int solarYear;
  int solarMonth;  // 1-12
  int solarDay;    // 1-31
  int lunarYear;   // 0 outside the table
  int lunarMonth;
  int lunarDay;
  int leap;
};

/* A solar month: its length, the weekday of its 1st (0 = Sunday) and
 * `days` filled records. */
struct tagLunarMonth {
  int days;
  int firstWeekday;
  tagLunarDay day[31];
};

class CLunarCalendar {
 public:
  /* Builds the table for the current local month. */
  CLunarCalendar();
  ~CLunarCalendar();
  CLunarCalendar(const CLunarCalendar&) = delete;
  CLunarCalendar& operator=(const CLunarCalendar&) = delete;

  /* Clears the month table and fills it for year, month (1-12); months
   * outside 1-12 leave it empty. */
  void SetMonth(int year, int month);
  /* The month table (null when it could not be allocated). */
  const tagLunarMonth* GetMonth() const { return m_month.get(); }

  /* The lunar date of a solar day; zeros outside 1900-01-31 … 2050-01-22. */
  static tagLunarDate SolarToLunar(int year, int month, int day);

 private:
  std::unique_ptr<tagLunarMonth> m_month;
};

/* Days of a solar month by the Gregorian rule (28-31); 0 for a month
 * outside 1-12. */
int SolarMonthDays(int year, int month);
/* Days from 1900-01-01 (value 0) in the proleptic Gregorian calendar;
 * negative before. */
long DaysSince1900(int year, int month, int day);
/* Day of the week, 0 = Sunday … 6 = Saturday. */
int WeekdayOf(int year, int month, int day);
/* The short text of a lunar day: month name and day name ("八月十五"; in
 * the leap month "闰四月十七"), or in English (english: true) the month's
 * ordinal and the day's number ("8th month, day 15", "leap 4th month, day
 * 17"); empty for a month or day out of range. */
std::wstring LunarDateText(int month, int day, int leap = 0, bool english = false);

/* Days of a lunar month of the table (leap: the leap month after month);
 * 0 outside the table or for a leap month the year does not have. */
int LunarMonthDays(int lunarYear, int month, int leap);
/* Days of a lunar year of the table (353-385), 0 outside it. */
int LunarYearDays(int lunarYear);
/* The month after which the year's leap month comes, 0 when none (or
 * outside the table). */
int LunarLeapMonth(int lunarYear);

#endif  // PROGRAM_OUTDOOR_CLUNARCALENDAR_H
