/*
 * CThreadBridge_test.cpp — the exported thread: runs its function with its
 * argument, waits for it in Destroy, and is inert before Create.
 */
#include "sde/CThreadBridge.h"

#include <gtest/gtest.h>

#include <atomic>

#include "ThreadTestUtil.h"

namespace {

struct Work {
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  static void Run(void* p) {
    Work* w = static_cast<Work*>(p);
    w->started = true;
    while (!w->stop) {
      ++w->rounds;
      sde::CThreadBridge::SleepThread(1);
    }
  }
};

TEST(CThreadBridge, RunsTheFunctionUntilItReturns) {
  Work work;
  sde::CThreadBridge bridge;
  ASSERT_NE(bridge.Create(&Work::Run, &work), 0);
  EXPECT_EQ(bridge.Create(&Work::Run, &work), 0) << "one thread at a time";
  ASSERT_TRUE(sdetest::WaitUntil([&] { return work.started.load(); }));
  bridge.Priority(-1);
  work.stop = true;
  bridge.Destroy();  // waits for the function's return
  const int rounds = work.rounds;
  EXPECT_EQ(work.rounds.load(), rounds) << "no round after Destroy";

  // A destroyed bridge can start again.
  Work again;
  ASSERT_NE(bridge.Create(&Work::Run, &again), 0);
  again.stop = true;
}

TEST(CThreadBridge, DestroyWithoutCreateDoesNothing) {
  sde::CThreadBridge bridge;
  bridge.Destroy();
  bridge.Priority(1);
  EXPECT_EQ(bridge.Create(nullptr, nullptr), 0);
}

}  // namespace
