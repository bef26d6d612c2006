/*
 * EngineHeap_test.cpp — the engine heap's entries in every mode.
 */
#include "sde/EngineHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "HeapModel.h"

namespace {

struct HeapMode {
  const char* legend;
  int mode;
  int osVersion;
  size_t poolSize;
};

const HeapMode kModes[] = {
    {"pool", ENGINE_HEAP_POOL, 6, 64u << 20},
    {"page pool over the system heap", ENGINE_HEAP_PAGE_POOL, 6, 64u << 20},
    {"page pool over a mapping", ENGINE_HEAP_PAGE_POOL, 5, 64u << 20},
    {"space, large requests to the system", ENGINE_HEAP_SPACE, 6, 64u << 20},
    {"space for every request", ENGINE_HEAP_SPACE, 5, 64u << 20},
};

class EngineHeapModes : public ::testing::TestWithParam<HeapMode> {
 protected:
  void SetUp() override {
    const HeapMode& m = GetParam();
    ASSERT_EQ(EngineHeapInit(m.poolSize, m.osVersion, m.mode), 1);
    ASSERT_EQ(EngineHeapGetMode(), m.mode);
  }
  void TearDown() override { EngineHeapReset(); }
};

TEST(EngineHeap, SystemHeapBeforeInitAndAfterReset) {
  EngineHeapReset();
  EXPECT_EQ(EngineHeapGetMode(), ENGINE_HEAP_SYSTEM);
  EngineHeapFree(nullptr);
  void* p = EngineHeapAlloc(0);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(EngineHeapOwns(p));
  EngineHeapFree(p);

  EXPECT_EQ(EngineHeapInit(1 << 20, 6, 7), 0) << "unknown mode";
  EXPECT_EQ(EngineHeapGetMode(), ENGINE_HEAP_SYSTEM);
  EXPECT_EQ(EngineHeapInit(0, 6, ENGINE_HEAP_POOL), 0) << "pool without an arena";
  EXPECT_EQ(EngineHeapGetMode(), ENGINE_HEAP_SYSTEM);
  EXPECT_EQ(EngineHeapInit(0, 6, ENGINE_HEAP_SYSTEM), 1);
}

TEST_P(EngineHeapModes, BlocksAreAlignedDisjointAndKeepTheirContents) {
  heapmodel::Exercise(EngineHeapAlloc, EngineHeapFree, 7, 20000);
  // Every size from 0 to 600 once, all alive together.
  heapmodel::Model model;
  std::vector<void*> blocks;
  for (size_t n = 0; n <= 600; ++n) {
    void* p = EngineHeapAlloc(n);
    ASSERT_NE(p, nullptr) << n;
    ASSERT_TRUE(model.Add(p, n, static_cast<unsigned char>(n)));
    blocks.push_back(p);
  }
  for (void* p : blocks) {
    EXPECT_TRUE(model.Remove(p));
    EngineHeapFree(p);
  }
}

TEST_P(EngineHeapModes, SystemBlocksAreFreedThroughTheEntry) {
  // Made before the engine heap existed (the controller, decoded images).
  void* early = std::malloc(100);
  void* earlyLarge = std::malloc(100000);
  ASSERT_NE(early, nullptr);
  std::memset(early, 1, 100);
  EXPECT_FALSE(EngineHeapOwns(early));
  EngineHeapFree(early);
  EngineHeapDelete(earlyLarge);
  const unsigned bad = EngineHeapBadFreeCount();
  void* p = EngineHeapAlloc(40);
  EXPECT_TRUE(EngineHeapOwns(p));
  EngineHeapFree(p);
  EXPECT_EQ(EngineHeapBadFreeCount(), bad);
}

TEST_P(EngineHeapModes, DoubleFreeIsRejectedAndReported) {
  void* small = EngineHeapAlloc(24);
  void* keep = EngineHeapAlloc(24);  // keeps the page or chunk in use
  const unsigned before = EngineHeapBadFreeCount();
  EngineHeapFree(small);
  EngineHeapFree(small);
#ifdef NDEBUG
  const bool pagePool = GetParam().mode == ENGINE_HEAP_PAGE_POOL;  // checked in debug builds only
#else
  const bool pagePool = false;
#endif
  EXPECT_EQ(EngineHeapBadFreeCount(), before + (pagePool ? 0u : 1u));
  EngineHeapFree(keep);
  if (pagePool) return;
  // The heap still works and hands the block out once only.
  void* a = EngineHeapAlloc(24);
  void* b = EngineHeapAlloc(24);
  EXPECT_NE(a, b);
  EngineHeapFree(a);
  EngineHeapFree(b);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_P(EngineHeapModes, SanitizerSeesOverflowsAndUseAfterFree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(EngineHeapAlloc(40));
        p[40] = 1;  // one past the request, inside the block's rounding
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(EngineHeapAlloc(64));
        EngineHeapFree(const_cast<char*>(p));
        p[40] = 1;
      },
      "use-after-poison");
}
#endif

TEST_P(EngineHeapModes, ThreadsAllocateAndFreeConcurrently) {
  constexpr int kThreads = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      std::mt19937 rng(100 + t);
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < 20000; ++i) {
        if (live.size() < 200 && (live.empty() || rng() % 2)) {
          const size_t n = heapmodel::TypicalSize(rng);
          auto* p = static_cast<unsigned char*>(EngineHeapAlloc(n));
          if (!p) continue;
          if (reinterpret_cast<uintptr_t>(p) % 16) ++failures;
          std::memset(p, t + 1, n);
          live.emplace_back(p, n);
        } else {
          const size_t k = rng() % live.size();
          auto [p, n] = live[k];
          for (size_t j = 0; j < n; ++j)
            if (p[j] != t + 1) {
              ++failures;
              break;
            }
          EngineHeapFree(p);
          live[k] = live.back();
          live.pop_back();
        }
      }
      for (auto& b : live) EngineHeapFree(b.first);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, EngineHeapModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<HeapMode>& info) {
                           return "Mode" + std::to_string(info.param.mode) + "Os" +
                                  std::to_string(info.param.osVersion);
                         });

TEST(EngineHeapSpace, LargeRequestsFollowTheOsVersion) {
  ASSERT_EQ(EngineHeapInit(8u << 20, 6, ENGINE_HEAP_SPACE), 1);
  void* big = EngineHeapAlloc(5000);
  void* edge = EngineHeapAlloc(4095);
  EXPECT_FALSE(EngineHeapOwns(big)) << "OS 6: 5000 bytes come from the system heap";
  EXPECT_TRUE(EngineHeapOwns(edge));
  EngineHeapFree(big);
  EngineHeapFree(edge);

  ASSERT_EQ(EngineHeapInit(8u << 20, 5, ENGINE_HEAP_SPACE), 1);
  big = EngineHeapAlloc(5000);
  EXPECT_TRUE(EngineHeapOwns(big)) << "OS 5: the space serves every size";
  EngineHeapFree(big);
  EngineHeapReset();
}

TEST(EngineHeapSpace, CapReturnsNullAndFreedMemoryIsReused) {
  ASSERT_EQ(EngineHeapInit(4u << 20, 6, ENGINE_HEAP_SPACE), 1);
  std::vector<void*> blocks;
  for (;;) {
    void* p = EngineHeapAlloc(1000);
    if (!p) break;
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 10000u) << "the cap does not hold";
  }
  // About 4 MiB of 1 KiB blocks, no more.
  EXPECT_GT(blocks.size() * 1000, 3u << 20);
  EXPECT_LE(blocks.size() * 1000, 4u << 20);
  // Large requests still succeed: they bypass the capped space.
  void* large = EngineHeapAlloc(100000);
  EXPECT_NE(large, nullptr);
  EngineHeapFree(large);
  for (void* p : blocks) EngineHeapFree(p);
  const size_t count = blocks.size();
  blocks.clear();
  for (size_t i = 0; i < count; ++i) {
    void* p = EngineHeapAlloc(1000);
    ASSERT_NE(p, nullptr) << "freed memory not reused at block " << i;
    blocks.push_back(p);
  }
  for (void* p : blocks) EngineHeapFree(p);
  EngineHeapReset();
}

TEST(EngineHeapPool, ExhaustedArenaReturnsNull) {
  ASSERT_EQ(EngineHeapInit(64 * 1024, 6, ENGINE_HEAP_POOL), 1);
  std::vector<void*> blocks;
  while (void* p = EngineHeapAlloc(500)) blocks.push_back(p);
  EXPECT_GT(blocks.size(), 100u);
  EXPECT_LE(blocks.size() * 528, 64u * 1024);
  for (void* p : blocks) EngineHeapFree(p);
  EngineHeapReset();
}

class Widget : public sde::CMHeapObject {
 public:
  int value = 42;
};

TEST(EngineHeapObject, NewAndDeleteUseTheEngineHeap) {
  ASSERT_EQ(EngineHeapInit(1u << 20, 6, ENGINE_HEAP_PAGE_POOL), 1);
  Widget* w = new Widget;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(EngineHeapOwns(w));
  EXPECT_EQ(w->value, 42);
  delete w;
  Widget* many = new Widget[3];
  EXPECT_TRUE(EngineHeapOwns(many));
  delete[] many;
  EngineHeapReset();
}

}  // namespace
