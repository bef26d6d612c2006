/*
 * CSearchNodeTable.h — the table of search nodes of one block: a hash
 * table of 17 buckets keyed by road number × 2 + t (t = 1 when the vehicle
 * drives the road towards its end node), so that both search sides share
 * one node per road and driving direction.  Made by
 * CRouteMemoryPools::AllocSearchNodeTable for the network container; the
 * bucket array and the entries (in blocks of 10) come from route pool 2,
 * the search nodes from pool 3.  Nothing is freed one by one: the pools
 * are reset after every search.
 *
 * A search crossing a block touches thousands of its roads, so the 17
 * chains grow to hundreds of entries.  Beside them each table keeps an
 * open-addressing index of its entries (pool 2, doubled as it fills) that
 * finds a key in a probe or two; the chains stay the record of what the
 * table holds, and a table whose index could not grow falls back to them.
 *
 * Threads: the route calculation thread only.
 */
#ifndef SDE_CSEARCHNODETABLE_H
#define SDE_CSEARCHNODETABLE_H

#include <cstdint>

namespace sde {

struct ST_SEARCH_NODE;

class CSearchNodeTable {
 public:
  static const int kBuckets = 17;
  static const int kEntryBlock = 10;

  /* The node for `key`, or null. */
  ST_SEARCH_NODE* Find(uint32_t key) const;
  /* The node for `key`, made zeroed (block 0xFFFF) when missing; null when
   * the pools are exhausted. */
  ST_SEARCH_NODE* Get(uint32_t key);
  /* Nodes held. */
  int GetCount() const { return m_nCount; }
  /* Slots of the index (0 when the table walks its chains). */
  int GetIndexSize() const { return static_cast<int>(m_nIndexMask ? m_nIndexMask + 1 : 0); }

 private:
  friend class CRouteMemoryPools;
  struct Entry {
    uint32_t key;
    ST_SEARCH_NODE* node;
    Entry* next;
  };
  static const uint32_t kFirstIndex = 64;  // slots of a table's first index

  /* Puts `e` in the index, growing it at half full; false leaves the
   * table on its chains (the index is then dropped). */
  bool Index(Entry* e);
  bool GrowIndex();

  Entry** m_pBuckets;
  Entry** m_pIndex;       // open addressing by key hash, m_nIndexMask + 1 slots
  uint32_t m_nIndexMask;  // 0: no index
  Entry* m_pBlock;  // current block of kEntryBlock entries
  int m_nUsed;      // entries taken from it
  int m_nCount;
};

}  // namespace sde

#endif  // SDE_CSEARCHNODETABLE_H
