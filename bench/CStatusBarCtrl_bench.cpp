/*
 * CStatusBarCtrl_bench.cpp — the status bar's paint, as every application
 * tick does it (battery, power, fix, course and clock over the pack's
 * bitmaps), beside the paint of the bar's background and clock alone: the
 * difference is what the icons cost per tick.  Items are frames.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "CDeviceControl.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CStatusBarCtrl.h"
#include "CUnitFormat.h"
#include "GuiDraw.h"
#include "PeerRatio.h"
#include "platform/testing/Dib.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

// ReadFix copies this into the hub's GPSInfo on each read, so Setup must fill it before it calls
// Update.
GPSInfo g_fix;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int Mask() { return 3; }

struct Surface {
  HDC dc = nullptr;
  bool ready = false;
};

// Builds the shared drawing surface on the first call; later calls return the same object, so both
// benchmarks paint into one bitmap. Any early return leaves ready false, and the callers then skip
// with an error.
Surface& Setup() {
  static Surface s = [] {
    Surface out;
    // Static, so the temporary root with the copied pack outlives this lambda and is still there
    // while the benchmarks run.
    static platform::testing::TempDeviceRoot device("barbench.");
    std::filesystem::create_directories(device.Host("APP/Language"));
    std::error_code ec;
    // The error_code overload reports a missing pack through ec instead of throwing, which leads
    // to the not-ready return below.
    std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", device.Host("APP/Language/Respack.rpk"), ec);
    if (ec || !CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true)) return out;
    device.Put("Drivers/BAT1.txt", "BatteryChemistry=4\nBatteryLifePercent=57\nACLineStatus=1\n");
    device.Put("ResidentFlash/UserData/Config/.keep", "");
    CDeviceControl::Instance()->UpdatePowerStatus();
    GPSClear(g_fix);
    g_fix.fixMode = 3;
    g_fix.fixQuality = 2;
    g_fix.course = 123;
    g_fix.speed = 12;
    g_fix.latitude = 47;
    g_fix.longitude = 9;
    CGpsDataHub::SetReceiver(&ReadFix, &Mask);
    // Must follow SetReceiver, since the hub gets the fix through ReadFix. It runs once, so the
    // loops paint an unchanging fix.
    CGpsDataHub::Instance()->Update();
    void* bits = nullptr;
    // 240 x 26 matches the rectangle given to the bar and the area the peer blends.
    static HBITMAP bmp = platform::testing::MakeDib(240, 26, 16, &bits);
    out.dc = CreateCompatibleDC(nullptr);
    SelectObject(out.dc, bmp);
    out.ready = true;
    return out;
  }();
  return s;
}

void BM_Tick_StatusBar(benchmark::State& state) {
  Surface& s = Setup();
  if (!s.ready) return state.SkipWithError("no resource pack");
  CStatusBarCtrl bar;
  bar.ReSetRect(RECT{0, 0, 240, 26});
  for (auto _ : state) benchmark::DoNotOptimize(bar.Paint(s.dc));
  state.SetItemsProcessed(state.iterations());
}

// The peer: the same background and clock, no icons.
void BM_Tick_BackgroundAndClock(benchmark::State& state) {
  Surface& s = Setup();
  if (!s.ready) return state.SkipWithError("no resource pack");
  // Requested once before the loop and released after it, so the lookup stays out of the per-tick
  // time.
  HBITMAP back = CReskeeper::Instance()->RequestBmp(119);
  for (auto _ : state) {
    // Without the bitmap the blend is skipped, and the peer then times the clock alone.
    if (back) SafeAlphaBlend(back, s.dc, 0, 0, 240, 26, 136);
    wchar_t clock[32] = {};
    CUnitFormat::Instance()->FormatClock(clock, 32);
    benchmark::DoNotOptimize(FT_DrawText(s.dc, clock, -1, RECT{140, 0, 237, 26}, 24));
  }
  CReskeeper::Instance()->ReleaseBmp(119);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Tick_StatusBar);
BENCHMARK(BM_Tick_BackgroundAndClock);

}  // namespace

int main(int argc, char** argv) {
  return peerratio::Main(argc, argv, {{"_StatusBar", "_BackgroundAndClock"}});
}
