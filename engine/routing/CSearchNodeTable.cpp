/*
 * CSearchNodeTable.cpp — see sde/CSearchNodeTable.h; also the typed
 * allocations of the route pools for the search records.
 */
#include "sde/CSearchNodeTable.h"

#include <cstring>

#include "sde/CGIS_NetworkMainDataContainer.h"
#include "sde/CGIS_NetworkRoadCache.h"
#include "sde/CRouteMemoryPools.h"

namespace sde {

ST_SEARCH_NODE* CSearchNodeTable::Find(uint32_t key) const {
  for (const Entry* e = m_pBuckets[key % kBuckets]; e; e = e->next)
    if (e->key == key) return e->node;
  return nullptr;
}

ST_SEARCH_NODE* CSearchNodeTable::Get(uint32_t key) {
  if (ST_SEARCH_NODE* found = Find(key)) return found;
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  if (!pools) return nullptr;
  if (!m_pBlock || m_nUsed >= kEntryBlock) {
    Entry* block = static_cast<Entry*>(pools->Alloc(2, sizeof(Entry) * kEntryBlock));
    if (!block) return nullptr;
    m_pBlock = block;
    m_nUsed = 0;
  }
  ST_SEARCH_NODE* node = pools->AllocSearchNode();
  if (!node) return nullptr;
  Entry* e = &m_pBlock[m_nUsed++];
  e->key = key;
  e->node = node;
  e->next = m_pBuckets[key % kBuckets];
  m_pBuckets[key % kBuckets] = e;
  ++m_nCount;
  return node;
}

CSearchNodeTable* CRouteMemoryPools::AllocSearchNodeTable() {
  CSearchNodeTable* table = static_cast<CSearchNodeTable*>(Alloc(1, sizeof(CSearchNodeTable)));
  if (!table) return nullptr;
  auto** buckets = static_cast<CSearchNodeTable::Entry**>(Alloc(2, sizeof(void*) * CSearchNodeTable::kBuckets));
  if (!buckets) {
    Free(1, table);
    return nullptr;
  }
  std::memset(buckets, 0, sizeof(void*) * CSearchNodeTable::kBuckets);
  table->m_pBuckets = buckets;
  table->m_pBlock = nullptr;
  table->m_nUsed = 0;
  table->m_nCount = 0;
  return table;
}

ST_NET_RUTOBJ* CRouteMemoryPools::AllocRoadObject() {
  ST_NET_RUTOBJ* road = static_cast<ST_NET_RUTOBJ*>(Alloc(1, sizeof(ST_NET_RUTOBJ)));
  if (road) std::memset(static_cast<void*>(road), 0, sizeof(ST_NET_RUTOBJ));
  return road;
}

ST_SEARCH_NODE* CRouteMemoryPools::AllocSearchNode() {
  ST_SEARCH_NODE* node = static_cast<ST_SEARCH_NODE*>(Alloc(3, sizeof(ST_SEARCH_NODE)));
  if (!node) return nullptr;
  std::memset(static_cast<void*>(node), 0, sizeof(ST_SEARCH_NODE));
  node->nBlock = 0xFFFF;
  return node;
}

}  // namespace sde
