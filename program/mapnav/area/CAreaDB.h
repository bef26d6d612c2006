/*
 * CAreaDB.h — the area records in the user database "User.data": one row
 * of table areas per record, its points in table areaData in sections of
 * up to 2000 points.
 *
 * Callers: the area menu makes the store (Instance) each time it opens and
 * releases it when it closes; the saved-records screen lists and deletes;
 * the area map loads and saves through CAreaStore::RunWorker; the card
 * exchange loads from it.
 *
 * Tables (made where missing; a file whose areas table predates timeCol
 * gains timeCol, girth, price and bsloped on open):
 *
 *   areas    id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
 *            timeCol DATATIME NOT NULL default 0, length FLOAT NOT NULL,
 *            area FLOAT NOT NULL, girth FLOAT NOT NULL default 0,
 *            price FLOAT NOT NULL default 0, bsloped BIT NOT NULL default 0,
 *            areaUnit INT NOT NULL
 *   areaData area_id INTEGER NOT NULL, sectionID INTEGER NOT NULL,
 *            ptCount INTEGER NOT NULL, pts BLOB NOT NULL
 *   areaEnds area_id INTEGER PRIMARY KEY, firstLon FLOAT NOT NULL,
 *            firstLat FLOAT NOT NULL, lastLon FLOAT NOT NULL,
 *            lastLat FLOAT NOT NULL
 *
 * A section blob is ptCount points of 12 bytes, little-endian IEEE floats
 * longitude, latitude (degrees), altitude (metres); sections are numbered
 * 0, 1, … in point order, every one but the last holds 2000 points.
 * Lengths in metres, areas in square metres, areaUnit an enUnitArea.
 * areaEnds keeps a record's first and last positions as measured (degrees,
 * double precision), which its float points move by up to 0.85 m beyond
 * ±128° of longitude: a reopened record is continued from them
 * (CAreaPolygon::KeepSavedEnds).  A record without a row (one another
 * program wrote, or a file that could not take the table) is continued
 * from its float points; readers that know only the first two tables are
 * not disturbed by it.
 *
 * Invariants:
 *   1. Every value reaches SQL as a bound parameter: names are any text.
 *   2. A save is one transaction: every row of that name, its sections and
 *      its ends are replaced by the new record, or nothing changes.  Names are unique
 *      in the table after any save.
 *   3. A load takes only sections of 1 to 2000 points whose blob holds
 *      exactly ptCount × 12 bytes, at most 50 000 points in all; anything
 *      else fails the load and empties the polygon.
 *   4. A new record's id is above every id the file keeps, remembers or
 *      that a section or end row refers to: rows left by a record lost in
 *      a damaged file's recovery never join a new record.
 *   5. The name cache maps names to ids of rows that exist: it is filled by
 *      List and successful saves, emptied by DeleteAll, List and release.
 *
 * Failures: without a connection (the file could not be opened or its
 * tables made) every operation fails (loads and saves with progress 1.0).
 *
 * Threads: Load and Save run on the store's worker while the GUI thread
 * waits; the other operations on the GUI thread.  The connection is used by
 * one thread at a time.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREADB_H
#define PROGRAM_MAPNAV_AREA_CAREADB_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CAreaStore.h"
#include "ConfigEnums.h"

class CSqliteDB;

struct ST_AREA_INFO {
  int id;
  enUnitArea unit;
};

class CAreaDB : public CAreaStore {
 public:
  /* Points per section. */
  static constexpr int kSectionPoints = 2000;

  /* The store, made on first use (opening "<user data>\User.data"). */
  static CAreaDB* Instance();
  /* Destroys the store; the next Instance opens the database again. */
  static void ReleaseInstance();

  CAreaDB();
  ~CAreaDB() override;

  /* Drops any connection and opens the database at a device path, making
   * its tables.  0 on success; −1 (no connection) when the file cannot be
   * opened or the tables cannot be made. */
  int Open(const wchar_t* path);
  bool IsOpen() const { return m_db != nullptr; }

  /* Number of records; 0 on failure. */
  int Count() override;
  /* Names newest first; refills the cache.  1 when the query ran. */
  int List(std::vector<std::wstring>& names) override;
  /* Loads a cached name; see invariant 3. */
  int Load(const wchar_t* name, CAreaPolygon* polygon) override;
  /* Invariant 2; the polygon needs at least one point. */
  [[nodiscard]] int Save(const wchar_t* name, CAreaPolygon* polygon) override;
  /* Deletes a cached name's record; 0 when the name is not cached. */
  [[nodiscard]] int Delete(const wchar_t* name) override;
  [[nodiscard]] int DeleteAll() override;

 private:
  int CreateTables();
  void Close();

  static CAreaDB* s_instance;
  std::unique_ptr<CSqliteDB> m_db;
  std::map<std::wstring, ST_AREA_INFO> m_cache;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREADB_H
