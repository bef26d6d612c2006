/*
 * CGIS_MapLayer_test.cpp — the feature list of a user layer, its settings,
 * and its lock against other threads, including destruction while another
 * thread still holds it.
 */
#include "sde/CGIS_MapLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sde {
namespace {

// A second thread that takes the layer's lock and keeps it until told.
class Holder {
 public:
  // Returns once the thread has tried to take the lock, or after 30 seconds, so the test never
  // races with the attempt. Holding tells whether it succeeded.
  explicit Holder(CGIS_MapLayer* layer) {
    thread_ = std::thread([this, layer] {
      // The lock belongs to the thread that takes it, so both taking and releasing it happen
      // inside this function.
      const bool got = layer->Lock();
      {
        // The inner block gives up m_ before the thread locks it again below; locking a std::mutex
        // twice from one thread is not allowed.
        std::lock_guard<std::mutex> g(m_);
        holding_ = got;
        started_ = true;
      }
      cv_.notify_all();
      std::unique_lock<std::mutex> g(m_);
      // The predicate covers spurious wakeups and a Finish that came before the wait. The time
      // limit keeps a broken test from hanging.
      cv_.wait_for(g, std::chrono::seconds(30), [this] { return release_; });
      if (unlock_) layer->Unlock();
    });
    std::unique_lock<std::mutex> g(m_);
    cv_.wait_for(g, std::chrono::seconds(30), [this] { return started_; });
  }
  // Ends the thread; with unlock false it ends still holding the lock.
  void Finish(bool unlock) {
    {
      std::lock_guard<std::mutex> g(m_);
      // Both flags change under one lock, so the thread cannot see the release without the
      // matching choice about unlocking.
      release_ = true;
      unlock_ = unlock;
    }
    cv_.notify_all();
    // Finish must run before the Holder is destroyed, because destroying a std::thread that is
    // still joinable ends the program.
    thread_.join();
  }
  bool Holding() {
    std::lock_guard<std::mutex> g(m_);
    return holding_;
  }

 private:
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool started_ = false, holding_ = false, release_ = false, unlock_ = true;
};

TEST(CGIS_MapLayer, DefaultsAndSettings) {
  CGIS_MapLayer layer;
  EXPECT_EQ(layer.GetVisible(), 1);
  EXPECT_EQ(layer.GetZValue(), 0);
  EXPECT_EQ(layer.GetOpacity(), 255);
  EXPECT_EQ(layer.GetDataList()->GetCount(), 0);
  EXPECT_EQ(layer.GetLayerInfo()->GetLayerID(), -1);
  layer.SetVisible(0);
  layer.SetZValue(-4);
  layer.SetOpacity(128);
  EXPECT_EQ(layer.GetVisible(), 0);
  EXPECT_EQ(layer.GetZValue(), -4);
  EXPECT_EQ(layer.GetOpacity(), 128);
}

TEST(CGIS_MapLayer, MaxFeatureIdIsAtLeastZero) {
  struct {
    const char* legend;
    std::vector<int> ids;
    // The search starts from 0, so ids -1 and -5 give 0 and not -1. Ids 9, 3, -1 give 9, which
    // shows that order does not matter.
    int expect;
  } rows[] = {
      {"empty layer", {}, 0},
      {"only negative ids", {-1, -5}, 0},
      {"positive ids", {3, 9}, 9},
      {"largest first", {9, 3, -1}, 9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    CGIS_MapLayer layer;
    // Sized once, so the addresses handed to the layer stay valid. The features die before the
    // layer, which relies on the layer not owning them.
    std::vector<CGIS_BaseFeaPoint> feas(r.ids.size());
    for (size_t i = 0; i < r.ids.size(); ++i) {
      feas[i].SetId(r.ids[i]);
      layer.AddObject(&feas[i]);
    }
    EXPECT_EQ(layer.GetMaxFeaId(), r.expect);
  }
}

TEST(CGIS_MapLayer, ListDoesNotOwnItsFeatures) {
  CGIS_MapLayer layer;
  CGIS_BaseFeaPoint a, b, c;
  a.SetId(4);
  b.SetId(4);  // duplicate ids: the first wins
  c.SetId(6);
  layer.AddObject(&a);
  // A null feature is ignored, hence the count of 3 after four calls.
  layer.AddObject(nullptr);
  layer.AddObject(&b);
  layer.AddObject(&c);
  EXPECT_EQ(layer.GetDataList()->GetCount(), 3);
  EXPECT_EQ(layer.GetObjectW(4), &a);
  EXPECT_EQ(layer.GetObjectW(5), nullptr);
  layer.DelObject(&a);
  // Both a and b have id 4, so removing a lets the lookup reach b.
  EXPECT_EQ(layer.GetObjectW(4), &b);
  layer.DelObject(&a);  // absent: nothing
  EXPECT_EQ(layer.GetDataList()->GetCount(), 2);

  CGIS_BaseFeaDLine* line = new CGIS_BaseFeaDLine;
  layer.AddObject(line);
  layer.ClearMapData();
  EXPECT_EQ(layer.GetDataList()->GetCount(), 0);
  EXPECT_EQ(layer.GetMaxFeaId(), 0);
  EXPECT_EQ(line->InsertTail(ST_GEO_PTXY{1, 2}), 1);  // still the owner's to use
  delete line;
  EXPECT_EQ(b.GetId(), 4);
}

TEST(CGIS_MapLayer, LockWaitGivesUpOnAnotherThreadsHold) {
  CGIS_MapLayer layer;
  Holder holder(&layer);
  ASSERT_TRUE(holder.Holding());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(layer.LockWait(1));
  // The limit is far above the requested wait, so only a call that really blocks fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));  // no hang
  EXPECT_FALSE(layer.LockWait(0));
  // A thread that does not hold the lock cannot release it, and the call reports this by returning
  // false.
  EXPECT_FALSE(layer.Unlock());  // not ours
  holder.Finish(true);
  // Finish has joined the other thread, so the lock is certainly free by now.
  EXPECT_TRUE(layer.LockWait(1));
  EXPECT_TRUE(layer.Unlock());
}

TEST(CGIS_MapLayer, HolderMayLockAgainAndUnlocksOncePerLock) {
  CGIS_MapLayer layer;
  ASSERT_TRUE(layer.Lock());
  ASSERT_TRUE(layer.Lock());
  ASSERT_TRUE(layer.Unlock());
  bool otherGot = true;
  // The attempt needs another thread, since this one already holds the lock and would simply get
  // it once more.
  std::thread([&] { otherGot = layer.LockWait(0); }).join();
  EXPECT_FALSE(otherGot);  // one level still held
  ASSERT_TRUE(layer.Unlock());
  std::thread([&] {
    otherGot = layer.LockWait(1000);
    if (otherGot) layer.Unlock();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(CGIS_MapLayer, DestroyWhileAnotherThreadHoldsTheLockEndsAndIsCounted) {
  CGIS_MapLayer* layer = new CGIS_MapLayer;
  Holder holder(layer);
  ASSERT_TRUE(holder.Holding());
  // The counter is shared by all layers, so the test compares the difference and not an absolute
  // value.
  const unsigned before = CGIS_MapLayer::GetBusyDestroyCount();
  const auto t0 = std::chrono::steady_clock::now();
  delete layer;  // must not wait for ever
  EXPECT_LT(std::chrono::steady_clock::now() - t0,
            std::chrono::milliseconds(CGIS_MapLayer::kDestroyWaitMs + 3000));
  EXPECT_EQ(CGIS_MapLayer::GetBusyDestroyCount(), before + 1);
  holder.Finish(false);  // the holder ends without touching the dead layer
}

}  // namespace
}  // namespace sde
