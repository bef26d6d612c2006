/*
 * Speech_bench.cpp — synthesis of one guidance prompt by the speech
 * stand-in, as a real-time factor: the counter "rtf" is the synthesis
 * time over the duration of the speech made (below 1: faster than it is
 * spoken).  Items: prompts.  No peer: the figure is the ratio itself.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "parlance/Speech.h"

namespace {

void BM_SynthesizePrompt(benchmark::State& state) {
  const std::wstring text = state.range(0) ? L"前方500米后左转驶入 长安街、然后请右转驶入 建国路" : L"请左转";
  parlance::Pcm pcm;
  double spoken = 0, took = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    parlance::Synthesize(text, pcm);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (pcm.sampleRate > 0) spoken += static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
  }
  state.counters["rtf"] = spoken > 0 ? took / spoken : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesizePrompt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
