/*
 * CSQLiteMng_test.cpp — the statements of the SQL wrapper, checked against
 * the sqlite3 command-line shell on the same database file: the table text
 * it creates, the values it stores and the rows it reads back; hostile names
 * and values.
 */
#include "sde/CSQLiteMng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"

namespace sde {
namespace {

// Five bytes with a NUL inside and one at the end, and no terminator added. Code that took them
// for a C string would stop after "a", so a whole read-back shows that explicit lengths are used.
const char kBlobBytes[] = {'a', 0, 'b', '\xff', 0};

// GoogleTest builds a new fixture for each test, so each starts with its own device root, manager
// and open connection and shares no tables with the others.
class CSQLiteMngTest : public ::testing::Test {
 protected:
  // The folder has to exist before DBOpen, because SQLite creates a missing database file but not
  // a missing directory.
  void SetUp() override {
    std::filesystem::create_directories(device_.Host("SDMMC"));
    db_ = mng_.DBOpen("\\SDMMC\\test.db");
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when the assertion in SetUp failed, so db_ may still be null
    // here.
    if (db_) mng_.DBClose(db_);
  }

  // Runs SQL in the sqlite3 shell on the test database; its output.
  std::string Shell(const std::string& sql, const std::string& mode = ".mode quote") {
    // A missing shell yields a marker text instead of a failure, so tests that compare shell
    // output check HaveShell first and skip. The default quote mode prints text in single quotes
    // and blobs as X'..', which keeps the stored types apart; an empty mode line leaves the plain
    // output.
    if (!HaveShell()) return "<no sqlite3 shell>";
    const std::string in = device_.base() + "/in.sql";
    // The temporary stream is destroyed at the end of this statement, so the script is written out
    // and closed before the shell reads it. Passing the SQL in a file also spares quoting it for
    // the command line.
    std::ofstream(in) << mode << "\n" << sql << "\n";
    const std::string cmd = "sqlite3 -batch '" + device_.Host("SDMMC/test.db") + "' <'" + in + "'";
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand(cmd, &out), 0) << cmd;
    return out;
  }
  bool HaveShell() { return platform::testing::HaveTool("sqlite3"); }

  // Reads every row of a query as "v|v|...;" with NULL for empty slots.
  static std::string Rows(CSQLiteQueryRst& rst) {
    std::string s;
    const char** values = nullptr;
    int count = 0;
    // GetFirst gives null values for an empty result and GetNext gives null after the last row, so
    // both end the loop; a result without rows reads as an empty string.
    for (rst.GetFirst(values, count); values; rst.GetNext(values, count)) {
      for (int i = 0; i < count; ++i) {
        if (i) s += '|';
        // GetLengths belongs to the row last reached by GetFirst or GetNext. Building the string
        // from that length keeps NUL bytes inside a blob, and an empty slot must be tested first
        // because its pointer is null.
        s += values[i] ? std::string(values[i], rst.GetLengths()[i]) : "NULL";
      }
      s += ';';
    }
    return s;
  }

  // Types 1, 3 and 2 become INT, TEXT and REAL through TypeName. The casts only drop const:
  // TBCreateTable reads the names and does not write to them.
  void CreatePeople() {
    SQLiteTableSeg cols[] = {
        {const_cast<char*>("id"), 1}, {const_cast<char*>("name"), 3}, {const_cast<char*>("h"), 2}};
    ASSERT_EQ(mng_.TBCreateTable(db_, "people", cols, 3), 0);
  }
  // The values are added in column order because TBInsert names no columns. A null name is stored
  // as SQL NULL. The line may go out of scope afterwards, since TBInsert has already run the
  // statement that points into its text.
  void InsertPerson(int id, const char* name, float h) {
    CSQLiteLine line;
    line.AddIntField(id);
    line.AddStringField(name);
    line.AddFloatField(h);
    ASSERT_EQ(mng_.TBInsert(db_, "people", &line), 0);
  }
  // Table "b": a blob with NULs and a 64-bit integer beyond a double's range.
  void InsertBlobRows() {
    SQLiteTableSeg cols[] = {{const_cast<char*>("k"), 1}, {const_cast<char*>("data"), 4}};
    ASSERT_EQ(mng_.TBCreateTable(db_, "b", cols, 2), 0);
    CSQLiteLine line;
    line.AddIntField(1);
    line.AddBinaryField(kBlobBytes, sizeof kBlobBytes);
    ASSERT_EQ(mng_.TBInsert(db_, "b", &line), 0);
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so a detour through
    // floating point would show in the last digit. The NULL gives the blob column an empty slot as
    // well.
    ASSERT_EQ(mng_.DBDoCommond(db_, "INSERT INTO b VALUES(9007199254740993, NULL)"), 0);
  }
  // "people" gains a column and becomes "folk"; one row rolled back, one committed.
  void ChangeTableInTransactions() {
    CreatePeople();
    SQLiteTableSeg extra = {const_cast<char*>("note"), 3};
    ASSERT_EQ(mng_.TBAddSeg(db_, "people", extra), 0);
    ASSERT_EQ(mng_.TBRename(db_, "people", "folk"), 0);
    ASSERT_EQ(mng_.TransactionBegin(db_), 0);
    // The line needs four values because the table has gained "note". It is inserted twice, and
    // the second insert runs the statement this thread has parked, so the test also covers reuse
    // across a rollback.
    CSQLiteLine line;
    line.AddIntField(1);
    line.AddStringField("a");
    line.AddFloatField(1);
    line.AddStringField("n");
    ASSERT_EQ(mng_.TBInsert(db_, "folk", &line), 0);
    ASSERT_EQ(mng_.TransactionRollback(db_), 0);
    ASSERT_EQ(mng_.TransactionBegin(db_), 0);
    ASSERT_EQ(mng_.TBInsert(db_, "folk", &line), 0);
    ASSERT_EQ(mng_.TransactionCommit(db_), 0);
    // VACUUM fails inside an open transaction, so this has to follow the commit. The parked insert
    // does not hinder it because it was reset after its step.
    ASSERT_EQ(mng_.RefreshDB(db_), 0);
  }

  // Declared first, so it is constructed before the manager and destroyed after it; TearDown has
  // closed the connection by then.
  platform::testing::TempDeviceRoot device_{"corvane-sql-", "root"};
  CSQLiteMng mng_;
  void* db_ = nullptr;
};

TEST_F(CSQLiteMngTest, CreatesInsertsAndQueriesAsTheShellSeesIt) {
  if (!HaveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
  CreatePeople();
  // SQLite leaves IF NOT EXISTS out of the table text it stores, so the expected text differs from
  // the one TBCreateTable sends. The empty mode prints that text without SQL quoting.
  EXPECT_EQ(Shell("SELECT sql FROM sqlite_master WHERE name = 'people';", ""),
            "CREATE TABLE \"people\"(\"id\" INT, \"name\" TEXT, \"h\" REAL)\n");
  InsertPerson(1, "ann", 1.5f);
  // 1.5 and 1.875 are exact in binary and need no more than three decimals, so the shell's value
  // and the "%.3f" text of DBQuery can both be compared literally.
  InsertPerson(2, "bob", 1.875f);
  EXPECT_EQ(Shell("SELECT id, name, h, typeof(h) FROM people ORDER BY id;"),
            "1,'ann',1.5,'real'\n2,'bob',1.875,'real'\n");

  // Another process writes while db_ stays open. This works because the kept insert was reset and
  // holds no lock on the file.
  Shell("INSERT INTO people VALUES(3, NULL, 2.25);");
  CSQLiteQueryRst rst;
  ASSERT_EQ(mng_.DBQuery(db_, "people", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "1|ann|1.500;2|bob|1.875;3|NULL|2.250;");
  // The count is of stored values, not rows: three rows of three columns less one NULL make 8.
  EXPECT_EQ(rst.GetLineCount(), 8);

  // The columns come back in the order asked for, not in table order. The key value "2" reads as a
  // whole integer, so BindLiteral binds it as a number.
  const char* fields[] = {"name", "id"};
  ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 2, "id", "2", rst), 0);  // a used result is released first
  EXPECT_EQ(Rows(rst), "bob|2;");
}

TEST_F(CSQLiteMngTest, NullColumnKeepsLaterValuesInTheirColumns) {
  CreatePeople();
  InsertPerson(1, nullptr, 1.0f);
  CSQLiteQueryRst rst;
  const char* fields[] = {"name", "id", "h"};
  ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 3, nullptr, nullptr, rst), 0);
  // DBQuery hands AppendRow a null pointer for the NULL name, so slot 0 stays empty and 1 stays
  // under "id". Filling the first empty slot, as CSQLiteQueryRst::Insert does, would shift it to
  // the left.
  EXPECT_EQ(Rows(rst), "NULL|1|1.000;");
  EXPECT_EQ(rst.GetLineCount(), 2);
}

// Built once on first use and shared by the direct and the shell test. The index of a value
// becomes its id, and both tests rely on there being five of them.
const std::vector<std::string>& HostileValues() {
  static const std::vector<std::string> values = {
      "x'); DROP TABLE people; --",
      "O'Brien \"quoted\" ; SELECT * FROM sqlite_master; DELETE FROM people",
      "'' OR 1=1 --",
      std::string(3000, 'L') + "';",  // longer than any fixed statement buffer
      "\xd6\xd0\xce\xc4",             // code page 936 bytes pass through unchanged
  };
  return values;
}

TEST_F(CSQLiteMngTest, HostileValuesAreStoredAndReadBackUnchanged) {
  CreatePeople();
  const std::vector<std::string>& values = HostileValues();
  for (size_t i = 0; i < values.size(); ++i) InsertPerson(static_cast<int>(i), values[i].c_str(), 0.0f);

  for (size_t i = 0; i < values.size(); ++i) {
    CSQLiteQueryRst rst;
    const char* fields[] = {"name"};
    // None of the values begins with a digit, a sign or a point, so BindLiteral binds each as text
    // and the comparison is with the exact bytes.
    ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 1, "name", values[i].c_str(), rst), 0);
    EXPECT_EQ(Rows(rst), values[i] + ";") << "value " << i;
  }

  // Updating and deleting by a hostile value touch that row only.
  ASSERT_EQ(mng_.TBUpdate(db_, "people", "name", "it's; DROP TABLE people", "id", "1"), 0);
  // Value 2 pasted into the statement would read name = '' OR 1=1 and delete every row. Bound, it
  // matches only id 2, which leaves 5 - 1 = 4 rows for the count below.
  ASSERT_EQ(mng_.TBDelete(db_, "people", "name", values[2].c_str()), 0);
  CSQLiteQueryRst rst;
  const char* fields[] = {"id", "name"};
  ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 2, "id", "1", rst), 0);
  EXPECT_EQ(Rows(rst), "1|it's; DROP TABLE people;");
  ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 1, nullptr, nullptr, rst), 0);
  EXPECT_EQ(rst.GetRowCount(), 4);
}

TEST_F(CSQLiteMngTest, NamesMustBeIdentifiersAndKeywordsAreQuoted) {
  SQLiteTableSeg order[] = {{const_cast<char*>("select"), 1}};
  EXPECT_EQ(mng_.TBCreateTable(db_, "order", order, 1), 0);  // keywords work as names
  CSQLiteLine line;
  line.AddIntField(5);
  EXPECT_EQ(mng_.TBInsert(db_, "order", &line), 0);

  struct {
    const char* legend;
    const char* name;
  } refused[] = {
      {"statement after the name", "t; DROP TABLE \"order\""},
      {"quote", "t\"x"},
      {"space", "my table"},
      {"leading digit", "1t"},
      {"empty", ""},
      {"null", nullptr},
  };
  for (const auto& r : refused) {
    // The legend is traced instead of the name because one of the names is null.
    SCOPED_TRACE(r.legend);
    // Made anew in each round, because the end of the loop body puts the refused name into it.
    SQLiteTableSeg col = {const_cast<char*>("c"), 1};
    EXPECT_EQ(mng_.TBCreateTable(db_, r.name, &col, 1), 1);
    EXPECT_EQ(mng_.TBRemoveTable(db_, r.name), 1);
    EXPECT_EQ(mng_.TBInsert(db_, r.name, &line), 1);
    EXPECT_EQ(mng_.TBDelete(db_, "order", r.name, "5"), 1);
    EXPECT_EQ(mng_.TBUpdate(db_, "order", r.name, "1", nullptr, nullptr), 1);
    const char* fields[] = {r.name};
    CSQLiteQueryRst rst;
    EXPECT_EQ(mng_.DBQuery(db_, "order", fields, 1, nullptr, nullptr, rst), 1);
    // The table name is now accepted and the column name refused, so TBAddSeg is tested on its
    // other argument.
    col.name = const_cast<char*>(r.name);
    EXPECT_EQ(mng_.TBAddSeg(db_, "order", col), 1);
  }
  // Names with digits, '$' and multi-byte characters pass.
  SQLiteTableSeg col = {const_cast<char*>("c$2\xb5\xe3"), 3};
  // '$' and digits are accepted after the first character, and bytes from 0x80 up count as letters
  // anywhere.
  EXPECT_EQ(mng_.TBAddSeg(db_, "order", col), 0);

  CSQLiteQueryRst rst;
  ASSERT_EQ(mng_.DBQuery(db_, "order", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "5|NULL;");

  // A misspelt column is an error, not the text of its name.
  const char* typo[] = {"selekt"};
  // The name passes the identifier check, so the error has to come from SQLite. DBOpen turns off
  // the fallback that reads an unknown name in double quotes as a string; with it, the query would
  // succeed and return the word selekt.
  EXPECT_NE(mng_.DBQuery(db_, "order", typo, 1, nullptr, nullptr, rst), 0);
}

// The value 1 is both kMissing, returned before SQLite is called, and SQLITE_ERROR from SQLite
// itself; the notes beside the calls tell which one is meant.
TEST_F(CSQLiteMngTest, ReportsFailuresWithTheirCodes) {
  CreatePeople();
  SQLiteTableSeg bad[] = {{const_cast<char*>("a"), 1}, {const_cast<char*>("b"), 9}};
  EXPECT_EQ(mng_.TBCreateTable(db_, "t2", bad, 2), 1);      // invalid type: nothing run
  EXPECT_EQ(mng_.TBCreateTable(db_, "t2", nullptr, 0), 1);  // bare statement: SQLITE_ERROR
  // TBRemoveTable sends DROP TABLE without IF EXISTS, so the error also proves that neither create
  // call above left a table behind.
  EXPECT_EQ(mng_.TBRemoveTable(db_, "t2"), 1);              // never created

  CSQLiteLine two;
  two.AddIntField(1);
  two.AddIntField(2);
  EXPECT_EQ(mng_.TBInsert(db_, "people", &two), 1);   // three columns: nothing stored, error
  // DBDoCommond takes a single step and maps only SQLITE_DONE to 0, so a statement that yields a
  // row reports 100 and its row is dropped.
  EXPECT_EQ(mng_.DBDoCommond(db_, "SELECT 1"), 100);  // a row: SQLITE_ROW
  EXPECT_EQ(mng_.DBDoCommond(db_, "NOT SQL"), 1);
  EXPECT_EQ(mng_.DBDoCommond(nullptr, "SELECT 1"), 1);
  EXPECT_EQ(mng_.TBInsert(db_, "people", nullptr), 1);
  EXPECT_EQ(mng_.TBDelete(db_, "people", "id", nullptr), 1);
  EXPECT_EQ(mng_.TBUpdate(db_, "people", "name", nullptr, nullptr, nullptr), 1);
  CSQLiteQueryRst rst;
  EXPECT_EQ(mng_.DBQuery(nullptr, "people", nullptr, 0, nullptr, nullptr, rst), 1);
  EXPECT_EQ(mng_.DBQuery(db_, "missing", nullptr, 0, nullptr, nullptr, rst), 1);  // prepare: SQLITE_ERROR
  EXPECT_EQ(mng_.DBOpen("\\NoSuchFolder\\x.db"), nullptr);
  EXPECT_EQ(mng_.DBOpen(nullptr), nullptr);
}

TEST_F(CSQLiteMngTest, UpdateWithoutWhereChangesEveryRow) {
  CreatePeople();
  InsertPerson(1, "a", 0);
  InsertPerson(2, "b", 0);
  // The condition needs both key and value. With a null value the key "id" is ignored and the
  // UPDATE is sent without WHERE.
  ASSERT_EQ(mng_.TBUpdate(db_, "people", "name", "z", "id", nullptr), 0);
  CSQLiteQueryRst rst;
  const char* fields[] = {"name"};
  ASSERT_EQ(mng_.DBQuery(db_, "people", fields, 1, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "z;z;");
}

TEST_F(CSQLiteMngTest, BlobsAndWideIntegersReadBackWhole) {
  InsertBlobRows();
  // A reference to the array, unlike a pointer, keeps its size, so sizeof gives 5 and the expected
  // string includes both NULs.
  const char(&bytes)[sizeof kBlobBytes] = kBlobBytes;
  CSQLiteQueryRst rst;
  ASSERT_EQ(mng_.DBQuery(db_, "b", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "1|" + std::string(bytes, sizeof bytes) + ";9007199254740993|NULL;");
}

TEST_F(CSQLiteMngTest, TableChangesAndTransactions) {
  ChangeTableInTransactions();
  ASSERT_EQ(mng_.TBDelete(db_, "folk", "id", "1"), 0);
  ASSERT_EQ(mng_.TBRemoveTable(db_, "folk"), 0);
  CSQLiteQueryRst rst;
  // The query text is new on this connection, so the failure comes from preparing it, and DBQuery
  // passes on SQLite's code 1.
  EXPECT_EQ(mng_.DBQuery(db_, "folk", nullptr, 0, nullptr, nullptr, rst), 1);
}

// The database as the sqlite3 shell reads it, after the changes above.
TEST_F(CSQLiteMngTest, HostileValuesAsTheShellSeesThem) {
  if (!HaveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
  CreatePeople();
  for (size_t i = 0; i < HostileValues().size(); ++i)
    InsertPerson(static_cast<int>(i), HostileValues()[i].c_str(), 0.0f);
  EXPECT_EQ(Shell("SELECT count(*) FROM people;"), "5\n");
  // Quote mode doubles the single quote inside the text; the stored value has only one.
  EXPECT_EQ(Shell("SELECT name FROM people WHERE id = 0;"), "'x''); DROP TABLE people; --'\n");
}

TEST_F(CSQLiteMngTest, BlobsAndWideIntegersAsTheShellSeesThem) {
  if (!HaveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
  InsertBlobRows();
  EXPECT_EQ(Shell("SELECT k, data FROM b ORDER BY k;"), "1,X'610062ff00'\n9007199254740993,NULL\n");
}

TEST_F(CSQLiteMngTest, TableChangesAsTheShellSeesThem) {
  if (!HaveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
  ChangeTableInTransactions();
  // SQLite rewrites the stored table text on a rename and on an added column, so it shows the new
  // name and ends with "note".
  EXPECT_EQ(Shell("SELECT sql FROM sqlite_master WHERE name = 'folk';", ""),
            "CREATE TABLE \"folk\"(\"id\" INT, \"name\" TEXT, \"h\" REAL, \"note\" TEXT)\n");
  EXPECT_EQ(Shell("SELECT * FROM folk;"), "1,'a',1.0,'n'\n");
}

TEST_F(CSQLiteMngTest, KeptStatementsFollowTableChanges) {
  SQLiteTableSeg a = {const_cast<char*>("a"), 1};
  ASSERT_EQ(mng_.TBCreateTable(db_, "t", &a, 1), 0);
  CSQLiteLine one;
  one.AddIntField(1);
  ASSERT_EQ(mng_.TBInsert(db_, "t", &one), 0);
  CSQLiteQueryRst rst;
  ASSERT_EQ(mng_.DBQuery(db_, "t", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "1;");

  // The same "SELECT *" after a column was added reads both columns.
  SQLiteTableSeg b = {const_cast<char*>("b"), 3};
  ASSERT_EQ(mng_.TBAddSeg(db_, "t", b), 0);
  CSQLiteLine two;
  two.AddIntField(2);
  two.AddStringField("x");
  // Two values give the text VALUES(?,?), a different key from the one-value insert, so both
  // statements are kept side by side.
  ASSERT_EQ(mng_.TBInsert(db_, "t", &two), 0);
  ASSERT_EQ(mng_.DBQuery(db_, "t", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "1|NULL;2|x;");
  // SQLite prepares the kept SELECT * again during its first step, and DBQuery reads the column
  // count only after that. Read earlier, it would still be 1.
  EXPECT_EQ(rst.GetSegCount(), 2);

  // Dropped: the kept statements fail cleanly; made again: they work.
  ASSERT_EQ(mng_.TBRemoveTable(db_, "t"), 0);
  EXPECT_NE(mng_.TBInsert(db_, "t", &one), 0);
  EXPECT_EQ(mng_.DBQuery(db_, "t", nullptr, 0, nullptr, nullptr, rst), 1);
  // No DELETE was kept for this table, so this one fails while being prepared, whereas the insert
  // and the query above fail in their step.
  EXPECT_NE(mng_.TBDelete(db_, "t", "a", "1"), 0);
  ASSERT_EQ(mng_.TBCreateTable(db_, "t", &a, 1), 0);
  ASSERT_EQ(mng_.TBInsert(db_, "t", &one), 0);
  // The same insert again, right after the table went and came back.
  ASSERT_EQ(mng_.TBRemoveTable(db_, "t"), 0);
  // No other row operation came in between, so ReuseInsert finds the parked statement and skips
  // the table of kept ones. It fails in its step, is reset and stays parked, and the next insert
  // runs it again once the table is back.
  EXPECT_NE(mng_.TBInsert(db_, "t", &one), 0);
  ASSERT_EQ(mng_.TBCreateTable(db_, "t", &a, 1), 0);
  ASSERT_EQ(mng_.TBInsert(db_, "t", &one), 0);
  ASSERT_EQ(mng_.TBInsert(db_, "t", &one), 0);
  ASSERT_EQ(mng_.DBQuery(db_, "t", nullptr, 0, nullptr, nullptr, rst), 0);
  // The row inserted before the last drop went with its table, so only the two newest remain.
  EXPECT_EQ(Rows(rst), "1;1;");
  EXPECT_EQ(rst.GetSegCount(), 1);
}

TEST_F(CSQLiteMngTest, CloseSucceedsWithStatementsOfEveryManagerAndANewConnectionStartsClean) {
  CreatePeople();
  InsertPerson(1, "ann", 1.5f);
  // Kept statements belong to the process and are matched by connection, not by manager. Closing
  // through mng_ therefore has to finalize those prepared through this object too; sqlite3_close
  // would refuse with SQLITE_BUSY if one were left.
  CSQLiteMng other;  // a second manager object on the same connection
  CSQLiteLine line;
  line.AddIntField(2);
  line.AddStringField("bob");
  line.AddFloatField(2.0f);
  ASSERT_EQ(other.TBInsert(db_, "people", &line), 0);
  CSQLiteQueryRst rst;
  ASSERT_EQ(other.DBQuery(db_, "people", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(mng_.DBClose(db_), 0) << "no statement is left to keep the connection open";

  // The next connection (often at the same address) prepares its own.
  db_ = mng_.DBOpen("\\SDMMC\\second.db");
  ASSERT_NE(db_, nullptr);
  CreatePeople();
  InsertPerson(3, "cy", 1.0f);
  // Same text and possibly the same address as before the close, so the key alone may match the
  // parked statement's. The generation raised by Forget makes the thread drop it and prepare a new
  // one.
  ASSERT_EQ(other.DBQuery(db_, "people", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "3|cy|1.000;");
  EXPECT_EQ(mng_.DBClose(db_), 0);
  // Reopening the first file shows that its rows were kept, and leaves an open connection for
  // TearDown to close.
  db_ = mng_.DBOpen("\\SDMMC\\test.db");
  ASSERT_NE(db_, nullptr);
  ASSERT_EQ(mng_.DBQuery(db_, "people", nullptr, 0, nullptr, nullptr, rst), 0);
  EXPECT_EQ(Rows(rst), "1|ann|1.500;2|bob|2.000;");
}

TEST_F(CSQLiteMngTest, ConnectionsOnSeveralThreadsKeepTheirOwnStatements) {
  // The same statement texts on four connections at once: each connection
  // gets only its own rows, and each closes cleanly.
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed. A thread that returns early leaves its -1 in closed and fails the check at the end.
  std::vector<std::string> results(4);
  std::vector<int> closed(4, -1);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &results, &closed] {
      CSQLiteMng mng;
      const std::string path = "\\SDMMC\\thread" + std::to_string(t) + ".db";
      void* db = mng.DBOpen(path.c_str());
      if (!db) return;
      SQLiteTableSeg cols[] = {{const_cast<char*>("id"), 1}, {const_cast<char*>("t"), 1}};
      mng.TBCreateTable(db, "rows", cols, 2);
      mng.TransactionBegin(db);
      // After the first row, each insert runs the parked statement again without building its text
      // or taking the lock.
      for (int i = 0; i < 300; ++i) {
        CSQLiteLine line;
        line.AddIntField(i);
        line.AddIntField(t);
        if (mng.TBInsert(db, "rows", &line) != 0) return;
      }
      mng.TransactionCommit(db);
      const char* fields[] = {"t"};
      // i runs through 0, 50, ... 250, so there are six queries of one row each, which the six
      // repeats in the expected text match.
      for (int i = 0; i < 300; i += 50) {
        CSQLiteQueryRst rst;
        if (mng.DBQuery(db, "rows", fields, 1, "id", std::to_string(i).c_str(), rst) == 0)
          results[t] += Rows(rst);
      }
      closed[t] = mng.DBClose(db);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += std::to_string(t) + ";";
    EXPECT_EQ(results[t], expected) << "thread " << t;
    EXPECT_EQ(closed[t], 0) << "thread " << t;
  }
}

TEST_F(CSQLiteMngTest, StatementLeftByAnotherThreadDoesNotOutliveItsConnection) {
  CreatePeople();
  // The two promises fix the order: insert, close and reopen, insert again. They also make the
  // worker see the new value of db_, which both threads use without a lock.
  std::promise<void> inserted, reopened;
  std::string seen;
  std::thread worker([&] {
    CSQLiteMng mng;
    CSQLiteLine line;
    line.AddIntField(1);
    line.AddStringField("ann");
    line.AddFloatField(1.0f);
    EXPECT_EQ(mng.TBInsert(db_, "people", &line), 0);  // its statement stays with this thread
    inserted.set_value();
    reopened.get_future().wait();
    // The same statement text, now on the next connection (at the same
    // address when the allocator reuses it): prepared afresh, not the
    // finalized one.
    EXPECT_EQ(mng.TBInsert(db_, "people", &line), 0);
    CSQLiteQueryRst rst;
    if (mng.DBQuery(db_, "people", nullptr, 0, nullptr, nullptr, rst) == 0) seen = Rows(rst);
  });
  inserted.get_future().wait();
  // The worker's statement is parked and marked in use, yet Forget finalizes it, because it goes
  // by connection and ignores that mark. The worker is waiting, so the statement is not running.
  EXPECT_EQ(mng_.DBClose(db_), 0);
  db_ = mng_.DBOpen("\\SDMMC\\second.db");
  ASSERT_NE(db_, nullptr);
  CreatePeople();
  // Signalled only after the table exists in the new file, since the worker inserts at once.
  reopened.set_value();
  worker.join();
  // Read after the join, so the worker has finished writing it. The single row shows that the
  // second insert went to second.db; the first one stayed in test.db.
  EXPECT_EQ(seen, "1|ann|1.000;");
}

}  // namespace
}  // namespace sde
