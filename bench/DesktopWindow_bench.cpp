/*
 * DesktopWindow_bench.cpp — what the desktop window costs beside a
 * headless run: the program on the demo device opens the navigation map
 * and stays there for a minute (CORVANE_BENCH_SECONDS) of real time, once
 * headless and once in its window on a private Xvfb server, each with the
 * replayed drive moving the position, with a receiver that sends the same
 * fix every second (speed 0: nothing on the map changes) and with no
 * receiver (a still position).  Per run: peak RSS (the kernel's high-water mark), the most
 * threads seen, and the CPU used over the minute on the map in percent of
 * one core.  After the table one line per scenario sets the windowed run
 * beside the headless one.
 *
 * The device root is CORVANE_DEVICE_ROOT or the source tree's ./device,
 * which ./run lays out.  Without Xvfb the windowed runs report an error.
 */
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramBench.h"
#include "platform/testing/Nmea.h"

namespace {

using programbench::BinDir;
using programbench::DeviceRoot;

int Seconds() {
  const char* env = std::getenv("CORVANE_BENCH_SECONDS");
  const int s = env ? std::atoi(env) : 0;
  return s > 0 ? s : 60;
}

// The demo device without its receiver replay: the map shows a still
// position.
std::string StillDeviceRoot() {
  static const std::string root = [] {
    const std::string copy = "/tmp/corvane_window_bench_" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    std::filesystem::copy(DeviceRoot(), copy, std::filesystem::copy_options::recursive, ec);
    std::filesystem::remove(copy + "/Drivers/serial.txt", ec);
    return copy;
  }();
  return root;
}

// The demo device whose receiver sends one unchanged fix a second: the
// drive's first position, standing.
std::string StillFixDeviceRoot() {
  static const std::string root = [] {
    const std::string copy = "/tmp/corvane_window_bench_" + std::to_string(getpid()) + "_fix";
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    std::filesystem::copy(DeviceRoot(), copy, std::filesystem::copy_options::recursive, ec);
    using platform::testing::NmeaSentence;
    std::ofstream log(copy + "/SDMMC/still-fix.nmea", std::ios::binary);
    for (int s = 0; s < 600; ++s) {
      char stamp[16];
      std::snprintf(stamp, sizeof stamp, "%02d%02d%02d.00", 8 + s / 3600, s / 60 % 60, s % 60);
      log << NmeaSentence(std::string("GPRMC,") + stamp + ",A,4709.13076,N,00930.66741,E,0.00,0.0,020626,,,A")
          << NmeaSentence(std::string("GPGGA,") + stamp + ",4709.13076,N,00930.66741,E,1,09,0.9,455.0,M,48.0,M,,")
          << NmeaSentence("GPGSA,A,3,02,05,09,12,15,18,21,25,29,,,,1.8,0.9,1.5");
    }
    std::ofstream(copy + "/Drivers/serial.txt") << "COM6=nmea-replay:\\SDMMC\\still-fix.nmea\n";
    // The demo compass turns; here it stands, so the heading stays too.
    std::ofstream(copy + "/Drivers/heading.txt") << "0 45\n3600 45\n";
    return copy;
  }();
  return root;
}

// Boots, opens the navigation map from the main menu ("地图", the grid's
// middle), stays there, powers off.
std::string Script() {
  const std::string path = "/tmp/corvane_window_bench_" + std::to_string(getpid()) + ".keys";
  std::ofstream(path) << "wait 3000\npress DOWN\npress RIGHT\npress RETURN\nwait " << Seconds() * 1000
                      << "\npress F7\n";
  return path;
}

long StatusField(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// CPU seconds the process used so far (user + system).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string f;
  std::vector<std::string> fields;
  while (rest >> f) fields.push_back(f);
  // After the name: state is field 3, utime 14 and stime 15.
  if (fields.size() < 13) return 0;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using programbench::Spawn;

// A private X server for the windowed runs; empty when none could start.
class Xvfb {
 public:
  Xvfb() {
    for (int n = 90 + getpid() % 100; n < 400 && pid_ <= 0; n += 7) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      struct stat st;
      if (stat(lock.c_str(), &st) == 0) continue;
      pid_ = Spawn({"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {});
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (stat(socket.c_str(), &st) == 0) display_ = ":" + std::to_string(n);
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Figures {
  double rssMb = 0;
  long threads = 0;
  double cpuPercent = 0;
};

// One run; false when the program did not end with status 0.
bool RunOnce(const std::string& root, bool windowed, const std::string& display, Figures* out) {
  std::vector<std::string> argv = {BinDir() + "/Corvane", "--device-root", root, "--keys", Script()};
  argv.push_back(windowed ? "--desktop" : "--headless");
  // The drivers folder follows CORVANE_DEVICE_ROOT: it must name the same
  // root, or the still run would find the replayed receiver again.
  std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_DEVICE_ROOT=" + root};
  if (windowed) env.push_back("DISPLAY=" + display);
  const pid_t pid = Spawn(argv, env);
  if (pid < 0) return false;
  // The CPU of the minute on the map: from the end of the boot and the
  // first drawing (8 s in) to just before the power key (the script's
  // 3 s boot wait and its minute), so the shutdown's saving is not counted.
  const auto start = std::chrono::steady_clock::now();
  const auto mapEnd = start + std::chrono::milliseconds(3000 + Seconds() * 1000 - 500);
  double cpuAtMap = -1, cpuLast = 0;
  auto atMap = start, last = start;
  long threads = 0;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    const auto now = std::chrono::steady_clock::now();
    threads = std::max(threads, StatusField(pid, "Threads"));
    out->rssMb = std::max(out->rssMb, static_cast<double>(StatusField(pid, "VmHWM")) / 1024.0);
    const double cpu = CpuSeconds(pid);
    if (cpuAtMap < 0 && now - start > std::chrono::seconds(8)) {
      cpuAtMap = cpu;
      atMap = now;
    }
    if (cpu > 0 && now <= mapEnd) {
      cpuLast = cpu;
      last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double wall = std::chrono::duration<double>(last - atMap).count();
  out->threads = threads;
  out->cpuPercent = cpuAtMap >= 0 && wall > 1 ? 100.0 * (cpuLast - cpuAtMap) / wall : 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::map<std::string, Figures>& Results() {
  static std::map<std::string, Figures> results;
  return results;
}

// The display server of the windowed runs, stopped at the end of main (a
// server left behind would hold the program's output open).
std::unique_ptr<Xvfb> g_server;

enum class Receiver { Drive, StillFix, None };

void Measure(benchmark::State& state, const std::string& name, Receiver receiver, bool windowed) {
  if (windowed && !g_server) g_server.reset(new Xvfb());
  Xvfb* server = g_server.get();
  if (windowed && server->Display().empty()) {
    state.SkipWithError("no Xvfb: the windowed run needs /usr/bin/Xvfb");
    return;
  }
  Figures f;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string root = receiver == Receiver::None       ? StillDeviceRoot()
                             : receiver == Receiver::StillFix ? StillFixDeviceRoot()
                                                              : DeviceRoot();
    if (!RunOnce(root, windowed, windowed ? server->Display() : "", &f)) {
      state.SkipWithError("the program failed (is the demo device laid out? ./run does it)");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["peak_rss_MB"] = f.rssMb;
  state.counters["threads"] = static_cast<double>(f.threads);
  state.counters["cpu_pct_of_core"] = f.cpuPercent;
  Results()[name] = f;
}

void BM_Window_Drive_Headless(benchmark::State& s) { Measure(s, "drive/headless", Receiver::Drive, false); }
void BM_Window_Drive_Windowed(benchmark::State& s) { Measure(s, "drive/windowed", Receiver::Drive, true); }
void BM_Window_StillFix_Headless(benchmark::State& s) { Measure(s, "fix/headless", Receiver::StillFix, false); }
void BM_Window_StillFix_Windowed(benchmark::State& s) { Measure(s, "fix/windowed", Receiver::StillFix, true); }
void BM_Window_Still_Headless(benchmark::State& s) { Measure(s, "still/headless", Receiver::None, false); }
void BM_Window_Still_Windowed(benchmark::State& s) { Measure(s, "still/windowed", Receiver::None, true); }

BENCHMARK(BM_Window_Drive_Headless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Window_Drive_Windowed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Window_StillFix_Headless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Window_StillFix_Windowed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Window_Still_Headless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Window_Still_Windowed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_server.reset();
  // Side by side: the window's cost over the same minute headless.
  for (const char* scenario : {"drive", "fix", "still"}) {
    const auto h = Results().find(std::string(scenario) + "/headless");
    const auto w = Results().find(std::string(scenario) + "/windowed");
    if (h == Results().end() || w == Results().end()) continue;
    std::printf("%-6s headless %6.1f MB %3ld threads %5.2f %% | windowed %6.1f MB %3ld threads %5.2f %% | "
                "window costs %+6.1f MB %+3ld threads\n",
                scenario, h->second.rssMb, h->second.threads, h->second.cpuPercent, w->second.rssMb,
                w->second.threads, w->second.cpuPercent, w->second.rssMb - h->second.rssMb,
                w->second.threads - h->second.threads);
  }
  std::error_code ec;
  std::filesystem::remove_all("/tmp/corvane_window_bench_" + std::to_string(getpid()), ec);
  std::filesystem::remove_all("/tmp/corvane_window_bench_" + std::to_string(getpid()) + "_fix", ec);
  benchmark::Shutdown();
  return 0;
}
