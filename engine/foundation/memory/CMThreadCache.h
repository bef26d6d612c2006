/*
 * CMThreadCache.h — per-thread caches of small blocks in front of the
 * arenas of engine heap mode 3.
 *
 * The engine's threads (GUI, draw, route worker, receiver, search) all
 * allocate many small and mid-size objects; behind one lock they would
 * queue on every request.  Each thread therefore keeps, per size class, a
 * short stack of blocks it may hand out and take back without any lock.
 * Classes: 16-byte steps up to 256 bytes (chunks of 32, 48, … 272), then
 * four classes per power of two up to 4096 bytes (320, 384, 448, 512, 640,
 * … 3584, 4096), so every request the space serves on its own in the
 * engine's mode is cached.  A request takes a block of its class's size.
 * A stack that runs dry is refilled in one batch from the thread's own
 * arena (CMHeapArenas), a stack that reaches its limit gives half back in
 * one batch, each block to its own arena; an arena's lock is taken once per
 * batch, and threads with arenas of their own do not meet there.  A stack
 * holds at most 64 blocks, and at most 64 KiB of blocks in the larger
 * classes (but 16 blocks in any, so a refill of the largest class still
 * brings 8).
 *
 * Rules:
 *   - A block is not tied to a thread: a block freed on another thread than
 *     the one that allocated it goes into the freeing thread's cache, and
 *     from there back to the arena it came from.
 *   - A thread's cache is given back when the thread ends, and the thread
 *     leaves its arena.
 *   - Attach (called by EngineHeapInit and EngineHeapReset) starts a new
 *     generation: every cache filled before it is dropped, unread, at its
 *     thread's next use (its blocks belonged to the old space, which is gone
 *     or about to be).  So EngineHeapReset may run while other threads still
 *     hold caches, as long as none of them allocates or frees meanwhile.
 *   - Double frees are caught as by the space: a cached block is flagged in
 *     its chunk head (two threads freeing the same block at the same instant
 *     are not guaranteed to be caught).
 *   - Under AddressSanitizer a cached block is wholly unaddressable.
 *   - Blocks in caches count as in use for their arenas; a thread holds at
 *     most about 960 KiB of blocks that other threads cannot reach.  A
 *     thread whose refill fails in every arena first gives its own cache
 *     back and tries once more, so its own cached blocks never make it fail.
 *
 * Threads: every function may be called from any thread, Attach only while
 * no other thread uses the engine heap.
 */
#ifndef SDE_FOUNDATION_CMTHREADCACHE_H
#define SDE_FOUNDATION_CMTHREADCACHE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/memory/CMHeapArenas.h"
#include "foundation/memory/CMHeapSpace.h"

#define SDE_HEAP_HIDDEN __attribute__((visibility("hidden")))

namespace threadcache {

/* Requests up to this size go through the caches. */
constexpr size_t kMaxRequest = CMHeapSpace::kCacheRequestMax;
constexpr int kSmallClasses = 16;             // 16, 32, … 256 bytes
constexpr int kClasses = kSmallClasses + 16;  // then 320 … 4096, four per power of two
constexpr uint32_t kLimit = 64;

/* Usable bytes of a class's blocks. */
constexpr size_t ClassSize(int k) {
  return k < kSmallClasses
             ? static_cast<size_t>(k + 1) * 16
             : (size_t{256} << (k - kSmallClasses) / 4) +
                   (static_cast<size_t>((k - kSmallClasses) % 4 + 1) << (6 + (k - kSmallClasses) / 4));
}
/* Blocks a class's stack holds at most. */
constexpr uint32_t ClassLimit(int k) {
  return 65536 / ClassSize(k) >= kLimit ? kLimit
         : 65536 / ClassSize(k) < 16    ? 16
                                        : static_cast<uint32_t>(65536 / ClassSize(k));
}
static_assert(ClassSize(kClasses - 1) == kMaxRequest, "the classes end at the largest cached request");
/* The limits as a table, so the free path divides nothing. */
struct ClassLimits {
  uint32_t of[kClasses];
};
constexpr ClassLimits MakeClassLimits() {
  ClassLimits t{};
  for (int k = 0; k < kClasses; ++k) t.of[k] = ClassLimit(k);
  return t;
}
inline constexpr ClassLimits kClassLimits = MakeClassLimits();

/* Puts the caches in front of `arenas` (null: none); starts a new
 * generation.  Waits for an ending thread's give-back under way, so the
 * arenas replaced may be destroyed once it returns. */
SDE_HEAP_HIDDEN void Attach(CMHeapArenas* arenas);
/* A block of n <= kMaxRequest bytes of the attached arenas, or null. */
inline void* Alloc(size_t n);
/* Frees a block the attached arenas own (any size; a block that is not a
 * small live block goes to its arena's own Free). */
inline void Free(void* block);
/* A block of any size from the calling thread's arena (else any arena),
 * bypassing the caches; null when none can serve it. */
void* AllocUncached(size_t n);
/* Gives the calling thread's cached blocks back to their arenas. */
void FlushThisThread();
/* Bytes in use in the attached arenas, cached blocks included (0 without
 * them); for tests and diagnostics. */
size_t AttachedSpaceInUse();
/* The calling thread's arena in the current generation, or -1 when it has
 * not allocated or freed in it yet; for tests. */
int ThisThreadArena();

// ---- the lock-free paths, inline; the rest in CMThreadCache.cpp ----

/* A stack of cached blocks of one class, the most recently freed on top. */
struct Bin {
  uint32_t count;
  void* blocks[kLimit];
};

enum State : uint8_t { kFresh, kRegistered, kGone };

/* One thread's cache; plain data with constant initialisation, so no TLS
 * constructor or destructor runs and other exit-time destructors may still
 * use it. */
struct Cache {
  uint64_t epoch;  // generation of its blocks, 0 for none
  State state;
  int arena;  // its arena in that generation
  Bin bins[kClasses];
};

/* What every allocation and free reads: on a cache line of its own, so no
 * write elsewhere makes the threads fetch it again. */
struct alignas(64) Shared {
  std::atomic<uint64_t> epoch{1};
  std::atomic<CMHeapArenas*> arenas{nullptr};
};

extern __thread Cache t_cache SDE_HEAP_HIDDEN __attribute__((tls_model("initial-exec")));
extern Shared s_shared SDE_HEAP_HIDDEN;

SDE_HEAP_HIDDEN void* AllocSlow(size_t n);
SDE_HEAP_HIDDEN void FreeSlow(void* block);

// The class of a request: the smallest class whose blocks hold it.
inline int ClassOfRequest(size_t n) {
  if (n <= 256) return n <= 16 ? 0 : static_cast<int>((n - 1) >> 4);
  const int lg = 63 - __builtin_clzll(static_cast<unsigned long long>(n - 1));
  return kSmallClasses + (lg - 8) * 4 + static_cast<int>(((n - 1) >> (lg - 2)) & 3);
}
// The class of a chunk given back: the largest class its payload holds.
inline int ClassOfChunk(size_t chunk) {
  if (chunk <= 272) return static_cast<int>(chunk / 16) - 2;
  const size_t usable = chunk - 16;
  const int k = ClassOfRequest(usable);
  return ClassSize(k) > usable ? k - 1 : k;
}

inline void* Alloc(size_t n) {
  Cache& c = t_cache;
  if (c.epoch == s_shared.epoch.load(std::memory_order_acquire)) {
    Bin& bin = c.bins[ClassOfRequest(n)];
    if (bin.count) {
      void* block = bin.blocks[--bin.count];
      CMHeapSpace::TakeCached(block, n);
      return block;
    }
  }
  return AllocSlow(n);
}

inline void Free(void* block) {
  Cache& c = t_cache;
  if (c.epoch == s_shared.epoch.load(std::memory_order_acquire)) {
    CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_relaxed);
    const size_t chunk = arenas->MarkCached(block);
    if (!chunk) {
      arenas->Free(block);  // a larger block, or one to report
      return;
    }
    const int k = ClassOfChunk(chunk);
    Bin& bin = c.bins[k];
    if (bin.count < kClassLimits.of[k]) {
      bin.blocks[bin.count++] = block;
      return;
    }
    CMHeapSpace::UnmarkCached(block);
  }
  FreeSlow(block);
}

}  // namespace threadcache

#endif  // SDE_FOUNDATION_CMTHREADCACHE_H
