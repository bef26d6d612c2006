// NMEA parser throughput over a large generated receiver log (GPS, BeiDou and
// GLONASS talkers, multi-sentence GSV cycles): sentences and bytes per second.
// And the latency of a fix: from the last byte of the sentence that closes a
// receiver second to the published record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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

// Each iteration feeds one receiver second but the last byte of its closing
// sentence (untimed), then that byte: the time until the epoch callback has
// the record.  The parser has learnt the cycle from the seconds before, so
// nothing waits for the next second.
namespace {

struct LatencyProbe {
  std::chrono::steady_clock::time_point published;
  int64_t epochs = 0;
};

void OnLatencyEpoch(GPSInfo*, void* user) {
  LatencyProbe* probe = static_cast<LatencyProbe*>(user);
  probe->published = std::chrono::steady_clock::now();
  ++probe->epochs;
}

}  // namespace

static void BM_NmeaFixLatency(benchmark::State& state) {
  std::vector<std::string> seconds;
  for (int s = 0; s < 600; ++s) seconds.push_back(nmeatest::Epoch(s, 39.9 + s * 1e-4, 116.3 + s * 1e-4));
  CNmeaParser parser;
  LatencyProbe probe;
  parser.SetEpochCallback(&OnLatencyEpoch, &probe);
  for (int s = 0; s < 3; ++s) {
    parser.Input(reinterpret_cast<const BYTE*>(seconds[s].data()), static_cast<DWORD>(seconds[s].size()));
  }
  size_t next = 3;
  int64_t late = 0;
  for (auto _ : state) {
    const std::string& second = seconds[next];
    next = (next + 1) % seconds.size();
    const int64_t before = probe.epochs;
    parser.Input(reinterpret_cast<const BYTE*>(second.data()), static_cast<DWORD>(second.size() - 1));
    if (probe.epochs != before) ++late;  // published before its closing byte: a fault
    const auto start = std::chrono::steady_clock::now();
    parser.PutByte(static_cast<BYTE>(second.back()));
    if (probe.epochs != before + 1) {
      ++late;
      state.SetIterationTime(0);
      continue;
    }
    state.SetIterationTime(std::chrono::duration<double>(probe.published - start).count());
  }
  if (late) state.SkipWithError("an epoch was not published at its closing byte");
  state.counters["epochs"] = static_cast<double>(probe.epochs);
}
BENCHMARK(BM_NmeaFixLatency)->UseManualTime()->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
