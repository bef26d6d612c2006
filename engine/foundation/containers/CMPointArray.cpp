/*
 * CMPointArray.cpp — a point buffer with room at both ends.
 */
#include "sde/CMPointArray.h"

#include <climits>
#include <cstring>

namespace sde {

// Keeps the points in one heap buffer, live from m_nFirst for m_nCount slots, so that edits at
// either end usually just move an index. Insertions call Grow when the side they need is full, and
// it reallocates with m_nGrowBy free slots on both sides. SetPointList packs from slot 0, so the
// next head insertion has to grow.
CMPointArray::CMPointArray() : m_pBuf(nullptr), m_nCapacity(0), m_nFirst(0), m_nCount(0), m_nGrowBy(512) {}

CMPointArray::~CMPointArray() {
  EngineHeapFree(m_pBuf);
  m_pBuf = nullptr;
}

int CMPointArray::Grow() {
  const size_t points = static_cast<size_t>(m_nCount) + 2 * static_cast<size_t>(m_nGrowBy);
  // m_nCapacity is an int holding bytes, so the byte size has to fit one.
  if (points * sizeof(ST_GEO_PTXY) > static_cast<size_t>(INT_MAX)) return 0;
  ST_GEO_PTXY* buf = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(points * sizeof(ST_GEO_PTXY)));
  if (!buf) return 0;
  // Before the first allocation there is no buffer to copy from.
  if (m_nCount) std::memcpy(buf + m_nGrowBy, m_pBuf + m_nFirst, sizeof(ST_GEO_PTXY) * static_cast<size_t>(m_nCount));
  EngineHeapFree(m_pBuf);
  m_pBuf = buf;
  m_nCapacity = static_cast<int>(points * sizeof(ST_GEO_PTXY));
  m_nFirst = m_nGrowBy;
  return 1;
}

int CMPointArray::SetPointList(const ST_GEO_PTXY* pts, int n) {
  if (n <= 0 || !pts) {
    m_nFirst = 0;
    m_nCount = 0;
    return n <= 0 ? 1 : 0;
  }
  if (n > GetCapacity()) {
    if (static_cast<size_t>(n) * sizeof(ST_GEO_PTXY) > static_cast<size_t>(INT_MAX)) {
      m_nFirst = m_nCount = 0;
      return 0;
    }
    ST_GEO_PTXY* buf = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * static_cast<size_t>(n)));
    if (buf) std::memcpy(buf, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(n));
    // Freed after the copy: pts may lie in the old buffer.
    EngineHeapFree(m_pBuf);
    // A failed allocation leaves an empty array without a buffer; the old points are gone.
    m_pBuf = buf;
    m_nCapacity = buf ? n * static_cast<int>(sizeof(ST_GEO_PTXY)) : 0;
    m_nFirst = 0;
    m_nCount = buf ? n : 0;
    return buf ? 1 : 0;
  }
  // The source may overlap this buffer, which memcpy does not allow.
  std::memmove(m_pBuf, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(n));
  m_nFirst = 0;
  m_nCount = n;
  return 1;
}

int CMPointArray::InsertHead(const ST_GEO_PTXY& pt) {
  const ST_GEO_PTXY p = pt;  // pt may lie in the buffer that growth frees
  if (m_nFirst == 0 && !Grow()) return 0;
  m_pBuf[--m_nFirst] = p;
  ++m_nCount;
  return 1;
}

int CMPointArray::InsertTail(const ST_GEO_PTXY& pt) {
  const ST_GEO_PTXY p = pt;
  if ((!m_pBuf || m_nFirst + m_nCount >= GetCapacity()) && !Grow()) return 0;
  m_pBuf[m_nFirst + m_nCount] = p;
  ++m_nCount;
  return 1;
}

int CMPointArray::InsertPoint(const ST_GEO_PTXY& pt, int index) {
  if (index < 0 || index > m_nCount) return 0;
  const ST_GEO_PTXY p = pt;
  if (m_nFirst == 0 && !Grow()) return 0;
  // Taken after Grow, which may have replaced the buffer and moved m_nFirst.
  ST_GEO_PTXY* first = m_pBuf + m_nFirst;
  // Opens the gap by moving the points before index one slot down. Index 0 moves nothing, and
  // index m_nCount appends.
  std::memmove(first - 1, first, sizeof(ST_GEO_PTXY) * static_cast<size_t>(index));
  --m_nFirst;
  m_pBuf[m_nFirst + index] = p;
  ++m_nCount;
  return 1;
}

int CMPointArray::RemoveHead() {
  if (m_nCount == 0) return 0;
  ++m_nFirst;
  --m_nCount;
  return 1;
}

int CMPointArray::RemoveTail() {
  if (m_nCount == 0) return 0;
  --m_nCount;
  return 1;
}

int CMPointArray::RemovePoint(int index) {
  if (index < 0 || index >= m_nCount) return 0;
  ST_GEO_PTXY* at = m_pBuf + m_nFirst + index;
  std::memmove(at, at + 1, sizeof(ST_GEO_PTXY) * static_cast<size_t>(m_nCount - index - 1));
  --m_nCount;
  return 1;
}

// Keeps the buffer for reuse; only the destructor or a reallocation frees it.
int CMPointArray::RemoveAll() {
  m_nCount = 0;
  m_nFirst = 0;
  return 1;
}

int CMPointArray::SetAt(int index, const ST_GEO_PTXY& pt) {
  if (index < 0 || index >= m_nCount) return 0;
  m_pBuf[m_nFirst + index] = pt;
  return 1;
}

ST_GEO_PTXY CMPointArray::GetAt(int index) const {
  // The result looks the same as a stored (0, 0), so callers must check the index themselves.
  if (index < 0 || index >= m_nCount) return ST_GEO_PTXY{0, 0};
  return m_pBuf[m_nFirst + index];
}

}  // namespace sde
