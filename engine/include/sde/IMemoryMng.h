/*
 * IMemoryMng.h — the allocator interface that loaders and pools accept: an
 * arena over one buffer with Alloc / Free and a Reset that drops every
 * block at once.  CBlockMemoryMng is its one implementation;
 * CreateMemoryMng / DeleteMemoryMng make and delete one on the engine heap.
 *
 * Callers: the display-block pool (CBlockMemPool), the name loaders, the
 * route and path pools.  Sizes in bytes; every block is 16-byte aligned.
 *
 * Threads: an arena takes no lock; one thread at a time (or the owner's
 * lock, as CBlockMemPool does).
 */
#ifndef SDE_IMEMORYMNG_H
#define SDE_IMEMORYMNG_H

#include <cstddef>

#include "sde/EngineHeap.h"

namespace sde {

class IMemoryMng : public CMHeapObject {
 public:
  IMemoryMng() {}
  virtual ~IMemoryMng() {}
  IMemoryMng(const IMemoryMng&) = delete;
  IMemoryMng& operator=(const IMemoryMng&) = delete;

  /* Manages the given buffer (not owned) from its start; the free lists
   * stay as they are (a new arena has them empty). */
  virtual void Attach(void* buffer, size_t size) = 0;
  /* Allocates an owned buffer of `size` bytes from the engine heap and
   * attaches it; 0 when the heap refuses. */
  virtual int Create(size_t size) = 0;
  /* Forgets every block: free lists empty, carving from the start again. */
  virtual void Reset() = 0;
  /* A block of at least `size` bytes, 16-byte aligned, or null. */
  virtual void* Alloc(size_t size) = 0;
  /* Gives a block back; null, a pointer outside the arena or one that is
   * not a live block of it is ignored. */
  virtual void Free(void* block) = 0;
};

/* A new CBlockMemoryMng on the engine heap (no buffer yet), or null. */
IMemoryMng* CreateMemoryMng();
/* Deletes a manager made by CreateMemoryMng; null is ignored. */
void DeleteMemoryMng(IMemoryMng* manager);

}  // namespace sde

#endif  // SDE_IMEMORYMNG_H
