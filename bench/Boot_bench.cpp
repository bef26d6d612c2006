/*
 * Boot_bench.cpp — a cold boot of the program to its main menu, headless on
 * the demo device, beside the platform demonstration's boot in the same
 * run.  Each boot is a child process with the key script "quit", which runs
 * once the queue is first idle (the first page shown), so a run is exec to
 * exit: start-up, the first frame, the shutdown.  Peak RSS comes from
 * wait4.  20 repetitions; the median is what counts (targets: under 300 ms
 * and 64 MB for the program).
 *
 * The device root is CORVANE_DEVICE_ROOT or the source tree's ./device,
 * which ./run lays out.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PeerRatio.h"

#include "ProgramBench.h"

namespace {

using programbench::BinDir;
using programbench::DeviceRoot;

std::string QuitScript() {
  const std::string path = "/tmp/corvane_boot_bench_" + std::to_string(getpid()) + ".keys";
  std::ofstream(path) << "quit\n";
  return path;
}

// One boot: wall time in seconds and peak RSS in kB; false when the child
// failed.
bool Boot(const std::vector<std::string>& argv, double* seconds, long* rssKb) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = programbench::Spawn(argv);
  if (pid < 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *rssKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunBoots(benchmark::State& state, const std::vector<std::string>& argv) {
  long peak = 0;
  for (auto _ : state) {
    double seconds = 0;
    long rss = 0;
    if (!Boot(argv, &seconds, &rss)) {
      state.SkipWithError(("the boot failed: " + argv[0] + " (is the demo device laid out? ./run does it)").c_str());
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_Boot_Corvane(benchmark::State& state) {
  static const std::string keys = QuitScript();
  RunBoots(state, {BinDir() + "/Corvane", "--device-root", DeviceRoot(), "--headless", "--keys", keys});
}

void BM_Boot_Platformdemo(benchmark::State& state) {
  static const std::string keys = QuitScript();
  RunBoots(state, {BinDir() + "/platformdemo", "--headless", "--keys", keys});
}

BENCHMARK(BM_Boot_Corvane)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_Platformdemo)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Corvane", "_Platformdemo"}}); }
