// Map icons: DrawMapIcon of 16 × 16 32-bit icons into a 240 × 320 24-bit
// target, against the platform's per-pixel AlphaBlend of the same icon at
// the same positions (premultiplied source, as its GDI expects).  Each
// iteration draws one full grid of 300 icons on both sides, alternating
// which goes first.  Reported: median microseconds per grid of each side
// (ours_us, peer_us), their ratio (ours / peer; above 1 = slower) and icons/s
// of ours.  Run: build/bin/MapIcon_bench (Release build for figures).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/testing/Dib.h"
#include "sde/CGIS_LoadForMapIcon.h"

namespace {

const int kW = 240, kH = 320, kIcon = 16;

/* A 16 × 16 32-bit BMP with transparent, half and opaque pixels. */
std::string IconBmp() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](unsigned v) { b.push_back(static_cast<char>(v)); b.push_back(static_cast<char>(v >> 8)); };
  u32(54 + kIcon * kIcon * 4); u32(0); u32(54);
  u32(40); u32(kIcon); u32(kIcon); u16(1); u16(32); u32(0); u32(kIcon * kIcon * 4); u32(0); u32(0); u32(0); u32(0);
  for (int i = 0; i < kIcon * kIcon; ++i) {
    const unsigned a = i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 128;
    b.push_back(static_cast<char>(i * 7)), b.push_back(static_cast<char>(i * 3)), b.push_back(static_cast<char>(i));
    b.push_back(static_cast<char>(a));
  }
  return b;
}

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void BM_DrawMapIcon32(benchmark::State& state) {
  sde::CGIS_LoadForMapIcon icons(nullptr);
  const std::string bmp = IconBmp();
  const int id = icons.SetIconBmp(20, 0, reinterpret_cast<const unsigned char*>(bmp.data()),
                                  static_cast<int>(bmp.size()));
  sde::CMImage* image = icons.GetMapIcon(id);
  if (id < 0 || !image || image->GetImgComp() != 4) {
    state.SkipWithError("icon not decoded as 4 components");
    return;
  }
  std::vector<unsigned char> ours(static_cast<size_t>(kW * 3) * kH, 0x40);
  sde::tagUIDRAW target{kW, kH, 24, kW * 3, ours.data()};

  void* dstBits = nullptr;
  void* srcBits = nullptr;
  HBITMAP dstBmp = platform::testing::MakeDib(kW, kH, 24, &dstBits);
  HBITMAP srcBmp = platform::testing::MakeDib(kIcon, kIcon, 32, &srcBits);
  HDC dst = CreateCompatibleDC(nullptr), src = CreateCompatibleDC(nullptr);
  HGDIOBJ oldDst = SelectObject(dst, dstBmp), oldSrc = SelectObject(src, srcBmp);
  // The same pixels, premultiplied, in the source DIB.
  const unsigned char* px = image->GetImgBuf();
  unsigned char* s = static_cast<unsigned char*>(srcBits);
  for (int i = 0; i < kIcon * kIcon; ++i) {
    const unsigned a = px[4 * i + 3];
    for (int c = 0; c < 3; ++c) s[4 * i + c] = static_cast<unsigned char>(px[4 * i + 2 - c] * a / 255);
    s[4 * i + 3] = static_cast<unsigned char>(a);
  }
  const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  auto oursGrid = [&] {
    for (int y = 8; y < kH; y += kIcon)
      for (int x = 8; x < kW; x += kIcon) icons.DrawIconAll(&target, x, y, image, 20);
  };
  auto peerGrid = [&] {
    for (int y = 0; y < kH; y += kIcon)
      for (int x = 0; x < kW; x += kIcon) AlphaBlend(dst, x, y, kIcon, kIcon, src, 0, 0, kIcon, kIcon, bf);
  };
  using Clock = std::chrono::steady_clock;
  std::vector<double> a, b;
  bool oursFirst = true;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    oursFirst ? oursGrid() : peerGrid();
    const Clock::time_point t1 = Clock::now();
    oursFirst ? peerGrid() : oursGrid();
    const Clock::time_point t2 = Clock::now();
    const double first = std::chrono::duration<double, std::micro>(t1 - t0).count();
    const double second = std::chrono::duration<double, std::micro>(t2 - t1).count();
    a.push_back(oursFirst ? first : second);
    b.push_back(oursFirst ? second : first);
    state.SetIterationTime(a.back() * 1e-6);
    oursFirst = !oursFirst;
  }
  SelectObject(dst, oldDst);
  SelectObject(src, oldSrc);
  DeleteDC(dst);
  DeleteDC(src);
  DeleteObject(dstBmp);
  DeleteObject(srcBmp);
  if (a.empty()) return;
  const double ma = Median(a), mb = Median(b);
  const int perGrid = (kW / kIcon) * (kH / kIcon);
  state.counters["ours_us"] = ma;
  state.counters["peer_us"] = mb;
  state.counters["ratio"] = mb > 0 ? ma / mb : 0;
  state.counters["icons_per_s"] = ma > 0 ? perGrid / (ma * 1e-6) : 0;
}
BENCHMARK(BM_DrawMapIcon32)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
