// The platform clock: program UTC over the host clock, the tick count, the
// time zone and the calendar conversions.
//
// Invariants (g_state.lock):
//  1. In real mode UTC = host UTC + utcOffset and tick = host monotonic
//     elapsed + tickOffset; in manual mode both are the frozen values.
//  2. Switching modes keeps both values where they stand.
//  3. zone always holds either no daylight rule (both wMonth 0) or two rule
//     dates that passed ValidRule.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <time.h>

#include "ClockJump.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace {

using std::int64_t;

// FILETIME counts in units of 100 ns, so a millisecond is 10,000 ticks. The constants are 64-bit
// so that products with day counts do not overflow int.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerMinute = 60 * 1000 * kTicksPerMs;
constexpr int64_t kTicksPerDay = 24 * 60 * kTicksPerMinute;

// Days from 1970-01-01 to y-m-d (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is made to start in March, so January and February count with the year before and a
  // leap day falls at the very end.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted down by 399 first to round
  // towards the earlier era: y = -1 gives -400 / 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. (153 * month + 2) / 5 yields the days before a month, with March
  // as 0: April gives 155 / 5 = 31. Adding -3 to the unsigned m wraps round to the right small
  // value.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe so that a division by 365 gives the year. The last term matters
  // only on the final day of an era: doe 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where
  // without the 1 it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// The value is -134774. Subtracting it turns days since 1970 into days since 1601, adding it goes
// the other way.
const int64_t kEpoch1601Days = DaysFromCivil(1601, 1, 1);  // negative: before 1970

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m) {
  // The table is indexed by m - 1, so callers must pass a month from 1 to 12.
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday.
unsigned WeekdayFromDays(int64_t days) { return static_cast<unsigned>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6); }

// Upper bound of FILETIME values a SYSTEMTIME can hold (year 30827).
const int64_t kMaxTicks = (DaysFromCivil(30828, 1, 1) - DaysFromCivil(1601, 1, 1)) * kTicksPerDay;

bool ValidSystemTime(const SYSTEMTIME& st) {
  // The month is tested before the day because DaysInMonth indexes its table with it. wDayOfWeek
  // is not looked at, so a wrong weekday does not make a time invalid.
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// SYSTEMTIME ↔ 100-ns ticks since 1601 (the caller has validated st).
int64_t TicksFromSystemTime(const SYSTEMTIME& st) {
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kEpoch1601Days;
  // The time of day in milliseconds is at most 86,399,999 and fits an int; the multiplication by
  // kTicksPerMs is what widens it to 64 bits.
  return days * kTicksPerDay + ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000 * kTicksPerMs +
         st.wMilliseconds * kTicksPerMs;
}

void SystemTimeFromTicks(int64_t ticks, SYSTEMTIME* st) {
  // Needs ticks of zero or more: division truncates towards zero, so a negative value would leave
  // a negative rest for the time fields.
  int64_t days = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + kEpoch1601Days, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(WeekdayFromDays(days + kEpoch1601Days));
  // Ticks below a millisecond are dropped. For 13:45:30.250 ms is 49,530,250, which splits into
  // 250, then 49530 % 60 = 30, 825 % 60 = 45 and 13.
  int64_t ms = rest / kTicksPerMs;
  st->wMilliseconds = static_cast<WORD>(ms % 1000);
  st->wSecond = static_cast<WORD>(ms / 1000 % 60);
  st->wMinute = static_cast<WORD>(ms / 60000 % 60);
  st->wHour = static_cast<WORD>(ms / 3600000);
}

int64_t FromFileTime(const FILETIME& ft) {
  // A value with the top bit set comes out negative, which InRange then refuses.
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME ToFileTime(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// ---- Zone rules -------------------------------------------------------------

bool HasDaylightRule(const TIME_ZONE_INFORMATION& tz) {
  // Zero in either month means no daylight time at all; both switches are needed to bound the
  // period.
  return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0;
}

bool ValidRule(const SYSTEMTIME& r) {
  if (r.wMonth < 1 || r.wMonth > 12 || r.wHour >= 24 || r.wMinute >= 60 || r.wSecond >= 60 ||
      r.wMilliseconds >= 1000)
    return false;
  // With year 0 the rule recurs yearly: wDay is then the week of the month, 1 to 5 with 5 for the
  // last, and wDayOfWeek picks the day. With a year set, wDay is a plain day of the month.
  if (r.wYear == 0) return r.wDay >= 1 && r.wDay <= 5 && r.wDayOfWeek <= 6;
  return r.wDay >= 1 && r.wDay <= DaysInMonth(r.wYear, r.wMonth);
}

// The local wall-clock instant (ticks since 1601) at which rule r switches
// in year y; false when an absolute rule is for another year.
bool RuleInstant(const SYSTEMTIME& r, int64_t y, int64_t* ticks) {
  unsigned day;
  if (r.wYear != 0) {
    if (r.wYear != y) return false;
    day = r.wDay;
  } else {
    // Second Sunday of March 2024: the 1st is a Friday (5), so the day is 1 + (0 + 7 - 5) % 7 + 7
    // = 10. Last Sunday of October 2024: the 1st is a Tuesday (2), giving 1 + 5 + 28 = 34, which
    // the loop brings back to 27.
    unsigned first = WeekdayFromDays(DaysFromCivil(y, r.wMonth, 1));
    day = 1 + (r.wDayOfWeek + 7 - first) % 7 + (r.wDay - 1) * 7u;
    while (day > DaysInMonth(y, r.wMonth)) day -= 7;  // wDay 5 = the last one
  }
  int64_t days = DaysFromCivil(y, r.wMonth, day) - kEpoch1601Days;
  *ticks = days * kTicksPerDay + ((r.wHour * 60 + r.wMinute) * 60 + r.wSecond) * 1000 * kTicksPerMs +
           r.wMilliseconds * kTicksPerMs;
  return true;
}

int64_t YearOf(int64_t ticks) {
  int64_t y;
  unsigned m, d;
  CivilFromDays(ticks / kTicksPerDay + kEpoch1601Days, &y, &m, &d);
  return y;
}

// Whether daylight time is in effect at the UTC instant utc.
bool IsDaylightAt(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  if (!HasDaylightRule(tz)) return false;
  // A bias is the number of minutes to add to local time to get UTC, so adding a shift turns a
  // wall-clock instant into a UTC one.
  const int64_t standardShift = static_cast<int64_t>(tz.Bias + tz.StandardBias) * kTicksPerMinute;
  const int64_t daylightShift = static_cast<int64_t>(tz.Bias + tz.DaylightBias) * kTicksPerMinute;
  // The rules are written for local years, so near the new year the UTC year could pick the wrong
  // pair of switches.
  const int64_t year = YearOf(utc - standardShift);
  int64_t start, end;
  // The switch to daylight time is read on the standard clock, the switch
  // back on the daylight clock.
  if (!RuleInstant(tz.DaylightDate, year, &start) || !RuleInstant(tz.StandardDate, year, &end)) return false;
  // With Bias -60 and DaylightBias -60, a start at 02:00 standard time and an end at 03:00
  // daylight time both become 01:00 UTC.
  start += standardShift;
  end += daylightShift;
  // The start instant belongs to daylight time, the end instant to standard time.
  if (start < end) return utc >= start && utc < end;
  return utc >= start || utc < end;  // southern hemisphere: daylight time spans the new year
}

int64_t LocalFromUtc(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  LONG bias = tz.Bias + (IsDaylightAt(tz, utc) ? tz.DaylightBias : tz.StandardBias);
  return utc - static_cast<int64_t>(bias) * kTicksPerMinute;
}

// A skipped local time and a repeated one are both read as standard time.
int64_t UtcFromLocal(const TIME_ZONE_INFORMATION& tz, int64_t local) {
  // Tries the standard reading first and keeps it unless it falls in daylight time. With Bias -60,
  // DaylightBias -60 and switches at 01:00 UTC, a repeated 02:30 gives 01:30 UTC, already
  // standard. A skipped 02:30 gives 01:30 UTC, in daylight time, but its daylight reading 00:30
  // lies before the switch, so 01:30 stands.
  const int64_t asStandard = local + static_cast<int64_t>(tz.Bias + tz.StandardBias) * kTicksPerMinute;
  if (!IsDaylightAt(tz, asStandard)) return asStandard;
  const int64_t asDaylight = local + static_cast<int64_t>(tz.Bias + tz.DaylightBias) * kTicksPerMinute;
  return IsDaylightAt(tz, asDaylight) ? asDaylight : asStandard;
}

// ---- State ------------------------------------------------------------------

int64_t HostUtcTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // kEpoch1601Days is negative, so this adds the 11,644,473,600 seconds between 1601 and 1970.
  return (static_cast<int64_t>(ts.tv_sec) - kEpoch1601Days * 86400) * 1000 * kTicksPerMs + ts.tv_nsec / 100;
}

// The monotonic clock does not jump when the host's time of day is set, so the tick count built on
// it does not either.
int64_t HostMonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TIME_ZONE_INFORMATION DefaultZone() {
  TIME_ZONE_INFORMATION tz;
  // All zero is UTC without a daylight rule, since both wMonth fields are 0.
  std::memset(&tz, 0, sizeof tz);
  if (const char* env = std::getenv("CORVANE_TZ_BIAS")) {
    char* end = nullptr;
    long bias = std::strtol(env, &end, 10);
    // The whole string must be a decimal number of minutes within 14 hours either way; an empty
    // value or "60x" leaves the bias at 0.
    if (end != env && *end == '\0' && bias >= -14 * 60 && bias <= 14 * 60) tz.Bias = static_cast<LONG>(bias);
  }
  return tz;
}

// The methods ending in Locked expect the caller to hold lock. The mutex is not recursive, so code
// holding it must not call NowUtc, CurrentZone or other functions that take it.
struct State {
  std::mutex lock;
  bool manual = false;
  int64_t utcOffset = 0;  // real mode
  int64_t tickOffset = 0;
  int64_t frozenUtc = 0;  // manual mode
  int64_t frozenTick = 0;
  TIME_ZONE_INFORMATION zone = DefaultZone();
  // Zero point of the tick count: with tickOffset 0, ticks are the milliseconds since this object
  // was built.
  int64_t startMs = HostMonotonicMs();

  int64_t UtcLocked() const { return manual ? frozenUtc : HostUtcTicks() + utcOffset; }
  int64_t TickLocked() const { return manual ? frozenTick : HostMonotonicMs() - startMs + tickOffset; }
  // In real mode only the distance to the host clock is stored, so the time set here goes on
  // running. The tick count is left alone in both modes.
  void SetUtcLocked(int64_t utc) {
    if (manual)
      frozenUtc = utc;
    else
      utcOffset = utc - HostUtcTicks();
  }
};

State& GetState() {
  static State* state = new State;  // lives to process end: read by threads during exit
  return *state;
}

// Process start for the tick count: take it when the library loads.
const bool g_startTaken = (GetState(), true);

int64_t NowUtc() {
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.UtcLocked();
}

TIME_ZONE_INFORMATION CurrentZone() {
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.zone;
}

// On failure the last error is set and *ticks stays unwritten, so callers must return without
// using it.
bool CheckedTicks(const SYSTEMTIME* st, int64_t* ticks) {
  if (!st || !ValidSystemTime(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *ticks = TicksFromSystemTime(*st);
  return true;
}

// kMaxTicks is the first instant of year 30828 and is itself out of range.
bool InRange(int64_t ticks) { return ticks >= 0 && ticks < kMaxTicks; }

}  // namespace

// ---- API --------------------------------------------------------------------

void GetSystemTime(LPSYSTEMTIME lpSystemTime) { SystemTimeFromTicks(NowUtc(), lpSystemTime); }

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  SystemTimeFromTicks(LocalFromUtc(CurrentZone(), NowUtc()), lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) { *lpSystemTimeAsFileTime = ToFileTime(NowUtc()); }

BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
  int64_t ticks;
  if (!CheckedTicks(lpSystemTime, &ticks)) return FALSE;
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  s.SetUtcLocked(ticks);
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
  int64_t local;
  if (!CheckedTicks(lpSystemTime, &local)) return FALSE;
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  // The zone is read straight from the state because CurrentZone would lock the same mutex again.
  s.SetUtcLocked(UtcFromLocal(s.zone, local));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  int64_t ticks;
  if (!lpFileTime || !CheckedTicks(lpSystemTime, &ticks)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = ToFileTime(ticks);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || !InRange(FromFileTime(*lpFileTime))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SystemTimeFromTicks(FromFileTime(*lpFileTime), lpSystemTime);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION tz = CurrentZone();
  int64_t now = NowUtc();
  // The bias is the one in force now, not at the time being converted: a January time converted in
  // July moves by the daylight bias.
  int64_t bias = tz.Bias + (IsDaylightAt(tz, now) ? tz.DaylightBias : tz.StandardBias);
  *lpLocalFileTime = ToFileTime(FromFileTime(*lpFileTime) - bias * kTicksPerMinute);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION tz = CurrentZone();
  int64_t now = NowUtc();
  // Uses the present bias like FileTimeToLocalFileTime, so the two undo each other as long as that
  // bias has not changed in between.
  int64_t bias = tz.Bias + (IsDaylightAt(tz, now) ? tz.DaylightBias : tz.StandardBias);
  *lpFileTime = ToFileTime(FromFileTime(*lpLocalFileTime) + bias * kTicksPerMinute);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  // Compared unsigned, so values with the top bit set sort last instead of first.
  uint64_t a = static_cast<uint64_t>(FromFileTime(*lpFileTime1));
  uint64_t b = static_cast<uint64_t>(FromFileTime(*lpFileTime2));
  return a < b ? -1 : (a > b ? 1 : 0);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  TIME_ZONE_INFORMATION tz = CurrentZone();
  *lpTimeZoneInformation = tz;
  if (!HasDaylightRule(tz)) return TIME_ZONE_ID_UNKNOWN;
  return IsDaylightAt(tz, NowUtc()) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION tz = *lpTimeZoneInformation;
  const bool noRule = tz.StandardDate.wMonth == 0 && tz.DaylightDate.wMonth == 0;
  // A zone with only one of the two months set fails here, because ValidRule refuses month 0; this
  // keeps invariant 3.
  if (!noRule && !(ValidRule(tz.StandardDate) && ValidRule(tz.DaylightDate))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Names are NUL-terminated within their arrays whatever the caller passed.
  tz.StandardName[31] = 0;
  tz.DaylightName[31] = 0;
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  s.zone = tz;
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZone, const SYSTEMTIME* lpUniversalTime,
                                     LPSYSTEMTIME lpLocalTime) {
  int64_t utc;
  if (!lpLocalTime || !CheckedTicks(lpUniversalTime, &utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null zone pointer stands for the program's current zone.
  int64_t local = LocalFromUtc(lpTimeZone ? *lpTimeZone : CurrentZone(), utc);
  // A valid UTC time can leave the range once shifted: 1601-01-01 00:00 with a bias of 60 gives
  // negative ticks.
  if (!InRange(local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SystemTimeFromTicks(local, lpLocalTime);
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpLocalTime, LPSYSTEMTIME lpUniversalTime) {
  int64_t local;
  if (!lpUniversalTime || !CheckedTicks(lpLocalTime, &local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t utc = UtcFromLocal(lpTimeZoneInformation ? *lpTimeZoneInformation : CurrentZone(), local);
  // The shift can leave the range here too, as for 1601-01-01 00:00 local time with a bias of -60.
  if (!InRange(utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SystemTimeFromTicks(utc, lpUniversalTime);
  return TRUE;
}

// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount(void) { return static_cast<DWORD>(platform::clock::TickMs64()); }

// Reads the host clock directly, so manual mode, AdvanceMs and Reset have no effect on it. The
// unit is nanoseconds and must match QueryPerformanceFrequency.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  lpFrequency->QuadPart = 1000000000LL;
  return TRUE;
}

namespace platform {
namespace clock {

namespace {
std::atomic<JumpListener> g_jumpListener{nullptr};

void TellJump() {
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // clears the listener meanwhile.
  if (JumpListener l = g_jumpListener.load()) l();
}
}  // namespace

void SetJumpListener(JumpListener listener) { g_jumpListener.store(listener); }

// The inner block releases the lock before TellJump, so a listener may read the clock without
// deadlocking. Setting the mode already in force returns early and tells nobody.
void SetManual(bool manual) {
  {
    State& s = GetState();
    std::lock_guard<std::mutex> lk(s.lock);
    if (manual == s.manual) return;
    // Both values are read before the mode changes, as UtcLocked and TickLocked choose their
    // source by it.
    const int64_t utc = s.UtcLocked();
    const int64_t tick = s.TickLocked();
    s.manual = manual;
    if (manual) {
      s.frozenUtc = utc;
      s.frozenTick = tick;
    } else {
      s.utcOffset = utc - HostUtcTicks();
      // Solves invariant 1 for the offset: a frozen tick of 5000 with 12000 ms elapsed gives
      // -7000, so counting resumes at 5000.
      s.tickOffset = tick - (HostMonotonicMs() - s.startMs);
    }
  }
  TellJump();
}

bool IsManual() {
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.manual;
}

void SetUtc(const FILETIME& utc) {
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  s.SetUtcLocked(FromFileTime(utc));
}

void SetUtc(const SYSTEMTIME& utc) {
  FILETIME ft;
  // An invalid time leaves the clock as it was; only the last error tells of it.
  if (SystemTimeToFileTime(&utc, &ft)) SetUtc(ft);
}

// Moves UTC and the tick count by the same span in either mode, through the frozen values or the
// offsets.
void AdvanceMs(uint64_t ms) {
  {
    State& s = GetState();
    std::lock_guard<std::mutex> lk(s.lock);
    const int64_t delta = static_cast<int64_t>(ms);
    if (s.manual) {
      s.frozenUtc += delta * kTicksPerMs;
      s.frozenTick += delta;
    } else {
      s.utcOffset += delta * kTicksPerMs;
      s.tickOffset += delta;
    }
  }
  TellJump();
}

namespace {
// Counts rather than flags, so holds may nest and overlap between threads; Held stays true until
// the last one is released.
std::atomic<int> g_holds{0};
std::atomic<int> g_fixHolds{0};
}  // namespace

void Hold(bool fixesToo) {
  // The fix count goes up first here and down last in Release, so whoever sees such a hold in
  // g_holds finds it in g_fixHolds as well. Release must be given the same fixesToo as its Hold.
  if (fixesToo) g_fixHolds.fetch_add(1);
  g_holds.fetch_add(1);
}
void Release(bool fixesToo) {
  g_holds.fetch_sub(1);
  if (fixesToo) g_fixHolds.fetch_sub(1);
}
bool Held() { return g_holds.load() > 0; }
bool FixesHeld() { return g_fixHolds.load() > 0; }

// UTC returns to the host's time and the zone to its default, read from the environment again.
// Holds and the jump listener are kept.
void Reset() {
  {
    State& s = GetState();
    std::lock_guard<std::mutex> lk(s.lock);
    // Must be read before manual and tickOffset change, since TickLocked depends on both.
    const int64_t tick = s.TickLocked();
    s.manual = false;
    s.utcOffset = 0;
    s.tickOffset = tick - (HostMonotonicMs() - s.startMs);  // the tick count never runs backwards
    s.zone = DefaultZone();
  }
  TellJump();
}

uint64_t NowUtc100ns() { return static_cast<uint64_t>(NowUtc()); }

uint64_t TickMs64() {
  State& s = GetState();
  std::lock_guard<std::mutex> lk(s.lock);
  return static_cast<uint64_t>(s.TickLocked());
}

}  // namespace clock
}  // namespace platform
