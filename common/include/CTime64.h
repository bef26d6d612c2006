/*
 * CTime64.h — the system's time arithmetic and conversions between the three
 * time forms that meet in it:
 *   - SYSTEMTIME, the platform's calendar record (month 1–12, full year);
 *   - tm, the C library's record (seconds, minutes, hours, day of month,
 *     month, year, day of week, day of year, daylight flag) used here with
 *     month 1–12 and the full year, fields copied straight from SYSTEMTIME;
 *   - counts: CTime64's 64-bit count of 100 ns units since 1601-01-01 00:00
 *     (calendar, reminder, barometer and trip services) and time_t seconds
 *     since 1970-01-01 00:00 (tracks, waypoints, statistics).
 * Only the functions named local/system below change the time zone; the
 * others take the fields as they stand.  Zone changes follow the platform's
 * zone rules for the date being converted (daylight saving of that date, not
 * of today).
 *
 * Callers: every library (fix times, track points, calendar, services).
 * Threads: all functions are reentrant.  Tmt2Localtm returns a record of the
 * calling thread (overwritten by that thread's next call).
 */
#ifndef COMMON_CTIME64_H
#define COMMON_CTIME64_H

#include <cstdint>
#include <ctime>

#include "platform/Types.h"

// 100 ns units between 1601-01-01 and 1970-01-01 (11644473600 seconds).
constexpr int64_t kEpochDifference100ns = 116444736000000000LL;

class CTime64 {
 public:
  // Calendar fields (milliseconds included) to the count; no zone change.
  // Fields that form no valid date give 0.
  static int64_t SystemTimetoINT64Time(const SYSTEMTIME& st);
  // tm fields (month 1–12, full year; milliseconds 0) to the count.
  static int64_t tmToINT64Time(const tm& t);
  // The count to calendar fields; a count the platform cannot convert
  // (negative, beyond year 30827) gives a zeroed record.
  static void INT64TimeToSystemTime(int64_t time, SYSTEMTIME& st);
  // Local count to UTC count and back, by the zone rules of that date.
  static int64_t LocalTimeToSystemTime(int64_t localTime);
  static int64_t SystemTimeToLocalTime(int64_t utcTime);
  // add != 0: time + seconds × 10^7; add == 0: time − seconds × 10^7.
  static int64_t AddSubTime(int64_t time, int seconds, int add);
  // Whole seconds between the two, truncated, never negative.
  static int GetTimeDistance(int64_t a, int64_t b);
  // Now, milliseconds included: UTC and local.
  static int64_t GetSysTime64();
  static int64_t GetLocalTime64();
};

// Calendar fields of 1970-01-01 00:00 plus the low 32 bits of t taken as
// signed seconds; no zone change.
void TimetToSystemTime(time_t t, SYSTEMTIME* st);
inline void TimetToSystemTime(time_t t, SYSTEMTIME& st) { TimetToSystemTime(t, &st); }

// Seconds since 1970 of the calendar fields (milliseconds dropped), no zone
// change.  Stores the low 32 bits (upper 32 bits zero) in *t when t is not
// null and returns the full count; invalid fields return -1 and store nothing.
int64_t SystemTimeToTimet(SYSTEMTIME st, time_t* t);

// SystemTimeToTimet of the local clock: local seconds since 1970, not UTC.
int64_t GetTime_t(time_t* t);

// Copies year, month, day of week, day, hour, minute, second; milliseconds 0.
// Returns in.
const tm* tm2SystemTime(const tm* in, SYSTEMTIME* out);
inline const tm* tm2SystemTime(const tm& in, SYSTEMTIME& out) { return tm2SystemTime(&in, &out); }

// Zeroes the whole tm, then copies year, month, day, hour, minute, second.
void SystemTime2tm(const SYSTEMTIME* in, tm* out);

// SystemTimeToTimet of the tm's fields (milliseconds 0); no zone change.
int64_t tm2timet(const tm* in, time_t* t);

// The full 64-bit t as UTC seconds since 1970, in local time, in a record of
// the calling thread: second, minute, hour, day, month, year, day of week;
// day of year and daylight flag stay 0.  A value outside years 1601–30827
// gives a zeroed record.
tm* Tmt2Localtm(const time_t* t);

// The local clock now: tm zeroed, then year, month, day, hour, minute, second.
void GetTime(tm* out);

#endif  // COMMON_CTIME64_H
