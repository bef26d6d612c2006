/*
 * TrackScreens_bench.cpp — the track screens' two heavy steps.
 *
 * Fill: the slices screen lists a full 10,000-point live log of 50 slices
 * (each slice's times and count as row texts), beside the same rows
 * formatted into plain strings straight from CTrackEx::GetSliceTrace.
 * Items are fills.
 * Export: the manager writes a 10,000-point track as GPX (CTrack::Save,
 * a synced replace), beside gpsbabel converting that written file to GPX
 * and replacing its output the same way (temporary file, fsync, rename,
 * fsync of the folder).  Items are exports.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BaseList.h"
#include "CTrack.h"
#include "CTrackEx.h"
#include "CTrackSliceWnd.h"
#include "PeerRatio.h"
#include "platform/Format.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kSlices = 50;

TckPt Point(int i, int64_t time) {
  TckPt p{};
  p.latitude = 47.0 + 0.0001 * i;
  p.longitude = 9.5 + 0.00007 * i;
  p.altitude = 500;
  p.time = time;
  p.speed = 1.5;
  return p;
}

struct Fixture {
  Fixture() : root("trackscreensbench.") {
    std::filesystem::create_directories(root.Host("APP"));
    log.SetFilePathEx("Log.dat");
    if (!log.OpenEx()) return;
    std::vector<TckPt> pts;
    int64_t t = 1765440000;
    for (int i = 0; i < kPoints; ++i) {
      if (i > 0 && i % (kPoints / kSlices) == 0) t += 2000;  // a new slice
      pts.push_back(Point(i, t++));
    }
    log.AppendEx(std::vector<TckPt>(pts.begin(), pts.begin() + kPoints / 2));
    log.AppendEx(std::vector<TckPt>(pts.begin() + kPoints / 2, pts.end()));
    for (const TckPt& p : pts) track.AppendPt(p, 1);
    track.SetName("Bench");
    gpx = root.Host("APP/bench.gpx");
    ready = log.GetSliceNum() == kSlices && log.GetPtCount() == kPoints && track.Save("\\APP\\bench.gpx");
  }
  platform::testing::TempDeviceRoot root;
  CTrackEx log{10000};
  CTrack track;
  std::string gpx;
  bool ready = false;
};

Fixture& Fix() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_Fill_SliceScreen(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no live log");
  for (auto _ : state) {
    CBaseList list;
    for (int c = 0; c < 3; ++c) list.AddColumn(nullptr, L"", 70);
    CTrackSliceWnd::ListSlices(&f.log, &list);
    benchmark::DoNotOptimize(list.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: every slice fetched from the log under its lock and its row
// (first and last local time, point count) formatted into plain strings.
void BM_Fill_GetSliceTrace(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no live log");
  auto clock = [](int64_t utc) {
    const time_t t = static_cast<time_t>(utc);
    tm local{};
    localtime_r(&t, &local);
    return platform::FormatW(L"%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  };
  for (auto _ : state) {
    std::vector<std::array<std::wstring, 3>> rows;
    f.log.Lock();
    for (int i = 0; i < kSlices; ++i) {
      const CTrack* slice = f.log.GetSliceTrace(i);
      if (!slice || slice->GetPtList().empty()) continue;
      const std::vector<TckPt>& points = slice->GetPtList();
      rows.push_back({clock(points.front().time), clock(points.back().time),
                      platform::FormatW(L"%d", static_cast<int>(points.size()))});
    }
    f.log.Unlock();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Export_TrackSave(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no track");
  for (auto _ : state) benchmark::DoNotOptimize(f.track.Save("\\APP\\export.gpx"));
  state.SetItemsProcessed(state.iterations());
}

// The peer: gpsbabel reading the written file and writing it as GPX.
void BM_Export_Gpsbabel(benchmark::State& state) {
  Fixture& f = Fix();
  if (!f.ready) return state.SkipWithError("no track");
  const std::string out = f.gpx + ".out", tmp = out + ".tmp";
  const std::string command = "gpsbabel -i gpx -f '" + f.gpx + "' -o gpx -F '" + tmp + "' >/dev/null 2>&1 && sync '" +
                              tmp + "' && mv '" + tmp + "' '" + out + "' && sync '" + f.root.Host("APP") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("gpsbabel failed");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Fill_SliceScreen);
BENCHMARK(BM_Fill_GetSliceTrace);
// Wall time: the peer's work happens in a child process.
BENCHMARK(BM_Export_TrackSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export_Gpsbabel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_SliceScreen", "_GetSliceTrace"}, {"_TrackSave", "_Gpsbabel"}});
}
