/*
 * CUserDataSalvage.h — copies the rows of a damaged "User.data" into the
 * new file made in its place: every row a page-by-page read of the damaged
 * file recovers, in every table the user's data lives in (waypoints,
 * routes, route points, memo points and the area records' three tables),
 * with its id and its values as stored.
 *
 * Callers: CGisDataDB::ReloadDB, into the new file made beside the damaged
 * one with its tables, before the new file takes the damaged one's place.
 *
 * How rows are found (DbPageReader reads the pages):
 *   1. Each table's B-tree is walked from the root the damaged schema names;
 *      a leaf that reads gives its rows, a page that does not read is a
 *      gap whose key range its parent tells.  A table never stops at its
 *      first bad page.
 *   2. Every other page that reads as a table leaf (the leaves below a
 *      damaged root or interior page, or all of them when the schema page
 *      itself is lost) is given to the table whose columns most of its rows
 *      fit, by number and type of values (more than half of them, and of
 *      tables that fit as many, the one whose records are whole); a page
 *      with no such table is left out.  A row of a page that fits none of
 *      its table's column sets, even loosely, is counted lost, not its
 *      page.  Freelist pages hold deleted rows and are not copied.
 *   3. Where two pages hold the same id of a table, the row reached from
 *      the table's own tree wins.
 *
 * Ids (invariant of the new file): the id sequence of every table that
 * takes new ids goes on above the highest id the rows read hold or refer
 * to: its rows, the ids route points and area sections refer to, the
 * damaged file's own id sequence, the rows of its freelist.  A key of an
 * interior page raises nothing (one damaged key would move the ids by
 * billions), and ids above kMaxId are taken for damage, never as a
 * sequence.  So an id whose row was lost is never given to a new row, and
 * a route point whose waypoint was lost stays lost instead of pointing at
 * the next waypoint marked.
 *
 * Counts: a table's rows "not read" are its cells that did not read
 * (repeated and overlapping pointers too), its rows that fit none of its
 * column sets or that the new file refused, and the ids of its lost
 * leaves' key ranges that no page gave, up to the highest id known.  Below
 * a lost interior page the leaves are found page by page, so an id none of
 * them gave was deleted before the damage unless a page no tree reaches
 * no longer reads: only then are such ids counted, at most as many as the
 * table's fullest leaf held for each such page.
 *
 * Failures: every row the new file takes is copied; one it refuses is
 * counted and the copy goes on, so what was copied is committed.  So is a
 * page the reader finds over its budget or fails to read (its cells
 * counted lost), or whose copy raises an exception (an allocation that
 * failed: the rows it had left counted lost); the copy goes on with the
 * next page.  An exception anywhere else (the file's header, the trees'
 * walk, the counts) ends the recovery as one that could not be committed
 * (unwritten), and the caller leaves the damaged file as it is.  Result
 * tells a copy that could not be committed (unwritten) apart from a file
 * that could not be read.
 *
 * Threads: the caller's (the GUI thread at start-up).
 */
#ifndef NAVIGATION_USERDATA_CUSERDATASALVAGE_H
#define NAVIGATION_USERDATA_CUSERDATASALVAGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CGisDataDB.h"

class CSqliteDB;

class CUserDataSalvage {
 public:
  /* The highest id taken from a damaged file as held (CGisDataDB's). */
  static constexpr int64_t kMaxId = CGisDataDB::kMaxStoredId;

  struct TableCount {
    std::wstring table;  // as named in the new file
    int kept = 0;        // rows copied
    int lost = 0;        // rows that could not be read or copied (see Counts)
  };
  struct Result {
    bool read = false;       // the damaged file was read and the copy committed
    bool unwritten = false;  // it was read, but the copy could not be committed
    std::vector<TableCount> tables;
  };

  /* Copies into `to`, whose tables must exist, the rows of the damaged file
   * at the device path `damaged`, in one transaction, and raises the id
   * sequences (see Ids).  The tables of `to` it fills: wpt, route,
   * routePts, ipt, areas, areaData, areaEnds (those `to` lacks are
   * skipped).  read is false, and nothing is copied, when the file cannot
   * be read or the copy cannot be committed (then unwritten is true). */
  static Result Run(CSqliteDB& to, const std::wstring& damaged);

  /* Called with the table's name and the row's id before each row is
   * copied, as the copy's own work (an exception it raises fails the copy
   * of that row's page); empty for none.  For tests of a copy that fails. */
  static void SetCopyHook(std::function<void(const std::string&, int64_t)> hook);
};

#endif  // NAVIGATION_USERDATA_CUSERDATASALVAGE_H
