/*
 * WaypointDatabase.h — the "User.data" of 10,000 waypoints that the waypoint
 * store and manager benchmarks share, and their peer's raw list query.
 */
#ifndef BENCH_WAYPOINTDATABASE_H
#define BENCH_WAYPOINTDATABASE_H

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CGisDataDB.h"
#include "platform/testing/TempDeviceRoot.h"

namespace waypointbench {
constexpr int kWaypoints = 10000;

// RawList reads these columns by position, 0 to 10, so a change of order here must be made there
// too. The text stops after the table name so that a caller can append its own clauses.
const char kColumns[] =
    "SELECT id,name,icon,latitude,longitude,elevation,note,time,distance,range,precision FROM wpt";

struct PlainRow {
  int id, icon, time, range;
  double latitude, longitude, elevation, distance, precision;
  std::string name, note;
};

// A device root with a filled "User.data", the store's connection on it and
// a raw connection on the same file.
struct WaypointDatabase {
  explicit WaypointDatabase(const char* prefix) : root(prefix) {
    std::filesystem::create_directories(root.Host("ResidentFlash/UserData"));
    // The store loads first because the insert below needs the wpt table, which nothing here
    // creates.
    if (CGisDataDB::LoadDB() != 0) std::abort();
    sqlite3_open((root.Host("ResidentFlash/UserData/User.data")).c_str(), &raw);
    std::mt19937 rng(10000);
    // One transaction for all rows; otherwise SQLite would commit each of the 10,000 inserts on
    // its own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO wpt(name,icon,latitude,longitude,elevation,note,time,distance,range,precision) "
        "VALUES(?,323,?,?,?,?,0,?,0,0)",
        -1, &insert, nullptr);
    for (int i = 0; i < kWaypoints; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Hut %05d", i);
      // SQLite must copy the name, as the buffer ends with each pass; the note is a literal and
      // can be bound as static.
      sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
      // Latitudes run from 47.0 to 47.099999, and the fixed seed repeats the same values on every
      // run.
      sqlite3_bind_double(insert, 2, 47.0 + (rng() % 100000) * 1e-6);
      sqlite3_bind_double(insert, 3, 9.5 + (rng() % 100000) * 1e-6);
      sqlite3_bind_double(insert, 4, 400.0 + rng() % 2000);
      sqlite3_bind_text(insert, 5, "marked on the ridge", -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 6, (rng() % 10000000) * 0.01);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      // A statement must be reset before it is stepped again; all six parameters are then bound
      // anew.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  // Both connections are let go here, before the root member is destroyed after this body.
  ~WaypointDatabase() {
    sqlite3_close(raw);
    CGisDataDB::ReleaseInstance();
  }
  platform::testing::TempDeviceRoot root;
  sqlite3* raw = nullptr;
};

// The peer's query: prepare, bind, read every row, finalise.
inline size_t RawList(sqlite3* raw, const std::string& sql, const std::string* pattern, int count, int start,
               std::vector<PlainRow>& out) {
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) std::abort();
  // With a pattern the parameters are 1 pattern, 2 start, 3 count; without one, 1 start and 2
  // count. The SQL must place its question marks in that order.
  int p = 1;
  if (pattern)
    sqlite3_bind_text(q, p++, pattern->c_str(), static_cast<int>(pattern->size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(q, p++, start);
  sqlite3_bind_int(q, p++, count);
  while (sqlite3_step(q) == SQLITE_ROW) {
    PlainRow r;
    r.id = sqlite3_column_int(q, 0);
    // The text is copied because SQLite's pointer lasts only until the next step. Name and note
    // must not be NULL, which holds for the rows inserted above.
    r.name = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    r.icon = sqlite3_column_int(q, 2);
    r.latitude = sqlite3_column_double(q, 3);
    r.longitude = sqlite3_column_double(q, 4);
    r.elevation = sqlite3_column_double(q, 5);
    r.note = reinterpret_cast<const char*>(sqlite3_column_text(q, 6));
    r.time = sqlite3_column_int(q, 7);
    r.distance = sqlite3_column_double(q, 8);
    r.range = static_cast<int>(sqlite3_column_double(q, 9));
    r.precision = sqlite3_column_double(q, 10);
    out.push_back(std::move(r));
  }
  sqlite3_finalize(q);
  // Rows are appended without clearing, so the result also counts what the vector held before the
  // call.
  return out.size();
}

}  // namespace waypointbench

#endif  // BENCH_WAYPOINTDATABASE_H
