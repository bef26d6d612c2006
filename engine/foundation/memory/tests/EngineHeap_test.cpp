/*
 * EngineHeap_test.cpp — the engine heap's entries in every mode.
 */
#include "sde/EngineHeap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "HeapModel.h"
#include "foundation/memory/CMHeapArenas.h"
#include "foundation/memory/CMThreadCache.h"

namespace {

struct HeapMode {
  const char* legend;
  int mode;
  int osVersion;
  size_t poolSize;
};

// Test names show the legend, so they stay the same from build to build.
inline void PrintTo(const HeapMode& c, std::ostream* os) { *os << c.legend; }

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

TEST_P(EngineHeapModes, TestHookFailsExactlyTheArmedAllocation) {
  EXPECT_EQ(EngineHeapFailAllocation(3), 0u);
  void* a = EngineHeapAlloc(8);
  void* b = EngineHeapAlloc(8000);
  void* failed = EngineHeapAlloc(8);
  void* after = EngineHeapAlloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(failed, nullptr);
  EXPECT_NE(after, nullptr);
  EXPECT_EQ(EngineHeapFailAllocation(0), 0u) << "spent once it fired";
  // Disarming before it fires reports what was left and fails nothing.
  EXPECT_EQ(EngineHeapFailAllocation(5), 0u);
  void* c = EngineHeapAlloc(8);
  EXPECT_EQ(EngineHeapFailAllocation(0), 4u);
  EXPECT_NE(c, nullptr);
  for (void* p : {a, b, after, c}) EngineHeapFree(p);

  // A run: the second allocation and the two after it fail, then the heap
  // has room again; the hook tells how many it refused.
  EXPECT_EQ(EngineHeapRefuse(2, 3), 0u);
  std::vector<void*> got;
  for (int i = 0; i < 6; ++i) got.push_back(EngineHeapAlloc(16));
  EXPECT_EQ(EngineHeapRefuse(0, 0), 3u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i] == nullptr, i >= 1 && i <= 3) << i;
  for (void* p : got) EngineHeapFree(p);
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
  void* page = EngineHeapAlloc(4096);
  void* edge = EngineHeapAlloc(4095);
  EXPECT_FALSE(EngineHeapOwns(big)) << "OS 6: 5000 bytes come from the system heap";
  EXPECT_FALSE(EngineHeapOwns(page)) << "OS 6: so do 4096 bytes";
  EXPECT_TRUE(EngineHeapOwns(edge));
  EngineHeapFree(big);
  EngineHeapFree(page);
  EngineHeapFree(edge);

  ASSERT_EQ(EngineHeapInit(8u << 20, 5, ENGINE_HEAP_SPACE), 1);
  big = EngineHeapAlloc(5000);
  page = EngineHeapAlloc(4096);
  EXPECT_TRUE(EngineHeapOwns(big)) << "OS 5: the space serves every size";
  EXPECT_TRUE(EngineHeapOwns(page));
  EngineHeapFree(big);
  EngineHeapFree(page);
  EngineHeapReset();
}

TEST(EngineHeapSpace, CapReturnsNullAndFreedMemoryIsReused) {
  // 1000 bytes go to the space itself, 200 bytes through the thread cache.
  for (const size_t size : {size_t{1000}, size_t{200}}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(EngineHeapInit(4u << 20, 6, ENGINE_HEAP_SPACE), 1);
    std::vector<void*> blocks;
    for (;;) {
      void* p = EngineHeapAlloc(size);
      if (!p) break;
      blocks.push_back(p);
      ASSERT_LE(blocks.size() * size, 4u << 20) << "the cap does not hold";
    }
    // About 4 MiB of blocks, no more.
    EXPECT_GT(blocks.size() * size, 3u << 20);
    // Large requests still succeed: they bypass the capped space.
    void* large = EngineHeapAlloc(100000);
    EXPECT_NE(large, nullptr);
    EngineHeapFree(large);
    for (void* p : blocks) EngineHeapFree(p);
    const size_t count = blocks.size();
    blocks.clear();
    for (size_t i = 0; i < count; ++i) {
      void* p = EngineHeapAlloc(size);
      ASSERT_NE(p, nullptr) << "freed memory not reused at block " << i;
      blocks.push_back(p);
    }
    for (void* p : blocks) EngineHeapFree(p);
    EngineHeapReset();
  }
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

// Mode 3 as the engine runs it; small requests go through thread caches.
class EngineHeapThreadCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EngineHeapInit(64u << 20, 6, ENGINE_HEAP_SPACE), 1); }
  void TearDown() override { EngineHeapReset(); }

  // Runs `first` on a new thread, then `whileParked` on this one while that
  // thread is still alive (its cache intact), then lets it end.
  static void OnParkedThread(const std::function<void()>& first, const std::function<void()>& whileParked) {
    std::promise<void> done, release;
    std::thread t([&] {
      first();
      done.set_value();
      release.get_future().wait();
    });
    done.get_future().wait();
    whileParked();
    release.set_value();
    t.join();
  }
};

struct Block {
  unsigned char* p;
  size_t size;
};

// Every request gets a class whose blocks hold it, the smallest such; a
// block given back lands in the largest class it can serve whole.
TEST(EngineHeapThreadCacheClasses, RequestsAndChunksMapToClassesThatHoldThem) {
  using namespace threadcache;
  for (size_t n = 0; n <= kMaxRequest; ++n) {
    const int k = ClassOfRequest(n);
    ASSERT_GE(k, 0) << n;
    ASSERT_LT(k, kClasses) << n;
    ASSERT_GE(ClassSize(k), n) << n;
    if (k > 0) {
      ASSERT_LT(ClassSize(k - 1), n) << n;
    }
  }
  // Chunks as the space cuts them: 16-byte steps, 16 of them the header.
  for (size_t chunk = 32; chunk <= CMHeapSpace::kCacheChunkMax; chunk += 16) {
    const int k = ClassOfChunk(chunk);
    ASSERT_GE(k, 0) << chunk;
    ASSERT_LT(k, kClasses) << chunk;
    ASSERT_LE(ClassSize(k), chunk - 16) << chunk;
    if (k + 1 < kClasses) {
      ASSERT_GT(ClassSize(k + 1), chunk - 16) << chunk;
    }
  }
  for (int k = 0; k < kClasses; ++k) {
    EXPECT_GE(ClassLimit(k), 16u);
    EXPECT_LE(ClassLimit(k), kLimit);
  }
  // A chunk between two classes serves the smaller one.
  EXPECT_EQ(ClassSize(ClassOfChunk(300 + 16)), 256u);
  EXPECT_EQ(ClassSize(ClassOfChunk(1100 + 16)), 1024u);
}

TEST_F(EngineHeapThreadCache, BlocksFreedOnAnotherThreadAreReusedAndReturnedAtExit) {
  // Small blocks, then every cached size up to 4 KiB.
  for (const size_t largest : {size_t{256}, size_t{4095}}) {
    SCOPED_TRACE(largest);
    const unsigned bad = EngineHeapBadFreeCount();
    std::vector<Block> made;
    std::thread producer([&made, largest] {
      std::mt19937 rng(5);
      for (int i = 0; i < 5000; ++i) {
        const size_t n = 1 + rng() % largest;
        auto* p = static_cast<unsigned char*>(EngineHeapAlloc(n));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xff, n);
        made.push_back({p, n});
      }
    });
    producer.join();

    size_t heldWhileAlive = 0;
    OnParkedThread(
        [&made, largest] {
          for (size_t i = 0; i < made.size(); ++i) {
            for (size_t k = 0; k < made[i].size; ++k)
              ASSERT_EQ(made[i].p[k], i & 0xff) << "block " << i << " damaged before its free";
            EngineHeapFree(made[i].p);
          }
          // The blocks freed here are handed out again here, whole and apart.
          heapmodel::Model model;
          std::mt19937 rng(6);
          for (int i = 0; i < 2000; ++i) {
            const size_t n = 1 + rng() % largest;
            void* p = EngineHeapAlloc(n);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(model.Add(p, n, static_cast<unsigned char>(i)));
          }
          for (void* p : model.Blocks()) {
            EXPECT_TRUE(model.Remove(p));
            EngineHeapFree(p);
          }
        },
        [&heldWhileAlive] { heldWhileAlive = threadcache::AttachedSpaceInUse(); });
    EXPECT_GT(heldWhileAlive, 0u) << "the consumer's cache holds blocks";
    EXPECT_EQ(threadcache::AttachedSpaceInUse(), 0u) << "ended threads gave their caches back";
    EXPECT_EQ(EngineHeapBadFreeCount(), bad);
  }
}

// Threads running together allocate from arenas of their own, and each
// frees the blocks of the next, so every block crosses arenas on its way
// back; all of it is in use again exactly once and given back at the end.
TEST_F(EngineHeapThreadCache, ConcurrentThreadsUseOwnArenasAndFreeEachOthersBlocks) {
  constexpr int kThreads = CMHeapArenas::kArenas;
  const unsigned bad = EngineHeapBadFreeCount();
  std::vector<Block> made[kThreads];
  int arena[kThreads];
  std::atomic<int> arrived{0}, damaged{0};
  auto barrier = [&arrived](int round) {
    arrived.fetch_add(1);
    while (arrived.load() < kThreads * round) std::this_thread::yield();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(40 + t);
      for (int i = 0; i < 3000; ++i) {
        const size_t n = 1 + rng() % 4095;
        auto* p = static_cast<unsigned char*>(EngineHeapAlloc(n));
        if (!p) break;  // reported below: every thread must reach the barriers
        std::memset(p, (t * 31 + i) & 0xff, n);
        made[t].push_back({p, n});
      }
      arena[t] = threadcache::ThisThreadArena();
      barrier(1);  // all blocks made, every thread alive
      const int other = (t + 1) % kThreads;
      for (size_t i = 0; i < made[other].size(); ++i) {
        const Block& b = made[other][i];
        for (size_t k = 0; k < b.size; ++k)
          if (b.p[k] != ((other * 31 + i) & 0xff)) {
            damaged.fetch_add(1);
            break;
          }
        EngineHeapFree(b.p);
      }
      // The other thread's blocks, now in this thread's cache, serve it.
      heapmodel::Model model;
      for (int i = 0; i < 1000; ++i) {
        const size_t n = 1 + rng() % 4095;
        void* p = EngineHeapAlloc(n);
        if (!p || !model.Add(p, n, static_cast<unsigned char>(i))) {
          damaged.fetch_add(1);
          break;
        }
      }
      for (void* p : model.Blocks()) {
        EXPECT_TRUE(model.Remove(p));
        EngineHeapFree(p);
      }
      barrier(2);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(damaged.load(), 0) << "blocks damaged, overlapping or not allocated";
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(made[t].size(), 3000u) << "thread " << t << " ran out of memory";
    for (int u = t + 1; u < kThreads; ++u) EXPECT_NE(arena[t], arena[u]) << "threads " << t << " and " << u;
  }
  EXPECT_EQ(threadcache::AttachedSpaceInUse(), 0u) << "ended threads gave every block back";
  EXPECT_EQ(EngineHeapBadFreeCount(), bad);
}

TEST_F(EngineHeapThreadCache, DoubleFreeOfACachedBlockIsReported) {
  for (const size_t size : {size_t{100}, size_t{1000}, size_t{3000}}) {
    SCOPED_TRACE(size);
    void* p = EngineHeapAlloc(size);
    const unsigned bad = EngineHeapBadFreeCount();
    OnParkedThread([p] { EngineHeapFree(p); },  // now in that thread's cache
                   [p, bad] {
                     EngineHeapFree(p);
                     EXPECT_EQ(EngineHeapBadFreeCount(), bad + 1) << "freed again on another thread";
                   });
    EngineHeapFree(p);  // now back in the space
    EXPECT_EQ(EngineHeapBadFreeCount(), bad + 2) << "freed again after its thread ended";
    void* a = EngineHeapAlloc(size);
    void* b = EngineHeapAlloc(size);
    EXPECT_NE(a, b);
    EngineHeapFree(a);
    EngineHeapFree(b);
    EXPECT_EQ(EngineHeapBadFreeCount(), bad + 2);
  }
}

TEST_F(EngineHeapThreadCache, ResetWhileThreadsHoldCachesDropsThem) {
  const unsigned bad = EngineHeapBadFreeCount();
  auto fillCache = [] {
    void* blocks[200];
    for (void*& p : blocks) p = EngineHeapAlloc(24);
    for (void* p : blocks) EngineHeapFree(p);
  };
  std::promise<void> filled[2], reset[2];
  std::vector<void*> later;
  // One thread keeps allocating after the new heap is in place, one only ends.
  std::thread user([&] {
    fillCache();
    filled[0].set_value();
    reset[0].get_future().wait();
    for (int i = 0; i < 100; ++i) later.push_back(EngineHeapAlloc(24));
  });
  std::thread ender([&] {
    fillCache();
    filled[1].set_value();
    reset[1].get_future().wait();
  });
  filled[0].get_future().wait();
  filled[1].get_future().wait();

  EngineHeapReset();
  ASSERT_EQ(EngineHeapInit(64u << 20, 6, ENGINE_HEAP_SPACE), 1);
  heapmodel::Model model;
  for (int i = 0; i < 300; ++i) {
    void* p = EngineHeapAlloc(24);
    ASSERT_TRUE(EngineHeapOwns(p));
    ASSERT_TRUE(model.Add(p, 24, 0x5a));
  }
  reset[1].set_value();
  ender.join();
  reset[0].set_value();
  user.join();

  // No block of the old space is handed out again, and no cache of it is
  // given to the new one.
  for (void* p : later) {
    ASSERT_TRUE(EngineHeapOwns(p));
    ASSERT_TRUE(model.Add(p, 24, 0xa5));
  }
  for (void* p : model.Blocks()) {
    EXPECT_TRUE(model.Remove(p));
    EngineHeapFree(p);
  }
  threadcache::FlushThisThread();
  EXPECT_EQ(threadcache::AttachedSpaceInUse(), 0u);
  EXPECT_EQ(EngineHeapBadFreeCount(), bad);
}

// A thread's exit hook gives its cached blocks back after the thread's own
// code has returned, when a waiter on the thread may already be resetting
// the heap (a search task stopped just before the engine shuts down): the
// reset waits for a give-back under way, and a later hook sees the new
// generation and touches nothing.
TEST_F(EngineHeapThreadCache, ResetRacingAThreadsExitHookTouchesNoFreedArena) {
  struct Signal {
    std::promise<void>* returned = nullptr;
    ~Signal() {
      if (returned) returned->set_value();
    }
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(EngineHeapInit(64u << 20, 6, ENGINE_HEAP_SPACE), 1);
    std::promise<void> returned;
    std::thread task([&returned] {
      // Thread-local destructors run before the exit hooks.
      thread_local Signal signal;
      signal.returned = &returned;
      void* blocks[64];
      for (void*& p : blocks) p = EngineHeapAlloc(40 + 32 * (&p - blocks));
      for (void* p : blocks) EngineHeapFree(p);
    });
    returned.get_future().wait();
    EngineHeapReset();
    task.join();
  }
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(EngineHeapThreadCache, CachedBlocksAreUnaddressable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(EngineHeapAlloc(64));
        EngineHeapFree(const_cast<char*>(p));
        p[0] = 1;  // the word that links the cache's list
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(EngineHeapAlloc(200));
        std::thread([p] { EngineHeapFree(const_cast<char*>(p)); }).join();
        p[100] = 1;  // given back when the freeing thread ended
      },
      "use-after-poison");
}
#endif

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
