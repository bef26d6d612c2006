/*
 * CMPtrList_test.cpp — the pointer list against a std::list model, node
 * blocks, copies, and CMPlex chains.
 */
#include "sde/CMPtrList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include "sde/CMPlex.h"
#include "sde/EngineHeap.h"

namespace {

using sde::CMPtrList;
using sde::MPOSITION;

// Tests a doubly linked pointer list that takes its nodes in blocks, and the CMPlex chain of raw
// blocks. P turns small integers into pointer values that are stored and compared but never
// dereferenced. Items reads a list in both directions, so a broken back link fails even when the
// forward order is right. The random test compares list and model after each operation; the later
// tests fix block counts, null positions, copying and refusal by the heap.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// GetNext and GetPrev return the item at pos and move pos on, leaving it null past the last node.
// The backward walk inserts at the front so that both vectors end up in list order.
std::vector<void*> Items(const CMPtrList& l) {
  std::vector<void*> out;
  for (MPOSITION pos = l.GetHeadPosition(); pos;) out.push_back(l.GetNext(pos));
  std::vector<void*> back;
  for (MPOSITION pos = l.GetTailPosition(); pos;) back.insert(back.begin(), l.GetPrev(pos));
  EXPECT_EQ(out, back) << "forward and backward links disagree";
  EXPECT_EQ(static_cast<int>(out.size()), l.GetCount());
  return out;
}

std::vector<void*> Items(const std::list<void*>& l) { return std::vector<void*>(l.begin(), l.end()); }

TEST(CMPtrList, RandomOperationsMatchTheModel) {
  std::mt19937 rng(42);
  // Three nodes a block makes the list take new blocks often during the run.
  CMPtrList list(3);
  std::list<void*> model;
  for (int i = 0; i < 5000; ++i) {
    // With just 50 values, duplicates are common and Find meets both hits and misses.
    const intptr_t value = static_cast<intptr_t>(rng() % 50);
    // For an empty model the index is 0 and at equals end(), which is still a valid place for
    // insert.
    const int index = model.empty() ? 0 : static_cast<int>(rng() % model.size());
    auto at = std::next(model.begin(), index);
    switch (rng() % 8) {
      case 0: list.AddHead(P(value)); model.push_front(P(value)); break;
      case 1: list.AddTail(P(value)); model.push_back(P(value)); break;
      case 2:
        list.InsertBefore(list.FindIndex(index), P(value));
        model.insert(at, P(value));
        break;
      case 3:
        // An empty model needs its own branch, because std::next(at) would step past end().
        if (model.empty()) {
          list.InsertAfter(nullptr, P(value));
          model.push_back(P(value));
        } else {
          list.InsertAfter(list.FindIndex(index), P(value));
          model.insert(std::next(at), P(value));
        }
        break;
      case 4:
        if (!model.empty()) {
          list.RemoveAt(list.FindIndex(index));
          model.erase(at);
        }
        break;
      case 5:
        if (!model.empty()) {
          EXPECT_EQ(list.RemoveHead(), model.front());
          model.pop_front();
        }
        break;
      case 6:
        if (!model.empty()) {
          EXPECT_EQ(list.RemoveTail(), model.back());
          model.pop_back();
        }
        break;
      case 7: {
        MPOSITION found = list.Find(P(value));
        auto it = std::find(model.begin(), model.end(), P(value));
        if (it == model.end()) {
          EXPECT_EQ(found, nullptr);
        } else {
          // Comparing positions, not values, proves that Find returns the first of several equal
          // items.
          EXPECT_EQ(found, list.FindIndex(static_cast<int>(std::distance(model.begin(), it))));
        }
        break;
      }
    }
    ASSERT_EQ(Items(list), Items(model)) << "after operation " << i;
    if (model.empty()) {
      ASSERT_EQ(list.GetBlockCount(), 0) << "blocks kept by an empty list";
    }
  }
}

TEST(CMPtrList, BlocksAreTakenAndReleasedWhole) {
  CMPtrList list;  // 10 nodes a block
  for (intptr_t i = 1; i <= 11; ++i) list.AddTail(P(i));
  // Eleven nodes at ten a block need a second block.
  EXPECT_EQ(list.GetBlockCount(), 2);
  for (int i = 0; i < 10; ++i) list.RemoveHead();
  // One node is left after ten removals, and both blocks are still held: blocks go back when the
  // list becomes empty, not one at a time.
  EXPECT_EQ(list.GetBlockCount(), 2);
  list.RemoveHead();
  EXPECT_EQ(list.GetBlockCount(), 0);
  EXPECT_TRUE(list.IsEmpty());
  list.SetSize(0);  // ignored
  list.SetSize(4);
  for (intptr_t i = 1; i <= 5; ++i) list.AddTail(P(i));
  // Five nodes at four a block need two blocks, which shows that the size 4 took effect.
  EXPECT_EQ(list.GetBlockCount(), 2);
}

TEST(CMPtrList, PositionsIndexesAndSearch) {
  CMPtrList list;
  // The returned position names this node and stays usable while other nodes are added around it.
  MPOSITION a = list.AddTail(P(1));
  list.AddTail(P(2));
  list.AddTail(P(1));
  list.InsertBefore(nullptr, P(9));  // null: at the head
  list.InsertAfter(nullptr, P(8));   // null: at the tail
  EXPECT_EQ(Items(list), (std::vector<void*>{P(9), P(1), P(2), P(1), P(8)}));

  EXPECT_EQ(list.FindIndex(-1), nullptr);
  EXPECT_EQ(list.FindIndex(list.GetCount()), nullptr);
  EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
  // The search starts after the given position.
  MPOSITION second = list.Find(P(1), a);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, a);
  // The second P(1) is the last one in the list, so a search starting after it finds nothing.
  EXPECT_EQ(list.Find(P(1), second), nullptr);
  EXPECT_EQ(list.Find(P(1)), a);

  list.SetAt(a, P(7));
  EXPECT_EQ(list.GetAt(a), P(7));
  // GetHead gives a reference, so assigning to it replaces the stored item.
  list.GetHead() = P(6);
  EXPECT_EQ(list.GetHead(), P(6));
  EXPECT_EQ(list.GetTail(), P(8));
}

TEST(CMPtrList, AddingAnotherListKeepsItsOrder) {
  CMPtrList abc, x;
  abc.AddTail(P(1));
  abc.AddTail(P(2));
  abc.AddTail(P(3));
  x.AddTail(P(24));
  // The added items go in front as a group and keep their order; adding them one by one at the
  // head would give 3, 2, 1.
  x.AddHead(&abc);
  EXPECT_EQ(Items(x), (std::vector<void*>{P(1), P(2), P(3), P(24)}));
  x.AddTail(&abc);
  EXPECT_EQ(Items(x), (std::vector<void*>{P(1), P(2), P(3), P(24), P(1), P(2), P(3)}));
  EXPECT_EQ(Items(abc), (std::vector<void*>{P(1), P(2), P(3)}));
  abc.AddTail(&abc);  // doubling itself stops at its original end
  EXPECT_EQ(Items(abc), (std::vector<void*>{P(1), P(2), P(3), P(1), P(2), P(3)}));
  abc.AddHead(&abc);
  // Six items added to themselves make twelve.
  EXPECT_EQ(abc.GetCount(), 12);
}

TEST(CMPtrList, CopiesNeverShareNodes) {
  CMPtrList original(4);
  for (intptr_t i = 1; i <= 6; ++i) original.AddTail(P(i));
  CMPtrList copy(original);
  EXPECT_EQ(Items(copy), Items(original));
  EXPECT_NE(copy.GetHeadPosition(), original.GetHeadPosition());
  // Clearing and refilling the copy must not reach the nodes of the original.
  copy.RemoveAll();
  copy.AddTail(P(99));
  EXPECT_EQ(original.GetCount(), 6);
  CMPtrList assigned;
  assigned = original;
  original.RemoveHead();
  EXPECT_EQ(assigned.GetCount(), 6);
  // Self-assignment must not clear the list before reading from it.
  assigned = assigned;
  EXPECT_EQ(assigned.GetCount(), 6);
  // Each list frees its own blocks when destroyed: ASan reports a double free otherwise.
}

TEST(CMPtrList, OutOfMemoryLeavesTheListUnchanged) {
  // A tiny arena: the list gets a few blocks, then the heap refuses.
  ASSERT_EQ(EngineHeapInit(4096, 6, ENGINE_HEAP_POOL), 1);
  CMPtrList list(100);  // 16 + 2400 bytes a block: one block fits
  int added = 0;
  while (list.AddTail(P(added + 1))) ++added;
  // The first block supplies 100 nodes; the next AddTail needs a second block, gets none and
  // returns null, which ends the loop.
  EXPECT_EQ(added, 100);
  EXPECT_EQ(list.GetCount(), 100);
  // A refused insert returns null and changes no links, so the head is still the first item added.
  EXPECT_EQ(list.AddHead(P(0)), nullptr);
  EXPECT_EQ(list.InsertBefore(list.GetHeadPosition(), P(0)), nullptr);
  EXPECT_EQ(list.GetHead(), P(1));
  // The block goes back before the heap is reset, since the list's destructor runs only after
  // EngineHeapReset.
  list.RemoveAll();
  EngineHeapReset();
}

TEST(CMPlex, ChainsAreFreedWhole) {
  // The chain head starts null; Create puts each new block in front and updates it.
  sde::CMPlex* head = nullptr;
  sde::CMPlex* first = sde::CMPlex::Create(head, 4, 24);
  sde::CMPlex* second = sde::CMPlex::Create(head, 4, 24);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(head, second);
  EXPECT_EQ(second->pNext, first);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second->data()) % 16, 0u);
  // Writing the full 4 * 24 bytes lets ASan catch a block that is too small.
  std::memset(second->data(), 0xAB, 4 * 24);
  EXPECT_EQ(sde::CMPlex::Create(head, SIZE_MAX / 2, 24), nullptr) << "size overflow";
  // The failed Create must leave the chain head as it was.
  EXPECT_EQ(head, second);
  head->FreeDataChain();  // ASan reports a leak of either block otherwise
}

}  // namespace
