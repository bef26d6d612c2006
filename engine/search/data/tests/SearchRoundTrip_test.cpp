/*
 * SearchRoundTrip_test.cpp — the search data manager on the Liechtenstein
 * set written by the compiler (tools/mapmaker): every dictionary equals the
 * compiler's dump, and the search indexes hold what a scan of the dumped
 * POIs and names says they must (characters, words, letter pairs, class
 * ranges, area sheets).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CRecordDataMng.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/SearchText.h"
#include "search/data/tests/SearchDictionaryJson.h"

namespace {

namespace fs = std::filesystem;
using compiledset::ReadFile;
using compiledset::Shell;
using nlohmann::json;
using sde::CMString;
using sde::CQueryDataMng;
using namespace searchjson;

const std::string kMapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";

// Turns the dump's UTF-8 names into wide strings that compare directly with those of the engine.
// For Ä, bytes C3 84, n is 2: 0xC3 & 0x1F is 3, and 3 << 6 | 4 is 0xC4. A sequence cut off by the
// end of the string is decoded from the bytes that are there.
std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) v = v << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(v));
    i += n;
  }
  return out;
}
std::wstring W(const CMString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

/* The second-layout dictionaries of a data manager and the tables of its
 * loaded block, in the shape `mapmaker dump --search` prints. */
json Dictionaries(CQueryDataMng& m) {
  json out = Classes(m);
  json provinces = json::object(), cities = json::object(), subCities = json::object();
  Each(m.m_mapProvinceN, [&](unsigned long code, const sde::ST_ProvinceEntryN& e) {
    provinces[std::to_string(code)] = {{"name", U8(e.strName)},
                                       {"centre", {e.ptCentre.x, e.ptCentre.y}},
                                       {"cities", Codes(e.setCity)}};
  });
  Each(m.m_mapCityN, [&](unsigned long code, const sde::ST_CityEntryN& e) {
    cities[std::to_string(code)] = {{"name", U8(e.strName)},
                                    {"centre", {e.ptCentre.x, e.ptCentre.y}},
                                    {"breadths", Breadths(e.pBreadths)},
                                    {"subs", Codes(e.setSubCity)}};
  });
  Each(m.m_mapSubCityN, [&](unsigned long code, const sde::ST_SubCityEntry& e) {
    subCities[std::to_string(code)] = {
        {"name", U8(e.strName)}, {"centre", {e.ptCentre.x, e.ptCentre.y}}, {"breadths", Breadths(e.pBreadths)}};
  });
  out["provinces"] = provinces;
  out["province_order"] = std::vector<unsigned long>(m.m_vecProvinceCodeN.begin(), m.m_vecProvinceCodeN.end());
  out["cities"] = cities;
  out["sub_cities"] = subCities;
  // The maps are passed by address so that the list holds no copies, and this works because the
  // three have one type. Sub-city names use the same map in both layouts, unlike province and city
  // names, so after a change of set this map holds whichever layout is open.
  for (auto [key, map] : {std::make_pair("province_by_name", &m.m_mapProvinceByNameN),
                          std::make_pair("city_by_name", &m.m_mapCityByNameN),
                          std::make_pair("sub_city_by_name", &m.m_mapSubCityByName)}) {
    json d = json::object();
    Each(*map, [&](const CMString& name, unsigned long code) { d[U8(name)] = code; });
    out[key] = d;
  }
  // Whatever block is loaded is filed under "-1". A caller working with several blocks takes this
  // entry out after each load and compares it with the tables of the block it asked for.
  out["blocks"] = {{"-1", BlockTables(m)}};
  return out;
}

// Drives a data manager over files on a test device. The set is compiled once for the suite, but
// the files are copied afresh for each test, because one test overwrites them with damaged copies.
// SetUp goes from files to control to map path to manager; TearDown takes the manager down before
// the control.
class SearchRoundTripTest : public platform::testing::DeviceRootTest {
 public:
  SearchRoundTripTest() : platform::testing::DeviceRootTest("corvane-search-roundtrip-") {}
  /* One build and dump of the set for the suite. */
  static void SetUpTestSuite() {
    // One argument string serves the set and both dumps, so that all three describe the same
    // input; a difference here would show up as false mismatches in the tests.
    const std::string input = "--profile li --input " + compiledset::Extract();
    stage_ = compiledset::Set(input);
    dumpFile_ = compiledset::Dump(input);
    searchFile_ = compiledset::Dump("--search " + input);
  }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage_ + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    // With the last argument false, a broken dump gives a discarded value instead of an exception,
    // and the assertion below reports it before "files" is read from it.
    dump_ = json::parse(ReadFile(dumpFile_), nullptr, false);
    ASSERT_FALSE(dump_.is_discarded());
    files_ = dump_["files"];
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    // The path has to be set before the manager opens, since the manager finds its tables through
    // it.
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = new CQueryDataMng();
    ASSERT_TRUE(mng_->QueryDataMngOpen(nullptr));
  }
  void TearDown() override {
    // The manager goes first because it was opened on the control that is shut down next. TearDown
    // also runs after a failed assertion in SetUp; `mng_` may then still be null, which delete
    // accepts, and the control is asked for again and tested.
    delete mng_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  /* The u32 list of `count` records of a sub-table at an offset, read
   * through the record tables. */
  std::vector<uint32_t> List(int table, unsigned short key, uint32_t count, uint32_t offset, int words = 1) {
    auto* svc = static_cast<sde::CRecordDataMng*>(control_->GetSysTool(sde::EN_TOOL_RECORDDATA));
    sde::CRecordTable t = svc->GetTable(table, -1);
    // An empty list returns here, so a count of 0 isn't passed on to OpenSet.
    if (!t.Open() || count == 0) return {};
    sde::CRecordSet set;
    t.OpenSet(set, key, static_cast<int>(count), static_cast<int>(offset));
    int n = 0;
    auto* data = static_cast<uint32_t*>(set.GetFieldData(sde::RT_UINT32, n));
    // `n` counts records, not numbers, so it is multiplied by the u32 values in a record: three
    // class ranges with `words` = 2 give six values. A null result gives an empty vector.
    std::vector<uint32_t> out(data, data + (data ? n * words : 0));
    // The field data is a buffer the caller has to release through the engine's heap, and `out`
    // has its own copy by now.
    EngineHeapFree(data);
    return out;
  }
  /* Every POI of data.p4: id → (sub class, name); road, house-number and
   * crossing records (classes 40000, 30000, 20000) are of sub classes 253,
   * 254 and 255. */
  std::map<uint32_t, std::pair<unsigned, std::wstring>> Pois() {
    // Names are gathered first because a POI refers to its name by id.
    std::map<uint32_t, std::wstring> names;
    for (auto& e : files_["map/data.p2"]["entries"]) names[e[0].get<uint32_t>()] = FromUtf8(e[1].get<std::string>());
    std::map<uint32_t, std::pair<unsigned, std::wstring>> pois;
    for (auto& s : files_["map/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          const uint32_t name = p["name"].get<uint32_t>();
          const unsigned code = p["class"].get<unsigned>();
          const unsigned sub = code == 40000 ? 253 : code == 30000 ? 254 : code == 20000 ? 255 : code;
          // The id 0xFFFFFFFF means that the POI has no name and gives an empty string. For other
          // ids `at` throws if data.p2 lacks the name, so a broken reference fails the test
          // instead of passing as an unnamed POI.
          pois[p["id"].get<uint32_t>()] = {sub, name == 0xFFFFFFFF ? L"" : names.at(name)};
        }
    return pois;
  }

  static std::string stage_, dumpFile_, searchFile_;
  json dump_, files_;
  sde::CSDEControler* control_ = nullptr;
  CQueryDataMng* mng_ = nullptr;
};

std::string SearchRoundTripTest::stage_, SearchRoundTripTest::dumpFile_, SearchRoundTripTest::searchFile_;

/* Every dictionary and block table of the data manager, whole, against
 * `mapmaker dump --search`. */
TEST_F(SearchRoundTripTest, EveryDictionaryEqualsTheSearchDump) {
  const json want = json::parse(ReadFile(searchFile_), nullptr, false);
  ASSERT_FALSE(want.is_discarded());
  const json got = Dictionaries(*mng_);
  for (auto& [key, value] : want.items()) {
    // This has to be an assertion that stops the test: `got` is const, and reading a missing key
    // of a const JSON object with [] is undefined.
    ASSERT_TRUE(got.contains(key)) << key;
    EXPECT_EQ(got[key], value) << key << ": " << json::diff(got[key], value).dump().substr(0, 2000);
  }
  // The loop shows that the wanted keys are present and equal; the sizes show that the manager's
  // account has no further ones.
  EXPECT_EQ(got.size(), want.size());
  // Two empty tables would also compare equal, so this makes sure that the set has telephone areas
  // to compare.
  EXPECT_GT(want["blocks"]["-1"]["phone_areas"].size(), 0u);
}

/* A change of data set under an open data manager, in the order the
 * search manager leaves a set: Liechtenstein, the first-layout v23 set,
 * Liechtenstein again; after each open the dictionaries are those of the
 * set opened, with nothing left of the one before. */
TEST_F(SearchRoundTripTest, AChangeOfDataSetLeavesOnlyTheNewSetsDictionaries) {
  const std::string v23 = platform::testing::CompiledMapSet("--profile v23", "v23-synthetic");
  ASSERT_FALSE(v23.empty());
  fs::copy(v23 + "/map", device_.Host("SDMMC/V23"), fs::copy_options::recursive);
  const json li = json::parse(ReadFile(searchFile_), nullptr, false);
  const json first = json::parse(ReadFile(compiledset::Dump("--search --profile v23")), nullptr, false);
  ASSERT_FALSE(li.is_discarded());
  ASSERT_FALSE(first.is_discarded());
  CQueryDataMng& m = *mng_;
  // Drops classes, divisions and the loaded block while the old path is still set, then switches
  // the path and opens. The same manager object is used throughout, so an entry missed by these
  // calls would still be in its maps after the open.
  auto change = [&](const char* path) {
    m.Clear();
    m.ClearClasses();
    m.ClearDivisionsAndClasses();
    m.ReleaseBlock();
    control_->SetMapPath(path, 1);
    return m.QueryDataMngOpen(nullptr);
  };

  ASSERT_TRUE(change("\\SDMMC\\V23"));
  EXPECT_EQ(m.GetDataVersion(), 0);
  {
    const json got = Dictionaries(m);
    // These tables use the same maps in both layouts, so they must now hold the contents of the
    // new set and can be compared whole with its dump.
    for (const char* key : {"big_classes", "sub_class_names", "class_by_name", "sub_city_by_name", "blocks"})
      EXPECT_EQ(got[key], first[key]) << key << ": " << json::diff(got[key], first[key]).dump().substr(0, 2000);
    // These keys are read from the maps of the second layout. The first layout fills maps of its
    // own, so here they have to be empty.
    for (const char* key : {"provinces", "cities", "sub_cities", "province_by_name", "city_by_name"})
      EXPECT_TRUE(got[key].empty()) << key << " kept from Liechtenstein: " << got[key].dump().substr(0, 300);
    EXPECT_TRUE(got["province_order"].empty());
    // A name that isn't known gives the code 0; with the Liechtenstein set open the same call
    // gives 900000.
    EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"Liechtenstein")), 0u);
    EXPECT_EQ(m.m_mapProvinceCentre.GetCount(), 0);
    EXPECT_EQ(U8(m.m_strNation), first["nation"].get<std::string>());
    // `Dictionaries` doesn't read the first layout's own maps, so they are checked here by their
    // number of entries against the dump.
    EXPECT_EQ(static_cast<size_t>(m.m_mapProvince.GetCount()), first["provinces"].size());
    EXPECT_EQ(static_cast<size_t>(m.m_mapSubCity.GetCount()), first["sub_cities"].size());
  }

  ASSERT_TRUE(change("\\SDMMC\\Map"));
  EXPECT_EQ(m.GetDataVersion(), 1);
  const json got = Dictionaries(m);
  for (auto& [key, value] : li.items())
    EXPECT_EQ(got[key], value) << key << ": " << json::diff(got[key], value).dump().substr(0, 2000);
  // The reverse check: the nation name and the division maps that belong to the first layout must
  // be empty again, which the comparison above can't show because it doesn't look at them.
  EXPECT_TRUE(m.m_strNation.IsEmpty());
  EXPECT_EQ(m.m_mapProvince.GetCount(), 0);
  EXPECT_EQ(m.m_mapCity.GetCount(), 0);
  EXPECT_EQ(m.m_mapSubCity.GetCount(), 0);
  EXPECT_EQ(m.m_mapProvinceByName.GetCount(), 0);
  EXPECT_EQ(m.m_mapCityByName.GetCount(), 0);
}

TEST_F(SearchRoundTripTest, DictionariesEqualTheCompilersDump) {
  CQueryDataMng& m = *mng_;
  EXPECT_EQ(m.GetDataVersion(), 1);
  {
    // QueryDataMngOpen returns true even when a table is damaged, so its result doesn't prove that
    // the tables were read. A second manager is emptied and loaded directly, because LoadTablesV1
    // does report a failed table; using another object leaves the dictionaries of `m` untouched.
    CQueryDataMng reader;
    ASSERT_TRUE(reader.QueryDataMngOpen(nullptr));
    reader.Clear();
    reader.ClearClasses();
    EXPECT_TRUE(reader.LoadTablesV1()) << "every table of the set reads";
  }

  int subClasses = 0;
  for (auto& big : files_["map/data.s1"]["classes"]) {
    const unsigned char code = big["code"].get<unsigned char>();
    EXPECT_EQ(W(m.m_mapBigClass[code].strName), FromUtf8(big["name"].get<std::string>()));
    std::vector<unsigned> subs;
    for (auto& s : big["subs"]) {
      subs.push_back(s[0].get<unsigned>());
      EXPECT_EQ(W(m.m_mapSubClass[s[0].get<unsigned char>()].strName), FromUtf8(s[1].get<std::string>()));
      ++subClasses;
    }
    const auto& held = m.m_mapBigClass[code].vecSubClass;
    // Both sides are vectors of unsigned, and the code is printed as int, because gtest and
    // streams would show unsigned char values as characters.
    EXPECT_EQ(std::vector<unsigned>(held.begin(), held.end()), subs) << int(code);
  }
  // The exact number guards against a dump with missing classes, for which the loops above would
  // simply compare less.
  EXPECT_EQ(subClasses, 58);
  for (auto& p : files_["map/data.s1"]["provinces"]) {
    const uint32_t code = p["code"].get<uint32_t>();
    EXPECT_EQ(m.GetProvinceCodeByName(CMString(FromUtf8(p["name"].get<std::string>()).c_str())), code);
    for (auto& c : p["cities"]) {
      const uint32_t city = c["code"].get<uint32_t>();
      EXPECT_EQ(m.GetCityCodeByName(CMString(FromUtf8(c["name"].get<std::string>()).c_str())), city);
      // The parent lookup is tested on both levels: for a city it gives the province, and for a
      // sub-city, a few lines down, the city.
      EXPECT_EQ(m.GetUpCityIDBySubCityId(city), code);
      for (auto& s : c["subs"]) {
        EXPECT_EQ(m.GetSubCityCodeByName(CMString(FromUtf8(s[1].get<std::string>()).c_str())), s[0].get<uint32_t>());
        EXPECT_EQ(m.GetUpCityIDBySubCityId(s[0].get<uint32_t>()), city);
      }
    }
  }
  EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"Liechtenstein")), 900000u) << "the province name is kept";

  for (auto& c : files_["map/data.a1"]["centres"]) {
    const uint32_t code = c[0].get<uint32_t>();
    const sde::ST_GEO_PTXY* at = nullptr;
    // The two tests run one after the other, so for a code that is both city and sub-city the
    // sub-city's centre is the one compared.
    if (m.IsCity(code)) at = &m.m_mapCityN[code].ptCentre;
    if (m.IsSubCity(code)) at = &m.m_mapSubCityN[code].ptCentre;
    if (!at) continue;  // a province with sub-cities keeps no centre
    EXPECT_EQ(at->x, c[1].get<int>()) << code;
    EXPECT_EQ(at->y, c[2].get<int>()) << code;
  }
  for (auto& a : files_["map/data.c1"]["areas"]) {
    const uint32_t code = a[0].get<uint32_t>();
    // Area lists belong to sub-cities or to cities, so the kind of the code decides which map is
    // read.
    const sde::CPoiIdList* list = m.IsSubCity(code) ? m.m_mapSubCityN[code].pBreadths : m.m_mapCityN[code].pBreadths;
    ASSERT_NE(list, nullptr) << code;
    EXPECT_EQ(std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount()),
              a[1].get<std::vector<uint32_t>>())
        << code;
  }

  const json& header = files_["map/data.p4"]["header"];
  ASSERT_NE(m.GetPoiHeader(), nullptr);
  EXPECT_EQ(m.GetPoiHeader()->nBreadthCount, header["count"].get<uint32_t>());
  EXPECT_EQ(m.GetPoiHeader()->nFirstLayer, header["first"].get<int>());
  const json& grid = files_["map/data.p4"]["grid"];
  for (size_t i = 0; i < grid.size(); ++i) {
    EXPECT_EQ(m.GetBreadthDir()[i].nBreadthId, grid[i][0].get<uint32_t>());
    EXPECT_EQ(m.GetBreadthDir()[i].nPoiOffset, grid[i][1].get<uint32_t>());
    // The breadth index must lead from an id back to its position in the directory: the id in the
    // third grid row has to give 2.
    EXPECT_EQ(m.m_mapBreadthIndex[grid[i][0].get<uint32_t>()], i);
  }

  for (auto& c : files_["map/data.p3"]["chars"]) {
    const unsigned short ch = c[0].get<unsigned short>();
    EXPECT_EQ(m.m_mapCharIndex[ch].nCount, c[1].get<uint32_t>());
    EXPECT_EQ(m.m_mapCharIndex[ch].nOffset, c[2].get<uint32_t>());
  }
  // Together with the loop above, equal counts show that the index holds no character the dump
  // doesn't list.
  EXPECT_EQ(static_cast<size_t>(m.m_mapCharIndex.GetCount()), files_["map/data.p3"]["chars"].size());
  for (auto& g : files_["map/data.r3"]["groups"]) {
    const sde::ST_WordGroup* group = m.FindWordGroup(g["char"].get<uint16_t>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->nRecordLength, g["size"].get<uint16_t>());
    EXPECT_EQ(group->nOffset, g["offset"].get<uint32_t>());
    EXPECT_EQ(group->nCount, g["count"].get<uint32_t>());
  }
  std::set<int> pairs;
  for (auto& p : files_["map/data.p5"]["pairs"]) {
    const std::string letters = p["pair"].get<std::string>();
    pairs.insert(p["index"].get<int>());
    sde::CJpIndexList* node = m.CreateInitialsNode(letters[0], letters[1]);
    ASSERT_NE(node, nullptr) << letters;
    EXPECT_EQ(std::vector<uint32_t>(node->GetItems(), node->GetItems() + node->GetCount()),
              p["ids"].get<std::vector<uint32_t>>());
    // The words are compared whole here, while the scan of the names in the next test looks at
    // their lowest six bits.
    EXPECT_EQ(std::vector<uint16_t>(node->GetWords(), node->GetWords() + node->GetCount()),
              p["words"].get<std::vector<uint16_t>>());
    delete node;
  }
  // There are 26 × 26 = 676 letter pairs, numbered as first × 26 + second with A as 0, so "CB" is
  // 2 × 26 + 1 = 53. A pair that the dump doesn't list must have an empty entry rather than stale
  // or random numbers.
  for (int k = 0; k < 676; ++k)
    if (!pairs.count(k)) {
      EXPECT_EQ(m.GetInitials()[k].nCount, 0u) << k;
    }
  // The record ranges of data.p6 are stored in the same sub-class entries as the names from
  // data.s1, so two files fill one map.
  for (auto& c : files_["map/data.p6"]["classes"]) {
    EXPECT_EQ(m.m_mapSubClass[c[0].get<unsigned char>()].nRecCount, c[1].get<uint16_t>());
    EXPECT_EQ(m.m_mapSubClass[c[0].get<unsigned char>()].nRecOffset, c[2].get<uint32_t>());
  }
  for (auto& line : files_["map/Action2Class.txt"]["lines"]) {
    // Each line holds an alias and a class name. The name has to be found first, as otherwise an
    // alias could be compared with an empty list.
    sde::vector<unsigned char> alias, target;
    ASSERT_TRUE(m.GetClassCodesByName(CMString(FromUtf8(line[1].get<std::string>()).c_str()), target));
    ASSERT_TRUE(m.GetClassCodesByName(CMString(FromUtf8(line[0].get<std::string>()).c_str()), alias))
        << line[0].get<std::string>();
    EXPECT_EQ(std::vector<unsigned>(alias.begin(), alias.end()), std::vector<unsigned>(target.begin(), target.end()));
  }
}

/* The indexes against a scan of the POIs: every character, word and letter
 * pair of every name leads to its POI, and every class range holds
 * exactly the records of its class. */
TEST_F(SearchRoundTripTest, IndexesHoldEveryNamedPoi) {
  // The expected indexes are rebuilt from the names alone, without using the tables under test,
  // and then compared in both directions: nothing missing and nothing extra.
  const auto pois = Pois();
  std::map<wchar_t, std::set<uint32_t>> chars;
  std::map<std::wstring, std::set<uint32_t>> words;
  std::map<int, std::set<std::pair<uint32_t, int>>> pairs;
  int named = 0;
  for (auto& [id, poi] : pois) {
    const std::wstring& name = poi.second;
    if (name.empty()) continue;
    ++named;
    // Spaces aren't indexed. The ids go into a set, so a character that occurs twice in a name
    // counts once.
    for (wchar_t c : name)
      if (c != L' ') chars[c].insert(id);
    std::wstring run;
    // The loop goes one step past the end and reads a space there, which closes a run that reaches
    // the end of the name. "Bar 12" therefore gives both "Bar" and "12".
    for (size_t i = 0; i <= name.size(); ++i) {
      const wchar_t c = i < name.size() ? name[i] : L' ';
      // Digits and Latin letters form words, including accented ones. 0xD7 and 0xF7 are the signs
      // × and ÷, which lie among the accented letters but separate words.
      const bool word = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
      if (word) {
        run += c;
      } else {
        // A single character makes no word, so "A 12" gives "12" alone. Upper and lower case are
        // kept as written.
        if (run.size() >= 2) words[run].insert(id);
        run.clear();
      }
    }
    // The first letter of each run of Latin letters outside parentheses,
    // an accented one as its base letter (Ä as A).
    std::string initials;
    int depth = 0;
    bool inRun = false;
    for (wchar_t c : name) {
      // An opening parenthesis takes effect before the letter test and a closing one after it.
      // "Gasthof (Alt) Rössle" thus gives the initials G and R, with A left out.
      if (c == L'(') ++depth;
      wchar_t base[2] = {c, 0};
      // An accented letter has to count as a letter even in the middle of a word; otherwise the
      // run in "Rössle" would end at ö and s would be taken for a new initial.
      const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                          (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7 && sde::FoldChar(c, base) > 0);
      if (letter && !inRun && depth == 0) initials += static_cast<char>(std::toupper(static_cast<int>(base[0])));
      inRun = letter;
      // The test for depth > 0 keeps a stray closing parenthesis from making the depth negative,
      // after which no further initial would be accepted.
      if (c == L')' && depth > 0) --depth;
    }
    // Positions count from 1, so the initials "GBR" give GB at 1 and BR at 2, stored under 6 × 26
    // + 1 = 157 and 1 × 26 + 17 = 43. The limit of 63 makes the highest position 63, the largest
    // that fits in the six bits compared below.
    for (size_t i = 0; i + 1 < initials.size() && i < 63; ++i)
      pairs[(initials[i] - 'A') * 26 + initials[i + 1] - 'A'].insert({id, static_cast<int>(i + 1)});
  }
  // Makes sure the scan found a fair number of names, since empty expectations would leave the
  // loops below with little to compare.
  ASSERT_GT(named, 300);

  CQueryDataMng& m = *mng_;
  for (auto& [c, ids] : chars) {
    const sde::ST_CharIndexEntry e = m.m_mapCharIndex[static_cast<unsigned short>(c)];
    // The count and offset come from the manager's dictionary and the ids from the record tables,
    // so this checks that the two belong together.
    const std::vector<uint32_t> list = List(21, 1073, e.nCount, e.nOffset);
    EXPECT_EQ(std::set<uint32_t>(list.begin(), list.end()), ids) << int(c);
    // Order is tested on the list as read, because the set used for the comparison above sorts its
    // members and would hide a wrong order.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  }
  std::map<std::wstring, std::vector<uint32_t>> indexed;
  for (auto& g : files_["map/data.r3"]["groups"])
    for (auto& w : g["words"]) indexed[FromUtf8(w[0].get<std::string>())] = w[1].get<std::vector<uint32_t>>();
  for (auto& [word, ids] : words) {
    // The word is tested before [] is used, because [] on a std::map inserts a missing key and
    // would change the size compared below.
    ASSERT_TRUE(indexed.count(word)) << std::string(word.begin(), word.end());
    EXPECT_EQ(std::set<uint32_t>(indexed[word].begin(), indexed[word].end()), ids);
  }
  // Every scanned word was found above, so equal sizes mean that the index has no word that the
  // names don't contain.
  EXPECT_EQ(indexed.size(), words.size());
  for (auto& p : files_["map/data.p5"]["pairs"]) {
    std::set<std::pair<uint32_t, int>> listed;
    const auto ids = p["ids"].get<std::vector<uint32_t>>();
    const auto ws = p["words"].get<std::vector<uint16_t>>();
    // The lowest six bits of a word are the position of the pair among the initials; the other
    // bits are left out, as the scan has nothing to compare them with.
    for (size_t i = 0; i < ids.size(); ++i) listed.insert({ids[i], ws[i] & 0x3F});
    EXPECT_EQ(listed, pairs[p["index"].get<int>()]) << p["pair"].get<std::string>();
    // Pairs are removed once compared, so whatever is left at the end was found in a name but
    // isn't in the index.
    pairs.erase(p["index"].get<int>());
  }
  EXPECT_TRUE(pairs.empty()) << "pairs missing from the index";

  // Class ranges: records of the class inside, no record of another class.
  std::vector<std::pair<uint32_t, uint32_t>> all;
  for (auto& c : files_["map/data.p6"]["classes"]) {
    const unsigned code = c[0].get<unsigned>();
    const sde::ST_SubClassEntry entry = m.m_mapSubClass[static_cast<unsigned char>(code)];
    // A record is two numbers, the first id and the id after the last, which is why `words` is 2.
    // The pair (100, 105) covers the ids 100 to 104.
    const std::vector<uint32_t> raw = List(24, 1103, entry.nRecCount, entry.nRecOffset, 2);
    size_t inside = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
      for (auto it = pois.lower_bound(raw[i]); it != pois.end() && it->first < raw[i + 1]; ++it) {
        EXPECT_EQ(it->second.first, code) << it->first;
        ++inside;
      }
    size_t total = 0;
    for (auto& [id, poi] : pois) total += poi.first == code ? 1 : 0;
    // The loop above shows that the ranges hold no other class; equal totals show that they miss
    // no POI of this one and don't count one twice.
    EXPECT_EQ(inside, total) << code;
  }
}

/* Every damaged copy `mapmaker mutate` makes of a search file: the open
 * and the table reading end without reading past a buffer (ASan), the
 * copies whose counts or offsets leave the file fail the reading, and every
 * cut or aimed copy is named when the set opens. */
TEST_F(SearchRoundTripTest, DamagedCopiesFailWithoutCrashing) {
  // In these copies the damage is in values that are followed when a list or range is read, so the
  // loading isn't required to fail for them. They must still be named at the open.
  const std::set<std::string> readLater = {"data.p3.list-count-overflow", "data.p3.list-offset-overflow",
                                           "data.p6.range-offset-overflow"};
  const std::string copies = device_.base() + "/mutated";
  int failed = 0, runs = 0, named = 0;
  for (const char* name : {"data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p5", "data.p6", "data.r3",
                           "Action2Class.txt"}) {
    const std::string original = device_.Host(std::string("SDMMC/Map/") + name);
    // The intact bytes are kept in memory and written back after the last copy, so one file at a
    // time is damaged and the next name starts from a whole set.
    const std::string intact = ReadFile(original);
    fs::remove_all(copies);
    Shell(kMapmaker + " mutate " + original + " " + copies + " >/dev/null 2>&1");
    std::vector<std::string> made;
    for (auto& e : fs::directory_iterator(copies)) made.push_back(e.path().filename().string());
    // The order of a directory listing isn't specified; sorting makes the runs come in the same
    // order each time.
    std::sort(made.begin(), made.end());
    // The output of the shell command is thrown away, so a failed `mutate` is noticed here by the
    // copies that are missing.
    ASSERT_GE(made.size(), 8u) << name;
    for (const std::string& copy : made) {
      SCOPED_TRACE(copy);
      fs::copy_file(copies + "/" + copy, original, fs::copy_options::overwrite_existing);
      control_->SetMapPath("\\SDMMC\\Map", 1);  // the record files are opened again
      // A new manager is needed for each copy, so that neither dictionaries nor the name of a
      // damaged file remain from the copy before.
      delete mng_;
      mng_ = new CQueryDataMng();
      const bool open = mng_->QueryDataMngOpen(nullptr);
      ++runs;
      if (std::string(name) == "Action2Class.txt") {
        EXPECT_TRUE(open) << "a damaged alias file only loses aliases";
        continue;
      }
      // The open has to succeed in spite of the damage; the damage is reported by GetDamagedFile
      // and by the result of LoadTablesV1.
      ASSERT_TRUE(open);
      // Cut or aimed: named when the set opens, so the user is told; but
      // a file of one byte or none reads as no table.  The centres, records
      // without a head, cut between two records miss a division's centre.
      const auto size = fs::file_size(original);
      const bool seen = size > 1;
      // A flipped copy can still be a readable table with another value in it, so it isn't
      // required to be named; it still goes through the open and the load.
      if (copy.find(".flip-") == std::string::npos && seen) {
        EXPECT_STREQ(mng_->GetDamagedFile(), name);
        ++named;
      }
      // The open has already filled the dictionaries. They are emptied so that the direct load,
      // whose result tells of a failed table, starts from nothing.
      mng_->Clear();
      mng_->ClearClasses();
      const bool loaded = mng_->LoadTablesV1();
      // Cut copies are left out here as well as flipped ones, because a cut that falls between two
      // records can leave a shorter table that still loads.
      const bool targeted = copy.find(".flip-") == std::string::npos && copy.find(".trunc-") == std::string::npos;
      if (targeted && !readLater.count(copy)) {
        EXPECT_FALSE(loaded);
        ++failed;
      }
    }
    std::ofstream(original, std::ios::binary) << intact;
  }
  // The minimum numbers make sure that the conditions in the loop didn't skip the checks for most
  // copies.
  EXPECT_GT(failed, 20);
  EXPECT_GT(named, 40);
  EXPECT_GT(runs, 100);
}

/* The base-map layout: classes, divisions and centres from basemap/, each
 * set's indexes by LoadBlock; the province's block is the set that owns
 * the sheet of its centre. */
class BaseMapSearchRoundTripTest : public platform::testing::DeviceRootTest {
 public:
  BaseMapSearchRoundTripTest() : platform::testing::DeviceRootTest("corvane-search-basemap-") {}
  static void SetUpTestSuite() {
    const std::string input = "--profile li-basemap --input " + compiledset::Extract();
    stage_ = compiledset::Set(input);
    dumpFile_ = compiledset::Dump(input);
    searchFile_ = compiledset::Dump("--search " + input);
  }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage_ + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    dump_ = json::parse(ReadFile(dumpFile_), nullptr, false);
    ASSERT_FALSE(dump_.is_discarded());
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 0);
  }
  void TearDown() override {
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  static std::string stage_, dumpFile_, searchFile_;
  json dump_;
  sde::CSDEControler* control_ = nullptr;
};
std::string BaseMapSearchRoundTripTest::stage_, BaseMapSearchRoundTripTest::dumpFile_,
    BaseMapSearchRoundTripTest::searchFile_;

TEST_F(BaseMapSearchRoundTripTest, ProvinceBlocksAndBlockLoads) {
  const json& files = dump_["files"];
  // The manager is local to the test, so it is destroyed before TearDown shuts the control down,
  // the same order as in the fixture above.
  CQueryDataMng m;
  ASSERT_TRUE(m.QueryDataMngOpen(nullptr));
  EXPECT_EQ(m.GetDataVersion(), 1);
  EXPECT_EQ(m.GetProvinceCodeByName(CMString(L"Liechtenstein")), 900000u);

  // The sheet of the province's centre and the set that owns it.
  int x = 0, y = 0;
  for (auto& c : files["map/basemap/data.a1"]["centres"])
    if (c[0].get<uint32_t>() == 900000) x = c[1].get<int>(), y = c[2].get<int>();
  const json& grid = dump_["grid"];
  // Integer division in C++ rounds towards zero, which would put coordinates on either side of 0
  // into one sheet. This rounds down instead: for a = -1 and b = 100000 it gives -((1 + 99999) /
  // 100000) = -1, where a / b gives 0. It needs a positive b.
  auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // Twelve sheets cover 100000 units, and the grid's first column is then subtracted: x = 950000
  // gives 11400000 / 100000 = 114, less c0. The LL suffix keeps the product from overflowing an
  // int.
  const long long col = floorDiv(12LL * x, 100000) - grid["c0"].get<int>();
  const long long row = floorDiv(12LL * y, 100000) - grid["r0"].get<int>();
  // Sheets are numbered row by row, so the number is the row times the columns in a row, plus the
  // column.
  const uint32_t sheet = static_cast<uint32_t>(row * grid["cols"].get<int>() + col);
  // The value -1 stays if no set lists the sheet, and the assertion below then stops the test
  // before it is compared as a block number.
  int owner = -1;
  for (auto& set : files["map/basemap/data.f1"]["sets"])
    for (auto id : set["levels"][2])
      if (id.get<uint32_t>() == sheet) owner = set["id"].get<int>();
  ASSERT_GE(owner, 0) << "sheet " << sheet;
  EXPECT_EQ(m.GetProvinceBlockWord(900000), static_cast<uint32_t>(owner));
  EXPECT_EQ(m.GetBlockWordByCode(900101), static_cast<uint32_t>(owner)) << "a sub-city's block is its province's";

  // Every dictionary against `mapmaker dump --search`: those of the base
  // map once, each set's block tables after its load.
  const json want = json::parse(ReadFile(searchFile_), nullptr, false);
  ASSERT_FALSE(want.is_discarded());
  {
    // The block tables are left out here because they depend on the set that is loaded; the loop
    // below compares them one set at a time.
    const json got = Dictionaries(m);
    for (auto& [key, value] : want.items())
      if (key != "blocks") {
        EXPECT_EQ(got[key], value) << key << ": " << json::diff(got[key], value).dump().substr(0, 2000);
      }
  }
  for (auto& set : files["map/basemap/data.f1"]["sets"]) {
    const int block = set["id"].get<int>();
    const std::string folder = "map/" + set["folder"].get<std::string>() + "/";
    SCOPED_TRACE(folder);
    // The block before is released first, so that its indexes can't be mistaken for those of the
    // block loaded next.
    m.ReleaseBlock();
    ASSERT_TRUE(m.LoadBlock(block));
    EXPECT_EQ(m.GetLoadedBlock(), block);
    const json& tables = want["blocks"][set["folder"].get<std::string>()];
    ASSERT_TRUE(tables.is_object());
    const json got = Dictionaries(m)["blocks"]["-1"];
    EXPECT_EQ(got, tables) << json::diff(got, tables).dump().substr(0, 2000);
    EXPECT_EQ(static_cast<size_t>(m.m_mapCharIndex.GetCount()), files[folder + "data.p3"]["chars"].size());
    // Class names come from the base map, but the record ranges in the same entries belong to the
    // loaded block and must change with it.
    for (auto& c : files[folder + "data.p6"]["classes"])
      EXPECT_EQ(m.m_mapSubClass[c[0].get<unsigned char>()].nRecOffset, c[2].get<uint32_t>());
    for (auto& p : files[folder + "data.p5"]["pairs"]) {
      const std::string letters = p["pair"].get<std::string>();
      sde::CJpIndexList* node = m.CreateInitialsNode(letters[0], letters[1]);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(std::vector<uint32_t>(node->GetItems(), node->GetItems() + node->GetCount()),
                p["ids"].get<std::vector<uint32_t>>());
      delete node;
    }
    ASSERT_NE(m.GetPoiHeader(), nullptr);
    EXPECT_EQ(m.GetPoiHeader()->nBreadthCount, files[folder + "data.p4"]["header"]["count"].get<uint32_t>());
    // Loading the block that is already loaded, without a release, must succeed and leave the
    // class ranges as they were. An early return that had first cleared them would be caught by
    // the loop below.
    ASSERT_TRUE(m.LoadBlock(block)) << "the loaded block again";
    for (auto& c : files[folder + "data.p6"]["classes"])
      EXPECT_EQ(m.m_mapSubClass[c[0].get<unsigned char>()].nRecCount, c[1].get<uint16_t>()) << "ranges kept";
  }
}

}  // namespace
