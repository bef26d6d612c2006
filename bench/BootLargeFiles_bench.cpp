/*
 * BootLargeFiles_bench.cpp — the boot to the first page with one of the
 * device's ini files grown to 100 MB (State.ini of the trip statistics,
 * Sys.ini of the system paths), beside a normal boot on the same device.
 * A file that large is damaged: the boot must set it aside unread, so it
 * takes no longer than twice a normal boot and stays under 64 MB.
 *
 * Every boot runs on a private copy of the demo device (CORVANE_DEVICE_ROOT
 * or the source tree's ./device, which ./run lays out), headless, as a
 * child process from exec to exit whose key script writes the first page's
 * texts into a pipe and quits.  The large file is kept in a scratch
 * folder and moved in place for each boot of its case; the boot must set
 * it aside ("<name>.damaged-…") and leave its place empty or small, then
 * it moves back out and the device's own copy back in, so every boot of a
 * case meets the 100 MB file and every normal boot the device as laid out.
 * One boot per repetition (20), so --benchmark_enable_random_interleaving
 * =true can mix the cases' boots under the same machine load.  The table
 * after the run gives each case's median time and largest peak RSS (wait4)
 * beside the normal boot's.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PeerRatio.h"

#include "ProgramBench.h"

namespace {

namespace fs = std::filesystem;

using programbench::BinDir;
using programbench::Boot;
using programbench::BootTimes;

constexpr size_t kLargeBytes = 100u << 20;

bool g_failed = false;

const std::string& Scratch() {
  static const std::string path = "/tmp/corvane_large_files_bench_" + std::to_string(getpid());
  return path;
}

// The private device: a copy of the demo device, made once.
const std::string& Device() {
  static const std::string path = [] {
    const std::string to = Scratch() + "/device";
    std::error_code ec;
    fs::create_directories(Scratch(), ec);
    fs::copy(programbench::DeviceRoot(), to, fs::copy_options::recursive, ec);
    return ec ? std::string() : to;
  }();
  return path;
}

const std::string& Keys() {
  static const std::string path = [] {
    const std::string texts = Scratch() + "/texts";
    unlink(texts.c_str());
    mkfifo(texts.c_str(), 0600);
    const std::string p = Scratch() + "/boot.keys";
    std::ofstream(p) << "texts " << texts << "\nquit\n";
    return p;
  }();
  return path;
}

// A damaged ini file of kLargeBytes: a UTF-16LE file whose head is sound
// and whose lines go on and on.
bool WriteLarge(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string line;
  for (const char c : std::string("k=0123456789abcdefghijklmnopqrstuvwxyz\r\n")) line += {c, '\0'};
  std::string chunk = std::string("\xFF\xFE", 2);
  while (chunk.size() + line.size() <= (1u << 20)) chunk += line;
  for (size_t written = 0; written < kLargeBytes && out; written += chunk.size())
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), kLargeBytes - written)));
  return static_cast<bool>(out);
}

// The copy the boot set aside of `path`, empty when none.
std::string AsideCopy(const std::string& path) {
  const fs::path p(path);
  const std::string stem = p.filename().string() + ".damaged-";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p.parent_path(), ec))
    if (e.path().filename().string().rfind(stem, 0) == 0) return e.path().string();
  return std::string();
}

// Every boot of a case: times in ms, the largest peak RSS in kB.
struct Boots {
  std::vector<double> ms;
  long peakKb = 0;
};
std::map<std::string, Boots> g_boots;
std::vector<std::string> g_order;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Puts the large copy of `file` in its place for one boot, the device's
// own copy (if any) kept beside the large one in the scratch folder.
bool SwapInLarge(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  const std::string large = Scratch() + "/" + name + ".large", own = Scratch() + "/" + name + ".own";
  std::error_code ec;
  if (!fs::exists(large) && !WriteLarge(large)) return false;
  if (fs::exists(file)) fs::rename(file, own, ec);
  fs::create_directories(fs::path(file).parent_path(), ec);
  fs::rename(large, file, ec);
  return !ec;
}

// After a boot with the large copy: true when the boot set it aside unread
// ("<name>.damaged-…" beside it, the file's place empty or small).  The
// large copy goes back to the scratch folder, the device's own copy back
// in place, so the next boot of any case finds the device as it was.
bool SwapOutLarge(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  const std::string large = Scratch() + "/" + name + ".large", own = Scratch() + "/" + name + ".own";
  const std::string aside = AsideCopy(file);
  std::error_code ec;
  const bool refused = !aside.empty() && fs::file_size(aside, ec) == kLargeBytes &&
                       (!fs::exists(file) || fs::file_size(file, ec) < (1u << 20));
  fs::rename(aside.empty() ? file : aside, large, ec);
  fs::remove(file, ec);
  if (fs::exists(own)) fs::rename(own, file, ec);
  return refused && !ec;
}

// One boot on the private device; `large`, when set, is the device-relative
// path of the file grown to kLargeBytes for it.
void RunBoot(benchmark::State& state, const std::string& label, const std::string& large) {
  if (Device().empty()) {
    state.SkipWithError("the demo device could not be copied (is it laid out? ./run does it)");
    g_failed = true;
    return;
  }
  const std::string file = large.empty() ? std::string() : Device() + "/" + large;
  const std::vector<std::string> argv = {BinDir() + "/Corvane", "--device-root", Device(), "--headless", "--keys",
                                         Keys()};
  Boots& boots = g_boots[label];
  if (std::find(g_order.begin(), g_order.end(), label) == g_order.end()) g_order.push_back(label);
  for (auto _ : state) {
    if (!file.empty() && !SwapInLarge(file)) {
      state.SkipWithError(("cannot put a large " + large + " in place").c_str());
      g_failed = true;
      return;
    }
    BootTimes t;
    const bool booted =
        Boot(argv, Scratch() + "/texts", &t) && t.firstPage >= 0 && t.texts.find("\"kind\"") != std::string::npos;
    if (!file.empty() && !SwapOutLarge(file) && booted) {
      state.SkipWithError(("the boot did not set " + large + " aside").c_str());
      g_failed = true;
      return;
    }
    if (!booted) {
      state.SkipWithError("the boot failed or showed no first page");
      g_failed = true;
      return;
    }
    state.SetIterationTime(t.exit);
    boots.ms.push_back(t.exit * 1000.0);
    boots.peakKb = std::max(boots.peakKb, t.rssKb);
    state.counters["peak_rss_MB"] = static_cast<double>(t.rssKb) / 1024.0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Boot_Normal(benchmark::State& state) { RunBoot(state, "normal", ""); }
void BM_Boot_StateIni100MB(benchmark::State& state) {
  RunBoot(state, "State.ini 100 MB", "ResidentFlash/UserData/State/State.ini");
}
void BM_Boot_SysIni100MB(benchmark::State& state) { RunBoot(state, "Sys.ini 100 MB", "APP/Sys.ini"); }

// One boot per repetition, so that --benchmark_enable_random_interleaving
// can mix the cases' boots and the machine's load falls on all alike.
int Repetitions() { return peerratio::Smoke() ? 1 : 20; }

BENCHMARK(BM_Boot_Normal)->Iterations(1)->Repetitions(Repetitions())->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_StateIni100MB)->Iterations(1)->Repetitions(Repetitions())->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_SysIni100MB)->Iterations(1)->Repetitions(Repetitions())->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each case beside the normal boot, with the limits the boot must keep.
void PrintTable() {
  const auto normal = g_boots.find("normal");
  if (normal == g_boots.end() || normal->second.ms.empty()) return;
  const double normalMs = Median(normal->second.ms), normalMb = normal->second.peakKb / 1024.0;
  std::printf("\n%-20s %6s %12s %12s %12s %12s\n", "boot", "boots", "median ms", "peak RSS MB", "time ratio",
              "RSS ratio");
  for (const std::string& label : g_order) {
    const Boots& b = g_boots[label];
    if (b.ms.empty()) continue;
    const double ms = Median(b.ms), mb = b.peakKb / 1024.0;
    std::printf("%-20s %6zu %12.1f %12.1f %12.3g %12.3g\n", label.c_str(), b.ms.size(), ms, mb, ms / normalMs,
                mb / normalMb);
  }
  std::printf("limits: time ratio at most 2, peak RSS under 64 MB\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int status = peerratio::Main(argc, argv, {{"_StateIni100MB", "_Normal"}, {"_SysIni100MB", "_Normal"}});
  PrintTable();
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return g_failed ? 1 : status;
}
