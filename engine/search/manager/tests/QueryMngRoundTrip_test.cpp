/*
 * QueryMngRoundTrip_test.cpp — the search manager on the sets the compiler
 * writes, against a scan of the compiler's dump or of the decoded records:
 * on Liechtenstein and the first-layout v23 set, the division predicates and
 * the area test over every pair of codes against a Python oracle of the rules
 * (divisions_oracle.py) and the district at every POI; on Liechtenstein and
 * li-scale, seeded sequences of letters typed and taken back in the
 * incremental initials search, with and without a class or an area, where
 * after every step the node's count and next letters are what a scan of every
 * record's initials gives ("the key occurs in the initials").
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/AdminDivision.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "sde/CSDEControler.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CPoiIdList.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"
#include "search/tests/LiScaleSetTest.h"
#include "search/tests/PoiRecordWalk.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sde::CQueryMng;

struct Record {
  uint32_t area;  // the phone area above the district code
  uint32_t sheet;
  unsigned cls;
  int x, y;
  std::string initials;
};
uint32_t District(const Record& r) { return r.area & 0x3FFFFFu; }

/* A compiled set opened by the search manager, with its POIs and the sheets
 * of its areas read from the compiler's dump. */
/* Whether a record's initials hold the key; the letters after each
 * occurrence go to next. */
bool HoldsInitials(const std::string& initials, const std::string& key, std::set<char>& next) {
  bool hit = false;
  for (size_t at = initials.find(key); at != std::string::npos; at = initials.find(key, at + 1)) {
    hit = true;
    if (at + key.size() < initials.size()) next.insert(initials[at + key.size()]);
  }
  return hit;
}

class CompiledSetTest : public platform::testing::DeviceRootTest {
 public:
  CompiledSetTest() : platform::testing::DeviceRootTest("corvane-query-mng-") {}
  void Open(const std::string& mapFolder, const std::string& dumpFile) {
    dumpFile_ = dumpFile;
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(mapFolder, device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    const json dump = json::parse(compiledset::ReadFile(dumpFile), nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const json& files = dump["files"];
    std::map<uint32_t, std::string> initials;
    for (auto& e : files["map/data.p2"]["initials"]) initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
    for (auto& s : files["map/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          Record r{p["area"].get<uint32_t>(), s["sheet"].get<uint32_t>(), p["class"].get<unsigned>(),
                   p["x"].get<int>(),         p["y"].get<int>(),          ""};
          const uint32_t letters = p["initials"].get<uint32_t>();
          if (letters != 0xFFFFFFFFu) r.initials = initials.at(letters);
          records_[p["id"].get<uint32_t>()] = r;
        }
    // The sheets of an area (data.c1): a district's own, a city's those of its districts.
    for (auto& a : files["map/data.c1"]["areas"])
      for (auto sheet : a[1]) {
        const uint32_t area = a[0].get<uint32_t>();
        sheets_[area].insert(sheet.get<uint32_t>());
        if (area % 100) sheets_[area / 100 * 100].insert(sheet.get<uint32_t>());
      }
    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    control_->SetMapPath("\\SDMMC\\Map", 1);
    q_ = new CQueryMng();
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  /* Closes the set, so that another can be opened in the same test. */
  void Close() {
    delete q_;
    q_ = nullptr;
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    fs::remove_all(device_.Host("SDMMC/Map"));
    records_.clear();
    sheets_.clear();
  }
  void TearDown() override {
    Close();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* An area keeps the records of the sheets it touches (those of the
   * district next door included). */
  bool InSheets(const Record& r, uint32_t area) const {
    auto it = sheets_.find(area);
    return it != sheets_.end() && it->second.count(r.sheet) != 0;
  }
  /* Count and next letters of a key over the records the filter keeps. */
  std::pair<int, std::string> Scan(const std::string& key,
                                   const std::function<bool(const Record&)>& keep) const {
    int count = 0;
    std::set<char> next;
    for (const auto& [id, r] : records_) {
      if (!keep(r)) continue;
      count += HoldsInitials(r.initials, key, next);
    }
    return {count, std::string(next.begin(), next.end())};
  }

  std::string dumpFile_;
  std::map<uint32_t, Record> records_;
  std::map<uint32_t, std::set<uint32_t>> sheets_;  // area code → its sheets
  sde::CSDEControler* control_ = nullptr;
  CQueryMng* q_ = nullptr;
};

/* The Liechtenstein set of the search index tests. */
/* Seeded steps on an initials node: a letter the node offers appended (in
 * lower case, as typed; the node upper-cases it) or, now and then, the last
 * one taken back; before each step the node's count and next letters equal
 * the scan's for the key so far. */
template <class ScanFn>
void StepInitials(CQueryMng& q, sde::IQueryResultObject* node, std::string key, int steps, std::mt19937& rng,
                  ScanFn scan) {
  for (int step = 0; step < steps; ++step) {
    const std::pair<int, std::string> want = scan(key);
    ASSERT_EQ(node->GetObjId_Or_PoiICon(), want.first) << key;
    const wchar_t* letters = node->GetName();
    ASSERT_EQ(std::wstring(letters ? letters : L""), std::wstring(want.second.begin(), want.second.end())) << key;
    if (key.size() > 2 && (rng() % 3 == 0 || want.second.empty())) {
      ASSERT_TRUE(q.JpIndexQueryBackspace(node)) << key;
      key.pop_back();
    } else if (!want.second.empty()) {
      const char letter = want.second[rng() % want.second.size()];
      ASSERT_TRUE(q.JpIndexQueryAppendChar(node, static_cast<wchar_t>(letter - 'A' + 'a'))) << key;
      key += letter;
    }
  }
}

class QueryMngRoundTripTest : public CompiledSetTest {
 public:
  void SetUp() override {
    CompiledSetTest::SetUp();
    const std::string stage = CORVANE_TEST_SEARCH_LI;
    Open(stage + "/out/map", stage + "/dump.json");
    ASSERT_GT(records_.size(), 600u);
  }
};

/* The division lookups on each set: Liechtenstein (second layout, one
 * province of Swiss-style codes) and v23 (first layout, three provinces, a
 * municipality among them). */
struct DivisionSet {
  const char* name;
  size_t pois;  // at least this many POIs have an area code
  bool firstLayout;
  std::function<void(CQueryMng&)> named;  // the named codes of the set
};
class QueryMngDivisionsTest : public CompiledSetTest {
 public:
  static const std::vector<DivisionSet>& Sets();
  void OpenSet(const DivisionSet& set) {
    if (std::string(set.name) == "li") {
      const std::string stage = CORVANE_TEST_SEARCH_LI;
      Open(stage + "/out/map", stage + "/dump.json");
    } else {
      // The compiler writes the Chinese sets only to a "-synthetic" folder.
      const std::string made = platform::testing::CompiledMapSet("--profile v23", "v23-synthetic");
      const std::string dump = compiledset::Dump("--profile v23");
      ASSERT_FALSE(made.empty() || dump.empty());
      Open(made + "/map", dump);
    }
  }
};

TEST_F(QueryMngDivisionsTest, DivisionsAgreeWithTheOracle) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  for (const DivisionSet& set : Sets()) {
    SCOPED_TRACE(set.name);
    ASSERT_NO_FATAL_FAILURE(OpenSet(set));
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(std::string("/usr/bin/python3 ") + CORVANE_SOURCE_DIR +
                                                   "/engine/search/manager/tests/divisions_oracle.py " +
                                                   (set.firstLayout ? "--first-layout " : "") + dumpFile_,
                                               &out))
        << out;
    std::istringstream lines(out);
    std::string kind;
    int pairs = 0;
    while (lines >> kind) {
      uint32_t code = 0;
      lines >> code;
      if (kind == "up") {
        uint32_t up = 0;
        lines >> up;
        EXPECT_EQ(q_->GetUpCityIDBySubCityId(code), up) << code;
      } else if (kind == "is") {
        int p, s, a, z;
        lines >> p >> s >> a >> z;
        EXPECT_EQ(q_->IsProvince(code), p != 0) << code;
        EXPECT_EQ(q_->IsSubCity(code), s != 0) << code;
        EXPECT_EQ(q_->IsAreaCity(code), a != 0) << code;
        EXPECT_EQ(q_->IsZhixiaCity(code), z != 0) << code;
      } else {
        uint32_t area = 0;
        int in = 0;
        lines >> area >> in;
        EXPECT_EQ(q_->AreaRangeContains(code, area), in != 0) << code << " in " << area;
        ++pairs;
      }
    }
    EXPECT_GT(pairs, 30);

    // Codes by name, in the tables of the set's layout.
    set.named(*q_);
    EXPECT_EQ(q_->GetProvNameByProvID(0xFFFFFFFFu), nullptr);
    Close();
  }
}

TEST_F(QueryMngDivisionsTest, TheDistrictAtEveryPoi) {
  for (const DivisionSet& set : Sets()) {
    SCOPED_TRACE(set.name);
    ASSERT_NO_FATAL_FAILURE(OpenSet(set));
    int checked = 0;
    for (const auto& [id, r] : records_) {
      if (!r.area) continue;
      EXPECT_EQ(q_->GetSubCityIdByPt(sde::ST_GEO_PTXY{r.x, r.y}), r.area & 0x3FFFFFu) << id;
      ++checked;
    }
    EXPECT_GE(static_cast<size_t>(checked), set.pois);
    Close();
  }
}

const std::vector<DivisionSet>& QueryMngDivisionsTest::Sets() {
  static const std::vector<DivisionSet> sets{
      DivisionSet{"li", 600, false,
                  [](CQueryMng& q) {
                    EXPECT_EQ(q.GetDataVersion(), 1);
                    EXPECT_TRUE(q.IsAreaCity(900100u));
                    EXPECT_FALSE(q.IsSubCity(900100u));
                    EXPECT_EQ(q.GetUpCityIDBySubCityId(900201u), 900200u);
                    EXPECT_STREQ(q.GetAreaCityNameByAreaCityID(900100u), L"Wahlkreis Oberland");
                    EXPECT_STREQ(q.GetSubCityNameBySubCityID(900201u), L"Eschen");
                  }},
      // The first layout names its divisions by ids (a province's
      // two digits, a city's four) and its sub-cities by code; the
      // code tables stay empty, so a code finds no province or city.
      DivisionSet{"v23", 90, true, [](CQueryMng& q) {
                    EXPECT_EQ(q.GetDataVersion(), 0);
                    EXPECT_STREQ(q.GetProvNameByProvID(uint8_t(32)), L"江苏省");
                    EXPECT_STREQ(q.GetAreaCityNameByAreaCityID(uint16_t(3201)), L"南京市");
                    EXPECT_STREQ(q.GetSubCityNameBySubCityID(320106u), L"鼓楼区");
                    EXPECT_STREQ(q.GetSubCityNameBySubCityID(440305u), L"南山区");
                    EXPECT_EQ(q.GetProvNameByProvID(320000u), nullptr);
                    EXPECT_FALSE(q.IsAreaCity(320100u));
                  }}};
  return sets;
}

TEST_F(QueryMngRoundTripTest, TypedAndTakenBackInitialsMatchAScan) {
  const Record* sample = &records_.begin()->second;
  // A POI class: the street records' pseudo-classes 253-255 are the search
  // engines' to filter.
  for (const auto& [id, r] : records_)
    if (r.initials.size() >= 4 && r.cls < 253 && District(r) % 100 != 0) sample = &r;

  const struct {
    const char* legend;
    std::function<void(CQueryMng&)> filter;
    std::function<bool(const Record&)> keep;
  } cases[] = {
      {"POIs: roads, crossings and house numbers left out",
       [](CQueryMng& m) { m.SetSearchObject(sde::EN_OBJ_POI); }, [](const Record& r) { return r.cls < 253; }},
      {"one class", [&](CQueryMng& m) { m.SetQueryLayer(static_cast<uint8_t>(sample->cls)); },
       [&](const Record& r) { return r.cls == sample->cls; }},
      {"POIs of one district",
       [&](CQueryMng& m) {
         m.SetSearchObject(sde::EN_OBJ_POI);
         m.SetQueryAreaRange(District(*sample));
       },
       [&](const Record& r) { return r.cls < 253 && InSheets(r, District(*sample)); }},
      {"POIs of one city",
       [&](CQueryMng& m) {
         m.SetSearchObject(sde::EN_OBJ_POI);
         m.SetQueryAreaRange(District(*sample) / 100 * 100);
       },
       [&](const Record& r) { return r.cls < 253 && InSheets(r, District(*sample) / 100 * 100); }},
      {"one class in one district",
       [&](CQueryMng& m) {
         m.SetQueryLayer(static_cast<uint8_t>(sample->cls));
         m.SetQueryAreaRange(District(*sample));
       },
       [&](const Record& r) { return r.cls == sample->cls && InSheets(r, District(*sample)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Keys from the records the filter keeps, so that the filtered node is never empty.
    std::vector<std::string> kept;
    for (const auto& [id, r] : records_)
      if (r.initials.size() >= 4 && c.keep(r)) kept.push_back(r.initials);
    ASSERT_FALSE(kept.empty());
    // One letter counts the records whose initials start with it (that
    // letter alone included); the letters offered follow any of its
    // occurrences, as a second letter searches the pair anywhere.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      q_->ResetQuery();
      q_->SetQueryAllLayers();
      c.filter(*q_);
      const std::wstring typed(1, static_cast<wchar_t>(letter - 'A' + 'a'));
      sde::IQueryResultObject* node = nullptr;
      ASSERT_TRUE(q_->JpIndexReQuery(typed.c_str(), node)) << letter;
      int count = 0;
      for (const auto& [id, r] : records_) count += c.keep(r) && !r.initials.empty() && r.initials[0] == letter;
      EXPECT_EQ(node->GetObjId_Or_PoiICon(), count) << letter;
      const std::string next = Scan(std::string(1, letter), c.keep).second;
      EXPECT_EQ(std::wstring(node->GetName()), std::wstring(next.begin(), next.end())) << letter;
      EXPECT_TRUE(q_->JpIndexRelease(node));
    }
    std::mt19937 rng(46);
    for (int round = 0; round < 6; ++round) {
      q_->ResetQuery();
      q_->SetQueryAllLayers();
      c.filter(*q_);
      std::string key = kept[rng() % kept.size()].substr(0, 2);
      sde::IQueryResultObject* node = nullptr;
      const auto first = Scan(key, c.keep);
      if (!q_->JpIndexReQuery(std::wstring(key.begin(), key.end()).c_str(), node)) {
        EXPECT_EQ(first.first, 0) << key;
        continue;
      }
      StepInitials(*q_, node, key, 12, rng, [&](const std::string& k) { return Scan(k, c.keep); });
      EXPECT_TRUE(q_->JpIndexRelease(node));
    }
  }
}

TEST_F(QueryMngRoundTripTest, ResultsBuiltBeforeTheMapChangedLoadNothingAfter) {
  std::vector<uint32_t> ids;
  for (const auto& [id, r] : records_)
    if (!r.initials.empty() && ids.size() < 3) ids.push_back(id);
  ASSERT_EQ(ids.size(), 3u);
  // One result has its name and initials loaded before the change; the
  // others would load them after.
  std::vector<std::unique_ptr<sde::CPoiObject>> results;
  for (uint32_t id : ids) {
    results.push_back(std::make_unique<sde::CPoiObject>());
    ASSERT_TRUE(results.back()->LoadPoiData(id, q_->GetDataMng())) << id;
  }
  ASSERT_NE(results[0]->GetName(), nullptr);
  const std::wstring name = results[0]->GetName();
  ASSERT_NE(results[0]->GetPinyin(), nullptr);
  const std::string pinyin = results[0]->GetPinyin();
  const sde::EN_SearchObject kind = results[1]->GetObjectType();
  const int32_t icon = results[1]->GetObjId_Or_PoiICon();

  const struct {
    const char* legend;
    std::function<void()> change;
  } cases[] = {
      {"map stopped", [&] { q_->StopUseMap(); }},
      {"map started again", [&] { q_->StartUseMap(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    c.change();
    EXPECT_EQ(std::wstring(results[0]->GetName()), name) << "what was loaded stays";
    EXPECT_EQ(std::string(results[0]->GetPinyin()), pinyin);
    for (size_t i = 1; i < results.size(); ++i) {
      EXPECT_EQ(results[i]->GetName(), nullptr) << ids[i];
      EXPECT_EQ(results[i]->GetPinyin(), nullptr) << ids[i];
      EXPECT_FALSE(results[i]->SetNameMatchVecByJianPin("A")) << ids[i];
      EXPECT_FALSE(results[i]->SetNameMatchVec(0, 1, 0)) << ids[i];
    }
    EXPECT_EQ(results[1]->GetObjectType(), kind) << "the decoded fields stay";
    EXPECT_EQ(results[1]->GetObjId_Or_PoiICon(), icon);
  }
  // Loaded again from the reopened data, the record is named as before.
  sde::CPoiObject again;
  ASSERT_TRUE(again.LoadPoiData(ids[0], q_->GetDataMng()));
  ASSERT_NE(again.GetName(), nullptr);
  EXPECT_EQ(std::wstring(again.GetName()), name);
}

/* li-scale (Liechtenstein with 100,000 synthetic POIs): its records are
 * decoded once through the record table, class range by class range, and the
 * scan runs over them; no dump of so large a set is parsed. */
class ScaleInitialsTest : public searchtest::LiScaleSetTest {
 public:
  ScaleInitialsTest() : searchtest::LiScaleSetTest("corvane-query-mng-scale-") {}
  struct Rec {
    unsigned cls;
    uint32_t sheet;  // the position of its sheet in the sheet directory, as the record gives it
    uint32_t district;
    std::string initials;
  };
  /* Every record of every class that has records. */
  void Decode() {
    ASSERT_TRUE(ForEachRecord(q_->GetDataMng(), [&](sde::CPoiObject& poi) {
      const char* letters = poi.GetPinyin();
      recs_.push_back({poi.GetClassCode(), poi.GetDirPos(), poi.GetAreaField() & 0x3FFFFFu, letters ? letters : ""});
      return true;
    }));
  }
  std::pair<int, std::string> Scan(const std::string& key,
                                   const std::function<bool(const Rec&)>& keep) const {
    int count = 0;
    std::set<char> next;
    for (const Rec& r : recs_) {
      if (!keep(r)) continue;
      count += HoldsInitials(r.initials, key, next);
    }
    return {count, std::string(next.begin(), next.end())};
  }
  std::vector<Rec> recs_;
};

TEST_F(ScaleInitialsTest, TypedAndTakenBackInitialsMatchAScan) {
  ASSERT_NO_FATAL_FAILURE(Decode());
  ASSERT_GT(recs_.size(), 100000u);
  // A district and a class of the synthetic POIs: the district with the most
  // records of the most common class.
  std::map<std::pair<unsigned, uint32_t>, int> often;
  for (const Rec& r : recs_)
    if (r.cls < 253 && r.district % 100 != 0 && r.initials.size() >= 4) ++often[{r.cls, r.district}];
  ASSERT_FALSE(often.empty());
  const auto most = std::max_element(often.begin(), often.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const unsigned cls = most->first.first;
  const uint32_t district = most->first.second;
  // The district's sheets as the area dictionary has them (checked against
  // the compiler's dump by the data manager's tests), by their directory
  // positions: the index keeps the records filed under those sheets, found
  // by file offset, and the scan takes the sheet each record names.
  std::set<uint32_t> sheets;
  {
    sde::CQueryBlockReader reader(q_->GetDataMng());
    sde::set<unsigned long> blocks;
    ASSERT_TRUE(reader.CollectAreaBlocks(district, blocks));
    for (unsigned long b : blocks) {
      unsigned short pos = 0;
      ASSERT_TRUE(q_->GetDataMng()->m_mapBreadthIndex.Lookup(b, pos)) << b;
      sheets.insert(pos);
    }
    ASSERT_FALSE(sheets.empty());
  }
  auto inDistrict = [&](const Rec& r) { return sheets.count(r.sheet) != 0; };
  ASSERT_TRUE(std::any_of(recs_.begin(), recs_.end(), [&](const Rec& r) { return !inDistrict(r); }))
      << "the district's filter leaves out no record";

  const struct {
    const char* legend;
    std::function<void(CQueryMng&)> filter;
    std::function<bool(const Rec&)> keep;
  } cases[] = {
      {"no filter", [](CQueryMng&) {}, [](const Rec&) { return true; }},
      {"POIs of one class", [&](CQueryMng& m) { m.SetQueryLayer(static_cast<uint8_t>(cls)); },
       [&](const Rec& r) { return r.cls == cls; }},
      {"POIs of one district",
       [&](CQueryMng& m) {
         m.SetSearchObject(sde::EN_OBJ_POI);
         m.SetQueryAreaRange(district);
       },
       [&](const Rec& r) { return r.cls < 253 && inDistrict(r); }},
      {"one class in one district",
       [&](CQueryMng& m) {
         m.SetQueryLayer(static_cast<uint8_t>(cls));
         m.SetQueryAreaRange(district);
       },
       [&](const Rec& r) { return r.cls == cls && inDistrict(r); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<const std::string*> kept;
    for (const Rec& r : recs_)
      if (r.initials.size() >= 4 && c.keep(r)) kept.push_back(&r.initials);
    ASSERT_FALSE(kept.empty());
    std::mt19937 rng(149);
    for (int round = 0; round < 2; ++round) {
      q_->ResetQuery();
      q_->SetQueryAllLayers();
      c.filter(*q_);
      std::string key = kept[rng() % kept.size()]->substr(0, 2);
      sde::IQueryResultObject* node = nullptr;
      ASSERT_TRUE(q_->JpIndexReQuery(std::wstring(key.begin(), key.end()).c_str(), node)) << key;
      StepInitials(*q_, node, key, 8, rng, [&](const std::string& k) { return Scan(k, c.keep); });
      EXPECT_TRUE(q_->JpIndexRelease(node));
    }
  }
}

}  // namespace
