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
 *
 * A ratio means something only when both sides computed the same answer:
 * a benchmark that finds they differ calls Mismatch, which skips the run
 * with the error and makes Main return 1.  Any other run ended by an error
 * fails the program too, except one ended by Unavailable (a peer that is
 * not installed), so a smoke run of every program shows a broken set-up.
 *
 * Smoke() is true when CORVANE_BENCH_SMOKE is set (the ctest "bench"
 * label): programs with a fixed iteration count or a large set-up take
 * one short pass then.
 */
#ifndef BENCH_PEERRATIO_H
#define BENCH_PEERRATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace peerratio {

struct Pair {
  std::string subject;
  std::string peer;
};

constexpr const char kUnavailable[] = "unavailable: ";
constexpr const char kMismatch[] = "mismatch: ";

/* Ends the run: the two sides disagree (what is printed says how). */
inline void Mismatch(benchmark::State& state, const std::string& what) {
  std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
  state.SkipWithError((kMismatch + what).c_str());
}

/* Ends the run without failing the program: an optional peer is missing. */
inline void Unavailable(benchmark::State& state, const std::string& why) {
  state.SkipWithError((kUnavailable + why).c_str());
}

/* Records the answer `value` of one side (`side`) for the comparison
 * `what`; when another side recorded a different answer before, the run
 * ends with Mismatch.  For pairs whose sides run one after the other. */
inline void Agree(benchmark::State& state, const std::string& what, const std::string& side, long long value) {
  static std::map<std::string, std::pair<std::string, long long>> answers;
  const auto at = answers.find(what);
  if (at == answers.end()) {
    answers[what] = {side, value};
  } else if (at->second.second != value) {
    Mismatch(state, what + ": " + at->second.first + " gave " + std::to_string(at->second.second) + ", " + side +
                        " " + std::to_string(value));
  }
}

inline bool Smoke() {
  const char* v = std::getenv("CORVANE_BENCH_SMOKE");
  return v && *v && *v != '0';
}

/* n iterations, or one in a smoke run. */
inline benchmark::IterationCount Iterations(benchmark::IterationCount n) { return Smoke() ? 1 : n; }

class Reporter : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) {
        if (r.error_message.rfind(kUnavailable, 0) != 0) m_failed = true;
        continue;
      }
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
    if (m_failed) std::fprintf(out, "\nFAILED: a run ended with an error or the two sides differ (see above)\n");
    std::fflush(out);
  }

  bool Failed() const { return m_failed; }

 private:
  std::vector<Pair> m_pairs;
  std::vector<std::string> m_names;
  std::map<std::string, size_t> m_order;
  std::map<std::string, double> m_rates;
  std::map<std::string, bool> m_medians;
  bool m_failed = false;
};

/* The body of main: runs the selected benchmarks with the reporter; 1 when
 * a run failed (see Mismatch). */
inline int Main(int argc, char** argv, std::vector<Pair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}

}  // namespace peerratio

#endif  // BENCH_PEERRATIO_H
