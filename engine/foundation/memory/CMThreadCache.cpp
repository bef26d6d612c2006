/*
 * CMThreadCache.cpp — per-thread caches of small blocks of the mode-3 space.
 *
 * Invariants:
 *   1. t_cache.epoch is 0 or the generation its blocks came from; only a
 *      cache of the current generation (s_epoch) is read or given back.
 *   2. Every block on a list of a current cache is a live block of the
 *      attached space flagged cached, of a chunk size of at least its class;
 *      bin.count is the length of its list, at most kLimit.
 *   3. A thread's cache is registered for the exit hook before it holds a
 *      block; once the hook has run (state kGone) the thread bypasses its
 *      cache.
 */
#include "foundation/memory/CMThreadCache.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace threadcache {
namespace {

constexpr int kClasses = static_cast<int>((kMaxRequest + 16) / 16 - 1);  // chunks 32 … 272
constexpr uint32_t kLimit = 64;
constexpr int kBatch = 32;

enum State : uint8_t { kFresh, kRegistered, kGone };

struct Bin {
  void* head;
  uint32_t count;
};

struct Cache {
  Bin bins[kClasses];
  uint64_t epoch;
  State state;
};

// Plain data with constant initialisation: no TLS constructor or destructor
// runs, so the cache stays usable by other exit-time destructors.
__thread Cache t_cache __attribute__((tls_model("initial-exec")));

std::atomic<uint64_t> s_epoch{1};
std::atomic<CMHeapSpace*> s_space{nullptr};
pthread_key_t s_exitKey;
pthread_once_t s_exitKeyOnce = PTHREAD_ONCE_INIT;

// The class of a request: its chunk size (header added, 16-byte rounded,
// at least 32) / 16 - 2.
inline int ClassOfRequest(size_t n) { return n <= 16 ? 0 : static_cast<int>((n - 1) >> 4); }
inline int ClassOfChunk(size_t chunk) { return static_cast<int>(chunk / 16) - 2; }

void GiveBack(CMHeapSpace* space, Bin& bin, uint32_t count) {
  void* blocks[kLimit];
  uint32_t n = 0;
  while (n < count && bin.head) {
    blocks[n++] = bin.head;
    bin.head = CMHeapSpace::CachedLink(bin.head);
  }
  bin.count -= n;
  if (n) space->FreeBatch(blocks, static_cast<int>(n));
}

void GiveBackAll(CMHeapSpace* space, Cache& c) {
  for (Bin& bin : c.bins)
    while (bin.head) GiveBack(space, bin, kLimit);
}

void OnThreadExit(void* arg) {
  Cache& c = *static_cast<Cache*>(arg);
  CMHeapSpace* space = s_space.load(std::memory_order_acquire);
  if (space && c.epoch == s_epoch.load(std::memory_order_acquire)) GiveBackAll(space, c);
  c = Cache{};
  c.state = kGone;
}

void MakeExitKey() { pthread_key_create(&s_exitKey, OnThreadExit); }

// Makes the calling thread's cache current; false when the thread is
// ending (its exit hook has run) or cannot be registered.
bool Adopt(Cache& c, uint64_t epoch) {
  if (c.state == kGone) return false;
  if (c.state == kFresh) {
    pthread_once(&s_exitKeyOnce, MakeExitKey);
    if (pthread_setspecific(s_exitKey, &c) != 0) return false;
    c.state = kRegistered;
  }
  // Blocks of an earlier generation belong to a destroyed space: dropped
  // without being touched.
  for (Bin& bin : c.bins) bin = Bin{};
  c.epoch = epoch;
  return true;
}

bool Refill(CMHeapSpace* space, Cache& c, Bin& bin, size_t n) {
  void* got[kBatch];
  int k = space->AllocBatch(n, got, kBatch);
  if (k == 0) {
    // The space is full: this thread's own cached blocks may be what is
    // missing.
    GiveBackAll(space, c);
    k = space->AllocBatch(n, got, 1);
    if (k == 0) return false;
  }
  for (int i = k - 1; i >= 0; --i) CMHeapSpace::SetCachedLink(got[i], i + 1 < k ? got[i + 1] : nullptr);
  bin.head = got[0];
  bin.count = static_cast<uint32_t>(k);
  return true;
}

}  // namespace

void Attach(CMHeapSpace* space) {
  s_space.store(space, std::memory_order_relaxed);
  s_epoch.fetch_add(1, std::memory_order_release);
}

void* Alloc(size_t n) {
  const uint64_t epoch = s_epoch.load(std::memory_order_acquire);
  CMHeapSpace* space = s_space.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch)) return space->Alloc(n);
  Bin& bin = c.bins[ClassOfRequest(n)];
  if (!bin.head && !Refill(space, c, bin, n)) return nullptr;
  void* block = bin.head;
  bin.head = CMHeapSpace::CachedLink(block);
  --bin.count;
  space->TakeCached(block, n);
  return block;
}

void Free(void* block) {
  const uint64_t epoch = s_epoch.load(std::memory_order_acquire);
  CMHeapSpace* space = s_space.load(std::memory_order_relaxed);
  Cache& c = t_cache;
  if (c.epoch != epoch && !Adopt(c, epoch)) {
    space->Free(block);
    return;
  }
  const size_t chunk = space->MarkCached(block);
  if (!chunk) {
    space->Free(block);  // a larger block, or one to report
    return;
  }
  Bin& bin = c.bins[ClassOfChunk(chunk)];
  CMHeapSpace::SetCachedLink(block, bin.head);
  bin.head = block;
  if (++bin.count > kLimit) GiveBack(space, bin, kLimit / 2);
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
