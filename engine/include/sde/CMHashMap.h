/*
 * CMHashMap.h — the engine's hash map from 32-bit unsigned keys (block ids,
 * picture ids, icon kinds, record ids) to small values; the common body of
 * sde::CMMapPtrToPtr (one-word values) and sde::CMMapPtrToPoint
 * (tagMPOINT values).  Used by the display styles, the picture and icon
 * loaders, the data layers, routing and the search.
 *
 *   buckets:  [0] -> (k=3) -> (k=9) -> (k=15)      bucket = (key >> 4) mod n
 *             [1] -> (k=17) -> (k=30)
 *             [2]    (empty)
 *   Chains are kept in ascending key order.
 *
 * Invariants:
 *   1. A key occurs at most once; within a chain nodes ascend by key.
 *   2. m_nCount is the number of nodes in all chains; m_pHashTable is null
 *      exactly when the map was never filled since the last RemoveAll (or
 *      InitHashTable without create on an empty map).
 *   3. Every node lives in one of m_pBlocks' blocks and is either in one
 *      chain or on the free list.
 *
 * Memory: the bucket array is made on the first insertion; nodes come in
 * blocks of m_nBlockSize from the engine heap, removed nodes are reused, and
 * blocks are given back only by RemoveAll (also run by the destructor and
 * when the last key is removed).  Values are never deleted by the map.
 * Out of memory: operator[] hands back a scratch slot outside the map (the
 * key is not added); GetCount tells the two apart.
 *
 * Threads: none of its own; the owner serialises access.
 */
#ifndef SDE_CMHASHMAP_H
#define SDE_CMHASHMAP_H

#include <cstdint>
#include <cstring>

#include "sde/CMPlex.h"
#include "sde/CMPtrList.h"
#include "sde/EngineHeap.h"

namespace sde {

template <class TValue>
class CMHashMap : public CMHeapObject {
 public:
  /* One key and its value. */
  struct CAssoc {
    CAssoc* pNext;
    unsigned nHashValue;  // bucket index
    unsigned key;
    TValue value;
  };

  CMHashMap() = default;
  ~CMHashMap() { RemoveAll(); }
  // Owns its nodes: copies would share them.
  CMHashMap(const CMHashMap&) = delete;
  CMHashMap& operator=(const CMHashMap&) = delete;

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  unsigned GetHashTableSize() const { return m_nHashTableSize; }

  /* Bucket index of a key for the current bucket count. */
  unsigned HashKey(unsigned key) const { return (key >> 4) % m_nHashTableSize; }

  /* Replaces the bucket array by one of `count` buckets (made only when
   * `create` is set); count 0 is ignored.  Keys already held move to the
   * new array; with keys held and no `create` nothing changes. */
  void InitHashTable(unsigned count, bool create = true);

  /* The key's node or null; bucket receives the key's bucket index. */
  CAssoc* GetAssocAt(unsigned key, unsigned& bucket) const;
  /* True with the value when the key is present. */
  bool Lookup(unsigned key, TValue& value) const {
    unsigned bucket;
    const CAssoc* a = GetAssocAt(key, bucket);
    if (a) value = a->value;
    return a != nullptr;
  }

  /* The key's value slot, inserting the key with a zero value when absent. */
  TValue& operator[](unsigned key);

  /* Iteration: a position of GetStartPosition() (-1, or null for an empty
   * map) begins; each call returns one key and value and moves pos on, to
   * null after the last. */
  MPOSITION GetStartPosition() const { return m_nCount ? kStart() : nullptr; }
  void GetNextAssoc(MPOSITION& pos, unsigned& key, TValue& value) const;

  /* 1 when the key was removed, 0 when absent. */
  int RemoveKey(unsigned key);
  /* Frees the bucket array and every node block; bucket count and block
   * size stay. */
  void RemoveAll();

  /* Number of node blocks held (for tests and statistics). */
  int GetBlockCount() const {
    int n = 0;
    for (const CMPlex* p = m_pBlocks; p; p = p->pNext) ++n;
    return n;
  }

 protected:
  static MPOSITION kStart() { return reinterpret_cast<MPOSITION>(~static_cast<uintptr_t>(0)); }
  CAssoc* NewAssoc();
  void LinkSorted(CAssoc* node);

  CAssoc** m_pHashTable = nullptr;
  unsigned m_nHashTableSize = 17;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  CMPlex* m_pBlocks = nullptr;
  int m_nBlockSize = 10;
  TValue m_scratch{};  // operator[]'s answer when memory runs out
};

// ---- Definitions ------------------------------------------------------------

template <class TValue>
void CMHashMap<TValue>::InitHashTable(unsigned count, bool create) {
  if (count == 0) return;
  if (m_nCount && !create) return;
  CAssoc** table = nullptr;
  if (create) {
    table = static_cast<CAssoc**>(EngineHeapAlloc(sizeof(CAssoc*) * static_cast<size_t>(count)));
    if (!table) return;
    std::memset(table, 0, sizeof(CAssoc*) * static_cast<size_t>(count));
  }
  CAssoc** old = m_pHashTable;
  const unsigned oldSize = m_nHashTableSize;
  m_pHashTable = table;
  m_nHashTableSize = count;
  if (old && m_nCount) {
    for (unsigned b = 0; b < oldSize; ++b) {
      for (CAssoc* a = old[b]; a;) {
        CAssoc* next = a->pNext;
        a->nHashValue = HashKey(a->key);
        LinkSorted(a);
        a = next;
      }
    }
  }
  EngineHeapFree(old);
}

template <class TValue>
typename CMHashMap<TValue>::CAssoc* CMHashMap<TValue>::GetAssocAt(unsigned key, unsigned& bucket) const {
  bucket = HashKey(key);
  if (!m_pHashTable) return nullptr;
  for (CAssoc* a = m_pHashTable[bucket]; a && a->key <= key; a = a->pNext)
    if (a->key == key) return a;
  return nullptr;
}

template <class TValue>
void CMHashMap<TValue>::LinkSorted(CAssoc* node) {
  CAssoc** link = &m_pHashTable[node->nHashValue];
  while (*link && (*link)->key < node->key) link = &(*link)->pNext;
  node->pNext = *link;
  *link = node;
}

template <class TValue>
typename CMHashMap<TValue>::CAssoc* CMHashMap<TValue>::NewAssoc() {
  if (!m_pFreeList) {
    CMPlex* block = CMPlex::Create(m_pBlocks, static_cast<size_t>(m_nBlockSize), sizeof(CAssoc));
    if (!block) return nullptr;
    // Pushed from the last to the first, so the block's first node is taken first.
    CAssoc* nodes = static_cast<CAssoc*>(block->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      nodes[i].pNext = m_pFreeList;
      m_pFreeList = &nodes[i];
    }
  }
  CAssoc* a = m_pFreeList;
  m_pFreeList = a->pNext;
  ++m_nCount;
  return a;
}

template <class TValue>
TValue& CMHashMap<TValue>::operator[](unsigned key) {
  unsigned bucket;
  if (CAssoc* a = GetAssocAt(key, bucket)) return a->value;
  if (!m_pHashTable) {
    InitHashTable(m_nHashTableSize, true);
    if (!m_pHashTable) {
      m_scratch = TValue{};
      return m_scratch;
    }
  }
  CAssoc* a = NewAssoc();
  if (!a) {
    m_scratch = TValue{};
    return m_scratch;
  }
  a->key = key;
  a->nHashValue = bucket;
  a->value = TValue{};
  LinkSorted(a);
  return a->value;
}

template <class TValue>
void CMHashMap<TValue>::GetNextAssoc(MPOSITION& pos, unsigned& key, TValue& value) const {
  CAssoc* a = reinterpret_cast<CAssoc*>(pos);
  if (pos == kStart()) {
    a = nullptr;
    for (unsigned b = 0; m_pHashTable && b < m_nHashTableSize && !a; ++b) a = m_pHashTable[b];
  }
  if (!a) {
    pos = nullptr;
    return;
  }
  key = a->key;
  value = a->value;
  CAssoc* next = a->pNext;
  for (unsigned b = a->nHashValue + 1; !next && b < m_nHashTableSize; ++b) next = m_pHashTable[b];
  pos = reinterpret_cast<MPOSITION>(next);
}

template <class TValue>
int CMHashMap<TValue>::RemoveKey(unsigned key) {
  if (!m_pHashTable) return 0;
  CAssoc** link = &m_pHashTable[HashKey(key)];
  while (*link && (*link)->key < key) link = &(*link)->pNext;
  CAssoc* a = *link;
  if (!a || a->key != key) return 0;
  *link = a->pNext;
  a->pNext = m_pFreeList;
  m_pFreeList = a;
  if (--m_nCount == 0) RemoveAll();
  return 1;
}

template <class TValue>
void CMHashMap<TValue>::RemoveAll() {
  EngineHeapFree(m_pHashTable);
  m_pHashTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

}  // namespace sde

#endif  // SDE_CMHASHMAP_H
