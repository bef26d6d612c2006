/*
 * CQueryMemPool.h — the work pool of the search's road queries: one
 * engine-heap buffer managed by an engine memory manager (IMemoryMng), from
 * which a road query takes its temporary network data without heap calls,
 * and the mutex that keeps two road queries from sharing it.
 *
 * Made by the search manager on the first road query with kDefaultSize
 * bytes; a query locks it, resets it (every block free again), allocates,
 * and unlocks at its end.  Sizes in bytes.
 *
 * Threads: Lock / Unlock serialise the users; the other operations run
 * under that lock or before the pool is shared.
 */
#ifndef ENGINE_SEARCH_CQUERYMEMPOOL_H
#define ENGINE_SEARCH_CQUERYMEMPOOL_H

#include <cstddef>

#include "sde/COSMutex.h"
#include "sde/IMemoryMng.h"

namespace sde {

class CQueryMemPool : public CMHeapObject {
 public:
  static constexpr size_t kDefaultSize = 0x300000;  // 3 MiB

  CQueryMemPool() {}
  /* Releases the buffer and the manager; the mutex goes with the pool. */
  ~CQueryMemPool() { Release(); }
  CQueryMemPool(const CQueryMemPool&) = delete;
  CQueryMemPool& operator=(const CQueryMemPool&) = delete;

  /* A buffer of `size` bytes under a new manager (an earlier one is
   * released first); false when either cannot be made (nothing held). */
  bool Create(size_t size);
  /* Makes the whole buffer free again, creating a kDefaultSize pool first
   * when none exists; false when that fails. */
  bool Reset();
  /* Frees the buffer and deletes the manager. */
  void Release();

  /* A block of at least `size` bytes from the buffer, or null. */
  void* Alloc(size_t size) { return m_pMemMng ? m_pMemMng->Alloc(size) : nullptr; }
  IMemoryMng* GetMemoryMng() const { return m_pMemMng; }
  size_t GetSize() const { return m_nSize; }

  int Lock() { return m_mutex.Lock(); }
  int Unlock() { return m_mutex.Unlock(); }

 private:
  IMemoryMng* m_pMemMng = nullptr;
  void* m_pBuffer = nullptr;
  size_t m_nSize = 0;
  COSMutex m_mutex;
};

}  // namespace sde

#endif  // ENGINE_SEARCH_CQUERYMEMPOOL_H
