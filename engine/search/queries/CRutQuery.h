/*
 * CRutQuery.h — the synchronous road queries of the search manager: the
 * roads of the road network near a point (nearest first) and the roads of a
 * network block by index, as road objects (CRutObject) or with the network
 * record of each road (CRutFullInfo).  Map matching, the search proxy and
 * the map view's road under the cursor ask them; the search manager owns
 * one and forwards its calls.
 *
 * The road records of a block are read into the work pool (CQueryMemPool,
 * 3 MiB, made on the first query); the pool's mutex is held for a whole
 * query and the pool is reset at the start of every query and after every
 * block, so nothing read there outlives a query.  What a block decodes to
 * is copied into the block cache (CRutBlockCache, bounded, emptied when the
 * map set is replaced or reloaded), so queries in an area already visited
 * read nothing.  The network directory is
 * the route manager's (engine tool 1), the records come from the road
 * loader (loader kind 4 of the map data manager).
 *
 * Units: points in map units (1e-5 degree); radius and distances in metres
 * (great-circle, as GetNearPoint measures them).  A road is near when its
 * nearest point lies below the radius truncated to whole metres and within
 * that many units of the point on both axes.  The search square has a
 * half-side of radius × 1.6 units; more than kMaxBlocks network blocks in it
 * fail the query.
 *
 * Ownership: the CRutObject answers of QueryRut and QueryRutByID stay in
 * one result vector of this object, which collects every answer until
 * ReleaseQueryRut; the full-information answers go into vectors of the
 * caller, who deletes what it receives.
 *
 * Threads: queries of one object are serialised by the pool's mutex; the
 * result vector is not guarded beyond one query, so a caller reads its
 * answer and releases it before another thread queries.
 */
#ifndef ENGINE_SEARCH_QUERIES_CRUTQUERY_H
#define ENGINE_SEARCH_QUERIES_CRUTQUERY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"

namespace sde {

class CGIS_LoadForRut;
class CGIS_NetworkLoadForRPData;
class CNetVtxForMatch;
class CQueryMemPool;
class CRutBlockCache;
struct CRutCachedBlock;
class CRutFullInfo;
class CRutObject;

class CRutQuery : public CMHeapObject {
 public:
  static const int kMaxBlocks = 200;

  CRutQuery();
  /* Frees the result vector (with its roads) and the work pool. */
  ~CRutQuery();
  CRutQuery(const CRutQuery&) = delete;
  CRutQuery& operator=(const CRutQuery&) = delete;

  /* Inserts the roads near `point` into the result vector by ascending
   * distance (a road goes before those of equal distance).  The vector's
   * elements and count; null with count 0 when the pool or the vector
   * cannot be made.  A failed query leaves the vector as it was. */
  CRutObject** QueryRut(const ST_GEO_PTXY& point, double radius, uint32_t& count);
  /* Appends the roads of network block `block` in record order: every road
   * for index -1, else that road alone (nothing for an index outside the
   * block).  A record that yields no object leaves a null element. */
  CRutObject** QueryRutByID(int32_t block, int32_t index, uint32_t& count);
  /* The roads near `point` with their network records, inserted by
   * distance into `roads`; each road's start and end node copies appended
   * to `nodes`, start first.  False when the query fails. */
  bool QueryRutFullInfo(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>& roads,
                        vector<CNetVtxForMatch*>& nodes);
  /* The block's roads with their network records, appended in record order
   * (index -1 every road; with -1 a road that cannot be built ends the list
   * and the query still succeeds).  False when the query fails. */
  bool QueryRutFullInfoByID(int32_t block, int32_t index, vector<CRutFullInfo*>& roads);
  /* Deletes every road of the result vector and the vector; the argument
   * is not used. */
  void ReleaseQueryRut(CRutObject** roads = nullptr);

  /* Bytes of decoded blocks the block cache keeps at most (8 MiB unless
   * set). */
  void SetCacheCapacity(size_t bytes);
  /* Blocks read from the road loader since construction (a query served
   * from the cache reads none). */
  unsigned GetBlockReads() const { return m_nBlockReads.load(std::memory_order_relaxed); }

 private:
  class Session;
  bool EnsureResults();
  bool QueryNear(const ST_GEO_PTXY& point, double radius, vector<CRutFullInfo*>* roads,
                 vector<CNetVtxForMatch*>* nodes);
  bool QueryBlock(int32_t block, int32_t index, vector<CRutFullInfo*>* roads);
  CRutObject** Answer(uint32_t& count);
  /* Block `block`'s decoded records (with the network records when `net`),
   * from the block cache or read and kept there; null on a failed read. */
  std::shared_ptr<const CRutCachedBlock> FetchBlock(CGIS_LoadForRut* loader, int32_t block, bool net);

  CQueryMemPool* m_pPool;
  vector<CRutObject*>* m_pResults;
  CRutBlockCache* m_pCache;
  std::atomic<unsigned> m_nBlockReads{0};
};

}  // namespace sde

#endif  // ENGINE_SEARCH_QUERIES_CRUTQUERY_H
