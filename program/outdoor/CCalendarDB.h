/*
 * CCalendarDB.h — the schedule entries in "calendar.db" in the program's
 * folder: one table, one shared connection for the month grid, the day's
 * schedule list and the reminder service (CCalendarReminder.h).
 *
 * Times: both time columns hold the local date and time of a SYSTEMTIME as
 * a CTime64 count (100 ns since 1601-01-01, no zone shift).  An entry has
 * no row id in memory: a stored row is found again by its content (the
 * rows of its calendar time in SQLite's order, the first whose alarm time,
 * title, comment and alarm type all match).
 *
 * Texts and times are bound parameters, so a quote, a statement keyword or
 * a long text never breaks or changes a statement; an empty comment is
 * stored as '' (never NULL).
 *
 * Results: Insert, Update and Delete return nonzero only when their
 * statement succeeded, so a caller can tell the user about an entry that
 * was not saved.
 *
 * Threads: the GUI thread and the reminder thread; one mutex around every
 * operation (and around Acquire/Release), so two never overlap on the one
 * connection.
 */
#ifndef PROGRAM_OUTDOOR_CCALENDARDB_H
#define PROGRAM_OUTDOOR_CCALENDARDB_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

/* One schedule entry; a heap object owned by the list holding it. */
struct tagScheduleEntry {
  SYSTEMTIME calendarTime;
  SYSTEMTIME alarmTime;
  std::wstring title;
  std::wstring comment;
  int32_t alarmType;  // 0 on time, 1 5 min, 2 30 min, 3 1 h, 4 1 day, 5 1 week before
};

using ScheduleList = std::vector<tagScheduleEntry*>;

/* Frees every entry of a list and clears it. */
void FreeScheduleList(ScheduleList& list);

class CCalendarDB {
 public:
  /* The shared store; the first call opens the database.  Each call must be
   * matched by a Release. */
  static CCalendarDB* Acquire();
  /* The last Release closes the database and deletes the store. */
  static void Release();

  /* Opens the file and creates the table when missing; 0 when a database
   * is open already, when it cannot be opened (the store stays closed) or
   * when the table statement failed (the store stays open). */
  int Open();
  void Close();
  bool IsOpen() const;

  /* Each nonzero on success; 0 when closed or the statement failed. */
  [[nodiscard]] int Insert(const tagScheduleEntry& entry);
  /* Rewrites the row matching oldEntry with newEntry's values; 0 when no
   * row matches. */
  [[nodiscard]] int Update(const tagScheduleEntry& oldEntry, const tagScheduleEntry& newEntry);
  /* Deletes the row matching entry; 0 when none matches. */
  [[nodiscard]] int Delete(const tagScheduleEntry& entry);
  /* Fills list with the entries whose time (alarm time in mode 2, else
   * calendar time) lies in [from, to], sorted by it; 1 when the query ran.
   * A closed store leaves the list as it was (sorted) and returns 0. */
  int Select(const SYSTEMTIME& from, const SYSTEMTIME& to, ScheduleList& list, int mode);
  /* Ascending by alarm time in mode 2, else by calendar time; 0 for an
   * empty list. */
  static int Sort(ScheduleList& list, int mode);

  /* Device path of the database. */
  static std::wstring Path();

 private:
  CCalendarDB() = default;
  int SelectLocked(int64_t from, int64_t to, ScheduleList& list, int mode);
  int FindRow(const tagScheduleEntry& entry, int64_t& id);
};

#endif  // PROGRAM_OUTDOOR_CCALENDARDB_H
