/*
 * CMSpinLock.cpp — contended path of the allocators' lock word.
 */
#include "foundation/memory/CMSpinLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SDE_CPU_PAUSE() _mm_pause()
#else
#define SDE_CPU_PAUSE() ((void)0)
#endif

namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int), "futex word is a plain int");

long Futex(std::atomic<int>* word, int op, int value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}

}  // namespace

void CMSpinLock::LockSlow() {
  for (int spins = 0; spins < 100; ++spins) {
    SDE_CPU_PAUSE();
    int expected = 0;
    if (m_word.load(std::memory_order_relaxed) == 0 &&
        m_word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
  }
  // Mark the word "taken with sleepers" and sleep until it was free.
  while (m_word.exchange(2, std::memory_order_acquire) != 0) Futex(&m_word, FUTEX_WAIT, 2);
}

void CMSpinLock::Wake() { Futex(&m_word, FUTEX_WAKE, 1); }
