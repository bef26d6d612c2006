/*
 * CBlockMemoryMng_test.cpp — the arena allocator: size-class boundaries
 * with the 16-byte header, reuse order, the large list's split rule, frees
 * it must ignore, a shadow model over seeded random sequences, and the
 * chunked route and path pools.
 */
#include "sde/CBlockMemoryMng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "sde/CRouteMemoryPools.h"

namespace {

using sde::CBlockMemoryMng;

// Reads the block size from the first four bytes of the header in front of the payload. It also
// works on a freed block, which the split test relies on.
uint32_t HeaderSize(const void* p) {
  uint32_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(p) - CBlockMemoryMng::kHeader, 4);
  return size;
}

// The buffer is declared before the manager, so it is built first and destroyed last; the manager
// never outlives the bytes it was attached to.
struct Arena {
  /* An arena of exactly `size` bytes at a 16-byte boundary. */
  explicit Arena(size_t size) : buffer(size + 16) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(buffer.data());
    // The outer remainder keeps an aligned buffer where it is: raw % 16 = 0 gives a shift of 0,
    // not 16, while 8 gives 8. The shift is at most 15, which the 16 spare bytes cover.
    mng.Attach(buffer.data() + ((16 - raw % 16) % 16), size);
  }
  std::vector<unsigned char> buffer;
  CBlockMemoryMng mng;
};

TEST(CBlockMemoryMngTest, SizeClassesAndAlignment) {
  const struct {
    const char* legend;
    size_t request;
    uint32_t block;
  } cases[] = {
      {"empty request: a header-only block", 0, 16},
      {"one byte: the first class with room", 1, 32},
      {"16 bytes fill class 32", 16, 32},
      {"17 bytes step to class 48", 17, 48},
      {"largest small request", CBlockMemoryMng::kMaxSmallRequest, 128},
      {"first large request", CBlockMemoryMng::kMaxSmallRequest + 1, 144},
      {"large request rounds up to 16", 1000, 1024},
  };
  for (const auto& c : cases) {
    // A new arena for each case means that no block freed or carved by an earlier case can decide
    // the size seen here.
    Arena a(1 << 20);
    void* p = a.mng.Alloc(c.request);
    ASSERT_NE(p, nullptr) << c.legend;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.legend;
    EXPECT_EQ(HeaderSize(p), c.block) << c.legend;
  }
}

TEST(CBlockMemoryMngTest, ReuseOrderAndExhaustion) {
  Arena a(64 * 1024);
  // 40 bytes plus the 16-byte header make 56, which rounds up to class 64, so both requests share
  // one free list.
  void* p = a.mng.Alloc(40);
  void* q = a.mng.Alloc(40);
  a.mng.Free(p);
  a.mng.Free(q);
  EXPECT_EQ(a.mng.Alloc(40), q) << "last in, first out";
  EXPECT_EQ(a.mng.Alloc(40), p);

  // A small arena: class 32 carves what fits; once nothing is left a
  // class-16 request takes a freed class-32 block, which keeps its size.
  Arena small(32 * 10);
  // Each 16-byte request takes 32 bytes with its header, so 320 bytes give exactly ten blocks and
  // leave no room even for a header-only one.
  std::vector<void*> blocks;
  while (void* b = small.mng.Alloc(16)) blocks.push_back(b);
  EXPECT_EQ(blocks.size(), 10u);
  EXPECT_EQ(small.mng.Alloc(0), nullptr);
  small.mng.Free(blocks[3]);
  void* r = small.mng.Alloc(0);
  EXPECT_EQ(r, blocks[3]);
  EXPECT_EQ(HeaderSize(r), 32u);
}

TEST(CBlockMemoryMngTest, LargeBlockSplitsOnlyBeyondSlack) {
  Arena a(1 << 20);
  // A free large block of exactly request + 256 bytes is handed out whole.
  void* big = a.mng.Alloc(1024 + 256 - 16);  // block 1280
  // This block stays live behind the first one, so that the freed block does not border on the
  // uncarved rest of the arena.
  void* fence = a.mng.Alloc(500);
  a.mng.Free(big);
  void* whole = a.mng.Alloc(1024 - 16);  // block 1024 = 1280 − 256
  EXPECT_EQ(whole, big);
  EXPECT_EQ(HeaderSize(whole), 1280u);

  // One more than that is split: the tail goes out, the front stays free.
  void* big2 = a.mng.Alloc(1024 + 272 - 16);  // block 1296
  a.mng.Alloc(500);
  a.mng.Free(big2);
  void* tail = a.mng.Alloc(1024 - 16);
  // The free block has 1296 bytes and the request needs 1024, so the front keeps 272 and the
  // returned block starts that far behind the old address.
  EXPECT_EQ(static_cast<unsigned char*>(tail), static_cast<unsigned char*>(big2) + 272);
  EXPECT_EQ(HeaderSize(tail), 1024u);
  EXPECT_EQ(HeaderSize(big2), 272u);
  (void)fence;
}

TEST(CBlockMemoryMngTest, IgnoresFreesThatAreNotItsLiveBlocks) {
  Arena a(64 * 1024);
  std::vector<unsigned char> elsewhere(256, 0);
  void* p = a.mng.Alloc(40);
  const struct {
    const char* legend;
    void* pointer;
  } cases[] = {
      {"null", nullptr},
      {"outside the arena", elsewhere.data() + 16},
      {"before the first block", a.buffer.data()},
      {"interior pointer", static_cast<unsigned char*>(p) + 8},
      {"beyond the carved part", static_cast<unsigned char*>(p) + 32 * 1024},
  };
  // None of these calls may put anything on a free list or change the live block; the allocations
  // below would show it.
  for (const auto& c : cases) a.mng.Free(c.pointer);
  a.mng.Free(p);
  a.mng.Free(p);  // double free: ignored, the block is listed once
  EXPECT_EQ(a.mng.Alloc(40), p);
  // Had the second free listed the block again, this call would return the same address while it
  // is in use.
  EXPECT_NE(a.mng.Alloc(40), p);
}

/* Shadow model: every live block keeps its own fill pattern, lies inside
 * the arena, is 16-byte aligned and never overlaps another; Reset makes
 * the arena whole again. */
TEST(CBlockMemoryMngTest, AgreesWithShadowModelOverRandomSequences) {
  // The seeds are fixed and the generator's output is set by the C++ standard, so a failing seed
  // can be replayed.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Arena a(256 * 1024);
    std::mt19937 rng(seed);
    // Maps each live payload address to its requested size and fill byte. The ordering by address
    // lets an overlap be found by looking at the two neighbours alone.
    std::map<unsigned char*, std::pair<size_t, unsigned char>> live;
    const unsigned char* lo = a.buffer.data();
    const unsigned char* hi = lo + a.buffer.size();
    for (int step = 0; step < 20000; ++step) {
      const unsigned op = rng() % 100;
      // Out of 100 draws, 55 allocate, 44 free and one resets. A draw meant to free also resets
      // when nothing is live, which keeps the remainder by live.size() from dividing by zero.
      if (op < 55) {
        // One request in four is 113 to 4112 bytes and takes the large path; the others are 0 to
        // 112 and stay in the small classes.
        const size_t n = rng() % 4 == 0 ? 113 + rng() % 4000 : rng() % 113;
        unsigned char* p = static_cast<unsigned char*>(a.mng.Alloc(n));
        // A full arena is a normal outcome here, so a null result is skipped and not counted as a
        // failure.
        if (!p) continue;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        ASSERT_TRUE(p >= lo && p + n <= hi) << "seed " << seed;
        auto next = live.lower_bound(p);
        if (next != live.end()) {
          ASSERT_LE(p + n, next->first) << "overlaps the next block, seed " << seed;
        }
        if (next != live.begin()) {
          auto prev = std::prev(next);
          ASSERT_LE(prev->first + prev->second.first, p) << "overlaps the previous block, seed " << seed;
        }
        const unsigned char fill = static_cast<unsigned char>(rng());
        std::memset(p, fill, n);
        live[p] = {n, fill};
      } else if (op < 99 && !live.empty()) {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        // The pattern must be checked before the free, since afterwards the allocator may write
        // into the block.
        for (size_t i = 0; i < it->second.first; ++i)
          ASSERT_EQ(it->first[i], it->second.second) << "block contents changed, seed " << seed;
        a.mng.Free(it->first);
        live.erase(it);
      } else {
        a.mng.Reset();
        live.clear();
        EXPECT_EQ(a.mng.Uncarved() + 16 >= 256 * 1024, true);
      }
    }
  }
}

TEST(CBlockMemoryMngTest, ArenasOnSeveralThreadsShareNothing) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      sde::IMemoryMng* m = sde::CreateMemoryMng();
      // Problems inside a thread are counted and judged after the join, so one failing thread does
      // not keep the others from finishing.
      if (!m || !m->Create(1 << 20)) {
        ++failures;
        return;
      }
      std::mt19937 rng(t);
      std::vector<unsigned char*> blocks;
      for (int i = 0; i < 20000; ++i) {
        if (blocks.size() < 200) {
          auto* p = static_cast<unsigned char*>(m->Alloc(8 + rng() % 200));
          // The comma puts both the write and the push under the condition, so a null result is
          // neither written to nor stored.
          if (p) *p = static_cast<unsigned char>(t), blocks.push_back(p);
        } else {
          for (unsigned char* p : blocks) {
            if (*p != t) ++failures;
            m->Free(p);
          }
          blocks.clear();
        }
      }
      sde::DeleteMemoryMng(m);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ChunkedMemPoolTest, PathChunksAreSizedForTheirRequest) {
  sde::CPathMemoryManage path;
  void* small = path.Alloc(100);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(path.GetPool().GetChunkSize(0), 262144u);
  // 300 KiB is 307200 bytes, more than the 262144 of the first chunk, so a second chunk has to be
  // made for it.
  void* big = path.Alloc(300 * 1024);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(path.GetPool().GetChunkSize(1), 262144u * 3);
  path.Free(big);
  path.Free(reinterpret_cast<void*>(uintptr_t(16)));  // in no chunk: ignored
  // Reset keeps both chunks for reuse, while Destroy below gives them up.
  path.Reset();
  EXPECT_EQ(path.GetPool().GetChunkCount(), 2);
  path.Destroy();
  EXPECT_EQ(path.GetPool().GetChunkCount(), 0);
}

TEST(ChunkedMemPoolTest, RoutePoolsRefuseRequestsLargerThanAChunk) {
  sde::CRouteMemoryPools* pools = sde::CRouteMemoryPools::Instance();
  ASSERT_NE(pools, nullptr);
  EXPECT_EQ(pools->Alloc(1, 3u << 20), nullptr);
  EXPECT_EQ(pools->Alloc(4, 16), nullptr) << "no pool 4";
  void* p = pools->Alloc(2, 64);
  ASSERT_NE(p, nullptr);
  pools->Free(2, p);
  EXPECT_EQ(pools->Alloc(2, 64), p);
  pools->Reset(2);
  EXPECT_EQ(pools->GetPool(2)->GetChunkCount(), 1);
  pools->Destroy(2);
  EXPECT_EQ(pools->GetPool(2)->GetChunkCount(), 0);
  // The pools are a shared instance, so it is deleted here to give later tests a fresh one.
  sde::CRouteMemoryPools::DeleteInstance();
}

}  // namespace
