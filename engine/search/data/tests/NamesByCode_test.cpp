/*
 * NamesByCode_test.cpp — the search data manager's names of classes and
 * administrative areas by code, in both layouts, over the hand-made data
 * sets of the index tests.  A lookup never adds an entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../index/tests/IndexTablesFixture.h"
#include "search/data/CQueryDataMng.h"

namespace {

using namespace index_test;

// Gives a null name the visible text "(null)". Building a std::wstring from a null pointer is
// undefined, and the text lets a missing name be compared and printed like a found one.
std::wstring Or(const wchar_t* name) { return name ? name : L"(null)"; }

class NamesByCodeTest : public IndexTest {};

TEST_F(NamesByCodeTest, SecondLayout) {
  sde::CQueryDataMng& m = *mng_;
  // The counts are taken before the case table is built, because its initialisers already run the
  // lookups. Taken afterwards, they would include an entry added by a missed code such as 99, and
  // the comparison at the end would show nothing.
  const int bigs = m.m_mapBigClass.GetCount(), subs = m.m_mapSubClass.GetCount(), cities = m.m_mapCityN.GetCount();
  const struct {
    const char* legend;
    // The pointer is kept as returned and read after the whole table is built, so a name has to
    // stay valid across the later lookups.
    const wchar_t* got;
    std::wstring want;
  } cases[] = {
      {"big class", m.GetBigClassNameByID(12), L"餐饮"},
      {"missing big class", m.GetBigClassNameByID(99), L"(null)"},
      {"sub class", m.GetSmallClassNameByID(40), L"西餐"},
      {"missing sub class", m.GetSmallClassNameByID(99), L"(null)"},
      {"province", m.GetProvNameByProvID(320000u), L"江苏省"},
      {"no code", m.GetProvNameByProvID(0xFFFFFFFFu), L"(null)"},
      {"not a province", m.GetProvNameByProvID(320100u), L"(null)"},
      {"city with districts", m.GetAreaCityNameByAreaCityID(320100u), L"南京市"},
      {"a province's name for a province code", m.GetAreaCityNameByAreaCityID(110000u), L"北京市"},
      {"city without districts", m.GetAreaCityNameByAreaCityID(320200u), L"(null)"},
      {"no city code", m.GetAreaCityNameByAreaCityID(0xFFFFFFFFu), L"(null)"},
      {"district", m.GetSubCityNameBySubCityID(320102), L"玄武区"},
      {"a city by the district lookup", m.GetSubCityNameBySubCityID(320200), L"无锡市"},
      {"no district code", m.GetSubCityNameBySubCityID(0xFFFFFFFFu), L"(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Or(c.got), c.want) << c.legend;
  EXPECT_EQ(m.m_mapBigClass.GetCount(), bigs);
  EXPECT_EQ(m.m_mapSubClass.GetCount(), subs);
  EXPECT_EQ(m.m_mapCityN.GetCount(), cities);

  // The four kinds are tested separately because a code may be none of them: 320200 is a city
  // without districts, so no flag is set, yet it still has the province 320000 above it. The value
  // 0xFFFFFFFF in `up` stands for no parent, which holds for a province as well as for the unknown
  // code 999999.
  const struct {
    uint32_t code;
    bool province, areaCity, subCity, zhixia;
    uint32_t up;
  } kinds[] = {
      {320000, true, false, false, false, 0xFFFFFFFFu}, {320100, false, true, false, false, 320000},
      {320200, false, false, false, false, 320000},     {320102, false, false, true, false, 320100},
      {110000, true, false, false, false, 0xFFFFFFFFu}, {999999, false, false, false, false, 0xFFFFFFFFu},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(m.IsProvince(k.code), k.province) << k.code;
    EXPECT_EQ(m.IsAreaCity(k.code), k.areaCity) << k.code;
    EXPECT_EQ(m.IsSubCity(k.code), k.subCity) << k.code;
    EXPECT_EQ(m.IsZhixiaCity(k.code), k.zhixia) << k.code;
    // The same call climbs one level from either kind of division: 320102 gives 320100, that gives
    // 320000, and there the climb ends with 0xFFFFFFFF.
    EXPECT_EQ(m.GetUpCityIDBySubCityId(k.code), k.up) << k.code;
  }
}

class FirstLayoutNamesTest : public mapdata_test::MapDataTest {};

TEST_F(FirstLayoutNamesTest, ByIdAndCode) {
  Bytes roads;
  roads.u16(3201).u16(5).u8(0);
  for (const auto& f : FirstLayoutFiles(roads.s, T22(5, 11, 32, 64, {{100, 0, 0, 0}}))) Put(f.first, f.second);
  Open(1);
  sde::CQueryDataMng m;
  ASSERT_TRUE(m.QueryDataMngOpen(nullptr));
  ASSERT_EQ(m.GetDataVersion(), 0);
  // The cast hands over an 8-bit province id, and the city calls below a 16-bit code, in place of
  // the six-digit codes of the second layout. A plain 32 would be an int.
  EXPECT_EQ(Or(m.GetProvNameByProvID(static_cast<uint8_t>(32))), L"江苏");
  EXPECT_EQ(Or(m.GetProvNameByProvID(static_cast<uint8_t>(11))), L"(null)");
  EXPECT_EQ(Or(m.GetAreaCityNameByAreaCityID(static_cast<uint16_t>(3201))), L"南京");
  EXPECT_EQ(Or(m.GetAreaCityNameByAreaCityID(static_cast<uint16_t>(1100))), L"(null)");
  EXPECT_EQ(Or(m.GetSubCityNameBySubCityID(320104)), L"秦淮");
  EXPECT_EQ(Or(m.GetSubCityNameBySubCityID(320199)), L"(null)");
  EXPECT_EQ(Or(m.GetSmallClassNameByID(30)), L"中餐");
}

}  // namespace
