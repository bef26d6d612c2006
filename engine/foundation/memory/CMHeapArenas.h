/*
 * CMHeapArenas.h — the memory of engine heap mode 3: a few spaces
 * (CMHeapSpace) side by side in one reserved range, so that threads
 * allocating at the same time each refill from a space of their own and do
 * not meet on one lock, one top pointer or each other's cache lines.
 *
 *   base                                                              end
 *   | arena 0 (span)      | arena 1 (span)      | …  | arena kArenas-1  |
 *
 * Each arena's span is the footprint limit rounded up to a power of two, so
 * the arena of a block is one subtraction and one shift, and any one arena
 * can grow to the whole limit.  The limit holds for all arenas together:
 * every committed byte counts in one shared total that no arena takes past
 * it.  Arena 0 is made with the set; the others only when a thread is given
 * one (each costs at least a granule committed).
 *
 * A thread joins the arena with the fewest threads and allocates from it;
 * a block is freed into the arena it came from, whichever thread frees it.
 * When its own arena cannot serve a request, a thread takes the block from
 * any other arena that can, so the cap, not the spread over arenas, decides
 * when a request fails.
 *
 * Threads: every function may be called from any thread, except Create and
 * Destroy.  An arena, once made, stays until Destroy.
 */
#ifndef SDE_FOUNDATION_CMHEAPARENAS_H
#define SDE_FOUNDATION_CMHEAPARENAS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/memory/CMHeapSpace.h"
#include "foundation/memory/CMSpinLock.h"

class CMHeapArenas {
 public:
  static constexpr int kArenas = 4;

  CMHeapArenas() = default;
  ~CMHeapArenas() { Destroy(); }
  CMHeapArenas(const CMHeapArenas&) = delete;
  CMHeapArenas& operator=(const CMHeapArenas&) = delete;

  /* As CMHeapSpace::Create: the cap is max(footprintLimit, initialCapacity)
   * rounded up to the granularity; arena 0 commits initialCapacity. */
  bool Create(size_t initialCapacity, size_t footprintLimit, size_t granularity, size_t trimThreshold);
  void Destroy();

  bool Owns(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return m_base && c > m_base && c < m_end;
  }
  /* The arena of a pointer Owns accepts, or null when that arena was never
   * made (no block can be there). */
  CMHeapSpace* ArenaOf(const void* p) {
    const size_t i = static_cast<size_t>(static_cast<const char*>(p) - m_base) >> m_shift;
    return m_made[i].load(std::memory_order_acquire) ? &m_arenas[i].space : nullptr;
  }

  /* The arena for a thread that starts allocating (made if needed); the
   * thread calls Leave with it when it ends. */
  int Join();
  void Leave(int arena);

  /* A block of n bytes from `arena`, else from any other, or null. */
  void* Alloc(size_t n, int arena);
  /* Frees a block Owns accepts (a bad one is reported, as by the space). */
  void Free(void* block);
  /* As CMHeapSpace::MarkCached, in the block's arena. */
  size_t MarkCached(void* block) {
    CMHeapSpace* space = ArenaOf(block);
    return space ? space->MarkCached(block) : 0;
  }
  /* Up to `count` cached blocks of n bytes, from `arena` when it has them
   * (else from the first other arena that does); the number obtained. */
  int AllocBatch(int arena, size_t n, void** out, int count);
  /* Gives cached blocks back, each to its own arena. */
  void FreeBatch(void* const* blocks, int count);

  size_t Footprint() const { return m_committed.load(std::memory_order_relaxed); }
  size_t FootprintLimit() const { return m_limit; }
  /* Bytes in use over all arenas (cached blocks count as in use). */
  size_t InUseBytes() const;
  /* Arenas made so far; for tests and diagnostics. */
  int ArenasMade() const;

 private:
  CMHeapSpace* Make(int i);

  // Each arena on cache lines of its own: its owner writes it on every
  // refill and give-back.
  struct alignas(64) Slot {
    CMHeapSpace space;
  };

  // Read on every free: written only by Create, Destroy and Make.
  char* m_base = nullptr;
  char* m_end = nullptr;
  size_t m_total = 0;  // bytes reserved
  int m_shift = 0;
  size_t m_limit = 0;
  size_t m_granularity = 0;
  size_t m_trimThreshold = 0;
  std::atomic<bool> m_made[kArenas] = {};

  Slot m_arenas[kArenas];
  alignas(64) std::atomic<size_t> m_committed{0};
  alignas(64) std::atomic<int> m_threads[kArenas] = {};
  CMSpinLock m_joinLock;  // for Join's choice and Make
};

#endif  // SDE_FOUNDATION_CMHEAPARENAS_H
