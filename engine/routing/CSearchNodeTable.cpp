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

namespace {

// Multiplicative hash: the product wraps at 32 bits and the bits from 7 upwards pick the slot, so
// neighbouring keys spread out. The mask must be a power of two less one.
inline uint32_t Slot(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u >> 7) & mask; }

}  // namespace

// With a nonzero mask the index holds every entry, so the first empty slot proves the key absent.
// Index keeps at least half the slots empty, which is what ends the probe loop. With mask 0 the
// bucket chains are searched instead.
ST_SEARCH_NODE* CSearchNodeTable::Find(uint32_t key) const {
  if (m_nIndexMask) {
    for (uint32_t i = Slot(key, m_nIndexMask);; i = (i + 1) & m_nIndexMask) {
      const Entry* e = m_pIndex[i];
      if (!e) return nullptr;
      if (e->key == key) return e->node;
    }
  }
  for (const Entry* e = m_pBuckets[key % kBuckets]; e; e = e->next)
    if (e->key == key) return e->node;
  return nullptr;
}

// Returns the node for key and makes a fresh one on first use. Null means the pools gave no
// memory; the key then has no entry and a later call may try again.
ST_SEARCH_NODE* CSearchNodeTable::Get(uint32_t key) {
  if (ST_SEARCH_NODE* found = Find(key)) return found;
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  if (!pools) return nullptr;
  // A full block is left in place, not freed, because the chains and the index point into it.
  if (!m_pBlock || m_nUsed >= kEntryBlock) {
    Entry* block = static_cast<Entry*>(pools->Alloc(2, sizeof(Entry) * kEntryBlock));
    if (!block) return nullptr;
    m_pBlock = block;
    m_nUsed = 0;
  }
  ST_SEARCH_NODE* node = pools->AllocSearchNode();
  if (!node) return nullptr;
  // The entry is taken after the node exists, so a failed node allocation uses up no entry.
  Entry* e = &m_pBlock[m_nUsed++];
  e->key = key;
  e->node = node;
  e->next = m_pBuckets[key % kBuckets];
  m_pBuckets[key % kBuckets] = e;
  ++m_nCount;
  // Index reads m_nCount, so the count is raised first. An index that cannot grow is dropped
  // whole: one lacking this entry would make Find miss a stored key.
  if (m_nIndexMask && !Index(e)) {
    pools->Free(2, m_pIndex);  // the chains still hold every entry
    m_pIndex = nullptr;
    m_nIndexMask = 0;
  }
  return node;
}

bool CSearchNodeTable::Index(Entry* e) {
  // Keeps the index at most half full: with 16 slots the ninth entry (18 > 16) doubles it to 32.
  if (static_cast<uint32_t>(m_nCount) * 2 > m_nIndexMask + 1 && !GrowIndex()) return false;
  uint32_t i = Slot(e->key, m_nIndexMask);
  while (m_pIndex[i]) i = (i + 1) & m_nIndexMask;
  m_pIndex[i] = e;
  return true;
}

bool CSearchNodeTable::GrowIndex() {
  CRouteMemoryPools* pools = CRouteMemoryPools::Instance();
  const uint32_t slots = (m_nIndexMask + 1) * 2;
  Entry** grown = pools ? static_cast<Entry**>(pools->Alloc(2, sizeof(Entry*) * slots)) : nullptr;
  if (!grown) return false;
  std::memset(grown, 0, sizeof(Entry*) * slots);
  const uint32_t mask = slots - 1;
  // Slots depend on the mask, so entries are placed anew. The old index stays valid until all have
  // moved, and a failed allocation above leaves it untouched.
  for (uint32_t k = 0; k <= m_nIndexMask; ++k)
    if (Entry* e = m_pIndex[k]) {
      uint32_t i = Slot(e->key, mask);
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = e;
    }
  pools->Free(2, m_pIndex);
  m_pIndex = grown;
  m_nIndexMask = mask;
  return true;
}

CSearchNodeTable* CRouteMemoryPools::AllocSearchNodeTable() {
  // No constructor runs on this pool memory, so the fields are set one by one below.
  CSearchNodeTable* table = static_cast<CSearchNodeTable*>(Alloc(1, sizeof(CSearchNodeTable)));
  if (!table) return nullptr;
  auto** buckets = static_cast<CSearchNodeTable::Entry**>(Alloc(2, sizeof(void*) * CSearchNodeTable::kBuckets));
  if (!buckets) {
    Free(1, table);
    return nullptr;
  }
  std::memset(buckets, 0, sizeof(void*) * CSearchNodeTable::kBuckets);
  table->m_pBuckets = buckets;
  table->m_pIndex = static_cast<CSearchNodeTable::Entry**>(Alloc(2, sizeof(void*) * CSearchNodeTable::kFirstIndex));
  // The index is optional: without memory for it the mask is 0 and the table works from its chains
  // alone.
  table->m_nIndexMask = table->m_pIndex ? CSearchNodeTable::kFirstIndex - 1 : 0;
  if (table->m_pIndex) std::memset(table->m_pIndex, 0, sizeof(void*) * CSearchNodeTable::kFirstIndex);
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
