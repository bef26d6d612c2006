// The engine's GPX converter on a 50,000-point track, one process per
// conversion: exporting the ".trk" to GPX and importing that GPX back
// (tools/trkgpx), each beside gpsbabel reading the same GPX and writing it
// as GPX again and syncing it as ours does.  Items are track points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGpxConvert.h"
#include "sde/CSTrackFile.h"

namespace {

const size_t kPoints = 50000;

/* A device root holding "\t.trk" (kPoints points) and "\in\t.gpx" made
 * from it.  Times are wall-clock: the work happens in child processes. */
struct Fixture {
  platform::testing::TempDeviceRoot root{"gpxbench-"};
  std::string tool;
  bool ready = false;
  Fixture() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    tool = std::filesystem::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path().string() + "/trkgpx";
    std::vector<tagSTrackPoint> pts(kPoints);
    STrackPointList list;
    for (size_t i = 0; i < kPoints; ++i) {
      tagSTrackPoint& p = pts[i];
      std::memset(&p, 0, sizeof p);
      p.x = (950000 + static_cast<int>(i % 997) * 3) * 0.00001;
      p.y = (4710000 + static_cast<int>(i) * 2) * 0.00001;
      p.time = 1300000000u + static_cast<uint32_t>(i);
      p.height = 400.0f + static_cast<float>(i % 300) * 0.5f;
      p.speed = 1.25;
      list.push_back(&p);
    }
    tagSTrackInfo info;
    info.name[0] = 'T';
    const char* paths[] = {"\\t.trk"};
    std::filesystem::create_directories(root.Host("out"));
    std::filesystem::create_directories(root.Host("in"));
    ready = CSTrackFile::GetInstance()->SaveTrack(L"\\t.trk", &info, &list) &&
            sde::CGpxConvert::GetInstance()->TrackToGpx(paths, 1, "\\in\\t.gpx") && std::filesystem::exists(tool) &&
            std::system("command -v gpsbabel >/dev/null 2>&1") == 0;
  }
  bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  std::string Ours(const std::string& args) { return "'" + tool + "' --device-root '" + root.root() + "' " + args; }
  // gpsbabel writes in place without syncing; ours replaces its files durably
  // (fsync of the file and its folder), so the peer syncs the same two.
  std::string Babel() {
    return "gpsbabel -i gpx -f '" + root.Host("in/t.gpx") + "' -o gpx,gpxver=1.1 -F '" + root.Host("out/babel.gpx") +
           "' && sync '" + root.Host("out/babel.gpx") + "' '" + root.Host("out") + "'";
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void Loop(benchmark::State& state, const std::string& command) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("fixture not ready (trkgpx or gpsbabel missing)");
    return;
  }
  for (auto _ : state) {
    if (!f.Run(command)) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void BM_Export_Ours(benchmark::State& state) { Loop(state, Shared().Ours("export '\\t.trk' '\\out\\t.gpx'")); }
void BM_Export_Gpsbabel(benchmark::State& state) { Loop(state, Shared().Babel()); }
void BM_Import_Ours(benchmark::State& state) { Loop(state, Shared().Ours("import '\\in\\t.gpx' '\\out'")); }
void BM_Import_Gpsbabel(benchmark::State& state) { Loop(state, Shared().Babel()); }

BENCHMARK(BM_Export_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Export_Gpsbabel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Import_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Import_Gpsbabel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Ours", "_Gpsbabel"}}); }
