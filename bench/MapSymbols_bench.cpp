// Map symbols on the user's files: the first frame of 80 waypoints, each
// with a symbol picture of its own in "\APP\icon\<group>\<n>.png", drawn
// through the engine's icon loader into a 240 × 320 target, as the map
// draws them.  Sides on the same 80 waypoints:
//   _Hostile    symbols of 8192 × 8192 pixels in 8 KB PNGs (and one of
//               100 000 × 1), beyond the limits of every picture;
//   _Limit1Bit  4096 × 4096 symbols (16 M pixels, the per-picture limit)
//               in 6 KB 1-bit PNGs;
//   _LimitRgba  the same as 65 KB RGBA PNGs;
//   _Plain      16 × 16 symbols, which are drawn.
// The first three are refused from their headers (larger than a symbol).
// Each frame runs in a child process forked for it; the figures are its
// time, from fork to exit, and its peak resident memory above that of a
// child that draws nothing.  Printed: each side's peak and its ratio to
// the plain side's (flat memory: about 1), and the times.  The program
// fails when a refused symbol was drawn (decoded) or a plain one was not.
// Run: build/bin/MapSymbols_bench (Release build for figures).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChildPeak.h"
#include "PeerRatio.h"
#include "platform/testing/PngBytes.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CGIS_LoadForMapIcon.h"

namespace {

const int kW = 240, kH = 320, kPoints = 80;

using platform::testing::BlankPng;
using platform::testing::PngBytes;

/* A w × h RGBA PNG, every pixel 0 (4096 × 4096 deflates to about 65 KB). */
std::string BlankRgbaPng(uint32_t w, uint32_t h) {
  return PngBytes(w, h, std::string("\x08\x06\0\0\0", 5), std::string(static_cast<size_t>(1 + 4 * w) * h, '\0'));
}

/* An RGB PNG of 16 × 16. */
std::string PlainPng() {
  std::string raw;
  for (int y = 0; y < 16; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < 16; ++x) raw += std::string{char(x * 16), char(y * 16), char(0x80)};
  }
  return PngBytes(16, 16, std::string("\x08\x02\0\0\0", 5), raw);
}

/* The device root with both groups of 80 symbols. */
platform::testing::TempDeviceRoot& Root() {
  static platform::testing::TempDeviceRoot* root = [] {
    auto* r = new platform::testing::TempDeviceRoot("corvane-symbols-bench-");
    const std::string huge = BlankPng(8192, 8192), wide = BlankPng(100000, 1), plain = PlainPng();
    const std::string limit = BlankPng(4096, 4096), rgba = BlankRgbaPng(4096, 4096);
    for (int n = 1; n <= kPoints; ++n) {
      r->Put("APP/icon/Hostile/" + std::to_string(n) + ".png", n == kPoints ? wide : huge);
      r->Put("APP/icon/Limit1Bit/" + std::to_string(n) + ".png", limit);
      r->Put("APP/icon/LimitRgba/" + std::to_string(n) + ".png", rgba);
      r->Put("APP/icon/Plain/" + std::to_string(n) + ".png", plain);
    }
    return r;
  }();
  return *root;
}

/* One frame: every waypoint's symbol drawn once; the number drawn. */
long long Frame(const char* folder) {
  sde::CGIS_LoadForMapIcon icons(nullptr);
  icons.SetIconSrc(126, folder);
  std::vector<unsigned char> pixels(static_cast<size_t>(kW * 3) * kH, 0x40);
  sde::tagUIDRAW target{kW, kH, 24, kW * 3, pixels.data()};
  long long drawn = 0;
  for (int n = 1; n <= kPoints; ++n)
    drawn += icons.DrawMapIcon(&target, 12 + (n % 9) * 26, 12 + (n / 9) * 30, (126 << 16) | n);
  return drawn;
}

// The first figures of each side, printed beside the plain side's once
// all four are in.
void Report(const std::string& side, double mb, double ms) {
  static std::map<std::string, std::pair<double, double>> sides;
  sides[side] = {mb, ms};
  if (sides.size() < 4) return;
  const auto plain = sides["plain"];
  for (const char* name : {"hostile", "limit 1-bit", "limit RGBA"}) {
    const auto s = sides[name];
    std::printf("first frame of %d symbols, %s: peak %.1f MB (plain %.1f MB, ratio %.3g), %.1f ms (plain %.1f ms)\n",
                kPoints, name, s.first, plain.first, plain.first > 0 ? s.first / plain.first : 0.0, s.second,
                plain.second);
  }
}

void Run(benchmark::State& state, const char* side, const char* folder, long long want) {
  Root();
  const long idle = childpeak::IdleChildKb();
  long peak = 0;
  std::vector<double> times;
  for (auto _ : state) {
    long long drawn = 0;
    long kb = 0;
    double seconds = 0;
    if (!childpeak::InChild([folder] { return Frame(folder); }, drawn, kb, seconds)) {
      state.SkipWithError("the drawing child failed");
      return;
    }
    if (drawn != want) {
      peerratio::Mismatch(state, std::string(side) + ": " + std::to_string(drawn) + " symbols drawn, " +
                                     std::to_string(want) + " expected");
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, kb);
    times.push_back(seconds * 1e3);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  std::sort(times.begin(), times.end());
  const double mb = static_cast<double>(peak - idle) / 1024.0;
  state.counters["peak_MB"] = mb;
  state.counters["frame_ms"] = times[times.size() / 2];
  Report(side, mb, times[times.size() / 2]);
}

void BM_FirstFrame_Hostile(benchmark::State& state) { Run(state, "hostile", "\\APP\\icon\\Hostile", 0); }
void BM_FirstFrame_Limit1Bit(benchmark::State& state) { Run(state, "limit 1-bit", "\\APP\\icon\\Limit1Bit", 0); }
void BM_FirstFrame_LimitRgba(benchmark::State& state) { Run(state, "limit RGBA", "\\APP\\icon\\LimitRgba", 0); }
void BM_FirstFrame_Plain(benchmark::State& state) { Run(state, "plain", "\\APP\\icon\\Plain", kPoints); }

BENCHMARK(BM_FirstFrame_Hostile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_Limit1Bit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_LimitRgba)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_Hostile", "_Plain"}, {"_Limit1Bit", "_Plain"}, {"_LimitRgba", "_Plain"}});
}
