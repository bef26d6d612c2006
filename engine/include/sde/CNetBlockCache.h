/*
 * CNetBlockCache.h — the map matcher's own cache of road network blocks:
 * per block the road geometry records, the network roads and the nodes,
 * read whole through the road loader (loader kind 4 of the map data
 * manager) and kept until evicted.
 *
 * Eviction: each Require leaves at most one cached block that is not
 * requested (the first in the map's order), so after a jump across blocks
 * the cache shrinks back over the next fixes.  Records handed out are
 * valid while their block is cached; an owner that keeps pointers into the
 * cache registers an eviction handler, which is called before a block is
 * freed so that every reference into it is dropped first.
 *
 * Threads: none of its own; the matcher serialises access.
 */
#ifndef SDE_CNETBLOCKCACHE_H
#define SDE_CNETBLOCKCACHE_H

#include <cstdint>
#include <vector>

#include "sde/CGIS_LoadForRut.h"
#include "sde/CMHashMap.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMapDataMng;

/* A box in map units, edges included. */
struct NetBox {
  int32_t x0, y0, x1, y1;
};

/* One cached block: its geometry records, network roads (both at their
 * road numbers) and nodes (at their node numbers), all from the engine heap
 * and freed with the block; and, for the lookup of the roads near a fix,
 * each road's bounding box and a grid of the roads over each cell. */
class CNetBlock : public CMHeapObject {
 public:
  CNetBlock() = default;
  ~CNetBlock();
  CNetBlock(const CNetBlock&) = delete;
  CNetBlock& operator=(const CNetBlock&) = delete;

  /* Makes the boxes and the grid from the geometry records. */
  void BuildIndex();
  /* Appends to `out` the numbers of the roads with points whose box meets
   * `q`, each once, in ascending order. */
  void RoadsIn(const NetBox& q, std::vector<uint16_t>& out) const;
  /* The bounding box of road `number` (valid after BuildIndex; a road
   * without points has x0 > x1). */
  const NetBox& RoadBox(unsigned number) const { return m_boxes[number]; }

  uint32_t m_nBlockID = 0;
  uint16_t m_nRutNum = 0;
  uint16_t m_nVtxNum = 0;
  CGIS_FeaRut* m_pFeaRuts = nullptr;
  CNetRutForMatch* m_pNetRuts = nullptr;
  CNetVtxForMatch* m_pVtxs = nullptr;

 private:
  int CellX(int64_t x) const;
  int CellY(int64_t y) const;

  std::vector<NetBox> m_boxes;
  NetBox m_extent = {0, 0, -1, -1};
  int64_t m_cellW = 1, m_cellH = 1;
  int m_cols = 0, m_rows = 0;
  std::vector<uint32_t> m_cellStart;  // cols * rows + 1 offsets into m_cellRoads
  std::vector<uint16_t> m_cellRoads;
};

class CNetBlockCache {
 public:
  /* Called with a block's id just before the block is freed. */
  typedef void (*EvictHandler)(uint32_t blockId, void* user);

  /* Blocks are read through `mng`'s road loader; without one, through the
   * map data manager of the running engine (engine tool 5). */
  explicit CNetBlockCache(CMapDataMng* mng = nullptr);
  ~CNetBlockCache();
  CNetBlockCache(const CNetBlockCache&) = delete;
  CNetBlockCache& operator=(const CNetBlockCache&) = delete;

  void SetEvictHandler(EvictHandler handler, void* user) {
    m_pEvict = handler;
    m_pEvictUser = user;
  }

  /* Makes the `count` blocks of `ids` cached: evicts at most one block that
   * is not among them, then loads the missing ones.  False when `ids` is
   * null with a positive count or a load fails (blocks loaded before stay). */
  bool Require(int count, const uint32_t* ids);
  /* Reads one block into the cache; false when there is no road loader or
   * a load fails (nothing is kept then). */
  bool LoadBlock(uint32_t blockId);
  /* Frees every block (the eviction handler hears each). */
  void Clear();

  CGIS_FeaRut* GetRoad(uint32_t blockId, unsigned number) const;
  CNetRutForMatch* GetNetRoad(uint32_t blockId, unsigned number) const;
  CNetVtxForMatch* GetNode(uint32_t blockId, unsigned number) const;
  /* The stored direction bits of the network road, 0 when it is missing. */
  unsigned GetRoadDirection(uint32_t blockId, unsigned number) const;

  CNetBlock* GetBlock(uint32_t blockId) const;
  bool IsCached(uint32_t blockId) const { return GetBlock(blockId) != nullptr; }
  int GetBlockCount() const { return m_map.GetCount(); }
  /* Blocks read since construction (for the tests of eviction). */
  int GetLoadCount() const { return m_nLoads; }

  /* Calls fn(CGIS_FeaRut&, const CNetRutForMatch&) for the roads of the
   * cached blocks whose bounding box meets `q`, in the order of ForEachRoad;
   * the walk stops when fn returns false. */
  template <class F>
  void ForEachRoadIn(const NetBox& q, F fn) const {
    MPOSITION pos = m_map.GetStartPosition();
    while (pos) {
      uint32_t id = 0;
      CNetBlock* block = nullptr;
      m_map.GetNextAssoc(pos, id, block);
      if (!block) continue;
      m_found.clear();
      block->RoadsIn(q, m_found);
      for (uint16_t i : m_found)
        if (!fn(block->m_pFeaRuts[i], block->m_pNetRuts[i])) return;
    }
  }

  /* Calls fn(const CGIS_FeaRut&, const CNetRutForMatch&) for every road of
   * every cached block, block by block and road number by road number; the
   * walk stops when fn returns false. */
  template <class F>
  void ForEachRoad(F fn) const {
    MPOSITION pos = m_map.GetStartPosition();
    while (pos) {
      uint32_t id = 0;
      CNetBlock* block = nullptr;
      m_map.GetNextAssoc(pos, id, block);
      for (unsigned i = 0; block && i < block->m_nRutNum; ++i)
        if (!fn(block->m_pFeaRuts[i], block->m_pNetRuts[i])) return;
    }
  }

 private:
  void Evict(uint32_t blockId, CNetBlock* block);

  CMapDataMng* m_pMng;
  CMHashMap<uint32_t, CNetBlock*> m_map;  // 17 buckets, entries in blocks of 10
  EvictHandler m_pEvict = nullptr;
  void* m_pEvictUser = nullptr;
  int m_nLoads = 0;
  mutable std::vector<uint16_t> m_found;  // ForEachRoadIn's roads of one block
};

}  // namespace sde

#endif  // SDE_CNETBLOCKCACHE_H
