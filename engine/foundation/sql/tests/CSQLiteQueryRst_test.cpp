/*
 * CSQLiteQueryRst_test.cpp — rows, slots and iteration of a query result.
 */
#include "sde/CSQLiteQueryRst.h"

#include <gtest/gtest.h>

#include <string>

namespace sde {
namespace {

TEST(CSQLiteQueryRst, InsertFillsSlotsAndReportsAFullRow) {
  CSQLiteQueryRst rst;
  EXPECT_EQ(rst.Insert("a", 0), 0);  // no column count yet
  rst.SetSegCount(2);
  EXPECT_EQ(rst.Insert("a", 0), 1);
  EXPECT_EQ(rst.Insert("b", 0), 1);
  EXPECT_EQ(rst.Insert("c", 0), 0);  // row full: nothing stored, and said so
  EXPECT_EQ(rst.Insert(nullptr, 1), 0);
  EXPECT_EQ(rst.GetLineCount(), 2);

  const char** values = nullptr;
  int count = -1;
  rst.GetFirst(values, count);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(values[0], "a");
  EXPECT_STREQ(values[1], "b");
}

TEST(CSQLiteQueryRst, InsertAtKeepsColumnsInPlaceAndBytesWhole) {
  CSQLiteQueryRst rst;
  rst.SetSegCount(3);
  ASSERT_EQ(rst.InsertAt(nullptr, 0, 0, 0), 1);  // a NULL first column
  ASSERT_EQ(rst.InsertAt("x\0y", 3, 0, 1), 1);
  ASSERT_EQ(rst.InsertAt("z", 1, 0, 2), 1);
  EXPECT_EQ(rst.InsertAt("again", 5, 0, 2), 0);  // slot taken
  EXPECT_EQ(rst.InsertAt("bad", 3, 0, 3), 0);    // no such column
  EXPECT_EQ(rst.InsertAt("bad", -1, 0, 0), 0);
  ASSERT_EQ(rst.InsertAt(nullptr, 0, 1, 0), 1);  // a row of NULLs still counts as a row
  EXPECT_EQ(rst.GetLineCount(), 2);
  EXPECT_EQ(rst.GetRowCount(), 2);

  const char** values = nullptr;
  int count = 0;
  rst.GetFirst(values, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(values[0], nullptr);
  EXPECT_EQ(std::string(values[1], rst.GetLengths()[1]), std::string("x\0y", 3));
  EXPECT_STREQ(values[2], "z");
  rst.GetNext(values, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(values[0], nullptr);
}

TEST(CSQLiteQueryRst, IteratesRowsInNumberOrderAndStopsAtTheEnd) {
  CSQLiteQueryRst rst;
  rst.SetSegCount(1);
  rst.Insert("two", 2);
  rst.Insert("zero", 0);
  rst.Insert("one", 1);
  rst.SetSegCount(5);  // ignored while rows are held
  EXPECT_EQ(rst.GetSegCount(), 1);

  std::string seen;
  const char** values = nullptr;
  int count = 0;
  for (rst.GetFirst(values, count); values; rst.GetNext(values, count)) seen += std::string(values[0]) + ",";
  EXPECT_EQ(seen, "zero,one,two,");
  EXPECT_EQ(count, 0);
  rst.GetNext(values, count);  // still past the end
  EXPECT_EQ(values, nullptr);

  rst.Release();
  rst.Release();
  EXPECT_EQ(rst.GetLineCount(), 0);
  rst.GetFirst(values, count);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rst.GetLengths(), nullptr);
  rst.SetSegCount(2);  // empty again: accepted
  EXPECT_EQ(rst.GetSegCount(), 2);
}

TEST(CSQLiteQueryRst, AppendedRowsKeepTheirBytesAcrossBlocksAndMixWithInserts) {
  CSQLiteQueryRst rst;
  const char* none[2] = {"x", "y"};
  const int noneLengths[2] = {1, 1};
  EXPECT_EQ(rst.AppendRow(none, noneLengths), 0) << "no column count yet";
  rst.SetSegCount(2);
  const std::string big(100000, 'b');  // larger than any block of the result
  for (int i = 0; i < 3000; ++i) {
    const std::string key = std::to_string(i);
    const std::string value = i == 1500 ? big : std::string(i % 40, static_cast<char>('a' + i % 26));
    const char* data[2] = {key.c_str(), i % 7 == 0 ? nullptr : value.c_str()};
    const int lengths[2] = {static_cast<int>(key.size()), static_cast<int>(value.size())};
    ASSERT_EQ(rst.AppendRow(data, lengths), 1) << i;
  }
  // An empty slot of an appended row takes a later Insert; a row number past
  // the last makes a new row after them.
  ASSERT_EQ(rst.Insert("filled", 0), 1);
  ASSERT_EQ(rst.InsertAt("z", 1, 3000, 1), 1);
  const int sevenths = (3000 + 6) / 7;
  EXPECT_EQ(rst.GetLineCount(), 3000 + (3000 - sevenths) + 2);
  EXPECT_EQ(rst.GetRowCount(), 3001);

  const char** values = nullptr;
  int count = 0;
  int i = 0;
  for (rst.GetFirst(values, count); values && i < 3000; rst.GetNext(values, count), ++i) {
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(values[0], std::to_string(i).c_str());
    if (i == 0) {
      EXPECT_STREQ(values[1], "filled");
    } else if (i % 7 == 0) {
      EXPECT_EQ(values[1], nullptr);
    } else {
      const std::string value = i == 1500 ? big : std::string(i % 40, static_cast<char>('a' + i % 26));
      ASSERT_EQ(rst.GetLengths()[1], static_cast<int>(value.size())) << i;
      EXPECT_EQ(std::string(values[1]), value) << i;
    }
  }
  ASSERT_NE(values, nullptr);
  EXPECT_STREQ(values[1], "z");
  rst.Release();
  rst.Release();
  EXPECT_EQ(rst.GetRowCount(), 0);
  const char* again[2] = {"1", nullptr};
  const int againLengths[2] = {1, 0};
  ASSERT_EQ(rst.AppendRow(again, againLengths), 1);
  rst.GetFirst(values, count);
  ASSERT_NE(values, nullptr);
  EXPECT_STREQ(values[0], "1") << "a released result takes rows again";
}

}  // namespace
}  // namespace sde
