/*
 * CQueryTask_test.cpp — the search task's frame with an engine the tests
 * put into the engine table: paging, pause and continue, stop while
 * waiting, paused or collecting, several search objects, failure, the
 * progress reports, the key split, and the empty engine slot.  Every wait
 * is on a condition (the callback recorder), never a fixed sleep.
 */
#include "search/task/CQueryTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "../../index/tests/IndexTablesFixture.h"
#include "QueryTaskTestSupport.h"
#include "search/data/CQueryDataMng.h"

namespace {

using querytask_test::Events;
using querytask_test::FakeEngine;
using querytask_test::FakeResult;
using Ev = std::vector<std::pair<uint32_t, intptr_t>>;

// Only the last event counts, so the wait ends on one of the three end codes and not on a result
// or page code. In the code strings of these tests 1 is a result, 2 a page, 3 the end with
// results, 0 the end with none and 4 a failure.
bool Ended(const Ev& e) {
  return !e.empty() && (e.back().first == sde::EN_QUERY_DONE || e.back().first == sde::EN_QUERY_NONE ||
                        e.back().first == sde::EN_QUERY_FAILED);
}

// Owns the engine and the current task. The engine table holds only a raw pointer to the engine,
// so each test has to get rid of its task before the engine is replaced or freed.
class QueryTaskTest : public index_test::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // The recorder is one static object for the whole process, so events left by an earlier test
    // would be counted here.
    Events().Clear();
    Fresh();
  }
  void TearDown() override {
    // The task goes first, while its engine is still alive and in the table. The slot is emptied
    // next, because engine_ is freed only with the fixture, after this method.
    delete task_;
    task_ = nullptr;
    sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, nullptr);
    Events().Clear();
    IndexTest::TearDown();
  }
  // Creates the task without starting it. The previous task_ is overwritten, not deleted, so a
  // test that makes a second task must delete the first one itself.
  sde::CQueryTask* Make(std::vector<int32_t> objects, uint32_t pageSize, const wchar_t* key = L"key",
                        uint32_t flags = 0x200) {
    sde::vector<int32_t> list;
    for (int32_t o : objects) list.push_back(o);
    task_ = new sde::CQueryTask(mng_, sde::ST_GEO_PTXY{0, 0}, sde::vector<unsigned char>(), 0, -1, list,
                                flags, nullptr, key, nullptr, querytask_test::RecordCallback,
                                sde::CQueryTask::kKeepPriority, pageSize);
    return task_;
  }
  /* Runs the task to its end, continuing after every full page; the codes
   * up to the first end. */
  std::string RunToEnd(uint32_t pageSize) {
    // inPage counts the results since the last Continue, and seen is the number of events already
    // handled, so each event is looked at once however the snapshots fall.
    uint32_t inPage = 0;
    size_t seen = 0;
    std::string codes;
    for (;;) {
      // Waits for one event more than was handled. On a timeout the returned text fails the
      // caller's comparison and shows what did arrive.
      if (!Events().WaitForCount(seen + 1)) return "timeout after: " + Events().Codes();
      const Ev ev = Events().Snapshot();
      for (; seen < ev.size(); ++seen) {
        const uint32_t code = ev[seen].first;
        if (code != sde::EN_QUERY_PROGRESS) codes += (codes.empty() ? "" : " ") + std::to_string(code);
        if (code == sde::EN_QUERY_RESULT) ++inPage;
        // A page code also follows a short page or a pass, and those need no answer. With pages of
        // 10 and 3 results the code 2 comes at inPage 3, so Continue is not called; with page size
        // 0 it never is.
        if (code == sde::EN_QUERY_PAGE && pageSize && inPage == pageSize) {
          task_->Continue(false);
          inPage = 0;
        }
        if (code == sde::EN_QUERY_DONE || code == sde::EN_QUERY_NONE || code == sde::EN_QUERY_FAILED)
          return codes;
      }
    }
  }
  /* The ids of the delivered results, in order. */
  static std::vector<int> Delivered() {
    // The value of a result event is the object's address. The task owns the object, so this must
    // run before the task is deleted.
    std::vector<int> ids;
    for (const auto& e : Events().Snapshot())
      if (e.first == sde::EN_QUERY_RESULT)
        ids.push_back(reinterpret_cast<sde::IQueryResultObject*>(e.second)->GetObjId_Or_PoiICon());
    return ids;
  }

  // The old engine is freed before the slot gets the new pointer, so no task may still be using
  // it.
  void Fresh() {
    engine_.reset(new FakeEngine);
    sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, engine_.get());
  }

  std::unique_ptr<FakeEngine> engine_;
  sde::CQueryTask* task_ = nullptr;
};

TEST_F(QueryTaskTest, PagesObjectsAndTheEnd) {
  // total applies to object 7, while object 2 takes the fake engine's listTotal of 2. With {2, 7}
  // and total 0 the provinces give "1 1 2", the POIs add nothing, and one 3 ends the task. run
  // lists the objects that reached the engine, in order.
  const struct {
    const char* legend;
    std::vector<int32_t> objects;
    uint32_t page;
    int total, perPass;
    std::string codes;
    std::vector<int32_t> run;
  } cases[] = {
      {"page size 0: one run, then the end", {7}, 0, 5, 100, "1 1 1 1 1 2 3", {7}},
      {"pages of 1", {7}, 1, 3, 100, "1 2 1 2 1 2 3", {7}},
      {"pages of 10, one short page", {7}, 10, 3, 100, "1 1 1 2 3", {7}},
      {"passes of one result", {7}, 0, 3, 1, "1 2 1 2 1 2 3", {7}},
      {"nothing found", {7}, 0, 0, 100, "0", {7}},
      {"an empty object list runs POIs", {}, 0, 1, 100, "1 2 3", {7}},
      {"provinces then POIs: one end", {2, 7}, 0, 2, 100, "1 1 2 1 1 2 3", {2, 7}},
      {"provinces found, POIs not: still results", {2, 7}, 0, 0, 100, "1 1 2 3", {2, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Events().Clear();
    delete task_;
    task_ = nullptr;
    Fresh();
    engine_->total = c.total;
    engine_->perPass = c.perPass;
    ASSERT_TRUE(Make(c.objects, c.page)->Start());
    EXPECT_EQ(RunToEnd(c.page), c.codes);
    std::vector<int> ids = Delivered();
    // Ids are object * 100 + index, so 200, 201, 700 and 701 stay distinct across objects and a
    // smaller set means a repeat.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "a result reported twice";
    EXPECT_EQ(ids.size(), task_->Results().size());
    // objectsRun is a plain vector written on the task thread. Stop comes back after that thread
    // has ended, so the vector is read only then.
    task_->Stop();
    EXPECT_TRUE(task_->HasEnded());
    EXPECT_EQ(engine_->objectsRun, c.run);
  }
}

TEST_F(QueryTaskTest, ResultsComeNearestFirstWithTheirNameMarks) {
  // 0x100 alone marks by words, 0x300 by initials, and 0x200 alone or an added 0x1000 leaves no
  // marks.
  const struct {
    uint32_t flags;
    const wchar_t* key;
    std::string marks;
  } cases[] = {
      {0x100, L"ab cd", "words:ab cd;"},  // no multi-word search in this engine: the whole key
      {0x300, L"BJ", "initials:BJ;"},
      {0x1300, L"BJ", ""},  // no name marks
      {0x200, L"BJ", ""},
  };
  for (const auto& c : cases) {
    Events().Clear();
    delete task_;
    task_ = nullptr;
    Fresh();
    ASSERT_TRUE(Make({7}, 0, c.key, c.flags)->Start());
    ASSERT_EQ(RunToEnd(0), "1 1 1 2 3");
    // The fake engine puts result n at x = 1000 - n and the search centre is 0,0, so 702 at 998
    // comes before 700 at 1000 although it was added last.
    EXPECT_EQ(Delivered(), (std::vector<int>{702, 701, 700})) << "nearest first";
    for (sde::IQueryResultObject* r : task_->Results()) {
      EXPECT_EQ(static_cast<FakeResult*>(r)->marks(), c.marks) << std::hex << c.flags;
    }
  }
}

TEST_F(QueryTaskTest, PauseThenContinueResumesWithoutARepeat) {
  engine_->pauseInCollect = true;
  engine_->total = 4;
  ASSERT_TRUE(Make({7}, 0)->Start());
  // The pause is raised before the first delivery, which waits for it to end.
  while (!engine_->paused) std::this_thread::yield();
  // The engine sets paused after its Pause call has returned, so this Continue cannot come before
  // the pause it has to end. RunToEnd sends none itself at page size 0.
  task_->Continue(false);
  EXPECT_EQ(RunToEnd(0), "1 1 1 1 2 3");
  std::vector<int> ids = Delivered();
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 4u);
}

TEST_F(QueryTaskTest, StopEndsTheThreadWhileWaitingOrPaused) {
  // Waiting after a full page.
  ASSERT_TRUE(Make({7}, 1)->Start());
  // The result and its page code are both in, and without a Continue the task stays at the full
  // page.
  ASSERT_TRUE(Events().WaitFor([](const Ev& e) { return e.size() >= 2; }));
  task_->Stop();
  EXPECT_TRUE(task_->HasEnded());
  EXPECT_EQ(Events().Codes(), "1 2");

  // Paused before the first result.
  Events().Clear();
  delete task_;
  task_ = nullptr;
  Fresh();
  engine_->pauseInCollect = true;
  ASSERT_TRUE(Make({7}, 0)->Start());
  // Nothing waits for the pause here, so Stop may land before or after it is raised. No event is
  // expected either way.
  task_->Stop();
  EXPECT_TRUE(task_->HasEnded());
  EXPECT_EQ(Events().Codes(), "");
}

TEST_F(QueryTaskTest, StopDuringALongCollectionStepEndsWithinOneRecord) {
  engine_->longRecords = 10000;
  ASSERT_TRUE(Make({7}, 0)->Start());
  while (!engine_->waitingForStop) std::this_thread::yield();
  // The engine reports waitingForStop at record 100 of 10000 and holds there, so Stop lands in the
  // middle of the step.
  task_->Stop();
  EXPECT_TRUE(task_->HasEnded()) << "Stop returns after the thread has ended";
  // Record 101 sees the flag at its first check and is not read. The bound of 1 leaves room for a
  // flag raised between the two checks of one record.
  EXPECT_LE(engine_->readAfterStop.load(), 1);
  EXPECT_EQ(Events().Codes(), "");
}

TEST_F(QueryTaskTest, AFailedPassReportsFourAndKeepsWhatWasDelivered) {
  engine_->perPass = 1;
  engine_->total = 5;
  // Passes count from 0: passes 0 and 1 deliver one result each, "1 2 1 2", and pass 2 fails with
  // the 4.
  engine_->failOnPass = 2;
  ASSERT_TRUE(Make({7, 8}, 0)->Start());
  EXPECT_EQ(RunToEnd(0), "1 2 1 2 4");
  task_->Stop();
  EXPECT_TRUE(task_->HasEnded());
  EXPECT_EQ(engine_->objectsRun, (std::vector<int32_t>{7})) << "the objects after a failure do not run";
  // The task (deleted by TearDown) frees every result: ASan and LSan check.
}

TEST_F(QueryTaskTest, ProgressNeverDecreasesAndResultsAreReportedOnce) {
  engine_->progress = true;
  engine_->perPass = 2;
  engine_->total = 7;
  ASSERT_TRUE(Make({2, 7}, 3)->Start());
  // Pages fill at the 3rd, 6th and 9th result, where RunToEnd continues. The code 2 after the 2nd
  // and the 8th result finds only two in the page and gets no answer.
  EXPECT_EQ(RunToEnd(3), "1 1 2 1 2 1 1 1 2 1 1 2 1 2 3") << "pages of 3 across passes and objects";
  int64_t last = -1;
  std::vector<intptr_t> reported;
  for (const auto& e : Events().Snapshot()) {
    if (e.first == sde::EN_QUERY_PROGRESS) {
      EXPECT_GE(e.second, last);
      last = e.second;
    }
    if (e.first == sde::EN_QUERY_RESULT) reported.push_back(e.second);
  }
  std::vector<intptr_t> owned;
  for (sde::IQueryResultObject* r : task_->Results()) owned.push_back(reinterpret_cast<intptr_t>(r));
  // Comparing addresses checks the order as well: the task keeps its results in the order it
  // reported them, 2 provinces and then 7 POIs.
  EXPECT_EQ(reported, owned);
  EXPECT_EQ(reported.size(), 9u);
}

TEST_F(QueryTaskTest, AStopFromTheCallbackEndsTheTaskAfterTheCallback) {
  engine_->total = 5;
  // Set before Start, because the task thread reads onEvent without the lock. The recorder adds
  // the event after this handler returns, so the "1" is recorded although the task is already
  // stopped.
  Events().onEvent = [this](uint32_t code, intptr_t) {
    if (code == sde::EN_QUERY_RESULT) task_->Stop();
  };
  ASSERT_TRUE(Make({7}, 0)->Start());
  ASSERT_TRUE(Events().WaitForCount(1));
  task_->Stop();  // joins from this thread
  EXPECT_TRUE(task_->HasEnded());
  EXPECT_TRUE(task_->IsSelfStopped());
  EXPECT_EQ(Events().Codes(), "1");
}

TEST_F(QueryTaskTest, RoadKeysGiveUpADivisionWord) {
  ASSERT_TRUE(Make({8}, 0, L"南京市 中山 路")->Start());
  RunToEnd(0);
  // The division word sets the area and leaves the key; the other two words reach the engine
  // joined without the space.
  EXPECT_EQ(task_->GetAreaRange(), 320100u);
  EXPECT_EQ(task_->GetProvinceFilter(), 320000u);
  EXPECT_EQ(task_->GetCityFilter(), 320100u);
  ASSERT_EQ(engine_->keys.size(), 1u);
  EXPECT_EQ(engine_->keys[0], L"中山路");
  EXPECT_EQ(task_->GetKeyWords().size(), 2u);
}

TEST_F(QueryTaskTest, AnEmptyEngineSlotFails) {
  sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, nullptr);
  // Start still succeeds with no engine in the slot; the failure arrives as an event.
  ASSERT_TRUE(Make({7}, 0)->Start());
  ASSERT_TRUE(Events().WaitFor(Ended));
  EXPECT_EQ(Events().Codes(), "4");
}

}  // namespace

namespace {

class QueryTaskLimitTest : public index_test::IndexTest {};

TEST_F(QueryTaskLimitTest, AnObjectThatNeverFinishesEndsAtThePassLimitWithAFailure) {
  // Declared before the task, so it is destroyed after it.
  FakeEngine engine;
  engine.total = 1;
  // With perPass 0 the engine's loop adds nothing and 0 >= 1 keeps finished false, so each pass
  // succeeds without progress and only the task's own pass limit can end it.
  engine.perPass = 0;  // nothing found, never finished
  sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, &engine);
  Events().Clear();
  sde::vector<int32_t> objects;
  objects.push_back(sde::EN_OBJ_POI);
  sde::CQueryTask task(mng_, sde::ST_GEO_PTXY{0, 0}, sde::vector<unsigned char>(), 0, -1, objects, 0x200,
                       nullptr, L"k", nullptr, querytask_test::RecordCallback, sde::CQueryTask::kKeepPriority,
                       0);
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(Events().WaitFor(Ended));
  EXPECT_EQ(Events().Codes(), "4");
  // Ends the thread before the slot is emptied and the recorder cleared, since both are shared
  // with other tests.
  task.Stop();
  sde::CQueryTask::SetEngine(sde::EN_ENGINE_FIXED, nullptr);
  Events().Clear();
}

}  // namespace
