/*
 * CMHeapSpace.h — the locked, capped memory space behind engine heap mode 3
 * (the mode the engine controller selects).
 *
 * The space reserves its whole address range once (the footprint limit) and
 * commits it in granules as it grows, so whether it owns a pointer is a test
 * of the address range, and no request can take it past the limit: a request
 * that does not fit once the limit is committed yields null.  Free memory at
 * the top beyond the trim threshold is decommitted again.  This class and the
 * pools are the only engine code that takes memory from the host (mmap);
 * the record files' tables map their files read-only.
 *
 * Layout: boundary-tagged chunks, 16-byte aligned.
 *
 *   chunk:  +-----------+-----------------+---------------------------+
 *           | prev size | size | in-use   | payload (free: fd, bk …)  |
 *           +-----------+-----------------+---------------------------+
 *           ^ base + 16k   8 bytes each     ^ block handed out
 *
 *   base                               top               committed  reserved
 *   | chunk | chunk | … | chunk |       | top (free) ...  |  (no access) |
 *
 * Invariants:
 *   1. Chunks tile [base, top) without gaps; each size is a multiple of 16,
 *      at least 32; every chunk's prev size is the size of the chunk below
 *      it (0 for the first).
 *   2. No two free chunks are adjacent, and no free chunk touches top.
 *   3. A free chunk below 1024 bytes is on small bin size / 16; a larger one
 *      on the large bin of its size range; a bin's bit is set in the bin map
 *      exactly when the bin is non-empty.
 *   3a. A freed chunk of at most 272 bytes first waits, still marked in use
 *      and flagged fast, on the fast list of its size (no coalescing, so
 *      the engine's many small objects are recycled in a few instructions).
 *      The fast lists are merged back (Consolidate) before the space grows
 *      and after a free of 64 KiB or more, so they never make a request fail
 *      or the footprint rise.
 *   3b. A chunk of at most kCacheChunkMax bytes may also sit in a
 *      thread's cache (CMThreadCache): still marked in use, flagged cached.
 *      Only its owner thread touches such a chunk; the space reads its head
 *      (to see it is in use) but never writes it, so the cached flag is set
 *      and cleared without the lock.
 *   4. top + 32 <= base + committed <= base + reserved; committed is a
 *      multiple of the granularity.
 *
 * Units: bytes.  Threads: Alloc, Free and the batch calls take the space's
 * lock; Owns, MarkCached and TakeCached take none (the range never changes
 * between Create and Destroy, and a live block's head belongs to its
 * holder).
 */
#ifndef SDE_FOUNDATION_CMHEAPSPACE_H
#define SDE_FOUNDATION_CMHEAPSPACE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/memory/CMSpinLock.h"
#include "foundation/memory/HeapCheck.h"

class CMHeapSpace {
 public:
  CMHeapSpace() = default;
  ~CMHeapSpace() { Destroy(); }
  CMHeapSpace(const CMHeapSpace&) = delete;
  CMHeapSpace& operator=(const CMHeapSpace&) = delete;

  /* Reserves max(footprintLimit, initialCapacity) rounded up to the
   * granularity (a footprint limit of 0 gives one granule) and commits
   * initialCapacity.  granularity: a multiple of the host page size. */
  bool Create(size_t initialCapacity, size_t footprintLimit, size_t granularity, size_t trimThreshold);
  /* The sizes Create works with: the initial commit and the reserve, both
   * whole granules; false when granularity is not a multiple of the page. */
  static bool Sizes(size_t initialCapacity, size_t footprintLimit, size_t granularity, size_t* initial,
                    size_t* reserve);
  /* Makes the space in [base, base + span), a range its caller reserved
   * (no access) and unmaps itself; commits initialCapacity (at least one
   * granule).  Every byte the space commits also counts in *committedTotal,
   * which the spaces sharing it never take past totalLimit (one footprint
   * cap for several spaces). */
  bool CreateIn(char* base, size_t span, size_t initialCapacity, size_t granularity, size_t trimThreshold,
                std::atomic<size_t>* committedTotal, size_t totalLimit);
  /* Gives the whole range back (decommits it, when the caller reserved it);
   * every block of the space becomes invalid. */
  void Destroy();

  /* A 16-byte aligned block of at least n bytes, or null. */
  void* Alloc(size_t n);
  /* Frees a block of this space (Owns(block) must hold). */
  void Free(void* block);
  bool Owns(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return m_base && c > m_base && c < m_base + m_reserved;
  }

  /* Thread caches.  AllocBatch: up to `count` blocks of at least n bytes
   * (n <= kCacheRequestMax) under one lock, flagged cached and wholly
   * unaddressable; the number obtained.  FreeBatch: gives cached blocks back
   * under one lock. */
  int AllocBatch(size_t n, void** out, int count);
  void FreeBatch(void* const* blocks, int count);
  /* Flags a live block whose chunk is at most kCacheChunkMax bytes as
   * cached and makes it unaddressable, without the lock; its chunk size, or
   * 0 when the block is not such a live block (the caller then frees it
   * with Free, which frees or reports it). */
  size_t MarkCached(void* block) {
    char* p = static_cast<char*>(block);
    // The same checks as Free; the top may move meanwhile, but never below
    // a live block.
    if ((reinterpret_cast<uintptr_t>(p) & 15) || p < m_base + kHeader ||
        p >= m_topMark.load(std::memory_order_acquire))
      return 0;
    Chunk* c = At(p - kHeader);
    const size_t head = LoadHead(c);
    const size_t size = head & ~kFlags;
    if ((head & kFlags) != kInUse || size < kMinChunk || size > kCacheChunkMax || (size & 15)) return 0;
    StoreHead(c, head | kCached);
    heapcheck::Poison(p, size - kHeader);
    return size;
  }
  /* Hands a cached block out again: `used` bytes become addressable. */
  static void TakeCached(void* block, size_t used) {
    Chunk* c = At(static_cast<char*>(block) - kHeader);
    const size_t head = LoadHead(c) & ~kCached;
    StoreHead(c, head);
    heapcheck::MarkBlock(block, used, (head & ~kFlags) - kHeader);
  }
  /* Takes the cached flag off again without handing the block out (it
   * stays unaddressable; the caller frees it next). */
  static void UnmarkCached(void* block) {
    Chunk* c = At(static_cast<char*>(block) - kHeader);
    StoreHead(c, LoadHead(c) & ~kCached);
  }
  /* The largest request the caches serve, and the largest chunk they take
   * back: a cached request's chunk, which a split may leave up to 16 bytes
   * larger. */
  static constexpr size_t kCacheRequestMax = 4096;
  static constexpr size_t kCacheChunkMax = kCacheRequestMax + 32;

  size_t Footprint() const;
  size_t FootprintLimit() const { return m_reserved; }
  size_t InUseBytes() const;

 private:
  struct Chunk {
    size_t prevSize;
    size_t head;
    Chunk* fd;
    Chunk* bk;
  };
  static constexpr size_t kInUse = 1;
  static constexpr size_t kHeader = 16;
  static constexpr size_t kMinChunk = 32;
  static constexpr size_t kSmallLimit = 1024;
  static constexpr int kSmallBins = 64;
  static constexpr int kLargeBins = 128;

  static constexpr size_t kFast = 2;
  static constexpr size_t kCached = 4;
  static constexpr size_t kFlags = kInUse | kFast | kCached;
  static constexpr size_t kFastMax = 272;
  static constexpr int kFastBins = kFastMax / 16 - 1;
  static constexpr size_t kConsolidateSize = 65536;

  static size_t SizeOf(const Chunk* c) { return c->head & ~kFlags; }
  // Heads of chunks that may be in use (a cache may write them meanwhile).
  static size_t LoadHead(const Chunk* c) { return __atomic_load_n(&c->head, __ATOMIC_RELAXED); }
  static void StoreHead(Chunk* c, size_t head) { __atomic_store_n(&c->head, head, __ATOMIC_RELAXED); }
  void SetTop(char* top) {
    m_top = top;
    m_topMark.store(top, std::memory_order_release);
  }
  Chunk* AllocLocked(size_t size);
  void FreeLocked(Chunk* c);
  static Chunk* At(char* p) { return reinterpret_cast<Chunk*>(p); }
  static int LargeIndex(size_t size);
  Chunk*& BinOf(size_t size, int* bit);
  void Insert(Chunk* c, size_t size);
  void Unlink(Chunk* c);
  Chunk* TakeFromBins(size_t size);
  Chunk* TakeFromTop(size_t size, bool mayGrow);
  void ReleaseChunk(Chunk* c);
  bool Consolidate();
  void Split(Chunk* c, size_t size);
  bool Init(char* base, size_t reserve, size_t initial, size_t granularity, size_t trimThreshold);
  bool Grow(size_t bytes);
  void Trim();

  char* m_base = nullptr;
  size_t m_reserved = 0;
  size_t m_committed = 0;
  size_t m_committedMost = 0;  // the most ever committed
  size_t m_granularity = 0;
  size_t m_trimThreshold = 0;
  bool m_ownsRange = false;
  std::atomic<size_t>* m_committedTotal = nullptr;  // shared cap, or null
  size_t m_totalLimit = 0;
  char* m_top = nullptr;
  std::atomic<char*> m_topMark{nullptr};  // m_top for the lock-free checks
  size_t m_topSize = 0;
  size_t m_inUse = 0;
  Chunk* m_fast[kFastBins] = {};
  Chunk* m_small[kSmallBins] = {};
  Chunk* m_large[kLargeBins] = {};
  uint64_t m_smallMap = 0;
  uint64_t m_largeMap[kLargeBins / 64] = {};
  mutable CMSpinLock m_lock;
};

#endif  // SDE_FOUNDATION_CMHEAPSPACE_H
