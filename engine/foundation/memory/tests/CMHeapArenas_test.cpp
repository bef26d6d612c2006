/*
 * CMHeapArenas_test.cpp — the arenas of engine heap mode 3: one cap over
 * all of them, blocks back to the arena they came from, and a request its
 * own arena cannot serve taken from another.
 */
#include "foundation/memory/CMHeapArenas.h"

#include <gtest/gtest.h>

#include <vector>

#include "sde/EngineHeap.h"

namespace {

constexpr size_t kMiB = 1 << 20;

TEST(CMHeapArenas, ThreadsSpreadOverArenasMadeOnDemand) {
  CMHeapArenas arenas;
  ASSERT_TRUE(arenas.Create(2 * kMiB, 8 * kMiB, kMiB, kMiB));
  EXPECT_EQ(arenas.ArenasMade(), 1);
  EXPECT_EQ(arenas.Footprint(), 2 * kMiB);
  EXPECT_EQ(arenas.FootprintLimit(), 8 * kMiB);
  int joined[CMHeapArenas::kArenas];
  for (int& a : joined) a = arenas.Join();
  for (int i = 0; i < CMHeapArenas::kArenas; ++i) EXPECT_EQ(joined[i], i) << "the arena with fewest threads";
  EXPECT_EQ(arenas.ArenasMade(), CMHeapArenas::kArenas);
  EXPECT_EQ(arenas.Footprint(), 2 * kMiB + (CMHeapArenas::kArenas - 1) * kMiB) << "a granule for each new arena";
  arenas.Leave(2);
  EXPECT_EQ(arenas.Join(), 2) << "a thread that ended leaves room";
  EXPECT_EQ(arenas.Join(), 0) << "then threads share";

  // Blocks of every arena, freed together, go back where they came from.
  std::vector<void*> blocks;
  for (int i = 0; i < CMHeapArenas::kArenas; ++i) {
    for (int k = 0; k < 3; ++k) {
      void* p = arenas.Alloc(1000, i);
      ASSERT_NE(p, nullptr);
      blocks.push_back(p);
      EXPECT_EQ(arenas.ArenaOf(p), arenas.ArenaOf(blocks[3 * i]));
    }
    if (i > 0) {
      EXPECT_NE(arenas.ArenaOf(blocks[3 * i]), arenas.ArenaOf(blocks[3 * i - 1]));
    }
  }
  EXPECT_EQ(arenas.InUseBytes(), blocks.size() * 1024);
  for (void* p : blocks) {
    const size_t chunk = arenas.MarkCached(p);
    ASSERT_EQ(chunk, 1024u);
  }
  arenas.FreeBatch(blocks.data(), static_cast<int>(blocks.size()));
  EXPECT_EQ(arenas.InUseBytes(), 0u);
  // Each arena's own space agrees.
  for (void* p : blocks) EXPECT_EQ(arenas.ArenaOf(p)->InUseBytes(), 0u);
}

TEST(CMHeapArenas, OneCapOverAllArenasAndFullArenasBorrow) {
  CMHeapArenas arenas;
  ASSERT_TRUE(arenas.Create(kMiB, 6 * kMiB, kMiB, kMiB));
  ASSERT_EQ(arenas.Join(), 0);
  ASSERT_EQ(arenas.Join(), 1);
  // Arena 1 takes what the cap allows, then the rest of arena 0; then
  // nothing is left.
  std::vector<void*> large, small;
  while (void* p = arenas.Alloc(64 * 1024, 1)) large.push_back(p);
  while (void* p = arenas.Alloc(4000, 0)) small.push_back(p);
  CMHeapSpace* one = arenas.ArenaOf(large.front());
  EXPECT_EQ(arenas.Footprint(), 6 * kMiB) << "the cap, not one arena, stopped them";
  EXPECT_GT(large.size(), 4 * kMiB / (64 * 1024));
  EXPECT_NE(arenas.ArenaOf(small.front()), one);
  void* none[1];
  EXPECT_EQ(arenas.AllocBatch(0, 4000, none, 1), 0);

  // Holes in arena 1: arena 0 cannot grow (the cap), so it borrows them.
  for (size_t i = 0; i < large.size(); i += 2) {
    if (arenas.ArenaOf(large[i]) != one) continue;
    arenas.Free(large[i]);
    large[i] = nullptr;
  }
  EXPECT_EQ(arenas.Footprint(), 6 * kMiB);
  void* borrowed = arenas.Alloc(60 * 1024, 0);
  ASSERT_NE(borrowed, nullptr) << "a request its own arena cannot serve comes from another";
  EXPECT_EQ(arenas.ArenaOf(borrowed), one);
  void* cached[4];
  ASSERT_EQ(arenas.AllocBatch(0, 4000, cached, 4), 4) << "refills borrow too";
  EXPECT_EQ(arenas.ArenaOf(cached[0]), one);
  arenas.FreeBatch(cached, 4);
  arenas.Free(borrowed);
  for (void* p : large)
    if (p) arenas.Free(p);
  for (void* p : small) arenas.Free(p);
  EXPECT_EQ(arenas.InUseBytes(), 0u);
  EXPECT_LE(arenas.Footprint(), 4 * kMiB) << "free tops are trimmed and leave the cap";
  void* again = arenas.Alloc(kMiB + kMiB / 2, 0);
  EXPECT_NE(again, nullptr) << "what arena 1 gave back arena 0 can commit";
  arenas.Free(again);
}

TEST(CMHeapArenas, FreesOutsideMadeArenasAreReported) {
  CMHeapArenas arenas;
  ASSERT_TRUE(arenas.Create(kMiB, 2 * kMiB, kMiB, kMiB));
  void* p = arenas.Alloc(100, 0);
  ASSERT_NE(p, nullptr);
  // The same place in arena 1, which no thread has used yet.
  char* inUnmade = static_cast<char*>(p) + (arenas.FootprintLimit());
  ASSERT_TRUE(arenas.Owns(inUnmade));
  EXPECT_EQ(arenas.ArenaOf(inUnmade), nullptr);
  EXPECT_EQ(arenas.MarkCached(inUnmade), 0u);
  const unsigned bad = EngineHeapBadFreeCount();
  arenas.Free(inUnmade);
  arenas.Free(static_cast<char*>(p) + 16);
  EXPECT_EQ(EngineHeapBadFreeCount(), bad + 2);
  arenas.Free(p);
  EXPECT_EQ(arenas.InUseBytes(), 0u);
}

}  // namespace
