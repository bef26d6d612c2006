/*
 * PeerRatio.h — a benchmark main that prints, after the usual table, the
 * ratio of each measured operation to its peer measured in the same run:
 *
 *     ratio  FT_DrawText/chinese  /  CSdeFont/chinese  =  1.07  (412 ns vs 385 ns)
 *
 * A ratio above 1 means ours is slower.  Pairs are named by benchmark name
 * (without arguments' suffixes changing between them).
 */
#ifndef BENCH_PEERRATIO_H
#define BENCH_PEERRATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace peerratio {

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// pairs: {ours, peer} benchmark names.
inline int Main(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const auto& p : pairs) {
    auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    std::printf("ratio  %s  /  %s  =  %.2f  (%.0f ns vs %.0f ns)\n", p.first.c_str(), p.second.c_str(),
                a->second / b->second, a->second, b->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace peerratio

#endif  // BENCH_PEERRATIO_H
