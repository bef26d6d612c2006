/*
 * CTmcDataMng_test.cpp — the traffic data tool against a test provider
 * (two callbacks over records built here) and hand-made TMC location
 * tables: empty answers without callbacks or with damaged records, the
 * table's limit, folding of duplicates and reuse of retired entries with
 * their geometry, the road records for the route settings, lengths and
 * directions of events, and events ahead of and behind the vehicle on a
 * route the guidance follows.
 */
#include "sde/CTmcDataMng.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "GuidePathFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CNavGuide.h"
#include "sde/CSDEControler.h"
#include "sde/EngineHeap.h"
#include "sde/EngineUtil.h"

namespace {

using namespace sde;
using guidetest::Entry;
using guidetest::P;
using guidetest::Pt;

constexpr int kX = 950000, kY = 4710000;
constexpr uint32_t kRoad1 = 0x20001, kRoad2 = 0x40001;

/* The provider: its events, the pointer array it hands out, and calls. */
struct Provider {
  std::vector<stTmcProviderEvent> events;
  std::vector<const stTmcProviderEvent*> extra;  // handed out after the events (null or damaged)
  std::vector<unsigned long> handed;
  int fetches = 0, releases = 0;
  bool fail = false;

  static Provider* current;
  static int Fetch(unsigned long*& records, int& count) {
    Provider& p = *current;
    ++p.fetches;
    if (p.fail) return 0;
    p.handed.clear();
    for (const stTmcProviderEvent& e : p.events) p.handed.push_back(reinterpret_cast<unsigned long>(&e));
    for (const stTmcProviderEvent* e : p.extra) p.handed.push_back(reinterpret_cast<unsigned long>(e));
    records = p.handed.empty() ? nullptr : p.handed.data();
    count = static_cast<int>(p.handed.size());
    return 1;
  }
  static int Release(unsigned long*&) {
    ++current->releases;
    return 1;
  }
};
Provider* Provider::current = nullptr;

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

stTmcProviderEvent Event(uint32_t id, uint32_t cls, const std::vector<stTmcLocEntry>& entries) {
  stTmcProviderEvent e{};
  e.nEventId = id;
  e.nClass = cls;
  e.nColor = 0x0000FF;
  e.pEntries = entries.empty() ? nullptr : entries.data();
  e.nEntries = static_cast<int32_t>(entries.size());
  return e;
}

class TmcDataMngTest : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    MapDataTest::SetUp();
    Provider::current = &provider_;
    // Locations: breadth 1 {10: kX+1000 → kX+2000 (level 3), 20: kX+2000 →
    // kX+2500 → kX+3000 (level 2)}; links: 10 → road 1, 20 → road 2.
    const std::string t2 = mapdata_test::TmcTable(
        std::string("TMCDATAPT\0", 10), {{1, {{10, 0}, {20, 1}}}},
        {{3, {{kX + 1000, kY}, {kX + 2000, kY}}}, {2, {{kX + 2000, kY}, {kX + 2500, kY}, {kX + 3000, kY}}}});
    const std::string t1 = mapdata_test::TmcTable("TMCLINKTABL", {{1, {{10, kRoad1}, {20, kRoad2}}}});
    device_.Put("SDMMC/Map/dg.ini",
                "[map_data_path]\r\n[tmp_data_path]\r\ndata.t1=\\SDMMC\\Map\\tmc.t1\r\n"
                "data.t2=\\SDMMC\\Map\\tmc.t2\r\n");
    device_.Put("SDMMC/Map/tmc.t2", t2);
    device_.Put("SDMMC/Map/tmc.t1", t1);
    Open(1);
    tmc_.reset(new CTmcDataMng);
  }
  void TearDown() override {
    tmc_.reset();
    Provider::current = nullptr;
    MapDataTest::TearDown();
  }
  void Connect() {
    tmc_->SetRegister(Provider::Fetch);
    tmc_->SetRelease(Provider::Release);
  }
  std::vector<std::pair<uint32_t, uint32_t>> Table() {
    stTMCData** table = nullptr;
    int count = 0;
    tmc_->GetTmcData(table, count);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(table[i]->nCodeA, table[i]->nCodeB);
    return out;
  }
  stTMCData* Find(uint32_t a, uint32_t b) {
    stTMCData** table = nullptr;
    int count = 0;
    tmc_->GetTmcData(table, count);
    for (int i = 0; i < count; ++i)
      if (table[i]->nCodeA == a && table[i]->nCodeB == b) return table[i];
    return nullptr;
  }
  int CalCount() {
    ST_TMC_BLOCK* records = nullptr;
    int count = -1;
    tmc_->GetCalTmcData(records, count);
    EngineHeapFree(records);
    return count;
  }

  Provider provider_;
  std::unique_ptr<CTmcDataMng> tmc_;
};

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
  nullList.nEntries = 4;
  negative.nEntries = -3;
  huge1.nEntries = huge2.nEntries = INT_MAX;
  provider_.events.clear();
  provider_.extra = {nullptr, &nullList, &negative};
  EXPECT_EQ(CalCount(), 0);
  EXPECT_TRUE(Table().empty());
  provider_.extra = {&huge1, &huge2};
  tmc_->RefreshTmcData();
  EXPECT_EQ(CalCount(), 0);
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(provider_.fetches, provider_.releases + 1);
}

TEST_F(TmcDataMngTest, TableKeepsFiveThousandFoldsRepeatsAndReusesRetiredEntries) {
  Connect();
  std::vector<stTmcLocEntry> many;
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
  EXPECT_EQ(Table(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 10}, {1, 20}, {3, 1}}));
  EXPECT_EQ(tmc_->GetRetiredCount(), 200) << "5000 retired: the list is emptied whenever it holds 300";
  stTMCData* loc10 = Find(1, 10);
  ASSERT_NE(loc10, nullptr);
  ASSERT_NE(loc10->pPoints, nullptr) << "the refresh loaded the geometry";
  EXPECT_EQ(loc10->nPtNum, 2);
  EXPECT_EQ(loc10->byLevel, 3);
  const ST_GEO_PTXY* points = loc10->pPoints;
  tmc_->RefreshTmcData();
  EXPECT_EQ(Find(1, 10), loc10) << "an entry delivered again is kept";

  // Dropped, then delivered again: back from the retired list, geometry and all.
  const std::vector<stTmcLocEntry> only20 = {Loc(1, 20)};
  provider_.events = {Event(9, 4, only20)};
  tmc_->RefreshTmcData();
  EXPECT_EQ(Table(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 20}}));
  EXPECT_EQ(tmc_->GetRetiredCount(), 202);
  const std::vector<stTmcLocEntry> again = {Loc(1, 10, '0'), Loc(1, 10)};
  provider_.events = {Event(10, 6, again), Event(9, 4, only20)};
  tmc_->RefreshTmcData();
  stTMCData* back = Find(1, 10);
  ASSERT_EQ(back, loc10);
  EXPECT_EQ(back->pPoints, points);
  EXPECT_EQ(back->byClass, 6);
  EXPECT_EQ(back->chDirect, '0');
  EXPECT_EQ(tmc_->GetRetiredCount(), 201);
}

TEST_F(TmcDataMngTest, RoadRecordsFeedTheRouteSettings) {
  Connect();
  const std::vector<stTmcLocEntry> a = {Loc(1, 10), Loc(1, 99)}, b = {Loc(1, 20)}, c = {Loc(1, 10)};
  provider_.events = {Event(1, 4, a), Event(2, 6, b), Event(3, 0, c)};
  ST_TMC_BLOCK* records = nullptr;
  int count = 0;
  tmc_->GetCalTmcData(records, count);
  ASSERT_EQ(count, 2) << "an unknown link and an event of class 0 give nothing";
  EXPECT_EQ(records[0].nBreadth, kRoad1 & 0x1FFFFu);
  EXPECT_EQ(records[0].nRutNum, kRoad1 >> 17);
  EXPECT_EQ(records[0].nValue, 4);
  EXPECT_EQ(records[1].nBreadth, kRoad2 & 0x1FFFFu);
  EXPECT_EQ(records[1].nRutNum, kRoad2 >> 17);
  EXPECT_EQ(records[1].nValue, 6);
  EngineHeapFree(records);
  EXPECT_EQ(provider_.releases, provider_.fetches);

  // The engine's tool 3 answers the route settings' block values.
  CSDEControler::RegisterToolFactory(EN_TOOL_TMC, [](CSDEControler*) -> IGIS_Tool* { return new CTmcDataMng; });
  CTmcDataMng* tool = static_cast<CTmcDataMng*>(control_->GetSysTool(EN_TOOL_TMC));
  ASSERT_NE(tool, nullptr);
  tool->SetRegister(Provider::Fetch);
  tool->SetRelease(Provider::Release);
  CGIS_NetworkPathInfo info;
  _tagOUID road;
  road.nValue = kRoad2;
  EXPECT_EQ(info.GetBlockValue(road), 6);
  road.nValue = 0x60001;
  EXPECT_EQ(info.GetBlockValue(road), 0);
}

TEST_F(TmcDataMngTest, EventLengthAndDirection) {
  // Locations given against the order of travel: chained, 10 starts.
  const std::vector<stTmcLocEntry> along = {Loc(1, 20, '1', {kX + 2000, kY}, {kX + 3000, kY}),
                                            Loc(1, 10, '1', {kX + 1000, kY}, {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> against = {Loc(1, 10, '0', {kX + 1000, kY}, {kX + 2000, kY}),
                                              Loc(1, 20, '0', {kX + 2000, kY}, {kX + 3000, kY})};
  const stTmcProviderEvent e1 = Event(1, 2, along), e2 = Event(2, 2, against);
  float length = 0;
  uint8_t level = 0;
  ASSERT_EQ(tmc_->GetEventRange(&e1, length, level), 1);
  EXPECT_NEAR(length, CalcDist(kX + 1000, kY, kX + 3000, kY), 0.5);
  EXPECT_EQ(level, 3) << "the road level of the last location";
  const std::vector<stTmcLocEntry> unknown = {Loc(1, 10), Loc(1, 99)};
  const stTmcProviderEvent e3 = Event(3, 2, unknown);
  EXPECT_EQ(tmc_->GetEventRange(&e3, length, level), 0);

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
    float distance = -1;
    char sector = -1;
    ASSERT_EQ(tmc_->GetCarToEvent(r.car.x, r.car.y, r.event, distance, sector), 1) << r.legend;
    EXPECT_NEAR(distance, CalcDist(r.start.x, r.start.y, r.car.x, r.car.y), 0.01) << r.legend;
    EXPECT_EQ(sector, r.sector) << r.legend;
  }
  const stTmcProviderEvent empty = Event(4, 2, {});
  float distance;
  char sector;
  EXPECT_EQ(tmc_->GetCarToEvent(kX, kY, &empty, distance, sector), 0);
}

TEST_F(TmcDataMngTest, EventsOnTheRoute) {
  // Start, node on road 1 at kX+1000, node on road 2 at kX+2000, end.
  CNavGuide* guide = static_cast<CNavGuide*>(control_->GetSysTool(EN_TOOL_GUIDE));
  ASSERT_NE(guide, nullptr);
  CGIS_NetworkRoute route;
  guidetest::FillPath(route, {P('b', kX, kY), P('n', kX + 1000, kY), P('n', kX + 2000, kY), P('e', kX + 3500, kY)},
                      {{1}, {2}, {3, -1, 5}});
  CGIS_Pathpoint** pts = route.GetNetworkPath()->GetPathPointList();
  static_cast<CGIS_PathpointNode*>(pts[1])->GetRutID()->nValue = kRoad1;
  static_cast<CGIS_PathpointNode*>(pts[2])->GetRutID()->nValue = kRoad2;
  guide->SetRouteInfo(&route);
  ASSERT_EQ(guide->InitNavigate(), 1);
  Connect();
  const std::vector<stTmcLocEntry> on2 = {Loc(1, 20, '1', {kX + 2000, kY}, {kX + 3000, kY})};
  const std::vector<stTmcLocEntry> on1 = {Loc(1, 10, '1', {kX + 1000, kY}, {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> on2Against = {Loc(1, 20, '0', {kX + 2000, kY}, {kX + 3000, kY})};
  provider_.events = {Event(21, 3, on2), Event(11, 5, on1), Event(22, 4, on2Against)};

  const ST_GEO_PTXY car = {kX + 300, kY};
  ASSERT_EQ(guide->GetNavigateVoice(car, 0, 1), 1);
  stTmcRouteEvent* events = nullptr;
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
  ASSERT_EQ(guide->GetNavigateVoice({kX + 2200, kY}, 2, 1), 1);
  ASSERT_EQ(tmc_->GetEventOnRoute(&route, kX + 2200, kY, events), 2);
  const stTmcRouteEvent* behind1 = events[0].nEventId == 11u ? &events[0] : &events[1];
  EXPECT_EQ(behind1->nEventId, 11u);
  EXPECT_EQ(behind1->byLevel, 255);
  EXPECT_EQ(behind1->fDistance, 0);
  EXPECT_NE(events[0].nEventId, events[1].nEventId) << "the event on the road driven now is still on the route";

  // Words 0 and 1 as block and road number.
  const std::vector<stTmcLocEntry> road2 = {Loc(kRoad2 & 0x1FFFFu, kRoad2 >> 17, '1', {kX + 2000, kY})};
  const std::vector<stTmcLocEntry> road1 = {Loc(kRoad1 & 0x1FFFFu, kRoad1 >> 17, '1', {kX + 1000, kY})};
  const stTmcProviderEvent ahead = Event(1, 2, road2), behind = Event(2, 2, road1);
  EXPECT_EQ(tmc_->IsRouteEvent(&ahead, &route), 1);
  EXPECT_EQ(tmc_->IsRouteEvent(&behind, &route), 0);
  guide->SetRouteInfo(nullptr);
}

}  // namespace
