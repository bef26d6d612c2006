/*
 * CMPtrList.h — the engine's doubly linked list of untyped pointers.
 *
 * Used throughout the engine and by the navigation, GUI and application
 * libraries.  Nodes come from blocks of a size given at construction (10 by
 * default) on the engine heap; spare nodes wait on a free list, and all
 * blocks are released as soon as the list becomes empty.  The list owns its
 * nodes, never the pointed-to data.
 *
 * Positions (MPOSITION) are node addresses; null means "no position" (before
 * the head or past the tail).  A position stays valid while its element is in
 * the list.
 *
 * Copying a list copies its elements into new nodes of the copy; two lists
 * never share nodes.
 *
 * Out of memory: AddHead, AddTail, InsertBefore and InsertAfter return null
 * and leave the list unchanged when no node can be had.
 *
 * Threads: none of its own; a list is used by one thread at a time.
 */
#ifndef SDE_CMPTRLIST_H
#define SDE_CMPTRLIST_H

#include <cassert>

#include "sde/CMPlex.h"

namespace sde {

struct __MPOSITION {};
typedef __MPOSITION* MPOSITION;

class CMPtrList {
 protected:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    void* data;
  };

 public:
  explicit CMPtrList(int blockSize = 10);
  CMPtrList(const CMPtrList& other);
  CMPtrList& operator=(const CMPtrList& other);
  ~CMPtrList();

  /* Nodes per block for blocks added later; values <= 0 are ignored. */
  void SetSize(int blockSize) {
    if (blockSize > 0) m_nBlockSize = blockSize;
  }

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  MPOSITION GetHeadPosition() const { return reinterpret_cast<MPOSITION>(m_pNodeHead); }
  MPOSITION GetTailPosition() const { return reinterpret_cast<MPOSITION>(m_pNodeTail); }

  /* The list must not be empty. */
  void*& GetHead() {
    assert(m_pNodeHead);
    return m_pNodeHead->data;
  }
  void* GetHead() const {
    assert(m_pNodeHead);
    return m_pNodeHead->data;
  }
  void*& GetTail() {
    assert(m_pNodeTail);
    return m_pNodeTail->data;
  }
  void* GetTail() const {
    assert(m_pNodeTail);
    return m_pNodeTail->data;
  }

  /* Data at `pos`; moves `pos` to the next (previous) node, null at the end. */
  void*& GetNext(MPOSITION& pos) {
    CNode* node = reinterpret_cast<CNode*>(pos);
    pos = reinterpret_cast<MPOSITION>(node->pNext);
    return node->data;
  }
  void* GetNext(MPOSITION& pos) const {
    CNode* node = reinterpret_cast<CNode*>(pos);
    pos = reinterpret_cast<MPOSITION>(node->pNext);
    return node->data;
  }
  void*& GetPrev(MPOSITION& pos) {
    CNode* node = reinterpret_cast<CNode*>(pos);
    pos = reinterpret_cast<MPOSITION>(node->pPrev);
    return node->data;
  }
  void* GetPrev(MPOSITION& pos) const {
    CNode* node = reinterpret_cast<CNode*>(pos);
    pos = reinterpret_cast<MPOSITION>(node->pPrev);
    return node->data;
  }

  void*& GetAt(MPOSITION pos) { return reinterpret_cast<CNode*>(pos)->data; }
  void* GetAt(MPOSITION pos) const { return reinterpret_cast<CNode*>(pos)->data; }
  void SetAt(MPOSITION pos, void* data) { reinterpret_cast<CNode*>(pos)->data = data; }

  MPOSITION AddHead(void* data);
  MPOSITION AddTail(void* data);
  /* Inserts all elements of `other` (unchanged) in their order before the
   * head / after the tail; stops early only when memory runs out. */
  void AddHead(const CMPtrList* other);
  void AddTail(const CMPtrList* other);

  /* The list must not be empty. */
  void* RemoveHead();
  void* RemoveTail();

  /* A null position means AddHead (InsertBefore) or AddTail (InsertAfter). */
  MPOSITION InsertBefore(MPOSITION pos, void* data);
  MPOSITION InsertAfter(MPOSITION pos, void* data);
  void RemoveAt(MPOSITION pos);

  /* Node at a zero-based index; null when index < 0 or index >= count. */
  MPOSITION FindIndex(int index) const;
  /* First node after `startAfter` (from the head when null) holding `data`. */
  MPOSITION Find(void* data, MPOSITION startAfter = nullptr) const;

  void RemoveAll();

  /* Number of node blocks now held (for tests and statistics). */
  int GetBlockCount() const;

 protected:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;
  CNode* m_pNodeFree;
  CMPlex* m_pBlocks;
  int m_nBlockSize;
};

}  // namespace sde

#endif  // SDE_CMPTRLIST_H
