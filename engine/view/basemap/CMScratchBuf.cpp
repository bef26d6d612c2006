/*
 * CMScratchBuf.cpp — see CMScratchBuf.h.
 */
#include "view/basemap/CMScratchBuf.h"

#include <cstdint>

#include "sde/EngineHeap.h"

namespace sde {

void* CMScratchBuf::GetBuf(size_t n) {
  if (n <= m_nCapacity) return m_pData;
  Release();
  if (n > SIZE_MAX - 3) return nullptr;
  // Adding 3 and clearing the two low bits rounds up, so 5 becomes 8 and 8 stays 8; the check
  // above keeps the sum from wrapping.
  const size_t rounded = (n + 3) & ~static_cast<size_t>(3);
  m_pData = EngineHeapAlloc(rounded);
  m_nCapacity = m_pData ? rounded : 0;
  return m_pData;
}

void CMScratchBuf::Release() {
  if (m_pData) EngineHeapFree(m_pData);
  m_pData = nullptr;
  m_nCapacity = 0;
}

}  // namespace sde
