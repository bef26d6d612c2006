/*
 * CTime64.cpp — time arithmetic and conversions.  See CTime64.h.
 */
#include "CTime64.h"

#include <climits>
#include <cstring>

#include "platform/Clock.h"

namespace {

// FILETIME counts in steps of 100 ns, so one second is ten million of them.
constexpr int64_t kUnitsPerSecond = 10000000;

// Goes through uint64_t so the right shift brings in zeros instead of copies of the sign bit.
FILETIME ToFileTime(int64_t count) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(count) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(count) >> 32);
  return ft;
}

int64_t FromFileTime(const FILETIME& ft) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Calendar fields to the count; false for fields that form no date.
bool FieldsToCount(const SYSTEMTIME& st, int64_t& count) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  count = FromFileTime(ft);
  return true;
}

// On false, st may be unwritten, so callers must test the result before reading it.
bool CountToFields(int64_t count, SYSTEMTIME& st) {
  if (count < 0) return false;
  const FILETIME ft = ToFileTime(count);
  return FileTimeToSystemTime(&ft, &st) != FALSE;
}

// Seconds since 1970 that fit the count without overflow (years 1601–30827).
bool SecondsInRange(int64_t seconds) {
  // Both divisions round toward zero, so the limits lie just inside the exact range and the later
  // multiply and add cannot overflow.
  constexpr int64_t kMin = -kEpochDifference100ns / kUnitsPerSecond;
  constexpr int64_t kMax = (INT64_MAX - kEpochDifference100ns) / kUnitsPerSecond;
  return seconds >= kMin && seconds <= kMax;
}

}  // namespace

// Fields that form no date give 0, which is also the count for the start of 1601, so callers
// cannot tell the two apart.
int64_t CTime64::SystemTimetoINT64Time(const SYSTEMTIME& st) {
  int64_t count = 0;
  return FieldsToCount(st, count) ? count : 0;
}

int64_t CTime64::tmToINT64Time(const tm& t) {
  SYSTEMTIME st;
  tm2SystemTime(&t, &st);
  return SystemTimetoINT64Time(st);
}

void CTime64::INT64TimeToSystemTime(int64_t time, SYSTEMTIME& st) {
  if (!CountToFields(time, st)) std::memset(&st, 0, sizeof st);
}

// The null zone argument selects the system's current time zone. If any step fails, the input
// comes back unshifted rather than as 0.
int64_t CTime64::LocalTimeToSystemTime(int64_t localTime) {
  SYSTEMTIME local;
  SYSTEMTIME utc;
  int64_t result = 0;
  if (CountToFields(localTime, local) && TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
      FieldsToCount(utc, result)) {
    return result;
  }
  return localTime;
}

int64_t CTime64::SystemTimeToLocalTime(int64_t utcTime) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  int64_t result = 0;
  if (CountToFields(utcTime, utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
      FieldsToCount(local, result)) {
    return result;
  }
  return utcTime;
}

int64_t CTime64::AddSubTime(int64_t time, int seconds, int add) {
  // Widened before multiplying: 300 seconds already makes 3,000,000,000 units, too many for an
  // int.
  const int64_t delta = static_cast<int64_t>(seconds) * kUnitsPerSecond;
  // Wrapping arithmetic: the result of an overflow is defined, if useless.
  const uint64_t t = static_cast<uint64_t>(time);
  return static_cast<int64_t>(add ? t + static_cast<uint64_t>(delta) : t - static_cast<uint64_t>(delta));
}

int CTime64::GetTimeDistance(int64_t a, int64_t b) {
  // The difference of two int64_t values can need 65 bits, hence the 128-bit type. Part seconds
  // are dropped: 19,999,999 units apart gives 1, whichever argument is later.
  __int128 seconds = (static_cast<__int128>(a) - b) / kUnitsPerSecond;
  if (seconds < 0) seconds = -seconds;
  return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

int64_t CTime64::GetSysTime64() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return SystemTimetoINT64Time(st);
}

int64_t CTime64::GetLocalTime64() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimetoINT64Time(st);
}

void TimetToSystemTime(time_t t, SYSTEMTIME* st) {
  if (st == nullptr) return;
  // Keeps the low 32 bits and reads them as signed: 0xFFFFFFFF becomes -1, the last second of
  // 1969. The narrow range also keeps the multiplication below from overflowing.
  const int64_t seconds = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
  CTime64::INT64TimeToSystemTime(seconds * kUnitsPerSecond + kEpochDifference100ns, *st);
}

// Returns -1 for fields that form no date and then leaves *t untouched; -1 is also the genuine
// result for the second before 1970.
int64_t SystemTimeToTimet(SYSTEMTIME st, time_t* t) {
  int64_t count = 0;
  if (!FieldsToCount(st, count)) return -1;
  // Milliseconds are dropped toward the earlier second, also before 1970
  // (where division toward zero would round up).
  const int64_t units = count - kEpochDifference100ns;
  int64_t seconds = units / kUnitsPerSecond;
  // Half a second before 1970, units is -5,000,000: the quotient is 0, the remainder negative, and
  // the result becomes -1.
  if (units % kUnitsPerSecond < 0) --seconds;
  if (t != nullptr) *t = static_cast<time_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
  return seconds;
}

int64_t GetTime_t(time_t* t) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimeToTimet(st, t);
}

// Year and month are copied with no offset, so this tm carries 2024 as 2024 and March as 3, unlike
// the C library's convention. SystemTime2tm and Tmt2Localtm keep the same form.
const tm* tm2SystemTime(const tm* in, SYSTEMTIME* out) {
  if (in == nullptr || out == nullptr) return in;
  out->wYear = static_cast<WORD>(in->tm_year);
  out->wMonth = static_cast<WORD>(in->tm_mon);
  out->wDayOfWeek = static_cast<WORD>(in->tm_wday);
  out->wDay = static_cast<WORD>(in->tm_mday);
  out->wHour = static_cast<WORD>(in->tm_hour);
  out->wMinute = static_cast<WORD>(in->tm_min);
  out->wSecond = static_cast<WORD>(in->tm_sec);
  out->wMilliseconds = 0;
  return in;
}

void SystemTime2tm(const SYSTEMTIME* in, tm* out) {
  if (in == nullptr || out == nullptr) return;
  std::memset(out, 0, sizeof *out);
  out->tm_year = in->wYear;
  out->tm_mon = in->wMonth;
  out->tm_mday = in->wDay;
  out->tm_hour = in->wHour;
  out->tm_min = in->wMinute;
  out->tm_sec = in->wSecond;
}

int64_t tm2timet(const tm* in, time_t* t) {
  if (in == nullptr) return -1;
  SYSTEMTIME st;
  tm2SystemTime(in, &st);
  return SystemTimeToTimet(st, t);
}

// The result is never null: failures return the zeroed record. The caller must not free it, and
// the next call on the same thread overwrites it.
tm* Tmt2Localtm(const time_t* t) {
  // One record per thread: two threads never overwrite each other's result.
  static thread_local tm record;
  std::memset(&record, 0, sizeof record);
  if (t == nullptr) return &record;
  const int64_t seconds = static_cast<int64_t>(*t);
  // Must come before the multiplication below, which could overflow for a large 64-bit input.
  if (!SecondsInRange(seconds)) return &record;
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!CountToFields(seconds * kUnitsPerSecond + kEpochDifference100ns, utc)) return &record;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return &record;
  record.tm_sec = local.wSecond;
  record.tm_min = local.wMinute;
  record.tm_hour = local.wHour;
  record.tm_mday = local.wDay;
  record.tm_mon = local.wMonth;
  record.tm_year = local.wYear;
  record.tm_wday = local.wDayOfWeek;
  return &record;
}

void GetTime(tm* out) {
  if (out == nullptr) return;
  SYSTEMTIME st;
  GetLocalTime(&st);
  SystemTime2tm(&st, out);
}
