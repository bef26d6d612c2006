/*
 * EngineHeap_bench.cpp — the engine heap against the system allocator and
 * jemalloc for the engine's typical requests: 8–256 bytes, one request in
 * sixteen a 4 KiB block, each thread keeping a ring of 1024 live blocks and
 * replacing the oldest on every iteration (one free and one allocation).
 *
 * Allocators:
 *   System        malloc / free of the C library
 *   SpaceOs6      engine heap mode 3 as the engine runs it (4 KiB to the system)
 *   SpaceOs5      engine heap mode 3 serving every size
 *   Pool          engine heap mode 1
 *   PagePool      engine heap mode 2
 * Built a second time as EngineHeap_jemalloc_bench, linked with jemalloc
 * (which then is the system heap, as in the device's deliverables):
 *   Jemalloc      mallocx / dallocx
 *   SpaceOs6      engine heap mode 3 over jemalloc
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "sde/EngineHeap.h"

#if defined(CORVANE_BENCH_JEMALLOC)
#include <jemalloc/jemalloc.h>
#endif

namespace {

constexpr size_t kRing = 1024;
constexpr size_t kPoolBytes = 256u << 20;

enum Kind { kSystem, kJemalloc, kSpaceOs6, kSpaceOs5, kPool, kPagePool };

/* The engine heap is process-wide: switch it only when the kind changes
 * (called by thread 0 before the timed loop; the other threads do not
 * allocate before the loop's start barrier). */
void UseEngineHeap(Kind kind) {
  static int current = -1;
  if (current == kind) return;
  current = kind;
  switch (kind) {
    case kSpaceOs6: EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_SPACE); break;
    case kSpaceOs5: EngineHeapInit(kPoolBytes, 5, ENGINE_HEAP_SPACE); break;
    case kPool: EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_POOL); break;
    case kPagePool: EngineHeapInit(kPoolBytes, 6, ENGINE_HEAP_PAGE_POOL); break;
    default: EngineHeapReset(); break;
  }
}

inline void* Alloc(Kind kind, size_t n) {
  switch (kind) {
    case kSystem: return std::malloc(n);
#if defined(CORVANE_BENCH_JEMALLOC)
    case kJemalloc: return mallocx(n, 0);
#endif
    default: return EngineHeapAlloc(n);
  }
}

inline void Free(Kind kind, void* p) {
  if (!p) return;
  switch (kind) {
    case kSystem: std::free(p); break;
#if defined(CORVANE_BENCH_JEMALLOC)
    case kJemalloc: dallocx(p, 0); break;
#endif
    default: EngineHeapFree(p); break;
  }
}

void BM_Heap(benchmark::State& state, Kind kind) {
  if (state.thread_index() == 0) UseEngineHeap(kind);
  std::mt19937 rng(17 + state.thread_index());
  std::vector<size_t> sizes(4096);
  for (auto& s : sizes) s = (rng() % 16 == 0) ? 4096 : 8 + rng() % 249;
  std::vector<void*> ring(kRing, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = ring[i % kRing];
    Free(kind, slot);
    slot = Alloc(kind, sizes[i % sizes.size()]);
    static_cast<char*>(slot)[0] = 1;
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (void* p : ring) Free(kind, p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

#define HEAP_BENCH(name, kind) \
  BENCHMARK_CAPTURE(BM_Heap, name, kind)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()

#if defined(CORVANE_BENCH_JEMALLOC)
HEAP_BENCH(Jemalloc, kJemalloc);
HEAP_BENCH(SpaceOs6, kSpaceOs6);
#else
HEAP_BENCH(System, kSystem);
HEAP_BENCH(SpaceOs6, kSpaceOs6);
HEAP_BENCH(SpaceOs5, kSpaceOs5);
HEAP_BENCH(Pool, kPool);
HEAP_BENCH(PagePool, kPagePool);
#endif

}  // namespace

BENCHMARK_MAIN();
