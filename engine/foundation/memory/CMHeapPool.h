/*
 * CMHeapPool.h — the engine heap's pool allocator of mode 1.
 *
 * One arena taken from the system heap at Init.  Small blocks (up to 256
 * bytes, in 16 classes of 16, 32, … 256) are carved upward from the arena
 * start about 1 KiB at a time and recycled through one free list per class;
 * large blocks are carved downward from the arena end (CMLargeBlockList).
 * Created by EngineHeapInit(…, mode 1); not selected by the engine itself.
 *
 * Invariants:
 *   1. start <= low <= high <= end; all four are 16-byte aligned.
 *   2. Every small block lies below low: a MPoolBlockHeader with its class
 *      size, then the payload; a free one is on its class list, linked
 *      through its first payload word.
 *   3. Large blocks lie in [high, end) (see CMLargeBlockList).
 *   4. freeBytes + the sizes of live blocks and their headers == end - start.
 *
 * Units: bytes.  Threads: every operation but the getters under the spin lock.
 */
#ifndef SDE_FOUNDATION_CMHEAPPOOL_H
#define SDE_FOUNDATION_CMHEAPPOOL_H

#include "foundation/memory/CMLargeBlockList.h"
#include "foundation/memory/IMHeapPool.h"

class CMHeapPool : public IMHeapPool {
 public:
  CMHeapPool();
  ~CMHeapPool() override;
  CMHeapPool(const CMHeapPool&) = delete;
  CMHeapPool& operator=(const CMHeapPool&) = delete;

  int Init(size_t size) override;
  void* Alloc(size_t size) override;
  void Free(void* block) override;
  void* AllocEx(size_t size, int) override { return Alloc(size); }
  void FreeEx(void* block, int) override { Free(block); }
  int Reset(size_t size) override;
  size_t GetTotalSize() const override { return static_cast<size_t>(m_end - m_start); }
  size_t GetFreeSize() const override { return m_freeBytes; }
  bool Owns(const void* p) const override { return p >= m_start && p < m_end; }

 private:
  void Release();
  void* AllocSmall(size_t size);

  char* m_start = nullptr;
  char* m_end = nullptr;
  char* m_low = nullptr;
  char* m_high = nullptr;
  void* m_small[kPoolClasses] = {};
  CMLargeBlockList m_large;
  CMSpinLock m_lock;
  size_t m_freeBytes = 0;
};

#endif  // SDE_FOUNDATION_CMHEAPPOOL_H
