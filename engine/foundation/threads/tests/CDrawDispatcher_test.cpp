/*
 * CDrawDispatcher_test.cpp — the draw-request dispatcher: collapsing of
 * repeated keys, targeted and broadcast delivery, retries, and handlers
 * that post and cancel events from inside a round.  Every wait is on a
 * condition with a time-out.
 */
#include "sde/CDrawDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "ThreadTestUtil.h"

namespace {

using sde::CDrawDispatcher;
using sde::tagEventKey;

/* What the handlers saw, shared by the static handler functions. */
struct Log {
  // Guards calls, which the dispatcher's thread fills while the test thread reads.
  std::mutex lock;
  std::vector<std::pair<void*, int>> calls;  // (sender, handler id)
  // What Blocker returns. 0 keeps its event at the head of the queue, and setting 1 lets the next
  // retry finish it.
  std::atomic<int> blockerResult{0};
  CDrawDispatcher* dispatcher = nullptr;
  void Add(void* sender, int id) {
    std::lock_guard<std::mutex> g(lock);
    calls.emplace_back(sender, id);
  }
  int Count(int id) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (auto& c : calls) n += c.second == id;
    return n;
  }
};
// Handlers are plain functions without a context argument, so they reach the log through this
// pointer. It must be set before an event can be served.
Log* g_log = nullptr;

// Returning nonzero reports the event as handled, so it leaves the queue.
int HandlerA(void* sender, int) {
  g_log->Add(sender, 1);
  return 1;
}
int HandlerB(void* sender, int) {
  g_log->Add(sender, 2);
  return 1;
}
int Blocker(void* sender, int) {
  g_log->Add(sender, 3);
  return g_log->blockerResult.load();
}

// Only the addresses matter: they serve as distinct senders.
int g_viewA = 0, g_viewB = 0, g_other = 0;

class CDrawDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    dispatcher_ = new CDrawDispatcher;
    log_.dispatcher = dispatcher_;
    ASSERT_TRUE(dispatcher_->IsRunning());
  }
  void TearDown() override {
    // Deleting the dispatcher joins its thread, so no handler can still be using g_log when it is
    // cleared.
    delete dispatcher_;
    g_log = nullptr;
  }
  // A served key leaves the queue after its handlers have returned, and GetEventCount waits for
  // the round's mutex. An empty queue therefore means that the handlers of the posted events are
  // done.
  bool Drained() {
    return sdetest::WaitUntil([&] { return dispatcher_->GetEventCount() == 0; });
  }

  Log log_;
  CDrawDispatcher* dispatcher_ = nullptr;
};

TEST_F(CDrawDispatcherTest, RepeatedPostsCollapseIntoOneCall) {
  dispatcher_->RegisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
  dispatcher_->RegisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
  EXPECT_EQ(dispatcher_->GetHandlerCount(), 1) << "the same handler and key are stored once";
  // A blocking event at the head holds the queue while the three posts land.
  dispatcher_->RegisterHandler(&Blocker, tagEventKey(&g_other, 7));
  dispatcher_->PostEvent(tagEventKey(&g_other, 7));
  // Once Blocker has been called its event is known to hold the head, so the posts below can't be
  // served one by one.
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(3) >= 1; }));
  for (int i = 0; i < 3; ++i) dispatcher_->PostEvent(tagEventKey(&g_viewA, 2));
  // The blocking event plus one key for the three equal posts.
  EXPECT_EQ(dispatcher_->GetEventCount(), 2);
  log_.blockerResult = 1;
  ASSERT_TRUE(Drained());
  EXPECT_EQ(log_.Count(1), 1);
}

TEST_F(CDrawDispatcherTest, TargetedAndBroadcastDelivery) {
  dispatcher_->RegisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
  dispatcher_->RegisterHandler(&HandlerB, tagEventKey(&g_viewA, 2));
  dispatcher_->RegisterHandler(&HandlerB, tagEventKey(&g_viewB, 2));
  dispatcher_->RegisterHandler(&HandlerA, tagEventKey(&g_viewB, 3));

  // HandlerA and HandlerB are both registered for this sender and code, but the search stops at
  // the first one registered.
  dispatcher_->PostEvent(tagEventKey(&g_viewA, 2));
  ASSERT_TRUE(Drained());
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(1) == 1; }));
  EXPECT_EQ(log_.Count(2), 0) << "a key with a sender reaches only the first handler of that sender";

  // Without a sender the code alone selects: HandlerA for g_viewA, then HandlerB for g_viewA and
  // for g_viewB. The handler for code 3 is left out.
  dispatcher_->PostEvent(tagEventKey(nullptr, 2));
  ASSERT_TRUE(Drained());
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(2) == 2; }));
  EXPECT_EQ(log_.Count(1), 2) << "a broadcast reaches every handler of its code, with the handlers' senders";
  {
    // The list is read directly here, not through Count, so the lock is taken by hand.
    std::lock_guard<std::mutex> g(log_.lock);
    EXPECT_EQ(log_.calls.back().first, &g_viewB);
  }

  dispatcher_->PostEvent(tagEventKey(&g_other, 9));
  ASSERT_TRUE(Drained()) << "a key nobody handles is dropped";
  // One targeted call and three from the broadcast; the unhandled key adds none.
  EXPECT_EQ(log_.calls.size(), 4u);

  dispatcher_->UnregisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
  EXPECT_EQ(dispatcher_->GetHandlerCount(), 3);
}

TEST_F(CDrawDispatcherTest, UnhandledEventIsRetriedAndBlocksTheQueue) {
  dispatcher_->RegisterHandler(&Blocker, tagEventKey(&g_other, 7));
  dispatcher_->RegisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
  dispatcher_->PostEvent(tagEventKey(&g_other, 7));
  dispatcher_->PostEvent(tagEventKey(&g_viewA, 2));
  // A second call proves the retry. It comes after the nap, or sooner if a post wakes the thread.
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(3) >= 2; })) << "offered again";
  EXPECT_EQ(log_.Count(1), 0) << "the later event waits";
  dispatcher_->CancelEvent(tagEventKey(&g_viewB, 2));  // not queued: nothing changes
  EXPECT_EQ(dispatcher_->GetEventCount(), 2);
  log_.blockerResult = 1;
  ASSERT_TRUE(Drained());
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(1) == 1; }));
}

/* Handlers that change the queue from inside a round. */
int PostsAnother(void* sender, int) {
  g_log->Add(sender, 4);
  g_log->dispatcher->PostEvent(tagEventKey(&g_viewB, 2));
  g_log->dispatcher->PostEvent(tagEventKey(&g_viewA, 5));  // its own key: already queued
  return 1;
}
int CancelsItself(void* sender, int) {
  g_log->Add(sender, 5);
  g_log->dispatcher->CancelEvent(tagEventKey(&g_viewA, 6));
  g_log->dispatcher->PostEvent(tagEventKey(&g_viewA, 6));  // a fresh copy, served next round
  // Removes the fresh copy as well. The first cancel has already cleared m_pInService, so the
  // round ends as cancelled although this handler returns 0.
  g_log->dispatcher->CancelEvent(tagEventKey(&g_viewA, 6));
  g_log->dispatcher->UnregisterHandler(&CancelsItself, tagEventKey(&g_viewA, 6));
  return 0;  // would keep the event, but it is gone
}

TEST_F(CDrawDispatcherTest, HandlersMayPostAndCancelDuringTheirRound) {
  dispatcher_->RegisterHandler(&PostsAnother, tagEventKey(&g_viewA, 5));
  dispatcher_->RegisterHandler(&HandlerB, tagEventKey(&g_viewB, 2));
  dispatcher_->RegisterHandler(&CancelsItself, tagEventKey(&g_viewA, 6));
  dispatcher_->PostEvent(tagEventKey(&g_viewA, 5));
  dispatcher_->PostEvent(tagEventKey(&g_viewA, 6));
  // The thread may serve the first event before the second is posted, so the order of the two
  // results is open and the test waits for both.
  ASSERT_TRUE(sdetest::WaitUntil([&] { return log_.Count(2) == 1 && log_.Count(5) == 1; }));
  ASSERT_TRUE(Drained());
  EXPECT_EQ(log_.Count(4), 1) << "the served key is removed, not a key posted during the round";
  EXPECT_EQ(log_.Count(5), 1) << "a cancelled key is not retried";
  // Three were registered and CancelsItself removed its own entry during its round.
  EXPECT_EQ(dispatcher_->GetHandlerCount(), 2);
}

TEST(CDrawDispatcher, DestructionFreesQueuedKeysAndHandlers) {
  // Declared outside the inner block so that it outlives the dispatcher, whose thread may call
  // Blocker until it is joined.
  Log log;
  g_log = &log;
  {
    CDrawDispatcher d;
    log.dispatcher = &d;
    d.RegisterHandler(&Blocker, tagEventKey(&g_other, 7));
    d.RegisterHandler(&HandlerA, tagEventKey(&g_viewA, 2));
    d.PostEvent(tagEventKey(&g_other, 7));
    d.PostEvent(tagEventKey(&g_viewA, 2));
    // blockerResult stays 0, so both keys are still queued when the dispatcher is destroyed.
    ASSERT_TRUE(sdetest::WaitUntil([&] { return log.Count(3) >= 1; }));
  }  // the sanitizer reports any key or record left behind
  EXPECT_EQ(log.Count(1), 0);
  g_log = nullptr;
}

}  // namespace
