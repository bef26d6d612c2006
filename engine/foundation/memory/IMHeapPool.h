/*
 * IMHeapPool.h — interface of the engine heap's two pool allocators
 * (CMHeapPool, mode 1; CMHeapPagePool, mode 2).
 *
 * EngineHeapInit creates one pool, calls Init with the arena size and makes
 * its Alloc and Free the engine's entries.  Units: bytes.  Every block is
 * 16-byte aligned.
 *
 * Threads: every operation except the two getters runs under the pool's spin
 * lock, so a pool may be used from any thread.
 */
#ifndef SDE_FOUNDATION_IMHEAPPOOL_H
#define SDE_FOUNDATION_IMHEAPPOOL_H

#include <cstddef>
#include <cstdint>

#include "foundation/memory/CMSpinLock.h"

class IMHeapPool {
 public:
  /* Takes an arena of `size` bytes; non-zero on success. */
  virtual int Init(size_t size) = 0;
  virtual ~IMHeapPool() {}
  /* A block of at least `size` bytes (0 counts as 16), or null. */
  virtual void* Alloc(size_t size) = 0;
  /* Releases a block; pointers outside the arena go to the system free. */
  virtual void Free(void* block) = 0;
  /* Alloc and Free with an extra argument that is ignored. */
  virtual void* AllocEx(size_t size, int unused) = 0;
  virtual void FreeEx(void* block, int unused) = 0;
  /* Releases the arena and takes a new one of `size` bytes. */
  virtual int Reset(size_t size) = 0;
  /* Arena end minus arena start. */
  virtual size_t GetTotalSize() const = 0;
  /* Bytes neither handed out nor spent on headers. */
  virtual size_t GetFreeSize() const = 0;
  /* True when p lies inside the arena. */
  virtual bool Owns(const void* p) const = 0;
};

/* Block sizes of both pools: requests are rounded up to this alignment;
 * sizes up to kPoolSmallMax are served from per-size free lists. */
constexpr size_t kPoolAlign = 16;
constexpr size_t kPoolSmallMax = 256;
constexpr size_t kPoolClasses = kPoolSmallMax / kPoolAlign;

/* The 16-byte header in front of every block of CMHeapPool and of every
 * large block of both pools: the block's rounded size and a tag telling a
 * live block from a free one (so a double free is recognised). */
struct MPoolBlockHeader {
  uint32_t size;
  uint32_t tag;
  uint64_t reserved;
};
static_assert(sizeof(MPoolBlockHeader) == kPoolAlign, "pool block header keeps blocks aligned");
constexpr uint32_t kPoolTagLive = 0x4C697665u;
constexpr uint32_t kPoolTagFree = 0x46726565u;

/* Rounded size of a pool request: a multiple of kPoolAlign, at least one. */
inline size_t PoolRound(size_t n) {
  return n == 0 ? kPoolAlign : (n + kPoolAlign - 1) & ~(kPoolAlign - 1);
}

#endif  // SDE_FOUNDATION_IMHEAPPOOL_H
