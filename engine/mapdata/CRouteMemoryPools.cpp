/*
 * CRouteMemoryPools.cpp — see sde/CRouteMemoryPools.h.
 */
#include "sde/CRouteMemoryPools.h"

namespace sde {

namespace {

// Serves memory from three numbered pools, each a short row of large engine-heap chunks managed by
// a CBlockMemoryMng. A chunk is created when Alloc first reaches it, and blocks must be freed to
// the pool they came from. CRouteMemoryPools holds the pools as one shared instance, made on first
// use, and ignores or answers null for an unknown pool number.
constexpr size_t kMB = 1048576;
CRouteMemoryPools* s_pPools = nullptr;

size_t PathChunkSizeFor(size_t n) {
  const size_t step = CPathMemoryManage::kChunkStep;
  // Rounds down to whole steps and adds two, so the chunk exceeds the request by more than one
  // step: 2.5 steps give 4.
  return n <= step ? step : (n / step + 2) * step;
}

}  // namespace

CChunkedMemPool::CChunkedMemPool(int chunkCount, size_t chunkSize)
    : m_nChunks(chunkCount < 0 ? 0 : chunkCount > kMaxChunks ? kMaxChunks : chunkCount),
      m_nChunkSize(chunkSize),
      m_pManagers(),
      m_pBuffers(),
      m_nSizes() {}

void* CChunkedMemPool::Alloc(size_t size) {
  for (int i = 0; i < m_nChunks; ++i) {
    if (!m_pManagers[i]) {
      // A chunk size of zero means the chunk is sized from the request that creates it.
      const size_t bytes = m_nChunkSize ? m_nChunkSize : PathChunkSizeFor(size);
      unsigned char* buffer = static_cast<unsigned char*>(EngineHeapAlloc(bytes));
      CBlockMemoryMng* manager = buffer ? new CBlockMemoryMng : nullptr;
      if (!manager) {
        EngineHeapFree(buffer);
        return nullptr;
      }
      manager->Attach(buffer, bytes);
      m_pManagers[i] = manager;
      m_pBuffers[i] = buffer;
      m_nSizes[i] = bytes;
    }
    // A chunk that cannot serve the request passes it on to the next.
    if (void* block = m_pManagers[i]->Alloc(size)) return block;
  }
  return nullptr;
}

void CChunkedMemPool::Free(void* block) {
  if (!block) return;
  const unsigned char* p = static_cast<const unsigned char*>(block);
  // The owning chunk is found by address range; a pointer outside every chunk is ignored.
  for (int i = 0; i < m_nChunks; ++i)
    if (m_pManagers[i] && p >= m_pBuffers[i] && p < m_pBuffers[i] + m_nSizes[i]) {
      m_pManagers[i]->Free(block);
      return;
    }
}

// Buffers stay allocated for reuse, whereas Destroy returns them to the heap.
void CChunkedMemPool::Reset() {
  for (int i = 0; i < m_nChunks; ++i)
    if (m_pManagers[i]) m_pManagers[i]->Reset();
}

void CChunkedMemPool::Destroy() {
  for (int i = 0; i < m_nChunks; ++i) {
    delete m_pManagers[i];
    EngineHeapFree(m_pBuffers[i]);
    m_pManagers[i] = nullptr;
    m_pBuffers[i] = nullptr;
    m_nSizes[i] = 0;
  }
}

int CChunkedMemPool::GetChunkCount() const {
  int n = 0;
  for (int i = 0; i < m_nChunks; ++i)
    if (m_pManagers[i]) ++n;
  return n;
}

// Upper limits are 12, 4 and 6 MB, taken chunk by chunk.
CRouteMemoryPools::CRouteMemoryPools() : m_pool1(6, 2 * kMB), m_pool2(4, kMB), m_pool3(6, kMB) {}

CRouteMemoryPools* CRouteMemoryPools::Instance() {
  if (!s_pPools) s_pPools = new CRouteMemoryPools;
  return s_pPools;
}

void CRouteMemoryPools::DeleteInstance() {
  delete s_pPools;
  s_pPools = nullptr;
}

CChunkedMemPool* CRouteMemoryPools::GetPool(int pool) {
  switch (pool) {
    case 1: return &m_pool1;
    case 2: return &m_pool2;
    case 3: return &m_pool3;
    default: return nullptr;
  }
}

void* CRouteMemoryPools::Alloc(int pool, size_t size) {
  CChunkedMemPool* p = GetPool(pool);
  return p ? p->Alloc(size) : nullptr;
}

void CRouteMemoryPools::Free(int pool, void* block) {
  if (CChunkedMemPool* p = GetPool(pool)) p->Free(block);
}

void CRouteMemoryPools::Reset(int pool) {
  if (CChunkedMemPool* p = GetPool(pool)) p->Reset();
}

void CRouteMemoryPools::Destroy(int pool) {
  if (CChunkedMemPool* p = GetPool(pool)) p->Destroy();
}

}  // namespace sde
