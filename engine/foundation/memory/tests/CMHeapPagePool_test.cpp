/*
 * CMHeapPagePool_test.cpp — pages per size class, page return and the large
 * path of the mode-2 pool.
 */
#include "foundation/memory/CMHeapPagePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "HeapModel.h"
#include "sde/EngineHeap.h"

namespace {

constexpr size_t kArena = 512 * 1024;
constexpr size_t kPage = CMHeapPagePool::kPageSize;

// Each test runs once per parameter value. The value goes to the pool's constructor, and every
// test starts on a new pool, so page positions and full-arena checks count from an empty arena.
class CMHeapPagePoolTest : public ::testing::TestWithParam<int> {
 protected:
  CMHeapPagePoolTest() : pool_(GetParam()) {}
  // Init runs here because a fatal assertion needs a function returning void, which a constructor
  // is not.
  void SetUp() override { ASSERT_EQ(pool_.Init(kArena), 1); }

  std::vector<void*> Fill(size_t size, size_t count) {
    std::vector<void*> v;
    for (size_t i = 0; i < count; ++i) v.push_back(pool_.Alloc(size));
    return v;
  }
  void FreeAll(const std::vector<void*>& v) {
    for (void* p : v) pool_.Free(p);
  }

  CMHeapPagePool pool_;
};

TEST_P(CMHeapPagePoolTest, SlotsFillAPageInAddressOrder) {
  // Requests of 40 bytes round up to 48. The 48-byte spacing checked below leaves no room for a
  // header per slot.
  const size_t slots = 4080 / 48;  // 85 slots of 48 bytes
  auto v = Fill(40, slots);
  for (size_t i = 0; i < slots; ++i) {
    ASSERT_EQ(reinterpret_cast<uintptr_t>(v[i]) % 16, 0u);
    if (i) {
      EXPECT_EQ(static_cast<char*>(v[i]) - static_cast<char*>(v[i - 1]), 48);
    }
  }
  EXPECT_EQ(pool_.GetPageBytes(), kPage);
  // Free count: page header, the idle tail of 4080 mod 48, and the slots.
  EXPECT_EQ(kArena - pool_.GetFreeSize(), 16 + 4080 % 48 + slots * 48);
  // 33 also rounds to 48, but all 85 slots are live, so this one allocation opens a second page.
  void* next = pool_.Alloc(33);
  EXPECT_EQ(pool_.GetPageBytes(), 2 * kPage);
  v.push_back(next);
  FreeAll(v);
  EXPECT_EQ(pool_.GetPageBytes(), 0u);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

TEST_P(CMHeapPagePoolTest, EmptyPagesReturnToTheCursor) {
  auto a = Fill(16, 1);  // page 0
  auto b = Fill(32, 1);  // page 1
  auto c = Fill(48, 1);  // page 2
  EXPECT_EQ(pool_.GetPageBytes(), 3 * kPage);
  FreeAll(a);
  FreeAll(b);
  EXPECT_EQ(pool_.GetPageBytes(), 3 * kPage) << "pages below a used one wait on the free-page list";
  // A new class takes the lowest free page.
  auto d = Fill(64, 1);
  // The first slot has the same offset in a page whatever its class, so equal addresses show that
  // page 0 changed from 16-byte to 64-byte slots.
  EXPECT_EQ(d[0], a[0]);
  FreeAll(d);
  FreeAll(c);
  EXPECT_EQ(pool_.GetPageBytes(), 0u) << "the last page takes the free pages below it along";
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

TEST_P(CMHeapPagePoolTest, LargeBlocksSplitOnlyWithARealRemainder) {
  void* l1 = pool_.Alloc(2000);  // 2000 bytes -> 2000 payload (multiple of 16)
  void* guard = pool_.Alloc(300);
  pool_.Free(l1);
  const size_t before = pool_.GetFreeSize();
  // 2000 - (1792 + 16) = 192 would remain: too little, the block goes whole.
  void* whole = pool_.Alloc(1792);
  EXPECT_EQ(whole, l1);
  // The charge is the full 2000-byte payload plus its 16-byte header, not the 1792 requested.
  EXPECT_EQ(before - pool_.GetFreeSize(), 2016u);
  pool_.Free(whole);
  // 2000 - (1000 + 16) = 984 remain: split, the new block cut from the end.
  void* piece = pool_.Alloc(1000);
  // 1000 rounds up to 1008, so the piece starts at offset 992 of the old payload, with its header
  // at 976.
  EXPECT_EQ(static_cast<char*>(piece) + 1008, static_cast<char*>(l1) + 2000);
  pool_.Free(piece);
  pool_.Free(guard);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

TEST_P(CMHeapPagePoolTest, ModelExhaustionAndBadFrees) {
  heapmodel::Exercise([this](size_t n) { return pool_.Alloc(n); }, [this](void* p) { pool_.Free(p); }, 5, 30000);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
  EXPECT_EQ(pool_.GetPageBytes(), 0u);

  std::vector<void*> blocks;
  while (void* p = pool_.Alloc(200)) blocks.push_back(p);
  // 200 rounds to 208, and 19 such slots take 3952 of a page's 4080 bytes; the other 128 stay
  // idle.
  EXPECT_EQ(blocks.size(), (kArena / kPage) * (4080 / 208));
  // The count is shared by the whole process, so only its change is compared.
  const unsigned before = EngineHeapBadFreeCount();
  // The rejected free must leave blocks[0] live, since FreeAll releases it afterwards and the
  // arena must end up entirely free.
  pool_.Free(static_cast<char*>(blocks[0]) + 16);  // not a slot boundary
  EXPECT_EQ(EngineHeapBadFreeCount(), before + 1);
  FreeAll(blocks);
  EXPECT_EQ(pool_.GetFreeSize(), kArena);
}

INSTANTIATE_TEST_SUITE_P(Arena, CMHeapPagePoolTest, ::testing::Values(6, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param > 5 ? std::string("SystemHeap") : std::string("Mapping");
                         });

}  // namespace
