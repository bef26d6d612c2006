/*
 * CMutexBridge_test.cpp — the exported mutex, its scope lock and the map
 * views' shared static mutex.
 */
#include "sde/CMutexBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sde/CAutoViewStaticMutex.h"
#include "sde/COSMutex.h"

namespace {

// Returns 1 if the mutex was free. The try needs a second thread because the owner's own LockWait
// would succeed by recursion, and that same thread must unlock since only the owner can.
int TryFromOtherThread(sde::CMutexBridge& m) {
  std::atomic<int> got{-1};
  std::thread([&] {
    got = m.LockWait(0);
    if (got) m.Unlock();
  }).join();
  return got;
}

TEST(CMutexBridge, ForwardsToItsMutex) {
  sde::CMutexBridge m;
  // Nobody holds the mutex yet, so there is nothing to release and the call reports 0.
  EXPECT_EQ(m.Unlock(), 0);
  ASSERT_EQ(m.Lock(), 1);
  EXPECT_EQ(m.LockWait(0), 1) << "recursive";
  EXPECT_EQ(TryFromOtherThread(m), 0);
  // Lock and LockWait each added a hold, so it takes two unlocks before another thread gets in.
  EXPECT_EQ(m.Unlock(), 1);
  EXPECT_EQ(m.Unlock(), 1);
  EXPECT_EQ(TryFromOtherThread(m), 1);
  EXPECT_EQ(m.WaitForUnlock(), 1);
  {
    sde::CAutoMutexBridge lock(&m);
    EXPECT_EQ(TryFromOtherThread(m), 0);
  }
  EXPECT_EQ(TryFromOtherThread(m), 1);
}

TEST(CMutexBridge, ViewStaticMutexLocksOnlyWhenItExists) {
  // Starts from a known state, with no shared mutex, whatever ran before.
  sde::CAutoViewStaticMutex::DestroySharedMutex();
  { sde::CAutoViewStaticMutex nothing(nullptr); }  // no mutex: does nothing
  ASSERT_EQ(sde::CAutoViewStaticMutex::CreateSharedMutex(), 1);
  sde::COSMutex* shared = sde::CAutoViewStaticMutex::GetSharedMutex();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(sde::CAutoViewStaticMutex::CreateSharedMutex(), 1);
  EXPECT_EQ(sde::CAutoViewStaticMutex::GetSharedMutex(), shared) << "made once";
  std::atomic<int> got{-1};
  {
    sde::CAutoViewStaticMutex lock(nullptr);
    // No unlock here, as the try is expected to fail while the scope holds the mutex.
    std::thread([&] { got = shared->LockWait(0); }).join();
    EXPECT_EQ(got, 0);
  }
  std::thread([&] {
    got = shared->LockWait(0);
    if (got) shared->Unlock();
  }).join();
  EXPECT_EQ(got, 1);
  sde::CAutoViewStaticMutex::DestroySharedMutex();
  EXPECT_EQ(sde::CAutoViewStaticMutex::GetSharedMutex(), nullptr);
}

}  // namespace
