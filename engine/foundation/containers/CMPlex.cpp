/*
 * CMPlex.cpp — block chains for node-based containers.
 */
#include "sde/CMPlex.h"

#include <cstdint>

#include "sde/EngineHeap.h"

namespace sde {

// Prepends a heap block, header plus raw element space, to the caller's chain, and frees a chain
// from a given block onward. An overflowing size or failed allocation leaves head unchanged.
CMPlex* CMPlex::Create(CMPlex*& head, size_t count, size_t elementSize) {
  if (elementSize && count > (SIZE_MAX - sizeof(CMPlex)) / elementSize) return nullptr;
  CMPlex* block = static_cast<CMPlex*>(EngineHeapAlloc(sizeof(CMPlex) + count * elementSize));
  if (!block) return nullptr;
  block->pNext = head;
  block->reserved = 0;
  head = block;
  return block;
}

void CMPlex::FreeDataChain() {
  CMPlex* block = this;
  while (block) {
    // Read before its block is freed.
    CMPlex* next = block->pNext;
    EngineHeapFree(block);
    block = next;
  }
}

}  // namespace sde
