/*
 * CQueryBlockReader_test.cpp — the index lookups over the hand-made tables
 * of IndexTablesFixture.h: keys of characters, words and telephone numbers,
 * class, block and area ranges, the initials search grown and shrunk a
 * letter at a time, and counts in the tables that claim more than is there;
 * and keys crossing long character lists, against a plain intersection.
 */
#include "search/index/CQueryBlockReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "IndexTablesFixture.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"

namespace {

using namespace index_test;
using sde::CJpIndexList;
using sde::CPoiIdList;
using sde::CQueryBlockReader;
using sde::CRangeList;

const std::vector<uint32_t> kNull = {0xDEAD};

std::vector<uint32_t> Items(const CPoiIdList* list) {
  if (!list) return kNull;
  return std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount());
}
std::vector<std::pair<uint32_t, uint32_t>> Ranges(const CRangeList* list) {
  if (!list) return {{0xDEAD, 0xDEAD}};
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < list->GetCount(); ++i) out.push_back({list->GetRanges()[i].nStart, list->GetRanges()[i].nEnd});
  return out;
}
sde::vector<unsigned char> Codes(std::initializer_list<unsigned char> codes) {
  sde::vector<unsigned char> out;
  for (unsigned char c : codes) out.push_back(c);
  return out;
}
std::set<unsigned long> Std(const sde::set<unsigned long>& ids) {
  std::set<unsigned long> out;
  for (unsigned long id : ids) out.insert(id);
  return out;
}
sde::set<unsigned long> Ids(std::initializer_list<unsigned long> ids) {
  sde::set<unsigned long> out;
  for (unsigned long id : ids) out.insert(id);
  return out;
}

class QueryBlockReaderTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    reader_ = new CQueryBlockReader(mng_);
  }
  void TearDown() override {
    delete reader_;
    IndexTest::TearDown();
  }
  CQueryBlockReader* reader_ = nullptr;
};

TEST_F(QueryBlockReaderTest, CharacterKeys) {
  const struct {
    const wchar_t* key;
    std::vector<uint32_t> want;
  } cases[] = {
      {L"\u4E2D", {0x100, 0x200, 0x300}},
      {L"  \u4E2DA", {0x200, 0x300}},   // leading spaces: the first other character
      {L"\u4E2D A", {0x200, 0x300}},    // a later space is ignored
      {L"\u4E2DAB", {0x300}},
      {L"\u4E2DQ", kNull},              // a later character the index does not know
      {L"BQ", kNull},                   // every character counts, however few are left
      {L"\u4E2DBQ", kNull},
      {L"B\u4E2DZ", kNull},            // a list that cannot be read
      {L"A\u4E2DZ", kNull},
      {L"\u4E2Da", {0x200, 0x300}},    // letters without case
      {L"\u4E2DA\u4E2DA", {0x200, 0x300}},  // repeated characters
      {L"Q", kNull},
      {L"", kNull},
      {L"   ", kNull},
      {L"Z", kNull},                    // a count beyond the table
      {L"AZ", kNull},
  };
  for (const auto& c : cases) {
    CPoiIdList* list = reader_->GetCharIndexList(c.key);
    EXPECT_EQ(Items(list), c.want) << static_cast<int>(c.key[0]);
    delete list;
  }
  EXPECT_EQ(reader_->GetCharIndexList(nullptr), nullptr);
}

TEST_F(QueryBlockReaderTest, WholeWords) {
  const struct {
    const wchar_t* word;
    std::vector<uint32_t> want;
  } cases[] = {
      {L"AB", {5, 9}},  {L"ABC", {7}}, {L"AD", kNull}, {L"ABCD", kNull}, {L"A", kNull},
      {L"CX", kNull},   // records too short to hold a word
      {L"DX", kNull},   // a group that claims more records than the table holds
      {L"QQ", kNull},
  };
  for (const auto& c : cases) {
    CPoiIdList* list = reader_->GetWordList(c.word);
    EXPECT_EQ(Items(list), c.want) << std::wstring(c.word).size();
    delete list;
  }
}

TEST_F(QueryBlockReaderTest, TelephoneKeysSplitAtTheAreaCode) {
  const struct {
    const wchar_t* key;
    bool ok;
    uint32_t code, number;
  } cases[] = {
      {L"01012345678", true, 10, 12345678},  {L"075512345678", true, 755, 12345678},
      {L"0423123456", true, 423, 123456},    {L"010", false, 0, 0},
      {L"0755", false, 0, 0},                {L"01a5", false, 0, 0},
      {L"", false, 0, 0},                    {L"01099999999999", false, 0, 0},  // beyond 32 bits
      {L"0104294967295", true, 10, 4294967295u},
  };
  for (const auto& c : cases) {
    uint32_t code = 0, number = 0;
    EXPECT_EQ(reader_->SplitPhoneKey(c.key, code, number), c.ok) << std::wstring(c.key).size();
    if (!c.ok) continue;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(number, c.number);
  }
}

TEST_F(QueryBlockReaderTest, TelephoneNumbers) {
  const struct {
    const wchar_t* key;
    std::multiset<uint32_t> want;
    bool null;
  } cases[] = {
      {L"010150", {2, 3}, false},  // bisection, both neighbours
      {L"010100", {1}, false},
      {L"010200", {4, 5}, false},  // the high bound: this block's end and the next one's start
      {L"010250", {6}, false},
      {L"010120", {}, false},      // inside a block, not listed
      {L"010999", {}, true},       // no block covers it
      {L"0755123", {}, true},      // an area code the index does not hold
      {L"021123", {}, true},       // an area whose block count runs past the table
      {L"010", {}, true},
  };
  for (const auto& c : cases) {
    sde::vector<uint32_t>* found = reader_->SearchPhone(c.key);
    ASSERT_EQ(found == nullptr, c.null) << std::wstring(c.key).size();
    if (found) {
      EXPECT_EQ(std::multiset<uint32_t>(found->begin(), found->end()), c.want);
    }
    delete found;
  }
}

TEST_F(QueryBlockReaderTest, ClassRanges) {
  const uint32_t second = poi_.secondBlock;
  const struct {
    std::vector<unsigned char> codes;
    std::vector<std::pair<uint32_t, uint32_t>> want;
  } cases[] = {
      {{30}, {{kRecords, kRecords + 30}, {second, second + 24}}},
      {{30, 40}, {{kRecords, kRecords + 30}, {kRecords + 30, kRecords + 71}, {second, second + 24}}},
      {{40, 50, 30}, {{kRecords, kRecords + 30}, {kRecords + 30, kRecords + 71}, {second, second + 24}}},
      {{50, 30}, {{0x7FFFFFFA, 0x7FFFFFFB}}},  // the first class has no ranges
      {{77, 30}, {{0x7FFFFFFA, 0x7FFFFFFB}}},  // nor has a class the table lacks
      {{60}, {{0xDEAD, 0xDEAD}}},              // a count beyond the table
  };
  for (const auto& c : cases) {
    sde::vector<unsigned char> codes;
    for (unsigned char code : c.codes) codes.push_back(code);
    CRangeList* ranges = reader_->GetClassRanges(codes);
    EXPECT_EQ(Ranges(ranges), c.want) << int(c.codes[0]);
    delete ranges;
  }
  EXPECT_EQ(reader_->GetClassRanges(Codes({})), nullptr);
  const int classes = mng_->m_mapSubClass.GetCount();
  delete reader_->GetClassRanges(Codes({77, 99}));
  EXPECT_EQ(mng_->m_mapSubClass.GetCount(), classes) << "a lookup adds no class";
}

TEST_F(QueryBlockReaderTest, RestrictByClasses) {
  const std::vector<uint32_t> golden = poi_.goldenAt;
  auto list = [&]() {
    auto* items = static_cast<uint32_t*>(EngineHeapAlloc(4 * 4));
    const uint32_t v[4] = {golden[0], golden[1], golden[2], golden[3]};
    std::copy(v, v + 4, items);
    return new CPoiIdList(items, 4, nullptr);
  };
  const uint8_t clear = 0, raised = 1;
  const struct {
    std::vector<unsigned char> codes;
    bool exclude;
    const uint8_t* stop;
    bool ok;
    std::vector<uint32_t> want;
  } cases[] = {
      {{30}, false, &clear, true, {golden[0], golden[1]}},
      {{30}, true, &clear, true, {golden[2], golden[3]}},
      {{40, 30}, false, nullptr, true, {golden[0], golden[1], golden[2]}},
      {{}, false, &clear, true, {golden[0], golden[1], golden[2], golden[3]}},
      {{50}, false, &clear, true, {}},
      {{30}, false, &raised, false, {golden[0], golden[1], golden[2], golden[3]}},
      {{60}, false, &clear, false, {golden[0], golden[1], golden[2], golden[3]}},
  };
  for (const auto& c : cases) {
    CPoiIdList* l = list();
    sde::vector<unsigned char> codes;
    for (unsigned char code : c.codes) codes.push_back(code);
    EXPECT_EQ(reader_->RestrictByClasses(*l, codes, c.stop, c.exclude), c.ok);
    EXPECT_EQ(Items(l), c.want) << (c.codes.empty() ? -1 : int(c.codes[0])) << " exclude " << c.exclude;
    delete l;
  }
}

TEST_F(QueryBlockReaderTest, BlockAndAreaRanges) {
  const uint32_t second = poi_.secondBlock, end = static_cast<uint32_t>(poi_.bytes.size());
  using R = std::vector<std::pair<uint32_t, uint32_t>>;
  const struct {
    std::initializer_list<unsigned long> blocks;
    R want;
  } blocks[] = {
      {{101}, {{kRecords, second}}},
      {{103}, {{second, end}}},  // the last block ends with the file
      {{103, 101}, {{kRecords, second}, {second, end}}},
      {{100, 102}, {}},          // blocks without records
      {{999}, {}},               // not in the directory
      {{}, {}},
  };
  for (const auto& c : blocks) {
    CRangeList* ranges = reader_->GetBlockRanges(Ids(c.blocks));
    EXPECT_EQ(Ranges(ranges), c.want);
    delete ranges;
  }
  const struct {
    uint32_t area;
    bool ok;
    std::set<unsigned long> want;
  } areas[] = {
      {110000, true, {101, 103}},  // a province: every city and district
      {110100, true, {101, 103}},  // a city: its districts
      {110101, true, {101}},       // a district: itself
      {320000, true, {102, 103}},  // a city without districts gives its own blocks
      {320200, true, {103}},
      {450000, true, {}},          // unknown
      {9999, false, {}},
  };
  for (const auto& c : areas) {
    sde::set<unsigned long> out;
    EXPECT_EQ(reader_->CollectAreaBlocks(c.area, out), c.ok) << c.area;
    EXPECT_EQ(Std(out), c.want) << c.area;
  }
  CRangeList* ranges = reader_->GetAreaRanges(110101);
  EXPECT_EQ(Ranges(ranges), (R{{kRecords, second}}));
  delete ranges;
  EXPECT_EQ(reader_->GetAreaRanges(500), nullptr);

  // Restriction: the records of the area's blocks; an area below 10000 or a
  // stop flag.
  auto* items = static_cast<uint32_t*>(EngineHeapAlloc(8));
  items[0] = kRecords;
  items[1] = second;
  CPoiIdList list(items, 2, nullptr);
  const uint8_t raised = 1;
  EXPECT_FALSE(reader_->RestrictByArea(list, 110102, &raised));
  EXPECT_TRUE(reader_->RestrictByArea(list, 9999, nullptr));
  EXPECT_EQ(Items(&list), (std::vector<uint32_t>{kRecords, second}));
  EXPECT_TRUE(reader_->RestrictByArea(list, 110102, nullptr));
  EXPECT_EQ(Items(&list), (std::vector<uint32_t>{second}));
}

/* The roads of an area: the offsets of the road records (class 253) inside
 * the area's blocks, one per record. */
TEST_F(QueryBlockReaderTest, RoadListsHoldRecordOffsets) {
  const uint32_t first = poi_.goldenAt[0], second = poi_.goldenAt[1];
  const struct {
    uint32_t area;
    std::vector<uint32_t> want;
  } cases[] = {{110000, {first, second}}, {110101, {first, second}}, {110102, {}}, {9999, kNull}};
  for (const auto& c : cases) {
    CPoiIdList* roads = reader_->GetRoadList(c.area);
    EXPECT_EQ(Items(roads), c.want) << c.area;
    delete roads;
  }
}

TEST_F(QueryBlockReaderTest, NearestBlockPoint) {
  const struct {
    sde::ST_GEO_PTXY at;
    std::initializer_list<unsigned long> blocks;
    int32_t x, y;
  } cases[] = {
      {{941000, 4691000}, {101, 103}, 940000, 4690000},
      {{946000, 4696000}, {101, 103}, 945000, 4695000},
      {{946000, 4696000}, {101, 999}, 940000, 4690000},
      {{946000, 4696000}, {999}, 0, 0},
      {{946000, 4696000}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const sde::ST_GEO_PTXY p = reader_->GetNearestBlockPoint(c.at, Ids(c.blocks));
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

/* The first layout: a district of a municipality takes its own blocks. */
TEST(QueryBlockReaderFirstLayout, MunicipalityDistrict) {
  sde::CQueryDataMng mng;  // not opened: data version 0
  mng.m_mapProvince[11].setCity.insert(1100);
  mng.m_mapCity[1100].setSubCity.insert(110101);
  mng.m_mapCity[1100].setSubCity.insert(110102);
  for (uint32_t code : {110101u, 110102u}) {
    auto* ids = static_cast<uint32_t*>(EngineHeapAlloc(4));
    ids[0] = code % 100;
    mng.m_mapSubCity[code].pBreadths = new CPoiIdList(ids, 1, nullptr);
  }
  CQueryBlockReader reader(&mng);
  const struct {
    uint32_t area;
    std::set<unsigned long> want;
  } cases[] = {{110101, {1}}, {110102, {2}}, {110100, {1, 2}}, {110000, {1, 2}}, {120000, {}}};
  for (const auto& c : cases) {
    sde::set<unsigned long> out;
    EXPECT_TRUE(reader.CollectAreaBlocks(c.area, out));
    EXPECT_EQ(Std(out), c.want) << c.area;
  }
}

TEST_F(QueryBlockReaderTest, InitialsGrowAndShrinkALetterAtATime) {
  CJpIndexList* state = reader_->SearchInitials(L"ab", 0, nullptr, nullptr, false);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetFullMatchCount(), 2);
  ASSERT_TRUE(reader_->AppendLetter(*state, L'c'));
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(state->GetKey())), L"ABC");
  EXPECT_EQ(state->GetFullMatchCount(), 1);
  CPoiIdList* full = state->MakeFullMatchList();
  EXPECT_EQ(Items(full), std::vector<uint32_t>{7});
  delete full;
  ASSERT_TRUE(reader_->RemoveLetter(*state));
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(state->GetKey())), L"AB");
  EXPECT_EQ(state->GetFullMatchCount(), 2);
  EXPECT_FALSE(reader_->RemoveLetter(*state)) << "two letters are the shortest key";
  EXPECT_FALSE(reader_->AppendLetter(*state, L'1'));
  delete state;

  state = reader_->SearchInitials(L"ABC", 0, nullptr, nullptr, false);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetFullMatchCount(), 1);
  delete state;
  const uint8_t raised = 1;
  EXPECT_EQ(reader_->SearchInitials(L"ABC", 0, nullptr, &raised, false), nullptr);
  EXPECT_EQ(reader_->SearchInitials(L"A", 0, nullptr, nullptr, false), nullptr);
  state = reader_->SearchInitials(L"ABX", 0, nullptr, nullptr, false);
  ASSERT_NE(state, nullptr) << "an empty pair list matches nothing";
  EXPECT_EQ(state->GetFullMatchCount(), 0);
  delete state;
  // Classes: none of the records 7 and 9 lies in class 30's ranges.
  sde::vector<unsigned char> classes = Codes({30});
  state = reader_->SearchInitials(L"AB", 0, &classes, nullptr, false);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetCount(), 0u);
  delete state;
  state = reader_->SearchInitials(L"AB", 0, &classes, nullptr, true);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetCount(), 2u);
  delete state;
}

/* A data set whose character index holds long lists: the record offsets
 * of a few thousand made-up records, crossed by keys of two and three
 * characters.  'd' is far shorter than 'a' (searched item by item), 'h'
 * ends beyond the offsets a bitmap covers (merged), 'm' starts off the
 * 4-byte grid (read as a copy), 'r' repeats an item, 'o' is out of order. */
class CharListTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    mapdata_test::MapDataTest::SetUp();
    std::mt19937 rng(47);
    std::vector<uint32_t> all;
    for (uint32_t at = 64; all.size() < 3000; at += 1 + rng() % 60) all.push_back(at);
    auto pick = [&](size_t n) {
      std::vector<uint32_t> v;
      std::sample(all.begin(), all.end(), std::back_inserter(v), n, rng);
      return v;
    };
    lists_['a'] = pick(2000);
    lists_['b'] = pick(1500);
    lists_['c'] = pick(800);
    lists_['d'] = pick(100);
    lists_['h'] = pick(280);
    for (uint32_t k = 0; k < 20; ++k) lists_['h'].push_back(0x7F000000u + 16 * k);
    lists_['m'] = pick(300);
    lists_['e'] = {all[10], all[500], all[1000], all[2000]};
    lists_['r'] = pick(1600);
    for (int k = 0; k < 10; ++k) lists_['r'].push_back(all[500]);
    lists_['r'].push_back(all[1000]);
    std::sort(lists_['r'].begin(), lists_['r'].end());
    lists_['o'] = pick(50);
    std::swap(lists_['o'][10], lists_['o'][11]);

    mapdata_test::Bytes b;
    b.u32(static_cast<uint32_t>(lists_.size()));
    uint32_t at = 4 + 10 * static_cast<uint32_t>(lists_.size());
    for (auto& [c, items] : lists_) {
      const uint32_t pad = c == 'm' ? 2 : 0;  // 'm' between two halves of a word
      b.u16(c).u32(static_cast<uint32_t>(items.size())).u32(at + pad);
      at += 2 * pad + 4 * static_cast<uint32_t>(items.size());
    }
    for (auto& [c, items] : lists_) {
      if (c == 'm') b.u16(0);
      for (uint32_t v : items) b.u32(v);
      if (c == 'm') b.u16(0);
    }
    chars_ = b.s;
    for (const auto& f : IndexFiles()) Put(f.first, f.first == "data.p3" ? chars_ : f.second);
    Open(1);
    mng_ = new sde::CQueryDataMng();
    ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
    reader_ = new CQueryBlockReader(mng_);
  }
  void TearDown() override {
    delete reader_;
    delete mng_;
    mapdata_test::MapDataTest::TearDown();
  }
  static std::vector<uint32_t> Cross(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
  }
  /* The answer of the lookup: the records holding every character of the
   * key (spaces passed over); null when none does or a list is unreadable. */
  std::vector<uint32_t> Expected(const std::wstring& key) {
    std::vector<uint32_t> all;
    bool first = true;
    for (wchar_t c : key) {
      if (c == L' ') continue;
      if (c == L'o') return kNull;  // its list is out of order
      std::vector<uint32_t> items = lists_.at(static_cast<char>(c));
      items.erase(std::unique(items.begin(), items.end()), items.end());
      all = first ? items : Cross(all, items);
      first = false;
    }
    return all.empty() ? kNull : all;
  }
  std::map<char, std::vector<uint32_t>> lists_;
  std::string chars_;  // data.p3
  sde::CQueryDataMng* mng_ = nullptr;
  CQueryBlockReader* reader_ = nullptr;
};

TEST_F(CharListTest, KeysCrossTheirListsAsAPlainIntersectionDoes) {
  std::vector<std::wstring> keys = {L"er", L"re", L"oa", L"ao", L"do", L"a o", L"ed", L"ae"};
  const std::wstring letters = L"abcdhm";
  for (wchar_t x : letters)
    for (wchar_t y : letters) {
      if (y == x) continue;
      keys.push_back({x, y});
      for (wchar_t z : letters)
        if (z != x && z != y) keys.push_back({x, y, z});
    }
  size_t crossed = 0;
  for (const std::wstring& key : keys) {
    CPoiIdList* list = reader_->GetCharIndexList(key.c_str());
    const std::vector<uint32_t> want = Expected(key);
    EXPECT_EQ(Items(list), want) << std::string(key.begin(), key.end());
    crossed += want.size() > 1;
    delete list;
  }
  EXPECT_GT(crossed, keys.size() / 2) << "most keys keep more than one record";
}

/* The table cut in place in the middle of its last list ('r') while its
 * file stays open: the next lookups see the shorter file, and the keys of
 * that list fail as an unreadable list does, never reading the part gone
 * (a read of a mapped page past the new end would fault). */
TEST_F(CharListTest, ATableCutInPlaceFailsTheKeysOfItsLastList) {
  const std::vector<uint32_t> er = Expected(L"er"), ab = Expected(L"ab");
  ASSERT_GT(er.size(), 1u);
  delete reader_;
  delete mng_;
  // 'r' (1611 items) keeps 411: the pages past the new end are gone.
  Put("data.p3", chars_.substr(0, chars_.size() - 4 * 1200));
  mng_ = new sde::CQueryDataMng();
  ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
  reader_ = new CQueryBlockReader(mng_);
  for (const wchar_t* key : {L"er", L"re", L"r"}) {
    CPoiIdList* list = reader_->GetCharIndexList(key);
    EXPECT_EQ(Items(list), kNull) << std::string(key, key + std::wcslen(key));
    delete list;
  }
  CPoiIdList* list = reader_->GetCharIndexList(L"ab");
  EXPECT_EQ(Items(list), ab) << "the lists before the cut";
  delete list;
}

}  // namespace
