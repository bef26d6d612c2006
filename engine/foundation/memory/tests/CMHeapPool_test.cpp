/*
 * CMHeapPool_test.cpp — size classes, the large path and accounting of the
 * mode-1 pool.
 */
#include "foundation/memory/CMHeapPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HeapModel.h"
#include "sde/EngineHeap.h"

namespace {

constexpr size_t kArena = 256 * 1024;

class CMHeapPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pool_.Init(kArena), 1); }
  CMHeapPool pool_;
};

TEST_F(CMHeapPoolTest, RequestsAreRoundedToTheirClass) {
  struct {
    size_t request;
    size_t charged;  // payload + 16-byte header
  } cases[] = {{0, 32}, {1, 32}, {16, 32}, {17, 48}, {256, 272}, {257, 288}, {4000, 4016}};
  for (const auto& c : cases) {
    const size_t before = pool_.GetFreeSize();
    void* p = pool_.Alloc(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(before - pool_.GetFreeSize(), c.charged) << c.request;
    pool_.Free(p);
    EXPECT_EQ(pool_.GetFreeSize(), before) << c.request;
  }
  EXPECT_EQ(pool_.GetTotalSize(), kArena);
}

TEST_F(CMHeapPoolTest, SmallBlocksAreRecycledPerClass) {
  void* a = pool_.Alloc(40);
  pool_.Free(a);
  EXPECT_EQ(pool_.Alloc(48), a) << "same class reuses the freed block";
  void* b = pool_.Alloc(64);
  EXPECT_NE(b, a);
  pool_.Free(a);
  pool_.Free(b);
}

TEST_F(CMHeapPoolTest, LargeBlockAtTheCursorIsCarvedAgainInPlace) {
  void* a = pool_.Alloc(1000);
  void* b = pool_.Alloc(1000);
  pool_.Free(b);  // b lies at the high cursor: the cursor moves back over it
  EXPECT_EQ(pool_.Alloc(1000), b);
  pool_.Free(b);
  pool_.Free(a);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

TEST_F(CMHeapPoolTest, FreedNeighboursMergeIntoOneBlock) {
  void* x1 = pool_.Alloc(512);
  void* x2 = pool_.Alloc(512);
  void* x3 = pool_.Alloc(512);
  void* x4 = pool_.Alloc(512);  // keeps x3 away from the cursor
  pool_.Free(x2);
  pool_.Free(x3);  // x3 lies just below x2: one free block of 512 + 16 + 512
  EXPECT_EQ(pool_.Alloc(1040), x3);
  pool_.Free(x3);
  // Largest block split from its end for a smaller request.
  void* piece = pool_.Alloc(300);
  EXPECT_EQ(static_cast<char*>(piece) + 304, static_cast<char*>(x2) + 512);
  pool_.Free(piece);
  pool_.Free(x1);
  pool_.Free(x4);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

TEST_F(CMHeapPoolTest, ExhaustionThenModel) {
  std::vector<void*> blocks;
  while (void* p = pool_.Alloc(3000)) blocks.push_back(p);
  EXPECT_EQ(pool_.Alloc(3000), nullptr);
  EXPECT_EQ(blocks.size(), kArena / 3024);
  for (void* p : blocks) pool_.Free(p);
  heapmodel::Exercise([this](size_t n) { return pool_.Alloc(n); }, [this](void* p) { pool_.Free(p); }, 3, 30000);
  EXPECT_EQ(pool_.GetFreeSize(), kArena) << "every byte comes back";
}

TEST_F(CMHeapPoolTest, ForeignAndBadPointers) {
  pool_.Free(std::malloc(32));  // below or above the arena: the system free
  const unsigned before = EngineHeapBadFreeCount();
  void* a = pool_.Alloc(32);
  void* big = pool_.Alloc(600);
  const size_t free = pool_.GetFreeSize();
  pool_.Free(a);
  pool_.Free(a);
  pool_.Free(big);
  pool_.Free(big);
  // Between the cursors nothing has been handed out.
  pool_.Free(static_cast<char*>(a) + 64 * 1024);
  EXPECT_EQ(EngineHeapBadFreeCount(), before + 3);
  EXPECT_EQ(pool_.GetFreeSize(), free + 48 + 624);
}

TEST(CMHeapPool, ResetTakesANewArena) {
  CMHeapPool pool;
  EXPECT_EQ(pool.Alloc(10), nullptr) << "no arena yet";
  ASSERT_EQ(pool.Init(4096), 1);
  ASSERT_NE(pool.AllocEx(10, 0), nullptr);
  ASSERT_EQ(pool.Reset(8192), 1);
  EXPECT_EQ(pool.GetTotalSize(), 8192u);
  EXPECT_EQ(pool.GetFreeSize(), 8192u);
  EXPECT_EQ(pool.Init(0), 0);
  EXPECT_EQ(pool.GetTotalSize(), 0u);
}

}  // namespace
