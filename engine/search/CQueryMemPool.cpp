/*
 * CQueryMemPool.cpp — the road queries' work pool.
 */
#include "search/CQueryMemPool.h"

namespace sde {

// Ties a heap buffer to a memory manager and gives out blocks from it until Reset frees them
// together.
bool CQueryMemPool::Create(size_t size) {
  Release();
  void* buffer = EngineHeapAlloc(size);
  if (!buffer) return false;
  IMemoryMng* mng = CreateMemoryMng();
  if (!mng) {
    EngineHeapFree(buffer);
    return false;
  }
  mng->Attach(buffer, size);
  m_pBuffer = buffer;
  m_nSize = size;
  m_pMemMng = mng;
  return true;
}

bool CQueryMemPool::Reset() {
  if (!m_pMemMng && !Create(kDefaultSize)) return false;
  m_pMemMng->Reset();
  return true;
}

void CQueryMemPool::Release() {
  // The manager goes before the buffer it was attached to, so it does not outlive its memory.
  DeleteMemoryMng(m_pMemMng);
  m_pMemMng = nullptr;
  EngineHeapFree(m_pBuffer);
  m_pBuffer = nullptr;
  m_nSize = 0;
}

}  // namespace sde
