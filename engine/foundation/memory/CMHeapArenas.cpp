/*
 * CMHeapArenas.cpp — the arenas of engine heap mode 3.
 *
 * Invariants:
 *   1. m_made[i] is set exactly when arena i's space exists; it is set
 *      (release) only after the space is made, so a thread that sees it
 *      sees the space.
 *   2. m_committed is the sum of the committed bytes of all arenas and
 *      never above m_limit.
 */
#include "foundation/memory/CMHeapArenas.h"

#include <sys/mman.h>

bool CMHeapArenas::Create(size_t initialCapacity, size_t footprintLimit, size_t granularity,
                          size_t trimThreshold) {
  Destroy();
  size_t initial = 0;
  if (!CMHeapSpace::Sizes(initialCapacity, footprintLimit, granularity, &initial, &m_limit)) return false;
  // A power-of-two span, itself a multiple of the granularity.
  int shift = 0;
  while ((size_t{1} << shift) < m_limit || (size_t{1} << shift) % granularity) ++shift;
  if (shift > 40) return false;
  const size_t span = size_t{1} << shift;
  const size_t total = span * kArenas;
  void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  m_base = static_cast<char*>(base);
  m_end = m_base + total;
  m_total = total;
  m_shift = shift;
  m_granularity = granularity;
  m_trimThreshold = trimThreshold;
  m_committed.store(0, std::memory_order_relaxed);
  if (!m_arenas[0].space.CreateIn(m_base, span, initial, granularity, trimThreshold, &m_committed, m_limit)) {
    munmap(m_base, m_total);
    m_base = m_end = nullptr;
    return false;
  }
  m_made[0].store(true, std::memory_order_release);
  return true;
}

void CMHeapArenas::Destroy() {
  if (!m_base) return;
  for (int i = 0; i < kArenas; ++i) {
    if (m_made[i].load(std::memory_order_acquire)) m_arenas[i].space.Destroy();
    m_made[i].store(false, std::memory_order_relaxed);
    m_threads[i].store(0, std::memory_order_relaxed);
  }
  munmap(m_base, m_total);
  m_base = m_end = nullptr;
  m_total = 0;
}

// Called with m_joinLock held.
CMHeapSpace* CMHeapArenas::Make(int i) {
  if (m_made[i].load(std::memory_order_relaxed)) return &m_arenas[i].space;
  const size_t span = size_t{1} << m_shift;
  if (!m_arenas[i].space.CreateIn(m_base + span * static_cast<size_t>(i), span, m_granularity, m_granularity,
                                  m_trimThreshold, &m_committed, m_limit))
    return nullptr;
  m_made[i].store(true, std::memory_order_release);
  return &m_arenas[i].space;
}

int CMHeapArenas::Join() {
  // Choosing and counting under one lock, so threads that start together
  // do not all pick the same emptiest arena.
  CMSpinGuard guard(m_joinLock);
  int best = 0;
  int fewest = m_threads[0].load(std::memory_order_relaxed);
  for (int i = 1; i < kArenas && fewest > 0; ++i) {
    const int n = m_threads[i].load(std::memory_order_relaxed);
    if (n < fewest) {
      best = i;
      fewest = n;
    }
  }
  // An arena that cannot be made (the cap is reached) leaves the thread
  // on arena 0.
  if (!Make(best)) best = 0;
  m_threads[best].fetch_add(1, std::memory_order_relaxed);
  return best;
}

void CMHeapArenas::Leave(int arena) { m_threads[arena].fetch_sub(1, std::memory_order_relaxed); }

void* CMHeapArenas::Alloc(size_t n, int arena) {
  if (void* p = m_arenas[arena].space.Alloc(n)) return p;
  for (int i = 0; i < kArenas; ++i) {
    if (i == arena || !m_made[i].load(std::memory_order_acquire)) continue;
    if (void* p = m_arenas[i].space.Alloc(n)) return p;
  }
  return nullptr;
}

void CMHeapArenas::Free(void* block) {
  CMHeapSpace* space = ArenaOf(block);
  if (!space) {
    HeapReportBadFree(block, "CMHeapSpace", "not a block");
    return;
  }
  space->Free(block);
}

int CMHeapArenas::AllocBatch(int arena, size_t n, void** out, int count) {
  if (const int got = m_arenas[arena].space.AllocBatch(n, out, count)) return got;
  for (int i = 0; i < kArenas; ++i) {
    if (i == arena || !m_made[i].load(std::memory_order_acquire)) continue;
    if (const int got = m_arenas[i].space.AllocBatch(n, out, count)) return got;
  }
  return 0;
}

void CMHeapArenas::FreeBatch(void* const* blocks, int count) {
  // Runs of blocks of one arena go back under one lock.
  int from = 0;
  while (from < count) {
    CMHeapSpace* space = ArenaOf(blocks[from]);
    int to = from + 1;
    while (to < count && ArenaOf(blocks[to]) == space) ++to;
    space->FreeBatch(blocks + from, to - from);
    from = to;
  }
}

size_t CMHeapArenas::InUseBytes() const {
  size_t sum = 0;
  for (int i = 0; i < kArenas; ++i)
    if (m_made[i].load(std::memory_order_acquire)) sum += m_arenas[i].space.InUseBytes();
  return sum;
}

int CMHeapArenas::ArenasMade() const {
  int n = 0;
  for (const auto& made : m_made) n += made.load(std::memory_order_acquire) ? 1 : 0;
  return n;
}
