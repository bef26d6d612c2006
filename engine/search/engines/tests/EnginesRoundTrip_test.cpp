/*
 * EnginesRoundTrip_test.cpp — search tasks of the search manager on the
 * Liechtenstein set the compiler writes, run through the real engines and
 * checked against a scan of the compiler's dump: every name, initials,
 * word and phone finds its POIs; every road name finds its road, whose
 * crossings and house numbers are exactly the road records' children;
 * class lists inside a district hold exactly that district's POIs of the
 * class; and the engine's edge rules (list searches, pages, around range,
 * searches without a base road).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cwctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"
#include "search/tests/LiScaleSetTest.h"
#include "search/tests/PoiRecordWalk.h"
#include "search/results/CRoadObjects.h"
#include "search/task/tests/QueryTaskTestSupport.h"
#include "search/engines/tests/EnginesTestSupport.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"
#include "search/SearchText.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"

using namespace enginestest;

namespace {

class EnginesRoundTripTest : public CompiledSetTest {
 public:
  EnginesRoundTripTest()
      : CompiledSetTest("corvane-engines-", CORVANE_TEST_SEARCH_LI "/out/map", CORVANE_TEST_SEARCH_LI "/dump.json",
                        601) {}
};

TEST_F(EnginesRoundTripTest, EveryNameInitialsWordAndPhoneFindsItsPois) {
  std::set<std::wstring> names, words;
  std::set<std::string> initials;
  std::set<std::pair<uint32_t, uint32_t>> phones;
  for (const auto& [id, r] : records_) {
    if (r.name.empty() || IsStreetRecord(r)) continue;
    names.insert(r.name);
    if (r.initials.size() >= 2) initials.insert(r.initials);
    if (!r.initials.empty()) initials.insert(r.initials.substr(0, 1));  // one letter: the initials that start with it
    if (r.phone) phones.insert({r.area >> 22, r.phone});
    size_t start = 0;
    for (size_t i = 0; i <= r.name.size(); ++i)
      if (i == r.name.size() || r.name[i] == L' ') {
        if (i - start >= 2) words.insert(r.name.substr(start, i - start));
        start = i + 1;
      }
  }
  ASSERT_GT(names.size(), 100u);
  ExpectKeysFindTheirPois(names, initials, words, phones, [](uint32_t area, uint32_t number) {
    return "0" + std::to_string(area) + std::to_string(number);
  });
}

TEST_F(EnginesRoundTripTest, EveryRoadHasExactlyItsCrossingsAndHouseNumbers) {
  std::map<uint32_t, std::vector<const Record*>> roads;  // by name offset
  // Names that hold a division's name take it as the area (the key is the rest).
  sde::CQueryDataMng* mng = q_->GetDataMng();
  auto namesADivision = [&](const std::wstring& name) {
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i)
      if (i == name.size() || name[i] == L' ') {
        const sde::CMString word(name.substr(start, i - start).c_str());
        if (mng->GetProvinceCodeByName(word) || mng->GetCityCodeByName(word) || mng->GetSubCityCodeByName(word))
          return true;
        start = i + 1;
      }
    return false;
  };
  for (const auto& [id, r] : records_)
    if (r.cls == sde::CPoiObject::CLASS_ROAD && !r.name.empty() && !namesADivision(r.name))
      roads[r.nameOff].push_back(&r);
  ASSERT_GT(roads.size(), 20u);
  int withPoints = 0;
  for (const auto& entry : roads) {
    const auto& members = entry.second;  // captured below: no structured binding
    const std::wstring name = members[0]->name;
    SCOPED_TRACE(platform::WideToUtf8(name));
    TaskRun road = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_ROAD);
      q.SetQueryMatchText(name.c_str());
      Near(q, *members[0]);
    });
    IQueryResultObject* found = nullptr;
    for (IQueryResultObject* r : road.results)
      if (r->GetName() && name == r->GetName()) found = r;
    ASSERT_NE(found, nullptr);
    auto* group = dynamic_cast<sde::CRoadGroupObject*>(found);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetMemberCount(), members.size());
    // By its initials as well (the road records' pseudo-layer through the initials index).
    if (members[0]->initials.size() >= 2) {
      const std::wstring letters(members[0]->initials.begin(), members[0]->initials.end());
      TaskRun byInitials = Start([&](CQueryMng& q) {
        q.SetSearchObject(sde::EN_OBJ_ROAD);
        q.SetQueryJianPin(letters.c_str());
        Near(q, *members[0]);
      });
      size_t records = 0;
      for (IQueryResultObject* r : byInitials.results)
        if (r->GetName() && name == r->GetName()) records += dynamic_cast<sde::CRoadGroupObject*>(r)->GetMemberCount();
      EXPECT_EQ(records, members.size()) << members[0]->initials;
      Stop(byInitials);
    }

    const struct {
      sde::EN_SearchObject object;
      uint32_t cls;
    } kinds[] = {{sde::EN_OBJ_CROSS, sde::CPoiObject::CLASS_CROSS}, {sde::EN_OBJ_ADDRESS, sde::CPoiObject::CLASS_ADDRESS}};
    for (const auto& kind : kinds) {
      std::multiset<std::string> want;
      for (const Record* m : members)
        for (uint32_t child : m->children) {
          auto it = records_.find(child);
          if (it != records_.end() && it->second.cls == kind.cls) want.insert(KeyOf(it->second));
        }
      withPoints += !want.empty();
      TaskRun points = Start([&](CQueryMng& q) {
        q.SetSearchObject(kind.object);
        q.SetQueryAllText();
        ASSERT_TRUE(q.SetQueryRoadBase(found));
      });
      EXPECT_EQ_KEYS(points.Keys(), want) << kind.object;
      if (kind.object == sde::EN_OBJ_ADDRESS) {
        for (size_t i = 1; i < points.results.size(); ++i)
          EXPECT_LE(dynamic_cast<sde::CPoiObject*>(points.results[i - 1])->GetRecordValue(),
                    dynamic_cast<sde::CPoiObject*>(points.results[i])->GetRecordValue())
              << "house numbers in order";
      }
      Stop(points);
    }
    q_->SetQueryRoadBase(nullptr);
    Stop(road);
  }
  EXPECT_GT(withPoints, 10);
}

TEST_F(EnginesRoundTripTest, ClassListsInADistrictHoldExactlyItsPois) {
  std::map<uint32_t, std::set<uint32_t>> classesByDistrict;
  for (const auto& [id, r] : records_)
    if (!IsStreetRecord(r) && r.District()) classesByDistrict[r.District()].insert(r.cls);
  ASSERT_GT(classesByDistrict.size(), 3u);
  std::mt19937 rng(47);
  int runs = 0;
  for (const auto& entry : classesByDistrict) {
    const auto district = entry.first;  // captured below: no structured binding
    const auto& classes = entry.second;
    std::vector<uint32_t> pick(classes.begin(), classes.end());
    std::shuffle(pick.begin(), pick.end(), rng);
    pick.resize(std::min<size_t>(pick.size(), 3));
    for (uint32_t cls : pick) {
      SCOPED_TRACE("district " + std::to_string(district) + " class " + std::to_string(cls));
      const Record* inside = nullptr;
      for (const auto& [id, r] : records_)
        if (r.District() == district && r.cls == cls) inside = &r;
      TaskRun run = Start([&](CQueryMng& q) {
        q.SetQueryAllText();
        q.SetQueryLayer(static_cast<uint8_t>(cls));
        q.SetQueryAreaRange(district);
        Near(q, *inside);
      });
      EXPECT_EQ_KEYS(run.Keys(), Scan([&](const Record& r) { return r.cls == cls && r.District() == district; }));
      for (IQueryResultObject* result : run.results) {
        EXPECT_EQ(result->GetSubCityID(), district);
        EXPECT_EQ(dynamic_cast<sde::CPoiObject*>(result)->GetClassCode(), cls);
      }
      Stop(run);
      ++runs;
    }
  }
  EXPECT_GT(runs, 8);
}

}  // namespace

namespace {


TEST_F(EnginesRoundTripTest, ListSearchesIgnoreTheAreaAndNameCitiesByTheirProvince) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  ASSERT_FALSE(mng->m_vecProvinceCodeN.empty());
  const uint32_t province = static_cast<uint32_t>(mng->m_vecProvinceCodeN[0]);
  TaskRun provinces = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_PROVINCE);
    q.SetQueryAreaRange(province);
  });
  ASSERT_EQ(provinces.results.size(), mng->m_vecProvinceCodeN.size()) << "every province, area or not";
  EXPECT_EQ(std::wstring(provinces.results[0]->GetName()), std::wstring(mng->GetProvNameByProvID(province)));
  ASSERT_FALSE(provinces.progress.empty());
  EXPECT_EQ(provinces.progress[0], static_cast<intptr_t>(provinces.results.size()));
  Stop(provinces);

  size_t cities = 0, counties = 0;
  for (unsigned long p : mng->m_vecProvinceCodeN) {
    unsigned bucket;
    auto* prov = mng->m_mapProvinceN.GetAssocAt(p, bucket);
    for (unsigned long c : prov->value.setCity) {
      ++cities;
      if (auto* city = mng->m_mapCityN.GetAssocAt(c, bucket)) counties += city->value.setSubCity.size();
    }
  }
  const struct {
    const char* legend;
    bool second;
    size_t want;
  } cases[] = {{"cities only", false, cities}, {"cities and their counties", true, cities + counties}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetSearchObject(sde::EN_OBJ_CITY);
      q.SetQueryCity(false, c.second);
    });
    size_t named = 0, municipalities = 0;
    for (IQueryResultObject* r : run.results) {
      const std::wstring name = r->GetName();
      const size_t dashes = std::count(name.begin(), name.end(), L'-');
      named += dashes >= 1;
      municipalities += dashes == 0;
      EXPECT_LE(dashes, c.second ? 2u : 1u) << platform::WideToUtf8(name);
    }
    EXPECT_EQ(named, c.want);
    EXPECT_LE(municipalities, 1u) << "a province without counties appears once as itself";
    Stop(run);
  }
}

TEST_F(EnginesRoundTripTest, ManyHitsComeNearestFirstPageByPage) {
  // The commonest letter of the names: hundreds of hits.
  std::map<wchar_t, int> freq;
  for (const auto& [id, r] : records_)
    for (wchar_t c : std::set<wchar_t>(r.name.begin(), r.name.end()))
      if (std::iswlower(static_cast<wint_t>(c))) ++freq[c];
  const wchar_t letter = std::max_element(freq.begin(), freq.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const std::wstring key(1, letter);
  const auto want = Once(Scan([&](const Record& r) { return sde::FoldText(r.name.c_str()).find(key) != std::wstring::npos; }));
  ASSERT_GT(want.size(), 250u);
  const Record& at = records_.begin()->second;
  const sde::ST_GEO_PTXY near = {at.x, at.y};

  const struct {
    const char* legend;
    uint32_t pageSize;
    bool allInFirstPass;
  } cases[] = {{"no pages: every hit in the first pass", 0, true}, {"pages of 10: more than 20 pages of hits", 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetQueryMatchText(key.c_str());
      Near(q, at);
    }, c.pageSize);
    RunToEnd(run);
    EXPECT_EQ(run.end, 3u);
    EXPECT_EQ_KEYS(Once(run.Keys()), want);
    for (size_t i = 1; i < run.results.size(); ++i)
      ASSERT_LE(GroundMm(run.results[i - 1], near), GroundMm(run.results[i], near))
          << "nearest first, at " << i << " " << KeyOf(run.results[i - 1]) << " " << KeyOf(run.results[i]);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress[0] == static_cast<intptr_t>(run.results.size()), c.allInFirstPass) << run.progress[0];
    for (size_t i = 1; i < run.progress.size(); ++i) EXPECT_LE(run.progress[i - 1], run.progress[i]);
    Stop(run);
  }
}

TEST_F(EnginesRoundTripTest, KeylessSearchesWidenToEveryRecordOrStopAtTheAroundRange) {
  const Record& at = std::next(records_.begin(), records_.size() / 2)->second;
  const sde::ST_GEO_PTXY near = {at.x, at.y};
  const int32_t range = 3000;
  const struct {
    const char* legend;
    bool around;
  } cases[] = {{"no around range: every record", false}, {"around range: those within it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TaskRun run = Start([&](CQueryMng& q) {
      q.SetQueryAllText();
      q.SetQueryPoiAndRoad(true);  // road names come grouped per road: left out
      q.SetQueryAroundRangePara(c.around, range);
      Near(q, at);
    });
    EXPECT_EQ(run.end, 3u);
    EXPECT_EQ_KEYS(run.Keys(), Scan([&](const Record& r) {
                     return r.cls != sde::CPoiObject::CLASS_ROAD && (!c.around || Dist2(r, near) <= int64_t(range) * range);
                   }));
    if (c.around) {
      EXPECT_EQ(run.progress.size(), 1u) << "one pass";
    }
    Stop(run);
  }
  q_->SetQueryAroundRangePara(false, CQueryMng::kDefaultAroundRange);
}

TEST_F(EnginesRoundTripTest, RoadAndCrossingSearchesWithoutARoad) {
  const Record* road = nullptr;
  const Record* crossing = nullptr;
  for (const auto& [id, r] : records_) {
    if (r.cls == sde::CPoiObject::CLASS_ROAD && !road) road = &r;
    if (r.cls == sde::CPoiObject::CLASS_CROSS && !r.name.empty() && !crossing) crossing = &r;
  }
  ASSERT_TRUE(road && crossing);
  // An empty road search: road names around the near point, the nearest first.
  TaskRun roads = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_ROAD);
    q.SetQueryAllText();
    Near(q, *road);
  });
  ASSERT_FALSE(roads.results.empty());
  for (IQueryResultObject* r : roads.results) EXPECT_EQ(r->GetObjectType(), sde::EN_OBJ_ROAD);
  EXPECT_EQ(Dist2(roads.results[0], sde::ST_GEO_PTXY{road->x, road->y}), 0);
  Stop(roads);
  // A crossing search without a road: the crossing records by name.
  const std::wstring word = crossing->name.substr(0, crossing->name.find(L' '));
  TaskRun crossings = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_CROSS);
    q.SetQueryMatchText(word.c_str());
  });
  EXPECT_EQ_KEYS(crossings.Keys(), Scan([&](const Record& r) {
              return r.cls == sde::CPoiObject::CLASS_CROSS && r.name.find(word) != std::wstring::npos;
            }));
  Stop(crossings);
}

}  // namespace

namespace {

/* Damaged copies of every search file, each under a table of tasks: every
 * task ends (code 0, 3 or 4, or no task at all) and nothing crashes. */
TEST_F(EnginesRoundTripTest, DamagedSearchFilesEndEveryTask) {
  const std::string mapmaker = std::string(CORVANE_BIN_DIR) + "/mapmaker";
  const std::string copies = device_.base() + "/mutated";
  const Record* named = nullptr;
  const Record* road = nullptr;
  for (const auto& [id, r] : records_) {
    if (!named && !r.name.empty() && r.cls < 253 && r.initials.size() >= 2) named = &r;
    if (!road && r.cls == sde::CPoiObject::CLASS_ROAD) road = &r;
  }
  ASSERT_TRUE(named && road);
  const std::wstring initials(named->initials.begin(), named->initials.end());
  const struct {
    const char* legend;
    std::function<void(CQueryMng&)> setup;
  } tasks[] = {
      {"name", [&](CQueryMng& q) { q.SetQueryMatchText(named->name.c_str()); }},
      {"initials", [&](CQueryMng& q) { q.SetQueryJianPin(initials.c_str()); }},
      {"phone", [&](CQueryMng& q) { q.SetQueryPhone(L"0423000000"); }},
      {"around", [&](CQueryMng& q) { q.SetQueryAllText(); }},
      {"road", [&](CQueryMng& q) {
         q.SetSearchObject(sde::EN_OBJ_ROAD);
         q.SetQueryMatchText(road->name.c_str());
       }},
      {"cities", [&](CQueryMng& q) {
         q.SetSearchObject(sde::EN_OBJ_CITY);
         q.SetQueryCity(true, true);
       }},
      {"classes", [&](CQueryMng& q) { q.SetSearchObject(sde::EN_OBJ_BIGCLASS); }},
  };
  int runs = 0;
  for (const char* name : {"data.s1", "data.a1", "data.c1", "data.p1", "data.p3", "data.p5", "data.p6", "data.r3",
                           "Action2Class.txt", "data.p4"}) {
    const std::string original = device_.Host(std::string("SDMMC/Map/") + name);
    const std::string intact = compiledset::ReadFile(original);
    fs::remove_all(copies);
    compiledset::Shell(mapmaker + " mutate " + original + " " + copies + " >/dev/null 2>&1");
    std::vector<std::string> made;
    for (auto& e : fs::directory_iterator(copies)) made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    ASSERT_GE(made.size(), 4u) << name;
    for (const std::string& copy : made) {
      SCOPED_TRACE(copy);
      fs::copy_file(copies + "/" + copy, original, fs::copy_options::overwrite_existing);
      delete q_;
      control_->SetMapPath("\\SDMMC\\Map", 1);
      q_ = new CQueryMng();
      q_->InitQuery(nullptr);
      for (const auto& t : tasks) {
        SCOPED_TRACE(t.legend);
        TaskRun run = Start([&](CQueryMng& q) {
          t.setup(q);
          Near(q, *named);
        });
        EXPECT_TRUE(run.end == 0 || run.end == 3 || run.end == 4) << run.end;
        Stop(run);
        ++runs;
      }
    }
    std::ofstream(original, std::ios::binary) << intact;
  }
  EXPECT_GT(runs, 300);
}

/* A long keyless search stopped, paused and continued from the test thread
 * while the engine collects: progress never falls, no result comes twice,
 * nothing is reported once the stop has returned. */
TEST_F(EnginesRoundTripTest, StopPauseAndContinueWhileCollecting) {
  const Record& at = records_.begin()->second;
  // Unpaged, for the whole set.
  TaskRun whole = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryPoiAndRoad(true);  // road names come grouped per pass: left out
    Near(q, at);
  });
  const auto all = whole.Keys();
  Stop(whole);

  // Paused after every page and continued: every result once.
  TaskRun paged = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryPoiAndRoad(true);  // road names come grouped per pass: left out
    Near(q, at);
  }, 7);
  std::set<intptr_t> seen;
  for (int page = 0; page < 2000; ++page) {
    const auto events = Events().Snapshot();
    bool ended = false;
    for (auto& e : events) ended |= e.first == 3 || e.first == 0 || e.first == 4;
    if (ended) break;
    q_->PauseQuery(paged.task);
    const size_t count = events.size();
    q_->ContinueQuery(paged.task);
    Events().WaitFor([count](const auto& e) { return e.size() > count && e.back().first != 1; });
  }
  std::multiset<std::string> keys;
  intptr_t last = -1;
  for (auto& e : Events().Snapshot()) {
    if (e.first == 1) {
      EXPECT_TRUE(seen.insert(e.second).second) << "a result reported twice";
      keys.insert(KeyOf(reinterpret_cast<IQueryResultObject*>(e.second)));
    }
    if (e.first == 5) {
      EXPECT_GE(e.second, last) << "progress fell";
      last = e.second;
    }
  }
  EXPECT_EQ(keys, all);
  Stop(paged);

  // Stopped at a few moments of the collection: nothing after the stop.
  for (int delayUs : {0, 200, 1000, 5000}) {
    SCOPED_TRACE(delayUs);
    q_->ReleaseCondition();
    q_->SetQueryAllLayers();
    q_->SetSearchObject(sde::EN_OBJ_POI);
    q_->SetQueryAllText();
    q_->SetAnearPt(sde::ST_GEO_PTXY{at.x, at.y});
    Events().Clear();
    sde::CQueryTask* task = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
    ASSERT_NE(task, nullptr);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    q_->StopQuery(task);
    const size_t after = Events().Snapshot().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Events().Snapshot().size(), after) << "reported after the stop";
  }
}

}  // namespace

namespace {

/* A seeded table of searches (keys, classes, areas, near points, around
 * ranges, page sizes) whose first page must be what a Python scan of the
 * dump by the result rules gives; equal distances may come in either order. */
TEST_F(EnginesRoundTripTest, FirstPagesAgreeWithTheOracle) {
  ExpectFirstPagesOfTheOracle(CORVANE_TEST_SEARCH_LI "/dump.json", 47, 400, 200);
}

}  // namespace

namespace {

/* The block engine on the Liechtenstein base map: a base map and one data
 * set per block, the search tables of one block held at a time. */
class BlockEngineTest : public platform::testing::DeviceRootTest {
 public:
  BlockEngineTest() : platform::testing::DeviceRootTest("corvane-engines-blocks-") {}
  static void SetUpTestSuite() {
    const std::string input = "--profile li-basemap --input " + compiledset::Extract();
    stage_ = compiledset::Set(input);
    dumpFile_ = compiledset::Dump(input);
  }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(stage_ + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    dump_ = json::parse(compiledset::ReadFile(dumpFile_), nullptr, false);
    ASSERT_FALSE(dump_.is_discarded());
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 0);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
    ASSERT_TRUE(sde::CQueryTask::IsBaseMapMode());
  }
  void TearDown() override {
    delete q_;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }
  TaskRun Start(const std::function<void(CQueryMng&)>& setup) {
    q_->ReleaseCondition();
    q_->SetQueryAllLayers();
    q_->SetSearchObject(sde::EN_OBJ_POI);
    setup(*q_);
    Events().Clear();
    TaskRun run;
    run.task = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
    EXPECT_TRUE(Events().WaitFor([](const auto& e) {
      for (auto& ev : e)
        if (ev.first == 0 || ev.first == 3 || ev.first == 4) return true;
      return false;
    })) << "the task never ended";
    for (auto& ev : Events().Snapshot()) {
      if (ev.first == 1) run.results.push_back(reinterpret_cast<IQueryResultObject*>(ev.second));
      if (ev.first == 5) run.progress.push_back(ev.second);
      if ((ev.first == 0 || ev.first == 3 || ev.first == 4) && run.end == 99) run.end = ev.first;
    }
    return run;
  }
  /* The records of one set's data.p4, by key. */
  std::multiset<std::string> SetRecords(const std::string& folder, uint32_t cls) const {
    std::multiset<std::string> out;
    for (auto& s : dump_["files"]["map/" + folder + "/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"])
          if (p["class"].get<uint32_t>() == cls)
            out.insert(KeyOf(cls, p["name"].get<uint32_t>(), p["x"].get<int>(), p["y"].get<int>()));
    return out;
  }

  static std::string stage_;
  static std::string dumpFile_;
  json dump_;
  sde::CSDEControler* control_ = nullptr;
  CQueryMng* q_ = nullptr;
};

std::string BlockEngineTest::stage_;
std::string BlockEngineTest::dumpFile_;

TEST_F(BlockEngineTest, AClassNearAPointComesFromTheLoadedBlockOnly) {
  const json& sets = dump_["files"]["map/basemap/data.f1"]["sets"];
  ASSERT_GE(sets.size(), 1u);
  sde::CQueryDataMng* mng = q_->GetDataMng();
  const uint32_t province = static_cast<uint32_t>(mng->m_vecProvinceCodeN[0]);
  const int32_t owner = static_cast<int32_t>(mng->GetProvinceBlockWord(province));
  std::string folder;
  for (auto& s : sets)
    if (s["id"].get<int>() == owner) folder = s["folder"].get<std::string>();
  ASSERT_FALSE(folder.empty());
  // The commonest class of the province's set.
  std::map<uint32_t, int> freq;
  for (auto& s : dump_["files"]["map/" + folder + "/data.p4"]["sections"])
    for (auto& l : s["layers"])
      for (auto& p : l["pois"])
        if (p["class"].get<uint32_t>() < 253) ++freq[p["class"].get<uint32_t>()];
  ASSERT_FALSE(freq.empty());
  const uint32_t cls = std::max_element(freq.begin(), freq.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;

  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryLayer(static_cast<uint8_t>(cls));
    q.SetQueryAreaRange(province);
  });
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), SetRecords(folder, cls));
  EXPECT_TRUE(run.progress.empty()) << "no progress reports from this engine";
  EXPECT_EQ(mng->GetLoadedBlock(), owner);
  q_->StopQuery(run.task);
  EXPECT_EQ(mng->GetLoadedBlock(), -1) << "the stop releases the block";

  // Only a province whose block is present is listed.
  TaskRun provinces = Start([&](CQueryMng& q) { q.SetSearchObject(sde::EN_OBJ_PROVINCE); });
  ASSERT_EQ(provinces.results.size(), 1u);
  EXPECT_EQ(provinces.results[0]->GetObjId_Or_PoiICon(), static_cast<int32_t>(province));
  q_->StopQuery(provinces.task);
}

TEST_F(BlockEngineTest, ABlockThatCannotBeLoadedEndsTheTaskWithAFailure) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  const uint32_t province = static_cast<uint32_t>(mng->m_vecProvinceCodeN[0]);
  const int32_t owner = static_cast<int32_t>(mng->GetProvinceBlockWord(province));
  std::string folder;
  for (auto& s : dump_["files"]["map/basemap/data.f1"]["sets"])
    if (s["id"].get<int>() == owner) folder = s["folder"].get<std::string>();
  ASSERT_FALSE(folder.empty());
  // The set's POI table goes after the map is open: the block's load fails.
  fs::remove(device_.Host("SDMMC/Map/" + folder + "/data.p4"));
  mng->ReleaseBlock();
  q_->SetBlockId(-1);
  // A city list first: the task starts on the base map alone, and its
  // engine then fails to load the province's block.
  TaskRun run = Start([&](CQueryMng& q) {
    q.SetSearchObject(sde::EN_OBJ_CITY);
    q.AddBackSearchObject(sde::EN_OBJ_POI);
    q.SetQueryAllText();
    q.SetQueryAreaRange(province);
  });
  ASSERT_NE(run.task, nullptr);
  EXPECT_EQ(run.end, 4u) << "the failure is reported";
  EXPECT_TRUE(run.results.empty());
  q_->StopQuery(run.task);
}

}  // namespace

namespace {

/* Keys of two words: an area and a class list the class in the area; a
 * landmark and a class list the class nearest the landmark first; a
 * landmark that is not found leaves the whole key, which finds nothing. */
TEST_F(EnginesRoundTripTest, TwoWordKeysByTheKindOfEachWord) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  // The commonest class of a district, by a name the class table knows.
  std::map<std::pair<uint32_t, uint32_t>, int> freq;
  for (const auto& [id, r] : records_)
    if (r.cls < 253 && r.District()) ++freq[{r.District(), r.cls}];
  auto best = std::max_element(freq.begin(), freq.end(), [](auto& a, auto& b) { return a.second < b.second; });
  const uint32_t district = best->first.first, cls = best->first.second;
  const std::wstring className = mng->GetSmallClassNameByID(static_cast<uint8_t>(cls));
  const std::wstring areaName = mng->GetSubCityNameBySubCityID(district);
  sde::vector<unsigned char> codes;
  ASSERT_TRUE(mng->GetClassCodesByName(sde::CMString(className.c_str()), codes));
  const std::set<uint32_t> classCodes(codes.begin(), codes.end());
  ASSERT_TRUE(classCodes.count(cls));
  auto ofClass = [&](const Record& r) { return classCodes.count(r.cls) > 0; };
  const Record* inside = nullptr;
  for (const auto& [id, r] : records_)
    if (r.District() == district && r.cls == cls) inside = &r;

  TaskRun area = Start([&](CQueryMng& q) {
    q.SetQueryMatchText((areaName + L" " + className).c_str());
    Near(q, *inside);
  });
  EXPECT_EQ_KEYS(area.Keys(), Scan([&](const Record& r) { return ofClass(r) && r.District() == district; }));
  Stop(area);
  // The same key for a second POI object of the task: one key of two
  // words now (names holding both, in order), not the class list again.
  TaskRun twice = Start([&](CQueryMng& q) {
    q.AddBackSearchObject(sde::EN_OBJ_POI);
    q.SetQueryMatchText((areaName + L" " + className).c_str());
    Near(q, *inside);
  });
  EXPECT_EQ_KEYS(twice.Keys(), Scan([&](const Record& r) {
                   const size_t a = r.name.find(areaName);
                   const bool both = a != std::wstring::npos && r.name.find(className, a + areaName.size()) != std::wstring::npos;
                   return (ofClass(r) && r.District() == district) || (both && r.District() == district);
                 }));
  Stop(twice);

  // A landmark: a one-word name no road name holds every character of.
  const Record* landmark = nullptr;
  for (const auto& [id, r] : records_) {
    if (r.cls >= 253 || r.name.size() < 4 || r.name.find(L' ') != std::wstring::npos || ofClass(r)) continue;
    bool roadLike = false;
    for (const auto& entry : records_) {
      const Record& road = entry.second;  // captured below: no structured binding
      if (road.cls == sde::CPoiObject::CLASS_ROAD &&
          std::all_of(r.name.begin(), r.name.end(), [&](wchar_t c) { return road.name.find(c) != std::wstring::npos; }))
        roadLike = true;
    }
    if (!roadLike && !mng->GetSubCityCodeByName(sde::CMString(r.name.c_str())) &&
        !mng->GetCityCodeByName(sde::CMString(r.name.c_str())) &&
        !mng->GetProvinceCodeByName(sde::CMString(r.name.c_str()))) {
      landmark = &r;
      break;
    }
  }
  ASSERT_NE(landmark, nullptr);
  const sde::ST_GEO_PTXY at = {landmark->x, landmark->y};
  TaskRun near = Start([&](CQueryMng& q) {
    q.SetQueryMatchText((landmark->name + L" " + className).c_str());
    Near(q, *landmark);
  });
  EXPECT_EQ_KEYS(near.Keys(), Scan(ofClass));
  for (size_t i = 1; i < near.results.size(); ++i)
    ASSERT_LE(GroundMm(near.results[i - 1], at), GroundMm(near.results[i], at)) << "nearest the landmark first, at " << i;
  Stop(near);

  TaskRun none = Start([&](CQueryMng& q) {
    q.SetQueryMatchText((L"Qxqzv " + className).c_str());
    Near(q, *landmark);
  });
  EXPECT_EQ(none.end, 0u);
  EXPECT_TRUE(none.results.empty());
  Stop(none);
}

}  // namespace

namespace {

/* A keyless search along a route built here: a start way point on a road
 * of one breadth and a guidance node onto a road of another; the POIs of
 * exactly those two breadths. */
TEST_F(EnginesRoundTripTest, AlongARouteThePoisOfTheRoutesBreadths) {
  std::map<uint32_t, int> perSheet;
  for (const auto& [id, r] : records_) ++perSheet[r.sheet];
  ASSERT_GE(perSheet.size(), 3u);
  const uint32_t first = perSheet.begin()->first, second = std::next(perSheet.begin(), 2)->first;
  const Record* start = nullptr;
  for (const auto& [id, r] : records_)
    if (r.sheet == first && !start) start = &r;

  sde::CGIS_NetworkRoute route;
  sde::CGIS_NetworkPath* path = route.GetNetworkPath();
  ASSERT_NE(path, nullptr);
  sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
  sde::CGIS_WayPoint wp;
  sde::_tagOUID road;
  road.nValue = first | 7u << 17;
  wp.SetRutID(road);
  sde::CGIS_PathpointMark* mark = pool->AllocPathpointMark();
  mark->SetPathpointType(sde::EN_PATHPT_START);
  mark->SetWayPoint(&wp);
  mark->SetPathpointPosition(sde::ST_GEO_PTXY{start->x, start->y});
  sde::CGIS_PathpointNode* node = pool->AllocPathpointNode();
  node->Init();
  auto* ids = static_cast<sde::_tagOUID*>(pool->Alloc(sizeof(sde::_tagOUID)));
  ids->nValue = second | 3u << 17;
  node->SetRutId(ids, 1);
  sde::CGIS_Pathpoint* shape = pool->AllocPathpoint();
  shape->Init();
  auto** list = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(3 * sizeof(void*)));
  list[0] = mark;
  list[1] = node;
  list[2] = shape;
  path->SetPathPoint(list, 3);

  TaskRun run = Start([&](CQueryMng& q) {
    q.SetQueryAllText();
    q.SetQueryPoiAndRoad(true);  // road names come grouped per road: left out
    ASSERT_TRUE(q.SetQueryAboutLine(&route));
    Near(q, *start);
  });
  EXPECT_EQ(run.end, 3u);
  EXPECT_EQ_KEYS(run.Keys(), Scan([&](const Record& r) {
                   return (r.sheet == first || r.sheet == second) && r.cls != sde::CPoiObject::CLASS_ROAD;
                 }));
  Stop(run);
  q_->SetQueryAboutAnear();
}

}  // namespace

namespace {

/* The li-scale set (Liechtenstein with 100,000 synthetic POIs): long
 * collections to stop in the middle of. */
class ScaleSetTest : public searchtest::LiScaleSetTest {
 public:
  ScaleSetTest() : searchtest::LiScaleSetTest("corvane-engines-scale-") {}
};

/* The character and initials lookups on the large set against a scan of
 * every record's name and initials, for seeded keys taken from the
 * records; a listed record counts by its name, class and position. */
TEST_F(ScaleSetTest, CharacterAndInitialsLookupsEqualAScan) {
  sde::CQueryDataMng* mng = q_->GetDataMng();
  struct Rec {
    std::wstring name, folded;
    std::string initials, key;
  };
  std::vector<Rec> recs;
  ASSERT_TRUE(ForEachRecord(mng, [&](sde::CPoiObject& poi) {
    const wchar_t* name = poi.GetName();
    const char* letters = poi.GetPinyin();
    recs.push_back({name ? name : L"", sde::FoldText(name ? name : L""), letters ? letters : "", KeyOf(&poi)});
    return true;
  }));
  ASSERT_GT(recs.size(), 100000u);
  auto keysOf = [&](const sde::CPoiIdList* list) {
    std::multiset<std::string> out;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
      sde::CPoiObject poi;
      EXPECT_TRUE(poi.LoadPoiData(list->GetItems()[i], mng));
      out.insert(KeyOf(&poi));
    }
    return out;
  };
  sde::CQueryBlockReader reader(mng);
  std::mt19937 rng(47);
  for (int round = 0; round < 6; ++round) {
    // Letters only: a space is in no name's index and the lookup passes over it.
    auto letters3 = [](const std::wstring& n) {
      return n.size() >= 5 && std::all_of(n.begin() + 1, n.begin() + 4, [](wchar_t c) { return std::iswalpha(c); });
    };
    const Rec* r = &recs[rng() % recs.size()];
    while (!letters3(r->name) || r->initials.size() < 3) r = &recs[rng() % recs.size()];
    const std::wstring chars = r->name.substr(1, 3);
    const std::string letters = r->initials.substr(0, 2 + round % 2);
    SCOPED_TRACE(platform::WideToUtf8(chars) + " / " + letters);
    std::multiset<std::string> byChars, byInitials;
    // The lookup compares without case and accents.
    const std::wstring folded = sde::FoldText(chars.c_str());
    for (const Rec& x : recs) {
      bool all = true;
      for (wchar_t c : folded) all = all && x.folded.find(c) != std::wstring::npos;
      if (all) byChars.insert(x.key);
      if (x.initials.find(letters) != std::string::npos) byInitials.insert(x.key);
    }
    ASSERT_GT(byChars.size(), 1u);
    std::unique_ptr<sde::CPoiIdList> list(reader.GetCharIndexList(chars.c_str()));
    EXPECT_EQ_KEYS(keysOf(list.get()), byChars);
    std::unique_ptr<sde::CJpIndexList> state(reader.SearchInitials(
        std::wstring(letters.begin(), letters.end()).c_str(), 0, nullptr, nullptr, false));
    ASSERT_NE(state, nullptr);
    std::unique_ptr<sde::CPoiIdList> full(state->MakeFullMatchList());
    EXPECT_EQ_KEYS(keysOf(full.get()), byInitials);
  }
}

/* The li-scale set through the national engine, its dump read by the
 * Python oracle alone: a seeded table of searches whose first pages must
 * be the oracle's. */
class ScaleOracleTest : public CompiledSetTest {
 public:
  ScaleOracleTest() : CompiledSetTest("corvane-engines-scale-oracle-", compiledset::Set(Args()) + "/map", "", 0) {}
  static std::string Args() { return "--profile li-scale --input " + compiledset::Extract(); }
};

TEST_F(ScaleOracleTest, FirstPagesAgreeWithTheOracle) {
  const std::string dump = compiledset::Dump(Args());
  ASSERT_FALSE(dump.empty());
  ExpectDeliveredPagesAgreeWithTheOracle(dump, 45, 32);
}

/* A task stopped from this thread while it decodes the records of its
 * breadths: it decodes at most the record it had begun, reports nothing
 * after the stop and never reaches its end. */
TEST_F(ScaleSetTest, AStopInTheMiddleOfACollectionDecodesAtMostOneMoreRecord) {
  for (uint32_t moment : {1u, 500u, 5000u}) {
    SCOPED_TRACE(moment);
    q_->ReleaseCondition();
    q_->SetQueryAllLayers();
    q_->SetSearchObject(sde::EN_OBJ_POI);
    q_->SetQueryAllText();
    q_->SetAnearPt(sde::ST_GEO_PTXY{952100, 4714100});  // Vaduz
    Events().Clear();
    sde::CQueryTask* task = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
    ASSERT_NE(task, nullptr);
    auto ended = [] {
      for (auto& e : Events().Snapshot())
        if (e.first == 0 || e.first == 3 || e.first == 4) return true;
      return false;
    };
    while (task->GetDecodedRecords() < moment && !ended()) std::this_thread::yield();
    task->Stop();  // returns once the thread has ended
    const size_t events = Events().Snapshot().size();
    EXPECT_FALSE(ended()) << "the collection ended before the stop";
    EXPECT_GE(task->GetDecodedAtStop(), moment);
    EXPECT_LE(task->GetDecodedRecords() - task->GetDecodedAtStop(), 1u);
    EXPECT_LT(task->GetDecodedRecords(), 100000u);
    q_->StopQuery(task);
    EXPECT_EQ(Events().Snapshot().size(), events) << "reported after the stop";
  }
}

}  // namespace
