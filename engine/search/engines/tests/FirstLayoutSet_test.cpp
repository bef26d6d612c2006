/*
 * FirstLayoutSet_test.cpp — the first layout of the search data on the
 * compiler's v23 fixture: the data manager's dictionaries equal the
 * compiler's account of them, every old-format record decodes as dumped,
 * and the first-layout engine lists divisions, roads of a city, crossings
 * of a road and the addresses of a road.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sde/AdminDivision.h"
#include "search/GroundDistance.h"
#include "search/data/CQueryDataMng.h"
#include "search/data/tests/SearchDictionaryJson.h"
#include "search/engines/tests/EnginesTestSupport.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"
#include "search/lists/CPoiIdList.h"
#include "search/results/CCrossAddrObjects.h"
#include "search/results/CPoiObject.h"
#include "search/results/CRoadObjects.h"

using namespace enginestest;

namespace {

const std::string kV23 = CORVANE_TEST_V23;

class FirstLayoutSetTest : public CompiledSetTest {
 public:
  FirstLayoutSetTest()
      : CompiledSetTest("corvane-first-layout-", kV23 + "/v23-synthetic/map", kV23 + "/v23-dump.json", 60) {}

  sde::CQueryDataMng& Mng() { return *q_->GetDataMng(); }

  /* The first-layout dictionaries of the data manager, in the shape of
   * `mapmaker dump --search`. */
  json Dictionaries() {
    using namespace searchjson;
    sde::CQueryDataMng& m = Mng();
    json out = Classes(m), provinces = json::object(), cities = json::object(), subCities = json::object();
    Each(m.m_mapProvince, [&](unsigned char id, const sde::ST_ProvinceEntry& e) {
      provinces[std::to_string(id)] = {{"name", U8(e.strName)}, {"cities", Codes(e.setCity)}};
    });
    Each(m.m_mapCity, [&](unsigned short id, const sde::ST_CityEntry& e) {
      cities[std::to_string(id)] = {
          {"name", U8(e.strName)}, {"centre", {e.ptCentre.x, e.ptCentre.y}}, {"subs", Codes(e.setSubCity)}};
    });
    Each(m.m_mapSubCity, [&](unsigned long code, const sde::ST_SubCityEntry& e) {
      subCities[std::to_string(code)] = {{"name", U8(e.strName)},
                                         {"centre", {e.ptCentre.x, e.ptCentre.y}},
                                         {"roads", e.nRoadOffset},
                                         {"breadths", Breadths(e.pBreadths)}};
    });
    out["nation"] = U8(m.m_strNation);
    out["provinces"] = provinces;
    out["province_order"] = std::vector<unsigned>(m.m_vecProvinceCode.begin(), m.m_vecProvinceCode.end());
    out["cities"] = cities;
    out["sub_cities"] = subCities;
    json byName = json::object();
    Each(m.m_mapProvinceByName, [&](const sde::CMString& n, unsigned char id) { byName[U8(n)] = id; });
    out["province_by_name"] = byName;
    byName = json::object();
    Each(m.m_mapCityByName, [&](const sde::CMString& n, unsigned short id) { byName[U8(n)] = id; });
    out["city_by_name"] = byName;
    byName = json::object();
    Each(m.m_mapSubCityByName, [&](const sde::CMString& n, unsigned long code) { byName[U8(n)] = code; });
    out["sub_city_by_name"] = byName;
    out["blocks"] = {{"-1", BlockTables(m)}};
    return out;
  }

  static std::vector<std::wstring> Names(const TaskRun& run) {
    std::vector<std::wstring> out;
    for (IQueryResultObject* r : run.results) out.push_back(r->GetName() ? r->GetName() : L"");
    return out;
  }

  /* The roads of data.x1 in a district: name → crossings (other road). */
  std::map<std::wstring, std::vector<std::wstring>> RoadsOf(uint32_t area) {
    std::map<std::wstring, std::vector<std::wstring>> out;
    for (auto& list : dump_["files"]["map/data.x1"]["roads"])
      if (list["area"].get<uint32_t>() == area)
        for (auto& road : list["roads"]) {
          auto& crossings = out[platform::Utf8ToWide(road["name"].get<std::string>())];
          for (auto& c : road["crossings"])
            crossings.push_back(platform::Utf8ToWide(c["name"].get<std::string>()));
        }
    return out;
  }

  /* The road result of `name` from a road search in `area`; the run stays
   * open (its results own the road) until Stop. */
  sde::CRoadNameObject* FindRoad(TaskRun& run, uint32_t area, const std::wstring& name) {
    run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_ROAD);
      q.SetQueryAllText();
      q.SetQueryAreaRange(area);
    });
    for (IQueryResultObject* r : run.results)
      if (r->GetName() && name == r->GetName()) return dynamic_cast<sde::CRoadNameObject*>(r);
    return nullptr;
  }
};

TEST_F(FirstLayoutSetTest, DictionariesEqualTheCompilersAccount) {
  ASSERT_EQ(Mng().GetDataVersion(), 0);
  const json want = json::parse(compiledset::ReadFile(kV23 + "/v23-search.json"), nullptr, false);
  ASSERT_FALSE(want.is_discarded());
  const json got = Dictionaries();
  for (auto& [key, value] : want.items()) {
    ASSERT_TRUE(got.contains(key)) << key;
    EXPECT_EQ(got[key], value) << key << ": " << json::diff(got[key], value).dump().substr(0, 2000);
  }
  EXPECT_EQ(got.size(), want.size());
  // The fixture's shape: a municipality, road lists, phones, every pair table entry.
  EXPECT_EQ(want["cities"]["1100"]["subs"], json({110101, 110102}));
  EXPECT_GT(want["sub_cities"]["110101"]["roads"].get<uint32_t>(), 0u);
  EXPECT_GT(want["blocks"]["-1"]["phone_areas"].size(), 0u);
}

/* The index lookups of the first layout against the brute-force answers
 * of search_index.py over the dump, for a seeded table of queries. */
TEST_F(FirstLayoutSetTest, LookupsEqualTheBruteForceOracle) {
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand(std::string("/usr/bin/python3 ") + CORVANE_SOURCE_DIR +
                                                 "/tools/mapmaker/verify/search_index.py " + kV23 +
                                                 "/v23-dump.json --seed 23 --count 150",
                                             &out))
      << out;
  const json table = json::parse(out, nullptr, false);
  ASSERT_FALSE(table.is_discarded());
  const json& queries = table["queries"];
  ASSERT_EQ(queries.size(), 150u);
  sde::CQueryBlockReader reader(&Mng());
  auto all = [&] {
    auto* items = static_cast<uint32_t*>(EngineHeapAlloc(4 * records_.size()));
    size_t i = 0;
    for (auto& [id, r] : records_) items[i++] = id;
    return new sde::CPoiIdList(items, static_cast<uint32_t>(records_.size()), nullptr);
  };
  auto sorted = [](const sde::CPoiIdList* list) {
    std::set<uint32_t> s;
    if (list) s.insert(list->GetItems(), list->GetItems() + list->GetCount());
    return std::vector<uint32_t>(s.begin(), s.end());
  };
  std::map<std::string, int> answered;
  for (size_t n = 0; n < queries.size(); ++n) {
    const json& q = queries[n];
    const std::string kind = q["kind"].get<std::string>();
    SCOPED_TRACE(std::to_string(n) + " " + q.dump().substr(0, 300));
    std::vector<uint32_t> got;
    if (kind == "chars" || kind == "word") {
      const std::wstring key = platform::Utf8ToWide(q["key"].get<std::string>());
      std::unique_ptr<sde::CPoiIdList> list(kind == "chars" ? reader.GetCharIndexList(key.c_str())
                                                            : reader.GetWordList(key.c_str()));
      got = list ? sorted(list.get()) : std::vector<uint32_t>{0xDEAD};
    } else if (kind == "initials") {
      const std::wstring key = platform::Utf8ToWide(q["key"].get<std::string>());
      std::unique_ptr<sde::CJpIndexList> state(reader.SearchInitials(key.c_str(), 0, nullptr, nullptr, false));
      ASSERT_NE(state, nullptr);
      std::unique_ptr<sde::CPoiIdList> full(state->MakeFullMatchList());
      got = sorted(full.get());
    } else if (kind == "phone") {
      const std::wstring key = platform::Utf8ToWide(q["key"].get<std::string>());
      std::unique_ptr<sde::vector<uint32_t>> found(reader.SearchPhone(key.c_str()));
      got = found ? std::vector<uint32_t>(found->begin(), found->end()) : std::vector<uint32_t>{0xDEAD};
      std::sort(got.begin(), got.end());
    } else if (kind == "classes" || kind == "area") {
      std::unique_ptr<sde::CPoiIdList> list(all());
      if (kind == "classes") {
        sde::vector<unsigned char> codes;
        for (auto c : q["codes"]) codes.push_back(c.get<unsigned char>());
        ASSERT_TRUE(reader.RestrictByClasses(*list, codes, nullptr, q["exclude"].get<bool>()));
      } else {
        ASSERT_TRUE(reader.RestrictByArea(*list, q["area"].get<uint32_t>(), nullptr));
      }
      got = sorted(list.get());
    } else {
      sde::set<unsigned long> blocks;
      for (auto b : q["blocks"]) blocks.insert(b.get<uint32_t>());
      const sde::ST_GEO_PTXY p =
          reader.GetNearestBlockPoint(sde::ST_GEO_PTXY{q["x"].get<int32_t>(), q["y"].get<int32_t>()}, blocks);
      got = {static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)};
    }
    const std::vector<uint32_t> want =
        q["want"].is_null() ? std::vector<uint32_t>{0xDEAD} : q["want"].get<std::vector<uint32_t>>();
    EXPECT_EQ(got, want) << kind;
    if (!q["want"].is_null() && !q["want"].empty()) ++answered[kind];
  }
  for (const char* kind : {"chars", "initials", "classes", "area"})
    EXPECT_GT(answered[kind], 3) << kind << ": too few queries with an answer";
}

/* Every record of data.p4 in the old format, by its offset: area, value,
 * position, icon code, the address flag of house numbers, name and
 * initials loaded on first use. */
TEST_F(FirstLayoutSetTest, OldFormatRecordsDecodeAsDumped) {
  size_t houses = 0, pois = 0;
  for (const auto& [id, r] : records_) {
    SCOPED_TRACE(id);
    sde::CPoiObject o;
    ASSERT_TRUE(o.LoadPoiData(id, &Mng()));
    EXPECT_EQ(o.GetSubCityID(), r.District());
    EXPECT_EQ(o.GetRecordValue(), r.value == 0xFFFFFFFFu ? 0u : r.value) << "no value is written as 0";
    EXPECT_EQ(o.GetIntPt().x, r.x);
    EXPECT_EQ(o.GetIntPt().y, r.y);
    const bool house = r.cls == sde::CPoiObject::CLASS_ADDRESS;
    houses += house;
    EXPECT_EQ(o.GetObjectType(), house ? sde::EN_OBJ_ADDRESS : sde::EN_OBJ_POI);
    if (r.cls < sde::CPoiObject::CLASS_CROSS) {
      ++pois;
      EXPECT_EQ(o.GetObjId_Or_PoiICon(), static_cast<int32_t>(r.cls)) << "icon 0x8000 | class";
    }
    EXPECT_EQ(std::wstring(o.GetName() ? o.GetName() : L""), r.name);
    EXPECT_EQ(std::string(o.GetPinyin() ? o.GetPinyin() : ""), r.initials);
  }
  EXPECT_EQ(houses, 24u);
  EXPECT_EQ(pois, 24u);
}

/* Every POI by its exact name, its initials and its phone number, the near
 * point at the POI, through the first layout's name, initials and phone
 * indexes; the division names by the first layout's ids. */
TEST_F(FirstLayoutSetTest, NamesInitialsPhonesAndDivisionNames) {
  std::set<std::wstring> names;
  std::set<std::string> initials;
  std::set<std::pair<uint32_t, uint32_t>> phones;
  for (auto& [id, r] : records_) {
    if (r.cls < sde::CPoiObject::CLASS_CROSS) {
      names.insert(r.name);
      if (r.initials.size() >= 2) initials.insert(r.initials);
      if (r.phone) phones.insert({r.area >> 22, r.phone});
    }
    r.cls = sde::CPoiObject::CLASS_NONE;  // old records carry icon codes, no class
  }
  ASSERT_EQ(names.size(), 24u);
  ASSERT_GE(phones.size(), 6u);
  ExpectKeysFindTheirPois(names, initials, {}, phones, [](uint32_t area, uint32_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "0%u%08u", area, number);
    return std::string(digits);
  });

  sde::CQueryDataMng& m = Mng();
  const struct {
    const wchar_t* got;
    const wchar_t* want;
  } cases[] = {
      {m.GetProvNameByProvID(static_cast<uint8_t>(11)), L"北京市"},
      {m.GetProvNameByProvID(static_cast<uint8_t>(44)), L"广东省"},
      {m.GetProvNameByProvID(static_cast<uint8_t>(45)), nullptr},
      {m.GetAreaCityNameByAreaCityID(static_cast<uint16_t>(1100)), L"北京市"},
      {m.GetAreaCityNameByAreaCityID(static_cast<uint16_t>(4403)), L"深圳市"},
      {m.GetAreaCityNameByAreaCityID(static_cast<uint16_t>(4402)), nullptr},
      {m.GetSubCityNameBySubCityID(110101u), L"东城区"},
      {m.GetSubCityNameBySubCityID(440305u), L"南山区"},
      {m.GetSubCityNameBySubCityID(440306u), nullptr},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    if (!cases[i].want) {
      EXPECT_EQ(cases[i].got, nullptr);
    } else {
      ASSERT_NE(cases[i].got, nullptr);
      EXPECT_EQ(std::wstring(cases[i].got), cases[i].want);
    }
  }
}

/* Provinces by their one-byte ids; cities under their province's name,
 * a municipality's without it (its districts share its city id). */
TEST_F(FirstLayoutSetTest, ProvinceAndCityLists) {
  TaskRun provinces = Start([&](CQueryMng& q) { q.SetSearchObject(sde::EN_OBJ_PROVINCE); });
  EXPECT_EQ(Names(provinces), (std::vector<std::wstring>{L"北京市", L"江苏省", L"广东省"}));
  EXPECT_EQ(provinces.end, 3u);
  Stop(provinces);
  const struct {
    uint32_t area;
    std::vector<std::wstring> want;
  } cases[] = {
      {110000, {L"北京市"}},
      {320000, {L"江苏省- 南京市"}},
      {440000, {L"广东省- 广州市", L"广东省- 深圳市"}},
      {440300, {L"广东省- 深圳市"}},
      {0, {L"北京市", L"江苏省- 南京市", L"广东省- 广州市", L"广东省- 深圳市"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_CITY);
      q.SetQueryAreaRange(c.area);
    });
    EXPECT_EQ(Names(run), c.want);
    EXPECT_EQ(run.end, 3u);
    Stop(run);
  }
}

/* A road search over a city code collects every district's roads, one
 * result a name; the same name in two districts gives two entries whose
 * common area is the city.  A district code takes its own roads only. */
TEST_F(FirstLayoutSetTest, RoadsOfACityAndOfADistrict) {
  const auto east = RoadsOf(110101), west = RoadsOf(110102);
  ASSERT_EQ(east.size(), 4u);
  const struct {
    uint32_t area;
    size_t entries;
    uint32_t common;
  } cases[] = {{110000, 2, 110000}, {110101, 1, 110101}, {320100, 1, 320106}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_ROAD);
      q.SetQueryAllText();
      q.SetQueryAreaRange(c.area);
    });
    std::set<std::wstring> names;
    for (IQueryResultObject* r : run.results) {
      auto* road = dynamic_cast<sde::CRoadNameObject*>(r);
      ASSERT_NE(road, nullptr);
      names.insert(road->GetName());
      EXPECT_EQ(road->GetEntryCount(), c.entries) << platform::WideToUtf8(road->GetName());
      EXPECT_EQ(road->GetCommonArea(), c.common);
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"人民路", L"和平路", L"解放路", L"长乐路"}));
    EXPECT_EQ(run.end, 3u);
    Stop(run);
  }
  // A key keeps the names holding it.
  TaskRun keyed = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_ROAD);
    q.SetQueryMatchText(L"人民");
    q.SetQueryAreaRange(110000u);
  });
  EXPECT_EQ(Names(keyed), std::vector<std::wstring>{L"人民路"});
  Stop(keyed);
}

/* Crossings of a road: every crossing record of each of its entries,
 * named road * other road, area; a name key keeps the matching ones; no
 * road base object ends the task with code 4. */
TEST_F(FirstLayoutSetTest, CrossingsOfARoad) {
  TaskRun roads;
  sde::CRoadNameObject* road = FindRoad(roads, 110000, L"人民路");
  ASSERT_NE(road, nullptr);
  std::multiset<std::wstring> all;
  for (const auto& [area, name] :
       {std::make_pair(110101u, std::wstring(L"东城区")), std::make_pair(110102u, std::wstring(L"西城区"))}) {
    const auto roads = RoadsOf(area);
    for (const std::wstring& other : roads.at(L"人民路")) all.insert(L"人民路*" + other + L"，" + name);
  }
  ASSERT_EQ(all.size(), 4u);
  const struct {
    const wchar_t* key;
    size_t want;
  } cases[] = {{nullptr, 4}, {L"和平", 2}, {L"不存在", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key ? platform::WideToUtf8(c.key) : "no key");
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_CROSS);
      if (c.key)
        q.SetQueryMatchText(c.key);
      else
        q.SetQueryAllText();
      ASSERT_TRUE(q.SetQueryRoadBase(road));
    });
    std::multiset<std::wstring> got;
    for (IQueryResultObject* r : run.results) {
      EXPECT_EQ(r->GetObjectType(), sde::EN_OBJ_CROSS);
      got.insert(r->GetName());
    }
    EXPECT_EQ(got.size(), c.want);
    for (const std::wstring& n : got) EXPECT_EQ(all.count(n), 1u) << platform::WideToUtf8(n);
    EXPECT_EQ(run.end, c.want ? 3u : 0u) << "code 0: nothing found";
    Stop(run);
  }
  q_->SetQueryRoadBase(nullptr);
  TaskRun noBase = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_CROSS);
    q.SetQueryAllText();
  });
  EXPECT_TRUE(noBase.results.empty());
  EXPECT_EQ(noBase.end, 4u) << "a crossing search needs a road";
  Stop(noBase);
  Stop(roads);
}

/* An address search on a road with a one-word key: the matching records,
 * then every crossing of the road; without a road base object, code 4. */
TEST_F(FirstLayoutSetTest, AddressesOfARoadEndWithItsCrossings) {
  TaskRun roads;
  sde::CRoadNameObject* road = FindRoad(roads, 110101, L"人民路");
  ASSERT_NE(road, nullptr);
  std::multiset<std::wstring> crossings;
  const auto east = RoadsOf(110101);
  for (const std::wstring& other : east.at(L"人民路")) crossings.insert(L"人民路*" + other + L"，东城区");
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_ADDRESS);
    q.SetQueryMatchText(L"和平");
    ASSERT_TRUE(q.SetQueryRoadBase(road));
  });
  EXPECT_EQ(run.end, 3u);
  ASSERT_GE(run.results.size(), crossings.size());
  std::multiset<std::wstring> tail;
  for (size_t i = run.results.size() - crossings.size(); i < run.results.size(); ++i) {
    EXPECT_EQ(run.results[i]->GetObjectType(), sde::EN_OBJ_CROSS);
    tail.insert(run.results[i]->GetName());
  }
  EXPECT_EQ(tail, crossings) << "every crossing of the road, after the matching records";
  Stop(run);
  q_->SetQueryRoadBase(nullptr);
  TaskRun noBase = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_ADDRESS);
    q.SetQueryMatchText(L"和平");
  });
  EXPECT_EQ(noBase.end, 4u);
  Stop(noBase);
  Stop(roads);
}

/* A name search within an area range keeps exactly the POIs of the area:
 * the first layout's province (one-byte id), city (16-bit id; a
 * municipality's districts share its id) and district sheet lists.  The
 * district at each POI is the one the sheet tree's districts give. */
TEST_F(FirstLayoutSetTest, AreaRangesKeepThePoisOfTheirArea) {
  auto cityId = [](uint32_t code) { return static_cast<uint32_t>(sde::GetCityIdFromSubCityId(code)); };
  auto inArea = [&](uint32_t district, uint32_t area) {
    if (area == 0) return true;
    if (area % 10000 == 0) return district / 10000 == area / 10000;
    if (area % 100 == 0) return cityId(district) == cityId(area);
    return district == area;
  };
  size_t pois = 0;
  for (const auto& [id, r] : records_) {
    if (r.cls >= sde::CPoiObject::CLASS_CROSS) continue;
    ++pois;
    EXPECT_EQ(q_->GetSubCityIdByPt(sde::ST_GEO_PTXY{r.x, r.y}), r.District()) << platform::WideToUtf8(r.name);
  }
  ASSERT_EQ(pois, 24u);
  const Record& sample = records_.begin()->second;
  for (const wchar_t* key : {L"加油站", L"银行"})
    for (uint32_t area : {0u, 110000u, 110101u, 110102u, 320000u, 320100u, 320106u, 440000u, 440100u, 440104u,
                          440300u, 440305u}) {
      SCOPED_TRACE(platform::WideToUtf8(key) + " in " + std::to_string(area));
      TaskRun run = Start([&](CQueryMng& q) {
        q.SetQueryMatchText(key);
        q.SetQueryAreaRange(area);
        Near(q, sample);
      });
      // Old records carry icon codes: results and records meet by name and position.
      std::multiset<std::string> got, want;
      for (IQueryResultObject* r : run.results) {
        auto* poi = dynamic_cast<sde::CPoiObject*>(r);
        ASSERT_NE(poi, nullptr);
        got.insert(KeyOf(0, poi->GetNameOff(), poi->GetIntPt().x, poi->GetIntPt().y));
      }
      for (const auto& [id, r] : records_)
        if (r.cls < sde::CPoiObject::CLASS_CROSS && r.name.find(key) != std::wstring::npos &&
            inArea(r.District(), area))
          want.insert(KeyOf(0, r.nameOff, r.x, r.y));
      EXPECT_FALSE(want.empty());
      EXPECT_EQ_KEYS(got, want);
      // Nearest first on the ground, after the names that are the key itself.
      double last = -1;
      size_t from = 0;
      while (from < run.results.size() && run.results[from]->GetName() && std::wstring(key) == run.results[from]->GetName()) ++from;
      for (size_t i = from; i < run.results.size(); ++i) {
        const double d = sde::GroundMetres(run.results[i]->GetGeoPtXy(), sde::ST_GEO_PTXY{sample.x, sample.y});
        EXPECT_GE(d, last);
        last = d;
      }
      Stop(run);
    }
}

/* Damaged copies of the first-layout files (truncations, bit flips and the
 * compiler's targeted damage): the open, the road and crossing reads and
 * every record load either fail or give what they can; nothing crashes or
 * reads past a buffer (ASan, UBSan). */
TEST_F(FirstLayoutSetTest, DamagedCopiesFailWithoutCrashing) {
  const std::string mapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
  const std::string copies = device_.base() + "/mutated";
  int runs = 0, refused = 0;
  for (const char* name : {"data.s1", "data.x1", "data.s2", "data.p4"}) {
    const std::string original = device_.Host(std::string("SDMMC/Map/") + name);
    const std::string intact = compiledset::ReadFile(original);
    fs::remove_all(copies);
    compiledset::Shell(mapmaker + " mutate " + original + " " + copies + " >/dev/null 2>&1");
    std::vector<std::string> made;
    for (auto& e : fs::directory_iterator(copies)) made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    ASSERT_GE(made.size(), 10u) << name;
    for (const std::string& copy : made) {
      SCOPED_TRACE(copy);
      fs::copy_file(copies + "/" + copy, original, fs::copy_options::overwrite_existing);
      control_->SetMapPath("\\SDMMC\\Map", 1);  // the record files are opened again
      // The compiler's targeted damage of the road tables is always seen.
      const bool targeted = copy.find(".flip-") == std::string::npos &&
                            copy.find(".trunc-") == std::string::npos &&
                            (std::string(name) == "data.x1" || std::string(name) == "data.s2");
      sde::CQueryDataMng m;
      ++runs;
      if (!m.QueryDataMngOpen(nullptr)) {
        ++refused;
        continue;
      }
      // The open goes on past a failed table; the reading again says whether every table read.
      m.Clear();
      m.ClearClasses();
      bool whole = m.LoadTablesV0();
      sde::vector<IQueryResultObject*> roads;
      whole = sde::CollectRoadsByName(m, 110000, nullptr, nullptr, roads) && whole;
      for (IQueryResultObject* r : roads) {
        sde::vector<IQueryResultObject*> points;
        if (auto* road = dynamic_cast<sde::CRoadNameObject*>(r))
          whole =
              sde::BuildCrossOrAddrResults(m, *road, sde::EN_OBJ_CROSS, nullptr, nullptr, points) && whole;
        for (IQueryResultObject* p : points) {
          (void)p->GetName();
          delete p;
        }
        delete r;
      }
      for (const auto& [id, record] : records_) {
        sde::CPoiObject o;
        if (o.LoadPoiData(id, &m)) {
          (void)o.GetName();
          (void)o.GetPinyin();
        } else {
          whole = false;
        }
      }
      refused += !whole;
      if (targeted) {
        EXPECT_FALSE(whole);
      }
    }
    std::ofstream(original, std::ios::binary) << intact;
  }
  control_->SetMapPath("\\SDMMC\\Map", 1);
  EXPECT_GT(runs, 40);
  EXPECT_GT(refused, 10) << "damage is seen";
}

}  // namespace
