/*
 * IndexTablesFixture.h — a small national data set of hand-made search
 * tables for the index lookups and the POI records: characters, words,
 * telephone numbers, class ranges, letter pairs, names and initials, area
 * sheets, and a POI table holding the POI record goldens of the record
 * tests behind its breadth directory.  Every table is laid out byte by byte
 * here; the offsets in the comments are the ones the tests rely on.
 */
#ifndef SEARCH_INDEX_TESTS_INDEXTABLESFIXTURE_H
#define SEARCH_INDEX_TESTS_INDEXTABLESFIXTURE_H

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../data/tests/SearchTablesFixture.h"
#include "mapdata/records/tests/PoiRecord.h"
#include "mapdata/tests/MapDataFixture.h"
#include "search/data/CQueryDataMng.h"
#include "search/lists/CJpIndexList.h"

namespace index_test {

using namespace search_data_test;
using records_test::Field;
using records_test::SubTable;
using records_test::Table;

/* The hex column of the POI record goldens: one record's bytes a line. */
inline std::vector<std::string> GoldenRecords() {
  std::ifstream in(CORVANE_SOURCE_DIR "/engine/mapdata/records/tests/data/poi-records.tsv");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    std::string bytes, digits;
    for (char c : line.substr(a + 1, b - a - 1))
      if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    out.push_back(bytes);
  }
  return out;
}

/* The golden record 0 with another class code (bytes 10 and 11). */
inline std::string WithClass(uint16_t code) {
  std::string r = GoldenRecords().at(0);
  r[10] = static_cast<char>(code & 0xFF);
  r[11] = static_cast<char>(code >> 8);
  return r;
}

/* Table 22 with the POI record (sub-table 1016 and its child sub-tables),
 * as the record tests describe it. */
inline Table PoiTable() {
  const unsigned sel = sde::RF_SELECTOR, cond = sde::RF_CONDITIONAL, var = sde::RF_VARIABLE;
  const unsigned is = 0x8001, isNot = 0x0001;
  std::vector<Field> bits;
  const unsigned group[14][3] = {{10815, sel, 1}, {10812, 0, 3},   {10811, sel, 1}, {10059, sel, 1}, {10809, sel, 1},
                                 {10808, sel, 1}, {10807, 0, 1},   {10806, sel, 1}, {10805, 0, 1},   {10804, 0, 1},
                                 {10803, sel, 1}, {10802, sel, 1}, {10801, sel, 1}, {10800, sel, 1}};
  for (const auto& g : group) bits.push_back({g[0], g[1], 3, g[2]});
  return {22,
          {{1011,
            {{10011, 0, kU32}, {10013, 0, kU8}, {10014, 0, kU8}, {10015, 0, kU32}, {10016, 0, kU32}, {10017, 0, kU32}}},
           {1012, {{10018, 0, kU32}, {10019, 0, kU32}, {10021, 0, kI32}, {10020, 0, kI32}}},
           {1016,
            {{10058, sde::RF_GROUP, 2, 14, 0, 0, 0, bits},
             {10038, sde::RF_GROUP, 1, 2, 0, 0, 0, {{10039, 0, 3, 10}, {10040, 0, 3, 22}}},
             {10041, 0, 2},
             {10069, cond, 1, 0, 0, 10808, is},
             {10043, cond, 2, 0, 0, 10803, isNot},
             {10044, cond, 12, 0, 0, 10803, is},
             {10045, 0, 2},
             {10046, 0, 5},
             {10047, 0, 5},
             {10048, cond, 11, 0, 0, 10802, is},
             {10049, cond, 2, 0, 0, 10800, isNot},
             {10050, cond, 2, 0, 0, 10800, isNot},
             {10051, cond, 5, 0, 0, 10800, is},
             {10052, cond, 5, 0, 0, 10800, is},
             {10053, cond, 1, 0, 0, 10806, is},
             {10054, cond, 2, 0, 0, 10801, is},
             {10055, cond | var, 1, 0, 4, 10801, is},
             {10063, cond | var, 1, 0, 3, 10809, is}}},
           {1017,
            {{10064, cond, 2, 0, 0, 10059, isNot},
             {10065, cond, 2, 0, 0, 10059, isNot},
             {10066, cond, 5, 0, 0, 10059, is},
             {10067, cond, 5, 0, 0, 10059, is}}},
           {1018, {{10056, 0, 1}}}}};
}

/* data.ad: the shared search tables with the sub-tables the lookups read. */
inline std::string IndexSchema() {
  std::vector<Table> tables;
  for (Table& t : CommonTables()) {
    if (t.id == 22) continue;
    if (t.id == 19) t.subs.push_back({1083, {{10254, 0, kU32}}}), t.subs.push_back({1085, {{10259, 0, kU32}}});
    if (t.id == 24) t.subs.push_back({1103, {{10305, 0, kU32}, {10306, 0, kU32}}});
    if (t.id == 40) t.subs.push_back({1183, {{10478, 0, kU16}}}), t.subs.push_back({1184, {{1, 0, kU32}}});
    tables.push_back(t);
  }
  tables.push_back(PoiTable());
  tables.push_back({20, {{1001, {{10001, 0, kText}}}, {1002, {{10002, 0, sde::RT_WSTRING}}}}});
  tables.push_back(Table27V1());
  return records_test::DataAd({{1, tables}}, 0x30000, 0);
}

/* Offsets of the POI table: header 18 bytes, six directory records, then
 * the records. */
const uint32_t kRecords = 18 + 6 * 16;

/* data.p4: directory positions 1 and 3 hold records (breadths 101, 103),
 * position 5 is the goldens' block; then the goldens, golden 3 with 200
 * children, then (breadth 103) golden 0 with the class codes 0xFFFF, 12345,
 * 20000, 30000 and 40000. */
struct PoiFile {
  std::string bytes;
  std::vector<uint32_t> goldenAt;  // offset of each golden
  std::map<uint16_t, uint32_t> classAt;
  uint32_t bigAt = 0;  // golden 3 with 200 children: longer than a short read
  uint32_t secondBlock = 0;  // first offset of breadth 103
};
inline PoiFile MakePoiFile() {
  PoiFile f;
  std::string records;
  for (const std::string& g : GoldenRecords()) {
    f.goldenAt.push_back(kRecords + static_cast<uint32_t>(records.size()));
    records += g;
  }
  f.bigAt = kRecords + static_cast<uint32_t>(records.size());
  Bytes big;
  big.raw(GoldenRecords().at(3).substr(0, 24)).u16(200);
  for (uint32_t c = 0; c < 200; ++c) big.u32(c);
  records += big.s;
  f.secondBlock = kRecords + static_cast<uint32_t>(records.size());
  for (uint16_t code : {uint16_t(0xFFFF), uint16_t(12345), uint16_t(20000), uint16_t(30000), uint16_t(40000)}) {
    f.classAt[code] = kRecords + static_cast<uint32_t>(records.size());
    records += WithClass(code);
  }
  f.bytes = T22(58, 11, 32, 64,
                {{100, 0, 0, 0},
                 {101, kRecords, 940000, 4690000},
                 {102, 0, 0, 0},
                 {103, f.secondBlock, 945000, 4695000},
                 {104, 0, 0, 0},
                 {0x00020005, 0, 950000, 4700000}}) +
            records;
  return f;
}

/* data.p2: names (UTF-16, a length byte first) and initials (narrow). */
struct NameAt {
  uint32_t offset;
  std::wstring text;
  bool initials;
};
inline const std::vector<NameAt>& Names() {
  static const std::vector<NameAt> names = {
      {0, L"Abc", false},  // the goldens' name 0 and initials 8
      {8, L"AB", true},
      {12, L"VW", true},
      {16, L"Vaduz", false},
      {100, L"A(B)C", false},
      {120, L"Zhazha\u5DE7", false},
      {140, L"C'est ZhaZha\u5DE7\u514B\u529B\u5C0F\u9152\u9986", false},
      {200, L"Hello", false},
      {220, L"\u4E2D\u5C71 Park", false},
  };
  return names;
}
inline std::string NameFile() {
  Bytes b;
  for (const NameAt& n : Names()) {
    while (b.size() < n.offset) b.u8(0);
    b.u8(static_cast<unsigned>(n.text.size()));
    for (wchar_t c : n.text) n.initials ? b.u8(static_cast<unsigned>(c)) : b.u16(static_cast<unsigned>(c));
  }
  return b.s;
}

/* data.p3: 中 → 0x100 0x200 0x300, A → 0x200 0x300, B → 0x300, and Z
 * whose count claims more than the table holds. */
inline std::string CharFile() {
  Bytes b;
  b.u32(4);
  b.u16(0x4E2D).u32(3).u32(44);
  b.u16('A').u32(2).u32(56);
  b.u16('B').u32(1).u32(64);
  b.u16('Z').u32(1000).u32(68);
  for (uint32_t v : {0x100u, 0x200u, 0x300u, 0x200u, 0x300u, 0x300u}) b.u32(v);
  return b.s;
}

/* data.r3: group A of 12-byte records (AB → 5 9, ABC → 7), group C of
 * 6-byte records (too short for a word record), group D whose count claims
 * more records than the table holds. */
inline std::string WordFile() {
  Bytes b;
  b.u32(36);
  b.u16('A').u16(12).u32(40).u32(2);
  b.u16('C').u16(6).u32(64).u32(1);
  b.u16('D').u16(12).u32(40).u32(1000);
  b.u16('B').u16(0).u32(2).u32(74);    // at 40, AB: the rest of the word, count, list
  b.u16('B').u16('C').u32(1).u32(82);  // at 52, ABC
  b.u16('X').u32(1).u32(82);           // at 64, group C; the lists at 74
  for (uint32_t v : {5u, 9u, 7u}) b.u32(v);
  return b.s;
}

/* data.p1: area 10 with two number blocks [100, 200] and [200, 300]; the
 * first lists 100 → 1, 150 → 2, 150 → 3, 200 → 4, the second 200 → 5,
 * 250 → 6.  A block's entries lie at its relative offset + the area's
 * offset + its index × 12. */
inline std::string PhoneFile() {
  Bytes b;
  b.u32(2).u32(10).u32(20).u32(21).u32(104);  // area 10 at 20; area 21 at 104 (damaged)
  b.u32(2).u32(100).u32(200).u32(28).u32(200).u32(300).u32(52);
  b.u32(4).u32(100).u32(1).u32(150).u32(2).u32(150).u32(3).u32(200).u32(4);  // at 48
  b.u32(2).u32(200).u32(5).u32(250).u32(6);                                     // at 84
  b.u32(5000).u32(0).u32(0xFFFFFFFF).u32(0);                                     // area 21: 5000 blocks
  return b.s;
}

/* data.p6: class 30 with two ranges, 40 with one, 50 with none, 60 whose
 * count claims more than the table holds, 253 (roads) over goldens 0 and 1. */
inline std::string ClassRangeFile(uint32_t secondBlock) {
  Bytes b;
  b.u32(5);
  b.u16(30).u16(2).u32(44);
  b.u16(40).u16(1).u32(60);
  b.u16(50).u16(0).u32(0);
  b.u16(60).u16(100).u32(60);
  b.u16(253).u16(1).u32(68);
  b.u32(kRecords).u32(kRecords + 30).u32(secondBlock).u32(secondBlock + 24);  // class 30
  b.u32(kRecords + 30).u32(kRecords + 71);                                    // class 40
  b.u32(kRecords).u32(kRecords + 54);                                         // class 253
  return b.s;
}

/* data.p5: AB lists 7 (at 3, then C) and 9 (at 1, then D); BC lists 7 (at
 * 4) and 9 (at 3). */
inline std::string PairFile() {
  using sde::CJpIndexList;
  return T23({{1, {7, 9}, {CJpIndexList::MakeWord(3, 2, 0), CJpIndexList::MakeWord(1, 3, 0)}},
              {28, {7, 9}, {CJpIndexList::MakeWord(4, 31, 0), CJpIndexList::MakeWord(3, 31, 0)}}});
}

const std::vector<BigClass> kClasses = {{{12, L"餐饮"}, {{30, L"中餐"}, {40, L"西餐"}}}, {{13, L"交通"}, {{50, L"加油站"}}}};
const std::vector<Province> kProvinces = {
    {{110000, L"北京市"}, {City{{110100, L"市辖区"}, {{110101, L"东城区"}, {110102, L"西城区"}}}}},
    {{320000, L"江苏省"}, {City{{320100, L"南京市"}, {{320102, L"玄武区"}}}, City{{320200, L"无锡市"}, {}}}}};

/* The whole data set, by file name. */
inline std::map<std::string, std::string> IndexFiles() {
  const PoiFile poi = MakePoiFile();
  return {{"dg.ini", "[map_data_path]\r\n"},
          {"data.ad", IndexSchema()},
          {"data.s1", T27V1(kClasses, kProvinces)},
          {"data.a1", T5({{110100, 11600, 3990}, {110101, 11640, 3991}, {320100, 11878, 3204}})},
          {"data.c1", T16({{110101, {101}}, {110102, {103}}, {320102, {102}}, {320200, {103}}})},
          {"data.p4", poi.bytes},
          {"data.p2", NameFile()},
          {"data.p5", PairFile()},
          {"data.p3", CharFile()},
          {"data.p1", PhoneFile()},
          {"data.p6", ClassRangeFile(poi.secondBlock)},
          {"data.r3", WordFile()},
          {"Action2Class.txt", ""}};
}

/* Table 22 of the first layout: header, directory and an old-format POI
 * record without optional parts. */
inline Table OldPoiTable() {
  return {22,
          {{1011,
            {{10011, 0, kU32}, {10013, 0, kU8}, {10014, 0, kU8}, {10015, 0, kU32}, {10016, 0, kU32}, {10017, 0, kU32}}},
           {1012, {{10018, 0, kU32}, {10019, 0, kU32}, {10021, 0, kI32}, {10020, 0, kI32}}},
           {1016,
            {{10030, 0, kU32},
             {10038, sde::RF_GROUP, 1, 2, 0, 0, 0, {{10039, 0, 3, 10}, {10040, 0, 3, 22}}},
             {10041, 0, kU16},
             {10042, 0, kU32},
             {10043, 0, kU16},
             {10045, 0, kU16},
             {10046, 0, 5},
             {10047, 0, 5},
             {10049, 0, kU16},
             {10050, 0, kU16}}}}};
}

/* data.ad of the first layout: the road lists of table 30 (1153 and its
 * records 1154, the road point records 1155) and the old POI record. */
inline std::string FirstLayoutSchema() {
  std::vector<Table> tables;
  for (Table& t : CommonTables())
    if (t.id != 22) tables.push_back(t);
  tables.push_back(OldPoiTable());
  tables.push_back(Table27V0());
  tables.push_back({20, {{1001, {{10001, 0, kText}}}, {1002, {{10002, 0, sde::RT_WSTRING}}}}});
  tables.push_back({28, {{1156, {{10414, 0, kText}}}}});
  tables.push_back({30,
                    {{1151, {{10401, 0, kI16}, {10402, 0, kI16}, {10403, 0, kU8}}},
                     {1152, {{10404, 0, kU32}, {10405, 0, kU32}}},
                     {1153, {{10406, 0, kU16}, Child(10407, 3)}},
                     {1154, {{10408, 0, kU32}, {10410, 0, kU32}, {10411, 0, kU32}}},
                     {1155, {{10408, 0, kU32}, {10412, 0, kI32}, {10413, 0, kI32}}}}});
  return records_test::DataAd({{1, tables}}, 0x20003, 0);
}

/* A first-layout data set: province 32 江苏, city 320100 南京, districts
 * 320102 玄武 and 320104 秦淮; table 30 and table 22 as given; data.s2 holds
 * 中山路 at 0, 长江路 at 7, 北京路 at 14. */
inline std::map<std::string, std::string> FirstLayoutFiles(const std::string& roads, const std::string& pois) {
  Bytes s2;
  Text(Text(Text(s2, L"中山路"), L"长江路"), L"北京路");
  return {{"dg.ini", "[map_data_path]\r\n"},
          {"data.ad", FirstLayoutSchema()},
          {"data.s1", T27V0({{{12, L"餐饮"}, {{30, L"中餐"}}}}, 1, L"中国", {{32, L"江苏"}}, {{320100, L"南京"}},
                            {{320102, L"玄武"}, {320104, L"秦淮"}})},
          {"data.a1", T5({{320100, 10, 20}})},
          {"data.c1", T16({{320102, {8}}})},
          {"data.p4", pois},
          {"data.p2", NameFile()},
          {"data.x1", roads},
          {"data.s2", s2.s},
          {"Action2Class.txt", ""}};
}

/* A device root with the data set open in a search data manager. */
class IndexTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    mapdata_test::MapDataTest::SetUp();
    for (const auto& f : IndexFiles()) Put(f.first, f.second);
    poi_ = MakePoiFile();
    Open(1);
    mng_ = new sde::CQueryDataMng();
    ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
    ASSERT_EQ(mng_->GetDataVersion(), 1);
  }
  void TearDown() override {
    delete mng_;
    mng_ = nullptr;
    mapdata_test::MapDataTest::TearDown();
  }
  sde::CQueryDataMng* mng_ = nullptr;
  PoiFile poi_;
};

}  // namespace index_test

#endif  // SEARCH_INDEX_TESTS_INDEXTABLESFIXTURE_H
