// Tests of the time conversions, against the C library as outside reference.
#include "CTime64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace {

// 100 ns counts in one second; seconds * kUnits + kEpochDifference100ns is the expected count
// throughout these tests.
constexpr int64_t kUnits = 10000000;

// Does no range check, so impossible dates such as month 13 can be built on purpose. wDayOfWeek
// stays 0; a caller that needs the weekday sets it afterwards.
SYSTEMTIME Fields(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// Calendar fields of UTC seconds by the C library.
SYSTEMTIME GmFields(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm g;
  gmtime_r(&t, &g);
  // struct tm counts years from 1900 and months from 0, while SYSTEMTIME holds the plain year and
  // months from 1: tm_year 70, tm_mon 0 becomes 1970, 1.
  SYSTEMTIME st = Fields(g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec);
  st.wDayOfWeek = static_cast<WORD>(g.tm_wday);
  return st;
}

// Milliseconds are left out because the reference fields carry none; callers check them
// separately.
void ExpectSameFields(const SYSTEMTIME& a, const SYSTEMTIME& b, const char* legend) {
  EXPECT_EQ(a.wYear, b.wYear) << legend;
  EXPECT_EQ(a.wMonth, b.wMonth) << legend;
  EXPECT_EQ(a.wDay, b.wDay) << legend;
  EXPECT_EQ(a.wHour, b.wHour) << legend;
  EXPECT_EQ(a.wMinute, b.wMinute) << legend;
  EXPECT_EQ(a.wSecond, b.wSecond) << legend;
  EXPECT_EQ(a.wDayOfWeek, b.wDayOfWeek) << legend;
}

// UTC instants; the first group fits 32-bit time_t.
const struct Instant {
  const char* legend;
  int64_t seconds;
} kInstants[] = {
    {"epoch", 0},
    {"end of the first day", 86399},
    {"leap day 1972", 68169600},
    {"last second of 1999", 946684799},
    {"leap day 2000 (a 400-year leap)", 951782400},
    {"an ordinary afternoon, 2015-04-10 01:58:12", 1428631092},
    {"end of leap day 2016", 1456790399},
    {"last 32-bit second 2038-01-19 03:14:07", 2147483647},
    // Beyond the 32 bits the time_t helpers carry.
    {"2100-03-01, 2100 not leap", 4107542400},
    {"one second before the epoch", -1},
    {"1900-02-28", -2203977600},
    {"1601-01-01", -11644473600},
};

// Negative seconds count as not fitting, so the instants before 1970 skip the TimetToSystemTime
// check, as 2100 does.
bool Fits32(int64_t s) { return s >= 0 && s <= 2147483647; }

}  // namespace

TEST(CTime64, CountsAndFieldsAgreeWithTheCLibrary) {
  for (const Instant& in : kInstants) {
    const SYSTEMTIME ref = GmFields(in.seconds);
    const int64_t count = in.seconds * kUnits + kEpochDifference100ns;
    EXPECT_EQ(CTime64::SystemTimetoINT64Time(ref), count) << in.legend;
    SYSTEMTIME back = {};
    // The extra 1234567 counts must show up as 123 ms with the rest cut off, and must not disturb
    // the second. For the instant -1 the result stays at 23:59:59 in 1969, which a division
    // rounding toward zero would miss.
    CTime64::INT64TimeToSystemTime(count + 1234567, back);  // 123.4567 ms later
    ExpectSameFields(back, ref, in.legend);
    EXPECT_EQ(back.wMilliseconds, 123) << in.legend;

    // Starts nonzero so that the epoch case, whose expected value is 0, still proves that the call
    // wrote its output.
    time_t stored = 0x7777;
    // The return value carries the full signed seconds, but the output does not: for -1 the call
    // returns -1 and stores 4294967295.
    EXPECT_EQ(SystemTimeToTimet(ref, &stored), in.seconds) << in.legend;
    // The low 32 bits, upper word zero.
    EXPECT_EQ(static_cast<uint64_t>(stored), static_cast<uint64_t>(in.seconds) & 0xFFFFFFFFu) << in.legend;
    if (Fits32(in.seconds)) {
      SYSTEMTIME fromT = {};
      TimetToSystemTime(static_cast<time_t>(in.seconds), &fromT);
      ExpectSameFields(fromT, ref, in.legend);
      EXPECT_EQ(fromT.wMilliseconds, 0) << in.legend;
    }
  }
}

TEST(CTime64, TimetHelpersCarryOnlyThirtyTwoBits) {
  // 2100-03-01 comes back as the signed low 32 bits: 1963-...
  SYSTEMTIME st = {};
  TimetToSystemTime(static_cast<time_t>(4107542400LL), &st);
  // 4107542400 - 2^32 = -187424896, so the reference is the date that many seconds before the
  // epoch.
  ExpectSameFields(st, GmFields(static_cast<int32_t>(static_cast<uint32_t>(4107542400LL))), "wrapped");
  // Milliseconds are dropped; the documented samples.
  time_t t = 0;
  EXPECT_EQ(SystemTimeToTimet(Fields(1970, 1, 1, 0, 0, 0), &t), 0);
  EXPECT_EQ(SystemTimeToTimet(Fields(2015, 4, 10, 1, 58, 12, 999), &t), 1428631092);
  EXPECT_EQ(t, 1428631092);
  // Before 1970 too: toward the earlier second.
  const struct {
    SYSTEMTIME st;
    int64_t seconds;
  } before1970[] = {
      {Fields(1969, 12, 31, 23, 59, 59, 500), -1},
      {Fields(1969, 12, 31, 23, 59, 59, 0), -1},
      {Fields(1900, 2, 28, 0, 0, 0, 1), -2203977600},
      {Fields(1601, 1, 1, 0, 0, 0, 999), -11644473600},
  };
  // 23:59:59.500 on the last day of 1969 is -0.5 s and must give -1, where cutting toward zero
  // would give 0. The same second with 0 ms must also stay at -1, not slip to -2.
  for (const auto& c : before1970) {
    EXPECT_EQ(SystemTimeToTimet(c.st, &t), c.seconds) << c.st.wYear << " ms " << c.st.wMilliseconds;
  }
  // Fields that form no date are reported, not converted.
  t = 55;
  // -1 is also the valid result for 1969-12-31 23:59:59, so the return value alone does not prove
  // a failure; the output still holding 55 does.
  EXPECT_EQ(SystemTimeToTimet(Fields(2015, 13, 1, 0, 0, 0), &t), -1);
  EXPECT_EQ(SystemTimeToTimet(Fields(2015, 2, 29, 0, 0, 0), &t), -1);
  EXPECT_EQ(t, 55);
  // Day 0 is no date. This conversion reports it with 0, where SystemTimeToTimet returns -1.
  EXPECT_EQ(CTime64::SystemTimetoINT64Time(Fields(2015, 4, 0, 0, 0, 0)), 0);
  // Filled with nonzero fields first, so a zero year afterwards must have been written by the call
  // for the negative count.
  SYSTEMTIME zeroed = Fields(2000, 1, 1, 1, 1, 1);
  CTime64::INT64TimeToSystemTime(-5, zeroed);
  EXPECT_EQ(zeroed.wYear, 0);
}

TEST(CTime64, ArithmeticAndDistance) {
  const int64_t base = CTime64::SystemTimetoINT64Time(Fields(2015, 4, 10, 12, 0, 0));
  const struct {
    const char* legend;
    int seconds;
    // Picks the direction, 1 to add and 0 to subtract. The sign of seconds still counts, so -3600
    // with 0 moves an hour forward.
    int add;
    int64_t expected;
  } adds[] = {
      {"add", 90, 1, base + 90 * kUnits},
      {"subtract", 90, 0, base - 90 * kUnits},
      {"negative added moves back", -3600, 1, base - 3600 * kUnits},
      {"negative subtracted moves on", -3600, 0, base + 3600 * kUnits},
      {"a day, product beyond 32 bits", 86400, 1, base + 86400 * kUnits},
  };
  // Only the 90 s product, 900000000, fits a 32-bit int; an hour is already 36000000000 counts, so
  // AddSubTime has to multiply in 64 bits.
  for (const auto& a : adds) EXPECT_EQ(CTime64::AddSubTime(base, a.seconds, a.add), a.expected) << a.legend;

  // The distance is in whole seconds, cut rather than rounded, and does not depend on the order of
  // the arguments: 15000000 counts give 1 both ways, and 9999999 give 0.
  EXPECT_EQ(CTime64::GetTimeDistance(base, base + 15000000), 1);  // 1.5 s
  EXPECT_EQ(CTime64::GetTimeDistance(base + 15000000, base), 1);
  EXPECT_EQ(CTime64::GetTimeDistance(base, base + 9999999), 0);
  EXPECT_EQ(CTime64::GetTimeDistance(base, base), 0);
  EXPECT_EQ(CTime64::GetTimeDistance(0, INT64_MAX), INT32_MAX);  // clamped, never negative
  // The difference of these two is 2^64 - 1, which no int64_t holds, so a plain signed subtraction
  // would overflow before any clamp could act.
  EXPECT_EQ(CTime64::GetTimeDistance(INT64_MIN, INT64_MAX), INT32_MAX);
}

TEST(CTime64, TmRecordsCopyFieldsStraight) {
  const SYSTEMTIME in = [] {
    SYSTEMTIME s = Fields(2016, 2, 29, 23, 59, 58, 500);
    // Nonzero, so the tm_wday of 0 expected below shows that the weekday is not copied.
    s.wDayOfWeek = 1;
    return s;
  }();
  tm t;
  // The fill pattern exposes any checked field that the conversion leaves unwritten.
  std::memset(&t, 0x55, sizeof t);
  SystemTime2tm(&in, &t);
  // These records hold the full year and months from 1, unlike the C library's own use of tm.
  // Passing one to mktime or strftime unchanged would give a wrong date.
  EXPECT_EQ(t.tm_year, 2016);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_min, 59);
  EXPECT_EQ(t.tm_sec, 58);
  EXPECT_EQ(t.tm_wday, 0);
  EXPECT_EQ(t.tm_yday, 0);
  EXPECT_EQ(t.tm_isdst, 0);

  SYSTEMTIME out;
  std::memset(&out, 0x55, sizeof out);
  EXPECT_EQ(tm2SystemTime(&t, &out), &t);
  ExpectSameFields(out, Fields(2016, 2, 29, 23, 59, 58), "round trip");
  EXPECT_EQ(out.wMilliseconds, 0);

  time_t tt = 0;
  // The fields are read as UTC, with no zone applied. The 500 ms of the input were lost on the way
  // into tm, which has no field for them.
  EXPECT_EQ(tm2timet(&t, &tt), 1456790398);
  EXPECT_EQ(tt, 1456790398);
  EXPECT_EQ(CTime64::tmToINT64Time(t), 1456790398 * kUnits + kEpochDifference100ns);
}

namespace {

// A zone with daylight saving installed in the platform and, as the outside
// reference, the same rule as a POSIX TZ string in the C library.
struct Zone {
  const char* legend;
  const char* posix;
  // Minutes to add to local time to get UTC, so zones east of Greenwich are negative: UTC+1 is
  // -60. The POSIX string uses the same sign, in hours.
  LONG bias;
  int stdMonth, stdWeek, stdHour;  // daylight ends (daylight clock)
  int dstMonth, dstWeek, dstHour;  // daylight begins (standard clock)
};

const Zone kZones[] = {
    {"central Europe", "CET-1CEST,M3.5.0/2,M10.5.0/3", -60, 10, 5, 3, 3, 5, 2},
    {"south-east Australia", "AEST-10AEDT,M10.1.0/2,M4.1.0/3", -600, 4, 1, 3, 10, 1, 2},
};

class ZoneTest : public ::testing::Test {
 protected:
  // Gives the platform and the C library the same rule, so that either can be checked against the
  // other. wYear stays 0, which makes each switch date a yearly rule: wDay is then the week within
  // the month, 5 meaning the last, and wDayOfWeek 0 is Sunday.
  void Install(const Zone& z) {
    TIME_ZONE_INFORMATION tzi = {};
    tzi.Bias = z.bias;
    tzi.StandardDate.wMonth = static_cast<WORD>(z.stdMonth);
    tzi.StandardDate.wDay = static_cast<WORD>(z.stdWeek);
    tzi.StandardDate.wDayOfWeek = 0;
    tzi.StandardDate.wHour = static_cast<WORD>(z.stdHour);
    tzi.DaylightDate.wMonth = static_cast<WORD>(z.dstMonth);
    tzi.DaylightDate.wDay = static_cast<WORD>(z.dstWeek);
    tzi.DaylightDate.wDayOfWeek = 0;
    tzi.DaylightDate.wHour = static_cast<WORD>(z.dstHour);
    // Added to Bias during daylight time: -60 + -60 = -120, which is UTC+2 for central Europe.
    tzi.DaylightBias = -60;
    ASSERT_TRUE(SetTimeZoneInformation(&tzi));
    setenv("TZ", z.posix, 1);
    // localtime_r is not required to reread TZ by itself, so the new value is made current here.
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    m_hadTz = old != nullptr;
    // Copied, because the setenv in Install may invalidate the pointer from getenv.
    if (m_hadTz) m_oldTz = old;
  }
  void TearDown() override {
    platform::clock::Reset();
    if (m_hadTz) {
      setenv("TZ", m_oldTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Keeps an unset TZ apart from an empty one, so that TearDown restores exactly what was there.
  bool m_hadTz = false;
  std::string m_oldTz;
};

// UTC instants in both seasons and around the switches of both zones.
const int64_t kZoneInstants[] = {
    0,           86399,      951782400,  1428631092, 1456790399, 2147483647,
    1427590799,  1427590800,  // 2015-03-29 00:59:59 / 01:00:00 UTC: Europe springs forward
    1445734799,  1445734800,  // 2015-10-25 00:59:59 / 01:00:00 UTC: Europe falls back
    1428163199,  1428163200,  // 2015-04-04 15:59:59 / 16:00:00 UTC: Australia falls back
    1443887999,  1443888000,  // 2015-10-03 15:59:59 / 16:00:00 UTC: Australia springs forward
    1719792000,  1735689599,  // mid-2024, end of 2024
};

}  // namespace

TEST_F(ZoneTest, LocalConversionsFollowTheRulesOfTheDate) {
  for (const Zone& z : kZones) {
    Install(z);
    for (int64_t s : kZoneInstants) {
      const time_t t = static_cast<time_t>(s);
      struct tm ref;
      localtime_r(&t, &ref);
      const std::string legend = std::string(z.legend) + " at " + std::to_string(s);

      const tm* local = Tmt2Localtm(&t);
      EXPECT_EQ(local->tm_year, ref.tm_year + 1900) << legend;
      EXPECT_EQ(local->tm_mon, ref.tm_mon + 1) << legend;
      EXPECT_EQ(local->tm_mday, ref.tm_mday) << legend;
      EXPECT_EQ(local->tm_hour, ref.tm_hour) << legend;
      EXPECT_EQ(local->tm_min, ref.tm_min) << legend;
      EXPECT_EQ(local->tm_sec, ref.tm_sec) << legend;
      // The weekday is filled in here, unlike in SystemTime2tm, while tm_yday and tm_isdst stay 0
      // even in summer.
      EXPECT_EQ(local->tm_wday, ref.tm_wday) << legend;
      EXPECT_EQ(local->tm_yday, 0) << legend;
      EXPECT_EQ(local->tm_isdst, 0) << legend;

      const int64_t utc = s * kUnits + kEpochDifference100ns;
      // tm_gmtoff is the offset east of UTC in seconds with daylight saving included, for example
      // 7200 in a central European summer.
      const int64_t expectedLocal = (s + ref.tm_gmtoff) * kUnits + kEpochDifference100ns;
      EXPECT_EQ(CTime64::SystemTimeToLocalTime(utc), expectedLocal) << legend;
      // Away from a switch a local time occurs once and converts back exactly.
      struct tm before;
      struct tm after;
      const time_t hourEarlier = t - 3600;
      const time_t hourLater = t + 3600;
      localtime_r(&hourEarlier, &before);
      localtime_r(&hourLater, &after);
      // When clocks fall back, an hour of local time occurs twice and names two UTC instants. At
      // 1445734800 Europe's offset is 3600 but was 7200 an hour earlier, so that instant is
      // skipped.
      if (before.tm_gmtoff == ref.tm_gmtoff && after.tm_gmtoff == ref.tm_gmtoff) {
        EXPECT_EQ(CTime64::LocalTimeToSystemTime(expectedLocal), utc) << legend;
      }
    }
  }
}

TEST_F(ZoneTest, ClockReadersUseThePlatformClock) {
  Install(kZones[0]);
  // The exact comparisons below need a clock that does not run on between calls.
  platform::clock::SetManual(true);
  platform::clock::SetUtc(Fields(2015, 7, 1, 10, 20, 30, 250));  // CEST: UTC+2
  const int64_t utcSeconds = 1435746030;
  EXPECT_EQ(CTime64::GetSysTime64(), utcSeconds * kUnits + 2500000 + kEpochDifference100ns);
  EXPECT_EQ(CTime64::GetLocalTime64(), (utcSeconds + 7200) * kUnits + 2500000 + kEpochDifference100ns);
  time_t t = 0;
  EXPECT_EQ(GetTime_t(&t), utcSeconds + 7200);  // local seconds, not UTC
  EXPECT_EQ(t, utcSeconds + 7200);
  tm now;
  GetTime(&now);
  EXPECT_EQ(now.tm_year, 2015);
  EXPECT_EQ(now.tm_mon, 7);
  EXPECT_EQ(now.tm_mday, 1);
  EXPECT_EQ(now.tm_hour, 12);
  EXPECT_EQ(now.tm_min, 20);
  EXPECT_EQ(now.tm_sec, 30);
  // 1 July 2015 was a Wednesday, so 0 means that GetTime leaves the weekday unset.
  EXPECT_EQ(now.tm_wday, 0);
}

TEST(CTime64, Tmt2LocaltmKeepsOneRecordPerThread) {
  // Two threads convert different instants over and over; each must always
  // read back its own result.
  auto worker = [](time_t value, int expectedYear, int* mismatches) {
    for (int i = 0; i < 20000; ++i) {
      const tm* r = Tmt2Localtm(&value);
      // With one record shared by both threads, the other could overwrite it between the call and
      // this read; the many rounds make that likely to show.
      if (r->tm_year != expectedYear) ++*mismatches;
    }
  };
  // Each thread has its own counter, read only after join, so no atomic is needed.
  int mismatchesA = 0;
  int mismatchesB = 0;
  // Years far enough apart that no zone offset moves them.
  std::thread a(worker, static_cast<time_t>(951782400), 2000, &mismatchesA);
  std::thread b(worker, static_cast<time_t>(2147483647), 2038, &mismatchesB);
  a.join();
  b.join();
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
  // Out-of-range values give a zeroed record, never a crash.
  const time_t huge = static_cast<time_t>(INT64_MAX);
  EXPECT_EQ(Tmt2Localtm(&huge)->tm_year, 0);
}
