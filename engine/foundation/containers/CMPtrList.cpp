/*
 * CMPtrList.cpp — the engine's pointer list.
 *
 * Invariants:
 *   1. m_nCount equals the number of nodes reachable from m_pNodeHead; the
 *      chain is consistent both ways and ends at m_pNodeTail.
 *   2. Every node lies in a block of m_pBlocks and is either linked in the
 *      list or on the free list (linked through pNext).
 *   3. m_nCount == 0 implies no blocks and an empty free list.
 */
#include "sde/CMPtrList.h"

namespace sde {

// A doubly linked list whose nodes are carved out of CMPlex blocks and recycled through a free
// list. Adding takes a node from NewNode and then links its neighbours; removing unlinks first and
// then calls FreeNode. Positions are node pointers in disguise, so they last until their node is
// removed or the list is emptied. The list never frees what the stored pointers refer to.
CMPtrList::CMPtrList(int blockSize)
    : m_pNodeHead(nullptr),
      m_pNodeTail(nullptr),
      m_nCount(0),
      m_pNodeFree(nullptr),
      m_pBlocks(nullptr),
      m_nBlockSize(blockSize > 0 ? blockSize : 10) {}

CMPtrList::CMPtrList(const CMPtrList& other) : CMPtrList(other.m_nBlockSize) { AddTail(&other); }

CMPtrList& CMPtrList::operator=(const CMPtrList& other) {
  if (this != &other) {
    // The self-assignment test matters here: clearing first would otherwise destroy the source.
    RemoveAll();
    m_nBlockSize = other.m_nBlockSize;
    AddTail(&other);
  }
  return *this;
}

CMPtrList::~CMPtrList() { RemoveAll(); }

// Nodes need no separate release, because their memory goes with the blocks. Every position handed
// out becomes invalid.
void CMPtrList::RemoveAll() {
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  m_nCount = 0;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

int CMPtrList::GetBlockCount() const {
  int n = 0;
  for (CMPlex* b = m_pBlocks; b; b = b->pNext) ++n;
  return n;
}

// Sets only the new node's own links; the caller must join the neighbours and the head or tail.
// The node is already counted on return, while a failed block allocation changes nothing and gives
// null.
CMPtrList::CNode* CMPtrList::NewNode(CNode* prev, CNode* next) {
  if (!m_pNodeFree) {
    CMPlex* block = CMPlex::Create(m_pBlocks, static_cast<size_t>(m_nBlockSize), sizeof(CNode));
    if (!block) return nullptr;
    // Chain the new nodes so that the lowest one is handed out first.
    CNode* node = static_cast<CNode*>(block->data()) + (m_nBlockSize - 1);
    // Pushing from the top down leaves the lowest node at the front of the free list.
    for (int i = m_nBlockSize - 1; i >= 0; --i, --node) {
      node->pNext = m_pNodeFree;
      m_pNodeFree = node;
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  node->pPrev = prev;
  node->pNext = next;
  node->data = nullptr;
  ++m_nCount;
  return node;
}

// The node must already be unlinked. Freeing the last one releases every block, so neither the
// node nor its links may be read afterwards.
void CMPtrList::FreeNode(CNode* node) {
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  if (--m_nCount == 0) RemoveAll();
}

MPOSITION CMPtrList::AddHead(void* data) {
  CNode* node = NewNode(nullptr, m_pNodeHead);
  if (!node) return nullptr;
  // Filled in here because NewNode leaves the data null.
  node->data = data;
  if (m_pNodeHead)
    m_pNodeHead->pPrev = node;
  else
    m_pNodeTail = node;
  m_pNodeHead = node;
  return reinterpret_cast<MPOSITION>(node);
}

MPOSITION CMPtrList::AddTail(void* data) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  if (!node) return nullptr;
  node->data = data;
  if (m_pNodeTail)
    m_pNodeTail->pNext = node;
  else
    m_pNodeHead = node;
  m_pNodeTail = node;
  return reinterpret_cast<MPOSITION>(node);
}

void CMPtrList::AddHead(const CMPtrList* other) {
  if (!other) return;
  // Walk backwards so the other list's order is kept; a list added to
  // itself stops at its original head.
  const int count = other->m_nCount;
  MPOSITION pos = other->GetTailPosition();
  // GetPrev steps pos before the new node goes in. If an allocation fails, the nodes added so far
  // stay.
  for (int i = 0; i < count && pos; ++i)
    if (!AddHead(other->GetPrev(pos))) return;
}

void CMPtrList::AddTail(const CMPtrList* other) {
  if (!other) return;
  // Fixed before the loop: a list appended to itself grows as it is walked and would never reach
  // its end.
  const int count = other->m_nCount;
  MPOSITION pos = other->GetHeadPosition();
  for (int i = 0; i < count && pos; ++i)
    if (!AddTail(other->GetNext(pos))) return;
}

void* CMPtrList::RemoveHead() {
  assert(m_pNodeHead);
  CNode* node = m_pNodeHead;
  // Saved first, since FreeNode may release the memory holding it.
  void* data = node->data;
  m_pNodeHead = node->pNext;
  if (m_pNodeHead)
    m_pNodeHead->pPrev = nullptr;
  else
    m_pNodeTail = nullptr;
  FreeNode(node);
  return data;
}

void* CMPtrList::RemoveTail() {
  assert(m_pNodeTail);
  CNode* node = m_pNodeTail;
  void* data = node->data;
  m_pNodeTail = node->pPrev;
  if (m_pNodeTail)
    m_pNodeTail->pNext = nullptr;
  else
    m_pNodeHead = nullptr;
  FreeNode(node);
  return data;
}

// A null position means the front of the list, whereas InsertAfter takes it as the back.
MPOSITION CMPtrList::InsertBefore(MPOSITION pos, void* data) {
  if (!pos) return AddHead(data);
  CNode* old = reinterpret_cast<CNode*>(pos);
  // Takes old's current predecessor, so old->pPrev may only be redirected after that neighbour is
  // joined.
  CNode* node = NewNode(old->pPrev, old);
  if (!node) return nullptr;
  node->data = data;
  if (old->pPrev)
    old->pPrev->pNext = node;
  else
    m_pNodeHead = node;
  old->pPrev = node;
  return reinterpret_cast<MPOSITION>(node);
}

MPOSITION CMPtrList::InsertAfter(MPOSITION pos, void* data) {
  if (!pos) return AddTail(data);
  CNode* old = reinterpret_cast<CNode*>(pos);
  CNode* node = NewNode(old, old->pNext);
  if (!node) return nullptr;
  node->data = data;
  if (old->pNext)
    old->pNext->pPrev = node;
  else
    m_pNodeTail = node;
  old->pNext = node;
  return reinterpret_cast<MPOSITION>(node);
}

// The two ends are tested separately, so a sole node clears both head and tail. The position must
// belong to this list.
void CMPtrList::RemoveAt(MPOSITION pos) {
  CNode* node = reinterpret_cast<CNode*>(pos);
  if (!node) return;
  if (node == m_pNodeHead)
    m_pNodeHead = node->pNext;
  else
    node->pPrev->pNext = node->pNext;
  if (node == m_pNodeTail)
    m_pNodeTail = node->pPrev;
  else
    node->pNext->pPrev = node->pPrev;
  FreeNode(node);
}

// Walks from the head, so the cost grows with the index.
MPOSITION CMPtrList::FindIndex(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (index-- > 0) node = node->pNext;
  return reinterpret_cast<MPOSITION>(node);
}

// The search begins after startAfter, so passing the last hit back finds the next duplicate.
MPOSITION CMPtrList::Find(void* data, MPOSITION startAfter) const {
  CNode* node = startAfter ? reinterpret_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
  for (; node; node = node->pNext)
    if (node->data == data) return reinterpret_cast<MPOSITION>(node);
  return nullptr;
}

}  // namespace sde
