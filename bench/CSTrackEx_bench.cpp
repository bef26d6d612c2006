// The engine's recording track: one-fix batches into a track already
// holding 9,000 points (statistics kept, the working file replaced durably
// every 60th point) and the Douglas-Peucker simplification of 10,000
// points (5.5 m), each beside the track recording library doing the same
// work on the same points: CTrack's AppendPt with statistics plus the same
// durable replacement of a file of the same records every 60th point, and
// its line simplifier over the whole track with the same tolerance in
// degrees.  Before timing, both simplifications run once and must keep the
// same points, else both runs fail.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CLineSimplifier.h"
#include "CTrack.h"
#include "PeerRatio.h"
#include "TrackTestUtil.h"
#include "platform/Files.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSTrackEx.h"

namespace {

const int kHeld = 9000;
const int kBatches = 900;  // stays below the 10,000-point capacity

std::vector<TckPt> Walk(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  return RandomWalk(rng, n, 47.1, 9.5, 2e-5);
}

tagSTrackPoint ToEngine(const TckPt& p) {
  tagSTrackPoint e;
  std::memset(&e, 0, sizeof e);
  e.x = p.longitude;
  e.y = p.latitude;
  e.height = static_cast<float>(p.altitude);
  e.speed = p.speed;
  e.time = static_cast<uint32_t>(p.time);
  return e;
}

struct Recording : CSTrackEx {
  Recording() : CSTrackEx(L"\\Track") {}
  ~Recording() override { UnloadTrackData(); }
};

/* A simplifiable engine track. */
struct Plain : CSTrackBase {
  ~Plain() override { UnloadTrackData(); }
  bool LoadTrackData() override { return false; }
  void GetName(wchar_t*) override {}
  bool SetName(const wchar_t*) override { return true; }
  void Fill(const std::vector<TckPt>& pts) {
    for (const TckPt& p : pts) {
      auto* e = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
      *e = ToEngine(p);
      m_points.push_back(e);
    }
  }
};

void BM_OneFixBatch_Valdrin(benchmark::State& state) {
  platform::testing::TempDeviceRoot device("trackstore-bench-");
  std::filesystem::create_directories(device.Host("Track/Current"));
  const std::vector<TckPt> walk = Walk(1, kHeld + kBatches);
  std::vector<tagSTrackPoint> pts;
  for (const TckPt& p : walk) pts.push_back(ToEngine(p));
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::filesystem::remove(device.Host("Track/Current/TrackPoint.dat"));
      Recording t;
      t.LoadTrackData();
      t.SetTrackRecordOnOff(true);
      t.SetTrackRecordMode(STRACK_RECORD_TIME);
      if (!t.SaveTrackPoint(pts.data(), kHeld)) state.SkipWithError("the held points were not saved");
      state.ResumeTiming();
      for (int i = 0; i < kBatches; ++i)
        if (!t.SaveTrackPoint(&pts[static_cast<size_t>(kHeld + i)], 1)) state.SkipWithError("a batch was not saved");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatches);
  state.counters["us_per_batch"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatches) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneFixBatch_Valdrin)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The peer's share of the engine's working file: a header and every point
 * so far as records, replaced atomically (write, sync, rename, folder sync). */
bool WriteAllPoints(const std::vector<TckPt>& walk, size_t count, std::vector<char>& buffer) {
  buffer.assign(sizeof(tagSTrackInfo) + count * sizeof(tagSTrackPoint), 0);
  char* out = buffer.data() + sizeof(tagSTrackInfo);
  for (size_t i = 0; i < count; ++i, out += sizeof(tagSTrackPoint)) {
    const tagSTrackPoint e = ToEngine(walk[i]);
    std::memcpy(out, &e, sizeof e);
  }
  return platform::ReplaceFileAtomically(L"\\Track\\Peer.dat", buffer.data(), buffer.size());
}

void BM_OneFixBatch_Trailkeep(benchmark::State& state) {
  platform::testing::TempDeviceRoot device("trackstore-bench-");
  std::filesystem::create_directories(device.Host("Track"));
  const std::vector<TckPt> walk = Walk(1, kHeld + kBatches);
  std::vector<char> buffer;
  for (auto _ : state) {
    state.PauseTiming();
    {
      CTrack t;
      for (int i = 0; i < kHeld; ++i) t.AppendPt(walk[static_cast<size_t>(i)], 1);
      if (!WriteAllPoints(walk, kHeld, buffer)) state.SkipWithError("the held points were not saved");
      state.ResumeTiming();
      for (int i = 1; i <= kBatches; ++i) {
        t.AppendPt(walk[static_cast<size_t>(kHeld + i - 1)], 1);
        if (i % static_cast<int>(CSTrackEx::kWriteEvery) == 0 &&
            !WriteAllPoints(walk, static_cast<size_t>(kHeld + i), buffer))
          state.SkipWithError("a batch was not saved");
      }
      benchmark::DoNotOptimize(t.GetLength());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatches);
  state.counters["us_per_batch"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatches) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneFixBatch_Trailkeep)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double kTolerance = 5.5;  // metres
// The engine's conversion of the tolerance into degrees.
const double kToleranceDegrees = kTolerance * static_cast<double>(8.9832e-6f);

/* The positions (in the walk) of the points the engine keeps. */
std::vector<int> EngineKeeps(const std::vector<TckPt>& walk) {
  Plain t;
  t.Fill(walk);
  std::vector<const tagSTrackPoint*> before(t.GetTrackPointOriginal()->begin(), t.GetTrackPointOriginal()->end());
  t.TrackPointFilt(kTolerance);
  std::vector<int> keys;
  size_t at = 0;
  for (const tagSTrackPoint* p : *t.GetTrackPointOriginal()) {
    while (at < before.size() && before[at] != p) ++at;
    keys.push_back(static_cast<int>(at));
  }
  return keys;
}

/* The same from the line simplifier. */
std::vector<int> PeerKeeps(const std::vector<double>& x, const std::vector<double>& y) {
  CLineSimplifier s;
  s.SetPoints(x, y);
  s.SetTolerance(kToleranceDegrees);
  s.Simplify();
  std::vector<int> keys;
  s.GetKeyIndices(keys);
  return keys;
}

/* Empty when both keep the same points, else how they differ. */
std::string CompareKeeps(const std::vector<TckPt>& walk) {
  std::vector<double> x, y;
  for (const TckPt& p : walk) x.push_back(ToEngine(p).x), y.push_back(ToEngine(p).y);
  const std::vector<int> ours = EngineKeeps(walk), peer = PeerKeeps(x, y);
  if (ours == peer) return std::string();
  size_t i = 0;
  while (i < ours.size() && i < peer.size() && ours[i] == peer[i]) ++i;
  return "the engine keeps " + std::to_string(ours.size()) + " points, the line simplifier " +
         std::to_string(peer.size()) + "; the first difference at key " + std::to_string(i);
}

void BM_Simplify10000_Valdrin(benchmark::State& state) {
  const std::vector<TckPt> walk = Walk(2, 10000);
  const std::string differ = CompareKeeps(walk);
  if (!differ.empty()) return peerratio::Mismatch(state, differ);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Plain t;
      t.Fill(walk);
      state.ResumeTiming();
      t.TrackPointFilt(kTolerance);
      benchmark::DoNotOptimize(t.GetTrackPointOriginal()->size());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Simplify10000_Valdrin)->Unit(benchmark::kMicrosecond);

void BM_Simplify10000_Trailkeep(benchmark::State& state) {
  const std::vector<TckPt> walk = Walk(2, 10000);
  const std::string differ = CompareKeeps(walk);
  if (!differ.empty()) return peerratio::Mismatch(state, differ);
  std::vector<double> x, y;
  for (const TckPt& p : walk) x.push_back(ToEngine(p).x), y.push_back(ToEngine(p).y);
  for (auto _ : state) benchmark::DoNotOptimize(PeerKeeps(x, y).size());
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Simplify10000_Trailkeep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Valdrin", "_Trailkeep"}}); }
