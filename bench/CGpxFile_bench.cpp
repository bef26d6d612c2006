/*
 * CGpxFile_bench.cpp — reading a track file just under the reader's size
 * limit (kMaxGpxFileSize, 64 MiB; some 480 000 points in one segment, the
 * layout the writer uses): the head alone (the track list's read at
 * start-up) and the head with the points (a shown track).
 *
 * Each read runs in a child process forked for it; the figure is the
 * child's peak resident memory (wait4) above that of a child that reads
 * nothing, in MB and as a multiple of the file's size.  The peer reads the
 * same file as one tree, the way the reader used to (the file read, copied
 * out of its byte-order mark, copied again as the parser's buffer, parsed
 * whole with RapidXml): both must count the same points.  Time is the
 * child's, from fork to exit.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "CGpxFile.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

const std::string kHostFile = "ResidentFlash/UserData/Track/Large.gpx";
const std::wstring kDeviceFile = L"\\ResidentFlash\\UserData\\Track\\Large.gpx";

platform::testing::TempDeviceRoot& Root() {
  static platform::testing::TempDeviceRoot root("corvane-gpx-bench-");
  return root;
}

// Writes the file once: the writer's layout, points until the next would
// pass the limit.  Returns the number of points.
long long MakeFile() {
  static long long points = -1;
  if (points >= 0) return points;
  const std::string path = Root().root() + "/" + kHostFile;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
      "<gpx version=\"1.0\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/0\">\r\n"
      "\t<trk>\r\n\t\t<name>Large</name>\r\n"
      "\t\t<extensions xmlns=\"urn:x-trailkeep:gpx-track-head:1\">\r\n\t\t\t<color>255</color>\r\n"
      "\t\t\t<visible>1</visible>\r\n\t\t\t<vacuated>1</vacuated>\r\n\t\t</extensions>\r\n\t\t<trkseg>\r\n";
  const std::string tail = "\t\t</trkseg>\r\n\t</trk>\r\n</gpx>\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  size_t size = head.size() + tail.size();
  long long n = 0;
  char point[256];
  for (;; ++n) {
    const int len =
        std::snprintf(point, sizeof point,
                      "\t\t\t<trkpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t\t\t<ele>%.6f</ele>\r\n"
                      "\t\t\t\t<time>2025-12-11T%02lld:%02lld:%02lldZ</time>\r\n\t\t\t</trkpt>\r\n",
                      47.0 + (n % 100000) * 1e-5, 9.5 + (n % 70000) * 1e-5, 400.0 + n % 500, (n / 3600) % 24,
                      (n / 60) % 60, n % 60);
    if (size + static_cast<size_t>(len) > kMaxGpxFileSize) break;
    out.write(point, len);
    size += static_cast<size_t>(len);
  }
  out << tail;
  points = out ? n : 0;
  return points;
}

double FileMb() {
  return static_cast<double>(std::filesystem::file_size(Root().root() + "/" + kHostFile)) / (1 << 20);
}

// Runs read in a child; its answer comes back through a pipe.  peakKb: the
// child's peak resident memory.
bool InChild(const std::function<long long()>& read, long long& answer, long& peakKb, double& seconds) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const long long value = read();
    const ssize_t ignored = write(fds[1], &value, sizeof value);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  answer = -1;
  const bool got = ::read(fds[0], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakKb = usage.ru_maxrss;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long IdleChildKb() {
  static long kb = -1;
  if (kb < 0) {
    long long answer = 0;
    double seconds = 0;
    if (!InChild([] { return 0LL; }, answer, kb, seconds)) kb = 0;
  }
  return kb;
}

void Measure(benchmark::State& state, const char* what, const char* side,
             const std::function<long long()>& read) {
  const long long points = MakeFile();
  if (points <= 0) {
    state.SkipWithError("cannot write the track file");
    return;
  }
  const long idle = IdleChildKb();
  long peak = 0;
  for (auto _ : state) {
    long long answer = 0;
    long kb = 0;
    double seconds = 0;
    if (!InChild(read, answer, kb, seconds)) {
      state.SkipWithError("the reading child failed");
      return;
    }
    peerratio::Agree(state, what, side, answer);
    if (answer != points) {
      peerratio::Mismatch(
          state, std::string(what) + ": " + std::to_string(answer) + " points of " + std::to_string(points));
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, kb);
  }
  const double mb = static_cast<double>(peak - idle) / 1024.0;
  state.counters["peak_MB"] = mb;
  state.counters["x_file"] = mb / FileMb();
  state.SetItemsProcessed(state.iterations());
}

long long OurHead() {
  std::vector<TckPt> none;
  GpxTrackData data(none);
  CGpxFile file;
  return file.LoadHeadInfo(kDeviceFile, data) ? data.count : -1;
}

long long OurTrack() {
  std::vector<TckPt> points;
  GpxTrackData data(points);
  CGpxFile file;
  return file.LoadTrack(kDeviceFile, data) ? static_cast<long long>(points.size()) : -1;
}

// The whole document as one tree, with the reader's former copies.
long long WholeTree() {
  std::ifstream in(Root().root() + "/" + kHostFile, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
  raw.clear();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
  } catch (const rapidxml::parse_error&) {
    return -1;
  }
  const auto* gpx = doc.first_node("gpx");
  const auto* trk = gpx ? gpx->first_node("trk") : nullptr;
  const auto* seg = trk ? trk->first_node("trkseg") : nullptr;
  long long n = 0;
  for (const auto* p = seg ? seg->first_node("trkpt") : nullptr; p; p = p->next_sibling("trkpt"))
    n += p->first_attribute("lat") && p->first_attribute("lon") ? 1 : 0;
  return n;
}

void BM_Head_Ours(benchmark::State& state) { Measure(state, "head", "ours", OurHead); }
void BM_Head_WholeTree(benchmark::State& state) { Measure(state, "head", "whole tree", WholeTree); }
void BM_Points_Ours(benchmark::State& state) { Measure(state, "points", "ours", OurTrack); }
void BM_Points_WholeTree(benchmark::State& state) { Measure(state, "points", "whole tree", WholeTree); }

int Repetitions() { return peerratio::Smoke() ? 1 : 5; }

BENCHMARK(BM_Head_Ours)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Head_WholeTree)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_Ours)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_WholeTree)
    ->Iterations(1)
    ->Repetitions(Repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Ours", "_WholeTree"}}); }
