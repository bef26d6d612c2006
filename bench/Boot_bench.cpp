/*
 * Boot_bench.cpp — a cold boot of the program to its main menu, headless on
 * the demo device, beside the platform demonstration's boot in the same
 * run.  Each boot is a child process whose key script runs once the queue
 * is first idle (the first page shown), so a run is exec to exit: start-up,
 * the first frame, the shutdown.  The program's script first writes the
 * page's texts into a pipe the bench reads (the moment they arrive is the
 * first page, first_page_ms) and then quits as the power key does.
 *
 * /PowerOff: the program left running for a second (start-up done, the
 * services' threads in their loops), then its script writes the texts and
 * quits; the time from the texts to the process's end is the power-off
 * (the services' stops, the module group's release, the exit).
 *
 * Both children must end with status 0, and the program's texts must
 * describe a screen; a failed boot ends the program with status 1.  Peak
 * RSS comes from wait4.  20 repetitions; the median is what counts
 * (targets: the boot under 300 ms, power-off within 50 ms, 64 MB for the
 * program).
 *
 * The device root is CORVANE_DEVICE_ROOT or the source tree's ./device,
 * which ./run lays out.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "PeerRatio.h"

#include "ProgramBench.h"

namespace {

using programbench::BinDir;
using programbench::Boot;
using programbench::BootTimes;
using programbench::DeviceRoot;

bool g_failed = false;

std::string Script(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/corvane_boot_bench_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

// The pipe the program's key script writes the first page's texts into.
const std::string& TextsPipe() {
  static const std::string path = [] {
    const std::string p = "/tmp/corvane_boot_bench_" + std::to_string(getpid()) + ".texts";
    unlink(p.c_str());
    mkfifo(p.c_str(), 0600);
    return p;
  }();
  return path;
}

// powerOff: the time counted is from the texts to the end.
void RunBoots(benchmark::State& state, const std::vector<std::string>& argv, const std::string& pipe,
              bool powerOff = false) {
  long peak = 0;
  double firstPage = 0;
  for (auto _ : state) {
    BootTimes t;
    if (!Boot(argv, pipe, &t)) {
      state.SkipWithError(("the boot failed: " + argv[0] + " (is the demo device laid out? ./run does it)").c_str());
      g_failed = true;
      return;
    }
    if (!pipe.empty() && (t.firstPage < 0 || t.texts.find("\"kind\"") == std::string::npos)) {
      state.SkipWithError("the first page's texts did not come");
      g_failed = true;
      return;
    }
    state.SetIterationTime(powerOff ? t.exit - t.firstPage : t.exit);
    peak = std::max(peak, t.rssKb);
    firstPage += t.firstPage;
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
  if (!pipe.empty() && !powerOff)
    state.counters["first_page_ms"] = firstPage / static_cast<double>(state.iterations()) * 1000.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_Boot_Corvane(benchmark::State& state) {
  static const std::string keys = Script("corvane.keys", "texts " + TextsPipe() + "\nquit\n");
  RunBoots(state, {BinDir() + "/Corvane", "--device-root", DeviceRoot(), "--headless", "--keys", keys},
           TextsPipe());
}

void BM_PowerOff_Corvane(benchmark::State& state) {
  static const std::string keys = Script("poweroff.keys", "wait 1000\ntexts " + TextsPipe() + "\nquit\n");
  RunBoots(state, {BinDir() + "/Corvane", "--device-root", DeviceRoot(), "--headless", "--keys", keys},
           TextsPipe(), true);
}

void BM_Boot_Platformdemo(benchmark::State& state) {
  static const std::string keys = Script("demo.keys", "quit\n");
  RunBoots(state, {BinDir() + "/platformdemo", "--headless", "--keys", keys}, "");
}

BENCHMARK(BM_Boot_Corvane)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerOff_Corvane)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_Platformdemo)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = peerratio::Main(argc, argv, {{"_Corvane", "_Platformdemo"}});
  const std::string prefix = "/tmp/corvane_boot_bench_" + std::to_string(getpid());
  for (const char* end : {".texts", "_corvane.keys", "_poweroff.keys", "_demo.keys"}) unlink((prefix + end).c_str());
  return g_failed ? 1 : status;
}
