/*
 * CMMapPtrToPtr_test.cpp — the hash map against std::map as a model, chain
 * order, iteration order and node reuse.
 */
#include "sde/CMMapPtrToPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace sde {
namespace {

void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Every (key, value) of the map in iteration order.
std::vector<std::pair<unsigned, void*>> Walk(const CMMapPtrToPtr& map) {
  std::vector<std::pair<unsigned, void*>> out;
  MPOSITION pos = map.GetStartPosition();
  while (pos) {
    unsigned key = 0;
    void* value = nullptr;
    map.GetNextAssoc(pos, key, value);
    out.emplace_back(key, value);
  }
  return out;
}

// Iteration order the map promises: by bucket, then by key.
std::vector<std::pair<unsigned, void*>> Expected(const std::map<unsigned, void*>& model, unsigned buckets) {
  std::multimap<std::pair<unsigned, unsigned>, void*> order;
  for (const auto& kv : model) order.emplace(std::make_pair((kv.first >> 4) % buckets, kv.first), kv.second);
  std::vector<std::pair<unsigned, void*>> out;
  for (const auto& e : order) out.emplace_back(e.first.second, e.second);
  return out;
}

TEST(CMMapPtrToPtr, AgreesWithAModelUnderRandomEdits) {
  CMMapPtrToPtr map;
  std::map<unsigned, void*> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 4000; ++step) {
    const unsigned key = rng() % 600;  // small range: many hits, removals and re-insertions
    switch (rng() % 3) {
      case 0:
      case 1:
        map[key] = P(step + 1);
        model[key] = P(step + 1);
        break;
      default:
        EXPECT_EQ(map.RemoveKey(key), model.erase(key) ? 1 : 0);
        break;
    }
    ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
  }
  EXPECT_EQ(Walk(map), Expected(model, 17));
  for (unsigned key = 0; key < 600; ++key) {
    void* v = nullptr;
    auto it = model.find(key);
    ASSERT_EQ(map.Lookup(key, v), it != model.end()) << key;
    if (it != model.end()) {
      EXPECT_EQ(v, it->second);
    }
  }
  // The check above can fail: a model with one value changed must differ.
  std::map<unsigned, void*> broken = model;
  broken.begin()->second = P(0xdead);
  EXPECT_NE(Walk(map), Expected(broken, 17));
}

TEST(CMMapPtrToPtr, ChainsStayInKeyOrder) {
  CMMapPtrToPtr map;
  for (unsigned key : {9u, 3u, 15u, 0u, 7u, 12u, 1u, 14u, 2u, 11u, 5u, 8u, 13u, 4u, 10u, 6u}) map[key] = P(key + 100);
  unsigned bucket = 99;
  CMMapPtrToPtr::CAssoc* a = map.GetAssocAt(0, bucket);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(bucket, 0u);  // keys 0..15 share bucket 0
  unsigned expect = 0;
  for (; a; a = a->pNext, ++expect) {
    EXPECT_EQ(a->key, expect);
    EXPECT_EQ(a->value, P(expect + 100));
  }
  EXPECT_EQ(expect, 16u);
}

TEST(CMMapPtrToPtr, OperatorIndexReturnsTheSameSlot) {
  CMMapPtrToPtr map;
  void*& slot = map[42];
  EXPECT_EQ(slot, nullptr);  // new values are zero
  slot = P(5);
  EXPECT_EQ(&map[42], &slot);
  EXPECT_EQ(map[42], P(5));
  EXPECT_EQ(map.GetCount(), 1);
}

TEST(CMMapPtrToPtr, IteratesBucketsInOrderThenEnds) {
  CMMapPtrToPtr map;
  // Bucket 9 (keys 144..159) filled first, then bucket 3 (48..63).
  map[150] = P(1);
  map[145] = P(2);
  map[60] = P(3);
  map[49] = P(4);
  const std::vector<std::pair<unsigned, void*>> want = {{49, P(4)}, {60, P(3)}, {145, P(2)}, {150, P(1)}};
  EXPECT_EQ(Walk(map), want);

  CMMapPtrToPtr empty;
  EXPECT_EQ(empty.GetStartPosition(), nullptr);
  MPOSITION pos = reinterpret_cast<MPOSITION>(~static_cast<uintptr_t>(0));
  unsigned key = 77;
  void* value = P(77);
  empty.GetNextAssoc(pos, key, value);  // a start on an empty map just ends
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(key, 77u);
}

TEST(CMMapPtrToPtr, ReusesNodesAndFreesEverythingWithTheLastKey) {
  CMMapPtrToPtr map;
  for (unsigned k = 0; k < 10; ++k) map[k * 16] = P(k);
  EXPECT_EQ(map.GetBlockCount(), 1);
  for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(map.RemoveKey(k * 16), 1);
  for (unsigned k = 100; k < 105; ++k) map[k] = P(k);
  EXPECT_EQ(map.GetBlockCount(), 1);  // removed nodes came back from the free list
  map[999] = P(1);
  EXPECT_EQ(map.GetBlockCount(), 2);

  EXPECT_EQ(map.RemoveKey(12345), 0);
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetBlockCount(), 0);
  EXPECT_EQ(map.RemoveKey(999), 0);  // no bucket array
  map[3] = P(3);
  EXPECT_EQ(map.GetHashTableSize(), 17u);  // the remembered bucket count
  EXPECT_EQ(map.RemoveKey(3), 1);          // the last key empties the map
  EXPECT_EQ(map.GetBlockCount(), 0);
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  map[4] = P(4);
  EXPECT_EQ(map[4], P(4));
}

TEST(CMMapPtrToPtr, InitHashTableKeepsHeldKeys) {
  CMMapPtrToPtr map;
  std::map<unsigned, void*> model;
  for (unsigned k = 0; k < 200; k += 3) model[k] = map[k] = P(k + 1);
  map.InitHashTable(5);
  EXPECT_EQ(map.GetHashTableSize(), 5u);
  EXPECT_EQ(Walk(map), Expected(model, 5));
  map.InitHashTable(0);         // ignored
  map.InitHashTable(31, false);  // would drop the keys: ignored
  EXPECT_EQ(map.GetHashTableSize(), 5u);
  EXPECT_EQ(map.GetCount(), static_cast<int>(model.size()));

  CMMapPtrToPtr fresh;
  fresh.InitHashTable(3, false);  // only the count is remembered
  fresh[100] = P(1);
  unsigned bucket = 0;
  ASSERT_NE(fresh.GetAssocAt(100, bucket), nullptr);
  EXPECT_EQ(bucket, (100u >> 4) % 3);
}

}  // namespace
}  // namespace sde
