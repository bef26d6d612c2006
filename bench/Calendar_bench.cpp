/*
 * Calendar_bench.cpp — the calendar's costs beside a plain peer doing the
 * same work, in one process:
 *   Month   CLunarCalendar::SetMonth of one solar month (31 lunar dates),
 *           for every month of 1990-2029 in turn; the peer walks the same
 *           year table by day counts (years, then months, once for the
 *           1st) and counts the days on.
 *   Select  CCalendarDB::Select of one month (mode 1) from a store of
 *           10,000 entries; the peer prepares and runs the same query
 *           through SQLite's C interface on every call, as the store does,
 *           and builds the same entries, sorted.
 * After the table each run is printed beside its peer with the ratio of
 * the times (ours / peer).
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CCalendarDB.h"
#include "CLunarCalendar.h"
#include "CTime64.h"
#include "PeerRatio.h"
#include "platform/Cp936.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// ---- Month ----------------------------------------------------------------

struct PeerDay {
  int year, month, day, leap;
};

// The peer: days after 1900-01-31 walked through the table's year and month
// lengths, then day by day.
void PeerMonth(int y, int m, PeerDay (&out)[31]) {
  long n = DaysSince1900(y, m, 1) - 30;
  int ly = 1900;
  while (n >= LunarYearDays(ly)) n -= LunarYearDays(ly++);
  const int leapAfter = LunarLeapMonth(ly);
  int lm = 1, leap = 0;
  for (;;) {
    const int len = LunarMonthDays(ly, lm, leap);
    if (n < len) break;
    n -= len;
    if (!leap && lm == leapAfter) {
      leap = 1;
    } else {
      leap = 0;
      ++lm;
    }
  }
  int ld = static_cast<int>(n) + 1;
  const int days = SolarMonthDays(y, m);
  for (int d = 0; d < days; ++d) {
    out[d] = PeerDay{ly, lm, ld, leap};
    if (++ld > LunarMonthDays(ly, lm, leap)) {
      ld = 1;
      if (!leap && lm == LunarLeapMonth(ly)) {
        leap = 1;
      } else {
        leap = 0;
        if (++lm > 12) lm = 1, ++ly;
      }
    }
  }
}

void BM_Ours_Month(benchmark::State& state) {
  CLunarCalendar cal;
  int i = 0;
  for (auto _ : state) {
    cal.SetMonth(1990 + i / 12 % 40, 1 + i % 12);
    benchmark::DoNotOptimize(cal.GetMonth()->day[30].lunarDay);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Peer_Month(benchmark::State& state) {
  PeerDay days[31];
  int i = 0;
  for (auto _ : state) {
    PeerMonth(1990 + i / 12 % 40, 1 + i % 12, days);
    benchmark::DoNotOptimize(days[30].day);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- Select ---------------------------------------------------------------

SYSTEMTIME At(int y, int mo, int d, int h, int mi) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  return t;
}

struct Store {
  platform::testing::TempDeviceRoot device{"calbench-"};
  CCalendarDB* db = nullptr;
  sqlite3* raw = nullptr;

  Store() {
    device.Put("APP/.keep", "");
    db = CCalendarDB::Acquire();
    // 10,000 entries over about two years, written in one transaction.
    sqlite3_open(device.Host("APP/calendar.db").c_str(), &raw);
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        raw, "INSERT INTO calendar(calendartime,title,alarmtime,comment,alarmtype) VALUES (?,?,?,?,?)", -1,
        &insert, nullptr);
    for (int i = 0; i < 10000; ++i) {
      const SYSTEMTIME t = At(2025 + i / 5000, 1 + i / 420 % 12, 1 + i % 28, i % 24, i % 60);
      const int64_t c = CTime64::SystemTimetoINT64Time(t);
      const std::string title = "Entry " + std::to_string(i);
      sqlite3_bind_int64(insert, 1, c);
      sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, c - 3000000000LL);
      sqlite3_bind_text(insert, 4, "", -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 5, 2);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Store() {
    sqlite3_close(raw);
    CCalendarDB::Release();
  }
};

std::wstring Wide(const unsigned char* utf8) {
  return platform::Utf8ToWide(utf8 ? reinterpret_cast<const char*>(utf8) : "");
}

void BM_Ours_Select(benchmark::State& state) {
  Store store;
  ScheduleList list;
  for (auto _ : state) {
    store.db->Select(At(2025, 6, 1, 0, 0), At(2025, 6, 30, 23, 59), list, 1);
    benchmark::DoNotOptimize(list.size());
  }
  FreeScheduleList(list);
  state.SetItemsProcessed(state.iterations());
}

void BM_Peer_Select(benchmark::State& state) {
  Store store;
  ScheduleList list;
  const int64_t from = CTime64::SystemTimetoINT64Time(At(2025, 6, 1, 0, 0));
  const int64_t to = CTime64::SystemTimetoINT64Time(At(2025, 6, 30, 23, 59));
  for (auto _ : state) {
    FreeScheduleList(list);
    // Prepared on every call, as the store's query is.
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(
        store.raw,
        "SELECT id,calendartime,title,alarmtime,comment,alarmtype from calendar ORDER BY calendartime", -1, &q,
        nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
      const int64_t c = sqlite3_column_int64(q, 1);
      if (c < from || c > to) continue;
      auto* e = new tagScheduleEntry();
      CTime64::INT64TimeToSystemTime(c, e->calendarTime);
      CTime64::INT64TimeToSystemTime(sqlite3_column_int64(q, 3), e->alarmTime);
      e->title = Wide(sqlite3_column_text(q, 2));
      e->comment = Wide(sqlite3_column_text(q, 4));
      e->alarmType = sqlite3_column_int(q, 5);
      list.push_back(e);
    }
    sqlite3_finalize(q);
    std::stable_sort(list.begin(), list.end(), [](const tagScheduleEntry* a, const tagScheduleEntry* b) {
      return CTime64::SystemTimetoINT64Time(a->calendarTime) <
             CTime64::SystemTimetoINT64Time(b->calendarTime);
    });
    benchmark::DoNotOptimize(list.size());
  }
  FreeScheduleList(list);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Ours_Month);
BENCHMARK(BM_Peer_Month);
BENCHMARK(BM_Ours_Select);
BENCHMARK(BM_Peer_Select);

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Peer_"}}); }
