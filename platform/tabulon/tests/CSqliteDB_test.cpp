/*
 * CSqliteDB_test.cpp — opening, statements, transactions and the SQL
 * behaviours the user databases rely on, on databases in a temporary device
 * root.
 */
#include "tabulon/CSqliteDB.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/DeviceRootTest.h"
#include "tabulon/CSqliteTData.h"

namespace {

// Exercises connections and statements against real database files in a temporary device root.
// SetUp opens User.data and creates the table wpt, and the tests work on that connection or open
// further ones. The helpers take the normal routes: Insert prepares, binds and steps, while Count
// searches and reads the first column. Several tests close and reopen the file to check what was
// actually stored.
class CSqliteDBTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    // Open creates the database file but not its folder, so a placeholder file brings UserData
    // into being first.
    device_.Put("UserData/.keep", "");
    ASSERT_TRUE(db_.Open(L"\\UserData\\User.data")) << std::string(db_.GetLastErrorMsg().begin(),
                                                                   db_.GetLastErrorMsg().end());
    ASSERT_TRUE(db_.Exec(L"CREATE TABLE wpt(id INTEGER PRIMARY KEY, name TEXT, alt REAL);"));
  }

  // Uses EXPECT because the fatal ASSERT macros return without a value and cannot stand in a
  // function returning int. If the query fails, the getter supplies 0.
  int Count(const wchar_t* sql) {
    CSqliteTData data;
    EXPECT_TRUE(db_.SqlSearch(sql, data));
    EXPECT_TRUE(data.MoveToNext());
    return data.GetColInt(0);
  }

  // A failed ASSERT leaves only this helper; the calling test goes on. The id is not given, so
  // SQLite numbers the rows 1, 2, 3 in an empty table.
  void Insert(const wchar_t* name) {
    CSqliteTData data;
    ASSERT_TRUE(db_.Prepare(L"INSERT INTO wpt(name) VALUES(?)", data));
    ASSERT_TRUE(data.BindText(1, name));
    ASSERT_TRUE(db_.SqlStep(data));
  }

  CSqliteDB db_;
};

TEST_F(CSqliteDBTest, OpenCreatesTheFileInsideTheDeviceRootAndReopensIt) {
  EXPECT_TRUE(device_.Exists("UserData/User.data"));
  Insert(L"kept");
  db_.Close();
  EXPECT_FALSE(db_.IsOpen());
  ASSERT_TRUE(db_.Open(L"\\UserData\\User.data"));
  // The table is not created again after reopening, so finding the row shows that the same file
  // was read.
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt WHERE name='kept'"), 1);
}

TEST_F(CSqliteDBTest, OpenFailsClearlyOnBadPathsAndNonDatabaseFiles) {
  // These bytes lack SQLite's file header. Opening the handle does not notice that; the schema
  // read in Open does.
  device_.Put("UserData/garbage.data", std::string(4096, '\x5a'));
  struct Case {
    const char* legend;
    const wchar_t* path;
  } cases[] = {
      {"folder missing", L"\\NoSuchFolder\\x.db"},
      {"escape attempt", L"\\UserData\\..\\..\\x.db"},
      {"empty path", L""},
      {"not a database", L"\\UserData\\garbage.data"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so no error code can be left over from the previous one.
    CSqliteDB other;
    EXPECT_FALSE(other.Open(c.path)) << c.legend;
    EXPECT_FALSE(other.IsOpen()) << c.legend;
    EXPECT_NE(other.GetLastErrorCode(), 0) << c.legend;
  }
  EXPECT_FALSE(device_.Exists("x.db"));
  // The refused file must keep its content, not be turned into a new database.
  EXPECT_EQ(device_.Read("UserData/garbage.data"), std::string(4096, '\x5a'));
}

TEST_F(CSqliteDBTest, HostileTextIsStoredAndReadBackUnchanged) {
  const wchar_t* values[] = {
      L"O'Brien's \"hut\"",
      L"a;b;c;",
      L"'); DROP TABLE wpt; --",
      L"SELECT * FROM wpt WHERE 1=1 OR name LIKE '%'",
      L"\x5929\x5b89\x95e8 \x5e7f\x573a",  // CJK text
      L"\U0001F3D4 peak",                   // beyond the Basic Multilingual Plane
      L"",
  };
  // Had the DROP TABLE value been run as SQL, the inserts after it would fail.
  for (const wchar_t* v : values) Insert(v);
  CSqliteTData data;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT name FROM wpt ORDER BY id", data));
  // Ids rise in insertion order, so ORDER BY id returns the values in array order.
  for (const wchar_t* v : values) {
    ASSERT_TRUE(data.MoveToNext());
    EXPECT_EQ(std::wstring(data.GetColText(0)), std::wstring(v));
  }
  // Exactly as many rows as values: none was split or added.
  EXPECT_FALSE(data.MoveToNext());
  // The value is matched as a value, too.
  CSqliteTData find;
  ASSERT_TRUE(db_.Prepare(L"SELECT COUNT(*) FROM wpt WHERE name=?", find));
  ASSERT_TRUE(find.BindText(1, L"'); DROP TABLE wpt; --"));
  // A freshly bound statement is idle, so this reaches the first row. Calling SqlStep before it
  // would use up the only row.
  ASSERT_TRUE(find.MoveToNext());
  EXPECT_EQ(find.GetColInt(0), 1);
}

TEST_F(CSqliteDBTest, TransactionsCommitAndRollBack) {
  ASSERT_TRUE(db_.BeginTransaction());
  Insert(L"committed");
  ASSERT_TRUE(db_.Commit());
  ASSERT_TRUE(db_.BeginTransaction());
  Insert(L"rolled back");
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt"), 2);  // visible inside the transaction
  ASSERT_TRUE(db_.Rollback());
  // Of the two rows counted inside the transaction, only the committed one is left.
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt"), 1);

  // Nothing to commit or roll back: a failure, and the connection goes on.
  EXPECT_FALSE(db_.Commit());
  EXPECT_FALSE(db_.Rollback());
  EXPECT_NE(db_.GetLastErrorCode(), 0);

  // Reopening checks the file itself rather than the state held by the connection.
  db_.Close();
  ASSERT_TRUE(db_.Open(L"\\UserData\\User.data"));
  CSqliteTData data;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT name FROM wpt", data));
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_STREQ(data.GetColText(0), L"committed");
  EXPECT_FALSE(data.MoveToNext());
}

TEST_F(CSqliteDBTest, UncommittedTransactionIsLostWhenTheConnectionCloses) {
  ASSERT_TRUE(db_.BeginTransaction());
  Insert(L"pending");
  // Closing without Commit makes SQLite roll back.
  db_.Close();
  ASSERT_TRUE(db_.Open(L"\\UserData\\User.data"));
  // The table itself was created in SetUp outside any transaction, so the query works and counts
  // 0.
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt"), 0);
}

TEST_F(CSqliteDBTest, ExecRunsSeveralStatementsAndSqlExecExactlyOne) {
  EXPECT_TRUE(db_.Exec(L"CREATE TABLE a(x);CREATE TABLE b(x);CREATE TABLE c(x);CREATE INDEX ia ON a(x);"));
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a','b','c','ia')"), 4);

  EXPECT_TRUE(db_.SqlExec(L"INSERT INTO a VALUES(1);  -- trailing comment\n;"));
  // A second statement is refused before the first runs.
  EXPECT_FALSE(db_.SqlExec(L"INSERT INTO a VALUES(2); DROP TABLE b"));
  // A count of 2 would mean the first statement of the refused text had run.
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM a"), 1);
  EXPECT_EQ(Count(L"SELECT COUNT(*) FROM sqlite_master WHERE name='b'"), 1);
  CSqliteTData data;
  EXPECT_FALSE(db_.SqlSearch(L"SELECT 1; DELETE FROM a", data));
  // The SELECT had compiled by then; PrepareOne finalises it on finding the DELETE and never hands
  // it to data.
  EXPECT_FALSE(data.HasStatement());
}

// What may follow the one statement of SqlExec, SqlSearch and Prepare:
// blanks, semicolons and comments only.  A second statement or text that
// does not parse is refused before anything runs.
TEST_F(CSqliteDBTest, OneStatementCallsCheckEveryTrailingText) {
  // The tails are refused at two places. " ) garbage (" has no semicolon before it, so it belongs
  // to the INSERT and the first compile fails; "; this is not SQL" follows a complete INSERT and
  // is caught by the tail check.
  struct Tail {
    const wchar_t* text;
    bool accepted;
  };
  const Tail tails[] = {
      {L"", true},
      {L" \t\r\n ", true},
      {L";", true},
      {L"; ;\n;", true},
      {L"; -- a comment", true},
      {L"/* a comment */ ;", true},
      {L"; DELETE FROM wpt", false},
      {L"; SELECT 1;", false},
      {L"; this is not SQL", false},
      {L" ) garbage (", false},
      {L"; /* unfinished comment", true},  // an open comment runs to the end, as in the library
  };
  enum Call { kExec, kSearch, kPrepare };
  // Three calls times eleven tails make 33 runs, so each way into PrepareOne meets the same texts.
  for (Call call : {kExec, kSearch, kPrepare}) {
    for (const Tail& t : tails) {
      const std::wstring sql = std::wstring(L"INSERT INTO wpt(name) VALUES('t')") + t.text;
      SCOPED_TRACE(std::to_string(call) + ": " + std::string(sql.begin(), sql.end()));
      // Accepted cases leave their row behind, so the count is taken anew for each run instead of
      // expecting a fixed number.
      const int before = Count(L"SELECT COUNT(*) FROM wpt");
      CSqliteTData data;
      bool ok = call == kExec     ? db_.SqlExec(sql.c_str())
                : call == kSearch ? db_.SqlSearch(sql.c_str(), data)
                                  : db_.Prepare(sql.c_str(), data);
      EXPECT_EQ(ok, t.accepted);
      if (ok) {
        EXPECT_EQ(db_.GetLastErrorCode(), 0);
        // SqlExec has already run the INSERT. The other two only compiled it, so it needs one
        // SqlStep before the row exists.
        if (call != kExec) {
          EXPECT_TRUE(data.HasStatement());
          EXPECT_TRUE(db_.SqlStep(data));
        }
        EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt"), before + 1);
      } else {
        EXPECT_NE(db_.GetLastErrorCode(), 0);
        EXPECT_FALSE(data.HasStatement());
        EXPECT_EQ(Count(L"SELECT COUNT(*) FROM wpt"), before);
      }
    }
  }
}

TEST_F(CSqliteDBTest, FailedStatementsLeaveTheConnectionUsable) {
  struct Case {
    const char* legend;
    const wchar_t* sql;
  } cases[] = {
      {"syntax error", L"INSRT INTO wpt VALUES(1)"},
      {"missing table", L"INSERT INTO nowhere VALUES(1)"},
      {"constraint", L"INSERT INTO wpt(id) VALUES(1)"},  // second time
      {"empty text", L"   "},
  };
  // Takes id 1, which makes the constraint case below a duplicate key.
  ASSERT_TRUE(db_.SqlExec(L"INSERT INTO wpt(id) VALUES(1)"));
  for (const Case& c : cases) {
    EXPECT_FALSE(db_.SqlExec(c.sql)) << c.legend;
    EXPECT_NE(db_.GetLastErrorCode(), 0) << c.legend;
    EXPECT_FALSE(db_.GetLastErrorMsg().empty()) << c.legend;
    // A good statement after each failure shows that the connection still works and that success
    // clears the old error.
    EXPECT_TRUE(db_.SqlExec(L"UPDATE wpt SET alt=1")) << c.legend;
    EXPECT_EQ(db_.GetLastErrorCode(), 0) << c.legend;
  }
  // Never opened, so its calls must fail on the null handle.
  CSqliteDB closed;
  CSqliteTData data;
  EXPECT_FALSE(closed.Exec(L"SELECT 1"));
  EXPECT_FALSE(closed.SqlSearch(L"SELECT 1", data));
  EXPECT_EQ(closed.GetLastInsertRowID(), 0);
}

TEST_F(CSqliteDBTest, LastInsertRowIdAndChanges) {
  Insert(L"a");
  EXPECT_EQ(db_.GetLastInsertRowID(), 1);
  // 5000000000 is above 2147483647, the largest 32-bit signed value, so a row id cut to int on the
  // way would show up here.
  ASSERT_TRUE(db_.SqlExec(L"INSERT INTO wpt(id, name) VALUES(5000000000, 'big')"));
  EXPECT_EQ(db_.GetLastInsertRowID(), 5000000000LL);
  ASSERT_TRUE(db_.SqlExec(L"UPDATE wpt SET alt=2"));
  // The update has no WHERE clause and touches both rows, 'a' and 'big'.
  EXPECT_EQ(db_.GetChanges(), 2);
}

TEST_F(CSqliteDBTest, QueryRunsInsideTheRowLoopOfAnother) {
  for (const wchar_t* n : {L"a", L"b", L"c"}) Insert(n);
  CSqliteTData outer;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT id FROM wpt ORDER BY id", outer));
  int rows = 0;
  while (outer.MoveToNext()) {
    // Declared inside the loop, so its statement is finalised after each pass while outer keeps
    // its place.
    CSqliteTData inner;
    ASSERT_TRUE(db_.Prepare(L"SELECT name FROM wpt WHERE id=?", inner));
    ASSERT_TRUE(inner.BindInt(1, outer.GetColInt(0)));
    ASSERT_TRUE(inner.MoveToNext());
    // rows doubles as the index of the expected letter: 0 for a, 1 for b, 2 for c.
    EXPECT_EQ(std::wstring(inner.GetColText(0)), std::wstring(1, L"abc"[rows]));
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  // MoveToNext also returns false on an error, so this check shows that the loop ended because the
  // rows ran out.
  EXPECT_FALSE(outer.IsFailed());
}

TEST_F(CSqliteDBTest, LikeAndLimitBehaveAsTheStoresExpect) {
  // Three of the four names match 'harb%' whatever their case; Hill does not. With OFFSET '3', one
  // of the four rows is left, although the limit is 100.
  for (const wchar_t* n : {L"Harbour", L"harbour gate", L"HARBOUR", L"Hill"}) Insert(n);
  struct Case {
    const char* legend;
    const wchar_t* sql;
    int rows;
  } cases[] = {
      {"LIKE ignores Latin case", L"SELECT * FROM wpt WHERE name LIKE 'harb%'", 3},
      {"negative LIMIT is no limit", L"SELECT * FROM wpt LIMIT -1", 4},
      {"LIMIT as numeric text", L"SELECT * FROM wpt LIMIT '2'", 2},
      {"LIMIT with OFFSET text", L"SELECT * FROM wpt LIMIT '100' OFFSET '3'", 1},
  };
  for (const Case& c : cases) {
    CSqliteTData data;
    ASSERT_TRUE(db_.SqlSearch(c.sql, data)) << c.legend;
    int rows = 0;
    while (data.MoveToNext()) ++rows;
    EXPECT_FALSE(data.IsFailed()) << c.legend;
    EXPECT_EQ(rows, c.rows) << c.legend;
  }
}

TEST_F(CSqliteDBTest, CloseReleasesLiveStatementsSafely) {
  Insert(L"x");
  CSqliteTData data;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT name FROM wpt", data));
  ASSERT_TRUE(data.MoveToNext());
  // Closes while data stands on a row, so its statement is still in progress.
  db_.Close();
  EXPECT_FALSE(data.HasStatement());
  EXPECT_FALSE(data.MoveToNext());
  // Without a statement the getter returns its empty default instead of the text of the row that
  // was current.
  EXPECT_STREQ(data.GetColText(0), L"");
  EXPECT_FALSE(data.BindInt(1, 1));
  EXPECT_FALSE(db_.SqlStep(data));
  {
    // A statement that outlives its connection object.
    CSqliteTData late;
    {
      // Destroyed before late. Its destructor closes the connection and releases late, whose own
      // destructor then has no connection left to call.
      CSqliteDB scoped;
      ASSERT_TRUE(scoped.Open(L"\\UserData\\User.data"));
      ASSERT_TRUE(scoped.SqlSearch(L"SELECT 1", late));
    }
    EXPECT_FALSE(late.HasStatement());
  }
}

}  // namespace
