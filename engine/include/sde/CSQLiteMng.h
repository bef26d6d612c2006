/*
 * CSQLiteMng.h — SQL statements on an SQLite database built from table and
 * column names: open and close, create, drop, rename and extend tables,
 * insert, delete and update rows, vacuum, transactions and a query that
 * collects every value.  Exported by the engine for clients that want a
 * small database without linking SQLite; the system's own databases use
 * the platform's SQLite access library instead.
 *
 * Safety: every value is bound as a statement parameter, never pasted into
 * SQL; every table and column name must be an identifier SQLite accepts
 * unquoted (a letter, '_' or a byte >= 0x80, then letters, digits, '_',
 * '$' or bytes >= 0x80) and is then double-quoted, so keywords work as names
 * and nothing else does.  A name that fails the check makes the operation
 * return 1 without touching the database.  Double-quoted strings are never
 * taken as text literals on connections opened by DBOpen.
 *
 * Values in WHERE clauses (TBDelete, TBUpdate, DBQuery) are compared as
 * their text says: a whole decimal integer or real number is bound as a
 * number, anything else as text.
 *
 * Results: 0 on success; the SQLite result code of the preparation or of
 * the one step; 1 when the database handle or a required argument is
 * missing, a name is not accepted or a column type is not 1..4.  A
 * statement that yields a row returns SQLITE_ROW (100).
 *
 * Encodings: names, values and paths are multi-byte (code page 936), passed
 * to SQLite byte for byte; DBOpen's path is a device path.
 * Statements: the insert, delete, update and query statements are prepared
 * once per connection and statement text and reused with fresh bindings (a
 * thread keeps the one it ran last for its next operation); DBClose
 * finalizes them (whichever manager object or thread made them) before it
 * closes the connection.
 * Threads: the class has no state of its own; the kept statements are shared
 * under a lock, each used by one operation at a time.  One connection is used
 * by one thread at a time.
 */
#ifndef SDE_CSQLITEMNG_H
#define SDE_CSQLITEMNG_H

#include "sde/CSQLiteLine.h"
#include "sde/CSQLiteQueryRst.h"
#include "sde/EngineHeap.h"

namespace sde {

/* A column: name and type 1 "INT", 2 "REAL", 3 "TEXT", 4 "BLOB". */
struct SQLiteTableSeg {
  char* name;
  int type;
};

class CSQLiteMng : public CMHeapObject {
 public:
  CSQLiteMng() {}
  ~CSQLiteMng() {}

  /* Opens (creating when missing) the database at a device path; the
   * connection, or null on failure. */
  void* DBOpen(const char* path);
  int DBClose(void* db);
  /* Runs one statement of the caller's own SQL text. */
  int DBDoCommond(void* db, const char* sql);

  /* CREATE TABLE IF NOT EXISTS "table"("name" TYPE, ...); without columns
   * (n == 0 or cols null) the bare statement, which SQLite rejects. */
  int TBCreateTable(void* db, const char* table, SQLiteTableSeg* cols, unsigned long n);
  int TBRemoveTable(void* db, const char* table);
  int TBRename(void* db, const char* table, const char* newName);
  int TBAddSeg(void* db, const char* table, SQLiteTableSeg& col);
  /* INSERT INTO "table" VALUES(?, ...) with the line's values. */
  int TBInsert(void* db, const char* table, CSQLiteLine* line);
  /* DELETE FROM "table" WHERE "key" = value; all arguments required. */
  int TBDelete(void* db, const char* table, const char* key, const char* value);
  /* UPDATE "table" SET "field" = value (as text), with WHERE "whereKey" =
   * whereValue when both are given, else on every row. */
  int TBUpdate(void* db, const char* table, const char* field, const char* value, const char* whereKey,
               const char* whereValue);
  /* VACUUM. */
  int RefreshDB(void* db);
  int TransactionBegin(void* db);
  int TransactionCommit(void* db);
  int TransactionRollback(void* db);

  /* SELECT the n named fields ("*" when n <= 0 or fields is null) FROM
   * "table", with WHERE "whereKey" = whereValue when both are given; every
   * row into rst (released first).  0 on success; the preparation's code;
   * 1 (rst released) when a step fails or a name is not accepted. */
  int DBQuery(void* db, const char* table, const char** fields, int n, const char* whereKey,
              const char* whereValue, CSQLiteQueryRst& rst);
};

}  // namespace sde

#endif  // SDE_CSQLITEMNG_H
