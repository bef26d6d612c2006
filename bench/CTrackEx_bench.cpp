// CTrackEx: appending to the live-track log, which must survive a kill at any
// moment, against its physical floor on the same disk folder: one 48-byte
// append and fdatasync on a plain file.  Both run in this program, one point
// per call; the log also with the recording strategy's batches of 30 and with
// a full ring.  Besides points per second each reports the syncs and the
// bytes written per point, and the program ends with the time ratio
// (log / plain file; above 1 = slower).
//
// Syncs are counted by wrapping fsync and fdatasync in this program (the
// platform library's calls bind to the wrappers); bytes are the process's
// write-call bytes from /proc/self/io.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CTrackEx.h"
#include "TrackTestUtil.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

std::atomic<long long> g_syncs{0};

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  ++g_syncs;
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  ++g_syncs;
  return real(fd);
}

namespace {

constexpr int64_t kT0 = 1700000000;
constexpr int kPoints = 3000;  // points per measured run, the same for every case

long long BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

TckPt Point(int64_t i) { return Pt(30 + i * 1e-5, 120 + i * 1e-5, kT0 + i, 1.5, 90.0f, 100.0); }

std::vector<TckPt> Points(int64_t from, size_t n) {
  std::vector<TckPt> v;
  for (size_t k = 0; k < n; ++k) v.push_back(Point(from + static_cast<int64_t>(k)));
  return v;
}

// Measures the body over kPoints points: real time, syncs and bytes.
template <typename Body>
void Measure(benchmark::State& state, int batch, Body body) {
  double seconds = 0;
  long long syncs = 0, bytes = 0, points = 0;
  for (auto _ : state) {
    const long long s0 = g_syncs.load(), b0 = BytesWritten();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPoints; i += batch) body(i);
    const auto t1 = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    syncs += g_syncs.load() - s0;
    bytes += BytesWritten() - b0;
    points += kPoints;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["points/s"] = static_cast<double>(points) / seconds;
  state.counters["syncs/point"] = static_cast<double>(syncs) / static_cast<double>(points);
  state.counters["bytes/point"] = static_cast<double>(bytes) / static_cast<double>(points);
}

// The live-track log in a fresh device root: empty (growing), or a full ring.
void BM_LiveLogAppend(benchmark::State& state, bool fullRing, int batch) {
  platform::testing::TempDeviceRoot root("ctrackex_bench_");
  std::filesystem::create_directories(root.Host("APP"));
  CTrackEx log;
  log.SetFilePathEx("Log.dat");
  log.SetOverWrt(1);
  if (log.OpenEx() != 1) {
    state.SkipWithError("cannot open the log");
    return;
  }
  int64_t next = 0;
  if (fullRing) {
    for (; next < 10000; next += 100) log.AppendEx(Points(next, 100));
    log.AppendEx(Points(next++, 1));  // ".right" is in step from here on
  }
  Measure(state, batch, [&](int) {
    if (log.AppendEx(Points(next, static_cast<size_t>(batch))) != 1) state.SkipWithError("append failed");
    next += batch;
  });
}

// The floor: one 48-byte record appended and synced per point.
void BM_PlainAppendFdatasync(benchmark::State& state) {
  platform::testing::TempDeviceRoot root("ctrackex_bench_");
  std::filesystem::create_directories(root.Host("APP"));
  const int fd = open(root.Host("APP/plain.dat").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    state.SkipWithError("cannot create the plain file");
    return;
  }
  int64_t next = 0;
  Measure(state, 1, [&](int) {
    uint8_t record[kTckPtFileSize];
    EncodeTckPt(Point(next++), record);
    if (write(fd, record, sizeof record) != static_cast<ssize_t>(sizeof record) || fdatasync(fd) != 0)
      state.SkipWithError("write failed");
  });
  close(fd);
}

// Each repetition starts from a fresh folder; the medians are compared.
void Shape(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PlainAppendFdatasync)->Name("plain_append_fdatasync")->Apply(Shape);
BENCHMARK_CAPTURE(BM_LiveLogAppend, one_point_growing, false, 1)->Apply(Shape);
BENCHMARK_CAPTURE(BM_LiveLogAppend, one_point_full_ring, true, 1)->Apply(Shape);
BENCHMARK_CAPTURE(BM_LiveLogAppend, batch_of_30_growing, false, 30)->Apply(Shape);

// Prints the table as usual and keeps the median points per second of each
// benchmark.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("points/s");
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && it != r.counters.end())
        rates[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double plain = 0;
  for (const auto& kv : reporter.rates)
    if (kv.first.find("plain_append_fdatasync") == 0) plain = kv.second;
  if (plain <= 0) return 0;
  std::printf("\npoints/s: plain append + fdatasync %.0f\n", plain);
  for (const auto& kv : reporter.rates) {
    if (kv.first.find("BM_LiveLogAppend") != 0) continue;
    std::printf("  %-50s %8.0f points/s   time ratio log/plain %.2f\n", kv.first.c_str(), kv.second,
                plain / kv.second);
  }
  return 0;
}
