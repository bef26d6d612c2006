/*
 * CRecordTable_test.cpp — record tables and sets over hand-written record
 * files: type conversions, groups, conditions and the key map, row walks,
 * sequential reads, reads at offsets, damaged rows, and two tables on one
 * slot.
 */
#include "sde/CRecordTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "RecordFixture.h"
#include "sde/CDataStream.h"

namespace {

using records_test::Bytes;
using records_test::DataAd;
using records_test::Field;
using records_test::RecordTest;
using sde::CRecordSet;
using sde::CRecordTable;

constexpr unsigned kCond = sde::RF_CONDITIONAL;
// Top bit of a condition value: set, the field is present when the selector equals the other bits;
// clear, when it differs from them.
constexpr unsigned kSense = 0x8000;

TEST(RecordConvertTest, PairsOfTypes) {
  // Widening follows the sign of the source type, not of the target: FE FF as type 6 is −2 and
  // becomes FE FF FF FF even for the unsigned type 1, while type 1 widened to type 4 is filled
  // with zeros. Narrowing keeps the low bytes, so 0x12345678 becomes 0x78. Type 12 exchanges with
  // type 1 but not with type 5.
  struct Case {
    int from, to;
    std::vector<unsigned char> in, out;  // little-endian bytes; empty out: no conversion
  } cases[] = {
      {2, 1, {0x34, 0x12}, {0x34, 0x12, 0, 0}},
      {6, 5, {0xFE, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {6, 1, {0xFE, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {3, 6, {0xFF}, {0xFF, 0}},
      {7, 6, {0xFF}, {0xFF, 0xFF}},
      {1, 3, {0x78, 0x56, 0x34, 0x12}, {0x78}},
      {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2}},
      {5, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {3, 8, {0xFF}, {0, 0, 0x7F, 0x43}},              // 255.0f
      {7, 9, {0xFF}, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}},  // -1.0
      {8, 5, {0xCD, 0xCC, 0x6C, 0xC0}, {0xFD, 0xFF, 0xFF, 0xFF}},  // -3.7f → -3
      {9, 2, {0, 0, 0, 0, 0, 0x48, 0x93, 0x40}, {0xD2, 0x04}},      // 1234.0
      {8, 9, {0, 0, 0xC0, 0x3F}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},   // 1.5
      {1, 12, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {12, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {12, 5, {1, 2, 3, 4}, {}},
      {10, 1, {3}, {}},
      {13, 1, {0}, {}},
      {1, 11, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // Convert works in place, so the buffer holds 8 bytes, the widest value here, even when the
    // input has one byte. Only as many bytes as the expected result has are compared afterwards.
    unsigned char b[8] = {};
    std::memcpy(b, c.in.data(), c.in.size());
    bool ok = CRecordSet::Convert(b, c.from, c.to);
    ASSERT_EQ(ok, !c.out.empty());
    if (ok) {
      EXPECT_EQ(std::vector<unsigned char>(b, b + c.out.size()), c.out);
    }
  }
}

// Every pair of types against the table that Python's struct computed
// (tools/mapmaker/verify/conversions.py).
TEST(RecordConvertTest, AgreesWithTheStructTableForEveryPairOfTypes) {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/mapdata/records/tests/data/conversions.tsv");
  // Two hex digits make one byte, so "7fff" gives 0x7F and 0xFF. An odd last digit is dropped, and
  // the text "none" is not passed through here for a refused pair.
  auto bytes = [](const std::string& hex) {
    std::vector<unsigned char> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return b;
  };
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    int from = 0, to = 0;
    // The string named in hides the stream inside the loop body only; the loop condition still
    // reads from the stream.
    std::string in, out;
    cols >> from >> to >> in >> out;
    SCOPED_TRACE(line);
    unsigned char b[16] = {};
    const std::vector<unsigned char> src = bytes(in);
    // The copy is limited to the buffer, so an overlong input column cannot write past b.
    std::memcpy(b, src.data(), std::min<size_t>(src.size(), sizeof b));
    const bool ok = CRecordSet::Convert(b, from, to);
    ASSERT_EQ(ok, out != "none");
    if (ok) {
      const std::vector<unsigned char> want = bytes(out);
      EXPECT_EQ(std::vector<unsigned char>(b, b + want.size()), want);
    }
    ++rows;
  }
  // A file that cannot be opened gives no lines and would let the loop pass without testing
  // anything; the count rules that out.
  EXPECT_GT(rows, 1000);
}

/* Table 22 (data.p4), sub-table 1011: group 100 (16 bits: 101 selector 4
 * bits, 102 4 bits, 103 8 bits), 110 u16, 111 i32 if 101 = 1, 113 u8 if
 * 101 != 1, 112 string.  Three rows of 12, 6 and 11 bytes. */
class RecordSetTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    // Bits are taken from the top of the storage unit: 0x1234 gives 1 for field 101, 2 for 102 and
    // 0x34 for 103. The selector has to be in the group ahead of the fields 111 and 113 that
    // depend on it.
    const Field group{100, sde::RF_GROUP, 2, 3, 0, 0, 0,
                      {{101, sde::RF_SELECTOR, 3, 4}, {102, 0, 3, 4}, {103, 0, 3, 8}}};
    // The last number of a variable field is the position of its child sub-table, not its key: 201
    // points to 1, which is key 2002, and 222 to 3, which is key 2005. The 0x10 on 1001 and 1003
    // marks the sub-tables that a sequential read may step over; 1002 goes without it on purpose.
    Put("data.ad",
        DataAd({{1,
                 {{22,
                   {{1011,
                     {group, {110, 0, 2}, {111, kCond, 5, 0, 0, 101, kSense | 1}, {113, kCond, 3, 0, 0, 101, 1},
                      {112, 0, 10}}},
                    {1012, {{120, 0, 2}, {121, 0, 5}, {122, 0, 3}}}}},
                  {20,
                   {{1001, {{1, 0, 1}}, 0x10},
                    {1002, {{2, 0, 2}}},
                    {1003, {{3, 0, 3}}, 0x10}}},
                  {21,
                   {{2001, {{200, 0, 2}, {201, sde::RF_VARIABLE, 2, 0, 1}, {202, 0, 3}}},
                    {2002, {{210, 0, 2}}},
                    {2004, {{220, sde::RF_ARRAY, 6, 3}, {222, sde::RF_VARIABLE, 2, 0, 3}}},
                    {2005, {{230, sde::RF_VARIABLE, 2}}}}}}}}));
    // Row lengths follow from the selector. The first has 2 + 2 + 4 + 1 + 3 = 12 bytes; in the
    // second 101 is 2, so the u8 replaces the i32 and the row has 2 + 2 + 1 + 1 = 6. The third has
    // 11, for 29 in all.
    Bytes rows;
    rows.u16(0x1234).u16(7).i32(-5).u8(3).raw("abc");
    rows.u16(0x2000).u16(8).u8(0x42).u8(0);
    rows.u16(0x1000).u16(9).i32(100).u8(2).raw("xy");
    rows_ = rows.s;
    Put("data.p4", rows_);
    // The records lie at bytes 0, 4, 6 and 8, nine bytes in all.
    Bytes seq;  // table 20: one 1001 record, two 1002 records, one 1003 record
    seq.u32(0xAABBCCDD).u16(11).u16(12).u8(13);
    Put("data.p2", seq.s);
    // The 2001 row takes 2 + 4 + 1 = 7 bytes, so the 2004 row starts at offset 7 with −1, 2 and −3
    // and ends at 13.
    Bytes nested;  // table 21: a 2001 row with two 2002 child rows, then a 2004 row
    nested.u16(2).u16(10).u16(11).u8(0x77);
    nested.u16(0xFFFF).u16(2).u16(0xFFFD);
    Put("data.p3", nested.s);
    // The files must be in place before the data-file table starts, and the table before the
    // schema loads through it.
    Start();
    ASSERT_TRUE(schema_.Load(table_, 1));
  }
  CRecordTable* Table(unsigned id) {
    // tables_ owns the object, and the pointer handed out stays valid when the vector grows,
    // because only the owning pointers move.
    tables_.emplace_back(new CRecordTable(schema_.FindTable(id), -1));
    return tables_.back().get();
  }
  int U(CRecordSet& s, unsigned short id, int type = 1) {
    int v = 0;
    // −999 means the field is absent or could not be read; no row here stores that value.
    return s.GetIntField(id, &v, 4, type) ? v : -999;
  }
  std::string S(CRecordSet& s, unsigned short id) {
    char* text = nullptr;
    // A successful read hands over a buffer that the caller must free, with its length in n. The
    // length is used for the copy, so the text need not end in a zero. A failed read leaves
    // nothing to free.
    int n = -1;
    if (!s.GetStringField(id, n, text)) return "<none>";
    std::string r(text, n);
    EngineHeapFree(text);
    return r;
  }
  sde::CRecordSchema schema_;
  std::string rows_;
  std::vector<std::unique_ptr<CRecordTable>> tables_;
};

TEST_F(RecordSetTest, RowsDecodeByFieldIdWithGroupsAndConditions) {
  CRecordTable* t = Table(22);
  ASSERT_TRUE(t->Open());
  CRecordSet set;
  // Three rows of at most 264 bytes would need 792, far more than the 29 in the file. For rows of
  // varying length that is only an upper bound, so the set still opens.
  t->OpenSet(set, 1011, 3, 0);
  ASSERT_FALSE(set.IsEmpty()) << "not fixed: the range may pass the end of the file";
  EXPECT_EQ(set.GetRecordSize(), 2 + 2 + 4 + 256) << "111 and 113 are alternatives of selector 101";
  EXPECT_EQ(t->GetLength(), 29);

  // The last field is read first on purpose: the fields before it must still be readable
  // afterwards, in whatever order they are asked for.
  EXPECT_EQ(S(set, 112), "abc") << "the walk scans the group and skips the fields before";
  EXPECT_EQ(U(set, 101), 1);
  EXPECT_EQ(U(set, 102), 2);
  EXPECT_EQ(U(set, 103), 0x34);
  EXPECT_EQ(U(set, 111, 5), -5);
  EXPECT_EQ(U(set, 113), -999) << "sense 0 with the matching value: absent";
  EXPECT_EQ(U(set, 110), 7);
  // The stored size counts, not the value: −5 would fit 16 bits, but the field has 4 bytes.
  short narrow = 0;
  EXPECT_FALSE(set.GetIntField(111, &narrow, 2, 6)) << "a 4-byte field does not fit 2 bytes";
  EXPECT_EQ(set.GetFileOffset(), -1);
  ASSERT_TRUE(set.NextRecord());
  EXPECT_EQ(set.GetRowOffset(), 12);

  EXPECT_EQ(U(set, 111), -999) << "selector 2: absent";
  EXPECT_EQ(U(set, 113), 0x42);
  EXPECT_EQ(S(set, 112), "");
  ASSERT_TRUE(set.NextRecord());
  EXPECT_EQ(set.GetRowOffset(), 18);

  EXPECT_EQ(U(set, 111, 5), 100);
  EXPECT_FALSE(set.IsEOF());
  // The step from the last row to the end succeeds, and only IsEOF tells that no row follows. Just
  // one field of this row was read, yet the walk covers all 11 bytes, from 18 to 29.
  ASSERT_TRUE(set.NextRecord());
  EXPECT_EQ(set.GetRowOffset(), 29);
  EXPECT_TRUE(set.IsEOF());
  EXPECT_FALSE(set.MoveTo(0)) << "not fixed";

  EXPECT_TRUE(set.Reset());
  // The hand-set 2 comes before the walk meets the stored 1 and takes precedence, so 111, which
  // needs 1, counts as absent.
  set.AddFieldKey(101, 2);  // the first value of a selector stays for the row
  EXPECT_EQ(U(set, 111), -999);
  EXPECT_EQ(U(set, 101), 1) << "the bits still read as stored";
  EXPECT_TRUE(set.Reset());
  EXPECT_EQ(U(set, 111, 5), -5) << "the change of row forgot the hand-set value";
}

TEST_F(RecordSetTest, FixedRowsAndCopies) {
  CRecordTable* t = Table(22);
  ASSERT_TRUE(t->Open());
  // Sub-table 1012 (u16, i32, u8: 7 bytes) laid over the same bytes.
  CRecordSet set;
  // Four rows of 7 bytes take 28 of the 29 bytes and fit; the five asked for further down would
  // need 35 and give an empty set.
  t->OpenSet(set, 1012, 4, 0);
  ASSERT_FALSE(set.IsEmpty());
  EXPECT_EQ(set.GetRecordSize(), 7);
  ASSERT_TRUE(set.MoveTo(2));
  EXPECT_EQ(U(set, 120), 8) << "bytes 14, 15";
  CRecordSet copy(set);
  EXPECT_EQ(copy.GetRowOffset(), 0) << "a copy starts at the first row";
  EXPECT_EQ(U(copy, 120), 0x1234);
  // Assignment is tried from another set and then from the set itself, which must leave it
  // readable. Byte 6 belongs to the i32 −5 at bytes 4 to 7 and is therefore 0xFF.
  set = copy;
  set = set;
  EXPECT_EQ(U(set, 122), 0xFF) << "byte 6";
  CRecordSet none;
  t->OpenSet(none, 1012, 5, 0);
  EXPECT_TRUE(none.IsEmpty()) << "fixed rows do not read past the end";
  t->OpenSet(none, 999, 1, 0);
  EXPECT_TRUE(none.IsEmpty());
  // Ten bytes from offset 25 reach 35, past the end at 29, and with TRUE the set is opened all the
  // same.
  t->OpenSetAt(none, 1011, 10, 25, TRUE);
  ASSERT_FALSE(none.IsEmpty());
  // Offset 12 is the start of the second row, and the set is reopened without being emptied first.
  t->OpenFileSet(none, 1011, 12);
  ASSERT_FALSE(none.IsEmpty());
  EXPECT_EQ(none.GetFileOffset(), 12);
  EXPECT_EQ(U(none, 110), 8) << "read through the file";
  EXPECT_EQ(U(none, 113), 0x42);
}

TEST_F(RecordSetTest, ChildSetsEndWhereTheParentGoesOn) {
  CRecordTable* t = Table(21);
  ASSERT_TRUE(t->Open());
  CRecordSet parent;
  // The length covers just the 2001 row, so nothing may be read from the 2004 row behind it.
  t->OpenSetAt(parent, 2001, 7, 0, FALSE);
  ASSERT_FALSE(parent.IsEmpty());
  EXPECT_EQ(parent.GetRecordSize(), -1);
  EXPECT_EQ(U(parent, 200), 2);
  CRecordSet child;
  // The child begins where field 201 lies, at byte 2. How many rows belong to it is known only
  // from field 200, so the test reads two of them and lets EndSubSet fix the end at byte 6. The
  // parent then finds field 202 there and can step on to offset 7.
  parent.GetSubSet(child, 201);
  ASSERT_FALSE(child.IsEmpty());
  std::vector<int> values;
  for (int i = 0; i < 2; ++i) {
    values.push_back(U(child, 210));
    child.NextRecord();
  }
  EXPECT_EQ(values, (std::vector<int>{10, 11}));
  ASSERT_TRUE(child.EndSubSet());
  EXPECT_TRUE(child.IsEOF()) << "cut to what it consumed";
  EXPECT_EQ(U(parent, 202), 0x77);
  ASSERT_TRUE(parent.NextRecord());
  EXPECT_EQ(parent.GetRowOffset(), 7);

  ASSERT_TRUE(parent.Reset());
  EXPECT_EQ(U(parent, 200), 2);
  // Here the number of rows is given, so the end is known at once and no EndSubSet is needed.
  // Three rows from byte 2 would end at 8, past the 7 bytes of data, while two end at 6.
  parent.GetArraySet(child, 201, 3);
  EXPECT_TRUE(child.IsEmpty()) << "three rows pass the end of the data";
  parent.GetArraySet(child, 201, 2);
  ASSERT_FALSE(child.IsEmpty()) << "the failed cut left the parent in place";
  ASSERT_TRUE(child.MoveTo(1));
  EXPECT_EQ(U(child, 210), 11);
  EXPECT_EQ(U(parent, 202), 0x77);

  // A child outlives the set it was cut from.
  CRecordSet linked;
  {
    CRecordSet whole;
    t->OpenSetAt(whole, 2001, 13, 0, FALSE);
    // The row is addressed by its offset 7, without a field that leads to it. The parent goes out
    // of scope right after, and the child must keep the bytes by itself.
    whole.GetLinkedSet(linked, 2004, 7);
  }
  ASSERT_FALSE(linked.IsEmpty());
  short three[3] = {};
  // The refusal does not use up the field: the next call reads it without a Reset.
  EXPECT_FALSE(linked.GetIntArrayField(220, three, 6, 2)) << "three elements do not fit two";
  ASSERT_TRUE(linked.GetIntArrayField(220, three, 6, 3));
  EXPECT_EQ(three[2], -3);
  CRecordSet none;
  // Field 222 leads to 2005, whose only field is variable, so the length of one row cannot be
  // worked out.
  linked.GetArraySet(none, 222, 1);
  EXPECT_TRUE(none.IsEmpty()) << "its sub-table has no row size";
  ASSERT_TRUE(linked.Reset());
  int wide[3] = {};
  ASSERT_TRUE(linked.GetIntArrayField(220, wide, 5, 3));
  EXPECT_EQ(std::vector<int>(wide, wide + 3), (std::vector<int>{-1, 2, -3}));
  ASSERT_TRUE(linked.Reset());
  signed char narrow[6] = {};
  // Both the number of elements and the stored bytes must fit the target. Three i16 take 6 bytes
  // and the array is announced as 3 × 1, so the read is refused although the three results would
  // fit. Announced as 6 × 1 it succeeds.
  EXPECT_FALSE(linked.GetIntArrayField(220, narrow, 7, 3)) << "six stored bytes exceed 3 x 1";
  ASSERT_TRUE(linked.GetIntArrayField(220, narrow, 7, 6)) << "a refused read leaves the cursor on the field";
  EXPECT_EQ(narrow[1], 2);
  EXPECT_EQ(narrow[2], -3);
}

TEST_F(RecordSetTest, BuffersAreHandedOverOnlyFromMemory) {
  CRecordTable* t = Table(21);
  ASSERT_TRUE(t->Open());
  CRecordSet file;
  t->OpenFileSet(file, 2001, 0);
  ASSERT_FALSE(file.IsEmpty());
  EXPECT_EQ(U(file, 200), 2);
  CRecordSet child;
  file.GetSubSet(child, 201);
  ASSERT_FALSE(child.IsEmpty());
  EXPECT_EQ(U(child, 210), 10);
  // Reading through the file gives the same values as from memory, but there is no buffer to
  // shorten or hand over, so this call, the raw read and GetData are all refused.
  EXPECT_FALSE(child.EndSubSet()) << "file data cannot be cut";
  unsigned char raw[16];
  EXPECT_FALSE(file.ReadRawField(2, raw, sizeof raw));
  EXPECT_EQ(file.GetData(), nullptr);

  CRecordSet rows;
  // Two rows from offset 2 are the child rows 10 and 11, read here directly without their parent.
  t->OpenSet(rows, 2002, 2, 2);
  ASSERT_FALSE(rows.IsEmpty());
  EXPECT_FALSE(rows.ReadRawField(2, raw, 3)) << "larger than the capacity";
  ASSERT_TRUE(rows.ReadRawField(2, raw, sizeof raw));
  // The raw bytes are 10, 0, 11, 0, so the second value begins at index 2.
  EXPECT_EQ(raw[2], 11);
  int count = 0;
  EXPECT_EQ(rows.GetFieldData(3, count), nullptr) << "the first field is of type 2";
  // The copy is made before the hand-over because it shares the stream with rows. Once
  // GetFieldData has given the buffer away the copy is at its end too.
  CRecordSet copy(rows);
  auto* data = static_cast<unsigned short*>(rows.GetFieldData(2, count));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(data[1], 11);
  EXPECT_TRUE(copy.IsEOF()) << "the stream gave its bytes away";
  EXPECT_EQ(U(copy, 210), -999);
  // After the hand-over the buffer belongs to the caller, who has to free it.
  EngineHeapFree(data);
}

TEST_F(RecordSetTest, SequentialReadsStepOverSkippableSubTables) {
  CRecordTable* t = Table(20);
  CRecordSet set;
  t->ReadSet(set, 1002);
  EXPECT_TRUE(set.IsEmpty()) << "not open";
  ASSERT_TRUE(t->Open());
  // Reaching 1003 means passing 1001 and 1002, and the second has no 0x10.
  t->ReadSet(set, 1003);
  EXPECT_TRUE(set.IsEmpty()) << "1002 cannot be stepped over";
  // This read steps over the 4 bytes of 1001 and takes 11 and 12, which leaves the cursor at byte
  // 8 for the 1003 record.
  t->ReadSetN(set, 1002, 2);
  ASSERT_FALSE(set.IsEmpty()) << "the failed read left the cursor";
  EXPECT_EQ(U(set, 2), 11);
  ASSERT_TRUE(set.NextRecord());
  EXPECT_EQ(U(set, 2), 12);
  t->ReadSetByCount(set, 1003, 1);
  ASSERT_FALSE(set.IsEmpty());
  EXPECT_EQ(U(set, 3), 13);
  t->ReadSet(set, 1003);
  EXPECT_TRUE(set.IsEmpty()) << "past the last sub-table";
  EXPECT_TRUE(t->Close());
  EXPECT_EQ(t->GetLength(), -1);
  // A table id the schema does not have arrives here as a null description, and Open refuses it.
  CRecordTable missing(nullptr, -1);
  EXPECT_FALSE(missing.Open());
}

TEST_F(RecordSetTest, DamagedRowsFailWithoutOverreading) {
  CRecordTable* t = Table(22);
  ASSERT_TRUE(t->Open());
  ASSERT_TRUE(t->CacheFile(0xFFFFFFFFu));
  // Each length from 1 to 28 cuts the rows at another place: inside the group, a number or a
  // string.
  for (size_t n = 1; n < rows_.size(); ++n) {
    SCOPED_TRACE(n);
    CRecordSet set;
    t->OpenSetAt(set, 1011, static_cast<int>(n), 0, FALSE);
    ASSERT_FALSE(set.IsEmpty());
    int rows = 0;
    // The limit of 10 stops a walk that makes no progress, so such an error shows as a failed
    // count rather than a test that hangs.
    while (!set.IsEOF() && rows < 10) {
      U(set, 103);
      U(set, 111, 5);
      U(set, 113);
      S(set, 112);
      set.NextRecord();
      ++rows;
    }
    EXPECT_LE(rows, 3);
  }
  // A string whose length byte passes the end of the data.
  Bytes bad;
  bad.u16(0x2000).u16(8).u8(1).u8(200).raw("short");
  CRecordSet set;
  // The cached copy is released before data.p4 is replaced, so that the next set is taken from the
  // new bytes.
  t->ReleaseCache();
  Put("data.p4", bad.s);
  t->OpenSetAt(set, 1011, static_cast<int>(bad.size()), 0, FALSE);
  ASSERT_FALSE(set.IsEmpty());
  EXPECT_EQ(S(set, 112), "<none>");
  // A row that cannot be walked has no known end, so the set goes to its end instead of staying on
  // the row. Loops that test IsEOF therefore finish.
  EXPECT_FALSE(set.NextRecord()) << "the row cannot be walked";
  EXPECT_TRUE(set.IsEOF());
}

/* Sets over a data.ad and data.p4 the test writes. */
class RecordReadTest : public RecordTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that calls it, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Load(const std::vector<Field>& fields, const std::string& rows) {
    Put("data.ad", DataAd({{1, {{22, {{1016, fields}}}}}}));
    Put("data.p4", rows);
    Start();
    ASSERT_TRUE(schema_.Load(table_, 1));
    table22_.reset(new CRecordTable(schema_.FindTable(22), -1));
    ASSERT_TRUE(table22_->Open());
  }
  void TearDown() override {
    table22_.reset();  // closed while the data-file table is there
    RecordTest::TearDown();
  }
  sde::CRecordSchema schema_;
  std::unique_ptr<CRecordTable> table22_;
};

// Integers in memory are read and widened without Convert: every stored
// integer type read as every type and width must give what Convert gives
// and fail where it fails, in memory and through the file alike.
TEST_F(RecordReadTest, IntegersReadAsConvertGivesThem) {
  // The top bit matters because only then do filling with zeros and with the sign give different
  // results: 0x95 as type 3 stays 149, while 0x80 as type 7 becomes −128.
  const int types[] = {1, 2, 3, 5, 6, 7};  // u32 u16 u8 i32 i16 i8, each with its top bit set
  std::vector<Field> fields;
  for (unsigned i = 0; i < 6; ++i) fields.push_back({300 + i, 0, static_cast<unsigned>(types[i])});
  Bytes row;
  row.u32(0x89ABCDEF).u16(0x8765).u8(0x95).u32(0xF0E0D0C0).u16(0xFEDC).u8(0x80);
  ASSERT_NO_FATAL_FAILURE(Load(fields, row.s));
  for (bool file : {false, true}) {
    // at is the offset of field i in the row. It must grow by the size of the current type before
    // i moves on, which gives 0, 4, 6, 7, 11 and 13.
    for (unsigned i = 0, at = 0; i < 6; at += sde::GetRecordTypeSize(types[i]), ++i) {
      const int size = sde::GetRecordTypeSize(types[i]);
      for (int to : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        for (int width : {1, 2, 4, 8}) {
          SCOPED_TRACE(testing::Message() << (file ? "file " : "memory ") << types[i] << " -> " << to << " in "
                                          << width);
          unsigned char want[8] = {};
          std::memcpy(want, row.s.data() + at, static_cast<size_t>(size));
          const int resultSize = sde::GetRecordTypeSize(to);
          // Convert alone does not look at the width of the target. The stored and the converted
          // size must both fit, so a u32 read as type 3 into one byte fails although the result
          // has just one byte.
          const bool expected = CRecordSet::Convert(want, types[i], to) && size <= width && resultSize <= width;
          // A new set for each read keeps the result independent of fields found by an earlier
          // one.
          CRecordSet set;
          if (file) {
            table22_->OpenFileSet(set, 1016, 0);
          } else {
            table22_->OpenSetAt(set, 1016, static_cast<int>(row.size()), 0, FALSE);
          }
          ASSERT_FALSE(set.IsEmpty());
          unsigned char got[8] = {};
          ASSERT_EQ(set.GetIntField(static_cast<unsigned short>(300 + i), got, width, to) != 0, expected);
          if (expected) {
            EXPECT_EQ(std::vector<unsigned char>(got, got + resultSize), std::vector<unsigned char>(want, want + resultSize));
          }
        }
      }
    }
  }
}

// A row with more selectors than the set keeps in its small table: the keys
// past it still decide which fields are there.
TEST_F(RecordReadTest, ManySelectorsStillDecidePresence) {
  // Bits are taken from the top of the 32-bit unit, so 401 is bit 31, 405 is bit 27 and 430 is bit
  // 2. The row stores 1 << 2, which sets 430 alone; the two lowest bits are unused.
  Field group{400, sde::RF_GROUP, 1, 30};
  for (unsigned k = 0; k < 30; ++k) group.subfields.push_back({401 + k, sde::RF_SELECTOR, 3, 1});
  // 440 when selector 430 (the last) is 1, 441 when 405 is 1, 442 when 430 is not 1.
  ASSERT_NO_FATAL_FAILURE(Load({group, {440, kCond, 3, 0, 0, 430, kSense | 1}, {441, kCond, 3, 0, 0, 405, kSense | 1},
                                {442, kCond, 3, 0, 0, 430, 1}, {443, 0, 3}},
                               Bytes().u32(1u << 2).u8(0x55).u8(0x66).s));
  CRecordSet set;
  // The six bytes are the group, 0x55 for field 440 and 0x66 for field 443.
  table22_->OpenSetAt(set, 1016, 6, 0, FALSE);
  ASSERT_FALSE(set.IsEmpty());
  unsigned v = 0;
  // Field 443 is read first because its position depends on all three conditions: a wrong decision
  // on one of them would move it away from byte 5.
  EXPECT_TRUE(set.GetIntField(443, &v, 4, 1));
  EXPECT_EQ(v, 0x66u) << "440 is there, 441 and 442 are not";
  EXPECT_TRUE(set.GetIntField(440, &v, 4, 1));
  EXPECT_EQ(v, 0x55u);
  EXPECT_FALSE(set.GetIntField(441, &v, 4, 1));
  EXPECT_FALSE(set.GetIntField(442, &v, 4, 1));
  EXPECT_TRUE(set.GetIntField(430, &v, 4, 1));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(set.NextRecord());
  EXPECT_TRUE(set.IsEOF());
}

TEST_F(RecordSetTest, TwoTablesOnOneSlotTakeTurns) {
  CRecordTable* first = Table(22);
  CRecordTable* second = Table(22);
  ASSERT_TRUE(first->Open());
  std::mutex m;
  std::vector<std::string> order;
  // Open in the second thread has to wait until the first table closes. The thread closes its
  // table itself, so the slot is free again at the end.
  std::thread other([&] {
    EXPECT_TRUE(second->Open());
    std::lock_guard<std::mutex> g(m);
    order.push_back("second open");
    second->Close();
  });
  {
    std::lock_guard<std::mutex> g(m);
    // Noted before the call to Close, since the other thread may run as soon as the slot is free.
    // If Open did not wait, "second open" could come first.
    order.push_back("first closing");
  }
  first->Close();
  // The join comes before the comparison, so order is read without the lock only when no other
  // thread can change it.
  other.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first closing", "second open"}));
}

}  // namespace
