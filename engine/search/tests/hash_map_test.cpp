/*
 * hash_map_test.cpp — the search's hash map: bucket and chain order for
 * every key kind against std::map, insert's flag, text values, the
 * whole-map operations on result objects and a failed insertion.
 */
#include "search/hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sde/CMString.h"

namespace sde {
namespace {

// Every (key, value) of a map in iteration order.
template <class K, class V>
std::vector<std::pair<K, V>> Walk(const hash_map<K, V>& map) {
  std::vector<std::pair<K, V>> out;
  MPOSITION pos = map.GetStartPosition();
  while (pos) {
    K key{};
    V value{};
    map.GetNextAssoc(pos, key, value);
    out.emplace_back(key, value);
  }
  return out;
}

// The order the map promises: bucket by bucket, ascending within a chain.
template <class K, class V>
std::vector<std::pair<K, V>> Expected(const std::map<K, V>& model) {
  std::vector<std::tuple<unsigned long, K, V>> order;
  for (const auto& kv : model) order.emplace_back((static_cast<unsigned long>(kv.first) >> 4) % 17, kv.first, kv.second);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<std::pair<K, V>> out;
  for (const auto& e : order) out.emplace_back(std::get<1>(e), std::get<2>(e));
  return out;
}

template <class K>
void CheckAgainstModel(unsigned keyRange, unsigned seed) {
  hash_map<K, unsigned> map;
  std::map<K, unsigned> model;
  std::mt19937 rng(seed);
  for (int step = 0; step < 3000; ++step) {
    const K key = static_cast<K>(rng() % keyRange);
    switch (rng() % 4) {
      case 0:
        map[key] = step;
        model[key] = step;
        break;
      case 1: {
        auto r = map.insert(key, step);
        bool added = model.emplace(key, step).second;
        ASSERT_EQ(r.bInserted, added);
        ASSERT_NE(r.pAssoc, nullptr);
        EXPECT_EQ(r.pAssoc->value, model[key]) << "insert never overwrites";
        EXPECT_EQ(r.pMap, &map);
        break;
      }
      case 2:
        EXPECT_EQ(map.RemoveKey(key), model.erase(key) ? 1 : 0);
        break;
      default: {
        unsigned bucket = 99;
        auto* a = map.GetAssocAt(key, bucket);
        EXPECT_EQ(bucket, (static_cast<unsigned>(key) >> 4) % 17);
        EXPECT_EQ(a != nullptr, model.count(key) == 1);
      }
    }
    ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
  }
  EXPECT_EQ(Walk(map), Expected(model));
}

TEST(SearchHashMap, AgreesWithStdMapForEveryKeyWidth) {
  CheckAgainstModel<unsigned char>(256, 1);
  CheckAgainstModel<unsigned short>(4000, 2);
  CheckAgainstModel<unsigned>(0xFFFFFFFFu, 3);  // sparse keys: mostly insertions
  CheckAgainstModel<unsigned>(900, 4);
}

TEST(SearchHashMap, KeysOfOneBucketChainInAscendingOrder) {
  hash_map<unsigned, int> map;
  map[0x120] = 2;  // (0x120 >> 4) = 18, 18 mod 17 = 1
  map[0x10] = 1;   // bucket 1 as well
  map[0x5] = 0;    // bucket 0
  unsigned bucket = 0;
  auto* a = map.GetAssocAt(0x10, bucket);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(bucket, 1u);
  ASSERT_NE(a->pNext, nullptr);
  EXPECT_EQ(a->pNext->key, 0x120u);
  EXPECT_EQ(a->pNext->nHashValue, 1u);
  const std::vector<std::pair<unsigned, int>> want = {{0x5, 0}, {0x10, 1}, {0x120, 2}};
  EXPECT_EQ(Walk(map), want);
  // Ten entries a block: the eleventh key takes a second block.
  for (unsigned k = 0; k < 8; ++k) map[1000 + k] = 0;
  EXPECT_EQ(map.GetBlockCount(), 2);
}

TEST(SearchHashMap, TextKeysAndTextValues) {
  hash_map<CMString, CMString> map;
  // "ab" and "ab…" share their first two units and so their bucket; the
  // chain orders them by text.
  map[CMString(L"abz")] = L"3";
  map[CMString(L"ab")] = L"1";
  map[CMString(L"aby")] = L"2";
  map[CMString(L"q")] = L"4";
  EXPECT_TRUE(map[CMString(L"new")].IsEmpty()) << "absent keys get an empty text";
  unsigned bucket = 0;
  auto* a = map.GetAssocAt(CMString(L"ab"), bucket);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(bucket, static_cast<unsigned>(((L'a' * 65536ul + L'b') >> 4) % 17));
  std::vector<std::wstring> chain;
  for (; a; a = a->pNext) chain.push_back(static_cast<const wchar_t*>(a->key));
  EXPECT_EQ(chain, (std::vector<std::wstring>{L"ab", L"aby", L"abz"}));

  CMString v;
  ASSERT_TRUE(map.Lookup(CMString(L"aby"), v));
  EXPECT_EQ(v.Compare(L"2"), 0);
  EXPECT_FALSE(map.insert(CMString(L"abz"), CMString(L"x")).bInserted);
  EXPECT_EQ(map.RemoveKey(CMString(L"ab")), 1);
  EXPECT_EQ(map.GetCount(), 4);
  // Clear and RemoveAll destroy every key and value: a leak shows under ASan.
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetBlockCount(), 1) << "Clear keeps the blocks";
  map[CMString(L"again")] = L"5";
  EXPECT_EQ(map.GetCount(), 1);
}

struct Result {
  explicit Result(int* deaths) : m_pDeaths(deaths) {}
  virtual ~Result() { ++*m_pDeaths; }
  int* m_pDeaths;
};
struct NamedResult : Result {
  using Result::Result;
  ~NamedResult() override { ++*m_pDeaths; }
};

TEST(SearchHashMap, ResultMapsCollectAndDeleteTheirValues) {
  int deaths = 0;
  hash_map<unsigned, Result*> map;
  std::vector<Result*> made;
  for (unsigned k : {40u, 7u, 300u, 41u}) {
    Result* r = (k % 2) ? new NamedResult(&deaths) : new Result(&deaths);
    made.push_back(r);
    map[k] = r;
  }
  vector<Result*> values;
  ASSERT_TRUE(CollectValues(map, values));
  ASSERT_EQ(values.size(), 4u);
  // Iteration order: bucket 0 (7), bucket 1 (300: 18 mod 17), bucket 2 (40, 41).
  EXPECT_EQ(values[0], made[1]);
  EXPECT_EQ(values[1], made[2]);
  EXPECT_EQ(values[2], made[0]);
  EXPECT_EQ(values[3], made[3]);
  DeleteValuesAndRemoveAll(map);
  EXPECT_EQ(deaths, 2 + 2 * 2) << "every value through its virtual destructor";
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetBlockCount(), 0);
}

TEST(SearchHashMap, InsertionWithoutMemoryLeavesTheMapUnchanged) {
  // A tiny arena: the bucket table and one block fit, then the heap refuses.
  ASSERT_EQ(EngineHeapInit(4096, 6, ENGINE_HEAP_POOL), 1);
  {
    hash_map<unsigned, unsigned> map;
    int added = 0;
    for (unsigned k = 0; k < 1000; ++k) {
      auto r = map.insert(k, k + 1);
      if (!r.bInserted) {
        EXPECT_EQ(r.pAssoc, nullptr);
        break;
      }
      ++added;
    }
    ASSERT_GT(added, 0);
    ASSERT_LT(added, 1000);
    EXPECT_EQ(map.GetCount(), added);
    unsigned& scratch = map[5000];
    EXPECT_EQ(scratch, 0u);
    EXPECT_EQ(map.GetCount(), added) << "operator[] reports the failure by the count";
    unsigned v = 0;
    EXPECT_FALSE(map.Lookup(5000, v));
    for (unsigned k = 0; k < static_cast<unsigned>(added); ++k) {
      ASSERT_TRUE(map.Lookup(k, v));
      EXPECT_EQ(v, k + 1);
    }
  }
  EngineHeapReset();
}

}  // namespace
}  // namespace sde
