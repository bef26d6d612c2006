/*
 * COSMutex_test.cpp — the kernel mutex wrapper and its scope lock: timed
 * waits, recursion, owner checks, and handing over between threads.
 */
#include "sde/COSMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Kernel.h"
#include "sde/CAutoOSMutex.h"

namespace {

/* A second thread that takes the mutex and holds it until released. */
class Holder {
 public:
  // Returns only after the thread has signalled that it holds the mutex; otherwise a test could
  // try the lock first and win it.
  explicit Holder(sde::COSMutex& m)
      : m_release(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
        m_held(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    m_thread = std::thread([this, &m] {
      m.Lock();
      SetEvent(m_held);
      // The time limit keeps a test that never releases the holder from hanging.
      WaitForSingleObject(m_release, 10000);
      m.Unlock();
    });
    EXPECT_EQ(WaitForSingleObject(m_held, 5000), WAIT_OBJECT_0);
  }
  // Release joins the thread before the events it waits on are closed. It may already have been
  // called by the test, which is why it checks joinable.
  ~Holder() {
    Release();
    CloseHandle(m_release);
    CloseHandle(m_held);
  }
  void Release() {
    SetEvent(m_release);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  HANDLE m_release, m_held;
  std::thread m_thread;
};

TEST(COSMutex, WaitsFailWhileAnotherThreadHoldsIt) {
  sde::COSMutex m;
  ASSERT_TRUE(m.IsValid());
  Holder holder(m);
  EXPECT_EQ(m.LockWait(0), 0) << "no wait at all";
  EXPECT_EQ(m.LockWait(20), 0) << "times out";
  // Only the owning thread can release a kernel mutex, so this fails and the holder keeps it.
  EXPECT_EQ(m.Unlock(), 0) << "this thread does not hold it";
  holder.Release();
  // Release has joined the holder, so the mutex is free and even a zero wait gets it.
  EXPECT_EQ(m.LockWait(0), 1);
  EXPECT_EQ(m.Unlock(), 1);
  EXPECT_EQ(m.WaitForUnlock(), 1);
  EXPECT_EQ(m.Unlock(), 0) << "WaitForUnlock leaves it free";
}

TEST(COSMutex, RecursiveLocksNeedAsManyUnlocks) {
  sde::COSMutex m;
  ASSERT_EQ(m.Lock(), 1);
  ASSERT_EQ(m.Lock(), 1);
  // Two locks less one unlock leave one hold, so the other thread's try must still fail.
  EXPECT_EQ(m.Unlock(), 1);
  std::atomic<int> got{-1};
  std::thread([&] { got = m.LockWait(0); }).join();
  EXPECT_EQ(got, 0) << "still held once";
  EXPECT_EQ(m.Unlock(), 1);
  std::thread([&] {
    got = m.LockWait(0);
    if (got) m.Unlock();
  }).join();
  EXPECT_EQ(got, 1);
  // Both holds are used up, so a further unlock is refused.
  EXPECT_EQ(m.Unlock(), 0);
}

TEST(COSMutex, ScopeLockHoldsForItsLifetime) {
  sde::COSMutex m;
  std::atomic<int> got{-1};
  {
    sde::CAutoOSMutex lock(&m);
    std::thread([&] { got = m.LockWait(0); }).join();
    EXPECT_EQ(got, 0);
  }
  std::thread([&] {
    got = m.LockWait(0);
    if (got) m.Unlock();
  }).join();
  EXPECT_EQ(got, 1);
  sde::CAutoOSMutex none(nullptr);  // ignored
}

TEST(COSMutex, SerialisesCounting) {
  sde::COSMutex m;
  // A plain int on purpose: only the mutex protects it. Without the lock, increments from the four
  // threads could be lost and the sum would fall short of 4 * 2000 = 8000.
  int counter = 0;
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 2000; ++i) {
        sde::CAutoOSMutex lock(&m);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

}  // namespace
