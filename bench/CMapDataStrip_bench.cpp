/*
 * CMapDataStrip_bench.cpp — the map band above the data cells copied from
 * the engine's 24-bit screen image onto a 240 × 320 565 surface (four
 * areas: 221 rows), beside a plain 565 block copy of the same rectangle.
 * Target: the band copy under 1 ms.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "CMapDataStrip.h"
#include "PeerRatio.h"
#include "platform/Gdi.h"
#include "platform/testing/Dib.h"

namespace {

constexpr int kW = 240, kH = 320, kFourHeight = 100, kBand = kH - kFourHeight + 1;

struct Target {
  Target() {
    void* bits = nullptr;
    bmp = platform::testing::MakeDib(kW, kH, 16, &bits);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
};

void BM_Ours_BandCopy(benchmark::State& state) {
  std::vector<unsigned char> pixels(static_cast<size_t>(kW) * 3 * kH);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  const sde::tagUIDRAW image{kW, kH, 24, kW * 3, pixels.data()};
  Target t;
  for (auto _ : state) benchmark::DoNotOptimize(CMapDataStrip::CopyMapBand(t.dc, image, kFourHeight));
  state.SetItemsProcessed(state.iterations());
}

void BM_Plain_BandCopy(benchmark::State& state) {
  Target source, t;
  for (auto _ : state) benchmark::DoNotOptimize(BitBlt(t.dc, 0, 0, kW, kBand, source.dc, 0, kFourHeight / 2, SRCCOPY));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Ours_BandCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_BandCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"Ours_", "Plain_"}}); }
