/*
 * CMSpinLock.h — the lock word of the engine heap's allocators.
 *
 * Held only for the few instructions of one allocation or free, so a waiter
 * first spins briefly (with the CPU's pause hint); a waiter that still finds
 * it taken sleeps in the kernel (futex) until the holder releases it, so a
 * descheduled holder costs no busy waiting.  Used by CMHeapPool,
 * CMHeapPagePool and CMHeapSpace.
 *
 * Word: 0 free, 1 taken, 2 taken with possible sleepers.
 * Threads: any; not recursive.
 */
#ifndef SDE_FOUNDATION_CMSPINLOCK_H
#define SDE_FOUNDATION_CMSPINLOCK_H

#include <atomic>

class CMSpinLock {
 public:
  void Lock() {
    int expected = 0;
    if (m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    LockSlow();
  }
  void Unlock() {
    if (m_word.exchange(0, std::memory_order_release) == 2) Wake();
  }

 private:
  void LockSlow();
  void Wake();
  std::atomic<int> m_word{0};
};

class CMSpinGuard {
 public:
  explicit CMSpinGuard(CMSpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CMSpinGuard() { m_lock.Unlock(); }
  CMSpinGuard(const CMSpinGuard&) = delete;
  CMSpinGuard& operator=(const CMSpinGuard&) = delete;

 private:
  CMSpinLock& m_lock;
};

#endif  // SDE_FOUNDATION_CMSPINLOCK_H
