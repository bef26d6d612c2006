/*
 * CompassFrame_bench.cpp — one compass frame at 37 headings (0 to 360 in
 * 10 degree steps): the 229 x 229 rose copied to 32-bit pixels, turned
 * bilinearly and blended with its alpha into the 565 frame, beside the same
 * turn and blend done by pixman's bilinear transform in the same run.
 * Items are frames.  And the barometer screen's full redraw (background,
 * bars of a 200-sample history, panel, grid, labels, status), in frames.
 */
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CBaroService.h"
#include "CBarometerWnd.h"
#include "CCompassWnd.h"
#include "GuiBenchFrame.h"
#include "PeerRatio.h"
#include "platform/Clock.h"
#include "platform/testing/Dib.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

constexpr int kRose = CCompassWnd::kRoseSize;

// A rose: a translucent disc with an opaque north mark, premultiplied.
std::vector<uint32_t> RosePixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kRose) * kRose, 0);
  const double c = kRose / 2.0;
  for (int y = 0; y < kRose; ++y)
    for (int x = 0; x < kRose; ++x) {
      const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
      if (r > c) continue;
      const uint32_t a = y < 30 && std::fabs(x + 0.5 - c) < 8 ? 255 : 160;
      const uint32_t v = (x * 255 / kRose) * a / 255, w = (y * 255 / kRose) * a / 255;
      px[static_cast<size_t>(y) * kRose + x] = a << 24 | v << 16 | w << 8 | (a / 2);
    }
  return px;
}

struct Frame {
  HDC dc = nullptr;
  uint16_t* pixels = nullptr;
  HBITMAP rose = nullptr;
  uint32_t* roseTop = nullptr;  // the rose's top row; rows run upward in memory
};

Frame& Setup() {
  static Frame f = [] {
    Frame out;
    void* bits = nullptr;
    static HBITMAP frame = platform::testing::MakeDib(240, 320, 16, &bits);
    out.pixels = static_cast<uint16_t*>(bits);
    out.dc = CreateCompatibleDC(nullptr);
    SelectObject(out.dc, frame);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kRose;
    bmi.bmiHeader.biHeight = kRose;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* roseBits = nullptr;
    out.rose = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &roseBits, nullptr, 0);
    out.roseTop = static_cast<uint32_t*>(roseBits) + static_cast<size_t>(kRose - 1) * kRose;
    const std::vector<uint32_t> rose = RosePixels();
    for (int y = 0; y < kRose; ++y)
      std::memcpy(out.roseTop - y * kRose, &rose[static_cast<size_t>(y) * kRose], kRose * 4);
    return out;
  }();
  return f;
}

void BM_CompassFrame_Ours(benchmark::State& state) {
  Frame& f = Setup();
  for (auto _ : state) {
    for (int heading = 0; heading <= 360; heading += 10) CCompassWnd::DrawRose(f.dc, f.rose, heading);
    benchmark::DoNotOptimize(f.pixels[200 * 240 + 120]);
  }
  state.SetItemsProcessed(state.iterations() * 37);
}
BENCHMARK(BM_CompassFrame_Ours)->Unit(benchmark::kMillisecond);

void BM_CompassFrame_Pixman(benchmark::State& state) {
  Frame& f = Setup();
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_r5g6b5, 240, 320, reinterpret_cast<uint32_t*>(f.pixels), 240 * 2);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kRose, kRose, f.roseTop, -kRose * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const double c = kRose / 2.0;
  for (auto _ : state) {
    for (int heading = 0; heading <= 360; heading += 10) {
      const double a = (360 - heading) * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
      // Destination to source: the inverse turn about the rose's centre.
      pixman_f_transform ft = {{{cs, sn, c - cs * c - sn * c}, {-sn, cs, c + sn * c - cs * c}, {0, 0, 1}}};
      pixman_transform_t t;
      pixman_transform_from_pixman_f_transform(&t, &ft);
      pixman_image_set_transform(src, &t);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, CCompassWnd::kRoseX,
                               CCompassWnd::kRoseY, kRose, kRose);
    }
    benchmark::DoNotOptimize(f.pixels[200 * 240 + 120]);
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * 37);
}
BENCHMARK(BM_CompassFrame_Pixman)->Unit(benchmark::kMillisecond);

// The barometer screen over 200 s of history; switching the graph's mode
// each frame makes every paint a full redraw.
void BM_BarometerRedraw(benchmark::State& state) {
  if (!guibench::Frame()) {
    state.SkipWithError("no UI font");
    return;
  }
  static platform::testing::TempDeviceRoot device("barobench.");
  device.Put("Drivers/BMT1.txt", "pressure=95000\n");
  device.Put("ResidentFlash/UserData/Config/.keep", "");
  device.Put("APP/.keep", "");
  platform::clock::SetManual(true);
  CBaroService service;
  if (!service.Start(false)) {
    state.SkipWithError("no barometer");
    return;
  }
  service.BeginSampling();
  for (int i = 0; i < 200; ++i) {
    platform::clock::AdvanceMs(1000);
    service.SamplePass();
  }
  Frame& f = Setup();
  {
    CBarometerWnd screen(nullptr, 48);
    screen.Create(nullptr, RECT{0, 0, 240, 320});
    int mode = CBarometerWnd::kModeHeight;
    for (auto _ : state) {
      screen.OnMenuCommand(static_cast<unsigned>(mode));
      mode = mode == CBarometerWnd::kModeHeight ? CBarometerWnd::kModePressure : CBarometerWnd::kModeHeight;
      screen.Paint(f.dc);
      benchmark::DoNotOptimize(f.pixels[200 * 240 + 210]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["samples"] = screen.GetSampleCount();
  }
  service.Stop();
  platform::clock::SetManual(false);
}
BENCHMARK(BM_BarometerRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_Ours", "_Pixman"}}); }
