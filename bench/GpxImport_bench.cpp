/*
 * GpxImport_bench.cpp — the engine's GPX import (CGpxConvert::GpxToTrack,
 * a ".trk" written from the file's track) beside the track reader
 * (CGpxFile::LoadTrack) on the same files:
 *   Utf8   a 60 MB UTF-8 GPX of one track, the reader's writer layout;
 *   Utf16  a 64 MiB UTF-16 GPX whose points carry long CJK descriptions,
 *          so its text as UTF-8 passes the 64 MiB both readers take: both
 *          refuse it, and should do so without decoding it whole first.
 *
 * and the import of the part a file does not hold, beside the import of
 * the part it holds (the same file, the same size):
 *   TrackFile  the way-point import of the 60 MB track file (nothing to
 *              import) beside its track import;
 *   WptFile    the track import of a 60 MB UTF-8 GPX of way points only
 *              (nothing to import) beside its way-point import.
 *
 * Each read runs in a child process forked for it; the figure is the
 * child's peak resident memory (wait4) above that of a child that reads
 * nothing, in MB and as a multiple of the file's size.  Both sides of an
 * import / reader pair must count the same points (the import's from the
 * ".trk" it wrote; -1 for a refusal), else the program fails; each side of
 * an other / own part pair must give its own answer (-1 for the part the
 * file lacks).  Printed: each pair's peaks and their ratio (import / track
 * reader, other part / own part).  Time is the child's, from fork to exit.
 * Run: build/bin/GpxImport_bench (Release build for figures).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CGpxFile.h"
#include "ChildPeak.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGpxConvert.h"
#include "sde/STrackTypes.h"

namespace {

enum Form { kUtf8, kUtf16, kWpt, kForms };
const size_t kSizes[kForms] = {60u * 1000 * 1000, 64u << 20, 60u * 1000 * 1000};
const char* const kNames[kForms] = {"big8.gpx", "big16.gpx", "bigwpt.gpx"};

platform::testing::TempDeviceRoot& Root() {
  static platform::testing::TempDeviceRoot root("corvane-gpximport-bench-");
  return root;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (char c : ascii) out += c, out += '\0';
  return out;
}

/* Writes the way-point file once; the number of way points it holds. */
long long MakeWptFile() {
  static long long points = -1;
  if (points >= 0) return points;
  const std::string path = Root().Host(std::string("in/") + kNames[kWpt]);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n";
  const std::string tail = "</gpx>\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  size_t size = head.size() + tail.size();
  long long n = 0;
  char point[256];
  for (;; ++n) {
    const int len = std::snprintf(point, sizeof point,
                                  "\t<wpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t<ele>%.1f</ele>\r\n"
                                  "\t\t<name>Point %lld</name>\r\n\t</wpt>\r\n",
                                  47.0 + (n % 100000) * 1e-5, 9.5 + (n % 70000) * 1e-5, 400.0 + n % 500, n);
    if (size + len > kSizes[kWpt]) break;
    out << point;
    size += static_cast<size_t>(len);
  }
  out << tail;
  points = out ? n : 0;
  return points;
}

/* Writes the file of a form once; the number of points it holds. */
long long MakeFile(Form form) {
  if (form == kWpt) return MakeWptFile();
  static long long points[kForms] = {-1, -1, -1};
  if (points[form] >= 0) return points[form];
  const std::string path = Root().Host(std::string("in/") + kNames[form]);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::create_directories(Root().Host("out"));
  const bool wide = form == kUtf16;
  const std::string head = std::string(wide ? "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
                                            : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") +
                           "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n"
                           "\t<trk>\r\n\t\t<name>Large</name>\r\n\t\t<trkseg>\r\n";
  const std::string tail = "\t\t</trkseg>\r\n\t</trk>\r\n</gpx>\r\n";
  // A CJK description in UTF-16LE, runs of "航迹点" (units of three UTF-8
  // bytes each): long enough for the text to grow by a fifth as UTF-8.
  const int kCjkRuns = 150;
  const std::string cjk("\x2A\x82\xF9\x8F\xB9\x70", 6);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&](const std::string& ascii) { out << (wide ? Utf16Le(ascii) : ascii); };
  if (wide) out << "\xFF\xFE";
  put(head);
  size_t size = (wide ? 2 + 2 * (head.size() + tail.size()) : head.size() + tail.size());
  long long n = 0;
  char point[256];
  for (;; ++n) {
    const int len = std::snprintf(point, sizeof point,
                                  "\t\t\t<trkpt lat=\"%.6f\" lon=\"%.6f\">\r\n\t\t\t\t<ele>%.1f</ele>\r\n"
                                  "\t\t\t\t<time>2025-12-11T%02lld:%02lld:%02lldZ</time>\r\n\t\t\t\t<desc>",
                                  47.0 + (n % 100000) * 1e-5, 9.5 + (n % 70000) * 1e-5, 400.0 + n % 500,
                                  (n / 3600) % 24, (n / 60) % 60, n % 60);
    const std::string close = "</desc>\r\n\t\t\t</trkpt>\r\n";
    const size_t bytes = wide ? 2 * (len + close.size()) + cjk.size() * kCjkRuns : len + close.size() + 2;
    if (size + bytes > kSizes[form]) break;
    if (wide) {
      put(point);
      for (int k = 0; k < kCjkRuns; ++k) out << cjk;
      put(close);
    } else {
      put(std::string(point) + "ok" + close);
    }
    size += bytes;
  }
  put(tail);
  points[form] = out ? n : 0;
  return points[form];
}

double FileMb(Form form) {
  return static_cast<double>(std::filesystem::file_size(Root().Host(std::string("in/") + kNames[form]))) /
         (1 << 20);
}

std::wstring DevicePath(Form form) {
  const std::string name = kNames[form];
  return L"\\in\\" + std::wstring(name.begin(), name.end());
}

/* The engine's import into "\out"; the points of the ".trk" it wrote, -1
 * when it refused. */
long long Import(Form form) {
  if (!sde::CGpxConvert::GetInstance()->GpxToTrack(DevicePath(form).c_str(), L"\\out", false)) return -1;
  const std::string trk = Root().Host("out/Large.trk");  // named after the file's track
  const uintmax_t size = std::filesystem::file_size(trk);
  const uintmax_t head = 16 + sizeof(tagSTrackInfo);
  return size < head ? -1 : static_cast<long long>((size - head) / sizeof(tagSTrackPoint));
}

/* The engine's way-point import; the way points read, -1 when refused. */
long long WaypointImport(Form form) {
  sde::WayPoint* points = nullptr;
  uint32_t count = 0;
  const std::string name = std::string("\\in\\") + kNames[form];
  const bool read = sde::CGpxConvert::GetInstance()->GpxToWayPoint(name.c_str(), points, count, false) == sde::WPT_OK;
  sde::CGpxConvert::GetInstance()->ReleaseForGpxToWayPoint();
  return read ? static_cast<long long>(count) : -1;
}

/* The track reader's read of the same file; its points, -1 when refused. */
long long Reader(Form form) {
  std::vector<TckPt> points;
  GpxTrackData data(points);
  CGpxFile file;
  return file.LoadTrack(DevicePath(form), data) ? static_cast<long long>(points.size()) : -1;
}

// Peaks by comparison and side (the largest of a side's repetitions); the
// first peak of the second side prints both with their ratio, side `first`
// over the other.
void ReportPeak(const std::string& what, const std::string& side, double mb, double fileMb,
                const std::string& first = "import") {
  static std::map<std::string, std::vector<std::pair<std::string, double>>> peaks;
  auto& sides = peaks[what];
  for (auto& known : sides) {
    if (known.first == side) {
      known.second = std::max(known.second, mb);
      return;
    }
  }
  for (const auto& other : sides) {
    const bool mine = side == first;
    const std::string& a = mine ? side : other.first;
    const std::string& b = mine ? other.first : side;
    const double am = mine ? mb : other.second, bm = mine ? other.second : mb;
    std::printf("peak memory, %s (%.1f MB file): %s %.1f MB (%.2f x file), %s %.1f MB (%.2f x file), ratio %.3g\n",
                what.c_str(), fileMb, a.c_str(), am, am / fileMb, b.c_str(), bm, bm / fileMb, bm > 0 ? am / bm : 0.0);
  }
  sides.emplace_back(side, mb);
}

/* Runs `read` in a forked child once per iteration, each answer checked
 * against `want` (and, with `agree`, against the other side's); the peak
 * above an idle child in MB, or -1 when a run failed (the state told). */
double PeakMb(benchmark::State& state, const std::string& what, const char* side, long long want, bool agree,
              const std::function<long long()>& read) {
  const long idle = childpeak::IdleChildKb();
  long peak = 0;
  for (auto _ : state) {
    long long answer = 0;
    long kb = 0;
    double seconds = 0;
    if (!childpeak::InChild(read, answer, kb, seconds)) {
      state.SkipWithError("the reading child failed");
      return -1;
    }
    if (agree) peerratio::Agree(state, what, side, answer);
    if (answer != want) {
      peerratio::Mismatch(state, what + ": " + side + " answered " + std::to_string(answer) + ", expected " +
                                     std::to_string(want));
      return -1;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, kb);
  }
  return static_cast<double>(peak - idle) / 1024.0;
}

void Measure(benchmark::State& state, Form form, const char* side, const std::function<long long()>& read) {
  const char* what = form == kUtf8 ? "60 MB UTF-8 import" : "64 MiB UTF-16 import (refused)";
  const long long points = MakeFile(form);
  if (points <= 0) {
    state.SkipWithError("cannot write the GPX file");
    return;
  }
  const double mb = PeakMb(state, what, side, form == kUtf8 ? points : -1, true, read);
  if (mb < 0) return;
  state.counters["peak_MB"] = mb;
  state.counters["x_file"] = mb / FileMb(form);
  state.SetItemsProcessed(state.iterations());
  ReportPeak(what, side, mb, FileMb(form));
}

void BM_Utf8_Import(benchmark::State& state) { Measure(state, kUtf8, "import", [] { return Import(kUtf8); }); }
void BM_Utf8_Reader(benchmark::State& state) { Measure(state, kUtf8, "track reader", [] { return Reader(kUtf8); }); }
void BM_Utf16_Import(benchmark::State& state) { Measure(state, kUtf16, "import", [] { return Import(kUtf16); }); }
void BM_Utf16_Reader(benchmark::State& state) {
  Measure(state, kUtf16, "track reader", [] { return Reader(kUtf16); });
}

// The import of the part a file does not hold beside that of the part it
// holds: each side's own answer (-1 for the missing part), its peak and time;
// both peaks with their ratio, the other part over its own.
void MeasureParts(benchmark::State& state, Form form, bool own, const std::function<long long()>& read) {
  const char* what = form == kUtf8 ? "60 MB track file" : "60 MB way-point file";
  const char* side = own ? "own part" : "other part";
  const long long points = MakeFile(form);
  if (points <= 0) {
    state.SkipWithError("cannot write the GPX file");
    return;
  }
  const double mb = PeakMb(state, what, side, own ? points : -1, false, read);
  if (mb < 0) return;
  state.counters["peak_MB"] = mb;
  state.counters["x_file"] = mb / FileMb(form);
  state.SetItemsProcessed(state.iterations());
  ReportPeak(what, side, mb, FileMb(form), "other part");
}

void BM_TrackFile_OtherPart(benchmark::State& state) {
  MeasureParts(state, kUtf8, false, [] { return WaypointImport(kUtf8); });
}
void BM_TrackFile_OwnPart(benchmark::State& state) { MeasureParts(state, kUtf8, true, [] { return Import(kUtf8); }); }
void BM_WptFile_OtherPart(benchmark::State& state) {
  MeasureParts(state, kWpt, false, [] { return Import(kWpt); });
}
void BM_WptFile_OwnPart(benchmark::State& state) {
  MeasureParts(state, kWpt, true, [] { return WaypointImport(kWpt); });
}

int Repetitions() { return peerratio::Smoke() ? 1 : 3; }

#define CORVANE_IMPORT_BENCHMARK(name) \
  BENCHMARK(name)->Iterations(1)->Repetitions(Repetitions())->UseManualTime()->Unit(benchmark::kMillisecond)
CORVANE_IMPORT_BENCHMARK(BM_Utf8_Import);
CORVANE_IMPORT_BENCHMARK(BM_Utf8_Reader);
CORVANE_IMPORT_BENCHMARK(BM_Utf16_Import);
CORVANE_IMPORT_BENCHMARK(BM_Utf16_Reader);
CORVANE_IMPORT_BENCHMARK(BM_TrackFile_OtherPart);
CORVANE_IMPORT_BENCHMARK(BM_TrackFile_OwnPart);
CORVANE_IMPORT_BENCHMARK(BM_WptFile_OtherPart);
CORVANE_IMPORT_BENCHMARK(BM_WptFile_OwnPart);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_Import", "_Reader"}, {"_OtherPart", "_OwnPart"}});
}
