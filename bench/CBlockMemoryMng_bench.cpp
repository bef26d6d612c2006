/*
 * CBlockMemoryMng_bench.cpp — small allocations from one block memory
 * manager next to malloc/free, same sequence in the same run.
 *
 * Work: a ring of 1024 live blocks of 8..112 bytes (the sizes of road
 * objects, search nodes and names); every step frees the oldest and
 * allocates a new one.  Counters give operations per second for both and
 * the ratio arena time / malloc time (target: below 1).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "sde/CBlockMemoryMng.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRing = 1024;
constexpr size_t kSteps = 1 << 16;

void BM_SmallBlocks(benchmark::State& state) {
  std::mt19937 rng(7);
  std::vector<size_t> sizes(kSteps);
  for (size_t& s : sizes) s = 8 + rng() % 105;
  sde::CBlockMemoryMng arena;
  arena.Create(8u << 20);
  std::vector<void*> ring(kRing, nullptr);
  double arenaSec = 0, mallocSec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < kSteps; ++i) {
      void*& slot = ring[i % kRing];
      arena.Free(slot);
      slot = arena.Alloc(sizes[i]);
      benchmark::DoNotOptimize(slot);
    }
    for (void*& slot : ring) arena.Free(slot), slot = nullptr;
    const auto t1 = Clock::now();
    for (size_t i = 0; i < kSteps; ++i) {
      void*& slot = ring[i % kRing];
      std::free(slot);
      slot = std::malloc(sizes[i]);
      benchmark::DoNotOptimize(slot);
    }
    for (void*& slot : ring) std::free(slot), slot = nullptr;
    const auto t2 = Clock::now();
    arenaSec += std::chrono::duration<double>(t1 - t0).count();
    mallocSec += std::chrono::duration<double>(t2 - t1).count();
  }
  const double ops = static_cast<double>(kSteps) * static_cast<double>(state.iterations());
  state.counters["arena ops/s"] = ops / arenaSec;
  state.counters["malloc ops/s"] = ops / mallocSec;
  state.counters["ratio arena/malloc"] = arenaSec / mallocSec;
}
BENCHMARK(BM_SmallBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
