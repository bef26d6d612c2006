// CTrack: appending points with incremental statistics (the live track's
// per-fix cost) and simplifying a 10,000-point track (a saved track shown on
// the map).
#include <benchmark/benchmark.h>

#include <random>

#include "CTrack.h"
#include "TrackTestUtil.h"

static void BM_AppendPtWithStatistics(benchmark::State& state) {
  std::mt19937 rng(1);
  // The fixed seed gives the same walk on every run, and it is generated before timing starts.
  const std::vector<TckPt> pts = RandomWalk(rng, static_cast<size_t>(state.range(0)), 30, 120, 2e-5);
  for (auto _ : state) {
    CTrack t;
    // The second argument is 1 here to include the statistics; BM_SimplifyPt passes 0 when it
    // fills its track.
    for (const TckPt& p : pts) t.AppendPt(p, 1);
    benchmark::DoNotOptimize(t.GetLength());
    benchmark::DoNotOptimize(t.GetArea());
  }
  // Items are points: 5 iterations over 10,000 points count as 50,000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendPtWithStatistics)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void BM_SimplifyPt(benchmark::State& state) {
  std::mt19937 rng(2);
  const std::vector<TckPt> pts = RandomWalk(rng, static_cast<size_t>(state.range(0)), 30, 120, 2e-5);
  for (auto _ : state) {
    // Each iteration simplifies a newly filled track, never an already simplified one; the pause
    // keeps the filling out of the measured time.
    state.PauseTiming();
    CTrack t;
    for (const TckPt& p : pts) t.AppendPt(p, 0);
    state.ResumeTiming();
    t.SimplifyPt(1);
    benchmark::DoNotOptimize(t.GetPtCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplifyPt)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
