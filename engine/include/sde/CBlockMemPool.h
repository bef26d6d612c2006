/*
 * CBlockMemPool.h — the process-wide pool of 2 MB chunks that holds the
 * decoded data of the map blocks in view (and the POI names the display
 * reads), so that a frame's data can be dropped at once and a frame that
 * ran out of memory can start again from an empty pool.
 *
 * Each chunk comes from the engine heap and is served by its own
 * CBlockMemoryMng.  Slots fill from 0 upwards; normally two are active,
 * after a Reset up to five, and Recount settles the count on the chunks a
 * successful retry needed.  Slots 5..9 are never used.
 *
 * Callers: the display-layer loaders and drawers (BlockMemAlloc /
 * BlockMemFree), the POI-name loader, the view-layer registry (Reset,
 * Recount, ReleaseAll).
 *
 * Threads: every operation takes the pool's own lock, so search threads
 * reading POI names and the frame may use it at once.  Blocks are invalid
 * after Reset or ReleaseAll.
 */
#ifndef SDE_CBLOCKMEMPOOL_H
#define SDE_CBLOCKMEMPOOL_H

#include <cstddef>
#include <mutex>

#include "sde/IMemoryMng.h"

namespace sde {

class CBlockMemPool {
 public:
  static const int kSlots = 10;
  static const int kMaxActive = 5;
  static const int kDefaultActive = 2;
  static const size_t kChunkSize = 0x200000;

  /* The pool, made on first use; its chunks are released at process exit
   * and when the engine shuts down. */
  static CBlockMemPool& Instance();

  CBlockMemPool();
  ~CBlockMemPool();
  CBlockMemPool(const CBlockMemPool&) = delete;
  CBlockMemPool& operator=(const CBlockMemPool&) = delete;

  /* A 16-byte aligned block of `size` bytes from the first active chunk
   * that can serve it (chunks made as reached); null when none can or a
   * chunk cannot be made. */
  void* Alloc(size_t size);
  /* Gives back a block of one of the chunks; null or a pointer in no chunk
   * is ignored. */
  void Free(void* block);
  /* Empties chunks 0 and 1, releases the others, and lets the pool grow to
   * five chunks. */
  void Reset();
  /* After a Reset: the active count becomes the number of filled slots
   * (at least 2).  Without a preceding Reset nothing changes. */
  void Recount();
  /* Releases every chunk. */
  void ReleaseAll();

  int GetActiveCount();
  /* Number of slots holding a chunk. */
  int GetChunkCount();

 private:
  void ReleaseSlot(int slot);

  /* Whether slot i's chunk / manager came from an engine heap (not the
   * system heap): such a block went with its heap when the engine shut
   * down, and is then forgotten instead of freed. */
  bool m_bChunkOnEngineHeap[kSlots];
  bool m_bMngOnEngineHeap[kSlots];
  std::mutex m_lock;
  IMemoryMng* m_pManagers[kSlots];
  unsigned char* m_pChunks[kSlots];
  int m_nActive;
  bool m_bReset;
};

/* CBlockMemPool::Instance().Alloc / Free; BlockMemFree ignores null. */
void* BlockMemAlloc(size_t size);
void BlockMemFree(void* block);

}  // namespace sde

#endif  // SDE_CBLOCKMEMPOOL_H
