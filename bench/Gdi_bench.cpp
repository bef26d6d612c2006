// Full-screen (240 × 320) block transfers on the screen's 16-bit format: the
// per-frame work of the GUI framework's screen updates and transitions.
// Reported as frames per second.

#include <benchmark/benchmark.h>

#include "platform/Gdi.h"
#include "platform/testing/Dib.h"

namespace {

const int kW = 240, kH = 320;

struct Surface {
  Surface(int w, int h, int bits) {
    void* p = nullptr;
    bmp = platform::testing::MakeDib(w, h, bits, &p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < w * h * bits / 8; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
};

void Fps(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BitBlt565(benchmark::State& state) {
  Surface src(kW, kH, 16), dst(kW, kH, 16);
  for (auto _ : state) BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  Fps(state);
}
BENCHMARK(BM_BitBlt565);

void BM_StretchBlt565(benchmark::State& state) {
  Surface src(kW / 2, kH / 2, 16), dst(kW, kH, 16);
  for (auto _ : state) StretchBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW / 2, kH / 2, SRCCOPY);
  Fps(state);
}
BENCHMARK(BM_StretchBlt565);

void BM_AlphaBlendConstant565(benchmark::State& state) {
  Surface src(kW, kH, 16), dst(kW, kH, 16);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 160, 0};
  for (auto _ : state) AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf);
  Fps(state);
}
BENCHMARK(BM_AlphaBlendConstant565);

void BM_AlphaBlendPerPixel32To565(benchmark::State& state) {
  Surface src(kW, kH, 32), dst(kW, kH, 16);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : state) AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf);
  Fps(state);
}
BENCHMARK(BM_AlphaBlendPerPixel32To565);

}  // namespace

BENCHMARK_MAIN();
