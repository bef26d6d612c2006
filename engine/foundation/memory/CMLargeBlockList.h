/*
 * CMLargeBlockList.h — the large-block part shared by both engine heap pools
 * (CMHeapPool, CMHeapPagePool).
 *
 * Large blocks (payload above 256 bytes) are carved downward from the pool's
 * high cursor; freed ones wait on an address-ordered list for reuse.
 *
 *   arena start                                             arena end
 *   | small blocks / pages ->  |   free   | <- large blocks      |
 *                              low        high
 *
 * Invariants:
 *   1. Every block is a MPoolBlockHeader followed by `size` bytes; headers lie
 *      at 16-byte aligned addresses in [high, arena end).
 *   2. The free list is ordered by address and never holds two adjacent
 *      blocks (a freed block is merged with its free neighbours).
 *   3. No free block starts at the high cursor (it is absorbed instead).
 *   4. A free block keeps its next and previous links in its first 16 payload
 *      bytes, so its payload is at least 16 bytes.
 *
 * Units: bytes.  Threads: none of its own; the owning pool holds its lock.
 */
#ifndef SDE_FOUNDATION_CMLARGEBLOCKLIST_H
#define SDE_FOUNDATION_CMLARGEBLOCKLIST_H

#include <cstddef>

class CMLargeBlockList {
 public:
  void Clear() { m_head = m_tail = nullptr; }

  /* A block of payload `size` (a multiple of 16, above 256): an exact fit
   * from the list, else a piece cut from the end of the largest free block
   * when at least `minRemainder` payload bytes stay behind (the block is
   * handed out whole otherwise), else carved below `high` (not below `low`).
   * Lowers `freeBytes` by what leaves the pool.  Null when nothing fits. */
  void* Alloc(size_t size, size_t minRemainder, char* low, char*& high, size_t& freeBytes);

  /* Returns the block whose header is at `header` (a live large block). */
  void Free(char* header, char*& high, size_t& freeBytes);

 private:
  struct Links {
    char* next;
    char* prev;
  };
  static Links& LinksOf(char* header);
  void Unlink(char* header);
  void InsertAfter(char* prev, char* header);

  char* m_head = nullptr;
  char* m_tail = nullptr;
};

#endif  // SDE_FOUNDATION_CMLARGEBLOCKLIST_H
