/*
 * CMPlex.h — a chain of raw blocks on the engine heap.
 *
 * The engine's node-based containers (CMPtrList, the hash maps) take their
 * nodes from such blocks: each block holds a link to the next block and then
 * room for n elements of a given size, starting 16 bytes in so the elements
 * stay 16-byte aligned.  The chain frees all its blocks at once.
 *
 * Units: bytes.  Threads: none; the owning container serialises use.
 */
#ifndef SDE_CMPLEX_H
#define SDE_CMPLEX_H

#include <cstddef>

namespace sde {

struct CMPlex {
  CMPlex* pNext;
  size_t reserved;  // keeps data() 16-byte aligned

  void* data() { return this + 1; }

  /* Allocates a block of `count` elements of `elementSize` bytes, pushes it
   * on the chain at `head` and returns it; null (chain unchanged) when the
   * engine heap refuses or the size overflows. */
  static CMPlex* Create(CMPlex*& head, size_t count, size_t elementSize);

  /* Frees this block and every block after it. */
  void FreeDataChain();
};

static_assert(sizeof(CMPlex) == 16, "block header keeps elements aligned");

}  // namespace sde

#endif  // SDE_CMPLEX_H
