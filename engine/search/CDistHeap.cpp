/*
 * CDistHeap.cpp — the nearest-first min-heap.
 */
#include "search/CDistHeap.h"

#include <cstring>

namespace sde {

// Orders pairs by key in two parallel arrays counted from slot 1. Reserve must make room first, as
// Push and Insert do not grow the arrays. Elements come in either by Push followed by one
// MakeHeap, or by Insert alone; PopMin then takes them out nearest first. The data pointers are
// moved but not freed here.
void CDistHeap::Init() {
  m_nCapacity = 0;
  m_pKeys = nullptr;
  m_pData = nullptr;
  m_nLast = 0;
  m_nHeapCount = 0;
}

void CDistHeap::Destroy() {
  EngineHeapFree(m_pKeys);
  EngineHeapFree(m_pData);
  Init();
}

bool CDistHeap::Reserve(unsigned n) {
  // One more for the unused slot 0: with 3 elements and n = 4, want is 8.
  const uint64_t want = static_cast<uint64_t>(m_nLast) + 1 + n;
  if (m_nCapacity >= want) return true;
  if (want > 0x7FFFFFFFu) return false;
  int64_t* keys = static_cast<int64_t*>(EngineHeapAlloc(sizeof(int64_t) * want));
  void** data = static_cast<void**>(EngineHeapAlloc(sizeof(void*) * want));
  if (!keys || !data) {
    EngineHeapFree(keys);
    EngineHeapFree(data);
    return false;
  }
  if (m_nLast) {
    std::memcpy(keys, m_pKeys, sizeof(int64_t) * (m_nLast + 1));
    std::memcpy(data, m_pData, sizeof(void*) * (m_nLast + 1));
  }
  EngineHeapFree(m_pKeys);
  EngineHeapFree(m_pData);
  m_pKeys = keys;
  m_pData = data;
  m_nCapacity = static_cast<unsigned>(want);
  return true;
}

bool CDistHeap::Push(int64_t key, void* data) {
  // Reserve(4) on an empty heap gives capacity 5, so four pushes fit and a fifth is refused.
  if (m_nLast + 1 >= m_nCapacity) return false;
  ++m_nLast;
  m_pKeys[m_nLast] = key;
  m_pData[m_nLast] = data;
  return true;
}

bool CDistHeap::Insert(int64_t key, void* data) {
  if (!Push(key, data)) return false;
  // Sifts slot m_nHeapCount, which is the pushed one only while no unordered element waits.
  unsigned i = ++m_nHeapCount;
  while (i > 1 && m_pKeys[i / 2] > m_pKeys[i]) {
    Swap(i, i / 2);
    i /= 2;
  }
  return true;
}

void CDistHeap::MakeHeap() {
  m_nHeapCount = m_nLast;
  // Slots past half the count have no children, so sifting starts at the last parent.
  for (unsigned i = m_nHeapCount / 2; i >= 1; --i) SiftDown(i);
}

void* CDistHeap::PopMin() {
  if (m_nHeapCount == 0) return nullptr;
  void* top = m_pData[1];
  m_pKeys[1] = m_pKeys[m_nLast];
  m_pData[1] = m_pData[m_nLast];
  --m_nHeapCount;
  --m_nLast;
  if (m_nHeapCount > 1) SiftDown(1);
  return top;
}

void CDistHeap::Swap(unsigned a, unsigned b) {
  const int64_t k = m_pKeys[a];
  m_pKeys[a] = m_pKeys[b];
  m_pKeys[b] = k;
  void* d = m_pData[a];
  m_pData[a] = m_pData[b];
  m_pData[b] = d;
}

void CDistHeap::SiftDown(unsigned i) {
  for (;;) {
    unsigned smallest = i;
    const unsigned left = 2 * i, right = 2 * i + 1;
    if (left <= m_nHeapCount && m_pKeys[left] < m_pKeys[smallest]) smallest = left;
    if (right <= m_nHeapCount && m_pKeys[right] < m_pKeys[smallest]) smallest = right;
    if (smallest == i) return;
    Swap(i, smallest);
    i = smallest;
  }
}

}  // namespace sde
