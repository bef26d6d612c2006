/*
 * SearchTablesFixture.h — hand-made search tables for the search data
 * manager's tests: the record schema (data.ad) of every search table in
 * both layouts and byte writers for the tables, each laid out field by
 * field as the table's reader expects it.
 */
#ifndef SEARCH_DATA_TESTS_SEARCHTABLESFIXTURE_H
#define SEARCH_DATA_TESTS_SEARCHTABLESFIXTURE_H

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "mapdata/records/tests/RecordFixture.h"
#include "sde/CRecordSchema.h"
#include "sde/EngineUtil.h"

namespace search_data_test {

using mapdata_test::Bytes;
using records_test::Field;
using records_test::SubTable;
using records_test::Table;

// These types in the schemas and the u8, u16, u32 and i32 calls in the writers are kept in step by
// hand, so a change of width on one side needs the same change on the other.
const unsigned kU32 = sde::RT_UINT32, kU16 = sde::RT_UINT16, kU8 = sde::RT_UINT8, kI32 = sde::RT_INT32,
               kI16 = sde::RT_INT16, kText = sde::RT_STRING;

/* Code page 936 bytes of a text. */
inline std::string Gbk(const wchar_t* text) {
  // The conversion is given no buffer size, so the room is reserved first: at most two bytes for
  // each wide character plus the terminator. The unused tail is cut off again below.
  std::string out(2 * std::wcslen(text) + 1, '\0');
  sde::UnicodeToChar(text, &out[0]);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Schema side of Fixed32: the 32 here must equal the length that writer pads to.
inline Field Name32(unsigned id) { return {id, sde::RF_ARRAY, sde::RT_INT8, 32}; }
// The sub number is the zero-based position of the child in its table's list, not its key: in
// Table27V0, Child(10352, 1) in 1111 means 1112. Reordering a list therefore redirects its
// children.
inline Field Child(unsigned id, unsigned sub) { return {id, sde::RF_VARIABLE, kU16, 0, sub}; }

/* Table 27 in the first layout (sub-table keys below 1111 ours). */
inline Table Table27V0() {
  // Each child directly follows the u32 field holding its number of records, which is the nesting
  // T27V0 writes inline.
  return {27,
          {{1111, {{10351, 0, kU32}, Child(10352, 1), {10353, 0, kU32}, Child(10354, 3)}},
           {1112, {Name32(10355), {10356, 0, kU8}, {10357, 0, kU32}, Child(10358, 2)}},
           {1113, {Name32(10359), {10360, 0, kU8}}},
           {1114,
            {{10361, 0, kI16}, Name32(10362), {10363, 0, kU32}, Child(10364, 4), {10365, 0, kU32}, Child(10366, 5),
             {10367, 0, kU32}, Child(10368, 6)}},
           {1118, {{10369, 0, kI16}, Name32(10370)}},
           {1119, {{10371, 0, kU32}, Name32(10372)}},
           {1120, {{10373, 0, kU32}, Name32(10374)}}}};
}

inline Table Table27V1() {
  // Without child fields, each list is reached through a u8 count followed by a u32 offset. Some
  // ids keep their number but change type from the first layout, such as 10351 from u32 to u8.
  return {27,
          {{1111, {{10351, 0, kU8}, {10380, 0, kU32}, {10363, 0, kU8}, {10381, 0, kU32}}},
           {1112, {{10356, 0, kU8}, {10382, 0, kText}, {10357, 0, kU8}, {10375, 0, kU32}}},
           {1113, {{10360, 0, kU8}, {10383, 0, kText}}},
           {1115, {{10369, 0, kU32}, {10370, 0, kText}, {10376, 0, kU8}, {10377, 0, kU32}}},
           {1116, {{10371, 0, kU32}, {10372, 0, kText}, {10378, 0, kU8}, {10379, 0, kU32}}},
           {1117, {{10373, 0, kU32}, {10374, 0, kText}}}}};
}

/* The tables every layout shares. */
inline std::vector<Table> CommonTables() {
  // In table 23 the records 1057 and 1058 stand before 1056 on purpose. Child(10115, 5) must find
  // 1058 at position 5; sorted by key, position 5 would be 1057 itself.
  return {
      {5, {{1171, {{10451, 0, kU32}, {10452, 0, kI32}, {10453, 0, kI32}}}}},
      {16,
       {{1087, {{10270, 0, kU32}}},
        {1088, {{10271, 0, kU32}, {10272, 0, kU32}, {10273, 0, kU32}}},
        {1089, {{1, 0, kU32}}}}},
      {19, {{1081, {{10251, 0, kU32}}}, {1082, {{10252, 0, kU32}, {10253, 0, kU32}}}}},
      {21,
       {{1071, {{10201, 0, kU32}}},
        {1072, {{10202, 0, kU16}, {10203, 0, kU32}, {10204, 0, kU32}}},
        {1073, {{1, 0, kU32}}}}},
      {22,
       {{1011,
         {{10011, 0, kU32}, {10013, 0, kU8}, {10014, 0, kU8}, {10015, 0, kU32}, {10016, 0, kU32}, {10017, 0, kU32}}},
        {1012, {{10018, 0, kU32}, {10019, 0, kU32}, {10021, 0, kI32}, {10020, 0, kI32}}}}},
      {23,
       {{1052, {{10102, 0, kI16}, {10104, 0, kU32}}},
        {1053, {{10105, 0, kI16}, {10107, 0, kU32}}},
        {1054, {{10108, 0, kU32}, Child(10109, 3)}},
        {1055, {{10110, 0, kI16}, {10111, 0, kU32}, {10112, 0, kU32}}},
        {1057, {{10114, 0, kU32}, Child(10115, 5)}},
        {1058, {{10116, 0, kI16}, {10117, 0, kU32}, {10118, 0, kU32}}},
        {1056, {{1, 0, kU32}}},
        {1059, {{2, 0, kU16}}}}},
      {24, {{1101, {{10301, 0, kU32}}}, {1102, {{10302, 0, kU16}, {10303, 0, kU16}, {10304, 0, kU32}}}}},
      {40,
       {{1181, {{10473, 0, kU32}}},
        {1182, {{10474, 0, kU16}, {10475, 0, kU16}, {10476, 0, kU32}, {10477, 0, kU32}}}}},
  };
}

/* data.ad of the second layout (0x30000) or the first (0x20003, with
 * tables 28 and 30). */
inline std::string SearchSchema(bool firstLayout) {
  std::vector<Table> tables = CommonTables();
  if (firstLayout) {
    tables.push_back(Table27V0());
    tables.push_back({28, {{1156, {{10414, 0, kText}}}}});
    tables.push_back(
        {30, {{1151, {{10401, 0, kI16}, {10402, 0, kI16}, {10403, 0, kU8}}}, {1152, {{10404, 0, kU32}, {10405, 0, kU32}}}}});
  } else {
    tables.push_back(Table27V1());
  }
  // The version number and the choice of table 27 layout hang on the same flag and must change
  // together.
  return records_test::DataAd({{1, tables}}, firstLayout ? 0x20003 : 0x30000, 0);
}

// The length byte counts encoded bytes, not characters, and no terminator follows: two Chinese
// characters give a length of 4. The encoded text must fit in 255 bytes.
inline Bytes& Text(Bytes& b, const std::wstring& text) {
  const std::string g = Gbk(text.c_str());
  return b.u8(static_cast<unsigned>(g.size())).raw(g);
}
// Shorter text is padded with zeros and longer text is cut at 32 bytes. Text of exactly 32 bytes
// leaves no terminator.
inline Bytes& Fixed32(Bytes& b, const std::string& bytes) {
  std::string s = bytes;
  s.resize(32, '\0');
  return b.raw(s);
}

// The code is held as 32 bits, but the writer picks the stored width: a province code is u32 in
// T27V1 and u16 in T27V0, so values must fit the narrower field.
struct Named {
  uint32_t code;
  std::wstring name;
};
struct BigClass {
  Named big;
  std::vector<Named> subs;
};
struct City {
  Named city;
  std::vector<Named> subs;
};
struct Province {
  Named province;
  std::vector<City> cities;
};

/* Table 27, second layout: head, big classes, their sub-class lists,
 * provinces, their city lists, then the sub-city lists (the last one ends
 * the file). */
inline std::string T27V1(const std::vector<BigClass>& bigs, const std::vector<Province>& provinces) {
  Bytes b;
  b.u8(static_cast<unsigned>(bigs.size())).u32(0).u8(static_cast<unsigned>(provinces.size())).u32(0);
  // Offsets are written as zero and patched once their target's position is known. The two in the
  // head lie at bytes 1 and 6 of its 10 bytes, so this one becomes 10.
  b.put32(1, static_cast<uint32_t>(b.size()));
  // Names vary in length, so the position of each offset field has to be remembered while the
  // records are written.
  std::vector<size_t> subAt;
  for (const BigClass& c : bigs) {
    Text(b.u8(c.big.code), c.big.name).u8(static_cast<unsigned>(c.subs.size()));
    subAt.push_back(b.size());
    b.u32(0);
  }
  for (size_t i = 0; i < bigs.size(); ++i) {
    // An empty list gets an offset too. It equals the start of whatever comes next, and the count
    // of 0 tells that nothing belongs to it.
    b.put32(subAt[i], static_cast<uint32_t>(b.size()));
    for (const Named& s : bigs[i].subs) Text(b.u8(s.code), s.name);
  }
  b.put32(6, static_cast<uint32_t>(b.size()));
  std::vector<size_t> cityAt;
  for (const Province& p : provinces) {
    Text(b.u32(p.province.code), p.province.name).u8(static_cast<unsigned>(p.cities.size()));
    cityAt.push_back(b.size());
    b.u32(0);
  }
  // The pointers refer to cities inside the caller's vector, which stays unchanged during the
  // call.
  std::vector<std::pair<size_t, const City*>> subsAt;
  for (size_t i = 0; i < provinces.size(); ++i) {
    b.put32(cityAt[i], static_cast<uint32_t>(b.size()));
    for (const City& c : provinces[i].cities) {
      Text(b.u32(c.city.code), c.city.name).u8(static_cast<unsigned>(c.subs.size()));
      subsAt.push_back({b.size(), &c});
      b.u32(0);
    }
  }
  // Runs only after the city lists of all provinces are out, in the order the cities were written.
  for (const auto& at : subsAt) {
    b.put32(at.first, static_cast<uint32_t>(b.size()));
    for (const Named& s : at.second->subs) Text(b.u32(s.code), s.name);
  }
  return b.s;
}

/* Table 27, first layout: big classes with their sub classes inline, then
 * `nations` nation records (each the same content). */
inline std::string T27V0(const std::vector<BigClass>& bigs, uint32_t nations, const std::wstring& nation,
                         const std::vector<Named>& provinces, const std::vector<Named>& cities,
                         const std::vector<Named>& subCities) {
  Bytes b;
  // This layout has no offsets: a reader finds a record only by walking everything before it, so
  // each count must match exactly what follows.
  b.u32(static_cast<uint32_t>(bigs.size()));
  for (const BigClass& c : bigs) {
    Fixed32(b, Gbk(c.big.name.c_str())).u8(c.big.code).u32(static_cast<uint32_t>(c.subs.size()));
    for (const Named& s : c.subs) Fixed32(b, Gbk(s.name.c_str())).u8(s.code);
  }
  b.u32(nations);
  for (uint32_t n = 0; n < nations; ++n) {
    // The first nation has the plain name and every later one gets "2" appended, so a third has
    // the same name as the second.
    Fixed32(b.u16(86), Gbk((nation + (n ? L"2" : L"")).c_str())).u32(static_cast<uint32_t>(provinces.size()));
    for (const Named& p : provinces) Fixed32(b.u16(p.code), Gbk(p.name.c_str()));
    b.u32(static_cast<uint32_t>(cities.size()));
    for (const Named& c : cities) Fixed32(b.u32(c.code), Gbk(c.name.c_str()));
    b.u32(static_cast<uint32_t>(subCities.size()));
    for (const Named& s : subCities) Fixed32(b.u32(s.code), Gbk(s.name.c_str()));
  }
  return b.s;
}

struct Centre {
  uint32_t code;
  int32_t x, y;
};
inline std::string T5(const std::vector<Centre>& centres) {
  Bytes b;
  // Records of 12 bytes with no head or count; no centres give an empty table.
  for (const Centre& c : centres) b.u32(c.code).i32(c.x).i32(c.y);
  return b.s;
}

/* Table 16: count, area records, then the id lists. */
inline std::string T16(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& areas) {
  Bytes b;
  b.u32(static_cast<uint32_t>(areas.size()));
  // The lists begin after the count and all 12-byte area records. Two areas with 3 and 1 ids get
  // offsets 28 and 40, and the table ends at 44.
  uint32_t at = static_cast<uint32_t>(4 + 12 * areas.size());
  for (const auto& a : areas) {
    b.u32(a.first).u32(static_cast<uint32_t>(a.second.size())).u32(at);
    at += static_cast<uint32_t>(4 * a.second.size());
  }
  // Must keep the order of the loop above, since the offsets were computed from it.
  for (const auto& a : areas)
    for (uint32_t id : a.second) b.u32(id);
  return b.s;
}

struct Dir {
  uint32_t breadth, offset;
  int32_t x, y;
};
/* Table 22 head and directory (the POI sections are not read here). */
inline std::string T22(uint8_t layers, uint8_t first, uint32_t max1, uint32_t max2, const std::vector<Dir>& dir) {
  Bytes b;
  // The head takes 18 bytes and each directory entry 16. Entry offsets are written as given, with
  // no data placed behind them.
  b.u32(static_cast<uint32_t>(dir.size())).u8(layers).u8(first).u32(max1).u32(0).u32(max2);
  for (const Dir& d : dir) b.u32(d.breadth).u32(d.offset).i32(d.x).i32(d.y);
  return b.s;
}

/* Table 23: both heads, both 676-entry arrays (`entries` of them written,
 * 676 claimed by `claimed`), then each pair's id list and word list. */
struct Pair {
  // Used unchecked as an array index, so it must lie in 0 to 675. Both arrays store the number of
  // ids as their count, so words needs as many elements as ids.
  int index;
  std::vector<uint32_t> ids;
  std::vector<uint16_t> words;
};
inline std::string T23(const std::vector<Pair>& pairs, uint32_t claimed = 676, int entries = 676) {
  Bytes b;
  // The two heads take 12 bytes, and each array is a u32 count plus 10-byte entries. With 676
  // entries the second array starts at 6776 and the lists at 13540.
  const uint32_t first = 12, second = first + 4 + 10 * entries;
  b.u16(0).u32(first).u16(0).u32(second);
  uint32_t lists = second + 4 + 10 * entries;
  // Indexes without a pair keep count and offset 0. The size is fixed, so entries must not exceed
  // 676.
  std::vector<uint32_t> idAt(676, 0), wordAt(676, 0), count(676, 0);
  for (const Pair& p : pairs) {
    count[p.index] = static_cast<uint32_t>(p.ids.size());
    // A pair's word list directly follows its id list: with two ids, the lists start at 13540 and
    // 13548. If an index occurs twice, the later pair's offsets win, though both still take up
    // space.
    idAt[p.index] = lists;
    lists += static_cast<uint32_t>(4 * p.ids.size());
    wordAt[p.index] = lists;
    lists += static_cast<uint32_t>(2 * p.words.size());
  }
  // The claimed count does not affect the offsets, which follow the entries really written, so a
  // test can make the two disagree.
  b.u32(claimed);
  for (int k = 0; k < entries; ++k) b.u16(static_cast<unsigned>(k)).u32(count[k]).u32(idAt[k]);
  b.u32(claimed);
  for (int k = 0; k < entries; ++k) b.u16(static_cast<unsigned>(k)).u32(count[k]).u32(wordAt[k]);
  for (const Pair& p : pairs) {
    for (uint32_t id : p.ids) b.u32(id);
    for (uint16_t w : p.words) b.u16(w);
  }
  return b.s;
}

/* Counted head then fixed records of u32 words (u16 where `wide` is 2). */
struct Row {
  std::vector<std::pair<int, uint32_t>> fields;  // (width, value)
};
inline std::string Counted(uint32_t count, const std::vector<Row>& rows) {
  Bytes b;
  // The count is taken from the caller and may differ from the number of rows.
  b.u32(count);
  // Only width 2 is special; any other width, even 1, is written as four bytes.
  for (const Row& r : rows)
    for (const auto& f : r.fields) f.first == 2 ? b.u16(f.second) : b.u32(f.second);
  return b.s;
}

struct Group {
  uint16_t ch, length;
  uint32_t offset, count;
};
/* Table 40: the group list's length, then the groups (no word records). */
inline std::string T40(const std::vector<Group>& groups, int claimedRecords = -1) {
  Bytes b;
  // The length is in bytes, 12 for each group: two groups give 24, while claiming 3 records gives
  // 36 with only 24 bytes following. A negative claim means the real number, and 0 is a real
  // claim.
  b.u32(static_cast<uint32_t>(12 * (claimedRecords < 0 ? groups.size() : static_cast<size_t>(claimedRecords))));
  for (const Group& g : groups) b.u16(g.ch).u16(g.length).u32(g.offset).u32(g.count);
  return b.s;
}

}  // namespace search_data_test

#endif  // SEARCH_DATA_TESTS_SEARCHTABLESFIXTURE_H
