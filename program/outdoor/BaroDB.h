/*
 * BaroDB.h — the barometer's history database "barometer.db" in the
 * program's folder and the pressure-to-altitude conversion.
 *
 * Four tables of one layout hold the samples at 1 s, 10 s, 1 min and
 * 10 min (barometer, tenbarometer, minbarometer, tenminbarometer); times
 * are UTC in the database and local in memory, both 100-ns units since
 * 1601.  The file keeps SQLite's rollback journal ("barometer.db-journal")
 * with full synchronous writes, so a killed program leaves the history
 * whole.  Inserts may gather in a batch (one transaction) until
 * BaroDB_Commit or the close: the connection reads them at once, the file
 * has them from the commit on, and a kill loses only the uncommitted ones.
 * Every value in a statement is bound.
 *
 * One connection for the process, counted by BaroDB_Acquire/Release.
 * Recovery: a database that does not open, or, after a failed insert (the
 * setting Barometer/barometerdberror), fails SQLite's quick_check, is moved
 * aside as "barometer.db.bad" (its journal with it) and made anew; a sound
 * one is kept.  A write that does not reach the file (an insert or clear
 * outside a batch, a commit) and a database that cannot be made are
 * reported as a failed save (SaveReports.h), once until a write works.
 *
 * Threads: the open connection is used under the barometer service's lock
 * (the sampling thread and the GUI thread's window reads); Acquire and
 * Release take a lock of their own.
 */
#ifndef PROGRAM_OUTDOOR_BARODB_H
#define PROGRAM_OUTDOOR_BARODB_H

#include <cstdint>
#include <memory>
#include <vector>

/* One barometer sample. */
struct tagBaroSample {
  int64_t time;           // 100 ns since 1601; local in memory, UTC stored
  int32_t pressure;       // Pa as read
  float barometerHeight;  // altitude from pressure plus the offset, m
  double longitude;       // degrees, 0 without a position
  double latitude;
  float altitude;  // stored as 0 by the sampling thread
};

using BaroCache = std::vector<std::unique_ptr<tagBaroSample>>;

/* The reference handle: mirrors Barometer/barometerdberror. */
struct BaroDBRef {
  int insertError;
};

/* The table of a time step (1, 10, 60, 600; others name the 1 s table). */
const wchar_t* BaroDB_TableName(int step);
/* Opens the database and makes the tables; 1 when all succeeded, 0 when
 * already open or it failed (closed then). */
int BaroDB_Open();
void BaroDB_Close();
bool BaroDB_IsOpen();
/* Moves the file and its journal aside as "barometer.db.bad" and opens a
 * new one. */
int BaroDB_Recreate();
BaroDBRef* BaroDB_Acquire();
void BaroDB_Release();
/* Inserts the sample (UTC time) into the step's table (in the batch when
 * one is open, else a synced write of its own); for step 600 trims with
 * count 600 afterwards.  1 on success; the error flag follows. */
int BaroDB_Insert(const tagBaroSample& sample, int step);
/* Opens a batch, unless one is open: the statements up to BaroDB_Commit
 * reach the file together. */
void BaroDB_Batch();
/* Writes the batch to the file in one synced commit; 1 on success or
 * without a batch, 0 (the batch dropped, the error flag set) when the
 * commit failed. */
int BaroDB_Commit();
/* Last id − first id of the table; 0 when closed or empty. */
int BaroDB_IdSpan(const wchar_t* table);
/* Keeps the 1 s table below 100 000 ids and the others to its time range;
 * 1 when something was deleted. */
int BaroDB_Trim(int count);
/* Empties the four tables; 1 on success or when closed. */
int BaroDB_Clear();
/* Samples of [from, to) (local times) of the step's table appended to
 * cache, gaps of the 1 s table filled; 1 when the query ran. */
int BaroDB_Select(int64_t from, int64_t to, int step, BaroCache& cache);
/* The 1 s table's window (UTC times) read near its ids once the table
 * spans 10 000 ids; 0 when it does not. */
int BaroDB_SelectWindow(int64_t from, int64_t to, BaroCache& cache);
/* The database's device path. */
const wchar_t* BaroDB_Path();

/* Altitude in metres of a pressure in Pa (0 outside 300-1200 hPa). */
double PressureToAltitude(float pascals);

#endif  // PROGRAM_OUTDOOR_BARODB_H
