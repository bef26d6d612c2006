/*
 * GnssSkyPlot_bench.cpp — one paint of the GNSS status page's sky plot
 * with nine satellites used: course up (the 120 x 120 background copied to
 * 32-bit pixels, turned bilinearly by the course and blended with its
 * alpha into the 565 frame, then the icons) beside the north-up paint (the
 * background blended as it stands, the same icons) in the same run.  Items
 * are paints.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "PeerRatio.h"
#include "gnss/CGnssControls.h"
#include "platform/testing/Dib.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

GPSInfo g_fix;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int Mask() { return 1; }

struct Bench {
  HDC dc = nullptr;
  uint16_t* pixels = nullptr;
  CGnssSkyPlot* plot = nullptr;
  bool ready = false;
};

Bench& Setup() {
  static platform::testing::TempDeviceRoot device("gnssbench.");
  static Bench b = [] {
    Bench out;
    device.Put("ResidentFlash/UserData/Config/.keep", "");
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    if (!CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true)) return out;
    void* bits = nullptr;
    static HBITMAP frame = platform::testing::MakeDib(240, 320, 16, &bits);
    out.pixels = static_cast<uint16_t*>(bits);
    out.dc = CreateCompatibleDC(nullptr);
    SelectObject(out.dc, frame);
    const int sats[9][3] = {{2, 62, 40},   {5, 35, 120},  {9, 18, 210},  {12, 71, 300}, {15, 8, 80},
                            {18, 44, 170}, {21, 27, 250}, {25, 55, 330}, {40, 30, 150}};
    std::memset(&g_fix, 0, sizeof g_fix);
    for (int i = 0; i < 9; ++i) {
      g_fix.gps.sats[i] = GPSSatInfo{sats[i][0], double(sats[i][1]), double(sats[i][2]), 40};
      g_fix.gps.usedPrn[i] = static_cast<unsigned char>(sats[i][0]);
    }
    g_fix.gps.usedCount = g_fix.gps.inViewCount = 9;
    g_fix.fixMode = 3;
    g_fix.fixQuality = 1;
    g_fix.speed = 20;
    g_fix.course = 33;
    CGpsDataHub::SetReceiver(&ReadFix, &Mask);
    for (int i = 0; i < 8; ++i) CGpsDataHub::Instance()->Update();
    out.plot = new CGnssSkyPlot();
    out.plot->Create(nullptr, RECT{80, 96, 200, 216});
    out.plot->SetMode(gnssstatus::kModeGps);
    out.ready = true;
    return out;
  }();
  return b;
}

void Paint(benchmark::State& state, int courseUp) {
  Bench& b = Setup();
  if (!b.ready) {
    state.SkipWithError("no resource pack (build Respack)");
    return;
  }
  b.plot->SetCourseUp(courseUp);
  for (auto _ : state) {
    b.plot->Paint(b.dc);
    benchmark::DoNotOptimize(b.pixels[156 * 240 + 140]);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SkyPlot_CourseUp(benchmark::State& state) { Paint(state, 1); }
BENCHMARK(BM_SkyPlot_CourseUp)->Unit(benchmark::kMicrosecond);

void BM_SkyPlot_NorthUp(benchmark::State& state) { Paint(state, 0); }
BENCHMARK(BM_SkyPlot_NorthUp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"_CourseUp", "_NorthUp"}}); }
