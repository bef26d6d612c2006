/*
 * CMTempBuf.cpp — the scratch array over the engine heap.
 */
#include "sde/CMTempBuf.h"

#include "sde/EngineHeap.h"

namespace sde {

void* CMTempBuf::GetBuf(int32_t n) {
  if (n < 0) return nullptr;
  if (m_nSize >= n) return m_pBuf;
  if (m_pBuf) EngineHeapFree(m_pBuf);
  m_pBuf = EngineHeapAlloc(static_cast<size_t>(n));
  m_nSize = n;
  return m_pBuf;
}

void CMTempBuf::Release() {
  if (m_pBuf) EngineHeapFree(m_pBuf);
  m_pBuf = nullptr;
  // Forget the size too: else a request after a release would be answered
  // with the null pointer.
  m_nSize = 0;
}

}  // namespace sde
