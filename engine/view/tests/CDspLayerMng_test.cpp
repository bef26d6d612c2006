/*
 * CDspLayerMng_test.cpp — the view-layer registry: unique ids, no loading
 * while refreshing, the out-of-memory retry over the real block pool, the
 * files every display map closes for a refresh, and a refresh that waits
 * for a load in progress.
 */
#include "sde/CDspLayerMng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sde/CBlockMemPool.h"
#include "view/basemap/DspBlockData.h"

namespace {

using sde::CDspLayer;
using sde::CDspLayerMng;
using sde::CDspLoadRequest;

const CDspLoadRequest kRequest = {{0, 100, 100, 0}, 1, 0};

/* Block data of the real pool, given back when released. */
struct PoolData : sde::CDspBlockData {
  // Owns the block from here on: releasing the data object returns the block to the pool, which is
  // how the tests free memory without touching blocks themselves.
  explicit PoolData(void* b) : block(b) {}
  ~PoolData() override { sde::BlockMemFree(block); }
  void* block;
};

// One mutex guards both the log and holdLoad, and one condition variable announces changes to
// either, so waiters recheck their own condition after each wake-up.
struct Events {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> log;
  bool holdLoad = false;
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> hold(lock);
    log.push_back(e);
    changed.notify_all();
  }
  // Returns at once if the event is already in the log, so it does not matter whether the other
  // thread gets there first. There is no timeout: an event that is never added blocks the test.
  void WaitFor(const std::string& e) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return std::find(log.begin(), log.end(), e) != log.end(); });
  }
};

/* Takes `blocks` pool blocks of `size` bytes per load into its first draw
 * entry; optionally holds the load until released. */
class PoolLoader : public sde::IDspLoader {
 public:
  PoolLoader(int id, Events* events, int blocks = 0, size_t size = 0)
      : id_(id), events_(events), blocks_(blocks), size_(size) {}
  // Logs the start, waits while holdLoad is set, logs the end and then takes its blocks. The first
  // Add must come before the lock below, because Add locks the same non-recursive mutex.
  int Load(const CDspLoadRequest&, sde::CMPtrList&, sde::CMPtrList& drawList, sde::EnSysErrorCode& error) override {
    ++loads;
    if (events_) {
      events_->Add("load " + std::to_string(id_));
      std::unique_lock<std::mutex> hold(events_->lock);
      events_->changed.wait(hold, [&] { return !events_->holdLoad; });
      // The wait returns with the mutex held, so the entry is pushed directly; calling Add here
      // would lock it a second time.
      events_->log.push_back("loaded " + std::to_string(id_));
    }
    auto* entry = static_cast<sde::CDspStyleEntry*>(drawList.GetHead());
    for (int i = 0; i < blocks_; ++i) {
      // Blocks taken before a failure stay attached to the entry and are freed with its data. The
      // error code tells the manager that memory ran out, which is what the retry test relies on.
      void* b = sde::BlockMemAlloc(size_);
      if (!b) {
        error = sde::EN_ERR_MEMORY;
        return 0;
      }
      entry->SetBlockData(static_cast<unsigned>(i), new PoolData(b));
    }
    return 1;
  }
  void CloseFiles() override {
    if (events_) events_->Add("close " + std::to_string(id_));
  }
  // Counts attempts, including those that run out of memory.
  int loads = 0;

 private:
  int id_;
  Events* events_;
  int blocks_;
  size_t size_;
};

/* A display layer with one style entry shown at every level. */
CDspLayer* Layer(int id, sde::IDspLoader* loader) {
  CDspLayer* layer = new CDspLayer(id, loader, nullptr);
  auto* style = new sde::CDspLayerStyle(1);
  style->SetGEndAll(255);
  layer->AddStyleEntry(new sde::CDspStyleEntry(style));
  return layer;
}

class DspLayerMngTest : public ::testing::Test {
 protected:
  // The pool is a process-wide singleton, so blocks and chunk counts left by an earlier test would
  // change the numbers expected here.
  void SetUp() override {
    sde::CBlockMemPool& pool = sde::CBlockMemPool::Instance();
    pool.ReleaseAll();
    pool.Reset();
    pool.Recount();  // back to two active chunks
  }
  CDspLayerMng mng_;
};

TEST_F(DspLayerMngTest, DuplicateIdsAreKeptOut) {
  CDspLayer* first = Layer(3, nullptr);
  CDspLayer* second = Layer(3, nullptr);
  EXPECT_TRUE(mng_.AddLayer(first));
  EXPECT_FALSE(mng_.AddLayer(second));
  EXPECT_FALSE(mng_.AddLayer(nullptr));
  EXPECT_EQ(mng_.GetLayer(3), first);
  EXPECT_EQ(mng_.GetLayerCount(), 1);
  EXPECT_EQ(mng_.GetLayer(4), nullptr);
  // AddLayer refused this one, so the test still owns it. The accepted layer is not deleted by the
  // test.
  delete second;  // stays with the caller
}

TEST_F(DspLayerMngTest, NoLoadingWhileRefreshing) {
  auto* loader = new PoolLoader(0, nullptr);
  ASSERT_TRUE(mng_.AddLayer(Layer(0, loader)));
  // Both load calls must turn back before reaching the loader while the refresh runs. The same
  // request succeeds after EndRefreshData, which shows that the flag alone held it up.
  mng_.StartRefreshData();
  EXPECT_EQ(mng_.LoadLayers(kRequest), 0);
  EXPECT_EQ(mng_.LoadTerrainOnly(kRequest), 0);
  EXPECT_EQ(loader->loads, 0);
  EXPECT_EQ(mng_.GetLayer(0)->GetDrawList()->GetCount(), 0) << "the layer was not touched";
  mng_.EndRefreshData();
  EXPECT_EQ(mng_.LoadLayers(kRequest), 1);
  EXPECT_EQ(loader->loads, 1);
}

TEST_F(DspLayerMngTest, OutOfBlockMemoryRetriesOnceFromAnEmptyPool) {
  sde::CBlockMemPool& pool = sde::CBlockMemPool::Instance();
  // Five blocks of 700 KB: two chunks hold four, the retry needs three.
  auto* big = new PoolLoader(0, nullptr, 5, 700 * 1024);
  auto* small = new PoolLoader(1, nullptr, 1, 1024);
  ASSERT_TRUE(mng_.AddLayer(Layer(0, big)));
  ASSERT_TRUE(mng_.AddLayer(Layer(1, small)));
  // With two blocks to a chunk, the first pass places four and fails on the fifth. The second pass
  // starts from an emptied pool and fits all five into three chunks, so the caller sees success.
  EXPECT_EQ(mng_.LoadLayers(kRequest), 1);
  EXPECT_EQ(big->loads, 2);
  EXPECT_EQ(small->loads, 1) << "the failed pass ended at the first layer";
  EXPECT_EQ(pool.GetActiveCount(), 3) << "settled on the chunks the retry used";
  EXPECT_LE(pool.GetChunkCount(), 5);
  mng_.ReleaseLayerData();

  // Too much even for five chunks: a second failure gives up.
  auto* huge = new PoolLoader(2, nullptr, 20, 700 * 1024);
  ASSERT_TRUE(mng_.AddLayer(Layer(2, huge)));
  // Twenty blocks at two to a chunk would need ten chunks, twice the limit of five. The count of 2
  // below shows one retry and no further attempts.
  EXPECT_EQ(mng_.LoadLayers(kRequest), 0);
  EXPECT_EQ(huge->loads, 2);
  EXPECT_LE(pool.GetChunkCount(), 5);
  mng_.ReleaseLayerData();
}

TEST_F(DspLayerMngTest, RefreshClosesTheFilesOfEveryDisplayMapWithFiles) {
  Events events;
  for (int id = 0; id <= 8; ++id) ASSERT_TRUE(mng_.AddLayer(Layer(id, new PoolLoader(id, &events))));
  mng_.StartRefreshData();
  std::vector<std::string> want;
  for (int id = 0; id <= 6; ++id) want.push_back("close " + std::to_string(id));
  // Comparing whole vectors checks the order as well, and that the loaders of layers 7 and 8 close
  // nothing and no file is closed twice.
  EXPECT_EQ(events.log, want);
  EXPECT_EQ(mng_.IsRefreshing(), 1);
}

TEST_F(DspLayerMngTest, TerrainOnlyLoadsDisplayMap7) {
  EXPECT_EQ(mng_.LoadTerrainOnly(kRequest), 0) << "no terrain layer";
  auto* base = new PoolLoader(0, nullptr);
  auto* terrain = new PoolLoader(7, nullptr);
  mng_.AddLayer(Layer(0, base));
  mng_.AddLayer(Layer(7, terrain));
  EXPECT_EQ(mng_.LoadTerrainOnly(kRequest), 1);
  EXPECT_EQ(base->loads, 0);
  EXPECT_EQ(terrain->loads, 1);
}

// The load is stopped halfway inside the loader, a refresh is started against it, and the log then
// shows which finished first.
TEST_F(DspLayerMngTest, RefreshWaitsForALoadInProgress) {
  Events events;
  events.holdLoad = true;
  ASSERT_TRUE(mng_.AddLayer(Layer(0, new PoolLoader(0, &events))));
  // The result must still be 1: a refresh requested in the middle does not cancel a load that has
  // begun.
  std::thread frame([&] { EXPECT_EQ(mng_.LoadLayers(kRequest), 1); });
  events.WaitFor("load 0");
  std::thread refresh([&] {
    events.Add("refresh");
    mng_.StartRefreshData();
  });
  events.WaitFor("refresh");
  while (!mng_.IsRefreshing()) std::this_thread::yield();  // the refresh is at the lock
  {
    // The lock is held just for this block. Keeping it during the joins would deadlock, since the
    // loader needs the mutex to wake and to log its end.
    std::lock_guard<std::mutex> hold(events.lock);
    events.holdLoad = false;
    events.changed.notify_all();
  }
  frame.join();
  refresh.join();
  // Both threads have been joined, so the log can be read without the mutex.
  const std::vector<std::string>& log = events.log;
  ASSERT_EQ(log.back(), "close 0");
  EXPECT_LT(std::find(log.begin(), log.end(), "loaded 0") - log.begin(),
            std::find(log.begin(), log.end(), "close 0") - log.begin())
      << "the files closed only after the load ended";
}

}  // namespace
