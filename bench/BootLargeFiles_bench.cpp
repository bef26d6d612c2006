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
 * texts into a pipe and quits.  A boot with a large file must leave it
 * aside ("<name>.damaged-…") and the file's place empty or small; the copy
 * is moved back before the next boot, so each boot meets the 100 MB file.
 * The figures are medians of the boots' times and the largest peak RSS
 * (wait4); the table after the run sets each case beside the normal boot.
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

struct Figures {
  double medianMs = 0;
  double peakMb = 0;
};
std::map<std::string, Figures> g_figures;
std::vector<std::string> g_order;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Boots on the private device; `large`, when set, is the device-relative
// path of the file grown to kLargeBytes.
void RunBoots(benchmark::State& state, const std::string& label, const std::string& large) {
  if (Device().empty()) {
    state.SkipWithError("the demo device could not be copied (is it laid out? ./run does it)");
    g_failed = true;
    return;
  }
  const std::string file = large.empty() ? std::string() : Device() + "/" + large;
  if (!file.empty() && !WriteLarge(file)) {
    state.SkipWithError(("cannot write " + file).c_str());
    g_failed = true;
    return;
  }
  const std::vector<std::string> argv = {BinDir() + "/Corvane", "--device-root", Device(), "--headless", "--keys",
                                         Keys()};
  std::vector<double> times;
  long peak = 0;
  for (auto _ : state) {
    BootTimes t;
    if (!Boot(argv, Scratch() + "/texts", &t) || t.firstPage < 0 ||
        t.texts.find("\"kind\"") == std::string::npos) {
      state.SkipWithError("the boot failed or showed no first page");
      g_failed = true;
      break;
    }
    state.SetIterationTime(t.exit);
    times.push_back(t.exit * 1000.0);
    peak = std::max(peak, t.rssKb);
    if (file.empty()) continue;
    // The boot must have refused the file: set aside, its place small.
    const std::string aside = AsideCopy(file);
    std::error_code ec;
    const bool refused = !aside.empty() && fs::file_size(aside, ec) == kLargeBytes &&
                         (!fs::exists(file) || fs::file_size(file, ec) < (1u << 20));
    if (refused) fs::rename(aside, file, ec);
    if (!refused || ec) {
      state.SkipWithError(("the boot did not set " + large + " aside").c_str());
      g_failed = true;
      break;
    }
  }
  if (!file.empty()) fs::remove(file);
  if (times.empty()) return;
  const Figures f{Median(times), static_cast<double>(peak) / 1024.0};
  state.counters["median_ms"] = f.medianMs;
  state.counters["peak_rss_MB"] = f.peakMb;
  state.SetItemsProcessed(state.iterations());
  if (!g_figures.count(label)) g_order.push_back(label);
  g_figures[label] = f;
}

benchmark::IterationCount Boots() { return peerratio::Iterations(20); }

void BM_Boot_Normal(benchmark::State& state) { RunBoots(state, "normal", ""); }
void BM_Boot_StateIni100MB(benchmark::State& state) {
  RunBoots(state, "State.ini 100 MB", "ResidentFlash/UserData/State/State.ini");
}
void BM_Boot_SysIni100MB(benchmark::State& state) { RunBoots(state, "Sys.ini 100 MB", "APP/Sys.ini"); }

BENCHMARK(BM_Boot_Normal)->Iterations(Boots())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_StateIni100MB)->Iterations(Boots())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boot_SysIni100MB)->Iterations(Boots())->UseManualTime()->Unit(benchmark::kMillisecond);

// Each case beside the normal boot, with the limits the boot must keep.
void PrintTable() {
  const auto normal = g_figures.find("normal");
  if (normal == g_figures.end()) return;
  std::printf("\n%-20s %12s %12s %12s %12s\n", "boot", "median ms", "peak RSS MB", "time ratio", "RSS ratio");
  for (const std::string& label : g_order) {
    const Figures& f = g_figures[label];
    std::printf("%-20s %12.1f %12.1f %12.3g %12.3g\n", label.c_str(), f.medianMs, f.peakMb,
                f.medianMs / normal->second.medianMs, f.peakMb / normal->second.peakMb);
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
