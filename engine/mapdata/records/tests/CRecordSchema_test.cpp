/*
 * CRecordSchema_test.cpp — data.ad loading: version codes, record sizes
 * and fixed layouts, refused files (wrong ids and indices, bad types,
 * every truncation), and the table and field lookups.
 */
#include "sde/CRecordSchema.h"

#include <gtest/gtest.h>

#include "RecordFixture.h"

namespace {

using records_test::DataAd;
using records_test::Field;
using records_test::Group;
using records_test::RecordTest;
using records_test::SubTable;
using sde::CRecordSchema;

constexpr int kDataAd = 1;
constexpr unsigned kCond = sde::RF_CONDITIONAL;
// Top bit of a condition value. With it a field is present when the selector equals the remaining
// bits, without it when the selector differs from them.
constexpr unsigned kSense = 0x8000;

class RecordSchemaTest : public RecordTest {
 protected:
  /* Loads `file` as data.ad into schema_; the result of Load. */
  BOOL LoadFile(const std::string& file) {
    // The file is written before the data-file table is started, and the table is started once and
    // then reused. Since a loaded schema refuses another load, a test can fill schema_ through
    // this helper only once.
    Put("data.ad", file);
    if (!table_) Start();
    return schema_.Load(table_, kDataAd);
  }
  // Null stands for an unknown table as well as for an index at or past its sub-table count, so
  // callers assert on it before reading the members.
  const sde::ST_RECORD_SUBTABLE* Sub(unsigned table, int index) {
    const sde::ST_RECORD_TABLE* t = schema_.FindTable(table);
    return t && index < t->nSubTableCount ? &t->pSubTables[index] : nullptr;
  }
  CRecordSchema schema_;
};

TEST_F(RecordSchemaTest, VersionsGiveTheFormatCode) {
  struct Case {
    uint32_t a;
    unsigned b;
    int code;
  } cases[] = {{0x20003, 0, 0}, {0x30000, 0, 1}, {0x20003, 1, 100}, {0x30001, 0, 100}, {0, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << "/" << c.b);
    // Each case needs its own schema object, because a schema that has loaded once does not load
    // again.
    CRecordSchema schema;
    Put("data.ad", DataAd({{1, {{22, {{1011, {{1, 0, 2}}}}}}}}, c.a, c.b));
    if (!table_) Start();
    ASSERT_TRUE(schema.Load(table_, kDataAd)) << "every version loads";
    // b starts at 9, a value no case uses, so an expected 0 shows that GetVersion wrote it.
    unsigned a = 0, b = 9;
    schema.GetVersion(a, b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(sde::GetRecordFormatCode(a, b), c.code);
  }
}

TEST_F(RecordSchemaTest, RecordSizesAndFixedLayouts) {
  const Field u16{1, 0, 2}, u8{2, 0, 3}, i32{3, 0, 5};
  // Sizes add up field by field: 2 + 1 + 4 = 7, and a type 10 string adds 256 to make 263.
  // Alternatives of one selector take the space of the largest: 2 bytes, then 8, add only the
  // difference of 6, and a later one of 1 byte adds nothing, giving 8. Going back to selector 9
  // after selector 10 does not resume the earlier set, so 4 + 2 + 4 = 10. Strings, variable fields
  // and conditions make a row not fixed, while a group of bits does not.
  struct Case {
    const char* what;
    std::vector<Field> fields;
    int size;
    bool fixed;
  } cases[] = {
      {"types 2, 3, 5", {u16, u8, i32}, 7, true},
      {"and a string", {u16, u8, i32, {4, 0, 10}}, 263, false},
      {"a wide string", {{4, 0, 11}}, 511, false},
      {"a variable field ends the row", {u16, {5, sde::RF_VARIABLE, 255}, i32}, -1, false},
      {"array of 3 × type 6", {{6, sde::RF_ARRAY, 6, 3}}, 6, true},
      {"alternatives 1 and 2 of one selector share their space",
       {{7, kCond, 5, 0, 0, 9, kSense | 1}, {8, kCond, 6, 0, 0, 9, kSense | 2}}, 4, false},
      {"a larger later alternative adds the difference",
       {{7, kCond, 6, 0, 0, 9, kSense | 1}, {8, kCond, 4, 0, 0, 9, kSense | 2}, {10, kCond, 3, 0, 0, 9, 3}}, 8, false},
      {"the same value twice is two fields",
       {{7, kCond, 5, 0, 0, 9, kSense | 1}, {8, kCond, 6, 0, 0, 9, kSense | 1}}, 6, false},
      {"another selector starts a new set",
       {{7, kCond, 5, 0, 0, 9, 1}, {8, kCond, 6, 0, 0, 10, 2}, {10, kCond, 5, 0, 0, 9, 2}}, 10, false},
      // Starts fresh although the sub-table before ended on selector 9 with a member of 4 bytes.
      {"alternatives are tracked per sub-table", {{8, kCond, 6, 0, 0, 9, kSense | 2}}, 2, false},
      {"a group adds its storage unit",
       {{11, sde::RF_GROUP, 2, 2, 0, 0, 0, {{12, sde::RF_SELECTOR, 3, 1}, {13, 0, 3, 15}}}}, 2, true},
  };
  // All cases become sub-tables of one file, in the order listed. The per-sub-table case depends
  // on that order: if the 4-byte member of selector 9 before it were carried over, its own 2 bytes
  // would fit inside and its size would come out as 0.
  std::vector<SubTable> subs;
  for (const Case& c : cases) subs.push_back({static_cast<unsigned>(1000 + subs.size()), c.fields});
  ASSERT_TRUE(LoadFile(DataAd({{1, {{22, subs}}}})));
  for (size_t i = 0; i < subs.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const sde::ST_RECORD_SUBTABLE* s = Sub(22, static_cast<int>(i));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nRecordSize, cases[i].size);
    EXPECT_EQ((s->nAttributes & sde::RA_FIXED) != 0, cases[i].fixed);
    EXPECT_EQ(s->nKey, 1000 + i);
  }
  // A list without fields has size 0, which is distinct from −1 for a row whose size is not known
  // in advance.
  EXPECT_EQ(CRecordSchema::ComputeRecordSize(nullptr, 0), 0);
}

TEST_F(RecordSchemaTest, DamagedFilesAreRefused) {
  const std::vector<Field> good = {{1, 0, 2}};
  // The third value of a group is the id written in its own header, here 2 against 1 in the
  // directory. The last value of sub-table 1012 is its index, 0 where its position is 1. The final
  // case passes an explicit length of 5, because a plain C string would end at the first zero byte
  // and drop the rest of the entry.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"group id differs from the directory", DataAd({{1, {{22, {{1011, good}}}}, 2}})},
      {"sub-table index differs from its position", DataAd({{1, {{22, {{1011, good}, {1012, good, 0, 0}}}}}})},
      {"type 255", DataAd({{1, {{22, {{1011, {{1, 0, 255}}}}}}}})},
      {"type without size", DataAd({{1, {{22, {{1011, {{1, 0, 0}}}}}}}})},
      {"type above 17", DataAd({{1, {{22, {{1011, {{1, 0, 18}}}}}}}})},
      {"array of strings", DataAd({{1, {{22, {{1011, {{1, sde::RF_ARRAY, 10, 2}}}}}}}})},
      {"a group inside a group", DataAd({{1, {{22, {{1011, {{1, sde::RF_GROUP, 2, 1, 0, 0, 0, {{2, sde::RF_GROUP, 3, 0}}}}}}}}}})},
      {"a group offset past the end", DataAd({{1, {}}}).substr(0, 14) + std::string("\x01\xFF\xFF\x00\x00", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecordSchema schema;
    Put("data.ad", c.file);
    if (!table_) Start();
    EXPECT_FALSE(schema.Load(table_, kDataAd));
  }
  // Every truncation of a sound file fails cleanly.
  const std::string sound = DataAd({{1, {{20, {{1001, {{1, 0, 2}, {2, 0, 10}}}}}, {22, {{1011, good}}}}}});
  // n starts at 0, so an empty file is among the refused ones, and it stops one byte short of the
  // whole. The sound file loads afterwards, which shows that the length alone caused the refusals.
  for (size_t n = 0; n < sound.size(); ++n) {
    CRecordSchema schema;
    Put("data.ad", sound.substr(0, n));
    EXPECT_FALSE(schema.Load(table_, kDataAd)) << n << " bytes";
  }
  Put("data.ad", sound);
  CRecordSchema schema;
  EXPECT_TRUE(schema.Load(table_, kDataAd));
  EXPECT_FALSE(schema.Load(table_, kDataAd)) << "a loaded schema refuses a second load";
  // Checked after both the accepted and the refused load, so neither of them may leave data.ad
  // open.
  EXPECT_EQ(table_->GetHandle(kDataAd), nullptr) << "the guard closed data.ad";
  // A fresh schema is used so that the two refusals come from the missing file and the null table,
  // not from an earlier load.
  CRecordSchema none;
  EXPECT_FALSE(none.Load(table_, 27)) << "no data.p5";
  EXPECT_FALSE(none.Load(nullptr, kDataAd));
}

TEST_F(RecordSchemaTest, LookupsOfTablesAndFields) {
  EXPECT_EQ(schema_.FindTable(22), nullptr) << "empty schema";
  const Field group{10058, sde::RF_GROUP, 2, 2, 0, 0, 0,
                    {{10815, sde::RF_SELECTOR, 3, 1}, {10812, sde::RF_FIXED, 3, 3}}};
  // Table 22 occurs in both groups, and the second time without sub-tables, so a count of 1 tells
  // which one was found. The −1 in sub-table 1016 leaves its index to the fixture, and 77 comes
  // back as nExtra.
  ASSERT_TRUE(LoadFile(DataAd({{1, {{22, {{1016, {group, {10041, sde::RF_FIXED | kCond, 2, 0, 0, 10815, kSense | 1}},
                                          0x10, -1, 77}}},
                                     {1, {}}}},
                               {2, {{22, {}}, {4, {}}}}})));
  const sde::ST_RECORD_TABLE* t = schema_.FindTable(22);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nSubTableCount, 1) << "the first group's table";
  EXPECT_EQ(t->nSlot, 26);
  EXPECT_EQ(schema_.FindTable(1)->nSlot, 1);
  // Slot 255 means the table has no slot, yet it is still listed in the schema and FindTable
  // returns it.
  EXPECT_EQ(schema_.FindTable(4)->nSlot, 255);
  EXPECT_EQ(schema_.FindTable(23), nullptr);
  const sde::ST_RECORD_SUBTABLE* s = &t->pSubTables[0];
  EXPECT_EQ(s->nExtra, 77);
  EXPECT_EQ(s->nAttributes, 0x10u) << "a conditional field clears the fixed bit";
  // 10812 lies inside group 10058: FindField looks into groups as well as at the top level.
  const sde::ST_RECORD_FIELD* sub = CRecordSchema::FindField(s, 10812);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->nCount, 3);
  EXPECT_EQ(sub->nFlags, sde::RF_FIXED) << "subfields keep bit 31 as read";
  const sde::ST_RECORD_FIELD* cond = CRecordSchema::FindField(s, 10041);
  ASSERT_NE(cond, nullptr);
  // The file sets RF_FIXED on 10041, and loading takes it away because the field is conditional.
  // Group 10058 is the reverse: the file leaves the bit out and loading adds it.
  EXPECT_EQ(cond->nFlags, kCond) << "bit 31 of a top-level field is computed";
  EXPECT_EQ(cond->nSelector, 10815);
  EXPECT_EQ(cond->nSelValue, kSense | 1);
  const sde::ST_RECORD_FIELD* g = CRecordSchema::FindField(s, 10058);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->nFlags, sde::RF_GROUP | sde::RF_FIXED);
  EXPECT_EQ(CRecordSchema::FindField(s, 9999), nullptr);
  EXPECT_EQ(CRecordSchema::FindField(nullptr, 10041), nullptr);
  // Unused ids below, between and above the known ones all map to 255. Slots do not follow the
  // order of ids: 22 has slot 26, while 31 has slot 16.
  for (unsigned id : {0u, 2u, 3u, 4u, 41u}) EXPECT_EQ(CRecordSchema::SlotOfTable(id), 255) << id;
  EXPECT_EQ(CRecordSchema::SlotOfTable(40), 31);
  EXPECT_EQ(CRecordSchema::SlotOfTable(31), 16);
}

}  // namespace
