/*
 * CMThreadCache.cpp — refills, give-backs and the thread bookkeeping of the
 * per-thread caches (the lock-free paths are inline in the header).
 *
 * Invariants:
 *   1. t_cache.epoch is 0 or the generation its blocks came from; only a
 *      cache of the current generation (s_shared.epoch) is read or given back.
 *   2. Every block in a bin of a current cache is a live block of the
 *      attached arenas flagged cached, of a chunk size of at least its class
 *      (an arena may hand out a chunk a little larger than asked).
 *   3. A thread's cache is registered for the exit hook before it holds a
 *      block; once the hook has run (state kGone) the thread bypasses its
 *      cache.
 *   4. An exit hook gives back under s_exitLock, which Attach takes too:
 *      once Attach has returned no hook touches the arenas it replaced.
 *   5. A current cache's thread counts once in its arena's threads (Join
 *      at adoption, Leave at exit), so new threads go to the arena with
 *      the fewest.
 */
#include "foundation/memory/CMThreadCache.h"

#include <pthread.h>

#include <cstring>

namespace threadcache {

__thread Cache t_cache __attribute__((tls_model("initial-exec")));
Shared s_shared;

namespace {

pthread_key_t s_exitKey;
pthread_once_t s_exitKeyOnce = PTHREAD_ONCE_INIT;
// Held by an exit hook while it gives its blocks back and by Attach: a
// thread's hook runs after its code has returned, when a waiter may already
// be resetting the heap, so a reset waits for a give-back under way.
pthread_mutex_t s_exitLock = PTHREAD_MUTEX_INITIALIZER;

// Gives the `count` blocks at the bottom of the bin (the least recently
// freed) back, each to its arena.
void GiveBack(CMHeapArenas* arenas, Bin& bin, uint32_t count) {
  if (count > bin.count) count = bin.count;
  if (!count) return;
  arenas->FreeBatch(bin.blocks, static_cast<int>(count));
  bin.count -= count;
  std::memmove(bin.blocks, bin.blocks + count, bin.count * sizeof(void*));
}

void GiveBackAll(CMHeapArenas* arenas, Cache& c) {
  for (Bin& bin : c.bins) GiveBack(arenas, bin, bin.count);
}

void OnThreadExit(void* arg) {
  Cache& c = *static_cast<Cache*>(arg);
  pthread_mutex_lock(&s_exitLock);
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_acquire);
  if (arenas && c.epoch == s_shared.epoch.load(std::memory_order_acquire)) {
    GiveBackAll(arenas, c);
    arenas->Leave(c.arena);
  }
  pthread_mutex_unlock(&s_exitLock);
  c.epoch = 0;
  c.state = kGone;
  for (Bin& bin : c.bins) bin.count = 0;
}

void MakeExitKey() { pthread_key_create(&s_exitKey, OnThreadExit); }

// Makes the calling thread's cache current, or returns false when the
// thread is ending (its exit hook has run) or cannot be registered.
bool Adopt(Cache& c, uint64_t epoch, CMHeapArenas* arenas) {
  if (c.state == kGone) return false;
  if (c.state == kFresh) {
    pthread_once(&s_exitKeyOnce, MakeExitKey);
    if (pthread_setspecific(s_exitKey, &c) != 0) return false;
    c.state = kRegistered;
  }
  // Blocks of an earlier generation belong to destroyed arenas: dropped
  // without being touched (and so is that generation's arena).
  for (Bin& bin : c.bins) bin.count = 0;
  c.arena = arenas->Join();
  c.epoch = epoch;
  return true;
}

}  // namespace

void Attach(CMHeapArenas* arenas) {
  pthread_mutex_lock(&s_exitLock);
  s_shared.arenas.store(arenas, std::memory_order_relaxed);
  s_shared.epoch.fetch_add(1, std::memory_order_release);
  pthread_mutex_unlock(&s_exitLock);
}

void* AllocSlow(size_t n) {
  const uint64_t epoch = s_shared.epoch.load(std::memory_order_acquire);
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch, arenas)) return arenas->Alloc(n, 0);
  const int k = ClassOfRequest(n);
  Bin& bin = c.bins[k];
  if (!bin.count) {
    int got = arenas->AllocBatch(c.arena, ClassSize(k), bin.blocks, static_cast<int>(ClassLimit(k) / 2));
    if (got == 0) {
      // Every arena is full: this thread's own cached blocks may be what is
      // missing.
      GiveBackAll(arenas, c);
      got = arenas->AllocBatch(c.arena, ClassSize(k), bin.blocks, 1);
      if (got == 0) return nullptr;
    }
    bin.count = static_cast<uint32_t>(got);
  }
  void* block = bin.blocks[--bin.count];
  CMHeapSpace::TakeCached(block, n);
  return block;
}

void FreeSlow(void* block) {
  const uint64_t epoch = s_shared.epoch.load(std::memory_order_acquire);
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch, arenas)) {
    arenas->Free(block);
    return;
  }
  const size_t chunk = arenas->MarkCached(block);
  if (!chunk) {
    arenas->Free(block);
    return;
  }
  const int k = ClassOfChunk(chunk);
  Bin& bin = c.bins[k];
  if (bin.count >= kClassLimits.of[k]) GiveBack(arenas, bin, kClassLimits.of[k] / 2);
  bin.blocks[bin.count++] = block;
}

void* AllocUncached(size_t n) {
  const uint64_t epoch = s_shared.epoch.load(std::memory_order_acquire);
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch, arenas)) return arenas->Alloc(n, 0);
  return arenas->Alloc(n, c.arena);
}

void FlushThisThread() {
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_acquire);
  Cache& c = t_cache;
  if (arenas && c.epoch == s_shared.epoch.load(std::memory_order_acquire)) GiveBackAll(arenas, c);
}

size_t AttachedSpaceInUse() {
  CMHeapArenas* arenas = s_shared.arenas.load(std::memory_order_acquire);
  return arenas ? arenas->InUseBytes() : 0;
}

int ThisThreadArena() {
  const Cache& c = t_cache;
  return c.epoch == s_shared.epoch.load(std::memory_order_acquire) ? c.arena : -1;
}

}  // namespace threadcache
