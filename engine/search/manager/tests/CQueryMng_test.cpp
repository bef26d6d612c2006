/*
 * CQueryMng_test.cpp — the search manager over the hand-made data set of
 * the index tests: initial values and every condition setter, layer
 * completion, task start and control with an engine the tests put into
 * the engine table, the map-data refresh with running tasks, names and
 * divisions, class layers, the area test and the incremental initials.
 */
#include "search/manager/CQueryMng.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../../index/tests/IndexTablesFixture.h"
#include "../../task/tests/QueryTaskTestSupport.h"
#include "sde/VL_MapDataApi.h"
#include "search/data/CQueryDataMng.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CPoiIdList.h"

namespace {

using querytask_test::Events;
using querytask_test::FakeEngine;
using querytask_test::FakeResult;
using Ev = std::vector<std::pair<uint32_t, intptr_t>>;
using sde::CQueryMng;

// True once one of the three closing codes has been reported. As a WaitFor predicate it ends the
// wait on a failure too, so it does not show by itself that the search found something.
bool Ended(const Ev& e) {
  for (const auto& x : e)
    if (x.first == sde::EN_QUERY_DONE || x.first == sde::EN_QUERY_NONE || x.first == sde::EN_QUERY_FAILED)
      return true;
  return false;
}

// Gives each test an initialised manager over the index data and a fake engine in the
// EN_ENGINE_FIXED slot. Tests of plain setters build their own CQueryMng instead, without
// InitQuery.
class QueryMngTest : public index_test::IndexTest {
 protected:
  // The engine table gets a raw pointer while engine_ keeps ownership, and the slot is filled
  // before a manager exists that could start a task.
  void SetUp() override {
    IndexTest::SetUp();
    Events().Clear();
    engine_.reset(new FakeEngine);
    sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, engine_.get());
    q_.reset(new CQueryMng);
    ASSERT_TRUE(q_->InitQuery(nullptr));
  }
  // The manager goes first, because its task threads may still be calling the fake engine and
  // reading the data. Only then is the engine slot emptied and the base fixture torn down.
  void TearDown() override {
    q_.reset();
    sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, nullptr);
    Events().Clear();
    IndexTest::TearDown();
  }
  // Widens the bytes to int so that a failed comparison prints layer numbers instead of
  // characters.
  std::vector<int> Layers(const sde::vector<unsigned char>& v) {
    return std::vector<int>(v.begin(), v.end());
  }
  // Takes the expected layers from the loaded header, so the tests follow the data set: a first
  // layer of 30 and a count of 3 would give 30, 31, 32. The header must be loaded, since the
  // pointer is not checked.
  std::vector<int> PoiLayers() {
    const sde::ST_PoiHeader* h = q_->GetDataMng()->GetPoiHeader();
    std::vector<int> out;
    for (int i = 0; i < h->nLayerCount; ++i) out.push_back(h->nFirstLayer + i);
    return out;
  }

  // Declared before q_ and therefore destroyed after it, the same order that TearDown keeps.
  std::unique_ptr<FakeEngine> engine_;
  std::unique_ptr<CQueryMng> q_;
};

TEST_F(QueryMngTest, InitialValues) {
  CQueryMng fresh;
  // Both start values are the opposite of what is expected, so a getter that left them unwritten
  // would fail.
  bool on = true;
  int32_t range = 0;
  fresh.GetQueryAroundRangePara(on, range);
  EXPECT_FALSE(on);
  EXPECT_EQ(range, 10000);
  EXPECT_EQ(fresh.GetDataMng(), nullptr);
  EXPECT_EQ(fresh.GetBlockReader(), nullptr);
  EXPECT_EQ(fresh.GetRutQuery(), nullptr);
  EXPECT_EQ(fresh.GetTaskCount(), 0u);
  // The member starts as CQueryTask::kKeepPriority, so this also pins that constant to the largest
  // int32_t.
  EXPECT_EQ(fresh.GetTaskPriority(), 0x7FFFFFFF);
  EXPECT_TRUE(fresh.GetLayers().empty());
  EXPECT_EQ(fresh.GetAreaRange(), 0u);
  EXPECT_TRUE(fresh.GetSearchObjects().empty());
  EXPECT_EQ(fresh.GetFlags(), 0u);
  EXPECT_EQ(fresh.GetMatchKind(), 0u);
  EXPECT_EQ(fresh.GetRoute(), nullptr);
  EXPECT_TRUE(fresh.GetText().IsEmpty());
  EXPECT_EQ(fresh.GetBaseObject(), nullptr);
  EXPECT_EQ(fresh.GetJpIndexNode(), nullptr);
  EXPECT_FALSE(fresh.IsStartPending());
  EXPECT_EQ(fresh.GetBlockId(), -1);
  EXPECT_TRUE(fresh.IsMapInUse());
  // After InitQuery: the data manager, the road queries and a
  // block reader at block -1.
  ASSERT_NE(q_->GetBlockReader(), nullptr);
  EXPECT_EQ(q_->GetBlockReader()->GetBlock(), -1);
  EXPECT_EQ(q_->GetBlockReader()->GetDataMng(), q_->GetDataMng());
  EXPECT_NE(q_->GetRutQuery(), nullptr);
}

// Each case names the whole flags word and the text expected at the end, so a stray bit left by a
// setter fails as surely as a missing one.
TEST_F(QueryMngTest, ConditionSetters) {
  FakeResult road(5, sde::EN_OBJ_ROAD, {0, 0}), poi(6, sde::EN_OBJ_POI, {0, 0});
  const struct {
    const char* legend;
    std::function<void(CQueryMng&)> act;
    uint32_t flags;
    std::wstring text;
  } cases[] = {
      {"match text clears the no-name bit",
       [](CQueryMng& m) {
         // Kind 2 shifted by 8 gives 0x200. If the no-name bit 0x1000 survived the text setter,
         // the word would be 0x1200.
         m.SetNoNameMatchKey(true);
         m.SetQueryMatchText(L"abc");
       },
       0x200, L"abc"},
      {"several words", [](CQueryMng& m) { m.SetNoNameMatchKey(true), m.SetQuerySeveralWords(L"a b"); },
       0x100, L"a b"},
      {"initials upper-cased", [](CQueryMng& m) { m.SetQueryJianPin(L"abc"); }, 0x300, L"ABC"},
      {"initials longer than 200 bytes kept whole",
       [](CQueryMng& m) { m.SetQueryJianPin(std::wstring(258, L'q').c_str()); }, 0x300,
       std::wstring(258, L'Q')},
      {"phone keeps the no-name bit",
       [](CQueryMng& m) {
         // Unlike the match text, the phone text leaves bit 12 alone: 0x1000 plus kind 4 shifted
         // by 8 is 0x1400.
         m.SetNoNameMatchKey(true);
         m.SetQueryPhone(L"025");
       },
       0x1400, L"025"},
      {"all text keeps the no-name bit",
       [](CQueryMng& m) {
         // Going back to kind 0 removes 0x200 and empties the text, while the bit set in between
         // stays.
         m.SetQueryMatchText(L"x");
         m.SetNoNameMatchKey(true);
         m.SetQueryAllText();
       },
       0x1000, L""},
      {"all classes on takes the class text",
       [](CQueryMng& m) {
         // The class text replaces "x" but the match kind is kept: 0x200 plus the all-classes bit
         // 0x2.
         m.SetQueryMatchText(L"x");
         m.SetReturnAllClass(true, L"全部");
       },
       0x202, L"全部"},
      {"all classes off keeps the text",
       [](CQueryMng& m) {
         // Switching off clears only the bit. The text passed along with false is ignored, so the
         // earlier class text remains.
         m.SetReturnAllClass(true, L"全部");
         m.SetReturnAllClass(false, L"other");
       },
       0, L"全部"},
      {"city options and towns",
       [](CQueryMng& m) {
         // The first city option is the higher of the two bits, 0x20, which with the town bit 0x40
         // makes 0x60.
         m.SetQueryCity(true, false);
         m.SetQueryTown(true);
       },
       0x60, L""},
      {"second city option", [](CQueryMng& m) { m.SetQueryCity(false, true); }, 0x10, L""},
      {"POI with road, crossing and house number",
       [](CQueryMng& m) {
         m.SetQueryPoiAndRoad(true);
         m.SetQueryPoiAndARC(true);
         m.SetQueryPoiAndHouseNumber(true);
       },
       0x700000, L""},
      {"child POI clears crossing and house number",
       [&](CQueryMng& m) {
         // The three bits make 0x700000. Choosing a parent POI takes away 0x600000 and adds the
         // base-object bit 0x10000, which leaves 0x110000.
         m.SetQueryPoiAndRoad(true);
         m.SetQueryPoiAndARC(true);
         m.SetQueryPoiAndHouseNumber(true);
         m.SetQueryChildPoi(&poi);
       },
       0x110000, L""},
      {"road base", [&](CQueryMng& m) { EXPECT_TRUE(m.SetQueryRoadBase(&road)); }, 0x10000, L""},
      {"a POI is not a road base",
       [&](CQueryMng& m) {
         // A refused object must leave the earlier base and its flag in place, not clear them.
         m.SetQueryRoadBase(&road);
         EXPECT_FALSE(m.SetQueryRoadBase(&poi));
         EXPECT_EQ(m.GetBaseObject(), &road);
       },
       0x10000, L""},
      {"a null road base clears",
       [&](CQueryMng& m) {
         // Null is a valid argument that means "no base": the call succeeds and removes both the
         // pointer and the flag.
         m.SetQueryRoadBase(&road);
         EXPECT_TRUE(m.SetQueryRoadBase(nullptr));
         EXPECT_EQ(m.GetBaseObject(), nullptr);
       },
       0, L""},
      {"no route: nothing changes", [](CQueryMng& m) { EXPECT_FALSE(m.SetQueryAboutLine(nullptr)); }, 0, L""},
      {"condition word", [](CQueryMng& m) { m.SetCondition(0xFFFFFFFFu); }, 0xFFFFFFFFu, L""},
      {"release condition",
       [](CQueryMng& m) {
         // The value is just a mix of set bits, to show that the release zeroes the whole word and
         // empties the layer list as well.
         m.SetCondition(0x1234u);
         m.SetQueryLayer(uint8_t(9));
         m.ReleaseCondition();
         EXPECT_TRUE(m.GetLayers().empty());
       },
       0, L""},
  };
  for (const auto& c : cases) {
    // A new manager for every case keeps flags and text from leaking between cases. It has had no
    // InitQuery, so these setters must work without a data manager.
    CQueryMng m;
    c.act(m);
    EXPECT_EQ(m.GetFlags(), c.flags) << c.legend;
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(m.GetText())), c.text) << c.legend;
  }
}

TEST_F(QueryMngTest, ObjectsAreasAndLayers) {
  CQueryMng m;
  m.SetSearchObject(sde::EN_OBJ_ROAD);
  // The list grows from {8} to {8, 9}, then {7, 8, 9} by the front insert, then {7, 8, 9, 7}. A
  // repeated object is kept, not merged.
  m.AddBackSearchObject(sde::EN_OBJ_CROSS);
  m.AddFrontSearchObject(sde::EN_OBJ_POI);
  m.AddBackSearchObject(sde::EN_OBJ_POI);
  EXPECT_EQ(std::vector<int32_t>(m.GetSearchObjects().begin(), m.GetSearchObjects().end()),
            (std::vector<int32_t>{7, 8, 9, 7}));
  EXPECT_TRUE(m.HaveSearchObject(sde::EN_OBJ_CROSS));
  EXPECT_FALSE(m.HaveSearchObject(sde::EN_OBJ_ADDRESS));
  // Set replaces the whole list, so four entries become one.
  m.SetSearchObject(sde::EN_OBJ_CITY);
  EXPECT_EQ(m.GetSearchObjects().size(), 1u);

  // A province may come as its short number or its full code: 32 becomes 32 * 10000 = 320000,
  // while 320000 is taken as it is. City and town codes are used unchanged, and other object types
  // are refused.
  const struct {
    int32_t type, id;
    bool ok;
    uint32_t area;
  } areas[] = {{sde::EN_OBJ_PROVINCE, 32, true, 320000}, {sde::EN_OBJ_PROVINCE, 320000, true, 320000},
               {sde::EN_OBJ_CITY, 320100, true, 320100}, {sde::EN_OBJ_TOWN, 320102, true, 320102},
               {sde::EN_OBJ_POI, 7, false, 111111},      {sde::EN_OBJ_SUBCLASS, 40, false, 111111}};
  for (const auto& a : areas) {
    // Presetting a marker value shows that a refused object leaves the area range untouched.
    m.SetQueryAreaRange(111111u);
    FakeResult r(a.id, a.type, {0, 0});
    EXPECT_EQ(m.SetQueryAreaRange(&r), a.ok) << a.type << " " << a.id;
    EXPECT_EQ(m.GetAreaRange(), a.area) << a.type << " " << a.id;
  }
  EXPECT_FALSE(m.SetQueryAreaRange(static_cast<sde::IQueryResultObject*>(nullptr)));

  m.SetQueryAroundRangePara(true, 500);
  bool on = false;
  int32_t range = 0;
  m.GetQueryAroundRangePara(on, range);
  EXPECT_TRUE(on);
  EXPECT_EQ(range, 500);
  // Switching off puts the range back to the default of 10000, even though 500 is passed in the
  // same call.
  m.SetQueryAroundRangePara(false, 500);
  m.GetQueryAroundRangePara(on, range);
  EXPECT_FALSE(on);
  EXPECT_EQ(range, 10000);

  // Layers: a sub class, a big class by object and by id (through the data).
  FakeResult sub(0x128, sde::EN_OBJ_SUBCLASS, {0, 0}), poi(1, sde::EN_OBJ_POI, {0, 0});
  // Only the low byte of the object id becomes the layer: 0x128 gives 0x28.
  EXPECT_TRUE(q_->SetQueryLayer(&sub));
  EXPECT_EQ(Layers(q_->GetLayers()), std::vector<int>{0x28});
  EXPECT_FALSE(q_->SetQueryLayer(&poi));
  EXPECT_TRUE(q_->SetQueryBigClass(uint8_t(12)));
  EXPECT_EQ(Layers(q_->GetLayers()), (std::vector<int>{30, 40}));
  EXPECT_FALSE(q_->SetQueryBigClass(uint8_t(99)));
  const uint8_t own[] = {3, 4, 5};
  q_->SetQueryLayers(own, 3);
  // The source is the manager's own storage here. A setter that emptied its list before copying
  // would lose the three layers.
  q_->SetQueryLayers(q_->GetLayers().data(), 3);
  EXPECT_EQ(Layers(q_->GetLayers()), (std::vector<int>{3, 4, 5})) << "its own storage: nothing happens";
  q_->SetQueryAllLayers();
  EXPECT_TRUE(q_->GetLayers().empty());
}

TEST_F(QueryMngTest, LayerCompletionGoesToTheTaskAndPersists) {
  // A match kind other than 0 is needed, because an all-text search does not get its layers
  // completed, as the end of this test shows.
  q_->SetQueryMatchText(L"a");
  q_->SetSearchObject(sde::EN_OBJ_POI);
  sde::CQueryTask* t = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Layers(t->GetLayers()), PoiLayers());
  // Starting the task writes the completed list back into the manager, so the next search begins
  // with these layers and not with an empty list.
  EXPECT_EQ(Layers(q_->GetLayers()), PoiLayers());
  ASSERT_TRUE(Events().WaitFor(Ended));
  q_->StopQuery(t);

  // A road-only search keeps the completed list.
  q_->SetSearchObject(sde::EN_OBJ_ROAD);
  // Completion only fills an empty list. This one still holds the POI layers from the task above,
  // so the change to a road search does not alter it.
  q_->PerfectLayersBySettings();
  EXPECT_EQ(Layers(q_->GetLayers()), PoiLayers());

  // Every POI layer and all three special layers: every layer.
  q_->SetQueryAllLayers();
  q_->SetSearchObject(sde::EN_OBJ_POI);
  for (auto o : {sde::EN_OBJ_ROAD, sde::EN_OBJ_ADDRESS, sde::EN_OBJ_CROSS}) q_->AddBackSearchObject(o);
  q_->PerfectLayersBySettings();
  // An empty list stands for every layer, so a completion that would name them all leaves the list
  // empty.
  EXPECT_TRUE(q_->GetLayers().empty());
  // Road and crossing only: the special layers.
  q_->SetSearchObject(sde::EN_OBJ_ROAD);
  q_->AddBackSearchObject(sde::EN_OBJ_CROSS);
  // The list was left empty by the step before, which is what lets completion fill it here.
  q_->PerfectLayersBySettings();
  EXPECT_EQ(Layers(q_->GetLayers()), (std::vector<int>{253, 255}));
  // All text: no completion.
  q_->SetQueryAllLayers();
  q_->SetQueryAllText();
  q_->PerfectLayersBySettings();
  EXPECT_TRUE(q_->GetLayers().empty());
}

TEST_F(QueryMngTest, TaskStartAndControl) {
  // Stop with null on a fresh manager stops nothing (and arms the next).
  q_->StopQuery(nullptr);
  EXPECT_TRUE(q_->IsStartPending());

  // With a page size of 1 and three results the first task is meant to stay unfinished while the
  // second is started beside it.
  engine_->total = 3;
  sde::CQueryTask* first = q_->StartNewQueryTask(querytask_test::RecordCallback, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Events().WaitFor([](const Ev& e) { return e.size() >= 2; }));
  sde::CQueryTask* second = q_->StartNewQueryTask(querytask_test::RecordCallback, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(q_->GetTaskCount(), 2u);
  // Null means the newest task, so the second one pauses and the first is left running.
  q_->PauseQuery(nullptr);
  EXPECT_TRUE(second->IsPaused());
  EXPECT_FALSE(first->IsPaused());
  // The address is no task at all, so the manager has to find a handle in its list before it reads
  // anything through it.
  q_->PauseQuery(reinterpret_cast<sde::CQueryTask*>(&engine_));  // not a task: ignored
  q_->StopQuery(first);
  EXPECT_EQ(q_->GetTaskCount(), 1u);
  q_->ContinueQuery(nullptr);
  EXPECT_FALSE(second->IsPaused());
  // After the first task was stopped by its handle, null reaches the one that is left.
  q_->StopQuery(nullptr);
  EXPECT_EQ(q_->GetTaskCount(), 0u);

  // ResetQuery frees every task and clears flags, layers and area.
  q_->SetQueryMatchText(L"x");
  q_->SetQueryAreaRange(320000u);
  // A null callback is accepted. The two tasks are not waited for, so ResetQuery has to deal with
  // threads that may still be running.
  ASSERT_NE(q_->StartNewQueryTask(nullptr, 0), nullptr);
  ASSERT_NE(q_->StartNewQueryTask(nullptr, 0), nullptr);
  q_->ResetQuery();
  EXPECT_EQ(q_->GetTaskCount(), 0u);
  EXPECT_EQ(q_->GetFlags(), 0u);
  EXPECT_EQ(q_->GetAreaRange(), 0u);
  EXPECT_TRUE(q_->GetLayers().empty());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(q_->GetText())), L"x") << "the text stays";
}

// A task the engine heap cannot hold answers with a failure, never with
// "nothing found": the screens tell the one from the other.
TEST_F(QueryMngTest, ATaskTheHeapCannotHoldFails) {
  q_->SetQueryMatchText(L"a");
  Events().Clear();
  EngineHeapRefuse(1, 1u << 30);
  sde::CQueryTask* task = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
  // A count above 0 shows that the heap really turned a request down. Without this check the code
  // 4 below could also come from search tables that did not load.
  EXPECT_GT(EngineHeapRefuse(0, 0), 0u);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(Events().Codes(), "4");
  EXPECT_FALSE(q_->IsStartPending());
}

TEST_F(QueryMngTest, StopUseMapEndsEveryThreadBeforeTheDataGo) {
  sde::CQueryDataMng* data = q_->GetDataMng();
  // Atomic because the threads of both tasks may add to it.
  std::atomic<int> headerMissing{0};
  // One result per pass and fifty in all make for many passes, so the threads are likely to be at
  // work when the map is taken away.
  engine_->perPass = 1;
  engine_->total = 50;
  // Runs on the task threads during collection. If the data were emptied before a thread had
  // ended, a pass could find the header gone and raise the count.
  engine_->onCollect = [&](sde::CQueryTask&, int) {
    if (!data->GetPoiHeader()) ++headerMissing;
  };
  sde::CQueryTask* a = q_->StartNewQueryTask(nullptr, 0);
  sde::CQueryTask* b = q_->StartNewQueryTask(nullptr, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Taken before the stop, which must change the count so that readers can notice that the data
  // were replaced.
  const uint32_t opens = data->GetOpenCount();
  q_->StopUseMap();
  EXPECT_TRUE(a->HasEnded());
  EXPECT_TRUE(b->HasEnded());
  EXPECT_EQ(headerMissing.load(), 0);
  EXPECT_EQ(data->GetPoiHeader(), nullptr);
  EXPECT_NE(data->GetOpenCount(), opens);
  EXPECT_EQ(q_->GetTaskCount(), 2u) << "the tasks and their results stay until stopped";
  EXPECT_FALSE(q_->IsMapInUse());

  Events().Clear();
  // The refusal is reported before the call returns, so the codes can be read at once without a
  // wait.
  EXPECT_EQ(q_->StartNewQueryTask(querytask_test::RecordCallback, 0), nullptr);
  EXPECT_EQ(Events().Codes(), "0") << "one report on the caller's thread";
  // Frees both ended tasks before the map comes back; a and b must not be used after this. The two
  // starts and this reset also lie within the life of the locals that onCollect captures.
  q_->ResetQuery();
  q_->StartUseMap();
  EXPECT_TRUE(q_->IsMapInUse());
  EXPECT_NE(data->GetPoiHeader(), nullptr);
}

TEST_F(QueryMngTest, ACallbackStoppingItsOwnTaskDoesNotWaitForItself) {
  sde::CQueryTask* task = nullptr;
  // Set on the task thread and polled by the test thread, hence atomic.
  std::atomic<bool> stopped{false};
  // This runs on the task's own thread. StopQuery may only mark the task there, since ending it
  // would mean that the thread waits for itself.
  Events().onEvent = [&](uint32_t code, intptr_t) {
    if (code == sde::EN_QUERY_RESULT && !stopped) {
      q_->StopQuery(task);
      stopped = true;
    }
  };
  engine_->total = 5;
  engine_->pauseInCollect = true;  // holds the first result until the handle is known
  task = q_->StartNewQueryTask(querytask_test::RecordCallback, 0);
  ASSERT_NE(task, nullptr);
  while (!engine_->paused) std::this_thread::yield();
  // The handle has been stored by now, so the callback that this releases passes a valid task to
  // StopQuery.
  q_->ContinueQuery(task);
  ASSERT_TRUE(Events().WaitForCount(1));
  while (!stopped) std::this_thread::yield();
  // The task object can still be read here because a self-stopped task remains in the list until
  // another thread calls into the manager.
  EXPECT_TRUE(task->IsSelfStopped());
  EXPECT_EQ(q_->GetTaskCount(), 1u) << "freed by the next stop from another thread";
  q_->StopQuery(reinterpret_cast<sde::CQueryTask*>(&stopped));  // not a task: reaps only
  EXPECT_EQ(q_->GetTaskCount(), 0u);
  // The handler captures locals of this test by reference, so it is removed before they go out of
  // scope.
  Events().onEvent = nullptr;
  // Of five possible results only the first was reported, and no closing code follows a task that
  // stopped itself.
  EXPECT_EQ(Events().Codes(), "1");
}

TEST_F(QueryMngTest, NamesClassLayersAndAreas) {
  EXPECT_STREQ(q_->GetBigClassNameByID(12), L"餐饮");
  EXPECT_EQ(q_->GetSmallClassNameByID(99), nullptr);
  EXPECT_STREQ(q_->GetProvNameByProvID(320000u), L"江苏省");
  EXPECT_EQ(q_->GetProvNameByProvID(0xFFFFFFFFu), nullptr);
  EXPECT_STREQ(q_->GetAreaCityNameByAreaCityID(320100u), L"南京市");
  EXPECT_STREQ(q_->GetSubCityNameBySubCityID(320102u), L"玄武区");
  // In these codes the first two digits give the province, the next two the city and the last two
  // the district, so 320102 lies in city 320100 and province 320000.
  EXPECT_EQ(q_->GetUpCityIDBySubCityId(320102u), 320100u);
  EXPECT_TRUE(q_->IsProvince(320000u));
  EXPECT_TRUE(q_->IsAreaCity(320100u));
  EXPECT_TRUE(q_->IsSubCity(320102u));
  EXPECT_FALSE(q_->IsZhixiaCity(320000u));
  EXPECT_EQ(q_->GetDataVersion(), 1);
  EXPECT_EQ(q_->GetBlockIdxByCityId(320100u), -1) << "not a base map";

  // Class layers: a new array each time, freed by the caller.
  uint8_t count = 9;
  // The count comes in as 9, so the 2 must have been written by the call. The failing lookups
  // below must set it back to 0 as well as return null.
  uint8_t* ids = q_->GetBigClassLayerIDs(uint8_t(12), count);
  ASSERT_NE(ids, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 30);
  EXPECT_EQ(ids[1], 40);
  EngineHeapFree(ids);
  EXPECT_EQ(q_->GetBigClassLayerIDs(uint8_t(99), count), nullptr);
  EXPECT_EQ(count, 0);
  FakeResult poi(1, sde::EN_OBJ_POI, {0, 0});
  EXPECT_EQ(q_->GetBigClassLayerIDs(&poi, count), nullptr);
  EXPECT_EQ(count, 0);

  // An area ending in four zeros covers a province and one ending in two zeros a city: 320102 is
  // in 320000 and 320100 but not in 320200. Area 0 sets no limit, and 9999 lets even the unknown
  // code 999999 through, which 320000 rejects.
  const struct {
    uint32_t code, area;
    bool in;
  } cases[] = {
      {320102, 0, true},       {320102, 320000, true},  {320102, 320100, true}, {320102, 320102, true},
      {320102, 110000, false}, {320102, 320200, false}, {110101, 110000, true}, {110101, 110100, true},
      {320100, 320000, true},  {320100, 110000, false}, {320200, 320000, true}, {320200, 320100, false},
      {999999, 320000, false}, {999999, 9999, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(q_->AreaRangeContains(c.code, c.area), c.in) << c.code << " in " << c.area;
}

TEST_F(QueryMngTest, IncrementalInitials) {
  // A junk pointer that is never followed: a failed query has to overwrite it with null.
  sde::IQueryResultObject* node = reinterpret_cast<sde::IQueryResultObject*>(1);
  for (const wchar_t* key : {L"", L"1"}) {  // no key, and one character that is no letter
    EXPECT_FALSE(q_->JpIndexReQuery(key, node));
    EXPECT_EQ(node, nullptr);
  }
  // The refused queries have already switched the match kind to initials.
  EXPECT_EQ(q_->GetMatchKind(), 3u);

  ASSERT_TRUE(q_->JpIndexReQuery(L"ab", node));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, q_->GetJpIndexNode());
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(q_->GetText())), L"AB");
  EXPECT_EQ(node->GetObjectType(), sde::EN_OBJ_JPINDEX);
  // The node reports its match count through the object id and the letters that may follow through
  // its name: two matches for AB, continued by C or D.
  EXPECT_EQ(node->GetObjId_Or_PoiICon(), 2);
  EXPECT_STREQ(node->GetName(), L"CD");

  // A foreign node is refused and changes nothing.
  FakeResult other(0, sde::EN_OBJ_JPINDEX, {0, 0});
  sde::IQueryResultObject* foreign = &other;
  // The object has the right type but is not the manager's current node, so the check has to be on
  // identity and not on type.
  EXPECT_FALSE(q_->JpIndexQueryAppendChar(foreign, L'c'));
  EXPECT_FALSE(q_->JpIndexQueryBackspace(foreign));
  EXPECT_FALSE(q_->JpIndexRelease(foreign));
  EXPECT_EQ(node->GetObjId_Or_PoiICon(), 2);

  // The node is passed by reference and may be replaced, so callers must go on with the pointer
  // they get back. Adding C narrows the two matches to one.
  ASSERT_TRUE(q_->JpIndexQueryAppendChar(node, L'c'));
  EXPECT_EQ(node, q_->GetJpIndexNode());
  EXPECT_EQ(node->GetObjId_Or_PoiICon(), 1);
  // Removing the letter restores both the count and the following letters of AB.
  ASSERT_TRUE(q_->JpIndexQueryBackspace(node));
  EXPECT_EQ(node->GetObjId_Or_PoiICon(), 2);
  EXPECT_STREQ(node->GetName(), L"CD");

  // A task of match kind 3 starts from the node's matches.
  q_->SetSearchObject(sde::EN_OBJ_POI);
  sde::CQueryTask* t = q_->StartNewQueryTask(nullptr, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->GetSavedHits(), nullptr);
  // The two saved hits equal the node's count, so the task takes over the matches and does not
  // search for the initials again.
  EXPECT_EQ(t->GetSavedHits()->GetCount(), 2u);
  q_->StopQuery(t);

  sde::IQueryResultObject* none = nullptr;
  // Release succeeds only for the pointer that equals the current node. Null fails while a node
  // exists and succeeds once there is none.
  EXPECT_FALSE(q_->JpIndexRelease(none)) << "not the current node";
  EXPECT_TRUE(q_->JpIndexRelease(node));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(q_->GetJpIndexNode(), nullptr);
  EXPECT_TRUE(q_->JpIndexRelease(none)) << "null with no node";
}

TEST_F(QueryMngTest, TheMapDataRefreshStopsAndRestartsTheTool) {
  // This is the manager owned by the control, not q_. It still meets the fake engine, because the
  // engine table is shared by all tasks.
  auto* tool = dynamic_cast<CQueryMng*>(control_->GetSysTool(sde::EN_TOOL_QUERY));
  ASSERT_NE(tool, nullptr);
  tool->SetQueryMatchText(L"a");
  sde::CQueryTask* t = tool->StartNewQueryTask(querytask_test::RecordCallback, 0);
  ASSERT_NE(t, nullptr);
  // The refresh must reach the tool's StopUseMap: the thread has ended, the map is out of use and
  // the header is gone by the time the call returns.
  VL_MapData_StartRefreshData();
  EXPECT_TRUE(t->HasEnded());
  EXPECT_FALSE(tool->IsMapInUse());
  EXPECT_EQ(tool->GetDataMng()->GetPoiHeader(), nullptr);
  VL_MapData_EndRefreshData();
  EXPECT_TRUE(tool->IsMapInUse());
  EXPECT_NE(tool->GetDataMng()->GetPoiHeader(), nullptr);
  // The refresh leaves the ended task in the list, so it is freed here while the fake engine still
  // exists.
  tool->ResetQuery();
}

// Starts from map data without the search files, which QueryMngTest would already have put in
// place.
class QueryToolTest : public mapdata_test::MapDataTest {};

TEST_F(QueryToolTest, AFailedStartLeavesNoToolAndTheNextRequestTriesAgain) {
  Open(1);
  EXPECT_EQ(control_->GetSysTool(sde::EN_TOOL_QUERY), nullptr) << "no search data";
  // The files are added and the set is opened again. The failed request must not have been
  // remembered, or the tool would stay null.
  for (const auto& f : index_test::IndexFiles()) Put(f.first, f.second);
  Open(1);
  auto* tool = dynamic_cast<CQueryMng*>(control_->GetSysTool(sde::EN_TOOL_QUERY));
  ASSERT_NE(tool, nullptr);
  // Once made, the tool is kept: a second request returns the same object.
  EXPECT_EQ(control_->GetSysTool(sde::EN_TOOL_QUERY), tool);
}

}  // namespace

namespace {

class QueryDistrictTest : public mapdata_test::MapDataTest {};

TEST_F(QueryDistrictTest, TheNearestRingFindsTheOnlyDistrict) {
  using mapdata_test::District;
  using mapdata_test::Rect;
  // Sheet 3's south-west quarter is the only district (900201); sheet 0
  // has no district data.
  const std::vector<District> d3 = {{Rect(1000, 1000, 1500, 1500),
                                     {{1000, 1000}, {1500, 1000}, {1500, 1500}, {1000, 1500}, {1000, 1000}},
                                     900201}};
  const std::string b3 = mapdata_test::DistrictBlock(d3);
  Put("dg.ini", "[map_data_path]\r\n");
  // Only the entry of sheet 3 carries a block, stored deflated together with its unpacked size;
  // the other three are empty.
  Put("data.a11",
      mapdata_test::Dsp(mapdata_test::GridNodes(), 3,
                        {{0, 0, 0, "", 0},
                         {44, 1, 1, "", 0},
                         {88, 0, 1, "", 0},
                         {132, 0, 1, mapdata_test::Deflate(b3), static_cast<uint32_t>(b3.size())}}));
  Open(1);
  // No InitQuery here: the lookup by point works from the map's district data alone.
  CQueryMng q;
  // Rings lie 50 apart. From x 410, ring 11 reaches 960 and misses the edge at 1000, while ring 12
  // reaches 1010. From 60 the last ring, 950, reaches 1010; from 40 it ends at 990. From y 490
  // going north, 500 ends at 990 and 550 hits at 1040.
  const struct {
    const char* legend;
    int x, y;
    uint32_t code;
  } cases[] = {
      {"inside", 1200, 1200, 900201},
      {"590 units west: the twelfth ring", 410, 1200, 900201},
      {"940 units west: the last ring", 60, 1200, 900201},
      {"960 units west: beyond the rings", 40, 1200, 0},
      {"south of it, found going north", 1200, 990 - 500, 900201},
      {"far away", 100, 100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(q.GetSubCityIdByPt(sde::ST_GEO_PTXY{c.x, c.y}), c.code) << c.legend;
}

}  // namespace

namespace {

using namespace search_data_test;

/* A base map of two blocks (the index tests' divisions): block 0 holds
 * province 110000, block 1 province 320000; their POI directories begin
 * with breadth 100 and 101. */
class QueryBaseMapTest : public mapdata_test::MapDataTest {
 protected:
  using Files = std::map<std::string, std::string>;
  // The shared tables go into one folder and each block into its own. Everything must be written
  // before Open, which comes last.
  void SetUp() override {
    MapDataTest::SetUp();
    const std::vector<BigClass> classes = {{{12, L"餐饮"}, {{30, L"中餐"}}}};
    const std::vector<Province> provinces = {
        {{110000, L"北京市"}, {{{110100, L"市辖区"}, {}}}},
        {{320000, L"江苏省"}, {{{320100, L"南京市"}, {{320102, L"玄武区"}}}}}};
    Files base = {{"data.s1", T27V1(classes, provinces)},
                  {"data.a1", T5({{110000, 500, 500}, {320000, 1500, 500}, {320100, 1600, 600}})},
                  {"data.c1", T16({{320102, {5, 6}}, {320100, {1, 2, 3}}})},
                  {"Action2Class.txt", ""},
                  {"data.ad", SearchSchema(false)},
                  {"data.f1", mapdata_test::DataF1({{"oberland", {0, 2}}, {"unterland", {1, 3}}})}};
    PutIn("Map/basemap", base);
    PutIn("Map/oberland", Block(0));
    PutIn("Map/unterland", Block(1));
    Open(0);
  }
  // The variant changes a few values, above all the first breadth id: 100 for block 0 and 101 for
  // block 1. That id tells a test which block is loaded.
  static Files Block(uint32_t variant) {
    return {
        {"data.p4", T22(5, 11, 32, 64, {{100 + variant, 0x40, 950000, 4700000}, {101, 0, 951000, 4701000}})},
        {"data.p5", T23({{675, {0x200 + variant, 0x300}, {0x07C3, 0x0081}}})},
        {"data.p3", Counted(1, {{{{2, 0x4E2D}, {4, 3}, {4, 0x10}}}})},
        {"data.p1", Counted(1, {{{{4, 10}, {4, 0x100}}}})},
        {"data.p6", Counted(1, {{{{2, 30}, {2, 5 + variant}, {4, 0}}}})},
        {"data.r3", T40({{0x4E2D, 12, 0, 3 + variant}})},
        {"data.a11", mapdata_test::GridDsp()}};
  }
  void PutIn(const std::string& folder, const Files& files) {
    for (const auto& f : files) device_.Put("SDMMC/" + folder + "/" + f.first, f.second);
  }
};

TEST_F(QueryBaseMapTest, AQueryLoadingAnotherBlockBetweenPassesLeavesTheResultsAlone) {
  FakeEngine engine;
  sde::CQueryTask::SetEngine(sde::EN_ENGINE_BLOCK, &engine);
  Events().Clear();
  CQueryMng q;
  ASSERT_TRUE(q.InitQuery(nullptr));
  sde::CQueryDataMng* data = q.GetDataMng();
  // Each pass adds a result named by the first breadth of the loaded block.
  std::vector<uint32_t> seen;
  // Runs on the task thread in each pass and notes the first breadth id of whatever block is
  // loaded then, or 0 when no directory is there.
  engine.onCollect = [&](sde::CQueryTask& task, int) {
    seen.push_back(data->GetBreadthDir() ? data->GetBreadthDir()[0].nBreadthId : 0);
    (void)task;
  };
  engine.perPass = 1;
  engine.total = 3;
  // City 320100 belongs to province 320000, which is held by block 1. That is why the started task
  // sets the block id to 1.
  q.SetQueryAreaRange(320100u);
  q.SetQueryMatchText(L"x");
  // The first round gives the undisturbed result, and the second must match it although block 0 is
  // loaded after every page.
  for (bool disturb : {false, true}) {
    SCOPED_TRACE(disturb ? "disturbed" : "undisturbed");
    Events().Clear();
    seen.clear();
    sde::CQueryTask* t = q.StartNewQueryTask(querytask_test::RecordCallback, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(q.GetBlockId(), 1);
    size_t pages = 0;
    while (pages < 3) {
      // Waits for one page more than already counted, so a page is never taken twice: with pages
      // at 1 it needs two page events.
      ASSERT_TRUE(Events().WaitFor([&](const Ev& e) {
        size_t n = 0;
        for (const auto& x : e) n += x.first == sde::EN_QUERY_PAGE;
        return n > pages;
      }));
      ++pages;
      if (disturb) {
        // A synchronous query of another province's block.
        std::lock_guard<std::recursive_mutex> hold(data->DataLock());
        // The load happens under the data lock, since the task thread reads the same data. The
        // lock is released at the end of this block, before the task goes on.
        ASSERT_TRUE(data->LoadBlock(0));
      }
      // The task has to bring its own block back before the next pass; otherwise that pass would
      // note 100 instead of 101.
      q.ContinueQuery(t);
    }
    ASSERT_TRUE(Events().WaitFor(Ended));
    // Read only after a closing code has arrived, when the task thread no longer adds to the
    // vector.
    EXPECT_EQ(seen, (std::vector<uint32_t>{101, 101, 101}));
    EXPECT_EQ(t->Results().size(), 3u);
    q.StopQuery(t);
    EXPECT_EQ(q.GetBlockId(), -1) << "a stopped task releases the block";
  }
  // Frees what an early loop exit might have left, then the slot is emptied, because the engine is
  // a local that ends with this test.
  q.ResetQuery();
  sde::CQueryTask::SetEngine(sde::EN_ENGINE_BLOCK, nullptr);
}

}  // namespace
