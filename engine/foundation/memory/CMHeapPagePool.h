/*
 * CMHeapPagePool.h — the engine heap's page pool allocator of mode 2.
 *
 * One arena (from the system heap with an OS version above 5, else a shared
 * anonymous mapping, the host's form of a page-file-backed mapping).  Small
 * requests (up to 256 bytes, 16 classes of 16 … 256) are served from 4 KiB
 * pages carved upward from the arena start; each page serves one slot size.
 * Large blocks are carved downward from the arena end (CMLargeBlockList).
 * Created by EngineHeapInit(…, mode 2); not selected by the engine itself.
 *
 *   page (4096 bytes, at start + k * 4096)
 *   +--------+--------+--------+----+----+------+------+-----+--------+
 *   | next   | prev   | free   |size|used|slot 1|slot 2| ... | unused |
 *   +--------+--------+--------+----+----+------+------+-----+--------+
 *     u32 offsets from the arena  u16  i16  floor(4080/size) slots; the
 *     start (0xFFFFFFFF = none)              last 4080 mod size bytes idle
 *
 * Invariants:
 *   1. start <= pageCursor <= high <= end; pageCursor - start is a multiple
 *      of 4096; end - start < 4 GiB (page links are 32-bit offsets).
 *   2. A page in use has size != 0 and 1 <= used <= slot count; it is on its
 *      class list exactly when it has a free slot.
 *   3. A page below the cursor with used == 0 is on the free-page list, which
 *      is ordered by address; its last page never lies just below the cursor.
 *   4. Slots carry no header: a slot's page is its offset rounded down to 4096.
 *   5. freeBytes + live slots + live large blocks + page headers + idle page
 *      tails == end - start.
 *
 * Units: bytes.  Threads: every operation but the getters under the spin lock.
 */
#ifndef SDE_FOUNDATION_CMHEAPPAGEPOOL_H
#define SDE_FOUNDATION_CMHEAPPAGEPOOL_H

#include <cstdint>

#include "foundation/memory/CMLargeBlockList.h"
#include "foundation/memory/IMHeapPool.h"

class CMHeapPagePool : public IMHeapPool {
 public:
  explicit CMHeapPagePool(int osVersion);
  ~CMHeapPagePool() override;
  CMHeapPagePool(const CMHeapPagePool&) = delete;
  CMHeapPagePool& operator=(const CMHeapPagePool&) = delete;

  int Init(size_t size) override;
  void* Alloc(size_t size) override;
  void Free(void* block) override;
  void* AllocEx(size_t size, int) override { return Alloc(size); }
  void FreeEx(void* block, int) override { Free(block); }
  int Reset(size_t size) override;
  size_t GetTotalSize() const override { return static_cast<size_t>(m_end - m_start); }
  size_t GetFreeSize() const override { return m_freeBytes; }
  bool Owns(const void* p) const override { return p >= m_start && p < m_end; }

  /* Bytes between the arena start and the page cursor (for tests and
   * statistics). */
  size_t GetPageBytes() const { return static_cast<size_t>(m_pageCursor - m_start); }

  static constexpr size_t kPageSize = 4096;

 private:
  struct Page {
    uint32_t next;
    uint32_t prev;
    uint32_t freeSlot;
    uint16_t slotSize;
    int16_t used;
  };
  static_assert(sizeof(Page) == 16, "page header keeps slots aligned");

  void Release();
  void* AllocSmall(size_t size);
  void FreeSmall(char* p);
  Page* PageAt(uint32_t offset) const { return reinterpret_cast<Page*>(m_start + offset); }
  uint32_t OffsetOf(const void* p) const { return static_cast<uint32_t>(static_cast<const char*>(p) - m_start); }
  void PushFront(uint32_t& head, uint32_t page);
  void Remove(uint32_t& head, uint32_t* tail, uint32_t page);
  void InsertFreePage(uint32_t page);

  int m_osVersion;
  size_t m_mappingLength = 0;
  char* m_start = nullptr;
  char* m_end = nullptr;
  char* m_pageCursor = nullptr;
  char* m_high = nullptr;
  uint32_t m_classPages[kPoolClasses];
  uint32_t m_freePagesHead;
  uint32_t m_freePagesTail;
  CMLargeBlockList m_large;
  CMSpinLock m_lock;
  size_t m_freeBytes = 0;
};

#endif  // SDE_FOUNDATION_CMHEAPPAGEPOOL_H
