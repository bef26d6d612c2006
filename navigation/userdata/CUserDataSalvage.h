/*
 * CUserDataSalvage.h — copies the rows of a damaged "User.data" into the
 * new file made in its place: every row a page-by-page read of the damaged
 * file recovers, in every table the user's data lives in (waypoints,
 * routes, route points, memo points and the area records' three tables),
 * with its id and its values as stored.
 *
 * Callers: CGisDataDB::ReloadDB, once the damaged file is set aside and the
 * new one made with its tables.
 *
 * How rows are found (DbPageReader reads the pages):
 *   1. Each table's B-tree is walked from the root the damaged schema names;
 *      a leaf that reads gives its rows, a page that does not read is a
 *      gap whose key range its parent tells.  A table never stops at its
 *      first bad page.
 *   2. Every other page that reads as a table leaf (the leaves below a
 *      damaged root or interior page, or all of them when the schema page
 *      itself is lost) is given to the one table whose columns its rows
 *      fit, by number and type of values; a page that fits none or several
 *      is left out.  Freelist pages hold deleted rows and are not copied.
 *   3. Where two pages hold the same id of a table, the row reached from
 *      the table's own tree wins.
 *
 * Ids (invariant of the new file): the id sequence of every table that
 * takes new ids goes on above the highest id the damaged file held or
 * referenced anywhere: its rows and the keys of its interior pages, the
 * ids route points and area sections refer to, the damaged file's own id
 * sequence, the rows of its freelist.  Ids above kMaxId are taken for
 * damage, never as a sequence.  So an id whose row was lost is never given
 * to a new row, and a route point whose waypoint was lost stays lost
 * instead of pointing at the next waypoint marked.
 *
 * Counts: a table's rows "not read" are those of its cells that did not
 * read, those that the new file refused, and the ids of its lost pages'
 * key ranges that no page gave (up to the highest id known: an id the file
 * deleted before the damage counts too, and ids beyond the last one known
 * are not counted).
 *
 * Threads: the caller's (the GUI thread at start-up).
 */
#ifndef NAVIGATION_USERDATA_CUSERDATASALVAGE_H
#define NAVIGATION_USERDATA_CUSERDATASALVAGE_H

#include <cstdint>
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
    bool read = false;  // the damaged file was read and the copy committed
    std::vector<TableCount> tables;
  };

  /* Copies into `to`, whose tables must exist, the rows of the damaged file
   * at the device path `damaged`, in one transaction, and raises the id
   * sequences (see Ids).  The tables of `to` it fills: wpt, route,
   * routePts, ipt, areas, areaData, areaEnds (those `to` lacks are
   * skipped).  read is false, and nothing is copied, when the file cannot
   * be read or the copy cannot be committed. */
  static Result Run(CSqliteDB& to, const std::wstring& damaged);
};

#endif  // NAVIGATION_USERDATA_CUSERDATASALVAGE_H
