/*
 * CMHeapSpace_test.cpp — the capped memory space of engine heap mode 3.
 */
#include "foundation/memory/CMHeapSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "HeapModel.h"
#include "sde/EngineHeap.h"

namespace {

// Drives one capped heap space directly, without the engine's entry points, so chunk placement and
// footprint can be predicted. Each test creates its own space with a starting size, a limit and a
// granularity, fills it, frees in a chosen order, and then compares addresses, footprint or bytes
// in use. The expected numbers rest on a chunk being the request plus 16 bytes, rounded up to a
// multiple of 16.
constexpr size_t kMiB = 1 << 20;

TEST(CMHeapSpace, OwnershipIsTheReservedRange) {
  CMHeapSpace space;
  ASSERT_TRUE(space.Create(2 * kMiB, 8 * kMiB, kMiB, kMiB));
  EXPECT_EQ(space.FootprintLimit(), 8 * kMiB);
  EXPECT_EQ(space.Footprint(), 2 * kMiB);
  void* p = space.Alloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(space.Owns(p));
  int local = 0;
  EXPECT_FALSE(space.Owns(&local));
  EXPECT_FALSE(space.Owns(static_cast<char*>(p) - 16)) << "the range start itself is not a block";
  space.Free(p);
  EXPECT_EQ(space.InUseBytes(), 0u);
}

TEST(CMHeapSpace, GrowsToTheCapThenRefusesAndTrimsAfterwards) {
  CMHeapSpace space;
  ASSERT_TRUE(space.Create(2 * kMiB, 5 * kMiB + 1, kMiB, kMiB));
  EXPECT_EQ(space.FootprintLimit(), 6 * kMiB) << "limit rounded up to the granularity";
  std::vector<void*> blocks;
  while (void* p = space.Alloc(64 * 1024)) blocks.push_back(p);
  EXPECT_EQ(space.Footprint(), 6 * kMiB);
  // Each chunk takes 65536 + 16 = 65552 bytes, so 95 fit in 6 MiB. About 64000 bytes stay over,
  // too few for another block but enough for the 16-byte request below.
  EXPECT_EQ(blocks.size(), 6 * kMiB / (64 * 1024 + 16));
  EXPECT_EQ(space.Alloc(64 * 1024), nullptr);
  void* small = space.Alloc(16);
  EXPECT_NE(small, nullptr) << "a small request still fits the rest";
  space.Free(small);
  for (void* p : blocks) space.Free(p);
  EXPECT_LE(space.Footprint(), 2 * kMiB) << "free top memory beyond the trim threshold is released";
  void* again = space.Alloc(5 * kMiB);
  EXPECT_NE(again, nullptr) << "released memory can be committed again";
  space.Free(again);
}

TEST(CMHeapSpace, FreedNeighboursCoalesce) {
  CMHeapSpace space;
  ASSERT_TRUE(space.Create(2 * kMiB, 2 * kMiB, kMiB, kMiB));
  void* a = space.Alloc(300);   // chunk of 320
  void* b = space.Alloc(2000);  // chunk of 2016
  void* c = space.Alloc(300);
  // Stays allocated behind c, so the joined chunk ends there instead of running on into the free
  // memory that follows.
  void* guard = space.Alloc(300);
  space.Free(a);
  space.Free(c);
  space.Free(b);  // joins a and c: one chunk of 320 + 2016 + 320
  void* joined = space.Alloc(320 + 2016 + 320 - 16);
  EXPECT_EQ(joined, a);
  // A smaller request splits a free chunk and leaves the rest usable.
  space.Free(joined);
  // Takes 320 of the joined 2656 bytes. The remaining 2336 start where b used to be, and the
  // 2000-byte request needs 2016 of them.
  void* part = space.Alloc(300);
  EXPECT_EQ(part, a);
  void* rest = space.Alloc(2000);
  EXPECT_EQ(rest, b);
  space.Free(part);
  space.Free(rest);
  space.Free(guard);
  EXPECT_EQ(space.InUseBytes(), 0u);
}

TEST(CMHeapSpace, SmallChunksAreRecycledAndMergedUnderPressure) {
  CMHeapSpace space;
  ASSERT_TRUE(space.Create(kMiB, kMiB, kMiB, kMiB));
  void* a = space.Alloc(40);
  space.Free(a);
  // Requests of 40 and 48 bytes both need a 64-byte chunk, which is why the same address comes
  // back.
  EXPECT_EQ(space.Alloc(48), a) << "a freed small chunk serves the next request of its size";
  space.Free(a);
  // Fill the whole space with small blocks, free them, then ask for one
  // block of nearly the whole space: the waiting small chunks must merge.
  std::vector<void*> blocks;
  while (void* p = space.Alloc(100)) blocks.push_back(p);
  // A 100-byte request takes a 128-byte chunk, so 1 MiB holds at most 8192 of them.
  EXPECT_GT(blocks.size(), 7000u);
  for (void* p : blocks) space.Free(p);
  void* big = space.Alloc(kMiB - 4096);
  EXPECT_NE(big, nullptr);
  space.Free(big);
  EXPECT_EQ(space.InUseBytes(), 0u);
}

TEST(CMHeapSpace, ModelAndBadFrees) {
  CMHeapSpace space;
  ASSERT_TRUE(space.Create(2 * kMiB, 16 * kMiB, kMiB, kMiB));
  heapmodel::Exercise([&](size_t n) { return space.Alloc(n); }, [&](void* p) { space.Free(p); }, 11, 40000);
  EXPECT_EQ(space.InUseBytes(), 0u);

  // Only the difference is compared, since earlier bad frees may already have been counted.
  const unsigned before = EngineHeapBadFreeCount();
  void* p = space.Alloc(48);
  void* q = space.Alloc(48);
  space.Free(p);
  space.Free(p);                              // double free
  space.Free(static_cast<char*>(q) + 8);      // not aligned to a block
  space.Free(static_cast<char*>(q) + 4 * kMiB);  // beyond the carved chunks
  EXPECT_EQ(EngineHeapBadFreeCount(), before + 3);
  // q is still a live block: the two bad frees derived from its address must not have released it.
  space.Free(q);
  EXPECT_EQ(space.InUseBytes(), 0u);
}

TEST(CMHeapSpace, CreateRejectsBadParameters) {
  CMHeapSpace space;
  EXPECT_FALSE(space.Create(kMiB, kMiB, 1000, kMiB)) << "granularity not a page multiple";
  // After a failed Create the space refuses requests, yet the same object can be created again
  // with valid parameters.
  EXPECT_EQ(space.Alloc(10), nullptr);
  ASSERT_TRUE(space.Create(0, 0, kMiB, kMiB));
  EXPECT_EQ(space.FootprintLimit(), kMiB) << "limit 0 gives one granule";
  EXPECT_EQ(space.Alloc(2 * kMiB), nullptr);
}

}  // namespace
