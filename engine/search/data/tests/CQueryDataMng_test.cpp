/*
 * CQueryDataMng_test.cpp — the search data manager over hand-made search
 * tables: the fixed-file open of both layouts, the alias file, the base-map
 * open with its province blocks and block loads, a change of map data set,
 * the POI text readers, and damaged tables that must fail without reading
 * past their data.
 */
#include "search/data/CQueryDataMng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SearchTablesFixture.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"

namespace {

using namespace search_data_test;
using mapdata_test::MapDataTest;
using sde::CJpIndexList;
using sde::CMString;
using sde::CQueryDataMng;

std::vector<unsigned> Codes(CQueryDataMng& m, const wchar_t* name) {
  sde::vector<unsigned char> codes;
  if (!m.GetClassCodesByName(CMString(name), codes)) return {999};
  return std::vector<unsigned>(codes.begin(), codes.end());
}

std::vector<uint32_t> Items(const sde::CPoiIdList* list) {
  if (!list) return {999};
  return std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount());
}

std::wstring W(const CMString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

const std::vector<BigClass> kClasses = {{{12, L"餐饮"}, {{30, L"中餐"}, {31, L"其他"}}},
                                        {{13, L"其他"}, {{40, L"加油站"}}}};
const std::vector<Province> kProvinces = {
    {{110000, L"北京市"}, {{{110100, L"市辖区"}, {}}}},
    {{320000, L"江苏省"},
     {{{320100, L"南京市"}, {{320102, L"玄武区"}, {320104, L"秦淮区"}, {320200, L"无锡城区"}}},
      {{320200, L"无锡市"}, {}}}},
    {{650000, L"新疆"}, {}}};

/* The search files of one data set, by file name. */
using Files = std::map<std::string, std::string>;

/* The tables that a base-map folder holds, or a national data set besides
 * its block tables. */
Files DivisionFiles() {
  return {{"data.s1", T27V1(kClasses, kProvinces)},
          {"data.a1", T5({{110000, 500, 500},
                          {320000, 1500, 500},
                          {320100, 1600, 600},
                          {320102, 1700, 700},
                          {650000, 5000, 5000},
                          {999999, 1, 1}})},
          {"data.c1", T16({{320102, {5, 6}}, {320100, {1, 2, 3}}, {777777, {9}}})},
          {"Action2Class.txt", Gbk(L"饭店=中餐\r\nEatery=餐饮\r\n")}};
}

/* The block tables; `variant` changes the values so two blocks differ. */
Files BlockFiles(uint32_t variant = 0) {
  return {{"data.p4", T22(5, 11, 32, 64, {{100 + variant, 0x40, 950000, 4700000}, {101, 0, 951000, 4701000}})},
          {"data.p5", T23({{675, {0x200 + variant, 0x300}, {0x07C3, 0x0081}}, {1, {0x500}, {0x41}}})},
          {"data.p3", Counted(3, {{{{2, 0x4E2D}, {4, 3}, {4, 0x10}}},
                                  {{{2, 'A'}, {4, 1}, {4, 0x20}}},
                                  {{{2, 0x4E2D}, {4, 4}, {4, 0x30 + variant}}}})},
          {"data.p1", Counted(2, {{{{4, 10}, {4, 0x100}}}, {{{4, 512}, {4, 0x200 + variant}}}})},
          {"data.p6", Counted(2, {{{{2, 30}, {2, 5 + variant}, {4, 0}}}, {{{2, 40}, {2, 2}, {4, 40}}}})},
          {"data.r3", T40({{0x4E2D, 12, 0, 3 + variant}, {'B', 12, 36, 1}, {0x4E2D, 14, 99, 9}})}};
}

class QueryDataMngTest : public MapDataTest {
 protected:
  void TearDown() override {
    delete mng_;
    mng_ = nullptr;
    MapDataTest::TearDown();
  }
  void PutIn(const std::string& folder, const Files& files) {
    for (const auto& f : files) device_.Put("SDMMC/" + folder + "/" + f.first, f.second);
  }
  /* A national data set of the second layout in `folder`. */
  void National(const std::string& folder = "Map", const Files& changes = {}) {
    Files files = DivisionFiles();
    for (const auto& f : BlockFiles()) files[f.first] = f.second;
    files["dg.ini"] = "[map_data_path]\r\n";
    files["data.ad"] = SearchSchema(false);
    for (const auto& f : changes) files[f.first] = f.second;
    PutIn(folder, files);
  }
  /* Selects the national data set in `folder` and opens a new manager. */
  bool OpenNational(const std::string& folder = "Map") {
    control_->SetMapPath(("\\SDMMC\\" + folder).c_str(), 1);
    delete mng_;
    mng_ = new CQueryDataMng();
    return mng_->QueryDataMngOpen(nullptr);
  }
  CQueryDataMng* mng_ = nullptr;
};

TEST_F(QueryDataMngTest, SecondLayoutFixedFileOpenFillsEveryDictionary) {
  National();
  ASSERT_TRUE(OpenNational());
  CQueryDataMng& m = *mng_;
  EXPECT_EQ(m.GetDataVersion(), 1);
  for (int i = 0; i < CQueryDataMng::kFileCount; ++i) EXPECT_FALSE(m.IsFileOpen(i)) << "slot " << i;

  // Classes: a big class lists its sub classes; "其他" never names a class.
  ASSERT_EQ(m.m_mapBigClass.GetCount(), 2);
  EXPECT_EQ(W(m.m_mapBigClass[12].strName), L"餐饮");
  EXPECT_EQ(std::vector<unsigned>(m.m_mapBigClass[12].vecSubClass.begin(), m.m_mapBigClass[12].vecSubClass.end()),
            (std::vector<unsigned>{30, 31}));
  EXPECT_EQ(W(m.m_mapSubClass[40].strName), L"加油站");
  EXPECT_EQ(Codes(m, L"中餐"), (std::vector<unsigned>{30}));
  EXPECT_EQ(Codes(m, L"餐饮"), (std::vector<unsigned>{30, 31}));
  EXPECT_EQ(Codes(m, L"加油站"), (std::vector<unsigned>{40}));
  EXPECT_EQ(Codes(m, L"其他"), (std::vector<unsigned>{999}));
  EXPECT_EQ(Codes(m, L"饭店"), (std::vector<unsigned>{30})) << "alias";
  EXPECT_EQ(Codes(m, L"Eatery"), (std::vector<unsigned>{30, 31})) << "alias";
  // Class record ranges of table 24.
  EXPECT_EQ(m.m_mapSubClass[30].nRecCount, 5);
  EXPECT_EQ(m.m_mapSubClass[40].nRecOffset, 40u);

  // Divisions and their names.
  EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"北京市")), 110000u);
  EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"江苏省")), 320000u);
  EXPECT_EQ(m.GetCityCodeByName(CMString(L"南京市")), 320100u);
  EXPECT_EQ(m.GetSubCityCodeByName(CMString(L"秦淮区")), 320104u);
  EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"火星")), 0u);
  EXPECT_EQ(m.m_vecProvinceCodeN.size(), 3u);
  EXPECT_TRUE(m.IsZhixiaCity(110000)) << "its one city has no sub-city";
  EXPECT_TRUE(m.IsZhixiaCity(650000)) << "a province without cities";
  EXPECT_FALSE(m.IsZhixiaCity(320000));
  EXPECT_TRUE(m.IsCity(110100));
  EXPECT_FALSE(m.IsCity(110000));
  EXPECT_TRUE(m.IsSubCity(320104));
  EXPECT_EQ(m.GetUpCityIDBySubCityId(320104), 320100u);
  EXPECT_EQ(m.GetUpCityIDBySubCityId(320200), 320000u) << "a code in both sets: its province";
  EXPECT_EQ(m.GetUpCityIDBySubCityId(110000), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetUpCityIDBySubCityId(123456), 0xFFFFFFFFu);

  // Centres: a municipality's goes to the province, other provinces' are
  // dropped, unknown codes create nothing.
  EXPECT_EQ(m.m_mapProvinceN[110000].ptCentre.x, 500);
  EXPECT_EQ(m.m_mapProvinceN[320000].ptCentre.x, 0);
  EXPECT_EQ(m.m_mapCityN[320100].ptCentre.y, 600);
  EXPECT_EQ(m.m_mapSubCityN[320102].ptCentre.x, 1700);
  unsigned bucket;
  EXPECT_EQ(m.m_mapSubCityN.GetAssocAt(999999, bucket), nullptr);
  EXPECT_EQ(m.m_mapProvinceCentre.GetCount(), 0) << "base-map mode only";

  // Breadth lists go to the sub-city, else the city; others are dropped.
  EXPECT_EQ(Items(m.m_mapSubCityN[320102].pBreadths), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(Items(m.m_mapCityN[320100].pBreadths), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(m.m_mapSubCityN.GetAssocAt(777777, bucket), nullptr);

  // POI header and breadth directory (10021 before 10020).
  ASSERT_NE(m.GetPoiHeader(), nullptr);
  EXPECT_EQ(m.GetPoiHeader()->nBreadthCount, 2u);
  EXPECT_EQ(m.GetPoiHeader()->nLayerCount, 5);
  EXPECT_EQ(m.GetPoiHeader()->nFirstLayer, 11);
  EXPECT_EQ(m.GetPoiHeader()->nMaxText1, 32u);
  EXPECT_EQ(m.GetPoiHeader()->nMaxText2, 64u);
  EXPECT_EQ(m.GetBreadthDir()[0].nPoiOffset, 0x40u);
  EXPECT_EQ(m.GetBreadthDir()[0].nBaseX, 950000);
  EXPECT_EQ(m.GetBreadthDir()[1].nBaseY, 4701000);
  EXPECT_EQ(m.m_mapBreadthIndex[101], 1);

  // Initials: Z, Z is entry 675; a pair without ids still gives a node.
  EXPECT_EQ(m.GetInitials()[675].nCount, 2u);
  CJpIndexList* zz = m.CreateInitialsNode(L'Z', L'Z');
  ASSERT_NE(zz, nullptr);
  EXPECT_EQ(W(zz->GetKey()), L"ZZ");
  EXPECT_EQ(Items(zz), (std::vector<uint32_t>{0x200, 0x300}));
  EXPECT_EQ(zz->GetWords()[0], 0x07C3);
  EXPECT_EQ(zz->GetStarts()[0], 3);
  EXPECT_EQ(zz->GetStarts()[1], 1);
  delete zz;
  CJpIndexList* none = m.CreateInitialsNode(L'A', L'C');
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetCount(), 0u);
  delete none;
  EXPECT_EQ(m.CreateInitialsNode(L'a', L'B'), nullptr);
  EXPECT_EQ(m.CreateInitialsNode(L'A', L'['), nullptr);

  // Character index (last value of a key), phones, area codes, words (first).
  EXPECT_EQ(m.m_mapCharIndex[0x4E2D].nCount, 4u);
  EXPECT_EQ(m.m_mapCharIndex[0x4E2D].nOffset, 0x30u);
  EXPECT_EQ(m.m_mapPhoneArea[512], 0x200u);
  EXPECT_EQ(m.m_mapAreaCode.GetCount(), 10);
  EXPECT_EQ(W(m.m_mapAreaCode[CMString(L"029")]), L"西安");
  ASSERT_NE(m.FindWordGroup(0x4E2D), nullptr);
  EXPECT_EQ(m.FindWordGroup(0x4E2D)->nCount, 3u);
  EXPECT_EQ(m.FindWordGroup('B')->nOffset, 36u);
  EXPECT_EQ(m.FindWordGroup('C'), nullptr);
}

TEST_F(QueryDataMngTest, AliasLinesAddNamesOfKnownClasses) {
  const struct {
    const char* legend;
    std::string text;
    std::vector<std::pair<std::wstring, std::vector<unsigned>>> expect;  // {999}: absent
  } cases[] = {
      {"two lines", Gbk(L"A=中餐\r\nC=加油站"), {{L"A", {30}}, {L"C", {40}}}},
      {"a blank after the equals sign ends an empty class name",
       Gbk(L"C = 中餐\r\nE=加油站"),
       {{L"C ", {999}}, {L"C", {999}}, {L"E", {999}}, {L"中餐\r\nE", {40}}}},
      {"an unknown class name adds nothing", Gbk(L"X=火锅\r\n"), {{L"X", {999}}}},
      {"a name already a class keeps its codes", Gbk(L"中餐=加油站\r\n"), {{L"中餐", {30}}}},
      {"the first alias of a name stays", Gbk(L"Y=中餐\r\nY=加油站\r\n"), {{L"Y", {30}}}},
      {"a NUL ends the text", Gbk(L"P=中餐\r\n") + std::string("\0Q=", 3) + Gbk(L"中餐"),
       {{L"P", {30}}, {L"Q", {999}}}},
      {"a line of a megabyte without an equals sign", std::string(1 << 20, 'x'), {{L"x", {999}}}},
      {"a name at the end without a class", "Z=", {{L"Z", {999}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    National("Map", {{"Action2Class.txt", c.text}});
    ASSERT_TRUE(OpenNational());
    for (const auto& e : c.expect) EXPECT_EQ(Codes(*mng_, e.first.c_str()), e.second) << std::string(e.first.begin(), e.first.end());
  }
}

TEST_F(QueryDataMngTest, MissingFilesAreSkippedAndUnreadableOnesFailTheOpen) {
  National();
  ASSERT_TRUE(OpenNational()) << "data.s2 and data.x1 have no path in this layout";
  EXPECT_EQ(mng_->GetFileSize(CQueryDataMng::FILE_S1), 0) << "a closed slot";
  char byte;
  EXPECT_FALSE(mng_->ReadFile(CQueryDataMng::FILE_S1, &byte, 1));

  std::filesystem::remove(device_.Host("SDMMC/Map/Action2Class.txt"));
  ASSERT_TRUE(OpenNational()) << "no alias file: no aliases";
  EXPECT_EQ(Codes(*mng_, L"饭店"), (std::vector<unsigned>{999}));

  // A path whose file cannot be read as a file fails the open.
  std::filesystem::create_directory(device_.Host("SDMMC/Map/Action2Class.txt"));
  EXPECT_FALSE(OpenNational());
}

TEST_F(QueryDataMngTest, FirstLayoutReadsNationCitiesAndAddresses) {
  const std::vector<BigClass> classes = {{{12, L"餐饮"}, {{30, L"中餐"}}}};
  const std::vector<Named> provinces = {{11, L"北京"}, {32, L"江苏"}};
  const std::vector<Named> cities = {{110100, L"北京市"}, {320101, L"南京"}};
  const std::vector<Named> subs = {{110101, L"东城区"}, {320102, L"玄武"}};
  Bytes x1;  // table 30: two cities, then the sub-city lists at 10 and 18
  x1.u16(1101).u16(10).u8(1).u16(3201).u16(18).u8(1);
  x1.u32(110101).u32(0x77).u32(320102).u32(0x88);
  Bytes s2;  // table 28: an address at 0 and one at 9
  Text(Text(s2, L"长安街#1号"), L"无号");
  for (uint32_t nations : {2u, 1u, 0u}) {
    SCOPED_TRACE(nations);
    National("Map", {{"data.ad", SearchSchema(true)},
                     {"data.s1", T27V0(classes, nations, L"中国", provinces, cities, subs)},
                     {"data.a1", T5({{110100, 10, 20}, {110101, 30, 40}})},
                     {"data.c1", T16({{110100, {7}}, {320102, {8, 9}}})},
                     {"data.x1", x1.s},
                     {"data.s2", s2.s}});
    ASSERT_TRUE(OpenNational());
    CQueryDataMng& m = *mng_;
    EXPECT_EQ(m.GetDataVersion(), 0);
    EXPECT_EQ(Codes(m, L"中餐"), (std::vector<unsigned>{30}));
    if (nations == 0) {
      EXPECT_EQ(m.m_mapProvince.GetCount(), 0) << "no nation: classes only";
      EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"北京")), 0u);
      continue;
    }
    EXPECT_EQ(W(m.m_strNation), L"中国") << "only the first nation record is read";
    EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"北京")), 110000u);
    EXPECT_EQ(m.GetCityCodeByName(CMString(L"南京")), 320100u);
    EXPECT_EQ(m.GetSubCityCodeByName(CMString(L"玄武")), 320102u);
    EXPECT_EQ(m.m_vecProvinceCode.size(), 2u);
    EXPECT_EQ(m.m_mapProvince[32].setCity.size(), 1u);
    EXPECT_EQ(m.m_mapCity[3201].setSubCity.size(), 1u);
    EXPECT_EQ(m.m_mapCity[1100].ptCentre.x, 10) << "a city-level code's centre goes to its city (1100 for 11)";
    EXPECT_EQ(m.m_mapCity[1100].setSubCity.size(), 1u);
    EXPECT_EQ(m.m_mapSubCity[110101].ptCentre.y, 40);
    EXPECT_EQ(m.m_mapSubCity[110101].nRoadOffset, 0x77u);
    EXPECT_EQ(m.m_mapSubCity[320102].nRoadOffset, 0x88u);
    EXPECT_EQ(Items(m.m_mapSubCity[110100].pBreadths), (std::vector<uint32_t>{7})) << "city codes too";
    EXPECT_EQ(Items(m.m_mapSubCity[320102].pBreadths), (std::vector<uint32_t>{8, 9}));
    CMString address;
    const uint32_t second = static_cast<uint32_t>(1 + Gbk(L"长安街#1号").size());
    for (int cached = 0; cached < 2; ++cached) {
      ASSERT_TRUE(m.GetAddressText(address, 0));
      EXPECT_EQ(W(address), L"长安街") << "cut at the first #";
      ASSERT_TRUE(m.GetAddressText(address, second));
      EXPECT_EQ(W(address), L"无号");
      EXPECT_FALSE(m.GetAddressText(address, static_cast<uint32_t>(s2.size()))) << "an offset past the table";
      EXPECT_FALSE(m.GetAddressText(address, second + 2)) << "a text cut by the end of the table";
      ASSERT_TRUE(m.LoadAddressTable());
    }
    m.ReleaseAddressTable();
  }
}

/* A folder of two data sets: the base map holds the classes, divisions,
 * centres and aliases; "oberland" owns sheets 0 and 2, "unterland" 1 and 3.
 * Centres: 110000 in sheet 0, 320000 in sheet 1, 650000 outside the grid. */
class BaseMapTest : public QueryDataMngTest {
 protected:
  void SetUp() override {
    QueryDataMngTest::SetUp();
    Files base = DivisionFiles();
    base["data.ad"] = SearchSchema(false);
    base["data.f1"] = mapdata_test::DataF1({{"oberland", {0, 2}}, {"unterland", {1, 3}}});
    PutIn("Map/basemap", base);
    Files block0 = BlockFiles(0), block1 = BlockFiles(1);
    block0["data.a11"] = block1["data.a11"] = mapdata_test::GridDsp();
    PutIn("Map/oberland", block0);
    PutIn("Map/unterland", block1);
    Open(0);
    mng_ = new CQueryDataMng();
  }
};

TEST_F(BaseMapTest, OpenFindsEachProvincesBlockAndLoadsBlocksOneAtATime) {
  CQueryDataMng& m = *mng_;
  ASSERT_TRUE(m.QueryDataMngOpen(nullptr));
  EXPECT_EQ(m.GetDataVersion(), 1);
  EXPECT_EQ(m.GetLoadedBlock(), -1);
  EXPECT_EQ(m.GetPoiHeader(), nullptr) << "block tables wait for LoadBlock";
  EXPECT_EQ(m.GetMapBreadthCount(), 4);
  EXPECT_EQ(Codes(m, L"饭店"), (std::vector<unsigned>{30}));
  EXPECT_EQ(m.m_mapProvinceCentre.GetCount(), 3) << "every province's centre";
  EXPECT_EQ(m.GetProvinceBlockWord(110000), 0u);
  EXPECT_EQ(m.GetProvinceBlockWord(320000), 1u);
  EXPECT_EQ(m.GetProvinceBlockWord(650000), 0xFFFFFFFFu) << "a centre in no breadth";
  const struct {
    uint32_t code;
    uint32_t block;
  } blocks[] = {{320102, 1}, {320100, 1}, {320000, 1}, {110100, 0}, {110000, 0}, {650000, 0xFFFFFFFFu},
                {999999, 0xFFFFFFFFu}};
  for (const auto& b : blocks) EXPECT_EQ(m.GetBlockWordByCode(b.code), b.block) << b.code;
  for (int i = 0; i < CQueryDataMng::kFileCount; ++i) EXPECT_FALSE(m.IsFileOpen(i)) << "slot " << i;

  ASSERT_TRUE(m.LoadBlock(1));
  EXPECT_EQ(m.GetLoadedBlock(), 1);
  EXPECT_EQ(m.GetBreadthDir()[0].nBreadthId, 101u);
  EXPECT_EQ(m.m_mapSubClass[30].nRecCount, 6);
  EXPECT_EQ(m.m_mapPhoneArea[512], 0x201u);
  CJpIndexList* zz = m.CreateInitialsNode(L'Z', L'Z');
  ASSERT_NE(zz, nullptr);
  EXPECT_EQ(Items(zz), (std::vector<uint32_t>{0x201, 0x300})) << "read from the loaded block";
  delete zz;

  // Loading the loaded block again reads nothing and keeps the class ranges.
  std::filesystem::remove(device_.Host("SDMMC/Map/unterland/data.p6"));
  ASSERT_TRUE(m.LoadBlock(1));
  EXPECT_EQ(m.m_mapSubClass[30].nRecCount, 6);
  EXPECT_EQ(m.m_mapSubClass[40].nRecOffset, 40u);
  EXPECT_EQ(W(m.m_mapSubClass[30].strName), L"中餐");
  EXPECT_EQ(Codes(m, L"饭店"), (std::vector<unsigned>{30}));

  m.ReleaseBlock();
  EXPECT_EQ(m.GetLoadedBlock(), -1);
  EXPECT_EQ(m.GetPoiHeader(), nullptr);
  EXPECT_EQ(m.m_mapPhoneArea.GetCount(), 0);
  EXPECT_EQ(m.FindWordGroup(0x4E2D), nullptr);
  ASSERT_TRUE(m.LoadBlock(0));
  EXPECT_EQ(m.GetBreadthDir()[0].nBreadthId, 100u);
  EXPECT_EQ(m.m_mapSubClass[30].nRecCount, 5);
  EXPECT_EQ(m.FindWordGroup(0x4E2D)->nCount, 3u);
  EXPECT_FALSE(m.LoadBlock(1)) << "its class ranges are gone";
  EXPECT_EQ(m.GetLoadedBlock(), 1) << "what was read stays";
}

TEST_F(QueryDataMngTest, AChangeOfDataSetLeavesNothingOfTheOldOne) {
  National("Map");
  National("Map2", {{"data.s1", T27V1({{{12, L"餐饮"}, {{30, L"中餐"}}}}, {{{440000, L"广东省"}, {}}})},
                    {"data.a1", T5({{440000, 9, 9}})},
                    {"data.c1", T16({})},
                    {"Action2Class.txt", ""}});
  ASSERT_TRUE(OpenNational("Map"));
  ASSERT_EQ(mng_->GetSubCityCodeByName(CMString(L"玄武区")), 320102u);
  // The search manager leaves a data set in this order.
  mng_->Clear();
  mng_->ClearClasses();
  mng_->ClearDivisionsAndClasses();
  mng_->ReleaseBlock();
  control_->SetMapPath("\\SDMMC\\Map2", 1);
  ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
  EXPECT_EQ(mng_->GetProvinceCodeByName(CMString(L"北京市")), 0u);
  EXPECT_EQ(mng_->GetCityCodeByName(CMString(L"南京市")), 0u);
  EXPECT_EQ(mng_->GetSubCityCodeByName(CMString(L"玄武区")), 0u);
  EXPECT_EQ(mng_->GetProvinceCodeByName(CMString(L"广东省")), 440000u);
  EXPECT_FALSE(mng_->IsProvince(110000));
  EXPECT_EQ(Codes(*mng_, L"饭店"), (std::vector<unsigned>{999}));
  EXPECT_EQ(Codes(*mng_, L"加油站"), (std::vector<unsigned>{999}));
  EXPECT_TRUE(mng_->IsZhixiaCity(440000));
  EXPECT_EQ(mng_->m_mapProvinceN[440000].ptCentre.x, 9);
}

TEST_F(QueryDataMngTest, PoiTextsAndBytesStayInsideTheirSource) {
  National();
  ASSERT_TRUE(OpenNational());
  Bytes block;
  block.u8(40);
  for (int i = 0; i < 40; ++i) block.u16('a' + i % 26);
  const auto* src = reinterpret_cast<const unsigned char*>(block.s.data());
  const uint32_t size = static_cast<uint32_t>(block.size());
  const struct {
    uint32_t max1, max2, size;
    bool ok;
  } cases[] = {{32, 64, size, true}, {64, 32, size, true}, {32, 32, size, false}, {32, 64, size - 1, false},
               {32, 64, 1, false}, {32, 64, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max1 << "/" << c.max2 << " of " << c.size);
    mng_->m_pPoiHeader->nMaxText1 = c.max1;
    mng_->m_pPoiHeader->nMaxText2 = c.max2;
    // An exact copy, so ASan sees any read past the source.
    std::vector<unsigned char> exact(src, src + c.size);
    unsigned short* text = nullptr;
    unsigned char length = 0;
    uint32_t pos = 0;
    EXPECT_EQ(mng_->ReadPoiText(text, length, exact.data(), c.size, pos), c.ok);
    if (c.ok) {
      EXPECT_EQ(length, 40);
      EXPECT_EQ(pos, size);
      EXPECT_EQ(text[39], 'a' + 39 % 26);
      EXPECT_EQ(text[40], 0);
    } else {
      EXPECT_EQ(pos, 0u);
    }
    EngineHeapFree(text);
  }
  unsigned char out[4];
  uint32_t pos = size - 3;
  EXPECT_FALSE(mng_->ReadBytes(src, size, pos, out, 4));
  EXPECT_TRUE(mng_->ReadBytes(src, size, pos, out, 3));
  EXPECT_EQ(pos, size);
  EXPECT_FALSE(mng_->ReadBytes(src, size, pos, nullptr, 0));
  Bytes zero;
  zero.u8(0).u16(1);
  pos = 0;
  unsigned short* text = nullptr;
  unsigned char length = 0;
  EXPECT_FALSE(mng_->ReadPoiText(text, length, reinterpret_cast<const unsigned char*>(zero.s.data()), 3, pos))
      << "length 0";
}

/* Damaged tables: the load fails, what is read stays inside the data. */
TEST_F(QueryDataMngTest, DamagedTablesFailTheirStep) {
  const Files good = [] {
    Files f = DivisionFiles();
    for (const auto& b : BlockFiles()) f[b.first] = b.second;
    return f;
  }();
  auto cut = [&](const std::string& name, size_t n) { return good.at(name).substr(0, n); };
  auto patched = [&](const std::string& name, size_t at, uint32_t v) {
    Bytes b;
    b.s = good.at(name);
    b.put32(at, v);
    return b.s;
  };
  const size_t t27 = good.at("data.s1").size();
  const struct {
    const char* legend;
    std::string file, bytes;
  } cases[] = {
      {"table 27 cut in its sub-city list", "data.s1", cut("data.s1", t27 - 3)},
      {"table 27 cut in its head", "data.s1", cut("data.s1", 7)},
      {"table 27 big-class list past the end", "data.s1", patched("data.s1", 1, 0x7FFFFFF0)},
      {"table 27 province list past the end", "data.s1", patched("data.s1", 6, static_cast<uint32_t>(t27))},
      {"table 5 cut in a record", "data.a1", cut("data.a1", 20)},
      {"table 16 count past the end", "data.c1", patched("data.c1", 0, 0x10000000)},
      {"table 16 list past the end", "data.c1", patched("data.c1", 12, 0x7FFFFFFF)},
      {"table 16 list offset past the end", "data.c1", patched("data.c1", 8, 0xFFFFFFF0)},
      {"table 22 directory count past the end", "data.p4", patched("data.p4", 0, 3)},
      {"table 22 directory count huge", "data.p4", patched("data.p4", 0, 0xFFFFFFFF)},
      {"table 22 without its head", "data.p4", cut("data.p4", 10)},
      {"table 23 with 675 entries", "data.p5", T23({}, 675, 675)},
      {"table 23 claiming 677", "data.p5", T23({}, 677, 676)},
      {"table 23 second list past the end", "data.p5", patched("data.p5", 8, 0x7FFFFF00)},
      {"table 23 cut in its second array", "data.p5", cut("data.p5", 7000)},
      {"table 21 count past the end", "data.p3", patched("data.p3", 0, 4)},
      {"table 19 count past the end", "data.p1", patched("data.p1", 0, 0x40000000)},
      {"table 24 count past the end", "data.p6", patched("data.p6", 0, 3)},
      {"table 40 group list of length 0", "data.r3", T40({}, 0)},
      {"table 40 group list past the end", "data.r3", T40({{'A', 12, 0, 1}}, 2)},
      {"table 40 group list cut in a record", "data.r3", patched("data.r3", 0, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    National("Map", {{c.file, c.bytes}});
    ASSERT_TRUE(OpenNational()) << "the open does not depend on the tables";
    mng_->Clear();
    EXPECT_FALSE(mng_->LoadTablesV1());
  }
  // The intact set loads, and a table 23 that fails leaves the index as it was.
  National("Map");
  ASSERT_TRUE(OpenNational());
  mng_->Clear();
  EXPECT_TRUE(mng_->LoadTablesV1());
  device_.Put("SDMMC/Map/data.p5", T23({}, 675, 675));
  control_->SetMapPath("\\SDMMC\\Map", 1);  // the record files follow the new bytes
  mng_->Clear();
  EXPECT_FALSE(mng_->LoadTablesV1());
  EXPECT_EQ(mng_->GetInitials()[675].nCount, 2u);
  // A group list of five records gives five groups.
  National("Map", {{"data.r3", T40({{'A', 12, 0, 1}, {'B', 12, 0, 1}, {'C', 12, 0, 1}, {'D', 12, 0, 1}, {'E', 12, 0, 1}})}});
  ASSERT_TRUE(OpenNational());
  EXPECT_EQ(mng_->m_mapWordIndex.GetCount(), 5);
}

/* Tables that read record by record but do not fit their heads or the
 * other tables are named when the set opens: a divisions list that starts
 * in the table's head, centres that miss a division drawn on the set's
 * sheets or lie off them, class ranges cut by their last byte. */
TEST_F(QueryDataMngTest, TablesThatDoNotFitAreNamedWhenTheSetOpens) {
  // Sheets from (0, 0) to (2000, 2000); table 16 draws 320100 and 320102
  // on them, so both need a centre there (the others may have none).
  const std::string centres = T5({{110000, 500, 500}, {320000, 1500, 500}, {320100, 1600, 600}, {320102, 1700, 700}});
  // Class ranges ending the file: class 30's two at 20, class 40's one at 36.
  const std::string ranges =
      Counted(2, {{{{2, 30}, {2, 2}, {4, 20}}}, {{{2, 40}, {2, 1}, {4, 36}}}}) + std::string(24, '\x01');
  // Index lists that end inside their files: one character, no phone
  // area, a word group without records.
  const Files intact = {{"data.a11", mapdata_test::GridDsp()},
                        {"data.a1", centres},
                        {"data.p6", ranges},
                        {"data.p3", Counted(1, {{{{2, 'A'}, {4, 1}, {4, 14}}}}) + std::string(4, '\0')},
                        {"data.p1", Counted(0, {})},
                        {"data.r3", T40({{'B', 12, 16, 0}})}};
  auto with = [&intact](const std::string& file, const std::string& bytes) {
    Files f = intact;
    f[file] = bytes;
    return f;
  };
  const std::string divisions = DivisionFiles().at("data.s1");
  auto listAt = [&divisions](bool cityList, uint32_t offset) {
    Bytes b;
    b.s = divisions;
    const uint32_t provinces = static_cast<uint8_t>(b.s[6]) | static_cast<uint8_t>(b.s[7]) << 8;
    // The first province: code, "北京市" (6 bytes and its length), city count, city list.
    b.put32(cityList ? provinces + 4 + 7 + 1 : 6, offset);
    return b.s;
  };
  // A set of one sheet over the same ground: its index answers every point
  // with that sheet, so only the sheet's own rectangle keeps a centre in.
  const std::string b0 = mapdata_test::DistrictBlock(mapdata_test::Sheet0Districts());
  const std::string oneSheet = mapdata_test::Dsp(
      {{0, mapdata_test::Rect(0, 0, 2000, 2000), 1, 1, 0}}, 0,
      {{0, 0, static_cast<uint32_t>(mapdata_test::Sheet0Districts().size()), mapdata_test::Deflate(b0),
        static_cast<uint32_t>(b0.size())}});
  auto onOneSheet = [&with, &oneSheet](const std::string& a1) {
    Files f = with("data.a1", a1);
    f["data.a11"] = oneSheet;
    return f;
  };
  // A city's sub-city list of one starting on the head's last byte, where
  // the bytes read as a record would (a first class named "A" lays out a
  // one-byte name from byte 13 on): only its offset refuses it.
  auto subCitiesOnTheHeadsLastByte = [] {
    std::vector<BigClass> classes = kClasses;
    classes[0].big.name = L"A";
    Bytes b;
    b.s = T27V1(classes, kProvinces);
    // 无锡市 (320200, a name of 6 bytes) has no sub-cities: one, at byte 9.
    const std::string code("\xC8\xE2\x04\x00\x06", 5);
    const size_t city = b.s.find(code);
    if (city == std::string::npos) return std::string();
    b.s[city + 11] = 1;
    b.put32(city + 12, 9);
    return b.s;
  };
  std::string scrambled = centres;
  std::mt19937 random(125);
  for (char& b : scrambled) b = static_cast<char>(random());
  const struct {
    const char* legend;
    Files files;
    const char* named;
    bool loads;
  } cases[] = {
      {"intact", intact, "", true},
      {"province list at 0", with("data.s1", listAt(false, 0)), "data.s1", false},
      {"a city list inside the head", with("data.s1", listAt(true, 3)), "data.s1", false},
      {"a sub-city list on the head's last byte", with("data.s1", subCitiesOnTheHeadsLastByte()), "data.s1", false},
      {"centres without the last, a sub-city's", with("data.a1", centres.substr(0, centres.size() - 12)), "data.a1",
       true},
      {"centres overwritten with random bytes", with("data.a1", scrambled), "data.a1", true},
      {"a sub-city's centre off the sheets",
       with("data.a1", centres.substr(0, centres.size() - 12) + T5({{320102, 2500, 700}})), "data.a1", true},
      {"a province's centre off the sheets",
       with("data.a1", T5({{110000, -1, 500}}) + centres.substr(12)), "data.a1", true},
      {"one sheet, the centres on it", onOneSheet(centres), "", true},
      {"one sheet, a sub-city's centre off it",
       onOneSheet(centres.substr(0, centres.size() - 12) + T5({{320102, 2500, 700}})), "data.a1", true},
      {"a code of no division off the sheets", with("data.a1", centres + T5({{999999, 9999, 9999}})), "", true},
      {"class ranges without their last byte", with("data.p6", ranges.substr(0, ranges.size() - 1)), "data.p6",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    National("Map", c.files);
    ASSERT_TRUE(OpenNational());
    EXPECT_STREQ(mng_->GetDamagedFile(), c.named);
    EXPECT_EQ(mng_->TablesLoaded(), c.loads);
  }
}

/* Every byte of every search file flipped, and every length cut: the open
 * and the block load end, without reading past a buffer (ASan). */
TEST_F(BaseMapTest, FlippedAndCutFilesNeverCrash) {
  const Files base = DivisionFiles(), block = BlockFiles(1);
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& f : base) files.push_back({"basemap/" + f.first, f.second});
  for (const auto& f : block) files.push_back({"unterland/" + f.first, f.second});
  int runs = 0;
  for (const auto& f : files) {
    const size_t step = f.second.size() > 2000 ? 211 : 1;
    for (size_t at = 0; at < f.second.size(); at += step) {
      for (int kind = 0; kind < 2; ++kind) {
        std::string bytes = kind == 0 ? f.second.substr(0, at) : f.second;
        if (kind == 1) bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
        device_.Put("SDMMC/Map/" + f.first, bytes);
        delete mng_;
        mng_ = new CQueryDataMng();
        if (mng_->QueryDataMngOpen(nullptr)) mng_->LoadBlock(1);
        ++runs;
      }
    }
    device_.Put("SDMMC/Map/" + f.first, f.second);
  }
  EXPECT_GT(runs, 1000);
}

}  // namespace
