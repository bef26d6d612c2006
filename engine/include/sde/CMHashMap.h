/*
 * CMHashMap.h — the engine's chained hash map, a template over key and
 * value: the body of sde::CMMapPtrToPtr (32-bit keys, one-word values),
 * sde::CMMapPtrToPoint (tagMPOINT values), the search's sde::hash_map
 * (8-, 16- and 32-bit keys, wide-text keys, values that may be texts) and
 * the record sets' field-key map.  Used by the display styles, the picture
 * and icon loaders, the data layers, the record sets, routing and the
 * search.
 *
 *   buckets:  [0] -> (k=3) -> (k=9) -> (k=15)      bucket = (key >> 4) mod n
 *             [1] -> (k=17) -> (k=30)
 *             [2]    (empty)
 *   Chains are kept in ascending key order.
 *
 * A key's number is the key converted to unsigned long: the integer itself,
 * or for a CMString its first two units packed (first × 65536 + second).
 * Keys order and compare by CMHashKeyLess / CMHashKeyEqual (text keys by
 * their characters).
 *
 * Invariants:
 *   1. A key occurs at most once; within a chain nodes ascend by key.
 *   2. m_nCount is the number of nodes in all chains; m_pHashTable is null
 *      until the first insertion after construction or RemoveAll (Clear
 *      keeps it).
 *   3. Every node lives in one of m_pBlocks' blocks and is either in one
 *      chain (key and value constructed) or on the free list (raw).
 *
 * Memory: the bucket array is made on the first insertion; nodes come in
 * blocks of m_nBlockSize from the engine heap, removed nodes are reused, and
 * blocks are given back only by RemoveAll (also run by the destructor and
 * when the last key is removed).  Values are destroyed with their node but
 * never deleted through a pointer they hold.
 * Out of memory: the map stays unchanged; operator[] hands back a scratch
 * slot outside the map (GetCount tells the two apart) and insert reports
 * no entry.
 *
 * Threads: none of its own; the owner serialises access.
 */
#ifndef SDE_CMHASHMAP_H
#define SDE_CMHASHMAP_H

#include <cstdint>
#include <cstring>
#include <new>

#include "sde/CMPlex.h"
#include "sde/CMPtrList.h"
#include "sde/CMString.h"
#include "sde/EngineHeap.h"

namespace sde {

/* Key order and equality of the hash maps; texts compare by characters. */
template <class TKey>
inline bool CMHashKeyLess(const TKey& a, const TKey& b) {
  return a < b;
}
template <class TKey>
inline bool CMHashKeyEqual(const TKey& a, const TKey& b) {
  return a == b;
}
template <>
inline bool CMHashKeyLess<CMString>(const CMString& a, const CMString& b) {
  return a.Compare(b) < 0;
}
template <>
inline bool CMHashKeyEqual<CMString>(const CMString& a, const CMString& b) {
  return a.Compare(b) == 0;
}

template <class TKey, class TValue>
class CMHashMap : public CMHeapObject {
 public:
  /* One key and its value. */
  struct CAssoc {
    CAssoc* pNext;
    unsigned nHashValue;  // bucket index
    TKey key;
    TValue value;
  };
  /* What insert did: the map, the key's entry (null when memory ran out)
   * and whether the pair was added. */
  struct CInsertResult {
    CMHashMap* pMap;
    CAssoc* pAssoc;
    bool bInserted;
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
  unsigned HashKey(const TKey& key) const {
    return static_cast<unsigned>((static_cast<unsigned long>(key) >> 4) % m_nHashTableSize);
  }

  /* Replaces the bucket array by one of `count` buckets (made only when
   * `create` is set); count 0 is ignored.  Keys already held move to the
   * new array; with keys held and no `create` nothing changes. */
  void InitHashTable(unsigned count, bool create = true);

  /* The key's node or null; bucket receives the key's bucket index. */
  CAssoc* GetAssocAt(const TKey& key, unsigned& bucket) const;
  /* True with the value when the key is present. */
  bool Lookup(const TKey& key, TValue& value) const {
    unsigned bucket;
    const CAssoc* a = GetAssocAt(key, bucket);
    if (a) value = a->value;
    return a != nullptr;
  }

  /* The key's value slot, inserting the key with a default value (zero,
   * empty text) when absent. */
  TValue& operator[](const TKey& key);
  /* Adds the pair only when the key is absent. */
  CInsertResult insert(const TKey& key, const TValue& value);

  /* Iteration: a position of GetStartPosition() (-1, or null for an empty
   * map) begins; each call returns one key and value and moves pos on, to
   * null after the last.  Buckets in index order, each chain ascending. */
  MPOSITION GetStartPosition() const { return m_nCount ? kStart() : nullptr; }
  void GetNextAssoc(MPOSITION& pos, TKey& key, TValue& value) const;

  /* 1 when the key was removed, 0 when absent. */
  int RemoveKey(const TKey& key);
  /* Frees the bucket array and every node block; bucket count and block
   * size stay. */
  void RemoveAll();
  /* Removes every key but keeps the bucket array and the blocks for the
   * next keys (a map refilled over and over, as a record set's per-row
   * keys). */
  void Clear();

  /* Number of node blocks held (for tests and statistics). */
  int GetBlockCount() const {
    int n = 0;
    for (const CMPlex* p = m_pBlocks; p; p = p->pNext) ++n;
    return n;
  }

 protected:
  static MPOSITION kStart() { return reinterpret_cast<MPOSITION>(~static_cast<uintptr_t>(0)); }
  /* A raw node, constructed by the caller; null when memory runs out. */
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* a);
  void LinkSorted(CAssoc* node);
  /* Entry of a new key in `bucket`, value default or copied. */
  CAssoc* AddNew(const TKey& key, unsigned bucket, const TValue* value);
  /* Destroys every key and value in the chains. */
  void DestroyAll();

  CAssoc** m_pHashTable = nullptr;
  unsigned m_nHashTableSize = 17;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  CMPlex* m_pBlocks = nullptr;
  int m_nBlockSize = 10;
  TValue m_scratch{};  // operator[]'s answer when memory runs out
};

// ---- Definitions ------------------------------------------------------------

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::InitHashTable(unsigned count, bool create) {
  if (count == 0) return;
  if (m_nCount && !create) return;
  CAssoc** table = nullptr;
  if (create) {
    table = static_cast<CAssoc**>(EngineHeapAlloc(sizeof(CAssoc*) * static_cast<size_t>(count)));
    if (!table) return;
    std::memset(static_cast<void*>(table), 0, sizeof(CAssoc*) * static_cast<size_t>(count));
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

template <class TKey, class TValue>
typename CMHashMap<TKey, TValue>::CAssoc* CMHashMap<TKey, TValue>::GetAssocAt(const TKey& key,
                                                                             unsigned& bucket) const {
  bucket = HashKey(key);
  if (!m_pHashTable) return nullptr;
  for (CAssoc* a = m_pHashTable[bucket]; a && !CMHashKeyLess(key, a->key); a = a->pNext)
    if (CMHashKeyEqual(a->key, key)) return a;
  return nullptr;
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::LinkSorted(CAssoc* node) {
  CAssoc** link = &m_pHashTable[node->nHashValue];
  while (*link && CMHashKeyLess((*link)->key, node->key)) link = &(*link)->pNext;
  node->pNext = *link;
  *link = node;
}

template <class TKey, class TValue>
typename CMHashMap<TKey, TValue>::CAssoc* CMHashMap<TKey, TValue>::NewAssoc() {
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
  return a;
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::FreeAssoc(CAssoc* a) {
  a->key.~TKey();
  a->value.~TValue();
  a->pNext = m_pFreeList;
  m_pFreeList = a;
}

template <class TKey, class TValue>
typename CMHashMap<TKey, TValue>::CAssoc* CMHashMap<TKey, TValue>::AddNew(const TKey& key, unsigned bucket,
                                                                         const TValue* value) {
  if (!m_pHashTable) {
    InitHashTable(m_nHashTableSize, true);
    if (!m_pHashTable) return nullptr;
  }
  CAssoc* a = NewAssoc();
  if (!a) return nullptr;
  ::new (static_cast<void*>(&a->key)) TKey(key);
  if (value)
    ::new (static_cast<void*>(&a->value)) TValue(*value);
  else
    ::new (static_cast<void*>(&a->value)) TValue();
  a->nHashValue = bucket;
  LinkSorted(a);
  ++m_nCount;
  return a;
}

template <class TKey, class TValue>
TValue& CMHashMap<TKey, TValue>::operator[](const TKey& key) {
  unsigned bucket;
  if (CAssoc* a = GetAssocAt(key, bucket)) return a->value;
  if (CAssoc* a = AddNew(key, bucket, nullptr)) return a->value;
  m_scratch = TValue();
  return m_scratch;
}

template <class TKey, class TValue>
typename CMHashMap<TKey, TValue>::CInsertResult CMHashMap<TKey, TValue>::insert(const TKey& key,
                                                                               const TValue& value) {
  unsigned bucket;
  if (CAssoc* a = GetAssocAt(key, bucket)) return CInsertResult{this, a, false};
  CAssoc* a = AddNew(key, bucket, &value);
  return CInsertResult{this, a, a != nullptr};
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::GetNextAssoc(MPOSITION& pos, TKey& key, TValue& value) const {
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

template <class TKey, class TValue>
int CMHashMap<TKey, TValue>::RemoveKey(const TKey& key) {
  if (!m_pHashTable) return 0;
  CAssoc** link = &m_pHashTable[HashKey(key)];
  while (*link && CMHashKeyLess((*link)->key, key)) link = &(*link)->pNext;
  CAssoc* a = *link;
  if (!a || !CMHashKeyEqual(a->key, key)) return 0;
  *link = a->pNext;
  FreeAssoc(a);
  if (--m_nCount == 0) RemoveAll();
  return 1;
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::DestroyAll() {
  if (!m_pHashTable) return;
  for (unsigned b = 0; b < m_nHashTableSize; ++b) {
    for (CAssoc* a = m_pHashTable[b]; a;) {
      CAssoc* next = a->pNext;
      FreeAssoc(a);
      a = next;
    }
    m_pHashTable[b] = nullptr;
  }
  m_nCount = 0;
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::RemoveAll() {
  DestroyAll();
  EngineHeapFree(m_pHashTable);
  m_pHashTable = nullptr;
  m_nCount = 0;
  m_pFreeList = nullptr;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

template <class TKey, class TValue>
void CMHashMap<TKey, TValue>::Clear() {
  if (m_nCount) DestroyAll();
}

}  // namespace sde

#endif  // SDE_CMHASHMAP_H
