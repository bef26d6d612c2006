/*
 * EngineHeap_bench.cpp — the engine heap against glibc's malloc and jemalloc
 * for the engine's typical requests: 8–256 bytes, one request in sixteen a
 * 4 KiB block, each thread keeping a ring of 1024 live blocks and replacing
 * the oldest on every iteration (one free and one allocation), at 1, 2 and 4
 * threads, all in one run.
 *
 * Allocators:
 *   Glibc         glibc's malloc / free (__libc_malloc / __libc_free, so the
 *                 figure is glibc's also where jemalloc serves malloc)
 *   Jemalloc      mallocx / dallocx
 *   Engine        engine heap mode 3 as the engine runs it (OS version 6:
 *                 4 KiB to the process allocator)
 *   EngineOs5     engine heap mode 3 serving every size
 *   Pool          engine heap mode 1
 *   PagePool      engine heap mode 2
 * jemalloc cannot be preloaded by name here, so the program is linked with
 * it when it is installed (not in the sanitizer build): it then serves
 * malloc too, as in the device's program, which links it as its process
 * allocator.  Without it the Jemalloc rows are missing and Engine's 4 KiB
 * requests go to glibc.
 *
 * After the table the program prints each engine row beside glibc's and
 * jemalloc's at the same thread count with the ratio of the times per
 * operation (engine / peer; above 1 = slower).
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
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

constexpr size_t kRing = 1024;
constexpr size_t kPoolBytes = 256u << 20;

enum Kind { kGlibc, kJemalloc, kEngine, kEngineOs5, kPool, kPagePool };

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
  if (!p) return;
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
  BENCHMARK_CAPTURE(BM_Heap, name, kind)->Threads(1)->Threads(2)->Threads(4)->UseRealTime()

HEAP_BENCH(Glibc, kGlibc);
#if defined(CORVANE_BENCH_JEMALLOC)
HEAP_BENCH(Jemalloc, kJemalloc);
#endif
HEAP_BENCH(Engine, kEngine);
HEAP_BENCH(EngineOs5, kEngineOs5);
HEAP_BENCH(Pool, kPool);
HEAP_BENCH(PagePool, kPagePool);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv,
                         {{"/Engine/", "/Glibc/"},
                          {"/Engine/", "/Jemalloc/"},
                          {"/EngineOs5/", "/Glibc/"},
                          {"/EngineOs5/", "/Jemalloc/"}});
}
