/*
 * EnginesZh_test.cpp — search tasks on the Chinese fixture the compiler
 * writes: names, initials, words and phones of CJK names against the dump
 * and the fixture's reading table; the division lists of a municipality and
 * a province; many hits page by page; keys of several words; and the base
 * map with one block per province.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "search/data/CQueryDataMng.h"
#include "search/engines/tests/EnginesTestSupport.h"

using namespace enginestest;

namespace {

const std::string kZh = CORVANE_TEST_ZH;

/* The fixture's reading table: name -> initials and words. */
struct Reading {
  std::string initials;
  std::vector<std::wstring> words;
};
std::map<std::wstring, Reading> ReadNames() {
  std::map<std::wstring, Reading> out;
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/rules/zh/names.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string name, initials, words;
    std::getline(cols, name, '\t');
    std::getline(cols, initials, '\t');
    std::getline(cols, words, '\t');
    Reading r{initials, {}};
    std::istringstream split(words);
    for (std::string w; split >> w;) r.words.push_back(platform::Utf8ToWide(w));
    out[platform::Utf8ToWide(name)] = r;
  }
  return out;
}

class ZhFixtureTest : public CompiledSetTest {
 public:
  ZhFixtureTest()
      : CompiledSetTest("corvane-engines-zh-", kZh + "/zh-fixture-synthetic/map",
                        kZh + "/zh-fixture-dump.json", 400) {}

  /* Every result's name, in delivery order. */
  static std::vector<std::wstring> Names(const TaskRun& run) {
    std::vector<std::wstring> out;
    for (IQueryResultObject* r : run.results) out.push_back(r->GetName() ? r->GetName() : L"");
    return out;
  }
};

TEST_F(ZhFixtureTest, ChineseNamesInitialsWordsAndPhonesFindTheirPois) {
  const auto readings = ReadNames();
  ASSERT_GT(readings.size(), 200u);
  std::set<std::wstring> names, words;
  std::set<std::string> initials;
  std::set<std::pair<uint32_t, uint32_t>> phones;
  for (const auto& [id, r] : records_) {
    if (r.name.empty()) continue;
    auto it = readings.find(r.name);
    ASSERT_NE(it, readings.end()) << platform::WideToUtf8(r.name);
    EXPECT_EQ(r.initials, it->second.initials)
        << "the set's initials are the table's: " << platform::WideToUtf8(r.name);
    if (IsStreetRecord(r)) continue;
    names.insert(r.name);
    if (r.initials.size() >= 2) initials.insert(r.initials);
    if (r.phone) phones.insert({r.area >> 22, r.phone});
    for (const std::wstring& w : it->second.words)
      if (w.size() >= 2) words.insert(w);
  }
  ASSERT_GT(names.size(), 150u);
  ASSERT_GT(phones.size(), 30u);
  // Numbers as dialled: the area code with its zero, then eight digits.
  ExpectKeysFindTheirPois(names, initials, words, phones, [](uint32_t area, uint32_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "0%u%08u", area, number);
    return std::string(digits);
  });
}

/* Province lists ignore the area range.  The municipality's one city holds
 * its districts, so it is listed as a city (not once more as itself), and
 * its districts only with the second city flag, as a province's. */
TEST_F(ZhFixtureTest, DivisionListsOfAMunicipalityAndAProvince) {
  TaskRun provinces = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_PROVINCE);
    q.SetQueryAreaRange(440000u);
  });
  EXPECT_EQ(Names(provinces), (std::vector<std::wstring>{L"北京市", L"江苏省", L"广东省"}));
  Stop(provinces);

  const struct {
    uint32_t area;
    bool second;
    std::vector<std::wstring> want;
  } cases[] = {
      {110000, false, {L"北京市- 北京市"}},
      {110000, true, {L"北京市- 北京市", L"北京市- 北京市- 东城区", L"北京市- 北京市- 西城区"}},
      {440000, false, {L"广东省- 广州市", L"广东省- 深圳市"}},
      {440000,
       true,
       {L"广东省- 广州市", L"广东省- 广州市- 荔湾区", L"广东省- 广州市- 越秀区", L"广东省- 深圳市",
        L"广东省- 深圳市- 南山区"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.area) + (c.second ? " with counties" : " cities only"));
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_CITY);
      q.SetQueryCity(false, c.second);
      q.SetQueryAreaRange(c.area);
    });
    EXPECT_EQ(run.end, 3u);
    EXPECT_EQ(Names(run), c.want);
    Stop(run);
  }
}

/* A character of 150 to 200 names at pages of 10: fewer hits than 20
 * pages and than 200, so all of them are built in the first pass, and they
 * come whole and nearest first page by page.  (The set has no key of more
 * than 200 hits; the Liechtenstein tests widen square by square.) */
TEST_F(ZhFixtureTest, HitsUnderTwentyPagesAreBuiltInTheFirstPass) {
  const Record& at = records_.begin()->second;
  const sde::ST_GEO_PTXY near = {at.x, at.y};
  const std::wstring key = L"第";
  const auto want = Scan([&](const Record& r) { return r.name.find(key) != std::wstring::npos; });
  ASSERT_GT(want.size(), 150u);
  ASSERT_LE(want.size(), 200u);
  TaskRun run = Start(
      [&](CQueryMng& q) {
        q.SetQueryMatchText(key.c_str());
        Near(q, at);
      },
      10);
  RunToEnd(run);
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), want);
  for (size_t i = 1; i < run.results.size(); ++i)
    ASSERT_LE(GroundMm(run.results[i - 1], near), GroundMm(run.results[i], near)) << "nearest first, at " << i;
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress[0], static_cast<intptr_t>(run.results.size())) << "every hit in the first pass";
  Stop(run);
}

/* Keys of several words: a province and a class; a landmark and a class
 * (found, and not found); three free words; the same key for a second
 * object of the task, searched as one key. */
TEST_F(ZhFixtureTest, KeysOfSeveralWords) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  auto classOf = [&](const std::wstring& name) {
    sde::vector<unsigned char> codes;
    std::set<uint32_t> out;
    if (mng->GetClassCodesByName(sde::CMString(name.c_str()), codes)) out.insert(codes.begin(), codes.end());
    return out;
  };
  auto isDivision = [&](const std::wstring& w) {
    const sde::CMString s(w.c_str());
    return mng->GetProvinceCodeByName(s) || mng->GetCityCodeByName(s) || mng->GetSubCityCodeByName(s);
  };
  auto inRoadName = [&](const std::wstring& w) {
    for (const auto& [id, r] : records_)
      if (r.cls == sde::CPoiObject::CLASS_ROAD && r.name.find(w) != std::wstring::npos) return true;
    return false;
  };
  const std::set<uint32_t> stations = classOf(L"加油站");
  ASSERT_FALSE(stations.empty());
  auto ofClass = [&](const Record& r) { return stations.count(r.cls) > 0; };

  // Province and class: the class in the province.
  TaskRun area = Start([&](CQueryMng& q) {
    q.SetQueryMatchText(L"广东省 加油站");
    Near(q, records_.begin()->second);
  });
  const auto inGuangdong = Scan([&](const Record& r) { return ofClass(r) && r.District() / 10000 == 44; });
  ASSERT_FALSE(inGuangdong.empty());
  EXPECT_EQ_KEYS(area.Keys(), inGuangdong);
  Stop(area);
  // A second POI object of the task takes the same key as one key: no
  // name holds the province's name, so nothing more.
  TaskRun twice = Start([&](CQueryMng& q) {
    q.AddBackSearchObject(sde::EN_OBJ_POI);
    q.SetQueryMatchText(L"广东省 加油站");
    Near(q, records_.begin()->second);
  });
  EXPECT_EQ_KEYS(twice.Keys(), inGuangdong);
  Stop(twice);

  // A landmark: a one-word name that is no division, class or road word.
  const Record* landmark = nullptr;
  for (const auto& [id, r] : records_)
    if (r.name == L"南山音乐厅") landmark = &r;
  ASSERT_NE(landmark, nullptr);
  ASSERT_FALSE(isDivision(landmark->name) || inRoadName(landmark->name) || !classOf(landmark->name).empty());
  const sde::ST_GEO_PTXY at = {landmark->x, landmark->y};
  const Record& far = records_.begin()->second;  // the near point elsewhere: the anchor moves it
  TaskRun near = Start([&](CQueryMng& q) {
    q.SetQueryMatchText(L"南山音乐厅 加油站");
    Near(q, far);
  });
  EXPECT_EQ_KEYS(near.Keys(), Scan(ofClass));
  for (size_t i = 1; i < near.results.size(); ++i)
    ASSERT_LE(GroundMm(near.results[i - 1], at), GroundMm(near.results[i], at))
        << "nearest the landmark first, at " << i;
  Stop(near);
  TaskRun none = Start([&](CQueryMng& q) {
    q.SetQueryMatchText(L"无此地 加油站");
    Near(q, *landmark);
  });
  EXPECT_EQ(none.end, 0u);
  EXPECT_TRUE(none.results.empty());
  Stop(none);

  // Three free words: the landmark, then the names holding the other two
  // in order, nearest the landmark first.
  const std::wstring second = L"第一", third = L"中学";
  for (const std::wstring& w : {second, third})
    ASSERT_TRUE(!isDivision(w) && !inRoadName(w) && classOf(w).empty()) << platform::WideToUtf8(w);
  TaskRun three = Start([&](CQueryMng& q) {
    q.SetQueryMatchText((landmark->name + L" " + second + L" " + third).c_str());
    Near(q, far);
  });
  const auto both = Scan([&](const Record& r) {
    const size_t a = r.name.find(second);
    return a != std::wstring::npos && r.name.find(third, a + second.size()) != std::wstring::npos;
  });
  ASSERT_GT(both.size(), 3u);
  EXPECT_EQ_KEYS(three.Keys(), both);
  for (size_t i = 1; i < three.results.size(); ++i)
    ASSERT_LE(GroundMm(three.results[i - 1], at), GroundMm(three.results[i], at))
        << "nearest the landmark first, at " << i;
  Stop(three);
}

/* The seeded first pages of the result rules, on this set. */
TEST_F(ZhFixtureTest, FirstPagesAgreeWithTheOracle) {
  ExpectFirstPagesOfTheOracle(kZh + "/zh-fixture-dump.json", 86, 300, 150);
}

/* The base map with one block per province: the search tables of one
 * province's set held at a time. */
class ZhBlocksTest : public CompiledSetTest {
 public:
  ZhBlocksTest()
      : CompiledSetTest("corvane-engines-zh-blocks-", kZh + "/zh-basemap-synthetic/map",
                        kZh + "/zh-basemap-dump.json", 0, false) {}
  void SetUp() override {
    CompiledSetTest::SetUp();
    ASSERT_TRUE(sde::CQueryTask::IsBaseMapMode());
  }
  /* The map opened again (after its folders changed). */
  void Reopen() {
    delete q_;
    control_->SetMapPath("\\SDMMC\\Map", 0);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  /* The keys of one set's records that `keep` accepts (class, name). */
  std::multiset<std::string> SetRecords(
      const std::string& folder, const std::function<bool(uint32_t, const std::wstring&)>& keep) const {
    const json& files = dump_["files"];
    std::map<uint32_t, std::wstring> names;
    for (auto& e : files["map/" + folder + "/data.p2"]["entries"])
      names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
    std::multiset<std::string> out;
    for (auto& s : files["map/" + folder + "/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          const uint32_t cls = p["class"].get<uint32_t>(), name = p["name"].get<uint32_t>();
          if (keep(cls, names.count(name) ? names[name] : L""))
            out.insert(KeyOf(cls, name, p["x"].get<int>(), p["y"].get<int>()));
        }
    return out;
  }
  /* A point of one set's records. */
  sde::ST_GEO_PTXY PointOf(const std::string& folder) const {
    const json& p = dump_["files"]["map/" + folder + "/data.p4"]["sections"][0]["layers"][0]["pois"][0];
    return {p["x"].get<int>(), p["y"].get<int>()};
  }
};

/* A province whose set is missing from the card is listed by neither the
 * province nor the city search. */
TEST_F(ZhBlocksTest, ListsLeaveOutAProvinceWithoutItsBlock) {
  const struct {
    const char* legend;
    bool removeJiangsu;
    std::vector<std::wstring> provinces;
    size_t cities;
  } cases[] = {{"every set present", false, {L"北京市", L"江苏省", L"广东省"}, 4},
               {"the Jiangsu set missing", true, {L"北京市", L"广东省"}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.removeJiangsu) {
      fs::remove_all(device_.Host("SDMMC/Map/jiangsu"));
      Reopen();
    }
    TaskRun provinces = Start([&](CQueryMng& q) { q.SetSearchObject(sde::EN_OBJ_PROVINCE); });
    EXPECT_EQ(ZhFixtureTest::Names(provinces), c.provinces);
    Stop(provinces);
    TaskRun cities = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_CITY);
      q.SetQueryCity(false, false);
    });
    EXPECT_EQ(cities.results.size(), c.cities);
    size_t nanjing = 0;
    for (IQueryResultObject* r : cities.results)
      nanjing += std::wstring(r->GetName()).find(L"南京") != std::wstring::npos;
    EXPECT_EQ(nanjing, c.removeJiangsu ? 0u : 1u);
    Stop(cities);
  }
}

/* A class search in Guangdong with Beijing's block loaded: the block is
 * replaced before collecting, the results are Guangdong's, and stopping
 * the task releases the block. */
TEST_F(ZhBlocksTest, AnotherProvincesBlockIsReplacedThenReleasedByTheStop) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  const std::set<uint32_t> stations = [&] {
    sde::vector<unsigned char> codes;
    mng->GetClassCodesByName(sde::CMString(L"加油站"), codes);
    return std::set<uint32_t>(codes.begin(), codes.end());
  }();
  ASSERT_FALSE(stations.empty());
  ASSERT_TRUE(mng->LoadBlock(0));
  q_->SetBlockId(0);
  ASSERT_EQ(mng->GetLoadedBlock(), 0);
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryLayer(static_cast<uint8_t>(*stations.begin()));
    q.SetQueryAreaRange(440000u);
  });
  EXPECT_EQ(run.end, 3u);
  const auto want =
      SetRecords("guangdong", [&](uint32_t cls, const std::wstring&) { return cls == *stations.begin(); });
  ASSERT_FALSE(want.empty());
  EXPECT_EQ_KEYS(run.Keys(), want);
  EXPECT_EQ(mng->GetLoadedBlock(), 2);
  q_->StopQuery(run.task);
  EXPECT_EQ(mng->GetLoadedBlock(), -1) << "the stop releases the block";
}

/* A keyless search without an area, widening until every breadth is done:
 * only the records of the block held, though the squares reach the other
 * provinces' breadths. */
TEST_F(ZhBlocksTest, ANearbySearchKeepsToTheBlockHeld) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  ASSERT_TRUE(mng->LoadBlock(0));
  q_->SetBlockId(0);
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryPoiAndRoad(true);  // road names come grouped per road: left out
    q.SetAnearPt(PointOf("beijing"));
  });
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), SetRecords("beijing", [](uint32_t cls, const std::wstring&) {
                   return cls != sde::CPoiObject::CLASS_ROAD;
                 }));
  Stop(run);
}

/* The children of a POI searched near another province, whose block the
 * search starts with: the parent's block is loaded again and its child
 * records are the results. */
TEST_F(ZhBlocksTest, ChildrenOfAPoiComeFromTheParentsBlock) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  const json& file = dump_["files"]["map/guangdong/data.p4"];
  uint32_t parentId = 0;
  std::vector<uint32_t> childIds;
  for (auto& sec : file["sections"])
    for (auto& l : sec["layers"])
      for (auto& p : l["pois"])
        if (p["class"].get<uint32_t>() < 20000 && !p["children"].empty()) {
          parentId = p["id"].get<uint32_t>();
          childIds = p["children"].get<std::vector<uint32_t>>();
        }
  ASSERT_EQ(childIds.size(), 2u) << "the fixture's hospital and its two buildings";
  std::multiset<std::string> want;
  for (auto& sec : file["sections"])
    for (auto& l : sec["layers"])
      for (auto& p : l["pois"])
        if (std::count(childIds.begin(), childIds.end(), p["id"].get<uint32_t>()))
          want.insert(KeyOf(p["class"].get<uint32_t>(), p["name"].get<uint32_t>(), p["x"].get<int>(),
                            p["y"].get<int>()));
  ASSERT_EQ(want.size(), 2u);

  ASSERT_TRUE(mng->LoadBlock(2));
  sde::CPoiObject parent;
  parent.SetBlockId(2);
  ASSERT_TRUE(parent.LoadPoiData(parentId, mng));
  ASSERT_EQ(parent.GetChildPoiNum(), 2);
  ASSERT_TRUE(mng->LoadBlock(0));
  q_->SetBlockId(0);
  // Near Beijing: the search starts with Beijing's block.
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryChildPoi(&parent);
    q.SetAnearPt(PointOf("beijing"));
  });
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), want);
  EXPECT_EQ(mng->GetLoadedBlock(), 2);
  Stop(run);
}

/* Three free words in the block held: the landmark, then the names of the
 * block holding the other two in order. */
TEST_F(ZhBlocksTest, ThreeFreeWordsInTheBlockHeld) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  ASSERT_TRUE(mng->LoadBlock(2));
  q_->SetBlockId(2);
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryMatchText(L"南山音乐厅 第一 中学");
    q.SetAnearPt(PointOf("guangdong"));
  });
  const auto want = SetRecords("guangdong", [](uint32_t, const std::wstring& name) {
    const size_t a = name.find(L"第一");
    return a != std::wstring::npos && name.find(L"中学", a + 2) != std::wstring::npos;
  });
  ASSERT_GT(want.size(), 1u);
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), want);
  Stop(run);
}

}  // namespace
