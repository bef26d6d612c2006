/*
 * CBlockMemPool_test.cpp — the display-block pool: chunks made on demand,
 * growth after a reset and the recount, frees it must ignore, and use from
 * several threads at once.
 */
#include "sde/CBlockMemPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using sde::CBlockMemPool;

/* Allocations of ~1 MB fill a 2 MB chunk with two. */
constexpr size_t kHalfChunk = 1000 * 1000;

TEST(CBlockMemPoolTest, ChunksGrowOnDemandAndAfterReset) {
  CBlockMemPool pool;
  EXPECT_EQ(pool.GetChunkCount(), 0);
  ASSERT_NE(pool.Alloc(kHalfChunk), nullptr);
  EXPECT_EQ(pool.GetChunkCount(), 1) << "the first allocation makes chunk 0";
  ASSERT_NE(pool.Alloc(kHalfChunk), nullptr);
  ASSERT_NE(pool.Alloc(kHalfChunk), nullptr);
  EXPECT_EQ(pool.GetChunkCount(), 2) << "chunk 0 full: chunk 1";
  ASSERT_NE(pool.Alloc(kHalfChunk), nullptr);
  EXPECT_EQ(pool.Alloc(kHalfChunk), nullptr) << "two active slots: no third chunk";
  EXPECT_EQ(pool.GetChunkCount(), 2);

  pool.Recount();
  EXPECT_EQ(pool.GetActiveCount(), 2) << "a recount without a reset changes nothing";

  pool.Reset();
  EXPECT_EQ(pool.GetActiveCount(), 5);
  for (int i = 0; i < 6; ++i) ASSERT_NE(pool.Alloc(kHalfChunk), nullptr) << i;
  EXPECT_EQ(pool.GetChunkCount(), 3);
  pool.Recount();
  EXPECT_EQ(pool.GetActiveCount(), 3);

  pool.ReleaseAll();
  EXPECT_EQ(pool.GetChunkCount(), 0);
}

TEST(CBlockMemPoolTest, IgnoresPointersOutsideItsChunks) {
  CBlockMemPool pool;
  unsigned char* p = static_cast<unsigned char*>(pool.Alloc(64));
  ASSERT_NE(p, nullptr);
  unsigned char outside[64];
  pool.Free(nullptr);
  pool.Free(outside + 16);
  // Just past the chunk's end: not in the chunk (the end is excluded).
  pool.Free(p - 16 + CBlockMemPool::kChunkSize);
  pool.Free(p);
  EXPECT_EQ(pool.Alloc(64), p);
}

TEST(CBlockMemPoolTest, ServesSeveralThreadsAtOnce) {
  CBlockMemPool pool;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool, &failures, t] {
      std::vector<unsigned char*> mine;
      for (int i = 0; i < 20000; ++i) {
        const size_t n = 1 + (i * 37 + t) % 300;
        unsigned char* p = static_cast<unsigned char*>(pool.Alloc(n));
        if (!p) continue;
        std::memset(p, t + 1, n);
        mine.push_back(p);
        if (mine.size() > 64) {
          for (unsigned char* q : mine)
            if (*q != t + 1) ++failures;
          for (unsigned char* q : mine) pool.Free(q);
          mine.clear();
        }
      }
      for (unsigned char* q : mine) pool.Free(q);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
