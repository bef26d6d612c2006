/*
 * CAreaDB_bench.cpp — saving an area record of 50,000 points into
 * "User.data": the store's Save against the sqlite3 C API running the same
 * statements with the same bindings, on one database file, in one process.
 * Each run replaces the record: one transaction that deletes the rows of
 * the name and their sections, inserts the areas row, looks its id up and
 * inserts 25 sections of 2000 points (24,000-byte blobs), then commits
 * (journal_mode DELETE, synchronous FULL on both connections).  The peer
 * packs the same little-endian float blobs.  After the table the store's
 * run is printed beside the peer's with the ratio of the times per point
 * (store / peer; above 1 = slower).
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CAreaDB.h"
#include "CAreaPolygon.h"
#include "CControlCenter.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kPoints = 50000;
constexpr int kSection = 2000;

struct Fixture {
  Fixture() : root("areabench-") {
    root.Put("ResidentFlash/UserData/Config/.keep", "");
    db = CAreaDB::Instance();
    for (int i = 0; i < kPoints; ++i) {
      const double t = 2 * 3.14159265358979 * i / kPoints;
      CGeoPt pt;
      pt.SetGpsPos(47.1 + 0.01 * std::sin(t), 9.5 + 0.01 * std::cos(t), 450 + i % 100, false);
      polygon.AddPoint(pt, 1);
    }
    sqlite3_open(root.Host("ResidentFlash/UserData/User.data").c_str(), &raw);
    sqlite3_exec(raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  }
  platform::testing::TempDeviceRoot root;
  CAreaDB* db = nullptr;
  CAreaPolygon polygon;
  sqlite3* raw = nullptr;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Ours_Save(benchmark::State& state) {
  Fixture& f = Fix();
  for (auto _ : state) {
    if (!f.db->Save(L"20260101120000", &f.polygon)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}

bool Step(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void PutFloat(unsigned char* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

bool RawSave(sqlite3* db, const char* name, const CAreaPolygon& polygon) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *delData, *delAreas, *insArea, *lookup, *insData;
  sqlite3_prepare_v2(db,
                     "DELETE FROM areaData WHERE area_id=? OR area_id IN (SELECT id FROM areas WHERE name=?)",
                     -1, &delData, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM areas WHERE id=? OR name=?", -1, &delAreas, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO areas (name, length, area, areaUnit) VALUES(?,?,?,?)", -1, &insArea,
                     nullptr);
  sqlite3_prepare_v2(db, "SELECT id FROM areas WHERE id=?", -1, &lookup, nullptr);
  sqlite3_prepare_v2(db, "INSERT into areaData (area_id, sectionID, ptCount, pts) VALUES(?,?,?,?)", -1,
                     &insData, nullptr);
  sqlite3_bind_int(delData, 1, -1);
  sqlite3_bind_text(delData, 2, name, -1, SQLITE_TRANSIENT);
  bool ok = Step(delData);
  sqlite3_bind_int(delAreas, 1, -1);
  sqlite3_bind_text(delAreas, 2, name, -1, SQLITE_TRANSIENT);
  ok = ok && Step(delAreas);
  sqlite3_bind_text(insArea, 1, name, -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(insArea, 2, polygon.GetLength());
  sqlite3_bind_double(insArea, 3, polygon.GetArea());
  sqlite3_bind_int(insArea, 4, polygon.GetAreaUnit());
  ok = ok && Step(insArea);
  sqlite3_bind_int(lookup, 1, static_cast<int>(sqlite3_last_insert_rowid(db)));
  int id = -1;
  if (ok && sqlite3_step(lookup) == SQLITE_ROW) id = sqlite3_column_int(lookup, 0);
  ok = ok && id > 0;
  const std::vector<ST_AREA_POINT>& pts = polygon.GetPoints();
  const int total = static_cast<int>(pts.size());
  std::vector<unsigned char> blob(kSection * 12);
  for (int i = 0; ok && i * kSection < total; ++i) {
    const int count = total - i * kSection < kSection ? total - i * kSection : kSection;
    for (int k = 0; k < count; ++k) {
      const ST_AREA_POINT& p = pts[static_cast<size_t>(i * kSection + k)];
      PutFloat(&blob[k * 12], p.lon);
      PutFloat(&blob[k * 12 + 4], p.lat);
      PutFloat(&blob[k * 12 + 8], p.alt);
    }
    sqlite3_bind_int(insData, 1, id);
    sqlite3_bind_int(insData, 2, i);
    sqlite3_bind_int(insData, 3, count);
    sqlite3_bind_blob(insData, 4, blob.data(), count * 12, SQLITE_TRANSIENT);
    ok = Step(insData);
  }
  for (sqlite3_stmt* s : {delData, delAreas, insArea, lookup, insData}) sqlite3_finalize(s);
  sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

void BM_Raw_Save(benchmark::State& state) {
  Fixture& f = Fix();
  for (auto _ : state) {
    if (!RawSave(f.raw, "20260101120000", f.polygon)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}

BENCHMARK(BM_Ours_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Save)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Raw_"}}); }
