/*
 * CBaroService_bench.cpp — the barometer service's costs beside SQLite's C
 * interface doing the same database work, in one process:
 *   Pass    one sampling pass (sensor read, calibration, the 1 s insert and
 *           every tenth pass the 10 s one), on the platform clock moved a
 *           second a pass; the peer inserts the same row with one prepared
 *           statement on a database of the same settings (rollback
 *           journal, full synchronous writes).
 *   Window  GetSamples of one day at 180 s per pixel from the 1 min table
 *           (1440 rows, every third kept): cold (each read refills the
 *           cache: two days alternate) and cached (the same day again);
 *           the peer selects the day's rows and reads them into records,
 *           and when cached keeps them for the same day asked again.
 * After the table each run is printed beside its peer with the ratio of
 * the times (ours / peer).
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaroDB.h"
#include "CBaroService.h"
#include "CControlCenter.h"
#include "PeerRatio.h"
#include "platform/Clock.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int64_t kT0 = 134247456000000000LL;  // 2026-06-01 00:00 UTC
constexpr int64_t kSecond = 10000000;
constexpr int64_t kDay = 86400 * kSecond;

struct Fixture {
  platform::testing::TempDeviceRoot device{"barobench-"};
  CBaroService* service = nullptr;
  sqlite3* raw = nullptr;
  sqlite3_stmt* insert = nullptr;

  Fixture() {
    device.Put("ResidentFlash/UserData/Config/.keep", "");
    device.Put("APP/.keep", "");
    device.Put("Drivers/BMT1.txt", "pressure=95000\n");
    platform::clock::SetManual(true);
    platform::clock::SetUtc(FILETIME{static_cast<DWORD>(kT0 & 0xFFFFFFFF), static_cast<DWORD>(kT0 >> 32)});
    CBaroService::SetFixSource([](GPSInfo& fix) {
      std::memset(&fix, 0, sizeof fix);
      fix.fixMode = 3;
      fix.longitude = 9.52;
      fix.latitude = 47.14;
      fix.altitude2 = 500;
      return true;
    });
    // Two days of the 1 min table for the windows.
    BaroDB_Acquire();
    sqlite3* db = nullptr;
    sqlite3_open(device.Host("APP/barometer.db").c_str(), &db);
    sqlite3_exec(db,
                 ("BEGIN; WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+60 FROM k WHERE i+60<172800) INSERT "
                  "INTO minbarometer(time,pressure,barometerheight,longitude,latitude,altitude) SELECT " +
                  std::to_string(kT0 - 2 * kDay) + "+i*" + std::to_string(kSecond) +
                  ",95000+i%700,500+i%13,9.52,47.14,0 FROM k; COMMIT;")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    BaroDB_Release();
    service = new CBaroService;
    service->Start(false);
    service->BeginSampling();

    sqlite3_open(device.Host("APP/peer.db").c_str(), &raw);
    sqlite3_exec(raw,
                 "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; CREATE TABLE IF NOT EXISTS barometer(id "
                 "INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER, pressure INTEGER, barometerheight REAL, "
                 "longitude REAL, latitude REAL, altitude REAL);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(raw,
                       "INSERT INTO barometer(time,pressure,barometerheight,longitude,latitude,altitude) VALUES "
                       "(?,?,?,?,?,?)",
                       -1, &insert, nullptr);
  }
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Ours_Pass(benchmark::State& state) {
  CBaroService& service = *Fix().service;
  for (auto _ : state) {
    platform::clock::AdvanceMs(1000);
    benchmark::DoNotOptimize(service.SamplePass());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Raw_Pass(benchmark::State& state) {
  Fixture& f = Fix();
  int64_t t = kT0;
  for (auto _ : state) {
    t += kSecond;
    sqlite3_reset(f.insert);
    sqlite3_bind_int64(f.insert, 1, t);
    sqlite3_bind_int(f.insert, 2, 95000);
    sqlite3_bind_double(f.insert, 3, 540.5);
    sqlite3_bind_double(f.insert, 4, 9.52);
    sqlite3_bind_double(f.insert, 5, 47.14);
    sqlite3_bind_double(f.insert, 6, 0);
    benchmark::DoNotOptimize(sqlite3_step(f.insert));
  }
  sqlite3_reset(f.insert);
  state.SetItemsProcessed(state.iterations());
}

void Window(benchmark::State& state, bool cold) {
  CBaroService& service = *Fix().service;
  std::vector<const tagBaroSample*> out;
  size_t rows = 0;
  int64_t from = kT0 - kDay;
  for (auto _ : state) {
    if (cold) from = from == kT0 - kDay ? kT0 - 2 * kDay + kSecond * 600 : kT0 - kDay;
    service.GetSamples(from, from + kDay, 180, out);
    rows += out.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void BM_Ours_WindowCold(benchmark::State& state) { Window(state, true); }
void BM_Ours_WindowCached(benchmark::State& state) { Window(state, false); }

struct PlainSample {
  int64_t time;
  int pressure;
  double height, longitude, latitude, altitude;
};

/* The peer's window: the rows of the day read into records; when cached,
 * the rows of the last range are kept and given again for the same range,
 * as the service keeps its last window. */
void RawWindow(benchmark::State& state, bool cold) {
  Fix();
  sqlite3* db = nullptr;
  sqlite3_open(Fix().device.Host("APP/barometer.db").c_str(), &db);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT time,pressure,barometerheight,longitude,latitude,altitude from minbarometer WHERE "
                     "time>=? and time<=? ORDER BY time",
                     -1, &q, nullptr);
  std::vector<PlainSample> rows;
  std::vector<const PlainSample*> out;  // handed out as the service hands out its samples
  int64_t from = kT0 - kDay, last = -1;
  for (auto _ : state) {
    if (cold) from = from == kT0 - kDay ? kT0 - 2 * kDay + kSecond * 600 : kT0 - kDay;
    if (from != last) {
      last = from;
      rows.clear();
      sqlite3_reset(q);
      sqlite3_bind_int64(q, 1, from);
      sqlite3_bind_int64(q, 2, from + kDay);
      while (sqlite3_step(q) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(q, 0), sqlite3_column_int(q, 1), sqlite3_column_double(q, 2),
                        sqlite3_column_double(q, 3), sqlite3_column_double(q, 4), sqlite3_column_double(q, 5)});
      }
    }
    out.clear();
    for (const PlainSample& r : rows) out.push_back(&r);
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

void BM_Raw_WindowCold(benchmark::State& state) { RawWindow(state, true); }
void BM_Raw_WindowCached(benchmark::State& state) { RawWindow(state, false); }

BENCHMARK(BM_Ours_Pass);
BENCHMARK(BM_Raw_Pass);
BENCHMARK(BM_Ours_WindowCold);
BENCHMARK(BM_Raw_WindowCold);
BENCHMARK(BM_Ours_WindowCached);
BENCHMARK(BM_Raw_WindowCached);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Raw_"}}); }
