/*
 * CDistHeap.h — the min-heap of a nearest-first search: 64-bit signed keys
 * (squared distances) with one data pointer each, smallest key first.
 *
 *   slot:   0      1      2      3      4   ...
 *          unused  min   /  \   children of i are 2i and 2i + 1
 *
 * Elements are either pushed unordered (Push, then MakeHeap) or inserted in
 * heap order (Insert).  Equal keys: sift-up stops at an equal parent and
 * sift-down prefers the parent, then the left child.
 *
 * Invariants:
 *   1. Slots 1 … m_nLast are used; slots 1 … m_nHeapCount are in heap order
 *      (m_nHeapCount ≤ m_nLast < m_nCapacity, or all zero).
 *
 * Memory: two engine-heap arrays, grown only by Reserve.  Lives for one
 * search; Destroy (also the destructor) frees them.  Threads: none.
 */
#ifndef ENGINE_SEARCH_CDISTHEAP_H
#define ENGINE_SEARCH_CDISTHEAP_H

#include <cstdint>

#include "sde/EngineHeap.h"

namespace sde {

class CDistHeap : public CMHeapObject {
 public:
  CDistHeap() { Init(); }
  ~CDistHeap() { Destroy(); }
  CDistHeap(const CDistHeap&) = delete;
  CDistHeap& operator=(const CDistHeap&) = delete;

  /* All zero, no arrays (does not free: use on a fresh or destroyed heap). */
  void Init();
  /* Room for n more elements; false when memory runs out (heap unchanged). */
  bool Reserve(unsigned n);
  /* Stores the pair in the next slot without ordering; false when full. */
  bool Push(int64_t key, void* data);
  /* Push, then sift the new element up into heap order; false when full. */
  bool Insert(int64_t key, void* data);
  /* Puts every pushed element into heap order. */
  void MakeHeap();
  /* Removes the element of the smallest key and returns its data; null
   * when the heap is empty. */
  void* PopMin();
  /* The smallest key; only valid when Size() > 0. */
  int64_t TopKey() const { return m_pKeys[1]; }
  unsigned Size() const { return m_nHeapCount; }
  unsigned GetCapacity() const { return m_nCapacity; }
  /* Frees the arrays and returns to the initial state. */
  void Destroy();

 private:
  void Swap(unsigned a, unsigned b);
  void SiftDown(unsigned i);

  unsigned m_nCapacity;
  int64_t* m_pKeys;
  void** m_pData;
  unsigned m_nLast;
  unsigned m_nHeapCount;
};

}  // namespace sde

#endif  // ENGINE_SEARCH_CDISTHEAP_H
