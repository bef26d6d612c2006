/*
 * CQueryMemPool_test.cpp — the road queries' work pool: default creation
 * by Reset, reuse after Reset, release and a refused buffer.
 */
#include "search/CQueryMemPool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sde {
namespace {

TEST(CQueryMemPool, ResetCreatesTheDefaultPoolAndFreesEverything) {
  CQueryMemPool pool;
  EXPECT_EQ(pool.Alloc(16), nullptr) << "no buffer yet";
  // Reset on a pool without a buffer creates the default one of 0x300000 bytes, 3 MiB; on a pool
  // that has one it only frees the blocks.
  ASSERT_TRUE(pool.Reset());
  EXPECT_EQ(pool.GetSize(), 0x300000u);
  ASSERT_EQ(pool.Lock(), 1);
  void* first = pool.Alloc(1000);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x5A, 1000);
  EXPECT_NE(pool.Alloc(1000), first);
  ASSERT_TRUE(pool.Reset());
  EXPECT_EQ(pool.Alloc(1000), first) << "a reset pool carves from its start again";
  EXPECT_EQ(pool.Unlock(), 1);

  // Create on a pool that already has a buffer replaces it, here with a smaller one.
  ASSERT_TRUE(pool.Create(4096));
  EXPECT_EQ(pool.GetSize(), 4096u);
  EXPECT_EQ(pool.Alloc(8192), nullptr) << "blocks come from the buffer only";
  pool.Release();
  EXPECT_EQ(pool.GetMemoryMng(), nullptr);
  EXPECT_EQ(pool.Alloc(16), nullptr);
}

TEST(CQueryMemPool, CreateFailsCleanlyWhenTheHeapRefuses) {
  // Gives the engine heap a fixed arena of 1 << 20 bytes, so the 8 MiB request below must be
  // refused. The inner block destroys the pool, with its 4096 bytes, before the heap is reset.
  ASSERT_EQ(EngineHeapInit(1 << 20, 6, ENGINE_HEAP_POOL), 1);
  {
    CQueryMemPool pool;
    EXPECT_FALSE(pool.Create(8u << 20));
    EXPECT_EQ(pool.GetMemoryMng(), nullptr);
    EXPECT_FALSE(pool.Reset()) << "the 3 MiB default does not fit a 1 MiB arena";
    EXPECT_TRUE(pool.Create(4096));
  }
  EngineHeapReset();
}

}  // namespace
}  // namespace sde
