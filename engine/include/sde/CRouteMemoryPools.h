/*
 * CRouteMemoryPools.h — the chunked arenas of route calculation:
 * CChunkedMemPool (a fixed number of chunks, each a CBlockMemoryMng over a
 * buffer from the engine heap), the process-wide CRouteMemoryPools with its
 * three pools, and CPathMemoryManage, the arenas a calculated path owns.
 *
 *   pool 1: 6 × 2 MB  network sections, road objects, names, lists
 *   pool 2: 4 × 1 MB  bucket arrays and entry blocks of the node tables
 *   pool 3: 6 × 1 MB  search nodes
 *
 * The untyped operations live here (Alloc, Free, Reset, Destroy); the
 * typed allocations of CPathMemoryManage are defined with the routing
 * records they initialise (engine/routing).
 *
 * Threads: no lock.  The route pools are used by the route calculation
 * thread only; a path's arenas are written by the calculation and read by
 * guidance after the path is installed.
 */
#ifndef SDE_CROUTEMEMORYPOOLS_H
#define SDE_CROUTEMEMORYPOOLS_H

#include <cstddef>

#include "sde/CBlockMemoryMng.h"
#include "sde/EngineHeap.h"

namespace sde {

class CGIS_Pathpoint;
class CGIS_PathpointMark;
class CGIS_PathpointNode;
struct ST_TURN_INFO;
struct ST_VOICE_NODE;
struct ST_SEARCH_NODE;
struct ST_NET_RUTOBJ;
class CSearchNodeTable;

/* Up to kMaxChunks chunks, made in order as allocations reach them. */
class CChunkedMemPool {
 public:
  static const int kMaxChunks = 20;

  /* chunkCount chunks (at most kMaxChunks) of chunkSize bytes; a chunk size
   * of 0 sizes each new chunk for the request that makes it (the path
   * arenas' rule: 256 KB, or (n / 256 KB + 2) × 256 KB for larger n). */
  CChunkedMemPool(int chunkCount, size_t chunkSize);
  ~CChunkedMemPool() { Destroy(); }
  CChunkedMemPool(const CChunkedMemPool&) = delete;
  CChunkedMemPool& operator=(const CChunkedMemPool&) = delete;

  /* A block from the first chunk that serves it; null when none can or a
   * chunk cannot be made. */
  void* Alloc(size_t size);
  /* Frees a block into the chunk that holds it; other pointers ignored. */
  void Free(void* block);
  /* Empties every chunk (buffers stay). */
  void Reset();
  /* Deletes every chunk and its buffer. */
  void Destroy();

  int GetChunkCount() const;
  size_t GetChunkSize(int chunk) const { return chunk >= 0 && chunk < m_nChunks ? m_nSizes[chunk] : 0; }

 private:
  int m_nChunks;
  size_t m_nChunkSize;
  CBlockMemoryMng* m_pManagers[kMaxChunks];
  unsigned char* m_pBuffers[kMaxChunks];
  size_t m_nSizes[kMaxChunks];
};

class CRouteMemoryPools : public CMHeapObject {
 public:
  /* The pools, made on first use (null when memory runs out). */
  static CRouteMemoryPools* Instance();
  /* Deletes the instance (the routing tool's destructor); the next
   * Instance makes a new one. */
  static void DeleteInstance();

  /* pool 1..3; another number gives null / does nothing. */
  void* Alloc(int pool, size_t size);
  void Free(int pool, void* block);
  void Reset(int pool);
  void Destroy(int pool);
  CChunkedMemPool* GetPool(int pool);

  /* Typed records of the route search (defined with the routing records;
   * null when the pool is exhausted): an empty search node table (header
   * from pool 1, buckets from pool 2), a cleared road object (pool 1), a
   * zeroed search node with block 0xFFFF (pool 3). */
  CSearchNodeTable* AllocSearchNodeTable();
  ST_NET_RUTOBJ* AllocRoadObject();
  ST_SEARCH_NODE* AllocSearchNode();

 private:
  CRouteMemoryPools();
  CChunkedMemPool m_pool1;
  CChunkedMemPool m_pool2;
  CChunkedMemPool m_pool3;
};

class CPathMemoryManage : public CMHeapObject {
 public:
  static const size_t kChunkStep = 262144;

  CPathMemoryManage() : m_pool(CChunkedMemPool::kMaxChunks, 0) {}

  void* Alloc(size_t size) { return m_pool.Alloc(size); }
  void Free(void* block) { m_pool.Free(block); }
  void Reset() { m_pool.Reset(); }
  void Destroy() { m_pool.Destroy(); }
  const CChunkedMemPool& GetPool() const { return m_pool; }

  /* Typed records of a path, initialised by their Init (null when the pool
   * is exhausted); the frees only hand the block back. */
  CGIS_Pathpoint* AllocPathpoint();
  CGIS_PathpointMark* AllocPathpointMark();
  CGIS_PathpointNode* AllocPathpointNode();
  ST_TURN_INFO* AllocTurnInfo();
  ST_VOICE_NODE* AllocVoiceNode();
  void FreePathpoint(CGIS_Pathpoint* point) { Free(point); }
  void FreeTurnInfo(ST_TURN_INFO* turn) { Free(turn); }
  void FreeVoiceNode(ST_VOICE_NODE* node) { Free(node); }

 private:
  CChunkedMemPool m_pool;
};

}  // namespace sde

#endif  // SDE_CROUTEMEMORYPOOLS_H
