/*
 * CGisDataDB.h — the one connection of the Navigation library to the user
 * database "User.data" in the user-data folder, which holds the waypoints
 * (table wpt, alarm points among them), the saved routes (route) and the
 * ordered membership of waypoints in routes (routePts); table ipt is kept
 * for points of interest (memo points).  The area records (CAreaDB) keep
 * their tables in the same file.
 *
 * Callers: the control centre's start-up opens the database (LoadDB); the
 * waypoint, route and alarm stores take the connection through Instance
 * and GetDB and run their statements on it.
 *
 * Invariants:
 *   1. The file uses SQLite's rollback journal (journal_mode DELETE,
 *      synchronous FULL): "User.data" is one file a user can copy off the
 *      card; a crash leaves the last committed state.
 *   2. A file is replaced only when SQLite reports it as no database or as
 *      corrupt, at open, in its quick check at open (a B-tree out of
 *      order answers without an error, but loses rows added to it) or
 *      while the tables are made.  The new file is made beside it
 *      ("User.data.recovering"), every row a page-by-page read of the
 *      damaged file recovers, in the user tables and the area records'
 *      tables, is copied into it with its id (not when a journal or log
 *      holding a change lay beside it; an empty or zero-filled one, which
 *      SQLite ignores, is no change), the damaged file is copied to
 *      "User.data.damaged-YYYYMMDD-hhmmss" (kept as found, with its journal
 *      and log), and only then the new file is renamed over it.  So a
 *      start-up cut short anywhere before that finds the damaged file
 *      again; one that cannot write the new file or the copy (a full card)
 *      leaves the damaged file as it was and reports it as not used.  The
 *      new file's id sequences go on above every id the damaged one's rows
 *      held or referenced (CUserDataSalvage).
 *      A file that is there but cannot be read as a regular file (a named
 *      pipe, a socket, a folder, a link, no access) is reported as not read
 *      and left alone.  Any other failure (no folder, permission, lock, I/O)
 *      leaves the file alone; the stores then run without a connection and
 *      give their failure values.
 *   3. The connection pointer is null exactly while no database is open.
 *   4. A store's add succeeds only when the added row is found again by
 *      its id before the change is committed (AddedRowFound); otherwise
 *      it is rolled back and the add fails.
 *
 * Text: FormatLikeExpr builds LIKE patterns for an ESCAPE character; the
 * stores bind it as a value, never paste it into SQL.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_CGISDATADB_H
#define NAVIGATION_CGISDATADB_H

#include <cstdint>
#include <initializer_list>
#include <string>

class CSqliteDB;

class CGisDataDB {
 public:
  CGisDataDB() = default;
  /* Closes the connection, whichever object is destroyed. */
  virtual ~CGisDataDB();

  /* The object, created on the first call, which then loads the database
   * and, when that fails, ReloadDB. */
  static CGisDataDB* Instance();
  /* Closes the connection and forgets the object (shutdown and tests). */
  static void ReleaseInstance();

  /* Opens "User.data" and makes its tables.  0 on success; −1 when a
   * connection is already open (nothing changes) or the file cannot be
   * opened; −2 when the tables cannot be made.  On failure no connection
   * stays open. */
  static int LoadDB();
  /* With no connection open: when the last load found the file damaged
   * (not a database, corrupt, failing its quick check), makes the new
   * file with the area records' tables and the rows a page-by-page read
   * recovers, keeps a copy of the damaged file and puts the new one in its
   * place (invariant 2), loads it, and reports the file as damaged with the
   * rows kept and not read by kind: kept aside with its rows put back
   * (KeptRowsCopied), or with an empty file made when none could be read
   * (KeptNewEmpty).  LoadDB's result; −1 when a connection is open, or
   * when the new file or the copy cannot be written (the damaged file then
   * stays as it was, reported NotUsed). */
  static int ReloadDB();
  /* Creates the four tables where missing.  0, or −2 when that fails. */
  static int InitDB();
  /* The connection, or null. */
  static CSqliteDB* GetDB();
  /* Whether the row of table (one of the user tables) with that row id is
   * found by its id: false in a table whose B-tree is damaged so that
   * the row just added lies where a lookup never goes. */
  static bool AddedRowFound(const wchar_t* table, int64_t id);

  /* Inside the caller's transaction on db, before a row of `table` (an
   * AUTOINCREMENT table) is inserted without an id: raises the table's id
   * sequence to its highest id and every id that a column of `refs`
   * ("routePts.wpt_id") holds, so the new row's id is above them all and a
   * row referring to an id whose row was lost never comes to name it.
   * Ids above kMaxStoredId are taken for damage and left out.  table and
   * refs are the stores' own names, never user text.  False when it could
   * not be written. */
  static bool RaiseIdSequence(CSqliteDB& db, const std::wstring& table,
                              std::initializer_list<const wchar_t*> refs);
  /* The highest id taken as held: the stores read ids as 32-bit integers,
   * and room is left for new rows above it. */
  static constexpr int64_t kMaxStoredId = 0x7FFFFFFF - 0x10000;

  /* "%", then text with the escape character put before every escape
   * character, '%' and '_', then "%": a LIKE pattern matching every text
   * that contains text. */
  static std::wstring FormatLikeExpr(const std::wstring& text, wchar_t escape);
  /* text between double quotes with inner double quotes doubled (an SQL
   * identifier). */
  static std::wstring FormatString(const std::wstring& text);

  /* The area records' tables of "User.data" (CAreaDB's, made here too
   * when a damaged file's rows are copied): areas and areaData in one
   * text, areaEnds in another (a file that cannot take it still serves
   * the first two). */
  static const wchar_t* const kAreaTables;
  static const wchar_t* const kAreaEndsTable;

  /* Device path of "User.data". */
  static std::wstring GetDBPath();
  /* Device path of the copy the last ReloadDB kept of the damaged file; empty when none. */
  static std::wstring GetDamagedPath();

 private:
  static int Fail(int result);

  static CGisDataDB* s_instance;
  static CSqliteDB* s_db;
  static int s_lastError;  // SQLite result code of the last failed load, 0 when none
  static std::wstring s_damagedPath;
};

#endif  // NAVIGATION_CGISDATADB_H
