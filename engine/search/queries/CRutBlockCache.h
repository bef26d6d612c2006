/*
 * CRutBlockCache.h — the road queries' cache of decoded network blocks, so
 * that repeated queries in one area read and decode nothing.
 *
 * A cached block holds a block's road geometry records (with their points
 * and short names in the block's own arrays), each road's bounding box, and,
 * once a query asked for them, the block's network roads and nodes.  A
 * block never changes after it is made: asking for the network records of a
 * block cached without them replaces it with a fuller one.
 *
 * Bounds: the blocks are kept by last use and the least recently used are
 * dropped while the held bytes exceed the capacity (the newest block stays
 * even when it alone exceeds it).  Handles are shared, so a block dropped
 * while a query still reads it lives until that query lets go.
 *
 * Invalidation: every call names the data it reads (the map data manager,
 * its data generation, the road loader and the network directory); a
 * different stamp empties the cache first, so a replaced or reloaded map
 * set is never answered from the old one.
 *
 * Threads: every call takes the cache's mutex; handles may be read from any
 * thread.
 */
#ifndef ENGINE_SEARCH_QUERIES_CRUTBLOCKCACHE_H
#define ENGINE_SEARCH_QUERIES_CRUTBLOCKCACHE_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "sde/CGIS_LoadForRut.h"
#include "sde/GeoTypes.h"

namespace sde {

/* One block's decoded records.  roads[i] points into points and names;
 * boxes[i] is the box of road i's points.  A grid over the block's extent
 * lists the roads whose box meets each cell, so a query looks only at the
 * roads near it. */
struct CRutCachedBlock {
  std::vector<CGIS_FeaRut> roads;
  std::vector<ST_GEO_RECT> boxes;
  std::vector<ST_GEO_PTXY> points;
  std::vector<char> names;
  bool hasNet = false;
  std::vector<CNetRutForMatch> netRoads;
  std::vector<CNetVtxForMatch> nodes;
  size_t bytes = 0;

  /* Appends to `out`, in ascending record order and each once, the roads
   * with points whose box meets `rect` (touching edges meet). */
  void RoadsMeeting(const ST_GEO_RECT& rect, std::vector<uint32_t>& out) const;

  /* The grid: cell (cx, cy) lists cellRoads[cellStart[c] .. cellStart[c+1])
   * with c = cy * gridSide + cx. */
  ST_GEO_RECT extent = {0, 0, -1, 0};
  int gridSide = 0;
  int64_t cellWidth = 1, cellHeight = 1;
  std::vector<uint32_t> cellStart;
  std::vector<uint32_t> cellRoads;

  /* A block copied from loaded records (network records when netRoads is
   * not null; netCount must then equal roadCount).  Null when memory runs
   * out. */
  static std::shared_ptr<const CRutCachedBlock> Make(const CGIS_FeaRut* roads, int roadCount,
                                                     const CNetRutForMatch* netRoads, const CNetVtxForMatch* nodes,
                                                     int nodeCount);
};

class CRutBlockCache {
 public:
  typedef std::shared_ptr<const CRutCachedBlock> Block;

  /* What the cached blocks were read from. */
  struct Stamp {
    const void* data = nullptr;
    unsigned generation = 0;
    const void* loader = nullptr;
    const void* directory = nullptr;
    bool operator==(const Stamp& o) const {
      return data == o.data && generation == o.generation && loader == o.loader && directory == o.directory;
    }
  };

  static const size_t kDefaultCapacity = size_t{8} << 20;

  explicit CRutBlockCache(size_t capacity = kDefaultCapacity) : m_nCapacity(capacity) {}
  CRutBlockCache(const CRutBlockCache&) = delete;
  CRutBlockCache& operator=(const CRutBlockCache&) = delete;

  /* Block `id` read under `stamp`, made most recently used; null when it
   * is not cached, or is cached without network records and `net` asks
   * for them. */
  Block Find(const Stamp& stamp, uint32_t id, bool net);
  /* Keeps `block` as block `id` (replacing what was there) and drops the
   * least recently used beyond the capacity. */
  void Put(const Stamp& stamp, uint32_t id, const Block& block);
  /* Drops every block. */
  void Clear();
  /* Sets the capacity in bytes, dropping blocks beyond it at once. */
  void SetCapacity(size_t bytes);

  size_t GetBytes() const;
  size_t GetBlockCount() const;

 private:
  struct Entry {
    Block block;
    std::list<uint32_t>::iterator use;
  };
  /* Under the mutex: a different stamp empties the cache. */
  void Adopt(const Stamp& stamp);
  void Trim(uint32_t keep);
  void Drop(std::unordered_map<uint32_t, Entry>::iterator it);

  mutable std::mutex m_mutex;
  size_t m_nCapacity;
  size_t m_nBytes = 0;
  Stamp m_stamp;
  std::list<uint32_t> m_use;  // most recently used first
  std::unordered_map<uint32_t, Entry> m_blocks;
};

}  // namespace sde

#endif  // ENGINE_SEARCH_QUERIES_CRUTBLOCKCACHE_H
