/*
 * RutBlockCache_test.cpp — the road queries' block cache on hand-made
 * records: a cached block is a deep copy with each road's box, blocks are
 * dropped least recently used first beyond the capacity, a block without
 * network records does not answer for one with them, and a new data stamp
 * empties the cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "search/queries/CRutBlockCache.h"

namespace {

using sde::CGIS_FeaRut;
using sde::CRutBlockCache;
using sde::CRutCachedBlock;
using sde::ST_GEO_PTXY;

/* Loader-like records of `roads` roads, each a two-point line. */
struct Records {
  explicit Records(int roads) : fea(roads), pts(2 * roads), names(roads, std::vector<char>(4, 0)) {
    for (int i = 0; i < roads; ++i) {
      pts[2 * i] = {100 * i, 50};
      pts[2 * i + 1] = {100 * i + 30, 10};
      std::strcpy(names[i].data(), "L1");
      fea[i].Init(uint32_t(7 | i << 17), 2, &pts[2 * i], 40 * i, names[i].data());
    }
  }
  CRutBlockCache::Block Make() const { return CRutCachedBlock::Make(fea.data(), int(fea.size()), nullptr, nullptr, 0); }
  std::vector<CGIS_FeaRut> fea;
  std::vector<ST_GEO_PTXY> pts;
  std::vector<std::vector<char>> names;
};

CRutBlockCache::Stamp StampOf(unsigned generation) {
  CRutBlockCache::Stamp s;
  s.generation = generation;
  return s;
}

TEST(RutBlockCache, BlockIsADeepCopyWithRoadBoxes) {
  Records src(3);
  CRutBlockCache::Block b = src.Make();
  ASSERT_TRUE(b);
  src.pts[2] = {-1, -1};  // the loader's storage is reused after the copy
  std::strcpy(src.names[1].data(), "XX");
  ASSERT_EQ(b->roads.size(), 3u);
  EXPECT_FALSE(b->hasNet);
  const CGIS_FeaRut& r = b->roads[1];
  EXPECT_EQ(r.GetRutID(), uint32_t(7 | 1 << 17));
  EXPECT_EQ(r.GetNameOffset(), 40);
  EXPECT_STREQ(r.GetShortName(), "L1");
  ASSERT_EQ(r.GetPtNum(), 2);
  EXPECT_EQ(r.GetPtList()[0].x, 100);
  EXPECT_EQ(b->boxes[1].left, 100);
  EXPECT_EQ(b->boxes[1].right, 130);
  EXPECT_EQ(b->boxes[1].top, 50);
  EXPECT_EQ(b->boxes[1].bottom, 10);
  EXPECT_GT(b->bytes, 3 * sizeof(CGIS_FeaRut));
}

TEST(RutBlockCache, LeastRecentlyUsedGoFirstAndStampsEmpty) {
  Records src(20);
  const CRutBlockCache::Block block = src.Make();
  CRutBlockCache cache(2 * block->bytes);
  const CRutBlockCache::Stamp now = StampOf(1);
  cache.Put(now, 1, src.Make());
  cache.Put(now, 2, src.Make());
  EXPECT_TRUE(cache.Find(now, 1, false));  // 1 is now the more recent
  cache.Put(now, 3, src.Make());
  EXPECT_TRUE(cache.Find(now, 1, false));
  EXPECT_FALSE(cache.Find(now, 2, false));
  EXPECT_TRUE(cache.Find(now, 3, false));
  EXPECT_EQ(cache.GetBytes(), 2 * block->bytes);
  // Asked with network records, a geometry-only block is a miss.
  EXPECT_FALSE(cache.Find(now, 3, true));
  // The newest block stays even when it alone is beyond the capacity.
  cache.SetCapacity(1);
  EXPECT_EQ(cache.GetBlockCount(), 0u);
  cache.Put(now, 4, block);
  EXPECT_EQ(cache.Find(now, 4, false), block);
  // Another data generation empties the cache.
  EXPECT_FALSE(cache.Find(StampOf(2), 4, false));
  EXPECT_EQ(cache.GetBlockCount(), 0u);
  EXPECT_EQ(cache.GetBytes(), 0u);
}

}  // namespace
