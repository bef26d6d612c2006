/*
 * CQueryProxy_test.cpp — the search proxy against the real search manager
 * on the Liechtenstein set the compiler writes (and, for names and
 * initials, on the Chinese fixture set): searches by name, initials,
 * class, town, road, crossing and address give, in one page, what a scan
 * of the compiler's dump gives, nearest first; the conditions each query
 * sets; the current proxy and its stack; each proxy stopping only its own
 * task; the initials index; road points; and appends on the search thread
 * against reads and releases on this thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CQueryProxy.h"
#include "CMainGroup.h"
#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/Cp936.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "search/GroundDistance.h"
#include "search/SearchText.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"
#include "search/results/CRoadObjects.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sde::CQueryMng;
using sde::IQueryResultObject;

// One record of the dump's data.p4 section, the expected side of the comparisons. `children` holds
// ids to be looked up in `records_`, where a child may be absent. `name` and `initials` are
// resolved from offsets in SetUp and stay empty when the dump has no entry for the offset.
struct Record {
  uint32_t id = 0, area = 0, cls = 0, nameOff = 0;
  int x = 0, y = 0;
  std::vector<uint32_t> children;
  std::wstring name;
  std::string initials;
  // The bound also keeps a POI's class within a byte, which the casts to uint8_t in the class
  // searches rely on. Road-name records, class 40000, fall outside it.
  bool IsPoi() const { return cls < 253; }
};

// Identifies a record by class, name offset and position, values that both the dump and an engine
// result can give. Class 12, name offset 340 at (100, 200) gives "12:340:100:200". The record id
// is not part of it, so two records can share a key, which is why the callers collect keys in
// multisets.
std::string KeyOf(uint32_t cls, uint32_t nameOff, int x, int y) {
  return std::to_string(cls) + ":" + std::to_string(nameOff) + ":" + std::to_string(x) + ":" + std::to_string(y);
}
std::string KeyOf(const Record& r) { return KeyOf(r.cls, r.nameOff, r.x, r.y); }
// A null result, or one that is no CPoiObject, becomes "?". No dump record has that key, so the
// comparison fails with a readable difference instead of crashing here.
std::string KeyOf(IQueryResultObject* result) {
  auto* poi = dynamic_cast<sde::CPoiObject*>(result);
  return poi ? KeyOf(poi->GetClassCode(), poi->GetNameOff(), poi->GetGeoPtXy().x, poi->GetGeoPtXy().y) : "?";
}

/* The ground distance that orders results, in millimetres. */
int64_t GroundMm(sde::ST_GEO_PTXY a, sde::ST_GEO_PTXY b) { return std::llround(sde::GroundMetres(a, b) * 1000.0); }

/* Each key once (a keyed search lists a record once) and a road once (its
 * road-name records, class 40000, are one result: "40000:name"). */
std::multiset<std::string> Once(const std::multiset<std::string>& keys) {
  std::set<std::string> once;
  // The search for the second colon starts at 6, just past "40000:", so "40000:340:100:200" is cut
  // to "40000:340" and all segments of that road fall together. Keys of other classes keep their
  // position, so equal names at different places stay apart.
  for (const std::string& k : keys)
    once.insert(k.compare(0, 6, "40000:") == 0 ? k.substr(0, k.find(':', 6)) : k);
  return std::multiset<std::string>(once.begin(), once.end());
}

/* What the screen's callback saw, for this thread to wait on. */
struct Statuses {
  // Guards `seen`, which the callback fills while the test thread reads or clears it.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> seen;
  // Must run before a query is started. A status left from the previous search would otherwise
  // satisfy the next wait at once.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    seen.clear();
  }
  // Returns a copy, so the caller can compare it without holding the lock while more statuses
  // arrive.
  std::vector<uint32_t> Snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  /* Until `done` holds for the statuses seen (two minutes at most: the
   * limit only ends a search that hangs, and a search under the sanitizers
   * on a loaded machine can take tens of seconds). */
  bool WaitFor(const std::function<bool(const std::vector<uint32_t>&)>& done) {
    // The predicate is tested under the lock before the first sleep, so a status that arrived
    // before the call is not missed. `done` runs with the lock held and must not call Clear or
    // Snapshot, because the mutex is not recursive. False means the time ran out.
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(120), [&] { return done(seen); });
  }
  // Enough for a paged search, which may pause after its first page without having ended.
  bool WaitForAny() {
    return WaitFor([](const std::vector<uint32_t>& s) { return !s.empty(); });
  }
  /* Until the search has ended (status 0 or 2). */
  bool WaitForEnd() {
    // Only the last status counts: {1, 1} keeps waiting, {1, 1, 2} is an end with results, and {0}
    // is an end with nothing found.
    return WaitFor([](const std::vector<uint32_t>& s) { return !s.empty() && s.back() != 1; });
  }
} g_statuses;

// The callback has no argument that could carry a test's own data, so it records into the global
// `g_statuses`. The status is stored before the waiters are woken, since they test the stored list
// again.
void OnStatus(uint32_t zero, uint32_t status) {
  EXPECT_EQ(zero, 0u);
  std::lock_guard<std::mutex> hold(g_statuses.lock);
  g_statuses.seen.push_back(status);
  g_statuses.changed.notify_all();
}

// Fixture that loads one compiled map set twice: into the engine, through a copy under the device
// root, and into `records_`, `bigClasses_` and `towns_`, read from the compiler's dump. Tests run
// a search on the first and scan the second for the expected answer. The two virtual functions
// choose the set. They are called from SetUp and not from the constructor, so an override in a
// derived fixture takes effect.
class QueryProxyTest : public platform::testing::DeviceRootTest {
 public:
  QueryProxyTest() : platform::testing::DeviceRootTest("corvane-query-proxy-") {}
  /* The compiled set's map folder and the compiler's dump of it. */
  virtual std::string MapFolder() { return std::string(CORVANE_TEST_SEARCH_LI) + "/out/map"; }
  virtual std::string DumpFile() { return std::string(CORVANE_TEST_SEARCH_LI) + "/dump.json"; }
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(MapFolder(), device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    // With exceptions turned off, a malformed dump yields a discarded value, and the next line
    // turns that into a test failure.
    const json dump = json::parse(compiledset::ReadFile(DumpFile()), nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const json& files = dump["files"];
    // Text tables of data.p2 by offset. They are filled before the records are read, because the
    // records carry offsets and not text.
    std::map<uint32_t, std::wstring> names;
    std::map<uint32_t, std::string> initials;
    for (auto& e : files["map/data.p2"]["entries"])
      names[e[0].get<uint32_t>()] = platform::Utf8ToWide(e[1].get<std::string>());
    for (auto& e : files["map/data.p2"]["initials"]) initials[e[0].get<uint32_t>()] = e[1].get<std::string>();
    for (auto& s : files["map/data.p4"]["sections"])
      for (auto& l : s["layers"])
        for (auto& p : l["pois"]) {
          Record r;
          r.id = p["id"].get<uint32_t>();
          r.area = p["area"].get<uint32_t>();
          r.cls = p["class"].get<uint32_t>();
          r.nameOff = p["name"].get<uint32_t>();
          r.x = p["x"].get<int>();
          r.y = p["y"].get<int>();
          r.children = p["children"].get<std::vector<uint32_t>>();
          // The count test keeps operator[] from inserting an empty entry for an unknown offset.
          if (names.count(r.nameOff)) r.name = names[r.nameOff];
          const uint32_t letters = p["initials"].get<uint32_t>();
          if (initials.count(letters)) r.initials = initials[letters];
          // Keyed by id, so a record listed in more than one layer or section is kept once, in its
          // last form.
          records_[r.id] = r;
        }
    // A dump that parses but holds next to nothing would leave too little to compare against, so
    // the fixture stops here.
    ASSERT_GT(records_.size(), 400u);
    // Each entry of `subs` is an array whose first element is the class code. The set collects
    // those codes under the code of their big class.
    for (auto& big : files["map/data.s1"]["classes"])
      for (auto& sub : big["subs"]) bigClasses_[big["code"].get<uint32_t>()].insert(sub[0].get<uint32_t>());
    // Towns are named "province- city" and "province- city- county", the
    // province cut to two characters when longer than four.
    for (auto& prov : files["map/data.s1"]["provinces"]) {
      std::wstring province = platform::Utf8ToWide(prov["name"].get<std::string>());
      if (province.size() > 4) province.resize(2);
      for (auto& city : prov["cities"]) {
        const std::wstring cityName = province + L"- " + platform::Utf8ToWide(city["name"].get<std::string>());
        // The city is a town of its own beside its counties, so a city with three subs adds four
        // names.
        towns_.insert(cityName);
        for (auto& sub : city["subs"]) towns_.insert(cityName + L"- " + platform::Utf8ToWide(sub[1].get<std::string>()));
      }
    }
    ASSERT_GT(towns_.size(), 5u);

    control_ = sde::CSDEControler::GetSDEControl();
    sde::EnSysErrorCode error = sde::EN_ERR_MEMORY;
    ASSERT_EQ(control_->InitSDE("\\cfg", error), 1);
    // The map path is set before the query tool is asked for, because the engine has no search
    // manager without map data.
    control_->SetMapPath("\\SDMMC\\Map", 1);
    mng_ = static_cast<CQueryMng*>(control_->GetSysTool(sde::EN_TOOL_QUERY));
    ASSERT_NE(mng_, nullptr);
    g_statuses.Clear();
  }
  void TearDown() override {
    // A proxy that outlives its test would stay current for the next one, and its release would
    // reach a manager that UninitSDE has taken down.
    EXPECT_EQ(CQueryProxy::GetCurInstance(), nullptr) << "a test left a proxy behind";
    // The engine goes down before the device root, which holds the map folder it was pointed at.
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
    platform::testing::DeviceRootTest::TearDown();
  }

  /* Starts a query and waits for its end. */
  void Run(const std::function<void()>& start) {
    // Cleared before `start`, since the search runs on another thread and may report before
    // `start` returns. The assertion below leaves only this function, so the calling test goes on
    // after a timeout with the failure recorded.
    g_statuses.Clear();
    start();
    ASSERT_TRUE(g_statuses.WaitForEnd()) << "the search never ended";
  }
  // The pointers are borrowed: nothing here frees them, and callers must be done with them before
  // the query that owns them is released.
  static std::vector<IQueryResultObject*> Results(CQueryProxy& proxy) {
    std::vector<IQueryResultObject*> out;
    for (int i = 0; i < proxy.GetQueryResultCnt(); ++i) out.push_back(proxy.GetQueryResultFromIdx(i));
    return out;
  }
  /* Record keys of the results; a road stands for its road records. */
  static std::multiset<std::string> Keys(const std::vector<IQueryResultObject*>& results) {
    std::multiset<std::string> out;
    for (IQueryResultObject* r : results) {
      // A road result groups several records while the scan of the dump lists them one by one, so
      // the group is opened up to make both sides comparable.
      if (auto* road = dynamic_cast<sde::CRoadGroupObject*>(r))
        for (size_t i = 0; i < road->GetMemberCount(); ++i) out.insert(KeyOf(road->GetMember(i)));
      else
        out.insert(KeyOf(r));
    }
    return out;
  }
  // Builds the expected keys by testing `keep` on every dump record, independent of the engine's
  // own indexes.
  std::multiset<std::string> Scan(const std::function<bool(const Record&)>& keep) const {
    std::multiset<std::string> out;
    for (const auto& [id, r] : records_)
      if (keep(r)) out.insert(KeyOf(r));
    return out;
  }
  /* Every n-th of a set, at most `most`. */
  template <typename T>
  static std::vector<T> Spread(const std::set<T>& all, size_t most) {
    // `most` must not be 0, since it divides. With 20 values and `most` 6 the step is 3, so
    // positions 0, 3, 6, 9, 12 and 15 are taken and 18 is cut off by the limit. With 4 values the
    // division gives 0, the step is raised to 1, and all four are taken.
    std::vector<T> out;
    const size_t step = std::max<size_t>(1, all.size() / most);
    size_t i = 0;
    for (const T& v : all)
      if (i++ % step == 0 && out.size() < most) out.push_back(v);
    return out;
  }
  /* Count of records whose initials hold the key, and the letters that follow it. */
  std::pair<int, std::wstring> ScanInitials(const std::string& key,
                                            const std::function<bool(const Record&)>& keep) const {
    int count = 0;
    // A set, so the following letters come out once each and in ascending order, the form the
    // index is expected to write.
    std::set<char> next;
    for (const auto& [id, r] : records_) {
      if (!keep(r)) continue;
      bool hit = false;
      // Moving on by one position finds overlapping matches too. The key AA in AAAB matches at 0
      // and 1, which gives the following letters A and B.
      for (size_t at = r.initials.find(key); at != std::string::npos; at = r.initials.find(key, at + 1)) {
        hit = true;
        // A key at the very end of the initials has no following letter, yet the record still
        // counts.
        if (at + key.size() < r.initials.size()) next.insert(r.initials[at + key.size()]);
      }
      // Adds one per record, however often the key occurs in it.
      count += hit;
    }
    return {count, std::wstring(next.begin(), next.end())};
  }

  // Ordered by id, so tests that take the first record, or one a third of the way in, get the same
  // record on each run.
  std::map<uint32_t, Record> records_;
  std::map<uint32_t, std::set<uint32_t>> bigClasses_;
  std::set<std::wstring> towns_;
  sde::CSDEControler* control_ = nullptr;
  // Borrowed from the engine's controller; the tests do not delete it.
  CQueryMng* mng_ = nullptr;

  void CheckPoiSearches();
  void CheckInitialsIndex();
};

/* The Chinese fixture set: Chinese names, pinyin initials, a municipality. */
class QueryProxyChineseTest : public QueryProxyTest {
 public:
  std::string MapFolder() override { return std::string(CORVANE_TEST_ZH) + "/zh-fixture-synthetic/map"; }
  std::string DumpFile() override { return compiledset::Dump("--profile zh-fixture"); }
};

// Samples search keys from the dump, pairs each with a query and with the rule that selects the
// same records, and runs them one after another through one proxy, each from a different near
// point. A result must match the scan as a set and then be in order of distance.
void QueryProxyTest::CheckPoiSearches() {
  std::set<std::wstring> names;
  std::set<std::string> initials;
  std::set<uint32_t> classes;
  for (const auto& [id, r] : records_) {
    if (!r.IsPoi()) continue;
    // Names with a space are left out, so each key is a single word and `keep` can test for it as
    // a plain substring.
    if (!r.name.empty() && r.name.find(L' ') == std::wstring::npos) names.insert(r.name);
    if (r.initials.size() >= 2) initials.insert(r.initials.substr(0, 2));
    classes.insert(r.cls);
  }
  // `start` and `keep` must express the same condition, one to the engine and one to the dump.
  // They capture by value, because they run after the loops that made them. The legend is more
  // than a label: the order check recognises name searches by its "name " prefix and reads the key
  // from the rest.
  struct Case {
    std::string legend;
    std::function<void(CQueryProxy&)> start;
    std::function<bool(const Record&)> keep;
  };
  std::vector<Case> cases;
  // Names compared without case and accents.
  for (const std::wstring& name : Spread(names, 6))
    cases.push_back({"name " + platform::WideToUtf8(name),
                     [name](CQueryProxy& p) { p.QueryForAllPOI(OnStatus, name.c_str(), 1000); },
                     [name](const Record& r) {
                       return sde::FoldText(r.name.c_str()).find(sde::FoldText(name.c_str())) != std::wstring::npos;
                     }});
  for (const std::string& key : Spread(initials, 6)) {
    // Widens letter by letter, which is right for initials because they are plain ASCII letters.
    const std::wstring letters(key.begin(), key.end());
    cases.push_back({"initials " + key,
                     [letters](CQueryProxy& p) { p.QueryForQuickSpell(OnStatus, letters.c_str(), nullptr, 0, 1000); },
                     // The POIs alone, as the quick-spell count counts them.
                     [key](const Record& r) { return r.IsPoi() && r.initials.find(key) != std::string::npos; }});
  }
  for (uint32_t cls : Spread(classes, 4))
    cases.push_back({"class " + std::to_string(cls),
                     [cls](CQueryProxy& p) { p.QueryForPOI(OnStatus, static_cast<uint8_t>(cls), L"", 1000); },
                     [cls](const Record& r) { return r.cls == cls; }});
  for (const auto& [big, subs] : bigClasses_) {
    // The samples above give at most 6 + 6 + 4 = 16 cases. From 16, three big classes are added
    // before the size reaches 19 and the loop stops; smaller samples leave room for more.
    if (cases.size() > 18) break;
    // Copies for the lambdas to own: a structured binding cannot be captured before C++20, and
    // `keep` needs the whole set later.
    const std::set<uint32_t> members = subs;
    const uint8_t id = static_cast<uint8_t>(big);
    cases.push_back({"big class " + std::to_string(big),
                     [id](CQueryProxy& p) { p.QueryForPOIFromBigClass(OnStatus, id, nullptr, 1000); },
                     [members](const Record& r) { return r.IsPoi() && members.count(r.cls) != 0; }});
  }

  // A fixed seed, so a failing near point comes up again in the next run.
  std::mt19937 rng(87);
  // One proxy for all the cases, so each also shows that ReleaseQuery leaves the proxy ready for
  // another search.
  CQueryProxy proxy;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto want = Scan(c.keep);
    // An empty expectation would match a search that finds nothing and prove little.
    ASSERT_FALSE(want.empty());
    // Every query above asks for pages of 1000. Below that the search runs to its end without a
    // ContinueQuery, which Run depends on.
    ASSERT_LT(want.size(), 1000u) << "one page";
    auto pick = records_.begin();
    std::advance(pick, rng() % records_.size());
    const sde::ST_GEO_PTXY near = {pick->second.x, pick->second.y};
    // Set before the query starts, because the results are ordered by distance from this point.
    CQueryProxy::SetQueryNearPt(near);
    ASSERT_EQ(CQueryProxy::GetQueryNearPt().x, near.x);
    Run([&] { c.start(proxy); });
    const auto seen = g_statuses.Snapshot();
    // Status 2 ends a search that found something, while 0 would mean that nothing was found. A
    // second 2 would mean that the end was reported twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2u), 1) << "ended once, after results";
    const auto results = Results(proxy);
    // Both sides are reduced, since the dump can hold several records with one key and a road
    // comes as one result.
    EXPECT_EQ(Once(Keys(results)), Once(want));
    // Nearest first, after the names that are the key itself.
    size_t from = 0;
    // Skips the leading results whose folded name equals the folded key. If the first two match,
    // `from` is 2 and the first pair compared is 2 and 3. The skipped ones are not checked for
    // distance.
    if (c.legend.compare(0, 5, "name ") == 0)
      while (from < results.size() && results[from]->GetName() &&
             sde::FoldText(results[from]->GetName()) == sde::FoldText(platform::Utf8ToWide(c.legend.substr(5)).c_str()))
        ++from;
    // Equal distances pass, so the order among ties is left open.
    for (size_t i = from + 1; i < results.size(); ++i)
      ASSERT_LE(GroundMm(results[i - 1]->GetGeoPtXy(), near), GroundMm(results[i]->GetGeoPtXy(), near)) << i;
    proxy.ReleaseQuery();
    EXPECT_EQ(proxy.GetQueryResultCnt(), 0);
  }
  EXPECT_EQ(mng_->GetTaskCount(), 0u) << "every task stopped by its release";
}

// No map data: the engine has no search manager to give.
class QueryProxyWithoutDataTest : public platform::testing::DeviceRootTest {};

// A screen that made itself current gives the mark back: to the proxy it
// replaced while that one lives, else to the stack's top, never to a
// destroyed proxy.
TEST_F(QueryProxyWithoutDataTest, RestoringTheMarkSkipsDestroyedProxies) {
  // Raw pointers, because the test destroys proxies out of their order of creation.
  auto* older = new CQueryProxy();
  CQueryProxy screen;
  // Created last, so it is the current one and the top of the stack when `screen` takes the mark.
  auto* replaced = new CQueryProxy();
  // A null argument makes `screen` itself current. The return value is the proxy that held the
  // mark before, which a caller keeps for RestoreCurInstance.
  void* saved = screen.SetCurInstance(nullptr);
  EXPECT_EQ(saved, replaced);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), &screen);
  CQueryProxy::RestoreCurInstance(saved);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), replaced) << "still on the stack";
  saved = screen.SetCurInstance(nullptr);
  // `saved` now points to freed memory. RestoreCurInstance may compare it with the proxies still
  // on the stack but must not follow it.
  delete replaced;
  screen.SetCurInstance(nullptr);
  CQueryProxy::RestoreCurInstance(saved);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), &screen) << "destroyed: the stack's top";
  // The same for a proxy from below the top, which leaves `screen` as the only one on the stack.
  delete older;
  CQueryProxy::RestoreCurInstance(older);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), &screen);
  CQueryProxy::RestoreCurInstance(nullptr);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), &screen) << "nothing saved: the top";
}

// With no manager, each operation must return its failure value, leave the output arguments as
// they were and report no status. Screens can then call the proxy without first asking whether map
// data exists.
TEST_F(QueryProxyWithoutDataTest, EveryOperationIsInert) {
  ASSERT_EQ(sde::CSDEControler::GetSDEControl()->GetSysTool(sde::EN_TOOL_QUERY), nullptr);
  CQueryProxy proxy;
  g_statuses.Clear();
  proxy.QueryForAllPOI(OnStatus, L"Vaduz", 50);
  proxy.QueryForBigClass(OnStatus, 1, 50);
  proxy.QueryForPhone(OnStatus, L"0423");
  EXPECT_TRUE(g_statuses.Snapshot().empty());
  EXPECT_EQ(proxy.GetQueryResultCnt(), 0);
  EXPECT_EQ(proxy.GetTask(), nullptr);
  // The # is a marker: if it is still there after both index calls, neither has written to the
  // buffer.
  wchar_t next[30] = L"#";
  EXPECT_EQ(proxy.QueryForQuickSpellIdx(L"AB", L'B', 1, next, 0), -1);
  EXPECT_EQ(proxy.QueryForQuickSpellIdxFromTown(L"AB", L'B', 1, next), -1);
  EXPECT_EQ(next[0], L'#');
  // The 9 is a marker too. A failure without a manager leaves the count alone, unlike a buffer
  // that is too small, where the needed count is written.
  uint16_t count = 9;
  sde::ST_GEO_PTXY points[2];
  EXPECT_EQ(proxy.QueryRutByID(1, -1, points, 2, count), 0);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(CQueryProxy::QueryProvNameByProvID(90), nullptr);
  EXPECT_EQ(CQueryProxy::QueryAreaCityNameByAreaCityID(9001), nullptr);
  EXPECT_EQ(CQueryProxy::QuerySubCityIdByPt(sde::ST_GEO_PTXY{952000, 4714000}), 0u);
  EXPECT_EQ(CQueryProxy::GetQueryNearPt().x, 0);
  proxy.ReleaseQuery();
  proxy.ReleaseForQuickSpellIdx();
}

TEST_F(QueryProxyTest, PoiSearchesGiveTheScanOfTheDumpNearestFirst) { CheckPoiSearches(); }
TEST_F(QueryProxyChineseTest, PoiSearchesGiveTheScanOfTheDumpNearestFirst) { CheckPoiSearches(); }

TEST_F(QueryProxyTest, TownRoadCrossingAndAddressSearchesGiveTheDumpsRecords) {
  CQueryProxy proxy;
  // A record's own position, so the near point lies within the area the map covers.
  const Record& at = std::next(records_.begin(), records_.size() / 3)->second;
  const sde::ST_GEO_PTXY near = {at.x, at.y};
  CQueryProxy::SetQueryNearPt(near);
  {
    SCOPED_TRACE("towns, nearest first");
    // An empty text asks for every town, cities and counties alike.
    Run([&] { proxy.QueryForTown(OnStatus, L"", 1, 100); });
    std::set<std::wstring> got;
    const auto results = Results(proxy);
    for (IQueryResultObject* r : results) {
      ASSERT_EQ(r->GetObjectType(), sde::EN_OBJ_TOWN);
      got.insert(r->GetName());
    }
    EXPECT_EQ(got, towns_);
    for (size_t i = 1; i < results.size(); ++i)
      EXPECT_LE(GroundMm(results[i - 1]->GetGeoPtXy(), near), GroundMm(results[i]->GetGeoPtXy(), near)) << i;
    proxy.ReleaseQuery();
    // Takes the part after the last space, so "P- City- Sub" is searched as "Sub". The single
    // result must carry the full name again.
    const std::wstring one = towns_.rbegin()->substr(towns_.rbegin()->rfind(L' ') + 1);
    Run([&] { proxy.QueryForTown(OnStatus, one.c_str(), 1, 100); });
    ASSERT_EQ(proxy.GetQueryResultCnt(), 1);
    EXPECT_EQ(std::wstring(proxy.GetQueryResultFromIdx(0)->GetName()), *towns_.rbegin());
    proxy.ReleaseQuery();
  }

  // Roads with crossings or house numbers: the road by its name, then its
  // children through a second proxy that takes the road as its base.
  std::map<uint32_t, std::vector<const Record*>> roads;
  // One road is stored as several records with a common name offset. They are gathered here
  // because the children are spread over them.
  for (const auto& [id, r] : records_)
    if (r.cls == sde::CPoiObject::CLASS_ROAD && !r.name.empty()) roads[r.nameOff].push_back(&r);
  std::set<uint32_t> withChildren;
  for (const auto& [nameOff, members] : roads)
    for (const Record* m : members)
      if (!m->children.empty()) withChildren.insert(nameOff);
  // Counts the roads really tested, since some are skipped below. The check at the end asks for
  // three of at most five, so the loop cannot pass by skipping nearly everything.
  int checked = 0;
  for (uint32_t nameOff : Spread(withChildren, 5)) {
    const std::vector<const Record*>& members = roads[nameOff];
    const std::wstring name = members[0]->name;
    SCOPED_TRACE(platform::WideToUtf8(name));
    Run([&] { proxy.QueryForRoad(OnStatus, name.c_str(), 0, 300); });
    IQueryResultObject* road = nullptr;
    // The search may also return roads that merely contain the name, so the result is picked by
    // exact equality.
    for (IQueryResultObject* r : Results(proxy))
      if (r->GetName() && name == r->GetName()) road = r;
    if (!road) continue;  // a name holding a division's name searches that area instead
    ASSERT_EQ(road->GetObjectType(), sde::EN_OBJ_ROAD);
    ++checked;
    // Each `start` holds the plain pointer `road`, which belongs to the query of `proxy`. That
    // query must therefore stay unreleased until all three kinds have run.
    const struct {
      const char* legend;
      uint32_t cls;
      std::function<void(CQueryProxy&)> start;
    } kinds[] = {
        {"crossings", sde::CPoiObject::CLASS_CROSS,
         [road](CQueryProxy& p) { p.QueryForCrossRoad(OnStatus, road, L"", 0, 300); }},
        {"house numbers", sde::CPoiObject::CLASS_ADDRESS,
         [road](CQueryProxy& p) { p.QueryForAddr(OnStatus, road, 0, 300, nullptr); }},
        {"house numbers, keyless second form", sde::CPoiObject::CLASS_ADDRESS,
         [road](CQueryProxy& p) { p.QueryForAddr(OnStatus, road, L"", 0, 300); }},
    };
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.legend);
      std::multiset<std::string> want;
      // Children are collected from every segment of the road. Ids without a record in the dump
      // are passed over. The multiset keeps repeated keys, and they are compared without Once, so
      // each has to come back as often as it is listed.
      for (const Record* m : members)
        for (uint32_t child : m->children) {
          auto it = records_.find(child);
          if (it != records_.end() && it->second.cls == kind.cls) want.insert(KeyOf(it->second));
        }
      // The newest proxy is the current one and receives the notifications. When it goes out of
      // scope at the end of the pass, `proxy` is current again.
      CQueryProxy children;
      g_statuses.Clear();
      kind.start(children);
      ASSERT_TRUE(g_statuses.WaitForEnd());
      EXPECT_EQ(Keys(Results(children)), want);
      children.ReleaseQuery();
    }
    EXPECT_EQ(mng_->GetBaseObject(), nullptr) << "the release clears the base";
    // Released last, after the child queries that used `road` as their base.
    proxy.ReleaseQuery();
  }
  EXPECT_GE(checked, 3);
}

// Runs each row against a manager preset with other conditions. It then checks either that the
// query set its own conditions before returning, or that it left everything alone because its
// input was unusable.
TEST_F(QueryProxyTest, EachQuerySetsItsConditionsOrStartsNothing) {
  const uint8_t layer = static_cast<uint8_t>(records_.begin()->second.cls);
  enum { kNotStarted = -1 };
  // Expected values as plain integers. In rows with kNotStarted the last two fields are not read,
  // because the loop moves on before it gets to them.
  const struct {
    const char* legend;
    std::function<void(CQueryProxy&)> start;
    int matchKind;  // kNotStarted: nothing set, stored or started
    int noNameKey;  // -1: not checked
    int object;
  } cases[] = {
      {"all POIs, empty text: every POI", [](CQueryProxy& p) { p.QueryForAllPOI(OnStatus, L"", 50); }, 0, -1, 7},
      {"all POIs, no text", [](CQueryProxy& p) { p.QueryForAllPOI(OnStatus, nullptr, 50); }, kNotStarted, -1, 0},
      {"road, empty text", [](CQueryProxy& p) { p.QueryForRoad(OnStatus, L"", 0, 50); }, kNotStarted, -1, 0},
      {"public toilets in a layer leave the names unmarked",
       [layer](CQueryProxy& p) { p.QueryForPOI(OnStatus, layer, L"公厕", 50); }, 2, 1, 7},
      {"another text in a layer marks names",
       [layer](CQueryProxy& p) { p.QueryForPOI(OnStatus, layer, L"Vaduz", 50); }, 2, 0, 7},
      {"empty text in a layer: everything, unmarked",
       [layer](CQueryProxy& p) { p.QueryForPOI(OnStatus, layer, L"", 50); }, 0, 1, 7},
      {"quick name, empty text",
       [](CQueryProxy& p) { p.QueryForQuickName(OnStatus, L"", nullptr, 0, 0, 50); }, kNotStarted, -1, 0},
      {"quick name, several words",
       [](CQueryProxy& p) { p.QueryForQuickName2(OnStatus, L"Vaduz Bank", 0, 0, 1, 50); }, 1, 0, 7},
      {"initials of towns", [](CQueryProxy& p) { p.QueryForQuickSpellFromTown(OnStatus, L"va", 50); }, 3, 0, 4},
      {"phone, empty", [](CQueryProxy& p) { p.QueryForPhone(OnStatus, L""); }, kNotStarted, -1, 0},
      {"phone", [](CQueryProxy& p) { p.QueryForPhone(OnStatus, L"0423"); }, 4, -1, 7},
      {"crossings without a road", [](CQueryProxy& p) { p.QueryForCrossRoad(OnStatus, nullptr, L"", 0, 50); },
       kNotStarted, -1, 0},
      {"cities without a key, unmarked", [](CQueryProxy& p) { p.QueryForCity(OnStatus, nullptr, 50); }, 0, 1, 3},
      {"provinces", [](CQueryProxy& p) { p.QueryForProvince(OnStatus, 50); }, 0, -1, 2},
      {"sub classes of layers start without a pause",
       [layer](CQueryProxy& p) { p.QueryForSubClass(OnStatus, &layer, 1, 50); }, 0, -1, 6},
  };
  CQueryProxy proxy;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The opposite of what the query must set, so that it has to set it.
    mng_->SetNoNameMatchKey(c.noNameKey != 1);
    // A marker: a query that starts must replace it with its own object, and one that refuses its
    // input must leave it.
    mng_->SetSearchObject(sde::EN_OBJ_PROVINCE);
    g_statuses.Clear();
    c.start(proxy);
    // The previous row ended with a release or started nothing, so a task found here could only
    // come from this query.
    if (c.matchKind == kNotStarted) {
      EXPECT_EQ(proxy.GetTask(), nullptr);
      EXPECT_EQ(mng_->GetTaskCount(), 0u);
      EXPECT_EQ(mng_->GetSearchObjects()[0], sde::EN_OBJ_PROVINCE) << "conditions untouched";
      EXPECT_EQ(proxy.GetQueryResultFromIdx(0), nullptr) << "no list";
      EXPECT_TRUE(g_statuses.Snapshot().empty());
      continue;
    }
    EXPECT_EQ(static_cast<int>(mng_->GetMatchKind()), c.matchKind);
    // The flag is reduced to a bool first, so the comparison does not depend on which bit it is.
    if (c.noNameKey >= 0) {
      EXPECT_EQ((mng_->GetFlags() & CQueryMng::FLAG_NO_NAME_KEY) != 0, c.noNameKey == 1);
    }
    EXPECT_EQ(mng_->GetSearchObjects()[0], c.object);
    // Waiting for the end could hang: a search with more than 50 matches pauses after its first
    // page until it is continued or released.
    ASSERT_TRUE(g_statuses.WaitForAny());
    proxy.ReleaseQuery();
    EXPECT_EQ(mng_->GetTaskCount(), 0u);
  }
}

TEST_F(QueryProxyTest, ChildQueryListsItsParentFirst) {
  // A parent without children: the list never grows past it.
  const Record* lone = nullptr;
  // Each match overwrites the one before, so this ends with the qualifying record of the highest
  // id.
  for (const auto& [id, r] : records_)
    if (r.IsPoi() && r.children.empty() && !r.name.empty() && r.name.find(L' ') == std::wstring::npos) lone = &r;
  ASSERT_NE(lone, nullptr);
  CQueryProxy owner;
  // With the near point on the record itself, it is at distance zero and its name equals the key,
  // which puts it at index 0.
  CQueryProxy::SetQueryNearPt(sde::ST_GEO_PTXY{lone->x, lone->y});
  Run([&] { owner.QueryForAllPOI(OnStatus, lone->name.c_str(), 50); });
  IQueryResultObject* parent = owner.GetQueryResultFromIdx(0);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->GetChildPoiNum(), 0);
  // Drops only the list. `parent` stays usable until owner.ReleaseQuery() below, which therefore
  // has to come after the last use of the child query.
  owner.ReleaseQueryResultList();  // the task keeps the parent alive

  CQueryProxy child;
  g_statuses.Clear();
  child.QueryForChildPOI(OnStatus, parent, 50);
  // Read before waiting: the parent has to be in the list as soon as the query call returns,
  // whatever the search thread has done by then.
  EXPECT_GE(child.GetQueryResultCnt(), 1);
  EXPECT_EQ(child.GetQueryResultFromIdx(0), parent);
  ASSERT_TRUE(g_statuses.WaitForEnd());
  // The search has ended and added nothing, neither a child nor the parent a second time.
  EXPECT_EQ(child.GetQueryResultCnt(), 1);
  // With one entry, index 0 is the whole valid range. Both -1 and the count itself have to give
  // null.
  for (int index : {-1, 1, 2}) EXPECT_EQ(child.GetQueryResultFromIdx(index), nullptr) << index;
  child.ReleaseQuery();
  EXPECT_EQ(child.GetQueryResultFromIdx(0), nullptr);
  owner.ReleaseQuery();
  EXPECT_EQ(mng_->GetTaskCount(), 0u);

  // An empty list: index 0 is outside it too.
  CQueryProxy empty;
  Run([&] { empty.QueryForAllPOI(OnStatus, L"\u4e0d\u5b58\u5728\u7684\u540d\u5b57", 50); });
  // A search without matches reports a single 0, with no 1 before it and no 2 after it.
  EXPECT_EQ(g_statuses.Snapshot(), std::vector<uint32_t>{0});
  EXPECT_EQ(empty.GetQueryResultCnt(), 0);
  EXPECT_EQ(empty.GetQueryResultFromIdx(0), nullptr);
  EXPECT_FALSE(empty.LastSearchFailed()) << "nothing found is no failure";
  // A search the engine heap cannot hold ends the same way for the screen,
  // which can tell that it failed.
  EngineHeapRefuse(1, 1u << 30);
  Run([&] { empty.QueryForAllPOI(OnStatus, lone->name.c_str(), 50); });
  EXPECT_GT(EngineHeapRefuse(0, 0), 0u);
  EXPECT_EQ(g_statuses.Snapshot(), std::vector<uint32_t>{0});
  EXPECT_TRUE(empty.LastSearchFailed());
  empty.ReleaseQuery();
}

TEST_F(QueryProxyTest, NotificationsGoToTheCurrentProxyOfTheStack) {
  // Held by pointers so that the test can choose the order in which they are destroyed.
  auto older = std::make_unique<CQueryProxy>();
  auto newer = std::make_unique<CQueryProxy>();
  EXPECT_EQ(CQueryProxy::GetCurInstance(), newer.get());
  const Record& any = records_.begin()->second;
  CQueryProxy::SetQueryNearPt(sde::ST_GEO_PTXY{any.x, any.y});
  // The newer one gets a list and a callback from a search that finds nothing.
  Run([&] { newer->QueryForAllPOI(OnStatus, L"\u4e0d\u5b58\u5728", 20); });
  ASSERT_EQ(newer->GetQueryResultCnt(), 0);
  // Started through the older proxy, delivered to the newer one.
  g_statuses.Clear();
  // Only the task belongs to the proxy that started it. The results and the callback go through
  // the current proxy, which is why `newer` first needed a query of its own to have a list and a
  // callback.
  older->QueryForAllPOI(OnStatus, L"", 20);
  ASSERT_TRUE(g_statuses.WaitForAny());
  EXPECT_EQ(older->GetQueryResultCnt(), 0);
  EXPECT_GT(newer->GetQueryResultCnt(), 0);
  // The list of `newer` now shows results of the task that `older` started. It is released first,
  // so that it is gone before that task and its results are.
  newer->ReleaseQuery();
  older->ReleaseQuery();
  EXPECT_EQ(mng_->GetTaskCount(), 0u);

  // SetCurInstance moves the mark only; null means this proxy.
  EXPECT_EQ(older->SetCurInstance(nullptr), newer.get());
  EXPECT_EQ(CQueryProxy::GetCurInstance(), older.get());
  // The return value is the previous holder of the mark, not the proxy that was passed in.
  EXPECT_EQ(older->SetCurInstance(newer.get()), older.get());

  // Out of order: the older one goes, the newer one stays current.
  auto third = std::make_unique<CQueryProxy>();
  // `older` is at the bottom of the stack here, with `newer` and `third` above it. Removing it
  // must not disturb the mark, while removing the current `third` hands the mark to `newer`.
  older.reset();
  EXPECT_EQ(CQueryProxy::GetCurInstance(), third.get());
  third.reset();
  EXPECT_EQ(CQueryProxy::GetCurInstance(), newer.get());
  newer.reset();
  EXPECT_EQ(CQueryProxy::GetCurInstance(), nullptr);
  // A late notification has nobody to go to.
  g_statuses.Clear();
  // Goes through the status codes with no proxy alive. Each call has to return without reaching a
  // callback.
  for (uint32_t code : {1u, 2u, 3u, 0u}) CQueryProxy::UpdateProc(code, 0);
  EXPECT_TRUE(g_statuses.Snapshot().empty());
}

// Two proxies each hold a waiting task on the same manager. Whatever is then done to the older one
// must leave the newer one's task, list and results as they are.
TEST_F(QueryProxyTest, ReleasingStopsOnlyTheProxysOwnTask) {
  const Record& any = records_.begin()->second;
  CQueryProxy::SetQueryNearPt(sde::ST_GEO_PTXY{any.x, any.y});
  // Pages of 5: each task waits after its first full page, alive.
  const auto fullPage = [](CQueryProxy& p) {
    // The condition is tested again when a status arrives, so it relies on the proxy having added
    // the results before it calls the callback. The count is needed as well, because a status
    // alone does not say that the page is full.
    return g_statuses.WaitFor([&p](const std::vector<uint32_t>& s) { return !s.empty() && p.GetQueryResultCnt() >= 5; });
  };
  auto first = std::make_unique<CQueryProxy>();
  g_statuses.Clear();
  first->QueryForAllPOI(OnStatus, L"", 5);
  ASSERT_TRUE(fullPage(*first));
  // Created only after the first page has been delivered, since from here on notifications go to
  // this proxy.
  CQueryProxy second;  // now current
  g_statuses.Clear();
  second.QueryForAllPOI(OnStatus, L"", 5);
  ASSERT_TRUE(fullPage(second));
  ASSERT_EQ(second.GetQueryResultCnt(), 5);
  ASSERT_EQ(mng_->GetTaskCount(), 2u);
  std::vector<std::pair<int, int>> before;
  // Stores positions and not pointers, so results that were replaced or overwritten show up as
  // different values.
  for (IQueryResultObject* r : Results(second)) before.push_back({r->GetGeoPtXy().x, r->GetGeoPtXy().y});

  // The order matters: the later steps act on a proxy that has already been released, where a call
  // must not fall through to the task of the other proxy. The lambdas refer to `first`, so they
  // have to run before it is reset.
  const struct {
    const char* legend;
    std::function<void()> act;
  } steps[] = {
      {"release of the older proxy", [&] { first->ReleaseQuery(); }},
      {"a second release", [&] { first->ReleaseQuery(); }},
      {"initials index release", [&] { first->ReleaseForQuickSpellIdx(); }},
      {"continue of a released proxy", [&] { first->ContinueQuery(); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    g_statuses.Clear();
    s.act();
    EXPECT_EQ(mng_->GetTaskCount(), 1u);
    EXPECT_EQ(second.GetQueryResultCnt(), 5);
    EXPECT_TRUE(g_statuses.Snapshot().empty()) << "the newer task was not continued";
    // Still the task's, unchanged (the sanitizer sees any freed one).
    std::vector<std::pair<int, int>> now;
    for (IQueryResultObject* r : Results(second)) now.push_back({r->GetGeoPtXy().x, r->GetGeoPtXy().y});
    EXPECT_EQ(now, before);
  }
  first.reset();
  EXPECT_EQ(CQueryProxy::GetCurInstance(), &second);
  // Its own task goes on and ends with its release.
  g_statuses.Clear();
  second.ContinueQuery();
  ASSERT_TRUE(g_statuses.WaitForAny());
  // The next page is added to the list and does not replace the first one.
  EXPECT_GT(second.GetQueryResultCnt(), 5);
  second.ReleaseQuery();
  EXPECT_EQ(mng_->GetTaskCount(), 0u);
}

// Plays a user typing and deleting letters and compares each answer of the index, a count and the
// possible next letters, with a scan of the dump.
void QueryProxyTest::CheckInitialsIndex() {
  std::map<std::string, int> pairs;
  // Four letters or more, so that after the starting pair there is a third letter to type and
  // something left to follow it.
  for (const auto& [id, r] : records_)
    if (r.IsPoi() && r.initials.size() >= 4) ++pairs[r.initials.substr(0, 2)];
  ASSERT_FALSE(pairs.empty());
  // The most frequent pair, so that narrowing has many records to work on. On a tie max_element
  // returns the first, which is the alphabetically lowest pair.
  const std::string start =
      std::max_element(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const auto poi = [](const Record& r) { return r.IsPoi(); };
  const auto third = ScanInitials(start, poi).second;
  ASSERT_FALSE(third.empty());
  // The following letters are sorted, so this takes the lowest one. A start of BA that can be
  // followed by D or N gives BAD.
  const std::string longer = start + static_cast<char>(third[0]);

  CQueryProxy proxy;
  wchar_t next[30];
  // A town index first: the POI index must not go on searching towns.
  const std::wstring townKey = L"VA";
  // Leaves the manager set to towns on purpose. The steps below must switch it back to POIs
  // themselves.
  proxy.QueryForQuickSpellIdxFromTown(townKey.c_str(), L'A', 1, next);
  EXPECT_EQ(mng_->GetSearchObjects()[0], sde::EN_OBJ_TOWN);

  // The rows run in order on one proxy, each starting from the index state the previous one left.
  // For the third letter, `letter` is passed in lower case while `text` keeps the case of the
  // dump.
  const struct {
    const char* legend;
    std::string text;
    wchar_t letter;
    uint32_t mode;
    std::string key;  // "" : −1, buffer untouched
  } steps[] = {
      {"two letters start afresh", start, 0, 1, start},
      {"a third letter narrows", longer, static_cast<wchar_t>(std::tolower(longer.back())), 1, longer},
      {"a letter taken back widens", start, 0, 0, start},
      {"another mode fails", start, L'A', 2, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    // Refilled for each step, so letters left by the previous call cannot pass for this one's. The
    // string comparison below also needs the call to write the terminator.
    std::fill(std::begin(next), std::end(next), L'#');
    const std::wstring text(s.text.begin(), s.text.end());
    const int got = proxy.QueryForQuickSpellIdx(text.c_str(), s.letter, s.mode, next, 0);
    if (s.key.empty()) {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(next[0], L'#');
      continue;
    }
    EXPECT_EQ(mng_->GetSearchObjects()[0], sde::EN_OBJ_POI);
    const auto want = ScanInitials(s.key, poi);
    EXPECT_EQ(got, want.first);
    EXPECT_EQ(std::wstring(next), want.second);
  }
  // The two bad inputs in turn: no text with a valid buffer, then a valid text with no buffer.
  for (const wchar_t* text : {static_cast<const wchar_t*>(nullptr), L"AB"})
    EXPECT_EQ(proxy.QueryForQuickSpellIdx(text, L'A', 1, text ? nullptr : next, 0), -1);
  proxy.ReleaseForQuickSpellIdx();
  EXPECT_EQ(mng_->GetJpIndexNode(), nullptr);
}

TEST_F(QueryProxyTest, InitialsIndexFollowsTheTypedLettersOverPois) { CheckInitialsIndex(); }
TEST_F(QueryProxyChineseTest, InitialsIndexFollowsTheTypedLettersOverPois) { CheckInitialsIndex(); }

TEST_F(QueryProxyTest, RoadPointsAreCopiedOnlyWhenTheyFit) {
  const Record& at = records_.begin()->second;
  uint32_t found = 0;
  sde::CRutObject** near = mng_->QueryRut(sde::ST_GEO_PTXY{at.x, at.y}, 2000, found);
  ASSERT_TRUE(near && found > 0);
  // The low 17 bits of the road's id value are the block number that QueryRutByID takes. The
  // number is copied out before the release below, after which `near` must not be used.
  const int block = static_cast<int>(near[0]->GetRutIDValue().nValue & 0x1FFFFu);
  mng_->ReleaseQueryRut();
  found = 0;
  sde::CRutObject** byId = mng_->QueryRutByID(block, -1, found);
  ASSERT_TRUE(byId && found > 0);
  // Copies the points, because the list belongs to the road object that the next line releases.
  const std::vector<sde::ST_GEO_PTXY> want(byId[0]->GetPtList(), byId[0]->GetPtList() + byId[0]->GetPtNum());
  mng_->ReleaseQueryRut();
  // At least two points, so that a capacity of n - 1 is still a real buffer and not an empty one.
  ASSERT_GE(want.size(), 2u);
  const uint16_t n = static_cast<uint16_t>(want.size());

  CQueryProxy proxy;
  // One too small, an exact fit, and more than enough. With 10 points these are capacities 9, 10
  // and 15.
  const struct {
    uint16_t capacity;
    int result;
  } cases[] = {{static_cast<uint16_t>(n - 1), 0}, {n, 1}, {static_cast<uint16_t>(n + 5), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // One element more than the capacity told to the call, filled with -1, so that a write past
    // the end is seen. With 10 points and capacity 15, elements 10 to 15 must still be -1.
    std::vector<sde::ST_GEO_PTXY> points(c.capacity + 1, sde::ST_GEO_PTXY{-1, -1});
    uint16_t count = 0;
    EXPECT_EQ(proxy.QueryRutByID(block, -1, points.data(), c.capacity, count), c.result);
    // The full count is reported even when nothing is copied, so a caller can learn the size it
    // needs from a failed call.
    EXPECT_EQ(count, n);
    for (size_t i = 0; i < points.size(); ++i) {
      const bool copied = c.result == 1 && i < want.size();
      EXPECT_EQ(points[i].x, copied ? want[i].x : -1) << i;
      EXPECT_EQ(points[i].y, copied ? want[i].y : -1) << i;
    }
  }
  uint16_t count = 7;
  sde::ST_GEO_PTXY none[4];
  // The block number here is the largest that the 17-bit mask above can yield.
  EXPECT_EQ(proxy.QueryRutByID(0x1FFFF, -1, none, 4, count), 0) << "no such block";
}

// The point lookup behind a picked POI, on a proxy the main group made:
// every named POI of the dump is found at its position by its name, and
// nothing one unit off, by another name or without a name.
TEST_F(QueryProxyTest, PointLookupFindsEachNamedPoiAtItsPosition) {
  CMainGroup* group = CMainGroup::GetMainGroup();
  CQueryProxy* proxy = group->CreateQueryProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), proxy);
  // Street records can put one name at neighbouring points.
  std::set<std::tuple<std::wstring, int, int>> at;
  // Pairs each name with its position, so the loop can tell whether a lookup one unit to the right
  // would meet another record of the same name.
  for (const auto& entry : records_) at.emplace(entry.second.name, entry.second.x, entry.second.y);
  int named = 0;
  for (const auto& entry : records_) {
    const Record& r = entry.second;
    // Skips records for which the miss at x + 1 would rightly be a hit, along with unnamed ones
    // and names that contain a space.
    if (r.name.empty() || r.name.find(L' ') != std::wstring::npos || at.count({r.name, r.x + 1, r.y})) continue;
    ++named;
    sde::IQueryResultObject* found = CQueryProxy::QueryPoiByXyAndName(sde::ST_GEO_PTXY{r.x, r.y}, r.name.c_str());
    EXPECT_NE(found, nullptr) << platform::WideToUtf8(r.name);
    // The lookup hands its result over to the caller, who gives it back through
    // ReleaseResultObject. The misses below pass null to the same function, so null must be
    // accepted.
    CQueryProxy::ReleaseResultObject(found);
    const struct {
      sde::ST_GEO_PTXY at;
      std::wstring name;
    } misses[] = {{{r.x + 1, r.y}, r.name}, {{r.x, r.y}, r.name + L"x"}};
    for (const auto& m : misses) {
      sde::IQueryResultObject* none = CQueryProxy::QueryPoiByXyAndName(m.at, m.name.c_str());
      EXPECT_EQ(none, nullptr) << platform::WideToUtf8(m.name);
      CQueryProxy::ReleaseResultObject(none);
    }
  }
  // Makes sure that the skips above left enough records for the test to mean something.
  EXPECT_GT(named, 100);
  EXPECT_EQ(CQueryProxy::QueryPoiByXyAndName(sde::ST_GEO_PTXY{0, 0}, nullptr), nullptr);
  group->DestroyQueryProxy(proxy);
  // Destroying null must do nothing.
  group->DestroyQueryProxy(nullptr);
  EXPECT_EQ(CQueryProxy::GetCurInstance(), nullptr);
  CMainGroup::ReleaseMainGroup();
}

// Reads and releases the list while the search thread is still appending to it. The rounds vary
// how far the search has got when the release comes, to reach different interleavings.
TEST_F(QueryProxyTest, AppendsOnTheSearchThreadNeverMeetReadsOrReleases) {
  std::mt19937 rng(5);
  CQueryProxy proxy;
  const Record& any = records_.begin()->second;
  CQueryProxy::SetQueryNearPt(sde::ST_GEO_PTXY{any.x, any.y});
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    g_statuses.Clear();
    // No pages: every POI, one append at a time, while this thread reads.
    proxy.QueryForAllPOI(OnStatus, L"", 0);
    // Between 0 and 399 reads. With none, the release follows directly on the start of the search.
    const int reads = static_cast<int>(rng() % 400);
    int last = 0;
    for (int i = 0; i < reads; ++i) {
      const int count = proxy.GetQueryResultCnt();
      ASSERT_GE(count, last) << "the list only grows";
      last = count;
      if (count > 0) {
        // Index count - 1 stays valid even if results are added in between, because the list only
        // grows and this thread alone releases it.
        IQueryResultObject* r = proxy.GetQueryResultFromIdx(count - 1);
        ASSERT_NE(r, nullptr);
        // The value is not needed. The call touches the object, so that a sanitizer can report one
        // that is freed or still being written.
        r->GetGeoPtXy();
      }
    }
    // Released at a random moment of the search, or after its end.
    if (round % 4 == 3) {
      ASSERT_TRUE(g_statuses.WaitForEnd());
    }
    proxy.ReleaseQuery();
    // An append that slipped in after the release would show up here as a count above zero.
    EXPECT_EQ(proxy.GetQueryResultCnt(), 0);
    EXPECT_EQ(mng_->GetTaskCount(), 0u);
  }
}

}  // namespace
