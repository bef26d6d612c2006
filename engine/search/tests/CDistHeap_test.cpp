/*
 * CDistHeap_test.cpp — the nearest-first heap against std::priority_queue
 * (key order, equal keys), its capacity rule and the unordered fill.
 */
#include "search/CDistHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace sde {
namespace {

// Turns a small number into a pointer used only as a tag; it is compared and never dereferenced.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(CDistHeap, PopsSmallestFirstWithNegativeAndEqualKeys) {
  CDistHeap heap;
  ASSERT_TRUE(heap.Reserve(4));
  const int64_t keys[] = {7, -1, 7, 3};
  // The tags are 1 to 4 in insertion order, so key -1 carries 2 and key 3 carries 4. The order of
  // the two equal 7s is left open, and their tags are not checked.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(heap.Insert(keys[i], P(i + 1)));
  EXPECT_FALSE(heap.Insert(0, P(9))) << "room for exactly the reserved four";
  std::vector<int64_t> popped;
  std::vector<uintptr_t> data;
  while (heap.Size()) {
    popped.push_back(heap.TopKey());
    data.push_back(reinterpret_cast<uintptr_t>(heap.PopMin()));
  }
  EXPECT_EQ(popped, (std::vector<int64_t>{-1, 3, 7, 7}));
  EXPECT_EQ(data[0], 2u);
  EXPECT_EQ(data[1], 4u);
  EXPECT_EQ(heap.PopMin(), nullptr) << "empty";
}

// Keys that differ only in the high or the low word compare as signed 64-bit numbers.
TEST(CDistHeap, AgreesWithPriorityQueueForBothFills) {
  // Insert keeps the heap ordered at every step, while Push only appends and needs MakeHeap before
  // the first pop.
  for (bool unordered : {false, true}) {
    // Fixed seeds make a failing run repeatable.
    std::mt19937_64 rng(unordered ? 5 : 6);
    CDistHeap heap;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> model;
    // Equal keys may leave the heap in any order, so a popped tag is looked up among all the tags
    // pushed with that key.
    std::multimap<int64_t, uintptr_t> dataOf;
    int pushed = 0;
    for (int round = 0; round < 3; ++round) {
      // Reserve makes room for 400 more entries on top of those held. Each round leaves 250
      // behind, so the heap holds 650 entries after the second fill and 900 after the third.
      ASSERT_TRUE(heap.Reserve(400));
      for (int i = 0; i < 400; ++i) {
        int64_t key;
        switch (rng() % 4) {
          case 0: key = static_cast<int64_t>(rng() % 16);  // many equal keys
            break;
          case 1: key = -static_cast<int64_t>(rng() % 16);
            break;
          // The high word is only 0 to 2, so many keys differ in the low word alone. A low word
          // with its top bit set must still count as large, not negative.
          case 2: key = static_cast<int64_t>(rng() % 3) << 32 | (rng() & 0xFFFFFFFFu);
            break;
          default: key = static_cast<int64_t>(rng());
        }
        const uintptr_t d = static_cast<uintptr_t>(++pushed);
        ASSERT_TRUE(unordered ? heap.Push(key, P(d)) : heap.Insert(key, P(d)));
        model.push(key);
        dataOf.emplace(key, d);
      }
      // Pushed entries are in no order until this call, so TopKey would not yet be the minimum.
      if (unordered) heap.MakeHeap();
      // Pop part of it between rounds, so later rounds grow a used heap.
      for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(heap.TopKey(), model.top());
        const uintptr_t d = reinterpret_cast<uintptr_t>(heap.PopMin());
        auto range = dataOf.equal_range(model.top());
        auto hit = range.first;
        while (hit != range.second && hit->second != d) ++hit;
        ASSERT_NE(hit, range.second) << "data travels with its key";
        dataOf.erase(hit);
        model.pop();
      }
    }
    ASSERT_EQ(heap.Size(), model.size());
    while (!model.empty()) {
      ASSERT_EQ(heap.TopKey(), model.top());
      heap.PopMin();
      model.pop();
    }
    EXPECT_EQ(heap.Size(), 0u);
  }
}

TEST(CDistHeap, ReserveAndDestroy) {
  CDistHeap heap;
  EXPECT_FALSE(heap.Push(1, P(1))) << "no capacity before a reserve";
  ASSERT_TRUE(heap.Reserve(2));
  EXPECT_EQ(heap.GetCapacity(), 3u) << "slot 0 is not used";
  ASSERT_TRUE(heap.Insert(5, P(5)));
  // One entry is held, so room for one more needs 1 + 1 + the unused slot = 3, which is there.
  // Room for two needs 4 and makes the heap grow.
  ASSERT_TRUE(heap.Reserve(1));
  EXPECT_EQ(heap.GetCapacity(), 3u) << "enough room already";
  ASSERT_TRUE(heap.Reserve(2));
  EXPECT_EQ(heap.GetCapacity(), 4u);
  ASSERT_TRUE(heap.Insert(2, P(2)));
  EXPECT_EQ(heap.PopMin(), P(2));
  // The entry with key 5 is still inside; Destroy drops it together with the storage.
  heap.Destroy();
  EXPECT_EQ(heap.Size(), 0u);
  EXPECT_EQ(heap.GetCapacity(), 0u);
  EXPECT_EQ(heap.PopMin(), nullptr);
}

}  // namespace
}  // namespace sde
