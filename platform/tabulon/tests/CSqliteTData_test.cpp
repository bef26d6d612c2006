/*
 * CSqliteTData_test.cpp — stepping, column getters and parameter binding of
 * one statement, on an in-memory database.
 */
#include "tabulon/CSqliteTData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tabulon/CSqliteDB.h"

namespace {

// Each test gets a fresh in-memory database with an empty table whose four columns cover SQLite's
// integer, real, text and blob values. The database object prepares a statement into a
// CSqliteTData, which then binds parameters, steps and reads columns; running once and rewinding
// go through the database again. Statements are locals of the test bodies, so they are destroyed
// before the fixture closes over them.
class CSqliteTDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(L":memory:"));
    ASSERT_TRUE(db_.Exec(L"CREATE TABLE t(i INTEGER, f REAL, s TEXT, b BLOB);"));
  }
  CSqliteDB db_;
};

TEST_F(CSqliteTDataTest, MoveToNextStaysFalseAfterTheLastRowUntilReset) {
  ASSERT_TRUE(db_.Exec(L"INSERT INTO t(i) VALUES(1);INSERT INTO t(i) VALUES(2);"));
  CSqliteTData data;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT i FROM t ORDER BY i", data));
  ASSERT_TRUE(data.MoveToNext());
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_EQ(data.GetColInt(0), 2);
  // One call is not enough: sqlite3_step restarts a finished statement by itself, so a bare
  // wrapper would return false at k = 0 and row 1 again at k = 1.
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(data.MoveToNext()) << "the query must not start over";
  // MoveToNext returns false both at the end and on an error; IsFailed tells the two apart.
  EXPECT_FALSE(data.IsFailed());
  ASSERT_TRUE(db_.Reset(data));
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_EQ(data.GetColInt(0), 1);
}

TEST_F(CSqliteTDataTest, GettersConvertValuesAndGuardMissingColumnsAndRows) {
  // 5000000001 does not fit in 32 bits, so a getter that narrowed it would yield 705032705.
  ASSERT_TRUE(db_.Exec(L"INSERT INTO t VALUES(5000000001, 2.5, '42', NULL);"));
  CSqliteTData data;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT i, f, s, b FROM t", data));
  EXPECT_EQ(data.GetColCount(), 4);
  // Before the first row nothing is read.
  EXPECT_EQ(data.GetColInt64(0), 0);
  EXPECT_STREQ(data.GetColText(2), L"");
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_EQ(data.GetColInt64(0), 5000000001LL);
  EXPECT_DOUBLE_EQ(data.GetColFloat(1), 2.5);
  EXPECT_EQ(data.GetColInt(2), 42);  // numeric text
  EXPECT_STREQ(data.GetColText(1), L"2.5");
  EXPECT_STREQ(data.GetColText(3), L"");  // NULL: empty, never null
  EXPECT_TRUE(data.IsColNull(3));
  EXPECT_EQ(data.GetColBlob(3), nullptr);
  EXPECT_EQ(data.GetColBytes(3), 0);
  // Valid columns are 0 to 3, so -1 and 4 are the nearest misses on either side.
  for (int col : {-1, 4, 1000}) {
    EXPECT_EQ(data.GetColInt(col), 0);
    EXPECT_STREQ(data.GetColText(col), L"");
    EXPECT_EQ(data.GetColBlob(col), nullptr);
  }
  // Text pointers stay put while the row is current.
  const wchar_t* first = data.GetColText(2);
  // This compares addresses, not characters: a second read must not move the buffer a caller still
  // holds.
  EXPECT_EQ(data.GetColText(2), first);
  EXPECT_FALSE(data.MoveToNext());
  EXPECT_EQ(data.GetColInt(0), 0);
}

TEST_F(CSqliteTDataTest, PreparedInsertReusedWithBlobsAndNulls) {
  std::vector<unsigned char> bytes(300);
  // Values wrap at 256 (index 37 gives 259, stored as 3). Zeros fall at indexes 0, 10 and 256, so
  // only the explicit length can carry the whole blob.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  bytes[10] = 0;
  CSqliteTData ins;
  ASSERT_TRUE(db_.Prepare(L"INSERT INTO t(i, s, b) VALUES(?, ?, ?)", ins));
  struct Row {
    int i;
    const wchar_t* s;  // null binds NULL
    int blobLen;       // bytes of `bytes` taken
  } rows[] = {{1, L"full", 300}, {2, nullptr, 1}, {3, L"empty blob", 0}};
  for (const Row& r : rows) {
    ASSERT_TRUE(ins.BindInt(1, r.i));
    ASSERT_TRUE(ins.BindText(2, r.s));
    // The empty row passes a null pointer with length 0, which sqlite3_bind_blob by itself would
    // store as NULL; the typeof check below tells the difference.
    ASSERT_TRUE(ins.BindBlob(3, r.blobLen ? bytes.data() : nullptr, r.blobLen));
    ASSERT_TRUE(db_.SqlStep(ins));
    ASSERT_TRUE(db_.Reset(ins));
  }
  CSqliteTData sel;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT i, s, b, typeof(b) FROM t ORDER BY i", sel));
  for (const Row& r : rows) {
    ASSERT_TRUE(sel.MoveToNext());
    EXPECT_EQ(sel.GetColInt(0), r.i);
    EXPECT_EQ(sel.IsColNull(1), r.s == nullptr);
    EXPECT_STREQ(sel.GetColText(3), L"blob") << "an empty blob is a blob, not NULL";
    ASSERT_EQ(sel.GetColBytes(2), r.blobLen);
    // SQLite gives a null pointer for a zero-length blob, which memcmp must not receive.
    if (r.blobLen) {
      EXPECT_EQ(std::memcmp(sel.GetColBlob(2), bytes.data(), static_cast<size_t>(r.blobLen)), 0);
    }
  }
}

TEST_F(CSqliteTDataTest, BindingRefusesBadIndexesAndBadBlobs) {
  CSqliteTData unprepared;
  EXPECT_FALSE(unprepared.BindInt(1, 1));
  EXPECT_FALSE(unprepared.MoveToNext());
  CSqliteTData data;
  ASSERT_TRUE(db_.Prepare(L"SELECT ?1 + ?2", data));
  // Parameters count from 1, so 0 and 3 lie just outside the two in this statement.
  EXPECT_FALSE(data.BindInt(0, 1));
  EXPECT_FALSE(data.BindInt(3, 1));
  EXPECT_FALSE(data.BindBlob(1, nullptr, 5));
  EXPECT_FALSE(data.BindBlob(1, "x", -1));
  ASSERT_TRUE(data.BindInt(1, 40));
  ASSERT_TRUE(data.BindInt64(2, 2));
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_EQ(data.GetColInt(0), 42);
  // Binding again while on a row starts a new run with the new value.
  ASSERT_TRUE(data.BindFloat(2, 0.5));
  // Parameter 1 keeps its 40 across the new run, giving 40 + 0.5.
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_DOUBLE_EQ(data.GetColFloat(0), 40.5);
  ASSERT_TRUE(data.ClearBindings());
  // Cleared parameters read as NULL, and NULL + NULL is NULL, yet the query still returns its one
  // row.
  ASSERT_TRUE(data.MoveToNext());
  EXPECT_TRUE(data.IsColNull(0));
}

TEST_F(CSqliteTDataTest, SqlStepRunsTheStatementOnceFromItsStart) {
  CSqliteTData ins;
  ASSERT_TRUE(db_.Prepare(L"INSERT INTO t(i) VALUES(?)", ins));
  ASSERT_TRUE(ins.BindInt(1, 7));
  ASSERT_TRUE(db_.SqlStep(ins));
  ASSERT_TRUE(db_.SqlStep(ins));  // without Reset: a second run, same value
  CSqliteTData sel;
  ASSERT_TRUE(db_.SqlSearch(L"SELECT COUNT(*), SUM(i) FROM t", sel));
  ASSERT_TRUE(db_.SqlStep(sel));  // a query stops on its first row
  EXPECT_EQ(sel.GetColInt(0), 2);
  EXPECT_EQ(sel.GetColInt(1), 14);
  // A failing run reports failure and the statement stays usable.
  ASSERT_TRUE(db_.Exec(L"CREATE TABLE u(k INTEGER PRIMARY KEY);"));
  CSqliteTData uniq;
  ASSERT_TRUE(db_.Prepare(L"INSERT INTO u VALUES(?)", uniq));
  ASSERT_TRUE(uniq.BindInt(1, 1));
  ASSERT_TRUE(db_.SqlStep(uniq));
  // The key is still bound to 1, so this run breaks the primary key.
  EXPECT_FALSE(db_.SqlStep(uniq));
  EXPECT_TRUE(uniq.IsFailed());
  // SQLite refuses to bind on a statement that has not been reset, so this also shows the failed
  // run left it rewound.
  ASSERT_TRUE(uniq.BindInt(1, 2));
  EXPECT_TRUE(db_.SqlStep(uniq));
}

}  // namespace
