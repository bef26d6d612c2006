/*
 * EngineHeap.cpp — the engine heap's front: the two entries and the choice
 * of heap behind them.
 *
 * Invariants:
 *   1. s_alloc and s_free always belong to the same heap (the one of s_hot.mode);
 *      null entries mean the system heap.
 *   2. s_pool is non-null exactly in modes 1 and 2; s_hot.space (the arenas)
 *      is created exactly in mode 3.
 *   3. Every pointer a heap does not own goes to the system free, so blocks
 *      of the system heap may be freed through the entry in any mode.
 *
 * Mode 3's free needs no lock of its own: ownership is a test against an
 * address range fixed when the arenas are created, and the block's arena's
 * own lock covers the free.  Every request the arenas serve of up to 4096
 * bytes goes through the per-thread caches (CMThreadCache), which take
 * their thread's arena's lock once per batch.
 */
#include "sde/EngineHeap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/memory/CMHeapArenas.h"
#include "foundation/memory/CMHeapPagePool.h"
#include "foundation/memory/CMHeapPool.h"
#include "foundation/memory/CMHeapSpace.h"
#include "foundation/memory/CMThreadCache.h"
#include "foundation/memory/HeapCheck.h"

namespace {

constexpr size_t kSpaceGranularity = 1048576;
constexpr size_t kSpaceTrimThreshold = 1048576;
constexpr size_t kSpaceInitialCapacity = 2097152;
/* Requests from this size on bypass the space when the OS version is above 5. */
constexpr size_t kSpaceBypassSize = 4096;

typedef void* (*AllocEntry)(size_t);
typedef void (*FreeEntry)(void*);

AllocEntry s_alloc = nullptr;
FreeEntry s_free = nullptr;
IMHeapPool* s_pool = nullptr;
std::atomic<unsigned> s_badFrees{0};
/* What every allocation and free reads, on a cache line of its own, so that
 * no write to a neighbouring variable makes the threads fetch it again. */
struct alignas(64) Hot {
  int mode = ENGINE_HEAP_SYSTEM;
  CMHeapArenas* space = nullptr;
  int osVersion = 0;
  /* Allocations to go until the one a test asked to fail; 0 = none armed. */
  std::atomic<unsigned> failIn{0};
};
Hot s_hot;
/* Allocations the armed run still refuses, the armed one included. */
std::atomic<unsigned> s_runLeft{1};
/* Allocations the test hook refused. */
std::atomic<unsigned> s_refused{0};

/* The allocations before the armed one count down; the armed one and the
 * rest of its run fail. */
__attribute__((noinline)) bool FailArmedAllocation() {
  unsigned left = s_hot.failIn.load(std::memory_order_relaxed);
  while (left > 1)
    if (s_hot.failIn.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  if (left == 0) return false;
  // The armed run: each refusal takes one of its count, so exactly that
  // many fail however many threads allocate.
  unsigned run = s_runLeft.load(std::memory_order_relaxed);
  while (run > 0) {
    if (s_runLeft.compare_exchange_weak(run, run - 1, std::memory_order_relaxed)) {
      if (run == 1) s_hot.failIn.store(0, std::memory_order_relaxed);
      s_refused.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

/* True for an allocation a test asked to fail; one relaxed load otherwise. */
__attribute__((always_inline)) inline bool FailThisAllocation() {
  if (__builtin_expect(s_hot.failIn.load(std::memory_order_relaxed) == 0, 1)) return false;
  return FailArmedAllocation();
}

/* The system heap: malloc of glibc on 64-bit hosts returns 16-byte aligned
 * blocks, as the engine heap promises. */
void* SystemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void SystemFree(void* block) { std::free(block); }

void* PoolAlloc(size_t size) { return s_pool->Alloc(size); }
void PoolFree(void* block) { s_pool->Free(block); }

__attribute__((always_inline)) inline void* SpaceAlloc(size_t size) {
  if (size < kSpaceBypassSize) return threadcache::Alloc(size);
  if (s_hot.osVersion > 5) return SystemAlloc(size);
  return size <= threadcache::kMaxRequest ? threadcache::Alloc(size) : threadcache::AllocUncached(size);
}

__attribute__((always_inline)) inline void SpaceFree(void* block) {
  if (s_hot.space->Owns(block))
    threadcache::Free(block);
  else
    SystemFree(block);
}

}  // namespace

void HeapReportBadFree(const void* block, const char* who, const char* why) {
  s_badFrees.fetch_add(1, std::memory_order_relaxed);
#ifndef NDEBUG
  std::fprintf(stderr, "engine heap: %s: free of %p rejected (%s)\n", who, block, why);
#else
  (void)block;
  (void)who;
  (void)why;
#endif
}

unsigned EngineHeapBadFreeCount() { return s_badFrees.load(std::memory_order_relaxed); }

unsigned EngineHeapFailAllocation(unsigned n) {
  s_refused.store(0, std::memory_order_relaxed);
  s_runLeft.store(1, std::memory_order_relaxed);
  return s_hot.failIn.exchange(n, std::memory_order_relaxed);
}

unsigned EngineHeapRefuse(unsigned n, unsigned count) {
  s_runLeft.store(count, std::memory_order_relaxed);
  s_hot.failIn.store(count ? n : 0, std::memory_order_relaxed);
  return s_refused.exchange(0, std::memory_order_relaxed);
}

// Mode 3, the mode the engine runs in, is tested first so its entries are
// inlined here rather than called through the entry pointers.
void* EngineHeapAlloc(size_t size) {
  if (FailThisAllocation()) return nullptr;
  if (s_hot.mode == ENGINE_HEAP_SPACE) return SpaceAlloc(size);
  return s_alloc ? s_alloc(size) : SystemAlloc(size);
}

void EngineHeapFree(void* block) {
  if (!block) return;
  if (s_hot.mode == ENGINE_HEAP_SPACE)
    SpaceFree(block);
  else if (s_free)
    s_free(block);
  else
    SystemFree(block);
}

void EngineHeapDelete(void* block) { EngineHeapFree(block); }

int EngineHeapGetMode() { return s_hot.mode; }

bool EngineHeapOwns(const void* block) {
  if (s_hot.space) return s_hot.space->Owns(block);
  if (s_pool) return s_pool->Owns(block);
  return false;
}

int EngineHeapReset() {
  if (s_pool) {
    s_pool->~IMHeapPool();
    std::free(s_pool);
    s_pool = nullptr;
  }
  if (s_hot.space) {
    // Caches filled from this space are dropped at their threads' next use.
    threadcache::Attach(nullptr);
    s_hot.space->~CMHeapArenas();
    std::free(s_hot.space);
    s_hot.space = nullptr;
  }
  s_hot.mode = ENGINE_HEAP_SYSTEM;
  s_alloc = SystemAlloc;
  s_free = SystemFree;
  return 1;
}

int EngineHeapInit(size_t poolSize, int osVersion, int mode) {
  EngineHeapReset();
  switch (mode) {
    case ENGINE_HEAP_SYSTEM:
      return 1;
    case ENGINE_HEAP_POOL:
    case ENGINE_HEAP_PAGE_POOL: {
      // The pool object itself lives on the system heap.
      void* memory = std::malloc(mode == ENGINE_HEAP_POOL ? sizeof(CMHeapPool) : sizeof(CMHeapPagePool));
      if (!memory) return 0;
      IMHeapPool* pool = mode == ENGINE_HEAP_POOL
                             ? static_cast<IMHeapPool*>(new (memory) CMHeapPool())
                             : static_cast<IMHeapPool*>(new (memory) CMHeapPagePool(osVersion));
      if (!pool->Init(poolSize)) {
        pool->~IMHeapPool();
        std::free(memory);
        return 0;
      }
      s_pool = pool;
      s_hot.mode = mode;
      s_alloc = PoolAlloc;
      s_free = PoolFree;
      return 1;
    }
    case ENGINE_HEAP_SPACE: {
      s_hot.osVersion = osVersion;
      // Its arenas sit on cache lines of their own.
      void* memory = std::aligned_alloc(alignof(CMHeapArenas), sizeof(CMHeapArenas));
      if (!memory) return 0;
      CMHeapArenas* space = new (memory) CMHeapArenas();
      if (!space->Create(kSpaceInitialCapacity, poolSize, kSpaceGranularity, kSpaceTrimThreshold)) {
        space->~CMHeapArenas();
        std::free(memory);
        return 0;
      }
      s_hot.space = space;
      threadcache::Attach(space);
      s_hot.mode = mode;
      s_alloc = SpaceAlloc;
      s_free = SpaceFree;
      return 1;
    }
    default:
      return 0;
  }
}
