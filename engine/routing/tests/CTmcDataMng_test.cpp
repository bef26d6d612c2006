/*
 * CTmcDataMng_test.cpp — the traffic data tool against a test provider
 * (two callbacks over records built here) and hand-made TMC location
 * tables: empty answers without callbacks or with damaged records, the
 * table's limit, folding of duplicates and reuse of retired entries with
 * their geometry, the road records for the route settings, lengths and
 * directions of events, events ahead of and behind the vehicle on a route
 * the guidance follows, the features of the two layers of user map 100
 * (and a frame of the data layer drawn), and routes that avoid a road the
 * traffic tool blocks exactly when the Python cost reference
 * (data/flat_route_reference.py) says they should.
 */
#include "sde/CTmcDataMng.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FlatGrid.h"
#include "GuidePathFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_GeoMap.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CGIS_MapManager.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMapDataMng.h"
#include "sde/CNavGuide.h"
#include "sde/CRouteLegSearch.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"
#include "view/datalayers/LayerDrawing.h"
#include "view/render/tests/GeoTestView.h"

namespace {

using namespace sde;
using guidetest::Entry;
using guidetest::P;
using guidetest::Pt;

// West of the drawing tests' view centre, so the locations lie in view.
constexpr int kX = 951000, kY = 4714100;
// The low 17 bits of a road id are the block and the bits above them the road number: 0x20001 is
// road 1 of block 1, 0x40001 road 2 of the same block. The tests take ids apart with & 0x1FFFF and
// >> 17.
constexpr uint32_t kRoad1 = 0x20001, kRoad2 = 0x40001;

/* The provider: its events, the pointer array it hands out, and calls. */
struct Provider {
  // Fetch hands out the addresses of these elements, so the vector must not change while the tool
  // is still reading a fetched set. The events in turn only point to entry vectors that the test
  // keeps alive.
  std::vector<stTmcProviderEvent> events;
  std::vector<const stTmcProviderEvent*> extra;  // handed out after the events (null or damaged)
  // Backs the pointer that Fetch returns. It is refilled by the next successful fetch, which ends
  // the life of the array handed out before.
  std::vector<unsigned long> handed;
  int fetches = 0, releases = 0;
  // Makes Fetch return 0 without writing its outputs; the call is still counted.
  bool fail = false;

  // The callbacks are plain functions without a context argument, so they find the running test's
  // provider here. SetUp sets it and TearDown clears it.
  static Provider* current;
  static int Fetch(unsigned long*& records, int& count) {
    Provider& p = *current;
    ++p.fetches;
    if (p.fail) return 0;
    p.handed.clear();
    // Records travel as unsigned long, which has to be as wide as a pointer for the round trip to
    // keep the address.
    for (const stTmcProviderEvent& e : p.events) p.handed.push_back(reinterpret_cast<unsigned long>(&e));
    for (const stTmcProviderEvent* e : p.extra) p.handed.push_back(reinterpret_cast<unsigned long>(e));
    // Having no events is a success with a null array and count 0, unlike the failed fetch above.
    records = p.handed.empty() ? nullptr : p.handed.data();
    count = static_cast<int>(p.handed.size());
    return 1;
  }
  // Frees nothing, since the records belong to the test. The count lets a test check that each
  // delivered set is given back.
  static int Release(unsigned long*&) {
    ++current->releases;
    return 1;
  }
};
Provider* Provider::current = nullptr;

// Builds one location entry; '1' means the event runs along the location from its first to its
// second end point, '0' the other way. The end points matter only to tests that chain entries or
// measure distances, so they default to zero.
stTmcLocEntry Loc(uint32_t a, uint32_t b, char dir = '1', ST_GEO_PTXY p1 = {0, 0}, ST_GEO_PTXY p2 = {0, 0}) {
  stTmcLocEntry e{};
  e.nCodeA = a;
  e.nCodeB = b;
  e.chDirect = dir;
  e.x1 = p1.x;
  e.y1 = p1.y;
  e.x2 = p2.x;
  e.y2 = p2.y;
  return e;
}

// The event borrows the entries: the vector passed in must outlive it and must not reallocate. An
// empty vector gives a null list with count 0, so passing a temporary {} is fine.
stTmcProviderEvent Event(uint32_t id, uint32_t cls, const std::vector<stTmcLocEntry>& entries) {
  stTmcProviderEvent e{};
  e.nEventId = id;
  e.nClass = cls;
  e.nColor = 0x0000FF;
  e.pEntries = entries.empty() ? nullptr : entries.data();
  e.nEntries = static_cast<int32_t>(entries.size());
  return e;
}

// Each test gets map data with a link and a location table plus a tool of its own, tmc_, that has
// no callbacks until Connect. The route search members stay null unless LoadGrid builds them.
class TmcDataMngTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    MapDataTest::SetUp();
    Provider::current = &provider_;
    // Locations of breadth 1 (code: road level, points): 10 and 20 in a
    // row, 30 to 60 on rows of their own, 70 and 80 a long chain, 90 none.
    // Links: 10 → road 1, 20 → road 2.
    std::vector<ST_GEO_PTXY> long70, long80;
    // Location 70 ends at kX + 8999, exactly where 80 starts, so the two chain into 6000 + 5000 =
    // 11000 points, more than an event line keeps.
    for (int i = 0; i < 6000; ++i) long70.push_back({kX + 3000 + i, kY - 1500});
    for (int i = 0; i < 5000; ++i) long80.push_back({kX + 8999 + i, kY - 1500});
    geometry_ = {{10, {3, {{kX + 1000, kY}, {kX + 2000, kY}}}},
                 {20, {2, {{kX + 2000, kY}, {kX + 2500, kY}, {kX + 3000, kY}}}},
                 {30, {0, {{kX + 1000, kY + 500}, {kX + 2000, kY + 500}}}},
                 {40, {5, {{kX + 1000, kY - 500}, {kX + 1500, kY - 400}}}},
                 {50, {9, {{kX + 1000, kY + 1000}, {kX + 2000, kY + 1000}}}},
                 {60, {7, {{kX + 1000, kY - 1000}, {kX + 2000, kY - 1000}}}},
                 {70, {1, long70}},
                 {80, {4, long80}},
                 {90, {4, {}}}};
    mapdata_test::TmcBreadth locations{1, {}};
    std::vector<std::pair<uint8_t, std::vector<ST_GEO_PTXY>>> lists;
    // Each record carries the index its point list is about to get, so the size must be read
    // before the push. Location 10 gets index 0, 20 gets 1 and 90 gets 8; the map also delivers
    // the codes in ascending order.
    for (const auto& g : geometry_) {
      locations.records.emplace_back(g.first, static_cast<uint32_t>(lists.size()));
      lists.push_back(g.second);
    }
    // The explicit length 10 keeps the trailing zero byte in the tag; building the string from the
    // literal alone would stop at nine characters.
    const std::string t2 = mapdata_test::TmcTable(std::string("TMCDATAPT\0", 10), {locations}, lists);
    const std::string t1 = mapdata_test::TmcTable("TMCLINKTABL", {{1, {{10, kRoad1}, {20, kRoad2}}}});
    device_.Put("SDMMC/Map/dg.ini",
                "[map_data_path]\r\n[tmp_data_path]\r\ndata.t1=\\SDMMC\\Map\\tmc.t1\r\n"
                "data.t2=\\SDMMC\\Map\\tmc.t2\r\n");
    device_.Put("SDMMC/Map/tmc.t2", t2);
    device_.Put("SDMMC/Map/tmc.t1", t1);
    Open(1);
    tmc_.reset(new CTmcDataMng);
  }
  // The tool goes first because its destructor takes user map 100 out of the map manager, which
  // must still exist. The search was built on raw pointers to the cache, the container and the
  // loader, so those follow in reverse order of construction, and the pools go once no user is
  // left.
  void TearDown() override {
    tmc_.reset();
    search_.reset();
    cache_.reset();
    container_.reset();
    loader_.reset();
    CRouteMemoryPools::DeleteInstance();
    // provider_ dies with the fixture, so the static pointer must not outlast it.
    Provider::current = nullptr;
    MapDataTest::TearDown();
  }
  // Kept out of SetUp so that a test can also see the tool without callbacks.
  void Connect() {
    tmc_->SetRegister(Provider::Fetch);
    tmc_->SetRelease(Provider::Release);
  }
  // Copies the code pairs in the table's own order, so tests check sorting as well as content. The
  // array stays the tool's and is not freed here.
  std::vector<std::pair<uint32_t, uint32_t>> Table() {
    stTMCData** table = nullptr;
    int count = 0;
    tmc_->GetTmcData(table, count);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(table[i]->nCodeA, table[i]->nCodeB);
    return out;
  }
  // Returns the tool's own entry rather than a copy, so tests can compare addresses across
  // refreshes to see whether an entry was kept or reused. Null when the pair is not in the table.
  stTMCData* Find(uint32_t a, uint32_t b) {
    stTMCData** table = nullptr;
    int count = 0;
    tmc_->GetTmcData(table, count);
    for (int i = 0; i < count; ++i)
      if (table[i]->nCodeA == a && table[i]->nCodeB == b) return table[i];
    return nullptr;
  }
  // The count starts at -1, so an expected 0 must have been written by the tool. Unlike the table,
  // the records belong to the caller and go back through EngineHeapFree.
  int CalCount() {
    ST_TMC_BLOCK* records = nullptr;
    int count = -1;
    tmc_->GetCalTmcData(records, count);
    EngineHeapFree(records);
    return count;
  }

  /* In place of the tables: a flat grid's network, and links from location
   * (1, r + 1) to road r of block 0; the engine's tool 3 on the provider. */
  void LoadGrid(const network_test::FlatGrid& grid) {
    // The map data is opened again below, so whatever was built on the previous loader goes first,
    // dependents before what they point to. tmc_ stays null afterwards: the grid test works only
    // with the engine's own tool.
    tmc_.reset();
    search_.reset();
    cache_.reset();
    container_.reset();
    loader_.reset();
    mapdata_test::TmcBreadth links{1, {}};
    // Road 5, for example, gets location code 6 and id 5 << 17 = 0xA0000, whose low 17 bits are
    // block 0. Code and road number differ by one, which the test must add when it blocks a road.
    for (uint32_t r = 0; r < grid.roads.size(); ++r) links.records.emplace_back(r + 1, r << 17);
    // Only the link table is named here: blocking a road needs its link, not its points.
    Put("dg.ini", "[map_data_path]\r\n[tmp_data_path]\r\ndata.t1=\\SDMMC\\Map\\tmc.t1\r\n");
    Put("tmc.t1", mapdata_test::TmcTable("TMCLINKTABL", {links}));
    Put("data.a12", grid.file);
    Open(1);
    loader_.reset(new CGIS_NetworkLoadForRPData(Mng()));
    // Fatal assertions return from the function they stand in, which is why this helper has to
    // return void.
    ASSERT_EQ(loader_->IsLoaded(), 1);
    container_.reset(new CGIS_NetworkMainDataContainer(loader_.get()));
    cache_.reset(new CGIS_NetworkRoadCache(loader_.get()));
    search_.reset(new CRouteLegSearch(loader_.get(), container_.get(), cache_.get()));
    // Registered before the tool is asked for, so that GetSysTool gets it from this factory. The
    // static_cast on the next line relies on the factory building exactly this type.
    CSDEControler::RegisterToolFactory(EN_TOOL_TMC, [](CSDEControler*) -> IGIS_Tool* { return new CTmcDataMng; });
    CTmcDataMng* tool = static_cast<CTmcDataMng*>(control_->GetSysTool(EN_TOOL_TMC));
    ASSERT_NE(tool, nullptr);
    // The callbacks go to the engine's tool because the route search finds its block values there,
    // not through a pointer held by the test.
    tool->SetRegister(Provider::Fetch);
    tool->SetRelease(Provider::Release);
  }
  /* A route with the traffic switch on: its cost, all bits without one. */
  uint32_t Route(uint32_t from, uint32_t fromToEnd, uint32_t to, uint32_t toToEnd, int pref, ST_LEG_PATH& path) {
    CGIS_WayPoint a, b;
    // Both ends are placed on a road by number together with an offset to its end; the coordinates
    // are the same for every query, so the queries differ only in roads, offsets and preference.
    network_test::OnRoad(a, from, fromToEnd, {100000, 100000});
    network_test::OnRoad(b, to, toToEnd, {101000, 101000});
    b.SetWPType(EN_WAYPOINT_DEST);
    CGIS_NetworkPathInfo info;
    info.SetRoutePreference(static_cast<tagENROUTEPREFERENCE>(pref));
    info.SetEviteInfo(EN_EVITE_TRAFFIC, 1);
    EnSysErrorCode error = EN_ERR_NONE;
    const int ok = search_->SearchPath(&a, &b, &info, &stop_, path, error);
    // Each query starts from an empty container, cache and pools, so no search can profit from or
    // be disturbed by the one before. The caller reads the path after this, so its roads must not
    // depend on pool memory.
    container_->ReleaseAll();
    cache_->Release();
    if (CRouteMemoryPools* pools = CRouteMemoryPools::Instance())
      for (int p = 1; p <= 3; ++p) pools->Reset(p);
    // All bits set stands for no route, so the caller needs no second flag.
    return ok ? path.nCost : 0xFFFFFFFFu;
  }

  Provider provider_;
  std::unique_ptr<CTmcDataMng> tmc_;
  std::unique_ptr<CGIS_NetworkLoadForRPData> loader_;
  std::unique_ptr<CGIS_NetworkMainDataContainer> container_;
  std::unique_ptr<CGIS_NetworkRoadCache> cache_;
  std::unique_ptr<CRouteLegSearch> search_;
  // Handed to every search and left at 0 throughout these tests.
  std::atomic<int> stop_{0};
  // Location code → road level and points.
  std::map<uint32_t, std::pair<uint8_t, std::vector<ST_GEO_PTXY>>> geometry_;
};

// Goes through the ways a provider can deliver nothing, from no callbacks over a failed fetch to
// unusable records, and checks both answers, the road records and the table, plus the balance of
// fetches and releases at the end.
TEST_F(TmcDataMngTest, NoProviderOrNothingUsableGivesEmptyAnswers) {
  const std::vector<stTmcLocEntry> one = {Loc(1, 10)};
  provider_.events = {Event(1, 2, one)};
  stTmcRouteEvent* events = nullptr;
  CGIS_NetworkRoute route;
  EXPECT_EQ(CalCount(), 0) << "no callbacks";
  EXPECT_EQ(tmc_->GetEventOnRoute(&route, kX, kY, events), 0);
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(provider_.fetches, 0);

  Connect();
  provider_.fail = true;
  EXPECT_EQ(CalCount(), 0);
  EXPECT_EQ(provider_.releases, 0) << "a failed fetch delivered nothing to give back";

  // Damaged records: a null record, a null entry list, a negative count,
  // and counts whose sum overflows.
  provider_.fail = false;
  const std::vector<stTmcLocEntry> none;
  stTmcProviderEvent nullList = Event(2, 2, none), negative = Event(3, 2, one), huge1 = Event(4, 2, one),
                     huge2 = Event(5, 2, one);
  // Event gave this one a null list with count 0; raising the count to 4 makes a record that
  // promises entries it does not have.
  nullList.nEntries = 4;
  negative.nEntries = -3;
  // Each count alone fits an int, but their sum does not: in 32 bits it would wrap to -2. Each
  // list really holds one entry, so the counts must be turned down before any list is read that
  // far.
  huge1.nEntries = huge2.nEntries = INT_MAX;
  // With the sound event gone, only the damaged records in extra are handed out.
  provider_.events.clear();
  provider_.extra = {nullptr, &nullList, &negative};
  EXPECT_EQ(CalCount(), 0);
  EXPECT_TRUE(Table().empty());
  provider_.extra = {&huge1, &huge2};
  // Without the refresh, Table() could answer from what was fetched before the records were
  // swapped.
  tmc_->RefreshTmcData();
  EXPECT_EQ(CalCount(), 0);
  EXPECT_TRUE(Table().empty());
  // The single fetch made while fail was set is the only one without a release. Fetches that
  // delivered damaged records must be given back like any other.
  EXPECT_EQ(provider_.fetches, provider_.releases + 1);
}

// Follows the table through several refreshes: filled past its limit, replaced by a few folded
// entries, shrunk and grown again. The retired counts build on each other, so the order of the
// steps matters.
TEST_F(TmcDataMngTest, TableKeepsFiveThousandFoldsRepeatsAndReusesRetiredEntries) {
  Connect();
  std::vector<stTmcLocEntry> many;
  // Codes are delivered from 5001 down to 1, so the entry past the limit is code 1. The table
  // sorted afterwards therefore starts at 2, which tells keeping the first 5000 delivered from
  // keeping the 5000 smallest.
  for (uint32_t i = 0; i < 5001; ++i) many.push_back(Loc(2, 5001 - i));
  provider_.events = {Event(1, 3, many)};
  std::vector<std::pair<uint32_t, uint32_t>> t = Table();
  ASSERT_EQ(t.size(), 5000u);
  EXPECT_EQ(t.front(), std::make_pair(2u, 2u)) << "the first 5000 delivered, sorted";
  EXPECT_EQ(t.back(), std::make_pair(2u, 5001u));
  EXPECT_EQ(provider_.fetches, 1);
  Table();
  EXPECT_EQ(provider_.fetches, 1) << "no refresh asked for";

  // Repeats within one event, across events and of an existing entry fold.
  const std::vector<stTmcLocEntry> a = {Loc(1, 10), Loc(1, 20), Loc(1, 10)}, b = {Loc(1, 20, '0'), Loc(3, 1)};
  provider_.events = {Event(7, 2, a), Event(8, 5, b)};
  tmc_->RefreshTmcData();
  // Five entries are delivered and three remain: the second (1, 10) folds within event 7 and the
  // second (1, 20) across events 7 and 8.
  EXPECT_EQ(Table(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 10}, {1, 20}, {3, 1}}));
  // 5000 = 16 × 300 + 200: the list fills and is emptied sixteen times, and 200 entries remain in
  // it.
  EXPECT_EQ(tmc_->GetRetiredCount(), 200) << "5000 retired: the list is emptied whenever it holds 300";
  stTMCData* loc10 = Find(1, 10);
  ASSERT_NE(loc10, nullptr);
  ASSERT_NE(loc10->pPoints, nullptr) << "the refresh loaded the geometry";
  EXPECT_EQ(loc10->nPtNum, 2);
  EXPECT_EQ(loc10->byLevel, 3);
  // Remembered so that the reuse below can be told from a second load of the geometry.
  const ST_GEO_PTXY* points = loc10->pPoints;
  tmc_->RefreshTmcData();
  EXPECT_EQ(Find(1, 10), loc10) << "an entry delivered again is kept";

  // Dropped, then delivered again: back from the retired list, geometry and all.
  const std::vector<stTmcLocEntry> only20 = {Loc(1, 20)};
  provider_.events = {Event(9, 4, only20)};
  tmc_->RefreshTmcData();
  EXPECT_EQ(Table(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 20}}));
  // This refresh drops (1, 10) and (3, 1), so the 200 retired entries become 202.
  EXPECT_EQ(tmc_->GetRetiredCount(), 202);
  const std::vector<stTmcLocEntry> again = {Loc(1, 10, '0'), Loc(1, 10)};
  provider_.events = {Event(10, 6, again), Event(9, 4, only20)};
  // Location 10 now comes twice within event 10, first with direction '0'. The first one counts,
  // as the direction check below shows, and the class is taken from the new event.
  tmc_->RefreshTmcData();
  stTMCData* back = Find(1, 10);
  ASSERT_EQ(back, loc10);
  // The same point array as before the entry was retired: the geometry travelled with the entry
  // and was not loaded again.
  EXPECT_EQ(back->pPoints, points);
  EXPECT_EQ(back->byClass, 6);
  EXPECT_EQ(back->chDirect, '0');
  // One entry left the retired list and none joined it, because (1, 20) is delivered again: 202 -
  // 1.
  EXPECT_EQ(tmc_->GetRetiredCount(), 201);
}

// Checks the road records twice, first straight from tmc_ and then through the path settings,
// which ask the engine's own tool.
TEST_F(TmcDataMngTest, RoadRecordsFeedTheRouteSettings) {
  Connect();
  const std::vector<stTmcLocEntry> a = {Loc(1, 10), Loc(1, 99)}, b = {Loc(1, 20)}, c = {Loc(1, 10)};
  provider_.events = {Event(1, 4, a), Event(2, 6, b), Event(3, 0, c)};
  ST_TMC_BLOCK* records = nullptr;
  int count = 0;
  tmc_->GetCalTmcData(records, count);
  ASSERT_EQ(count, 2) << "an unknown link and an event of class 0 give nothing";
  // Road id 0x20001 comes out split, as block 1 and road 1, and the value of the record is the
  // event's class. The records keep the order in which the provider delivered the events.
  EXPECT_EQ(records[0].nBreadth, kRoad1 & 0x1FFFFu);
  EXPECT_EQ(records[0].nRutNum, kRoad1 >> 17);
  EXPECT_EQ(records[0].nValue, 4);
  EXPECT_EQ(records[1].nBreadth, kRoad2 & 0x1FFFFu);
  EXPECT_EQ(records[1].nRutNum, kRoad2 >> 17);
  EXPECT_EQ(records[1].nValue, 6);
  EngineHeapFree(records);
  // Reading the road records must give the provider's set back as well.
  EXPECT_EQ(provider_.releases, provider_.fetches);

  // The engine's tool 3 answers the route settings' block values.
  CSDEControler::RegisterToolFactory(EN_TOOL_TMC, [](CSDEControler*) -> IGIS_Tool* { return new CTmcDataMng; });
  CTmcDataMng* tool = static_cast<CTmcDataMng*>(control_->GetSysTool(EN_TOOL_TMC));
  ASSERT_NE(tool, nullptr);
  // GetBlockValue is passed no tool, so the callbacks have to be on the engine's tool; those on
  // tmc_ would not be seen.
  tool->SetRegister(Provider::Fetch);
  tool->SetRelease(Provider::Release);
  CGIS_NetworkPathInfo info;
  _tagOUID road;
  road.nValue = kRoad2;
  EXPECT_EQ(info.GetBlockValue(road), 6);
  // 0x60001 is road 3 of block 1, which no link names, so it has no block value.
  road.nValue = 0x60001;
  EXPECT_EQ(info.GetBlockValue(road), 0);
}

// Uses hand-made end points to check how entries are chained: the second end point of one must
// meet the first of the next for '1', and the other way round for '0'.
TEST_F(TmcDataMngTest, EventLengthAndDirection) {
  // Locations given against the order of travel: chained, 10 starts.
  const std::vector<stTmcLocEntry> along = {Loc(1, 20, '1', {kX + 2000, kY}, {kX + 3000, kY}),
                                            Loc(1, 10, '1', {kX + 1000, kY}, {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> against = {Loc(1, 10, '0', {kX + 1000, kY}, {kX + 2000, kY}),
                                              Loc(1, 20, '0', {kX + 2000, kY}, {kX + 3000, kY})};
  const stTmcProviderEvent e1 = Event(1, 2, along), e2 = Event(2, 2, against);
  float length = 0;
  uint8_t level = 0;
  // No callbacks are connected here: an event passed in directly needs only the tables.
  ASSERT_EQ(tmc_->GetEventRange(&e1, length, level), 1);
  // The two locations lie on one row and share kX + 2000, so their summed length equals the
  // straight distance between the outer ends.
  EXPECT_NEAR(length, CalcDist(kX + 1000, kY, kX + 3000, kY), 0.5);
  // Level 3 belongs to location 10, the last one delivered, although the chain ends at 20, whose
  // level is 2. The event layer chooses by the chain instead, so the two must not be merged.
  EXPECT_EQ(level, 3) << "the road level of the last location";
  const std::vector<stTmcLocEntry> unknown = {Loc(1, 10), Loc(1, 99)};
  const stTmcProviderEvent e3 = Event(3, 2, unknown);
  // One unknown location spoils the whole event; the length of the known location 10 is not given
  // as a partial answer.
  EXPECT_EQ(tmc_->GetEventRange(&e3, length, level), 0);

  // Sectors count counterclockwise from east: due east, north, west and south give 0, 2, 4 and 6.
  // The sector is the direction from the car to the start of the event, not the direction of
  // travel.
  struct Row {
    const stTmcProviderEvent* event;
    ST_GEO_PTXY car;
    ST_GEO_PTXY start;
    char sector;
    const char* legend;
  };
  const Row rows[] = {
      {&e1, {kX, kY}, {kX + 1000, kY}, 0, "along: start east of the car"},
      {&e1, {kX + 1000, kY - 1000}, {kX + 1000, kY}, 2, "along: start north"},
      {&e2, {kX + 4000, kY}, {kX + 3000, kY}, 4, "against: chained from 20's second end point, west"},
      {&e2, {kX + 3000, kY + 1000}, {kX + 3000, kY}, 6, "against: south"},
  };
  for (const Row& r : rows) {
    // Both outputs start at -1, a value that no row expects, so a call that leaves them unwritten
    // shows up.
    float distance = -1;
    char sector = -1;
    ASSERT_EQ(tmc_->GetCarToEvent(r.car.x, r.car.y, r.event, distance, sector), 1) << r.legend;
    EXPECT_NEAR(distance, CalcDist(r.start.x, r.start.y, r.car.x, r.car.y), 0.01) << r.legend;
    EXPECT_EQ(sector, r.sector) << r.legend;
  }
  const stTmcProviderEvent empty = Event(4, 2, {});
  float distance;
  char sector;
  // An event without entries has no start, so the call reports 0 and the outputs are not looked
  // at.
  EXPECT_EQ(tmc_->GetCarToEvent(kX, kY, &empty, distance, sector), 0);
}

// The vehicle is moved only through the guide, and the tool's answers are checked at kX + 300 and
// kX + 2200. The route lies on one row, so distances along it equal straight distances.
TEST_F(TmcDataMngTest, EventsOnTheRoute) {
  // Start, node on road 1 at kX+1000, node on road 2 at kX+2000, end.
  CNavGuide* guide = static_cast<CNavGuide*>(control_->GetSysTool(EN_TOOL_GUIDE));
  ASSERT_NE(guide, nullptr);
  CGIS_NetworkRoute route;
  guidetest::FillPath(route, {P('b', kX, kY), P('n', kX + 1000, kY), P('n', kX + 2000, kY), P('e', kX + 3500, kY)},
                      {{1}, {2}, {3, -1, 5}});
  CGIS_Pathpoint** pts = route.GetNetworkPath()->GetPathPointList();
  // The tool matches events to the route by road id, so the two nodes get the roads that the link
  // table gives to locations 10 and 20.
  static_cast<CGIS_PathpointNode*>(pts[1])->GetRutID()->nValue = kRoad1;
  static_cast<CGIS_PathpointNode*>(pts[2])->GetRutID()->nValue = kRoad2;
  guide->SetRouteInfo(&route);
  ASSERT_EQ(guide->InitNavigate(), 1);
  Connect();
  const std::vector<stTmcLocEntry> on2 = {Loc(1, 20, '1', {kX + 2000, kY}, {kX + 3000, kY})};
  const std::vector<stTmcLocEntry> on1 = {Loc(1, 10, '1', {kX + 1000, kY}, {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> on2Against = {Loc(1, 20, '0', {kX + 2000, kY}, {kX + 3000, kY})};
  // Delivered with the farther event first, so that the order of the answer shows sorting by
  // distance. Event 22 lies on the same road as 21 and differs only in direction.
  provider_.events = {Event(21, 3, on2), Event(11, 5, on1), Event(22, 4, on2Against)};

  const ST_GEO_PTXY car = {kX + 300, kY};
  // The guide has to know the vehicle's position before events can be told to lie ahead. The
  // second argument is the stretch between path points: 0 here, and 1 and 2 as the vehicle moves
  // on.
  ASSERT_EQ(guide->GetNavigateVoice(car, 0, 1), 1);
  stTmcRouteEvent* events = nullptr;
  // Event 11 starts 700 units ahead of the car and event 21 1700, so 11 comes first.
  ASSERT_EQ(tmc_->GetEventOnRoute(&route, car.x, car.y, events), 2) << "the event against the route is not on it";
  EXPECT_EQ(events[0].nEventId, 11u);
  EXPECT_NEAR(events[0].fDistance, CalcDist(car.x, car.y, kX + 1000, kY), 1.0);
  EXPECT_EQ(events[1].nEventId, 21u);
  EXPECT_NEAR(events[1].fDistance, CalcDist(car.x, car.y, kX + 2000, kY), 1.0);
  EXPECT_NEAR(events[1].fLength, CalcDist(kX + 2000, kY, kX + 3000, kY), 0.5);
  EXPECT_EQ(events[1].byLevel, 2);
  EXPECT_EQ(events[1].byClass, 3);

  // Past the second node: the event on road 1 lies behind.
  ASSERT_EQ(guide->GetNavigateVoice({kX + 1500, kY}, 1, 1), 1);
  // The guide is led over the stretches one by one, without skipping the middle one.
  ASSERT_EQ(guide->GetNavigateVoice({kX + 2200, kY}, 2, 1), 1);
  ASSERT_EQ(tmc_->GetEventOnRoute(&route, kX + 2200, kY, events), 2);
  // The event on road 1 is found by its id, since the order of the two is not fixed by this test
  // at this position.
  const stTmcRouteEvent* behind1 = events[0].nEventId == 11u ? &events[0] : &events[1];
  EXPECT_EQ(behind1->nEventId, 11u);
  // An event behind the vehicle stays in the list, marked by level 255 and distance 0; a caller
  // has to look at the level before it uses the distance.
  EXPECT_EQ(behind1->byLevel, 255);
  EXPECT_EQ(behind1->fDistance, 0);
  EXPECT_NE(events[0].nEventId, events[1].nEventId) << "the event on the road driven now is still on the route";

  // Words 0 and 1 as block and road number.
  const std::vector<stTmcLocEntry> road2 = {Loc(kRoad2 & 0x1FFFFu, kRoad2 >> 17, '1', {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> road1 = {Loc(kRoad1 & 0x1FFFFu, kRoad1 >> 17, '1', {kX + 1000, kY})};
  const stTmcProviderEvent ahead = Event(1, 2, road2), behind = Event(2, 2, road1);
  EXPECT_EQ(tmc_->IsRouteEvent(&ahead, &route), 1);
  // The vehicle is still at kX + 2200: road 2, which it is driving on, counts as on the route, and
  // road 1 behind it no longer does.
  EXPECT_EQ(tmc_->IsRouteEvent(&behind, &route), 0);
  // The guide belongs to the engine and holds a pointer to the local route, so it must let go
  // before the route is destroyed.
  guide->SetRouteInfo(nullptr);
}

/* The features of a layer, in order. */
std::vector<CGIS_BaseFeaLine*> Lines(CGIS_MapLayer* layer) {
  // The pointers remain the layer's. A refresh replaces the lines, so a list collected before it
  // must not be used after it.
  std::vector<CGIS_BaseFeaLine*> out;
  CMPtrList* list = layer->GetDataList();
  // GetNext returns the current element and moves pos on; pos becomes null after the last one and
  // ends the loop.
  for (MPOSITION pos = list->GetHeadPosition(); pos;) {
    CGIS_BaseFea* f = static_cast<CGIS_BaseFea*>(list->GetNext(pos));
    EXPECT_EQ(f->GetFeatureType(), EN_GEOOBJ_LINE);
    out.push_back(static_cast<CGIS_BaseFeaLine*>(f));
  }
  return out;
}

using XY = std::vector<std::pair<int, int>>;

// Pairs of int can be compared and printed by the test framework, so a mismatch shows its
// coordinates.
XY Pairs(const ST_GEO_PTXY* p, int n) {
  XY out;
  for (int i = 0; i < n; ++i) out.emplace_back(p[i].x, p[i].y);
  return out;
}
XY Pairs(const std::vector<ST_GEO_PTXY>& v) { return Pairs(v.data(), static_cast<int>(v.size())); }
XY PointsOf(CGIS_BaseFeaLine* line) { return Pairs(line->GetPointList(), line->GetPointCount()); }

/* A traffic line's drawing settings: its colour on both pens, width 8 at
 * every level, the style's width count, line style 0, no font or fill. */
void ExpectTrafficPen(CGIS_BaseFeaLine* line, uint32_t colour, int scaleCount) {
  tagFEAVIEWSET* set = line->GetViewSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->pen.clrBorder, colour);
  EXPECT_EQ(set->pen.clrLine, colour);
  for (uint8_t w : set->pen.byWidth) EXPECT_EQ(w, 8);
  EXPECT_EQ(set->pen.byScaleCount, scaleCount);
  EXPECT_EQ(set->pen.byStyle, 0);
  EXPECT_EQ(set->brush.clrFill, 0u);
  // The fields are combined by OR, so the result is 0 only if each of them is.
  EXPECT_EQ(set->font.clrText | set->font.clrOutline | static_cast<uint32_t>(set->font.nSize | set->font.nStyle), 0u);
}

/* The base map's line styles 4 to 10 with width counts that tell them
 * apart: 20 + style. */
void SetStyleCounts(CGIS_MapSetting* setting) {
  setting->SetDspMap(EN_DSPMAP_A11);
  // The counts run from 24 to 30, so each style is recognizable by its count and none looks like
  // the 0 of a line drawn without a style.
  for (int style = 4; style <= 10; ++style) {
    CDspLayerStyle* st = setting->GetLayerStyle(EN_DSPMAP_A11, style);
    ASSERT_NE(st, nullptr);
    st->GetPen().byScaleCount = static_cast<uint8_t>(20 + style);
  }
}

// Checks what gets a line and in which order, once without and once with the base map's styles,
// then looks at drawn pixels, and last at a refresh with fewer events.
TEST_F(TmcDataMngTest, DataLayerHoldsOneLinePerLocatedEntryByClassThenStyle) {
  const uint8_t levels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  const int styles[] = {10, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4};
  // The two arrays run in parallel: the higher the level number, the lower the style, and 255
  // falls to 4 like level 9. sizeof gives the element count because the elements are single bytes.
  for (size_t i = 0; i < sizeof levels; ++i) EXPECT_EQ(CTmcDataMng::StyleOfLevel(levels[i]), styles[i]) << i;

  Connect();
  const uint32_t kBlue = 0xC06030, kGreen = 0x20A010;
  // Event 1 (class 2): levels 3, 0 and 2, a location without points and an
  // unknown one; event 2 (class 1): levels 5 and 9; classes 0 and 8 are
  // not drawn.
  const std::vector<stTmcLocEntry> a = {Loc(1, 30), Loc(1, 10), Loc(1, 90), Loc(1, 99), Loc(1, 20)},
                                   b = {Loc(1, 40), Loc(1, 50)}, c = {Loc(1, 70)}, d = {Loc(1, 60)};
  provider_.events = {Event(1, 2, a), Event(2, 1, b), Event(3, 0, c), Event(4, 8, d)};
  provider_.events[0].nColor = kBlue;
  provider_.events[1].nColor = kGreen;
  // Fetched once and used across all refreshes below: the layer stays, only its lines change.
  CGIS_MapLayer* layer = tmc_->GetTmcDataLayer();
  ASSERT_NE(layer, nullptr);

  struct Row {
    uint32_t code;
    uint32_t colour;
    int style;
  };
  // Class 1 before class 2; within a class style 4 before style 10.
  const Row rows[] = {{50, kGreen, 4}, {40, kGreen, 6}, {10, kBlue, 8}, {20, kBlue, 9}, {30, kBlue, 10}};
  // The unstyled pass has to come first, since the styles stay set in the map settings once
  // SetStyleCounts has run.
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "with the base map's styles" : "without a display map: width count 0");
    if (styled) SetStyleCounts(Mng()->GetMapSetting());
    // The lines take their style when they are built, so a change of styles needs a refresh.
    tmc_->RefreshTmcData();
    const std::vector<CGIS_BaseFeaLine*> lines = Lines(layer);
    // Nine entries are delivered. 90 has no points, 99 is unknown, 70 has class 0 and 60 class 8,
    // which leaves five.
    ASSERT_EQ(lines.size(), sizeof rows / sizeof rows[0]) << "entries without geometry and classes 0 and 8 left out";
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(rows[i].code);
      EXPECT_EQ(PointsOf(lines[i]), Pairs(geometry_.at(rows[i].code).second));
      ExpectTrafficPen(lines[i], rows[i].colour, styled ? 20 + rows[i].style : 0);
      EXPECT_EQ(lines[i]->GetStyleArrowLast(), 0);
    }
  }
  // A known location without points keeps its place in the table; it only gets no line.
  ASSERT_NE(Find(1, 90), nullptr);
  EXPECT_EQ(Find(1, 90)->pPoints, nullptr);

  // A frame of the layer: the line of location 10 in event 1's colour.
  sde::CMapView::Init();
  geotest::TestView view;
  geotest::Picture pic;
  // The view draws into this picture. The pointer is taken back below because pic, declared after
  // view, is destroyed first.
  view.s->m_pCurTarget = &pic.target;
  EXPECT_EQ(DrawUserLayer(view.get(), layer), 1);
  const tagMPOINT on = view.Pix({kX + 1500, kY});
  EXPECT_EQ(pic.At(on.x, on.y), kBlue);
  EXPECT_EQ(pic.At(on.x, on.y + 12), 0xFFFFFFul) << "a line 8 pixels wide";
  const tagMPOINT off = view.Pix({kX + 3000, kY - 1000});
  EXPECT_EQ(pic.At(off.x, off.y), 0xFFFFFFul) << "nothing drawn for the class 8 location";
  view.s->m_pCurTarget = nullptr;

  // A refresh replaces the lines.
  provider_.events = {Event(2, 1, b)};
  provider_.events[0].nColor = kGreen;
  tmc_->RefreshTmcData();
  ASSERT_EQ(Lines(layer).size(), 2u);
  // Location 50 has style 4 and 40 has style 6, so 40 is the second line.
  EXPECT_EQ(PointsOf(Lines(layer)[1]), Pairs(geometry_.at(40).second));
}

// Events are passed in directly, without a provider. The same layer serves all rows, so each row
// also shows what happens to the line left by the one before.
TEST_F(TmcDataMngTest, EventLayerChainsOneEventIntoALineWithAnArrow) {
  SetStyleCounts(Mng()->GetMapSetting());
  CGIS_MapLayer* layer = tmc_->GetTmcEventLayer();
  ASSERT_NE(layer, nullptr);
  const std::vector<ST_GEO_PTXY>& g10 = geometry_.at(10).second;
  const std::vector<ST_GEO_PTXY>& g20 = geometry_.at(20).second;
  // The point where two locations meet is kept twice, as in the layer's own line: 2 points of
  // location 10 and 3 of 20 give 5. x is taken by value, so the shared geometry is left alone.
  auto cat = [](std::vector<ST_GEO_PTXY> x, const std::vector<ST_GEO_PTXY>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  auto reversed = [](std::vector<ST_GEO_PTXY> x) { return std::vector<ST_GEO_PTXY>(x.rbegin(), x.rend()); };
  struct Row {
    const char* legend;
    std::vector<stTmcLocEntry> locs;
    int result;
    ST_GEO_PTXY start;
    std::vector<ST_GEO_PTXY> points;  // all, or the first and the last
    int style;                        // of the last location's level
  };
  const Row rows[] = {
      {"along, given out of order", {Loc(1, 20, '1'), Loc(1, 10, '1')}, 1, g10[0], cat(g10, g20), 9},
      {"against: each location reversed", {Loc(1, 10, '0'), Loc(1, 20, '0')}, 1, g20.back(),
       cat(reversed(g20), reversed(g10)), 8},
      {"a location without points: nothing drawn", {Loc(1, 10), Loc(1, 90)}, 0, {0, 0}, {}, 0},
      {"11000 points in a chain: 10000 kept", {Loc(1, 80), Loc(1, 70)}, 1, {kX + 3000, kY - 1500},
       {{kX + 3000, kY - 1500}, {kX + 12998, kY - 1500}}, 7},
      {"an unknown location", {Loc(1, 10), Loc(1, 99)}, 0, {0, 0}, {}, 0},
      {"no locations", {}, 0, {0, 0}, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Points into the row's own entries, which live as long as rows.
    stTmcProviderEvent e = Event(5, 3, r.locs);
    e.nColor = 0x123456;
    int x = -1, y = -1;
    // A call that fails has to write 0 to both coordinates, not leave the -1 they start with.
    EXPECT_EQ(tmc_->SetTmcEventLayer(&e, x, y), r.result);
    EXPECT_EQ(x, r.start.x);
    EXPECT_EQ(y, r.start.y);
    const std::vector<CGIS_BaseFeaLine*> lines = Lines(layer);
    // The result is 1 or 0 and so is the number of lines: an event that cannot be drawn still
    // clears the previous one.
    ASSERT_EQ(lines.size(), static_cast<size_t>(r.result)) << "the earlier event's line is gone";
    if (!r.result) continue;
    const XY points = PointsOf(lines[0]), expected = Pairs(r.points);
    if (points.size() > 100) {
      // The first 6000 points come from location 70 and the next 4000 from 80, whose 4000th point
      // is kX + 8999 + 3999 = kX + 12998. For this row the expected list holds only the two ends.
      EXPECT_EQ(points.size(), 10000u);
      EXPECT_EQ(points.front(), expected.front());
      EXPECT_EQ(points.back(), expected.back());
    } else {
      EXPECT_EQ(points, expected);
    }
    EXPECT_EQ(lines[0]->GetStyleArrowLast(), 2);
    // The style follows the last location of the chain, not of the delivery: 20 given before 10
    // still ends the chain, and its level 2 gives style 9.
    ExpectTrafficPen(lines[0], 0x123456, 20 + r.style);
  }
  // Showing a single event puts nothing into the data layer.
  EXPECT_TRUE(Lines(tmc_->GetTmcDataLayer()).empty());
}

// Covers the life of the map: made with the tool, gone with it, and kept as long as another tool
// is alive.
TEST_F(TmcDataMngTest, UserMapLivesWithTheTool) {
  CGIS_MapManager* maps = Mng()->GetMapManager();
  CGIS_GeoMap* map = maps->GetMap(CTmcDataMng::kUserMapId);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetLayerMng()->GetLayerCount(), 2);
  EXPECT_EQ(map->GetLayerMng()->GetLayer(0), tmc_->GetTmcDataLayer());
  EXPECT_EQ(map->GetLayerMng()->GetLayer(1), tmc_->GetTmcEventLayer());
  // With lines in both layers (the sanitizer sees them freed).
  Connect();
  const std::vector<stTmcLocEntry> a = {Loc(1, 10), Loc(1, 20)};
  provider_.events = {Event(1, 2, a)};
  tmc_->RefreshTmcData();
  int x, y;
  ASSERT_EQ(tmc_->SetTmcEventLayer(&provider_.events[0], x, y), 1);
  tmc_.reset();
  EXPECT_EQ(maps->GetMap(CTmcDataMng::kUserMapId), nullptr);

  // A second tool (tests make one beside the engine's) leaves the other's
  // map alone, whichever goes first.
  std::unique_ptr<CTmcDataMng> first(new CTmcDataMng), second(new CTmcDataMng);
  // The layer checks show whose map is left: after the second tool goes it is the first one's, and
  // further down, in the opposite order, the second one's.
  second.reset();
  ASSERT_NE(maps->GetMap(CTmcDataMng::kUserMapId), nullptr);
  EXPECT_EQ(maps->GetMap(CTmcDataMng::kUserMapId)->GetLayerMng()->GetLayer(0), first->GetTmcDataLayer());
  second.reset(new CTmcDataMng);
  first.reset();
  ASSERT_NE(maps->GetMap(CTmcDataMng::kUserMapId), nullptr);
  EXPECT_EQ(maps->GetMap(CTmcDataMng::kUserMapId)->GetLayerMng()->GetLayer(1), second->GetTmcEventLayer());
}

// For each seed the queries are first all run by the engine and written out as JSON, then the
// reference answers them in one run and the two are compared query by query.
TEST_F(TmcDataMngTest, RouteAvoidsABlockedRoadExactlyWhenTheCostReferenceDoes) {
  // Routes over seeded flat grids with the traffic switch on, the engine's
  // tool 3 blocking one inner road of the route found without events.
  int avoided = 0, kept = 0;
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    const network_test::FlatGrid grid(seed, 11, 9, 120);
    LoadGrid(grid);
    // mt19937 yields the same numbers everywhere for a given seed, and they are reduced by %
    // rather than by a library distribution, so each run asks the same queries.
    std::mt19937 rnd(seed);
    // What the engine answered, kept until the reference has run. An entry is added exactly when a
    // query is written, so index i means the same query in both.
    struct Asked {
      uint32_t blocked;
      uint32_t cost;
      bool uses;
    };
    std::vector<Asked> asked;
    std::ostringstream queries;
    const uint32_t routable = static_cast<uint32_t>(grid.isolated);
    std::vector<stTmcLocEntry> loc(1);
    for (int pref = 0; pref < 4; ++pref)
      for (int k = 0; k < 8; ++k) {
        // The offset added to from runs from 1 to routable - 1, so the two roads always differ.
        // With 10 roads, from 7 and a remainder of 8, to is (7 + 1 + 8) % 10 = 6.
        const uint32_t from = rnd() % routable, to = (from + 1 + rnd() % (routable - 1)) % routable;
        // The low 18 bits of w8 bound the offset on a road; the + 1 makes that bound itself a
        // possible value.
        const uint32_t fe = rnd() % ((grid.roads[from].w8 & 0x3FFFF) + 1);
        const uint32_t te = rnd() % ((grid.roads[to].w8 & 0x3FFFF) + 1);
        // The route without traffic events; one of its inner roads blocked.
        provider_.events.clear();
        ST_LEG_PATH open;
        // A route of fewer than three roads has no inner road to block. The query is dropped
        // before anything is written, so the JSON and asked stay in step.
        if (Route(from, fe, to, te, pref, open) == 0xFFFFFFFFu || open.roads.size() < 3) continue;
        // Takes the middle road: index 1 of three, index 2 of four. The grid lies in block 0, so
        // the shifted id is the plain road number.
        const uint32_t blocked = open.roads[open.roads.size() / 2].nId >> 17;
        // A route cannot avoid the road it starts or ends on, so blocking one would test nothing.
        if (blocked == from || blocked == to) continue;
        const uint32_t cls = 1 + rnd() % 3;
        // The + 1 matches the location codes that LoadGrid gave the roads. The single element is
        // overwritten in place, so the address the event holds stays valid.
        loc[0] = Loc(1, blocked + 1);
        provider_.events = {Event(1, cls, loc)};
        ST_LEG_PATH path;
        const uint32_t cost = Route(from, fe, to, te, pref, path);
        bool uses = false;
        for (const auto& r : path.roads) uses = uses || (r.nId >> 17) == blocked;
        // The engine's path goes into the query as well, so the reference can walk it and work out
        // its cost. asked is still empty at the first query, which therefore gets no comma before
        // it.
        queries << (asked.empty() ? "" : ",") << "{\"pref\":" << pref << ",\"evite\":16,\"blocks\":[["
                << blocked << "," << cls << "]],\"from\":[" << from << "," << fe << "],\"to\":[" << to << ","
                << te << "],\"path\":[";
        for (size_t i = 0; i < path.roads.size(); ++i)
          queries << (i ? "," : "") << "[" << (path.roads[i].nId >> 17) << "," << path.roads[i].nExit << "]";
        queries << "]}";
        asked.push_back(Asked{blocked, cost, uses});
      }
    // Of the 32 queries tried per seed more than ten must remain, or the comparison would say
    // little.
    ASSERT_GT(asked.size(), 10u);
    // The process id keeps test processes that run side by side from sharing the file.
    const std::string in = ::testing::TempDir() + std::to_string(::getpid()) + "-tmc_avoid_in.json";
    // Json() leaves its object open, and the text added here closes it. The stream is a temporary,
    // so the file is flushed and closed at the end of this statement, before the script reads it.
    std::ofstream(in) << grid.Json() << ",\"queries\":[" << queries.str() << "]}";
    const std::string script =
        std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/flat_route_reference.py";
    std::istringstream out(platform::testing::Capture("/usr/bin/python3 " + script + " <" + in));
    std::remove(in.c_str());
    for (size_t i = 0; i < asked.size(); ++i) {
      // The reference prints ten numbers per query; all must be read, even the unused summary, to
      // reach the next query in the right place.
      long best = -2, cost = -2, summary[5], avoiding = -2, through = -2;
      int walk = -1;
      ASSERT_TRUE(out >> best >> cost >> walk >> summary[0] >> summary[1] >> summary[2] >> summary[3] >>
                  summary[4] >> avoiding >> through)
          << "the reference answered query " << i;
      const Asked& a = asked[i];
      SCOPED_TRACE(testing::Message() << "query " << i << ", road " << a.blocked << " blocked");
      ASSERT_GE(best, 0) << "the unblocked route is still there";
      ASSERT_NE(a.cost, 0xFFFFFFFFu);
      // Two checks on the cost: the engine's figure must be the optimum, and the path it returned,
      // priced by the reference, must cost the same.
      EXPECT_EQ(static_cast<long>(a.cost), best);
      EXPECT_EQ(walk, 1);
      EXPECT_EQ(cost, best) << "the route's own cost";
      // Equal optima either way: either route is right.
      if (avoiding >= 0 && (through < 0 || avoiding < through)) {
        // A negative cost means that there is no such route. With avoiding 900 and through 1200
        // the engine must avoid the road, with the figures swapped it must use it, and at 900 each
        // the branches are skipped.
        EXPECT_FALSE(a.uses) << "avoiding costs " << avoiding << ", going through " << through;
        avoided += !a.uses;
      } else if (through >= 0 && (avoiding < 0 || through < avoiding)) {
        EXPECT_TRUE(a.uses) << "avoiding costs " << avoiding << ", going through " << through;
        kept += a.uses;
      }
    }
  }
  // Both outcomes have to occur over the three seeds; otherwise one side of the comparison would
  // pass without ever being tried.
  EXPECT_GT(avoided, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
