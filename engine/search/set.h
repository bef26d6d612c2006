/*
 * set.h — sde::set, the search's ordered set of 32-bit values (POI ids,
 * block numbers): a circular doubly linked list with a sentinel node, the
 * values ascending and unique.
 *
 *   sentinel <-> [3] <-> [5] <-> [9] <-> sentinel      (empty: sentinel <-> itself)
 *
 * Invariants:
 *   1. Walking next from the sentinel visits every node once and returns
 *      to the sentinel; prev is the reverse walk.
 *   2. Values strictly ascend along next; m_nCount is the number of nodes.
 *
 * Memory: one engine-heap node per value.  Out of memory: insertion does
 * nothing (insert answers end()); assign and copies stop at the value
 * that failed.  Threads: none of its own; the owner serialises access.
 */
#ifndef ENGINE_SEARCH_SET_H
#define ENGINE_SEARCH_SET_H

#include <cstddef>
#include <new>

#include "sde/EngineHeap.h"

namespace sde {

template <class T>
class set {
  struct CNode {
    CNode* pPrev;
    CNode* pNext;
    T value;
  };

 public:
  class iterator {
   public:
    iterator() = default;
    const T& operator*() const { return m_pNode->value; }
    iterator& operator++() {
      m_pNode = m_pNode->pNext;
      return *this;
    }
    iterator& operator--() {
      m_pNode = m_pNode->pPrev;
      return *this;
    }
    bool operator==(const iterator& o) const { return m_pNode == o.m_pNode; }
    bool operator!=(const iterator& o) const { return m_pNode != o.m_pNode; }

   private:
    friend class set;
    explicit iterator(CNode* node) : m_pNode(node) {}
    CNode* m_pNode = nullptr;
  };
  typedef iterator const_iterator;

  set() { m_head.pPrev = m_head.pNext = &m_head; }
  set(const set& other) : set() { AppendAll(other); }
  set& operator=(const set& other) {
    assign(other);
    return *this;
  }
  ~set() { clear(); }

  iterator begin() const { return iterator(m_head.pNext); }
  iterator end() const { return iterator(const_cast<CNode*>(&m_head)); }
  bool empty() const { return m_head.pNext == &m_head; }
  size_t size() const { return m_nCount; }

  /* The node holding `value`, or end(): the walk stops at the first value
   * not below it. */
  iterator find(const T& value) const {
    CNode* n = m_head.pNext;
    while (n != &m_head && n->value < value) n = n->pNext;
    return n != &m_head && !(value < n->value) ? iterator(n) : end();
  }

  /* Adds the value in order; a value already present is left alone.  The
   * node holding the value, or end() when memory ran out. */
  iterator insert(const T& value) {
    CNode* n = m_head.pNext;
    while (n != &m_head && n->value < value) n = n->pNext;
    if (n != &m_head && !(value < n->value)) return iterator(n);
    return insert(iterator(n), value);
  }

  /* Links a new node holding `value` before `pos` (no order check: the
   * caller keeps the order); the new node, or end() when memory ran out. */
  iterator insert(iterator pos, const T& value) {
    CNode* node = static_cast<CNode*>(EngineHeapAlloc(sizeof(CNode)));
    if (!node) return end();
    ::new (static_cast<void*>(&node->value)) T(value);
    CNode* next = pos.m_pNode;
    node->pNext = next;
    node->pPrev = next->pPrev;
    next->pPrev->pNext = node;
    next->pPrev = node;
    ++m_nCount;
    return iterator(node);
  }

  /* Removes the node at `pos`; the node that followed it.  Erasing end()
   * does nothing and returns it. */
  iterator erase(iterator pos) {
    CNode* node = pos.m_pNode;
    if (node == &m_head) return end();
    CNode* next = node->pNext;
    node->pPrev->pNext = next;
    next->pPrev = node->pPrev;
    node->value.~T();
    EngineHeapFree(node);
    --m_nCount;
    return iterator(next);
  }

  void clear() {
    while (!empty()) erase(begin());
  }

  /* Becomes a copy of `other` (clears first; assigning itself does nothing). */
  void assign(const set& other) {
    if (&other == this) return;
    clear();
    AppendAll(other);
  }

 private:
  void AppendAll(const set& other) {
    for (iterator it = other.begin(); it != other.end(); ++it)
      if (insert(end(), *it) == end()) return;
  }

  CNode m_head{};  // the sentinel: its value is never read
  size_t m_nCount = 0;
};

}  // namespace sde

#endif  // ENGINE_SEARCH_SET_H
