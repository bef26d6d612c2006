/*
 * CMThreadCache.cpp — refills, give-backs and the thread bookkeeping of the
 * per-thread caches (the lock-free paths are inline in the header).
 *
 * Invariants:
 *   1. t_cache.epoch is 0 or the generation its blocks came from; only a
 *      cache of the current generation (s_epoch) is read or given back.
 *   2. Every block in a bin of a current cache is a live block of the
 *      attached space flagged cached, of a chunk size of at least its class
 *      (the space may hand out a chunk a little larger than asked).
 *   3. A thread's cache is registered for the exit hook before it holds a
 *      block; once the hook has run (state kGone) the thread bypasses its
 *      cache.
 */
#include "foundation/memory/CMThreadCache.h"

#include <pthread.h>

#include <cstring>

namespace threadcache {

__thread Cache t_cache __attribute__((tls_model("initial-exec")));
std::atomic<uint64_t> s_epoch{1};
std::atomic<CMHeapSpace*> s_space{nullptr};

namespace {

pthread_key_t s_exitKey;
pthread_once_t s_exitKeyOnce = PTHREAD_ONCE_INIT;

// Gives the `count` blocks at the bottom of the bin (the least recently
// freed) back to the space.
void GiveBack(CMHeapSpace* space, Bin& bin, uint32_t count) {
  if (count > bin.count) count = bin.count;
  if (!count) return;
  space->FreeBatch(bin.blocks, static_cast<int>(count));
  bin.count -= count;
  std::memmove(bin.blocks, bin.blocks + count, bin.count * sizeof(void*));
}

void GiveBackAll(CMHeapSpace* space, Cache& c) {
  for (Bin& bin : c.bins) GiveBack(space, bin, bin.count);
}

void OnThreadExit(void* arg) {
  Cache& c = *static_cast<Cache*>(arg);
  CMHeapSpace* space = s_space.load(std::memory_order_acquire);
  if (space && c.epoch == s_epoch.load(std::memory_order_acquire)) GiveBackAll(space, c);
  c.epoch = 0;
  c.state = kGone;
  for (Bin& bin : c.bins) bin.count = 0;
}

void MakeExitKey() { pthread_key_create(&s_exitKey, OnThreadExit); }

// Makes the calling thread's cache current, or returns false when the
// thread is ending (its exit hook has run) or cannot be registered.
bool Adopt(Cache& c, uint64_t epoch) {
  if (c.state == kGone) return false;
  if (c.state == kFresh) {
    pthread_once(&s_exitKeyOnce, MakeExitKey);
    if (pthread_setspecific(s_exitKey, &c) != 0) return false;
    c.state = kRegistered;
  }
  // Blocks of an earlier generation belong to a destroyed space: dropped
  // without being touched.
  for (Bin& bin : c.bins) bin.count = 0;
  c.epoch = epoch;
  return true;
}

}  // namespace

void Attach(CMHeapSpace* space) {
  s_space.store(space, std::memory_order_relaxed);
  s_epoch.fetch_add(1, std::memory_order_release);
}

void* AllocSlow(size_t n) {
  const uint64_t epoch = s_epoch.load(std::memory_order_acquire);
  CMHeapSpace* space = s_space.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch)) return space->Alloc(n);
  const int k = ClassOfRequest(n);
  Bin& bin = c.bins[k];
  if (!bin.count) {
    int got = space->AllocBatch(ClassSize(k), bin.blocks, static_cast<int>(ClassLimit(k) / 2));
    if (got == 0) {
      // The space is full: this thread's own cached blocks may be what is
      // missing.
      GiveBackAll(space, c);
      got = space->AllocBatch(ClassSize(k), bin.blocks, 1);
      if (got == 0) return nullptr;
    }
    bin.count = static_cast<uint32_t>(got);
  }
  void* block = bin.blocks[--bin.count];
  CMHeapSpace::TakeCached(block, n);
  return block;
}

void FreeSlow(void* block) {
  const uint64_t epoch = s_epoch.load(std::memory_order_acquire);
  CMHeapSpace* space = s_space.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch)) {
    space->Free(block);
    return;
  }
  const size_t chunk = space->MarkCached(block);
  if (!chunk) {
    space->Free(block);
    return;
  }
  const int k = ClassOfChunk(chunk);
  Bin& bin = c.bins[k];
  if (bin.count >= kClassLimits.of[k]) GiveBack(space, bin, kClassLimits.of[k] / 2);
  bin.blocks[bin.count++] = block;
}

void FlushThisThread() {
  CMHeapSpace* space = s_space.load(std::memory_order_acquire);
  Cache& c = t_cache;
  if (space && c.epoch == s_epoch.load(std::memory_order_acquire)) GiveBackAll(space, c);
}

size_t AttachedSpaceInUse() {
  CMHeapSpace* space = s_space.load(std::memory_order_acquire);
  return space ? space->InUseBytes() : 0;
}

}  // namespace threadcache
