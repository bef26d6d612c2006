/*
 * Clock.h — the process-wide clock of the device platform layer: system time
 * (UTC), local time through the device's time-zone rules, FILETIME helpers,
 * and the test controls of the clock.
 *
 * Callers: the GNSS data hub sets the clock from GPS time, the time settings
 * install a zone, the track and log code stamp records, the window layer's
 * timers run from GetTickCount (Kernel.h), which reads this clock.
 *
 * Units: FILETIME is 100-nanosecond intervals since 1601-01-01 00:00 UTC;
 * SYSTEMTIME holds calendar fields (month 1–12, day of week 0 = Sunday).
 * Zone biases are minutes with UTC = local + bias.
 *
 * The program's UTC is the host clock plus an offset: SetSystemTime and
 * SetLocalTime move only this process's clock, never the host's.  The zone
 * starts as UTC, or with the bias in minutes of the environment variable
 * CORVANE_TZ_BIAS (no daylight saving).
 *
 * Zone rules, as on the device: StandardDate/DaylightDate with wMonth 0 means
 * no daylight saving.  With wYear 0 a date is a yearly rule: the wDay-th
 * (1–4, 5 = last) wDayOfWeek of wMonth at wHour:wMinute, the time read on the
 * clock in effect just before the switch.  With wYear set, the date is that
 * one day of that year only.  A local time that does not exist (skipped at
 * the spring switch) is read as standard time; one that occurs twice (the
 * autumn hour) as standard time.
 *
 * Manual mode (tests): UTC and GetTickCount stand still and move only by
 * platform::clock::AdvanceMs; waits and Sleep still use real time.
 *
 * Thread safety: all functions take one internal lock briefly.
 */
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include "platform/Types.h"

/* UTC now. */
PLATFORM_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);
/* Local time now, through the current zone. */
PLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
/* Set this process's clock (UTC / local). wDayOfWeek is ignored. FALSE with
   ERROR_INVALID_PARAMETER for an invalid date or time. */
PLATFORM_API BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime);
PLATFORM_API BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime);

/* Years 1601–30827. wDayOfWeek is ignored on input and filled on output.
   FALSE with ERROR_INVALID_PARAMETER for invalid fields or out of range. */
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
/* Shift by the zone's bias in effect now (not at the given time), as on the
   device; use SystemTimeToTzSpecificLocalTime for a date-correct conversion. */
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
/* -1, 0 or 1. */
PLATFORM_API LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

/* Returns TIME_ZONE_ID_UNKNOWN (zone without daylight saving),
   TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT (in effect now). */
PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
/* FALSE with ERROR_INVALID_PARAMETER when a rule date is malformed. */
PLATFORM_API BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation);
/* Date-correct conversions through zone tz (null = the current zone). */
PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                                  const SYSTEMTIME* lpUniversalTime,
                                                  LPSYSTEMTIME lpLocalTime);
PLATFORM_API BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                  const SYSTEMTIME* lpLocalTime,
                                                  LPSYSTEMTIME lpUniversalTime);

#ifdef __cplusplus
namespace platform {
namespace clock {

/* Manual mode on: UTC and the tick count freeze at their present values.
   Off: they run on from where they stand (no jump). */
PLATFORM_API void SetManual(bool manual);
PLATFORM_API bool IsManual();
/* Sets the program's UTC (in either mode). */
PLATFORM_API void SetUtc(const FILETIME& utc);
PLATFORM_API void SetUtc(const SYSTEMTIME& utc);
/* Moves UTC and the tick count forward by ms (in either mode). */
PLATFORM_API void AdvanceMs(uint64_t ms);
/* Work the program does on a thread of its own in real time (a route being
   calculated) holds a manual clock while it runs: a key script's waits move
   the clock only once no hold stands, so a scripted run sees the work done
   at the same clock time on any load.  No effect on a running clock.
   Work that decides whether the program takes a fix (the track list's
   load, while the live track takes none) holds the fixes too: a key
   script's replays write no epoch while such a hold stands.  Work that
   waits for fixes must not hold them. */
PLATFORM_API void Hold(bool fixesToo = false);
PLATFORM_API void Release(bool fixesToo = false);
/* Whether any hold stands; whether one that holds the fixes stands. */
PLATFORM_API bool Held();
PLATFORM_API bool FixesHeld();
/* Releases, when its scope ends, a hold taken before the work began (by
   the thread that started it, so that no wait slips in between). */
class HoldTaken {
 public:
  explicit HoldTaken(bool fixesToo = false) : m_fixesToo(fixesToo) {}
  ~HoldTaken() { Release(m_fixesToo); }
  HoldTaken(const HoldTaken&) = delete;
  HoldTaken& operator=(const HoldTaken&) = delete;

 private:
  bool m_fixesToo;
};
/* Back to the start state: real mode, host UTC, zone from CORVANE_TZ_BIAS. */
PLATFORM_API void Reset();

/* UTC now as 100-ns units since 1601 (the FILETIME value). */
PLATFORM_API uint64_t NowUtc100ns();
/* Milliseconds since process start, 64-bit (GetTickCount is its low part). */
PLATFORM_API uint64_t TickMs64();

}  // namespace clock
}  // namespace platform
#endif

#endif /* PLATFORM_CLOCK_H */
