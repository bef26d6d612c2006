/*
 * EngineHeap_bench.cpp — the engine heap against glibc's malloc and jemalloc
 * in size bands from 8 B to 64 KiB, at 1, 2 and 4 threads, all in one run.
 *
 * Work per item: one free and one allocation.  Each thread keeps a ring of
 * live blocks (1024, fewer in the large bands so a ring stays near 8 MiB)
 * and replaces the oldest on every iteration by a block of a random size of
 * the band (the same sequence for every allocator).  Bands: 8–64, 65–256,
 * 257–1024, 1025–4096, 4097–16384 and 16385–65536 bytes.
 *
 * BM_HeapCross does the same with blocks that change threads: every fourth
 * block to be freed is swapped into one of 256 slots all threads share, and
 * the block that comes out (mostly put there by another thread) is freed in
 * its place; each thread empties the slots when it ends.  Bands 8–256 and
 * 257–4096 bytes.
 *
 * Allocators:
 *   Glibc         glibc's malloc / free (__libc_malloc / __libc_free, so the
 *                 figure is glibc's also where jemalloc serves malloc)
 *   Jemalloc      mallocx / dallocx
 *   Engine        engine heap mode 3 as the engine runs it (OS version 6:
 *                 4 KiB and more to the process allocator)
 *   EngineOs5     engine heap mode 3 serving every size
 *   Pool          engine heap mode 1
 *   PagePool      engine heap mode 2
 * jemalloc cannot be preloaded by name here, so the program is linked with
 * it when it is installed (not in the sanitizer build): it then serves
 * malloc too, as in the device's program, which links it as its process
 * allocator.  Without it the Jemalloc rows are missing and Engine's large
 * requests go to glibc.
 *
 * Every allocator must hand back what it was given: each block is stamped
 * at both ends (and an engine heap's block checked for 16-byte alignment), and the stamps are checked
 * before the block is freed.  A null block or a damaged stamp stops that run
 * with an error and the program exits with status 1.
 *
 * After the table the program prints each engine row beside glibc's and
 * jemalloc's at the same band and thread count, and every row at 4 threads
 * beside its own row at 1 thread, with the ratio of the rates (first /
 * second in items per second inverted: above 1 = slower; for the thread
 * rows, below 1/3 means 4 threads do more than 3 times the work of one).
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "PeerRatio.h"
#include "sde/EngineHeap.h"

#if defined(CORVANE_BENCH_JEMALLOC)
#include <jemalloc/jemalloc.h>
#endif

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

constexpr size_t kRingMax = 1024;
constexpr size_t kRingBytes = 8u << 20;
constexpr size_t kPoolBytes = 512u << 20;

enum Kind { kGlibc, kJemalloc, kEngine, kEngineOs5, kPool, kPagePool };

std::atomic<bool> g_failed{false};

/* The engine heap is process-wide: switch it only when the kind changes
 * (called by thread 0 before the timed loop; the other threads do not
 * allocate from it before the loop's start barrier). */
void UseEngineHeap(Kind kind) {
  static int current = -1;
  if (current == kind) return;
  current = kind;
  switch (kind) {
    case kEngine:
      EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_SPACE);
      break;
    case kEngineOs5:
      EngineHeapInit(kPoolBytes, 5, ENGINE_HEAP_SPACE);
      break;
    case kPool:
      EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_POOL);
      break;
    case kPagePool:
      EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_PAGE_POOL);
      break;
    default:
      EngineHeapReset();
      break;
  }
}

inline void* Alloc(Kind kind, size_t n) {
  switch (kind) {
    case kGlibc:
      return __libc_malloc(n);
#if defined(CORVANE_BENCH_JEMALLOC)
    case kJemalloc:
      return mallocx(n, 0);
#endif
    default:
      return EngineHeapAlloc(n);
  }
}

inline void Free(Kind kind, void* p) {
  switch (kind) {
    case kGlibc:
      __libc_free(p);
      break;
#if defined(CORVANE_BENCH_JEMALLOC)
    case kJemalloc:
      dallocx(p, 0);
      break;
#endif
    default:
      EngineHeapFree(p);
      break;
  }
}

struct Live {
  unsigned char* p = nullptr;
  size_t n = 0;
  uint64_t stamp = 0;
};

// The last byte gets the stamp's top byte, which on an 8-byte block is the
// byte the head stamp already put there.
inline unsigned char Tail(uint64_t stamp) { return static_cast<unsigned char>(stamp >> 56); }

inline void Stamp(const Live& b) {
  std::memcpy(b.p, &b.stamp, sizeof b.stamp);
  b.p[b.n - 1] = Tail(b.stamp);
}

inline bool Intact(const Live& b) {
  uint64_t head;
  std::memcpy(&head, b.p, sizeof head);
  return head == b.stamp && b.p[b.n - 1] == Tail(b.stamp);
}

// Blocks on their way from one thread to another, each slot on its own
// cache line so the slots themselves do not make the threads meet.
constexpr size_t kSwapSlots = 256;
struct alignas(64) SwapSlot {
  std::atomic<void*> p{nullptr};
};
SwapSlot g_swap[kSwapSlots];

void Run(benchmark::State& state, Kind kind, bool cross) {
  const size_t lo = static_cast<size_t>(state.range(0)), hi = static_cast<size_t>(state.range(1));
  if (state.thread_index() == 0) UseEngineHeap(kind);
  std::mt19937 rng(17 + state.thread_index());
  std::vector<size_t> sizes(4096);
  for (auto& s : sizes) s = lo + rng() % (hi - lo + 1);
  const size_t ring = std::min(kRingMax, kRingBytes / hi);
  std::vector<Live> live(ring);
  const char* fault = nullptr;
  uint64_t i = 0;
  for (auto _ : state) {
    Live& slot = live[i % ring];
    if (slot.p) {
      if (!Intact(slot)) {
        fault = "a live block was overwritten";
        break;
      }
      void* out = slot.p;
      if (cross && (i & 3) == 0)
        out = g_swap[(i * 7 + static_cast<uint64_t>(state.thread_index()) * 61) % kSwapSlots].p.exchange(
            out, std::memory_order_acq_rel);
      if (out) Free(kind, out);
    }
    slot.n = sizes[i % sizes.size()];
    slot.p = static_cast<unsigned char*>(Alloc(kind, slot.n));
    // The engine heap promises 16-byte alignment for every block (jemalloc
    // only to the size class).
    if (!slot.p || (kind >= kEngine && reinterpret_cast<uintptr_t>(slot.p) % 16)) {
      fault = slot.p ? "a block is not 16-byte aligned" : "an allocation failed";
      break;
    }
    slot.stamp = (static_cast<uint64_t>(state.thread_index()) << 48) ^ (i * 0x9e3779b97f4a7c15ull);
    Stamp(slot);
    ++i;
  }
  // Every block this thread put in a slot after another thread emptied them
  // is still there: empty them again (the allocator may change next run).
  if (cross)
    for (SwapSlot& s : g_swap)
      if (void* p = s.p.exchange(nullptr, std::memory_order_acq_rel)) Free(kind, p);
  for (Live& b : live) {
    if (!b.p) continue;
    if (!fault && !Intact(b)) fault = "a live block was overwritten";
    Free(kind, b.p);
  }
  if (fault) {
    g_failed = true;
    state.SkipWithError(fault);
    return;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Heap(benchmark::State& state, Kind kind) { Run(state, kind, false); }
void BM_HeapCross(benchmark::State& state, Kind kind) { Run(state, kind, true); }

void Bands(benchmark::internal::Benchmark* b) {
  const int64_t bands[][2] = {{8, 64}, {65, 256}, {257, 1024}, {1025, 4096}, {4097, 16384}, {16385, 65536}};
  b->ArgNames({"lo", "hi"});
  for (const auto& band : bands) b->Args({band[0], band[1]});
  b->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_Heap, Glibc, kGlibc)->Apply(Bands);
#if defined(CORVANE_BENCH_JEMALLOC)
BENCHMARK_CAPTURE(BM_Heap, Jemalloc, kJemalloc)->Apply(Bands);
#endif
BENCHMARK_CAPTURE(BM_Heap, Engine, kEngine)->Apply(Bands);
BENCHMARK_CAPTURE(BM_Heap, EngineOs5, kEngineOs5)->Apply(Bands);
BENCHMARK_CAPTURE(BM_Heap, Pool, kPool)->Apply(Bands);
BENCHMARK_CAPTURE(BM_Heap, PagePool, kPagePool)->Apply(Bands);

void CrossBands(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lo", "hi"});
  b->Args({8, 256})->Args({257, 4096});
  b->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_HeapCross, Glibc, kGlibc)->Apply(CrossBands);
#if defined(CORVANE_BENCH_JEMALLOC)
BENCHMARK_CAPTURE(BM_HeapCross, Jemalloc, kJemalloc)->Apply(CrossBands);
#endif
BENCHMARK_CAPTURE(BM_HeapCross, Engine, kEngine)->Apply(CrossBands);

}  // namespace

int main(int argc, char** argv) {
  const int status = peerratio::Main(argc, argv,
                                     {{"/Engine/", "/Jemalloc/"},
                                      {"/Engine/", "/Glibc/"},
                                      {"/EngineOs5/", "/Jemalloc/"},
                                      {"/EngineOs5/", "/Glibc/"},
                                      {"threads:4", "threads:1"}});
  if (g_failed) {
    std::fprintf(stderr, "EngineHeap_bench: an allocator returned a bad block (see the errors above)\n");
    return 1;
  }
  return status;
}
