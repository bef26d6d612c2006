/*
 * CBlockMemPool.cpp — see sde/CBlockMemPool.h.
 */
#include "sde/CBlockMemPool.h"

#include "sde/EngineHeap.h"

namespace sde {

// Hands out memory blocks from a row of equally sized chunks, each run by its own IMemoryMng.
// Chunks are created on demand and fill the slots in order from 0, so the filled slots stay
// contiguous; the search in Free and the limit set by Recount depend on that. Reset forgets the
// blocks and widens the slot limit, and Recount later shrinks it to what is filled. One mutex
// guards the slots.
CBlockMemPool& CBlockMemPool::Instance() {
  // Destroyed at process exit, which releases what is left.
  static CBlockMemPool pool;
  return pool;
}

CBlockMemPool::CBlockMemPool()
    : m_bChunkOnEngineHeap(), m_bMngOnEngineHeap(), m_pManagers(), m_pChunks(), m_nActive(kDefaultActive), m_bReset(false) {}

CBlockMemPool::~CBlockMemPool() { ReleaseAll(); }

// Runs while the caller holds m_lock, so it must not take the lock itself.
void CBlockMemPool::ReleaseSlot(int slot) {
  // A chunk of an engine heap that has since been destroyed is gone with it.
  if (!m_bMngOnEngineHeap[slot] || EngineHeapOwns(m_pManagers[slot])) DeleteMemoryMng(m_pManagers[slot]);
  if (!m_bChunkOnEngineHeap[slot] || EngineHeapOwns(m_pChunks[slot])) EngineHeapFree(m_pChunks[slot]);
  m_pManagers[slot] = nullptr;
  m_pChunks[slot] = nullptr;
}

void* CBlockMemPool::Alloc(size_t size) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_nActive; ++i) {
    if (!m_pManagers[i]) {
      unsigned char* chunk = static_cast<unsigned char*>(EngineHeapAlloc(kChunkSize));
      IMemoryMng* manager = chunk ? CreateMemoryMng() : nullptr;
      if (!manager) {
        EngineHeapFree(chunk);
        return nullptr;
      }
      manager->Attach(chunk, kChunkSize);
      m_pChunks[i] = chunk;
      m_pManagers[i] = manager;
      // Remembered because ReleaseSlot frees the memory unconditionally when this is false, but
      // asks the heap again when it is true.
      m_bChunkOnEngineHeap[i] = EngineHeapOwns(chunk);
      m_bMngOnEngineHeap[i] = EngineHeapOwns(manager);
    }
    if (void* block = m_pManagers[i]->Alloc(size)) return block;
  }
  return nullptr;
}

void CBlockMemPool::Free(void* block) {
  if (!block) return;
  const unsigned char* p = static_cast<const unsigned char*>(block);
  std::lock_guard<std::mutex> hold(m_lock);
  // The chunk's address range identifies the owning manager; a pointer inside no chunk is ignored.
  for (int i = 0; i < m_nActive && m_pManagers[i]; ++i)
    if (p >= m_pChunks[i] && p < m_pChunks[i] + kChunkSize) {
      m_pManagers[i]->Free(block);
      return;
    }
}

// No block handed out earlier may be used after this: the first kDefaultActive chunks are kept for
// reuse, those above are freed.
void CBlockMemPool::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_nActive; ++i) {
    if (!m_pManagers[i]) continue;
    if (i < kDefaultActive)
      m_pManagers[i]->Reset();
    else
      ReleaseSlot(i);
  }
  m_nActive = kMaxActive;
  m_bReset = true;
}

void CBlockMemPool::Recount() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bReset) return;
  m_bReset = false;
  int filled = 0;
  for (int i = 0; i < kMaxActive; ++i)
    if (m_pManagers[i]) ++filled;
  m_nActive = filled < kDefaultActive ? kDefaultActive : filled;
}

void CBlockMemPool::ReleaseAll() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_nActive; ++i)
    if (m_pManagers[i]) ReleaseSlot(i);
}

int CBlockMemPool::GetActiveCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nActive;
}

int CBlockMemPool::GetChunkCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  int n = 0;
  for (IMemoryMng* m : m_pManagers)
    if (m) ++n;
  return n;
}

void* BlockMemAlloc(size_t size) { return CBlockMemPool::Instance().Alloc(size); }

// The null test also keeps a free of nothing from creating the pool.
void BlockMemFree(void* block) {
  if (block) CBlockMemPool::Instance().Free(block);
}

}  // namespace sde
