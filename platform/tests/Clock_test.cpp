// The platform clock: calendar conversions, zone rules, program-only system
// time and the manual test mode.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Kernel.h"

namespace {

// Checks the platform's Win32-style time calls against fixed calendar values, for two zones whose
// daylight periods fall in opposite halves of the year. The helpers build dates and zone rules,
// and turn results into text or one 64-bit count so that they compare and print easily. Two tests
// pass zone and time explicitly; the others change the program's current zone, date or clock mode,
// which is shared state that the fixture resets after each test. In those, manual mode makes exact
// comparisons possible, while real mode allows only bounds.
SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// Yearly rule: the n-th (5 = last) weekday of month at hour.
SYSTEMTIME Rule(WORD month, WORD weekday, WORD n, WORD hour) {
  // wYear stays 0, which in a Win32 zone marks a rule that recurs yearly; wDay then counts
  // occurrences of the weekday (0 = Sunday) instead of naming a date.
  SYSTEMTIME r{};
  r.wMonth = month;
  r.wDayOfWeek = weekday;
  r.wDay = n;
  r.wHour = hour;
  return r;
}

// Central Europe: UTC+1, summer time from the last Sunday of March 02:00 to
// the last Sunday of October 03:00 local.
TIME_ZONE_INFORMATION CentralEurope() {
  TIME_ZONE_INFORMATION tz{};
  // Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
  // In summer both add up: -60 + -60 = -120, which is UTC+2.
  tz.Bias = -60;
  tz.DaylightBias = -60;
  // Each switch hour is in the local time that applies just before it: 02:00 at UTC+1 and 03:00 at
  // UTC+2 are both 01:00 UTC.
  tz.DaylightDate = Rule(3, 0, 5, 2);
  tz.StandardDate = Rule(10, 0, 5, 3);
  return tz;
}

// Eastern Australia: UTC+10, summer time from the first Sunday of October
// 02:00 to the first Sunday of April 03:00 local (spans the new year).
TIME_ZONE_INFORMATION EasternAustralia() {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = -600;
  tz.DaylightBias = -60;
  // Daylight time starts in a later month than it ends, so the daylight period has to wrap past
  // December.
  tz.DaylightDate = Rule(10, 0, 1, 2);
  tz.StandardDate = Rule(4, 0, 1, 3);
  return tz;
}

// Leaves out the weekday: St() keeps it 0 while a conversion fills it in, so equal dates would
// otherwise look different.
std::string Str(const SYSTEMTIME& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  return buf;
}

// The high half is widened before the shift; shifting it as 32 bits would lose it. The result
// counts 100 ns units.
uint64_t Ticks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

class ClockTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a frozen clock or a changed zone does not reach the next
  // test.
  void TearDown() override { platform::clock::Reset(); }
};

TEST_F(ClockTest, SystemTimeAndFileTimeConvert) {
  struct Case {
    const char* legend;
    SYSTEMTIME st;
    uint64_t ticks;
    WORD weekday;
  };
  // Tick counts start at 1601: the Unix epoch lies 11644473600 s later, times 10000000 ticks.
  // Weekdays count from Sunday = 0, so Monday 1601-01-01 gives 1.
  const Case cases[] = {
      {"epoch of FILETIME", St(1601, 1, 1), 0, 1},
      {"Unix epoch", St(1970, 1, 1), 116444736000000000ULL, 4},
      {"leap day, last millisecond", St(2024, 2, 29, 23, 59, 59, 999), 133537247999990000ULL, 4},
      {"century non-leap year", St(2100, 3, 1), 157520160000000000ULL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Str(back), Str(c.st));
    EXPECT_EQ(back.wDayOfWeek, c.weekday);
  }

  const SYSTEMTIME bad[] = {St(2023, 2, 29), St(2024, 13, 1), St(1600, 12, 31), St(2024, 1, 1, 24),
                            St(2024, 4, 31)};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    // Cleared on each pass, or the error left by the previous bad date would satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Str(st);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  FILETIME huge{0xFFFFFFFFu, 0xFFFFFFFFu};
  SYSTEMTIME out;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &out));

  // The low half comes first in the initialiser: a is 1 tick, b is 2^32 ticks. Comparing low
  // halves first would reverse the answer.
  FILETIME a{1, 0}, b{0, 1};
  EXPECT_EQ(CompareFileTime(&a, &b), -1) << "the high part decides";
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST_F(ClockTest, ZoneRulesAroundTheSwitches) {
  struct Case {
    const char* legend;
    TIME_ZONE_INFORMATION tz;
    SYSTEMTIME utc;
    SYSTEMTIME local;
  };
  const TIME_ZONE_INFORMATION eu = CentralEurope(), au = EasternAustralia();
  // Cases sit on both sides of a switch. In spring 00:59:59.999 UTC is 01:59:59.999 local and the
  // next millisecond is 03:00; in autumn 01:00 UTC falls back to 02:00. October 2026 has no fifth
  // Sunday, so 5 must select the 25th.
  const Case cases[] = {
      {"winter", eu, St(2024, 1, 15, 12), St(2024, 1, 15, 13)},
      {"summer", eu, St(2024, 7, 1, 12), St(2024, 7, 1, 14)},
      {"just before spring switch", eu, St(2024, 3, 31, 0, 59, 59, 999), St(2024, 3, 31, 1, 59, 59, 999)},
      {"at spring switch", eu, St(2024, 3, 31, 1), St(2024, 3, 31, 3)},
      {"Sunday before the last one", eu, St(2024, 3, 24, 1), St(2024, 3, 24, 2)},
      {"just before autumn switch", eu, St(2024, 10, 27, 0, 59, 59), St(2024, 10, 27, 2, 59, 59)},
      {"at autumn switch", eu, St(2024, 10, 27, 1), St(2024, 10, 27, 2)},
      {"last Sunday is the 30th in 2025", eu, St(2025, 3, 30, 1), St(2025, 3, 30, 3)},
      {"a month with four Sundays", eu, St(2026, 10, 25, 0, 30), St(2026, 10, 25, 2, 30)},
      {"southern summer across new year", au, St(2024, 1, 1, 0), St(2024, 1, 1, 11)},
      {"southern winter", au, St(2024, 7, 1, 0), St(2024, 7, 1, 10)},
      {"southern spring switch", au, St(2024, 10, 5, 16), St(2024, 10, 6, 3)},
      {"southern autumn switch", au, St(2024, 4, 6, 16), St(2024, 4, 7, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SYSTEMTIME local;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&c.tz, &c.utc, &local));
    EXPECT_EQ(Str(local), Str(c.local));
  }

  // Local to UTC: a skipped local time and the repeated hour read as
  // standard time.
  const Case back[] = {
      {"summer", eu, St(2024, 7, 1, 10), St(2024, 7, 1, 12)},
      {"skipped 02:30", eu, St(2024, 3, 31, 1, 30), St(2024, 3, 31, 2, 30)},
      {"repeated 02:30", eu, St(2024, 10, 27, 1, 30), St(2024, 10, 27, 2, 30)},
      {"first daylight minute", eu, St(2024, 3, 31, 1), St(2024, 3, 31, 3)},
  };
  // Here local is the input and utc the expected result. The repeated 02:30 could mean 00:30 or
  // 01:30 UTC, and standard time picks 01:30. The skipped 02:30 also gives 01:30 UTC, which would
  // convert forward to 03:30, so it does not round-trip.
  for (const Case& c : back) {
    SCOPED_TRACE(c.legend);
    SYSTEMTIME utc;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&c.tz, &c.local, &utc));
    EXPECT_EQ(Str(utc), Str(c.utc));
  }
}

TEST_F(ClockTest, CurrentZoneDrivesLocalTime) {
  platform::clock::SetManual(true);
  TIME_ZONE_INFORMATION eu = CentralEurope();
  ASSERT_TRUE(SetTimeZoneInformation(&eu));
  TIME_ZONE_INFORMATION got;

  platform::clock::SetUtc(St(2024, 7, 1, 12));
  EXPECT_EQ(GetTimeZoneInformation(&got), static_cast<DWORD>(TIME_ZONE_ID_DAYLIGHT));
  // Bias stays the zone's base value even while daylight time is in effect.
  EXPECT_EQ(got.Bias, -60);
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(Str(local), Str(St(2024, 7, 1, 14)));
  // Whole-file-time shifts use the bias in effect now, whatever the date.
  FILETIME winterUtc, winterLocal;
  SYSTEMTIME w = St(2024, 1, 15, 12);
  SystemTimeToFileTime(&w, &winterUtc);
  ASSERT_TRUE(FileTimeToLocalFileTime(&winterUtc, &winterLocal));
  // The January time moves by July's two hours, from 12:00 to 14:00, not to the 13:00 that its own
  // date would give.
  EXPECT_EQ(Ticks(winterLocal) - Ticks(winterUtc), 2ULL * 3600 * 10000000);
  FILETIME again;
  ASSERT_TRUE(LocalFileTimeToFileTime(&winterLocal, &again));
  EXPECT_EQ(Ticks(again), Ticks(winterUtc));

  platform::clock::SetUtc(St(2024, 1, 15, 12));
  EXPECT_EQ(GetTimeZoneInformation(&got), static_cast<DWORD>(TIME_ZONE_ID_STANDARD));

  SYSTEMTIME setLocal = St(2024, 8, 1, 9, 15);
  ASSERT_TRUE(SetLocalTime(&setLocal));
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  // August is daylight time, so 09:15 at UTC+2 is 07:15 UTC.
  EXPECT_EQ(Str(utc), Str(St(2024, 8, 1, 7, 15)));

  TIME_ZONE_INFORMATION flat{};
  // A positive bias lies west: 07:15 UTC less 480 minutes is 23:15 on the day before. With no
  // switch dates set, the zone reports neither standard nor daylight time.
  flat.Bias = 480;
  ASSERT_TRUE(SetTimeZoneInformation(&flat));
  EXPECT_EQ(GetTimeZoneInformation(&got), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
  GetLocalTime(&local);
  EXPECT_EQ(Str(local), Str(St(2024, 7, 31, 23, 15)));

  TIME_ZONE_INFORMATION broken = CentralEurope();
  // An occurrence must be 1 to 5, so 6 makes the rule invalid.
  broken.DaylightDate.wDay = 6;
  SetLastError(0);
  EXPECT_FALSE(SetTimeZoneInformation(&broken));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetTimeZoneInformation(&got), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN)) << "a refused zone was kept";
}

TEST_F(ClockTest, SetSystemTimeMovesOnlyTheProgramClock) {
  const std::time_t hostBefore = std::time(nullptr);
  SYSTEMTIME past = St(2010, 5, 6, 7, 8, 9);
  ASSERT_TRUE(SetSystemTime(&past));
  SYSTEMTIME now;
  GetSystemTime(&now);
  // The clock runs on in real mode, so only the date is compared, not the seconds.
  EXPECT_EQ(now.wYear, 2010);
  EXPECT_EQ(now.wMonth, 5);
  EXPECT_EQ(now.wDay, 6);
  EXPECT_GE(std::time(nullptr), hostBefore) << "the host clock moved";
  // 1600000000 is a moment in September 2020, so a host clock set to 2010 would fail here.
  EXPECT_GT(std::time(nullptr), 1600000000) << "the host clock moved";

  SYSTEMTIME invalid = St(2010, 2, 30);
  EXPECT_FALSE(SetSystemTime(&invalid));
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2010);
}

TEST_F(ClockTest, ManualModeFreezesTimeUntilAdvanced) {
  platform::clock::SetManual(true);
  platform::clock::SetUtc(St(2024, 6, 1, 12));
  const DWORD tick0 = GetTickCount();
  FILETIME ft0;
  GetSystemTimeAsFileTime(&ft0);
  Sleep(30);  // real time passes; the platform clock must not
  EXPECT_EQ(GetTickCount(), tick0);
  FILETIME ft1;
  GetSystemTimeAsFileTime(&ft1);
  EXPECT_EQ(Ticks(ft1), Ticks(ft0));

  platform::clock::AdvanceMs(1500);
  EXPECT_EQ(GetTickCount() - tick0, 1500u);
  GetSystemTimeAsFileTime(&ft1);
  // One millisecond is 10000 file-time ticks.
  EXPECT_EQ(Ticks(ft1) - Ticks(ft0), 1500ULL * 10000);

  SYSTEMTIME jump = St(2030, 1, 1);
  ASSERT_TRUE(SetSystemTime(&jump));
  EXPECT_EQ(GetTickCount() - tick0, 1500u) << "setting the date moved the tick count";

  // Back to real time: both run on from where they stood, by no more than
  // the real time that passed meanwhile.
  const auto realBefore = std::chrono::steady_clock::now();
  platform::clock::SetManual(false);
  const DWORD tick1 = GetTickCount();
  const auto realMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realBefore);
  EXPECT_GE(tick1 - tick0, 1500u);
  // tick1 is read inside the measured real span, which bounds its growth; the extra 1 covers the
  // fraction of a millisecond that the cast drops.
  EXPECT_LE(tick1 - tick0, 1500u + static_cast<DWORD>(realMs.count()) + 1);
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2030);
}

TEST_F(ClockTest, TickCountAndPerformanceCounterAdvanceInRealMode) {
  const DWORD t0 = GetTickCount();
  LARGE_INTEGER f, c0, c1;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  Sleep(20);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  // Whole-millisecond readings can make a 20 ms sleep look like 19.
  EXPECT_GE(GetTickCount() - t0, 19u);
  // Multiplying before dividing keeps the milliseconds; dividing first would leave 0 whole
  // seconds.
  EXPECT_GE((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 19);
}

}  // namespace
