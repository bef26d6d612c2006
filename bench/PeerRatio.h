/*
 * PeerRatio.h — a console reporter that, after the usual table, prints each
 * measured run beside the run of its peer and the ratio of the two times
 * per item (ours / peer: above 1 means ours is slower), to three
 * significant digits so that small ratios (0.0526 for 19×) stay readable.
 *
 * A pair is named by a substitution on run names: every run whose name
 * contains `subject` is paired with the run whose name has `peer` in its
 * place (same arguments, same thread count).  Figures are items per second
 * (SetItemsProcessed); with --benchmark_repetitions the medians are used.
 * A run timed by hand ("/manual_time") pairs with the peer's plain run.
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

struct Pair {
  std::string subject;
  std::string peer;
};

class Reporter : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const auto rate = r.counters.find("items_per_second");
      if (rate == r.counters.end()) continue;
      std::string name = r.benchmark_name();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        name = name.substr(0, name.rfind("_median"));
        m_medians[name] = true;
      } else if (m_medians.count(name)) {
        continue;
      }
      if (m_order.find(name) == m_order.end()) m_order[name] = m_names.size(), m_names.push_back(name);
      m_rates[name] = rate->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-58s %14s %14s %8s\n", "run (ours vs peer)", "ours items/s", "peer items/s",
                 "ratio");
    for (const Pair& pair : m_pairs) {
      for (const std::string& name : m_names) {
        const size_t at = name.find(pair.subject);
        if (at == std::string::npos) continue;
        std::string peer = name;
        peer.replace(at, pair.subject.size(), pair.peer);
        // A run timed by hand pairs with its peer's run of the same arguments.
        const size_t manual = peer.rfind("/manual_time");
        if (manual != std::string::npos && manual + 12 == peer.size() && !m_rates.count(peer))
          peer.erase(manual);
        const auto p = m_rates.find(peer);
        if (p == m_rates.end() || p->second <= 0) continue;
        const double ours = m_rates[name];
        std::string label = name + " vs " + pair.peer;
        std::fprintf(out, "%-58s %14.4g %14.4g %8.3g\n", label.c_str(), ours, p->second,
                     ours > 0 ? p->second / ours : 0.0);
      }
    }
    std::fflush(out);
  }

 private:
  std::vector<Pair> m_pairs;
  std::vector<std::string> m_names;
  std::map<std::string, size_t> m_order;
  std::map<std::string, double> m_rates;
  std::map<std::string, bool> m_medians;
};

/* The body of main: runs the selected benchmarks with the reporter. */
inline int Main(int argc, char** argv, std::vector<Pair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace peerratio

#endif  // BENCH_PEERRATIO_H
