// NMEA parser throughput over a large generated receiver log (GPS, BeiDou and
// GLONASS talkers, multi-sentence GSV cycles): sentences and bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "CNmeaParser.h"
#include "NmeaTestUtil.h"

static void BM_NmeaParserThroughput(benchmark::State& state) {
  const std::string log = nmeatest::Log(3600);  // one hour at 1 Hz
  const int64_t sentences = std::count(log.begin(), log.end(), '$');
  CNmeaParser parser;
  int64_t epochs = 0;
  parser.SetEpochCallback([](GPSInfo*, void* n) { ++*static_cast<int64_t*>(n); }, &epochs);
  for (auto _ : state) {
    parser.Input(reinterpret_cast<const BYTE*>(log.data()), static_cast<DWORD>(log.size()));
  }
  state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
  benchmark::DoNotOptimize(epochs);
}
BENCHMARK(BM_NmeaParserThroughput)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
